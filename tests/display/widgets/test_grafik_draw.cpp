// The level graph drawn: on the screen bitmap in both colour schemes at 96 and 144 DPI (pixel
// probes and screenshots of a two-hour measurement with limit zones, in value and block mode),
// and on a PDF page, read back by pdftotext (labels) and rendered by pdftoppm (pixel probes).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "common/uVxDrawCommon.h"
#include "data/uDaten.h"
#include "display/uGrafik.h"
#include "platform/uBitmap32.h"
#include "platform/uDateTime.h"
#include "platform/uRound.h"
#include "settings/uMainSettings.h"
#include "support/Contrast.h"
#include "support/DisplayScene.h"
#include "support/Screenshots.h"
#include "support/TzGuard.h"

using namespace vx;

namespace {

TDateTime At(int h, int m, int s) { return EncodeDateTime(2026, 6, 12, h, m, s, 0); }

// Two hours of one-second records from 20:00:00 with 15-minute Leq periods, the first seven of
// them closed as blocks (the eighth period still runs).
void FillTwoHours(TDaten& d) { test::FillGraphMeasurement(d, At(20, 0, 0), 7200, 7); }

using test::MainWindowGraphColours;

struct Probe {
  int x, y;
};

bool Near(TColor32 a, TColor32 b, int tol = 2) {
  for (int s = 0; s < 32; s += 8)
    if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tol) return false;
  return true;
}

// A point of the plot away from every grid line.
int FreeX(const TDirectPlan& pl, int from) {
  for (int x = from;; ++x) {
    bool free = true;
    for (const auto& l : pl.timeGrid)
      if (std::abs(l.x - (x - pl.plot.Left)) < 3) free = false;
    if (free) return x;
  }
}

int YOf(const TDirectPlan& pl, double db) { return Round32(pl.plot.Bottom - (db - pl.low) * pl.p); }

QString ScreenshotDir() {
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  return QStringLiteral(VEXLO_SCREENSHOT_DIR);
}

}  // namespace

