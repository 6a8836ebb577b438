// Painting of the level graph's plans: the screen drawing on a 32-bit bitmap and the page drawing
// through a page canvas, plus the page plan, which is built differently from the screen's.
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

#include "common/uVxDrawCommon.h"
#include "display/uGrafik.h"
#include "platform/uRound.h"

namespace vx {

namespace {

Qt::PenStyle ToQtDash(TDashStyle d) {
  switch (d) {
    case TDashStyle::Dash: return Qt::DashLine;
    case TDashStyle::Dot: return Qt::DotLine;
    case TDashStyle::DashDot: return Qt::DashDotLine;
    case TDashStyle::DashDotDot: return Qt::DashDotDotLine;
    case TDashStyle::Solid: break;
  }
  return Qt::SolidLine;
}

// Where the painter puts page lines on its device's pixels. A line one device pixel wide drawn
// along whole page units lies on the border between two pixel rows and fills both at half
// strength, so that a trace in its own colour reads pale (a red limit line as pink). Page lines
// are therefore drawn whole pixels wide, at least one, with their points on the pixels' centres
// (an odd width) or corners (an even one): a run along the page's axes fills whole pixels in the
// pen's colour on a screen, and on a printer or a PDF the shift is a fraction of a dot.
class TPixelGrid {
 public:
  TPixelGrid(const QPainter& qp, const TGraphPen& pen) {
    const QTransform t = qp.combinedTransform();
    const bool axisAligned = (t.m12() == 0 && t.m21() == 0) || (t.m11() == 0 && t.m22() == 0);
    const double scale = std::sqrt(std::abs(t.determinant()));
    width_ = pen.width;
    if (!axisAligned || !(scale > 0) || !t.isInvertible()) return;
    const std::int64_t dots = std::max<std::int64_t>(1, Round(pen.width * scale));
    width_ = static_cast<double>(dots) / scale;
    toDevice_ = t;
    toPage_ = t.inverted();
    odd_ = dots % 2 == 1;
    snap_ = true;
  }
  double Width() const { return width_; }
  QPointF operator()(double x, double y) const {
    if (!snap_) return {x, y};
    const QPointF d = toDevice_.map(QPointF(x, y));
    const auto onGrid = [this](double c) { return odd_ ? std::floor(c) + 0.5 : static_cast<double>(Round(c)); };
    return toPage_.map(QPointF(onGrid(d.x()), onGrid(d.y())));
  }

