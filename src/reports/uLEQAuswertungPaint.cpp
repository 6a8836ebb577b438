// Painting a protocol plan on a print target, and the print run that plans and paints.
#include <QPainter>

#include <cmath>

#include "common/uMainStrings.h"
#include "display/uGrafik.h"
#include "platform/uBitmap32.h"
#include "reports/uLEQAuswertung.h"
#include "reports/uPrintTarget.h"

namespace vx {

namespace {

// The four fonts of a run, indexed by TPlanFont, so the array order must follow that enum.
// Measuring and painting each build a set with these same calls; a size changed for only one of
// them would make texts miss their planned boxes.
struct TFonts {
  QFont f[4];
  explicit TFonts(const TPrintTarget& t) {
    f[kFontTitle] = t.PageFont(QStringLiteral("ARIAL"), 25, false);
    f[kFontNormal] = t.PageFont(QStringLiteral("ARIAL"), 10, false);
    f[kFontBold] = t.PageFont(QStringLiteral("ARIAL"), 11, true);
    f[kFontSmall] = t.PageFont(QStringLiteral("ARIAL"), 7, false);
  }
};

// The two right-aligned placements leave out word wrap, so a value too long for its box runs on
// instead of breaking into a second line.
int QtFlags(int align) {
  switch (align) {
    case kAlignCenter: return Qt::AlignCenter | Qt::TextWordWrap;
    case kAlignBottomLeft: return Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap;
    case kAlignRightCenter:
    case kAlignCell: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
  }
}

// A cell's box: its right edge is the box's left edge.
QRectF CellBox(const QRectF& box) { return QRectF(box.x() - 2000, box.y(), 2000, box.height()); }

// The returned function keeps references to the painter and the fonts, so both must outlive its
// last call.
TPlanMeasure TargetMeasure(QPainter& p, const TFonts& fonts) {
  return [&p, &fonts](int font, const QRectF& box, int align, const QString& text) {
    p.setFont(fonts.f[font]);
    const QRectF b = align == kAlignCell ? CellBox(box) : box;
    if (text.isEmpty()) {
      // An empty text still takes one line of height, with no width. The font height is divided by
      // the painter's vertical scale to get page units: 96 at scale 6 gives 16. The lower bound
      // avoids a division by zero.
      const double h = QFontMetricsF(fonts.f[font], p.device()).height() / std::max(1e-9, p.worldTransform().m22());
      return QRectF(b.x(), b.y(), 0, h);
    }
    return p.boundingRect(b, QtFlags(align), text);
  };
}

bool PaintGraph(QPainter& p, const QRectF& area, const TGraphChoice& g, TDaten& data, int langId, double pageWidth) {
  // The graph is drawn in landscape (long side across) and turned by 270 degrees: its top edge,
  // with the legend, runs up the page's left side.
  const double W = area.height(), H = area.width();
  p.save();
  // The origin moves to the area's bottom left corner, so after the turn a graph point (u, v)
  // lands at (x + v, y + W - u). For an area 700 wide and 1000 high at (50, 60), (0, 0) goes to
  // (50, 1060) and (1000, 700) to (750, 60).
  p.translate(area.x(), area.y() + W);
  p.rotate(-90);
  p.setClipRect(QRectF(0, 0, W, H));
  bool ok = false;
  {
    // The block ends the canvas before restore() puts back the painter's transform and clip.
    TLeqGrafik graph;
    graph.InitFontSettings(1.5);
    // Scales with the page: a page 750 units wide gives 0.5.
    graph.SetWidth(float(pageWidth / 1500.0));
    graph.SetBackgroundColor(clWhite32);
    if (g.colour) {
      graph.SetLabelColor(g.colours.grid);
      graph.SetLEQcolor(g.colours.leq);
      graph.SetPeakColor(g.colours.peak);
      graph.SetLEQKurzColor(g.colours.leqK);
      graph.setLeqKurzDash(TDashStyle::Solid);
      graph.setPeakDash(TDashStyle::Solid);
    } else {
      // All three curves are black here, so the dash styles have to tell them apart.
      graph.SetLabelColor(0x808080);
      graph.SetLEQcolor(0x000000);
      graph.SetPeakColor(0x000000);
      graph.SetLEQKurzColor(0x000000);
      graph.setLeqKurzDash(TDashStyle::Dash);
      graph.setPeakDash(TDashStyle::Dot);
    }
    TCanvas32 canvas(p);
    ok = graph.DrawDirect(&canvas, &data, true, g.leq, g.leqK, g.peak, false, true, 1.0, langId);
  }
  p.restore();
  return ok;
}

}  // namespace

bool PaintPlan(const TProtocolPlan& plan, TDaten& data, int langId, TPrintTarget& target, QString& error) {
  QPainter& p = target.Painter();
  const TFonts fonts(target);
  QPen pen(Qt::black, 2);
  const QBrush shade(QColor(0, 0, 0, 15));
  int page = 0;
  for (const TPlanItem& it : plan.items) {
    // Pages only move forward, so items must come in ascending page order; a later item with a
    // lower page would land on the current one. Page 0 is already open, and a step from 0 to 2
    // asks for two new pages.
    while (it.page > page) {
      if (!target.NewPage()) {
        // The job stays open on failure; the caller has to abort it.
        error = target.ErrorText();
        return false;
      }
      ++page;
    }
    switch (it.kind) {
      case TPlanItem::Text:
        if (it.text.isEmpty()) break;
        p.setPen(Qt::black);
        p.setFont(fonts.f[it.font]);
        // Same box and flags as in the measuring, so the text lands where it was planned.
        p.drawText(it.align == kAlignCell ? CellBox(it.box) : it.box, QtFlags(it.align), it.text);
        break;
      case TPlanItem::Frame:
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(it.box);
        break;
      case TPlanItem::Line:
        p.setPen(pen);
        p.drawLine(it.line);
        break;
      case TPlanItem::Shade: p.fillRect(it.box, shade); break;
      case TPlanItem::Graph:
        if (!PaintGraph(p, it.box, plan.graph, data, langId, target.PageRect().width())) {
          error = QStringLiteral("The graph could not be drawn.");
          return false;
        }
        break;
    }
  }
  return true;
}

TPrintResult TAuswertung::DoProt(TDaten* DataL, TPrintTarget& target, int langId, const TPrintInfo& pInfo,
                                 const TPrintInfo& gInfo, const TPrintInfo& eInfo) {
  error_.clear();
  // Cleared before the early returns, so LastPlan never shows an earlier run's plan.
  plan_ = TProtocolPlan{};
  if (!DataL) return TPrintResult::NoData;
  if (!pInfo.selected && !gInfo.selected && !eInfo.selected) return TPrintResult::NothingSelected;
  // The target must be open before planning, which measures with its painter and page rectangle.
  if (!target.Begin(PrintJobTitle(*DataL, langId))) {
    error_ = target.ErrorText();
    return TPrintResult::Failed;
  }
  try {
    TReportRequest req;
    req.data = DataL;
    req.langId = langId;
    req.pInfo = pInfo;
    req.gInfo = gInfo;
    req.eInfo = eInfo;
    req.locale = QLocale();
    req.colours = colours_;
    const TFonts fonts(target);
    plan_ = PlanProtocol(req, target.PageRect(), TargetMeasure(target.Painter(), fonts));
    if (!PaintPlan(plan_, *DataL, langId, target, error_)) {
      target.Abort();
      return TPrintResult::Failed;
    }
  } catch (const std::exception& e) {
    error_ = QString::fromUtf8(e.what());
    target.Abort();
    return TPrintResult::Failed;
  }
  if (!target.End()) {
    error_ = target.ErrorText();
    return TPrintResult::Failed;
  }
  return TPrintResult::Printed;
}

}  // namespace vx