TEST(GrafikDraw, ScreenBitmapInBothSchemesAndScales) {
  TzGuard tz("UTC0");
  TDaten d;
  FillTwoHours(d);
  struct Scheme {
    int id;
    const char* name;
    TColor32 background, panel;
  };
  for (const Scheme sc : {Scheme{0, "light", 0xFFE6E6E6u, 0xFFD3D3D3u}, Scheme{1, "dark", 0xFF000000u, 0xFF1F1F1Fu}}) {
    for (int dpi : {96, 144}) {
      SetColorScheme(sc.id);
      DisplayLayout = sc.id;
      ApplyDpiScaleValues(dpi);
      for (bool block : {false, true}) {
        const QString name = QStringLiteral("graph_%1_%2_%3dpi")
                                 .arg(QLatin1String(block ? "block" : "value"), QLatin1String(sc.name))
                                 .arg(dpi);
        SCOPED_TRACE(name.toStdString());
        TLeqGrafik g;
        MainWindowGraphColours(g);
        g.SetWidth(static_cast<float>(DpiScale));
        g.SetBlock(block);
        EXPECT_EQ(g.GetFontHeight(), dpi == 96 ? -10 : -14);
        TBitmap32 bmp(Round32(900 * DpiScale), Round32(300 * DpiScale));
        const TRect target = bmp.BoundsRect();
        // Value mode shows the whole measurement (2 hours in the width), block mode the period.
        ASSERT_TRUE(g.DrawDirect(&bmp, &d, !block, true, false, true, true, true, target, 2));
        // The same plan again, for the probes (the drawing is deterministic).
        bmp.Font.Height = g.GetFontHeight();
        TBitmap32& b = bmp;
        const TDirectPlan pl =
            g.PlanDirect(d, !block, true, false, true, true, true, target, bmp.Width(), 2, [&b](const QString& t) {
              const TSize s = b.TextExtent(t);
              return TLabelSize{double(s.cx), double(s.cy)};
            });
        EXPECT_EQ(pl.block, block);
        EXPECT_TRUE(bmp.SaveToFile(ScreenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png")));

        const int x = FreeX(pl, pl.plot.Left + 8);
        // The bitmap background below the dB labels, the Leq zone (99..135 dB) and the peak zone
        // (above 135 dB), the plot fill between the Leq limit and the traces.
        EXPECT_EQ(bmp.PixelS(2, bmp.Height() - 2), sc.background);
        EXPECT_EQ(bmp.PixelS(x, YOf(pl, 120)), kLeqZoneColor);
        EXPECT_EQ(bmp.PixelS(x, YOf(pl, 137.5)), kPeakZoneColor);
        EXPECT_EQ(bmp.PixelS(x, YOf(pl, 95)), sc.panel);
        // The plot's outline only in the dark layout.
        const TColor32 edge = bmp.PixelS(pl.plot.Left, YOf(pl, 95));
        if (sc.id == 1)
          EXPECT_TRUE(Near(edge, 0xFFFFFFFFu, 40)) << std::hex << edge;
        else
          EXPECT_FALSE(Near(edge, 0xFF330099u, 60)) << std::hex << edge;
        // dB grid lines in the label colour, across the plot.
        ASSERT_FALSE(pl.dbGrid.empty());
        EXPECT_EQ(bmp.PixelS(x, pl.dbGrid[0].y), Color32(ColText));
        // A time grid line from top to bottom of the plot.
        ASSERT_GE(pl.timeGrid.size(), 2u);
        EXPECT_EQ(bmp.PixelS(pl.plot.Left + pl.timeGrid[1].x, YOf(pl, 95)), Color32(ColText));
        // The traces: Leq blue, short-term Leq green, Peak red pixels in the plot (the peak zone
        // above 135 dB is red as well: count below 130 dB only).
        int blue = 0, green = 0, red = 0;
        for (int yy = pl.plot.Top; yy < pl.plot.Bottom; ++yy)
          for (int xx = pl.plot.Left; xx < pl.plot.Right; ++xx) {
            const TColor32 c = bmp.PixelS(xx, yy);
            const int r = RedComponent(c), gg = GreenComponent(c), bb = BlueComponent(c);
            if (bb > 200 && r < 60 && gg < 60) ++blue;
            if (gg > 200 && r < 60 && bb < 60) ++green;
            if (r > 200 && gg < 60 && bb < 60 && yy > YOf(pl, 130)) ++red;
          }
        // No trace crosses a legend label: no column of a label's box is ink from top to bottom
        // (a letter's stem leaves the rows under the baseline free).
        for (const TLegendEntry& e : pl.legend) {
          const TSize s = bmp.TextExtent(e.label);
          const int x0 = Round32(e.textX), y0 = Round32(e.textY);
          for (int xx = x0; xx < x0 + s.cx; ++xx) {
            bool free = false;
            for (int yy = y0; yy < std::min(y0 + s.cy, pl.plot.Bottom - 1) && !free; ++yy)
              free = bmp.PixelS(xx, yy) == sc.panel;
            EXPECT_TRUE(free) << e.label.toStdString() << " crossed at x " << xx;
          }
        }
        const int traceMin = Round32(300 * DpiScale);
        EXPECT_GT(blue, traceMin);
        EXPECT_GT(green, traceMin);
        EXPECT_GT(red, traceMin);
        if (block) {
          // One period in the width: the grid starts at the last block's end, 21:45.
          EXPECT_EQ(pl.timeGrid[0].label, QStringLiteral("21:45"));
          EXPECT_EQ(g.GetGraphStatus().status, 1);
        }
      }
    }
  }
  SetColorScheme(0);
  DisplayLayout = 0;
  ApplyDpiScaleValues(96);
}

// The live graph in the program's default colours, at the size the main window gives it: every
// trace and its legend entry stands out against the plot of both schemes (3 : 1), and the legend
// lies on a ground of its own, in the plot's fill, that grid lines and traces pass behind.
TEST(GrafikDraw, LegendOnItsOwnGroundAndTraceColoursStandOutInBothSchemes) {
  TzGuard tz("UTC0");
  TDaten d;
  FillTwoHours(d);
  const int ids[5] = {2, 3, 4, 0, 1};  // the graph's ids of the settings' colour order
  for (const test::ShotVariant v : test::kShotVariants) {
    test::ApplyShotVariant apply(v);
    SCOPED_TRACE(v.Name("graph_legend").toStdString());
    TLeqGrafik g;
    for (int i = 0; i < 5; ++i) g.SetColorById(ids[i], kDefaultGraphColors[static_cast<std::size_t>(i)]);
    g.SetWidth(static_cast<float>(DpiScale));
    TBitmap32 bmp(Round32(640 * DpiScale), Round32(150 * DpiScale));
    ASSERT_TRUE(g.DrawDirect(&bmp, &d, false, true, true, true, true, true, bmp.BoundsRect(), 2));
    bmp.Font.Height = g.GetFontHeight();
    TBitmap32& b = bmp;
    const TTextMeasure measure = [&b](const QString& t) {
      const TSize s = b.TextExtent(t);
      return TLabelSize{double(s.cx), double(s.cy)};
    };
    const TDirectPlan pl =
        g.PlanDirect(d, false, true, true, true, true, true, bmp.BoundsRect(), bmp.Width(), 2, measure);
    EXPECT_TRUE(bmp.SaveToFile(test::ShotPath(v.Name("graph_legend"))));

    const TRect& box = pl.legendBox;
    ASSERT_FALSE(box.IsEmpty());
    EXPECT_TRUE(box.Left > pl.plot.Left && box.Right < pl.plot.Right && box.Top > pl.plot.Top &&
                box.Bottom < pl.plot.Bottom);
    const TColor32 panel = CurrentGraphSchemeColors().panel;
    ASSERT_EQ(pl.legend.size(), 4u);
    for (const TLegendEntry& e : pl.legend) {
      const TLabelSize s = measure(e.label);
      EXPECT_TRUE(e.lineX1 >= box.Left && e.textX + s.w <= box.Right && e.textY >= box.Top &&
                  e.textY + s.h <= box.Bottom)
          << e.label.toStdString();
      // The entry's line in the trace's colour, which stands out against the plot.
      const TColor32 line = bmp.PixelS(Round32((e.lineX1 + e.lineX2) / 2), Round32(e.lineY));
      EXPECT_EQ(line, Color32(e.color)) << e.label.toStdString();
      EXPECT_GE(test::ContrastRatio(line & 0xFFFFFFu, panel & 0xFFFFFFu), 3.0) << e.label.toStdString();
    }
    // Where a grid line crosses the box, the box's margin shows the plot's fill, not the line.
    int crossings = 0;
    for (const TTimeGridLine& l : pl.timeGrid) {
      const int x = pl.plot.Left + l.x;
      if (x <= box.Left + 2 || x >= box.Right - 3) continue;
      ++crossings;
      EXPECT_EQ(bmp.PixelS(x, box.Top + 2), panel) << l.label.toStdString();
    }
    for (const TDbGridLine& l : pl.dbGrid) {
      if (l.y <= box.Top + 2 || l.y >= box.Bottom - 3) continue;
      ++crossings;
      EXPECT_EQ(bmp.PixelS(box.Right - 3, l.y), panel) << l.label.toStdString();
    }
    EXPECT_GT(crossings, 1);

    // Without the limit zones the Leq limit is a line across the plot, which stands out as well.
    ASSERT_TRUE(g.DrawDirect(&bmp, &d, false, true, true, true, true, false, bmp.BoundsRect(), 2));
    EXPECT_TRUE(bmp.SaveToFile(test::ShotPath(v.Name("graph_limit_line"))));
    const TDirectPlan lined =
        g.PlanDirect(d, false, true, true, true, true, false, bmp.BoundsRect(), bmp.Width(), 2, measure);
    ASSERT_GT(lined.leqLineY, lined.plot.Top);
    std::map<TColor32, int> row;
    const int from = lined.plot.Left + 2, to = lined.plot.Right - 2;
    for (int x = from; x < to; ++x) ++row[bmp.PixelS(x, lined.leqLineY)];
    const auto most = std::max_element(row.begin(), row.end(), [](auto& a, auto& b) { return a.second < b.second; });
    EXPECT_GT(2 * most->second, to - from);
    EXPECT_GE(test::ContrastRatio(most->first & 0xFFFFFFu, panel & 0xFFFFFFu), 3.0) << std::hex << most->first;
  }
}

namespace {

// Runs a tool to its end; false when it could not run or failed. out receives its output.
bool RunTool(const QString& program, const QStringList& args, QString* out = nullptr) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
  if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
  return true;
}

}  // namespace

TEST(GrafikDraw, PrintPageReadBackByPopplerTools) {
  TzGuard tz("UTC0");
  TDaten d;
  FillTwoHours(d);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Page {
    const char* name;
    TColor32 background;
  };
  // The printed protocol's white page (dotted border, no fill) and a coloured area.
  for (const Page pg : {Page{"white", 0xFFFFFFFFu}, Page{"navy", Color32(0x800000)}}) {
    SCOPED_TRACE(pg.name);
    const QString pdf = dir.filePath(QStringLiteral("graph_%1.pdf").arg(QLatin1String(pg.name)));
    TLeqGrafik g;
    g.SetBackgroundColor(pg.background);
    g.SetLabelColor(0x000000);
    g.SetLEQcolor(0xFF0000);
    g.SetLEQKurzColor(0x00FF00);
    g.SetPeakColor(0x0000FF);
    g.setPeakDash(TDashStyle::Dash);
    const QRect area(50, 60, 1000, 400);  // page units: 1/100 inch
    TPrintPlan plan;
    {
      QPdfWriter writer(pdf);
      writer.setResolution(100);
      writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
      QPainter painter(&writer);
      painter.setClipRect(area);
      TCanvas32 canvas(painter);
      ASSERT_TRUE(g.DrawDirect(&canvas, &d, true, true, true, true, false, true, 1.0, 2));
      // The plan of that drawing, with the same font, for the probes.
      plan = g.PlanPrint(d, TFloatRect{50, 60, 1050, 460}, true, true, true, true, true, 1.0, 2,
                         [&canvas](const QString& t) {
                           return TLabelSize{canvas.TextWidthF(t), canvas.TextHeightF()};
                         });
    }
    // The labels as text: dB column, clock times, legend. Ten-minute steps from a start at
    // 20:00:01 land on the first five-minute mark after it, 20:05, and go on from there.
    QString text;
    ASSERT_TRUE(RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &text));
    for (const QString& label : {QStringLiteral("130dB"), QStringLiteral("110dB"), QStringLiteral("90dB"),
                                 QStringLiteral("70dB"), QStringLiteral("50dB"), QStringLiteral("20:05"),
                                 QStringLiteral("20:35"), QStringLiteral("21:55"), d.GetPeakLabel()})
      EXPECT_TRUE(text.contains(label)) << label.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("150dB")));
    EXPECT_FALSE(text.contains(QLatin1String("20:10")));
    ASSERT_EQ(plan.timeGrid.size(), 12u);
    for (const auto& l : plan.timeGrid) EXPECT_TRUE(l.label.endsWith(QLatin1Char('5'))) << l.label.toStdString();

    // Rendered at the page's own resolution: one pixel per page unit.
    const QString png = dir.filePath(QLatin1String(pg.name));
    ASSERT_TRUE(RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"),
                                                     QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, png}));
    QImage img(png + QStringLiteral(".png"));
    ASSERT_FALSE(img.isNull());
    img = img.convertToFormat(QImage::Format_ARGB32);
    QFile::copy(png + QStringLiteral(".png"),
                ScreenshotDir() + QStringLiteral("/graph_print_%1.png").arg(QLatin1String(pg.name)));
    auto px = [&](int x, int y) { return static_cast<TColor32>(img.pixel(x, y)); };
    auto yOf = [&](double db) { return Round32(plan.bottom - (db - plan.low) * plan.p); };
    // Outside the area the page stays white; inside it is filled or left white.
    EXPECT_TRUE(Near(px(20, 20), 0xFFFFFFFFu, 3));
    const int freeX = plan.left + 3;
    EXPECT_TRUE(Near(px(freeX, yOf(120)), pg.background, 8)) << std::hex << px(freeX, yOf(120));
    // The black frame two units wide just inside the area.
    EXPECT_TRUE(Near(px(area.left() + 1, area.top() + 200), 0xFF000000u, 40))
        << std::hex << px(area.left() + 1, area.top() + 200);
    EXPECT_TRUE(Near(px(area.left() + 500, area.bottom()), 0xFF000000u, 40));
    // The Leq limit line: a dark red over the background, within a row of its place.
    bool limitSeen = false;
    for (int dy = -1; dy <= 1; ++dy) {
      const TColor32 c = px(plan.left + 300, plan.leqLimitY + dy);
      if (RedComponent(c) > RedComponent(pg.background) + 20 || GreenComponent(c) + 20 < GreenComponent(pg.background))
        limitSeen = true;
    }
    EXPECT_TRUE(limitSeen);
    // Traces: Leq blue and short-term Leq green pixels inside the plot.
    int blue = 0, green = 0;
    for (int y = Round32(plan.top); y < Round32(plan.bottom); ++y)
      for (int x = plan.left; x < plan.left + plan.W; ++x) {
        const TColor32 c = px(x, y);
        if (BlueComponent(c) > 200 && RedComponent(c) < 80 && GreenComponent(c) < 80) ++blue;
        if (GreenComponent(c) > 200 && RedComponent(c) < 80 && BlueComponent(c) < 80) ++green;
      }
    EXPECT_GT(blue, 300);
    EXPECT_GT(green, 300);
  }
}