 private:
  QTransform toDevice_, toPage_;
  double width_ = 1;
  bool odd_ = true, snap_ = false;
};

// A page pen as the painter's pen, as wide as the grid draws it. The page canvas is the painting
// layer's page painter; its pens carry the dash styles the bitmap brushes do not have. Dashes and
// dots end flat: a round end would reach into the pixels beside them and blur them.
QPen PagePen(const TGraphPen& pen, const TPixelGrid& grid) {
  const Qt::PenCapStyle cap = pen.dash == TDashStyle::Solid ? Qt::RoundCap : Qt::FlatCap;
  return QPen(ToQColor(pen.color), grid.Width(), ToQtDash(pen.dash), cap, Qt::RoundJoin);
}

void PageLine(TCanvas32& GR, const TGraphPen& pen, double x1, double y1, double x2, double y2) {
  QPainter& qp = GR.Painter();
  const TPixelGrid grid(qp, pen);
  qp.save();
  qp.setPen(PagePen(pen, grid));
  qp.setBrush(Qt::NoBrush);
  qp.drawLine(grid(x1, y1), grid(x2, y2));
  qp.restore();
}

void PagePolyline(TCanvas32& GR, const TGraphPen& pen, const std::vector<TPoint>& pts) {
  QPainter& qp = GR.Painter();
  const TPixelGrid grid(qp, pen);
  std::vector<QPointF> q;
  q.reserve(pts.size());
  for (const TPoint& p : pts) q.push_back(grid(p.X, p.Y));
  qp.save();
  qp.setPen(PagePen(pen, grid));
  qp.setBrush(Qt::NoBrush);
  qp.drawPolyline(q.data(), static_cast<int>(q.size()));
  qp.restore();
}

void PageRect(TCanvas32& GR, const TGraphPen& pen, const TFloatRect& r) {
  QPainter& qp = GR.Painter();
  const TPixelGrid grid(qp, pen);
  qp.save();
  qp.setPen(PagePen(pen, grid));
  qp.setBrush(Qt::NoBrush);
  qp.drawRect(QRectF(grid(r.Left, r.Top), grid(r.Right, r.Bottom)).normalized());
  qp.restore();
}

}  // namespace

// ---- screen ----------------------------------------------------------------------------------

void TLeqGrafik::PaintDirect(TBitmap32& buffer, const TDirectPlan& pl, const TGraphSchemeColors& colors) const {
  const int left = pl.plot.Left, top = pl.plot.Top, right = pl.plot.Right, bottom = pl.plot.Bottom;
  buffer.Clear(colors.background);
  {
    auto cv = CreateCanvas32(buffer);
    SetCanvas32Colors(*cv, colors.frame, colors.panel, 1.0);
    cv->Brush(1).Visible = colors.outline;
    if (pl.W > 0 && pl.H > 0) cv->RoundRect({left + 0.5, top + 0.5, right - 0.5, bottom - 0.5}, AreaRadius);
  }
  if (!pl.peakZone.IsEmpty()) buffer.FillRectS(pl.peakZone, kPeakZoneColor);
  if (!pl.leqZone.IsEmpty()) buffer.FillRectS(pl.leqZone, kLeqZoneColor);
  if (pl.leqLineY >= 0) buffer.HorzLineS(left + 1, pl.leqLineY, right - 2, colors.leqLine);

  buffer.Font.Name = QStringLiteral("VERDANA");
  buffer.Font.Height = foHi;
  buffer.Font.Color = pl.labelText;
  for (const TDbGridLine& l : pl.dbGrid) {
    buffer.HorzLineS(left, l.y, right - 1, pl.gridColor);
    const TSize s = buffer.TextExtent(l.label);
    buffer.Textout(left - 1 - s.cx, Round32(l.y - s.cy / 2.0), l.label);
  }
  for (const TTimeGridLine& l : pl.timeGrid) {
    buffer.VertLineS(left + l.x, top, bottom - 1, pl.gridColor);
    if (l.labelShown) buffer.Textout(left + l.labelLeft, 1, l.label);
  }

  if (pl.columns > 0) {
    auto cv = CreateCanvas32(buffer);
    cv->ClearBrushes();
    TCanvasBrush& stroke = cv->AddStrokeBrush(clBlack32, Round(masterTraceWidth));
    stroke.JoinStyle = TCanvasBrush::jsRound;
    stroke.EndStyle = TCanvasBrush::esRound;
    auto trace = [&](const std::vector<TFloatPoint>& pts, TColor color) {
      if (pts.empty()) return;
      cv->Brush(0).FillColor = Color32(color);
      cv->Polyline(pts);
    };
    trace(pl.leqK, cLEQK);
    trace(pl.leqP, cLEQP);
    trace(pl.peak, cPeak);
    trace(pl.leq, cLEQ);
  }

  if (!pl.legendBox.IsEmpty()) {
    const TRect& r = pl.legendBox;
    auto cv = CreateCanvas32(buffer);
    SetCanvas32Colors(*cv, pl.gridColor, colors.panel, 1.0);
    cv->RoundRect({r.Left + 0.5, r.Top + 0.5, r.Right - 0.5, r.Bottom - 0.5}, std::max(0.0, AreaRadius - 2 * DpiScale));
  }
  for (const TLegendEntry& e : pl.legend) {
    buffer.HorzLineS(Round32(e.lineX1), Round32(e.lineY), Round32(e.lineX2) - 1, Color32(e.color));
    buffer.Font.Color = e.color;
    buffer.Textout(Round32(e.textX), Round32(e.textY), e.label);
  }
  buffer.Font.Color = cLabel;
}

bool TLeqGrafik::DrawDirect(TBitmap32* buffer, TDaten* DataL, bool drawAll, bool showLeqIn, bool showLeqPIn,
                            bool showLeqKIn, bool showPeakIn, bool drawMark, const TRect& TargetRect, int langId) {
  if (!buffer || !DataL) return false;
  try {
    buffer->Font.Name = QStringLiteral("VERDANA");
    buffer->Font.Height = foHi;
    buffer->Font.Color = cLabel;
    TBitmap32& b = *buffer;
    const TTextMeasure measure = [&b](const QString& text) {
      const TSize s = b.TextExtent(text);
      return TLabelSize{static_cast<double>(s.cx), static_cast<double>(s.cy)};
    };
    const TDirectPlan plan = PlanDirect(*DataL, drawAll, showLeqIn, showLeqPIn, showLeqKIn, showPeakIn, drawMark,
                                        TargetRect, buffer->Width(), langId, measure);
    PaintDirect(*buffer, plan, CurrentGraphSchemeColors());
    return true;
  } catch (const std::exception& e) {
    if (ErrorReporter()) ErrorReporter()(QString::fromLocal8Bit(e.what()));
    return false;
  }
}

bool TLeqGrafik::DrawDirect(TBitmap32* buffer, TDaten* DataL, bool drawMark, const TRect& TargetRect, int langId) {
  return DrawDirect(buffer, DataL, false, showLeq, showLeqP, showLeqk, showPeak, drawMark, TargetRect, langId);
}

// ---- page ------------------------------------------------------------------------------------

TPrintPlan TLeqGrafik::PlanPrint(TDaten& DataL, const TFloatRect& clip, bool drawAll, bool showLeqIn, bool showLeqKIn,
                                 bool showPeakIn, bool useAnt, double dpiSf, int langId, const TTextMeasure& measure) {
  TPrintPlan pl;
  pl.clip = clip;
  const int n = DataL.GetWerteAnzahl();
  const int ant = antPos.load();
  const int cursor = ant < 0 ? n : ant;

  const double clipX = clip.Left, clipY = clip.Top, clipW = clip.Width(), clipH = clip.Height();
  pl.fillBackground = !(RedComponent(bClear) == 255 && GreenComponent(bClear) == 255 && BlueComponent(bClear) == 255);
  pl.border = {clipX, clipY, clipX + std::floor(clipW - dpiSf), clipY + std::floor(clipH - dpiSf)};

  pl.w0 = measure ? measure(QStringLiteral("140dB")).w : 0.0;
  const double th = measure ? measure(QStringLiteral("0:")).h : 0.0;
  // The level labels end 1 unit left of the plot and keep clear of the frame's line on their
  // left: 4 units, or a quarter of a line where the units are fine (a page's).
  const double labelGap = std::max(4 * dpiSf, 0.25 * th);
  pl.left = Round32(pl.w0 + dpiSf + labelGap + clipX);
  pl.W = Round32(clipW - pl.w0 - dpiSf - labelGap);
  // The clock times have a strip of their own above the plot and the legend one below it, both
  // inside the frame: a trace near the top of the scale never covers a time, and the legend
  // neither meets the frame nor lies on the traces.
  pl.timeLabelTop = Round32(clipY + 3 * dpiSf);
  pl.top = pl.timeLabelTop + th + 3 * dpiSf;
  const double legendBottom = clipY + clipH - 4 * dpiSf;
  // The legend, named by the measured quantities: in one row along the bottom, or, when the
  // width is short, closer together on rows above each other, the plot ending above them.
  auto addEntry = [&](int trace, TColor32 color, const QString& label) {
    TLegendEntry e;
    e.trace = trace;
    e.color = WinColor(color);
    e.label = label;
    pl.legend.push_back(e);
  };
  if (showLeqKIn) addEntry(1, pLEQKurz.color, DataL.GetLEQKLabel(langId));
  if (showLeqIn) addEntry(2, pLEQ.color, DataL.GetLEQLabel(langId));
  if (showPeakIn) addEntry(0, pPeak.color, DataL.GetPeakLabel());
  const std::vector<TLabelSize> sizes =
      PlaceLegendEntries(pl.legend, measure, pl.left, clipX + clipW - 4 * dpiSf, dpiSf);
  const double rowH = th + 2 * dpiSf;
  int rows = 1;
  for (std::size_t i = 0; i < pl.legend.size(); ++i) {
    TLegendEntry& e = pl.legend[i];
    e.textY = legendBottom - e.row * rowH;
    e.lineY = e.textY - sizes[i].h / 2;
    rows = std::max(rows, e.row + 1);
  }
  pl.bottom = legendBottom - th - (rows - 1) * rowH - 4 * dpiSf;
  pl.H = pl.bottom - pl.top;
  {
    std::lock_guard<std::mutex> l(csPos);
    xOffsetPoints = pl.left;
  }
  const int left = pl.left, W = pl.W;
  const double top = pl.top, bottom = pl.bottom, H = pl.H;

  pl.gap = DataL.GetGraGap();
  int stored = DataL.GetGraRange();
  if (stored < 21) {
    DataL.SetGraRange(80);
    stored = 80;
  }
  pl.range = GraphDrawRange(stored);
  pl.s = GraphDbGridStep(pl.range);
  pl.p = H / pl.range;
  pl.low = pl.gap - pl.range;
  const double p = pl.p, low = pl.low;
  pl.yFloor = Round32(H - dpiSf + top);
  // A level above the top of the scale stays at the plot's top edge.
  auto yOf = [&](double v) { return v > low ? std::max(Round32(top), Round32(bottom - (v - low) * p)) : pl.yFloor; };

  int a = DataL.GetDrawInterval();
  if (a < 1) a = 60;
  const bool block = !drawAll && useLeqBlock && DataL.GetIsInterval() && !DataL.IsLeqFull();
  pl.block = block;
  const int leqDauer = DataL.GetLEQDauer();
  const int m = leqDauer / 60;

  double f = 1, g = 60;
  int i0 = 0, c = 0;
  double o = 0;
  bool firstPoint = false;
  double firstLeq = 0;
  bool drawTraces = W >= 1, drawTimeGrid = W >= 1;
  if (n >= 1 && W >= 11) {
    if (drawAll) {
      f = static_cast<double>(W) / n;
      g = GraphTimeGridStep(f, a);
      c = f > 1 ? n : W;
    } else if (!block) {
      f = 1;
      g = 60;
      if (n > W) {
        i0 = useAnt ? n - W : std::min(cursor, n - W);
        c = W;
      } else {
        i0 = 0;
        c = n;
      }
      SetAntPos(i0);
    } else {
      const int nb = DataL.GetNumBlocks();
      if (nb < 1) {
        i0 = 0;
        const TDateTime st = DataL.GetStartTime();
        int hh, mi, se, ms;
        DecodeTime(st, hh, mi, se, ms);
        if (m >= 1) mi = (mi / m) * m;
        if (n >= 2) {
          int h1, m1, s1, ms1;
          DecodeTime(DataL.GetWert(1).TimeStamp, h1, m1, s1, ms1);
          const int secs1 = (h1 * 3600 + m1 * 60 + s1) - (hh * 3600 + mi * 60);
          o = static_cast<double>(Round((static_cast<double>(secs1) - a) / a));
        }
      } else {
        TBlockDaten7 last;
        DataL.GetBlock(nb - 1, last);
        const std::int64_t endMs = DateTimeToMs(last.ende);
        i0 = n;  // no record of the current block yet: nothing to draw
        for (int i = 0; i < n; ++i)
          if (DateTimeToMs(DataL.GetWert(i).TimeStamp) >= endMs) {
            i0 = i;
            break;
          }
        if (i0 < n) {
          int hh, mi, se, ms;
          DecodeTime(DataL.GetWert(i0).TimeStamp, hh, mi, se, ms);
          if (se != 0) i0 = std::max(0, i0 - 1);  // never before the first record
          firstLeq = DataL.GetWert(i0).leq;
          firstPoint = true;
        }
      }
      pl.r = Round32(leqDauer / static_cast<double>(a));
      if (pl.r < 1) {
        drawTraces = drawTimeGrid = false;
      } else {
        f = static_cast<double>(W) / pl.r;
        g = GraphTimeGridStep(f, a);
        c = std::min(n - i0, W);
      }
    }
  }
  if (g < 1) g = 1;
  while (a * g < 60) g *= 2;
  pl.f = f;
  pl.g = g;
  pl.i0 = i0;
  pl.c = c;
  pl.o = o;

  pl.dbGrid = DbGridLinesPrint(Round32(top), Round32(bottom), pl.gap, pl.range, p);

  // Time axis.
  TDateTime t0;
  bool t0FromRecord = true;
  if (i0 > 0 && i0 < n)
    t0 = DataL.GetWert(i0).TimeStamp;
  else if (i0 == 0 && n >= 2)
    t0 = DataL.GetWert(1).TimeStamp;
  else {
    t0 = DataL.GetStartTime();
    t0FromRecord = false;
  }
  pl.timeLabels = t0FromRecord && t0 > 0;
  if (t0 == 0) t0 = TDaten::ClockNow();
  pl.timeLineTop = Round32(top);
  if (drawTimeGrid) {
    TPrintTimeInput tin;
    tin.t0 = t0;
    tin.firstIsZero = i0 == 0;
    tin.a = a;
    tin.g = g;
    tin.f = f;
    tin.W = W;
    tin.block = block && drawTraces;
    tin.m = m;
    pl.timeGrid = TimeGridLinesPrint(tin);
    // Each clock time centred on its line, but never past the plot's ends (the last one would run
    // into the frame, or off the page's cut, at the right end); one that would then touch the time
    // before it is left out, as on the screen.
    TAxisLabelSpacing spacing(-std::numeric_limits<double>::infinity());
    for (TPrintTimeLine& l : pl.timeGrid) {
      const double w = measure ? measure(l.label).w : 0.0;
      l.labelLeft = std::clamp(l.x - w / 2, 0.0, std::max(0.0, W - w - 4 * dpiSf));
      l.labelShown = spacing.Take(l.labelLeft + w / 2, w);
    }
  }

  pl.leqLimitY = Round32(bottom - (DataL.GetMaxLEQ() - low) * p);

  // Traces.
  if (n >= 1 && drawTraces && c > 0 && i0 < n) {
    const int x0 = Round32(o * f + left);
    double prevLeq = i0 >= 1 ? DataL.GetWert(i0 - 1).leq : -100.0;
    const bool steps = DataL.GetIsInterval() && !DataL.IsLeqFull();
    int lastLeqX = 0;
    bool anyLeq = false;
    auto emitColumn = [&](int col, double mPeak, double mLeqK, double mLeq, int i, bool allowStep) {
      const int x = x0 + col;
      pl.leqK.push_back({x, yOf(mLeqK)});
      pl.peak.push_back({x, yOf(mPeak)});
      if (allowStep && steps && i > 0 && (mLeq < prevLeq || firstPoint)) {
        int dropX;
        if (firstPoint) {
          firstPoint = false;
          pl.leq.push_back({x0, yOf(firstLeq)});
          dropX = x0;
        } else {
          dropX = anyLeq ? lastLeqX : x;
        }
        pl.leq.push_back({dropX, pl.yFloor});
        if (x0 < x) pl.leq.push_back({x, yOf(mLeq)});
      } else {
        pl.leq.push_back({x, yOf(mLeq)});
      }
      lastLeqX = pl.leq.back().X;
      anyLeq = true;
      prevLeq = mLeq;
      ++pl.columns;
    };
    int curCol = 0;
    double mPeak = 0, mLeqK = 0, mLeq = 0;
    for (int i = i0; i < n && pl.columns < c; ++i) {
      const TSaveIT6 w = DataL.GetWert(i);
      const int col = Round32((i - i0) * f);
      if (col <= curCol) {
        mPeak = std::max(mPeak, w.Peak);
        mLeqK = std::max(mLeqK, w.LeqK);
        mLeq = std::max(mLeq, w.leq);
      } else {
        emitColumn(curCol, mPeak, mLeqK, mLeq, i, true);
        curCol = col;
        mPeak = w.Peak;
        mLeqK = w.LeqK;
        mLeq = w.leq;
      }
    }
    if (pl.columns < c) emitColumn(curCol, mPeak, mLeqK, mLeq, 0, false);
    if (!showLeqIn) pl.leq.clear();
    if (!showLeqKIn) pl.leqK.clear();
    if (!showPeakIn) pl.peak.clear();
  }
  showFactor = i0 >= 1 && n > 0 ? static_cast<double>(W) / n : -1.0;

  pl.frame = {clipX + dpiSf, clipY + dpiSf, clipX + clipW - dpiSf, clipY + clipH - dpiSf};
  return pl;
}

void TLeqGrafik::PaintPrint(TCanvas32& GR, const TPrintPlan& pl, bool highSpeed, double dpiSf, bool showLeqIn,
                            bool showLeqKIn, bool showPeakIn) {
  QPainter& qp = GR.Painter();
  qp.setRenderHint(QPainter::Antialiasing, !highSpeed);
  qp.setRenderHint(QPainter::TextAntialiasing, !highSpeed);

  if (pl.fillBackground) {
    GR.FillRectF(pl.clip, bClear);
  } else {
    TGraphPen border = pGitter;
    border.width = dpiSf;
    PageRect(GR, border, pl.border);
  }

  const int left = pl.left, W = pl.W;
  const double bottom = pl.bottom;
  GR.Font.Color = WinColor(bLabel);
  for (const TDbGridLine& l : pl.dbGrid) {
    PageLine(GR, pGitter, left, l.y, left + W, l.y);
    const double w = GR.TextWidthF(l.label), h = GR.TextHeightF();
    GR.Textout(left - dpiSf - w, l.y - h / 2, l.label);
  }
  for (const TPrintTimeLine& l : pl.timeGrid) {
    PageLine(GR, pGitter, left + l.x, pl.timeLineTop, left + l.x, bottom);
    if (pl.timeLabels && l.labelShown) GR.Textout(left + l.labelLeft, pl.timeLabelTop, l.label);
  }
  PageLine(GR, pmaxLEQ, left, pl.leqLimitY, left + W, pl.leqLimitY);

  if (pl.columns >= 2) {
    if (showLeqKIn) PagePolyline(GR, pLEQKurz, pl.leqK);
    if (showPeakIn) PagePolyline(GR, pPeak, pl.peak);
    if (showLeqIn) PagePolyline(GR, pLEQ, pl.leq);
  } else if (pl.columns == 1) {
    const double d = dpiSf * masterTraceWidth;
    const double off = d == 1.0 ? 0.0 : d / 2;
    auto square = [&](const std::vector<TPoint>& pts, TColor32 color) {
      if (!pts.empty()) GR.FillRectF({pts[0].X - off, pts[0].Y - off, pts[0].X - off + d, pts[0].Y - off + d}, color);
    };
    if (showLeqKIn) square(pl.leqK, bLeqKurz);
    if (showPeakIn) square(pl.peak, bPeak);
    if (showLeqIn) square(pl.leq, bLEQ);
  }

  const double th = GR.TextHeightF();
  for (const TLegendEntry& e : pl.legend) {
    const TGraphPen* pen = e.trace == 2 ? &pLEQ : e.trace == 0 ? &pPeak : &pLEQKurz;
    PageLine(GR, *pen, e.lineX1, e.lineY, e.lineX2, e.lineY);
    GR.Font.Color = e.color;
    GR.Textout(e.textX, e.textY - th, e.label);
  }

  pBlackSolid.color = clBlack32;
  PageRect(GR, pBlackSolid, pl.frame);
}

bool TLeqGrafik::DrawDirect(TCanvas32* GR, TDaten* DataL, bool drawAll, bool showLeqIn, bool showLeqKIn,
                            bool showPeakIn, bool highSpeed, bool useAnt, double dpiSf, int langId) {
  if (oneDraw.exchange(1) != 0) return false;
  struct TBusyReset {
    std::atomic<int>& flag;
    ~TBusyReset() { flag.exchange(0); }
  } reset{oneDraw};
  if (!GR || !DataL) return false;
  try {
    pBlackSolid.width = 2 * dpiSf;
    QPainter& qp = GR->Painter();
    const QRectF clipF = qp.hasClipping() ? qp.clipBoundingRect() : QRectF(qp.window());
    const TFloatRect clip{clipF.left(), clipF.top(), clipF.right(), clipF.bottom()};
    // 7 points in the page's units: the device resolution over the painter's vertical scale.
    const QPaintDevice* dev = qp.device();
    const double dpi = dev ? dev->logicalDpiY() : 96.0;
    // The length of a unit step down the page: m22 alone is 0 under a turned painter.
    const QTransform& wt = qp.worldTransform();
    const double step = std::hypot(wt.m21(), wt.m22());
    const double scale = step > 0 ? step : 1.0;
    GR->Font.Name = QStringLiteral("VERDANA");
    GR->Font.Height = -std::max(1, Round32(7.0 * dpi / 72.0 / scale));
    GR->Font.Bold = false;
    TCanvas32& cv = *GR;
    const TTextMeasure measure = [&cv](const QString& text) {
      return TLabelSize{cv.TextWidthF(text), cv.TextHeightF()};
    };
    const TPrintPlan plan =
        PlanPrint(*DataL, clip, drawAll, showLeqIn, showLeqKIn, showPeakIn, useAnt, dpiSf, langId, measure);
    PaintPrint(*GR, plan, highSpeed, dpiSf, showLeqIn, showLeqKIn, showPeakIn);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vx