TEST(GrafikDraw, MissingTargetsAnswerFalseAndLeaveTheObjectUsable) {
  TzGuard tz("UTC0");
  TDaten d;
  FillTwoHours(d);
  TLeqGrafik g;
  TBitmap32 bmp(400, 200);
  EXPECT_FALSE(g.DrawDirect(nullptr, &d, false, true, false, true, true, true, bmp.BoundsRect(), 2));
  EXPECT_FALSE(g.DrawDirect(&bmp, nullptr, false, true, false, true, true, true, bmp.BoundsRect(), 2));
  EXPECT_TRUE(g.DrawDirect(&bmp, &d, false, true, false, true, true, true, bmp.BoundsRect(), 2));
  // A failed page drawing releases the busy flag: the next one runs.
  EXPECT_FALSE(g.DrawDirect(static_cast<TCanvas32*>(nullptr), &d, true, true, true, true, false, true, 1.0, 2));
  QImage page(600, 300, QImage::Format_ARGB32);
  page.fill(Qt::white);
  QPainter painter(&page);
  TCanvas32 canvas(painter);
  EXPECT_FALSE(g.DrawDirect(&canvas, nullptr, true, true, true, true, false, true, 1.0, 2));
  EXPECT_TRUE(g.DrawDirect(&canvas, &d, true, true, true, true, false, true, 1.0, 2));
}
