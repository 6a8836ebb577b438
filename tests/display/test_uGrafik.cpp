// The level graph object as numbers: colours, navigation, label metrics, the plan of the screen
// drawing (scale, limit marks, grids, traces, status, navigation after a drawing), the axis
// answers GetTime/GetXPos, and the plan of the page drawing. Label sizes come from a font of
// fixed metrics, so the numbers do not depend on the installed fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <vector>

#include "data/uDaten.h"
#include "display/uGrafik.h"
#include "platform/uDateTime.h"
#include "platform/uRound.h"
#include "support/TzGuard.h"

using namespace vx;

namespace {

TDateTime At(int h, int m, int s) { return EncodeDateTime(2026, 6, 12, h, m, s, 0); }

// 7 px per character, 12 px high, whatever the font height.
TLabelSize Fixed(const QString& text) { return {7.0 * text.size(), 12.0}; }
TLabelSize FixedH(const QString& text, int) { return Fixed(text); }

struct Graph : ::testing::Test {
  TzGuard tz{"UTC0"};
  TLeqGrafik g{FixedH};  // deltaL = 6 * 7 + 1 = 43, deltaT = 12 + 1 = 13
  TDaten d;

  void SetUp() override {
    d.SetStartTime(At(12, 37, 25));
    d.SetDrawInterval(1);
    d.SetGraGap(120);
    d.SetGraRange(80);
    d.SetMaxLEQ(99);
    d.SetMaxPeak(135);
    d.SetLEQDauer(-2);  // Leq over the whole measurement
    g.SetLEQcolor(0xFF0000);
    g.SetLEQKurzColor(0x00FF00);
    g.SetPeakColor(0x0000FF);
    g.SetLeqPColor(0x008000);
    g.SetLabelColor(0x000000);
  }

  // n records, one every a seconds from start, with leq = base + i % 7.
  void Fill(int n, int a = 1, TDateTime start = 0) {
    if (start == 0) start = At(12, 37, 25);
    for (int i = 0; i < n; ++i) {
      TSaveIT6 w;
      w.id = i;
      w.TimeStamp = AddSeconds(start, static_cast<std::int64_t>(i) * a);
      w.leq = 80 + i % 7;
      w.LeqK = 85 + i % 5;
      w.Peak = 110 + i % 11;
      d.AddWert(w);
    }
  }

  void AddBlock(TDateTime start, TDateTime ende) {
    TBlockDaten7 b;
    b.id = d.GetNumBlocks();
    b.start = start;
    b.ende = ende;
    d.AddBlock(b);
  }

  // Target rectangle whose plot is W x H (deltaL 43, deltaT 13).
  static TRect Target(int W, int H) { return {0, 0, 43 + W, 13 + H}; }

  TDirectPlan Plan(int W, int H = 240, bool drawAll = false, bool drawMark = false, bool leqP = false) {
    return g.PlanDirect(d, drawAll, true, leqP, true, true, drawMark, Target(W, H), 43 + W, 2, Fixed);
  }
};

}  // namespace

TEST_F(Graph, CreateAndFontMetrics) {
  EXPECT_EQ(g.GetAntPos(), -1);
  EXPECT_FALSE(g.GetBlock());
  EXPECT_EQ(g.GetShowFactor(), -1.0);
  EXPECT_EQ(g.GetFontHeight(), -10);
  EXPECT_EQ(g.GetDeltaL(), 43);
  EXPECT_EQ(g.GetDeltaT(), 13);
  struct Case {
    double scale;
    int foHi, deltaL, deltaT;
  };
  // The measure is told the height: let the width follow it, as a real font would.
  TLeqGrafik scaled([](const QString& t, int h) { return TLabelSize{-0.7 * h * t.size(), -1.2 * h}; });
  for (const Case& c : {Case{1.0, -10, 43, 13}, Case{1.5, -14, 61, 19}, Case{2.0, -19, 82, 25}}) {
    scaled.InitFontSettings(c.scale);
    EXPECT_EQ(scaled.GetFontHeight(), c.foHi) << c.scale;
    EXPECT_EQ(scaled.GetDeltaL(), c.deltaL) << c.scale;
    EXPECT_EQ(scaled.GetDeltaT(), c.deltaT) << c.scale;
  }
}

TEST_F(Graph, ColoursByIdAndBackground) {
  EXPECT_EQ(g.GetColorById(0), 0x0000FF);
  EXPECT_EQ(g.GetColorById(1), 0x00FF00);
  EXPECT_EQ(g.GetColorById(2), 0xFF0000);
  EXPECT_EQ(g.GetColorById(3), 0x008000);
  EXPECT_EQ(g.GetColorById(7), g.GetLabelColor());
  g.SetColorById(7, 0x123456);
  for (int id = 0; id <= 4; ++id) EXPECT_NE(g.GetColorById(id), 0x123456) << id;
  g.SetColorById(4, 0x123456);
  EXPECT_EQ(g.GetLabelColor(), 0x123456);
  g.SetBackgroundColor(0x80FFFFFFu);
  EXPECT_EQ(g.GetBackgroundColor(), 0x80FFFFFFu);
  g.SetWidth(2.5f);
  EXPECT_EQ(g.GetWidth(), 2.5);
  EXPECT_TRUE(g.setPeakDash(TDashStyle::Dash));
  EXPECT_FALSE(g.setPeakDash(TDashStyle::Dash));
}

TEST_F(Graph, NavigationPositionAndBlockSwitch) {
  g.SetBlock(true);
  EXPECT_FALSE(g.SetAntPos(-1));  // the current value: no change, block mode kept
  EXPECT_TRUE(g.GetBlock());
  EXPECT_TRUE(g.SetAntPos(50));
  EXPECT_FALSE(g.GetBlock());
  g.SetBlock(true);
  g.AntPlus(30);  // plus and minus leave the block switch
  EXPECT_EQ(g.GetAntPos(), 80);
  g.AntMinus(100);  // never below 0
  EXPECT_EQ(g.GetAntPos(), 0);
  EXPECT_TRUE(g.GetBlock());
  g.AntEnd();
  EXPECT_EQ(g.GetAntPos(), -2);
  EXPECT_FALSE(g.GetBlock());
  g.SetBlock(true);
  g.AntStart();
  EXPECT_EQ(g.GetAntPos(), -1);
  EXPECT_FALSE(g.GetBlock());
}

TEST_F(Graph, AxesBeforeAnyDrawingAnswerNothing) {
  EXPECT_EQ(g.GetTime(100), 0.0);
  EXPECT_EQ(g.GetXPos(At(13, 0, 0)), -1);
}

TEST_F(Graph, GetTimeAndGetXPosRoundTrip) {
  Fill(1000);
  const TDirectPlan pl = Plan(600);  // auto-scroll: records 400..999, the first at 12:44:05
  EXPECT_EQ(pl.i0, 400);
  const int off = 43;
  struct Case {
    int dx;
    TDateTime t;
  };
  for (const Case& c :
       {Case{0, At(12, 44, 5)}, Case{100, At(12, 45, 45)}, Case{599, At(12, 54, 4)}, Case{600, At(12, 54, 5)}}) {
    EXPECT_EQ(DateTimeToMs(g.GetTime(off + c.dx)), DateTimeToMs(c.t)) << c.dx;
    if (c.dx > 0) {
      EXPECT_EQ(g.GetXPos(c.t), off + c.dx) << c.dx;
    }
  }
  // Outside the drawn columns: no time; at or before the start, or earlier: not shown.
  EXPECT_EQ(g.GetTime(off - 1), 0.0);
  EXPECT_EQ(g.GetTime(off + 601), 0.0);
  EXPECT_EQ(g.GetXPos(At(12, 44, 5)), -1);
  EXPECT_EQ(g.GetXPos(At(12, 0, 0)), -1);

  // Whole measurement in the width: 1000 records in 500 px, two records per pixel.
  const TDirectPlan all = Plan(500, 240, true);
  EXPECT_DOUBLE_EQ(all.f, 0.5);
  EXPECT_EQ(DateTimeToMs(g.GetTime(off + 250)), DateTimeToMs(At(12, 45, 45)));
  EXPECT_EQ(g.GetXPos(At(12, 45, 45)), off + 250);
  EXPECT_EQ(g.GetTime(off + 501), 0.0);
}

TEST_F(Graph, GetXPosWithTenSecondRecordsAlignsTheStart) {
  d.SetDrawInterval(10);
  Fill(50, 10);
  Plan(600);  // n <= W: the start time is the measurement's, 12:37:25, aligned to 12:37:20
  EXPECT_EQ(DateTimeToMs(g.GridAlignedStart()), DateTimeToMs(At(12, 37, 20)));
  EXPECT_EQ(DateTimeToMs(g.GetTime(43 + 10)), DateTimeToMs(At(12, 39, 0)));
  EXPECT_EQ(g.GetXPos(At(12, 39, 0)), 43 + 10);
  EXPECT_EQ(g.GetXPos(At(12, 39, 9)), 43 + 10);  // whole records only
}

TEST_F(Graph, AutoScrollAndNavigationStates) {
  struct Case {
    int n;
    int ant;    // navigation position before the drawing
    int i0, c;  // first record and columns
    int status;
    int antAfter;  // navigation position after the drawing
  };
  const Case cases[] = {
      {1000, -1, 400, 600, 0, -1},   // auto-scroll follows the newest records
      {1000, -2, 400, 600, 2, 400},  // jump to the end, then stay there
      {1000, 100, 100, 600, 2, 100},
      {1000, 5000, 400, 600, 2, 5000},  // pushed past the end: the view is clamped, not the position
      {1000, 0, 0, 600, 2, 0},
      {100, -1, 0, 100, 0, -1},
      {100, -2, 0, 100, 2, 0},  // fewer records than pixels: the view starts at record 0
      {100, 50, 0, 100, 2, 50},
  };
  for (const Case& c : cases) {
    TDaten data;
    d.CopyTo(data);
    data.ClearWerte();
    for (int i = 0; i < c.n; ++i) {
      TSaveIT6 w;
      w.id = i;
      w.TimeStamp = AddSeconds(At(12, 37, 25), i);
      w.leq = 80;
      data.AddWert(w);
    }
    g.AntStart();
    if (c.ant != -1) g.SetAntPos(c.ant);
    const TDirectPlan pl = g.PlanDirect(data, false, true, false, true, true, false, Target(600, 200), 700, 2, Fixed);
    EXPECT_EQ(pl.i0, c.i0) << c.n << "/" << c.ant;
    EXPECT_EQ(pl.c, c.c) << c.n << "/" << c.ant;
    const TGraphStatus st = g.GetGraphStatus();
    EXPECT_EQ(st, (TGraphStatus{c.status, c.n, c.i0, c.i0 + c.c, 700, 43})) << c.n << "/" << c.ant;
    EXPECT_EQ(g.GetAntPos(), c.antAfter) << c.n << "/" << c.ant;
    EXPECT_EQ(g.GetLastStartId(), c.i0);
    EXPECT_EQ(g.GetShowFactor(), c.i0 >= 1 ? 600.0 / c.n : -1.0);
  }
}

TEST_F(Graph, ScaleLimitMarksAndDbGrid) {
  d.SetGraRange(20);  // below 21: drawn as 80 and written back
  Fill(10);
  TDirectPlan pl = Plan(600, 240, false, true);
  EXPECT_EQ(d.GetGraRange(), 80);
  EXPECT_EQ(pl.range, 80);
  EXPECT_DOUBLE_EQ(pl.p, 3.0);
  EXPECT_EQ(pl.low, 40.0);
  // Peak limit 135 lies above the top 120: no peak zone; the Leq zone from the top down to 99 dB.
  EXPECT_TRUE(pl.peakZone.IsEmpty());
  EXPECT_EQ(pl.leqZone, (TRect{44, 14, 642, 13 + 240 - 177}));  // Round(253 - 59 * 3) = 76
  ASSERT_EQ(pl.dbGrid.size(), 4u);
  EXPECT_EQ(pl.dbGrid[0].y, 13 + 30);
  EXPECT_EQ(pl.dbGrid[0].label, QStringLiteral("110dB"));
  EXPECT_EQ(pl.dbGrid[3].label, QStringLiteral("50dB"));

  d.SetMaxPeak(110);  // peak zone from the top to 110 dB, the Leq zone below it to 99 dB
  pl = Plan(600, 240, false, true);
  EXPECT_EQ(pl.peakZone, (TRect{44, 14, 642, 253 - 210}));
  EXPECT_EQ(pl.leqZone, (TRect{44, 43, 642, 76}));
  pl = Plan(600, 240, false, false);  // without zones: one line at the Leq limit
  EXPECT_TRUE(pl.peakZone.IsEmpty());
  EXPECT_TRUE(pl.leqZone.IsEmpty());
  EXPECT_EQ(pl.leqLineY, 76);

  d.SetGraRange(255);  // the byte's largest value is drawn as the largest range offered
  pl = Plan(600, 240);
  EXPECT_EQ(pl.range, kMaxGraphRange);
}

TEST_F(Graph, FirstTimeGridLineOfAStartAt123725) {
  Fill(100);
  const TDirectPlan pl = Plan(600);
  EXPECT_EQ(pl.G, 60);
  ASSERT_GE(pl.timeGrid.size(), 2u);
  EXPECT_EQ(pl.timeGrid[0].x, 35);
  EXPECT_EQ(pl.timeGrid[0].label, QStringLiteral("12:38"));
  EXPECT_TRUE(pl.timeGrid[0].labelShown);
  EXPECT_EQ(pl.timeGrid[1].x, 95);
  EXPECT_EQ(pl.timeGrid[1].label, QStringLiteral("12:39"));
}

TEST_F(Graph, BlockModeGridFor900SecondPeriods) {
  struct Case {
    int a;      // record interval
    int W;      // plot width
    double f;   // pixels per record
    int G;      // grid step in seconds
    double dx;  // pixels between grid lines
  };
  const Case cases[] = {
      {1, 600, 600.0 / 900, 120, 80.0}, {1, 1800, 2.0, 60, 120.0},
      {10, 1800, 20.0, 15, 30.0},  // a * f > 20: a quarter of the step
      {10, 900, 10.0, 15, 15.0},   // a * f = 100: also > 20, a quarter of 6 records
      {60, 1800, 120.0, 60, 120.0},
  };
  for (const Case& c : cases) {
    TDaten data;
    d.CopyTo(data);
    data.ClearWerte();
    data.SetDrawInterval(c.a);
    data.SetLEQDauer(900);
    for (int i = 0; i < 3600 / c.a; ++i) {
      TSaveIT6 w;
      w.id = i;
      w.TimeStamp = AddSeconds(At(12, 0, 0), static_cast<std::int64_t>(i + 1) * c.a);
      w.leq = 80;
      data.AddWert(w);
    }
    TBlockDaten7 b;
    b.start = At(12, 0, 0);
    b.ende = At(12, 15, 0);
    data.AddBlock(b);
    b.start = At(12, 15, 0);
    b.ende = At(12, 30, 0);
    data.AddBlock(b);
    g.SetBlock(true);
    const TDirectPlan pl =
        g.PlanDirect(data, false, true, false, true, true, false, Target(c.W, 200), 43 + c.W, 2, Fixed);
    ASSERT_TRUE(pl.block);
    EXPECT_EQ(pl.r, 900 / c.a);
    EXPECT_DOUBLE_EQ(pl.f, c.f) << c.a << "/" << c.W;
    EXPECT_EQ(pl.G, c.G) << c.a << "/" << c.W;
    ASSERT_GE(pl.timeGrid.size(), 3u);
    EXPECT_EQ(pl.timeGrid[0].x, 0);
    EXPECT_EQ(pl.timeGrid[0].label, QStringLiteral("12:30"));
    EXPECT_NEAR(pl.timeGrid[2].x - pl.timeGrid[1].x, c.dx, 1.0) << c.a << "/" << c.W;
    // The record at 12:30:00 starts the view; the status says block mode.
    EXPECT_EQ(pl.i0, 1800 / c.a - 1);
    EXPECT_EQ(g.GetGraphStatus().status, 1);
  }
}

TEST_F(Graph, ColumnsKeepTheMaximaAndTheLeqStepsAtPeriodBoundaries) {
  // Four records in a 2 px plot: records 0 and 1 share column 0 and show their larger values.
  const double leq[] = {70, 90, 60, 50};
  const double peak[] = {100, 95, 120, 101};
  for (int i = 0; i < 4; ++i) {
    TSaveIT6 w;
    w.id = i;
    w.TimeStamp = AddSeconds(At(12, 0, 0), i);
    w.leq = leq[i];
    w.LeqK = leq[i] + 1;
    w.Peak = peak[i];
    d.AddWert(w);
  }
  TDirectPlan pl = Plan(2, 240, true);
  EXPECT_EQ(pl.columns, 2);
  ASSERT_EQ(pl.peak.size(), 2u);
  EXPECT_DOUBLE_EQ(pl.peak[0].Y, 253 - (100 - 40) * 3.0);
  EXPECT_DOUBLE_EQ(pl.peak[1].Y, 253 - (120 - 40) * 3.0);
  EXPECT_DOUBLE_EQ(pl.leq[0].Y, 253 - (90 - 40) * 3.0);
  EXPECT_DOUBLE_EQ(pl.leqK[0].Y, 253 - (91 - 40) * 3.0);
  EXPECT_DOUBLE_EQ(pl.peak[0].X, 43);
  EXPECT_DOUBLE_EQ(pl.peak[1].X, 44);

  // Fixed periods, one record per pixel: where the Leq drops a new period began; the trace goes
  // down to 0 dB at the previous column and up again at this one.
  d.SetLEQDauer(900);
  d.ClearWerte();
  const double l2[] = {70, 80, 90, 50, 60, 30};
  for (int i = 0; i < 6; ++i) {
    TSaveIT6 w;
    w.id = i;
    w.TimeStamp = AddSeconds(At(12, 0, 0), i);
    w.leq = l2[i];
    d.AddWert(w);
  }
  pl = Plan(600);
  const double floorY = 253 + 40 * 3.0;  // 0 dB lies below the bottom edge
  const std::vector<TFloatPoint> expect = {{43, 253 - 30 * 3.0}, {44, 253 - 40 * 3.0}, {45, 253 - 50 * 3.0},
                                           {45, floorY},         {46, 253 - 10 * 3.0}, {47, 253 - 20 * 3.0},
                                           {48, 253 - 1.0}};  // the open column is a plain point; 30 dB <= low
  EXPECT_EQ(pl.leq, expect);
  // A level above the top is drawn above the plot, not clamped.
  d.ClearWerte();
  TSaveIT6 loud;
  loud.leq = 130;
  loud.Peak = 100;
  d.AddWert(loud);
  pl = Plan(600);
  EXPECT_EQ(pl.columns, 0);  // one record is no line yet
  d.AddWert(loud);
  pl = Plan(600);
  ASSERT_EQ(pl.leq.size(), 2u);
  EXPECT_DOUBLE_EQ(pl.leq[0].Y, 13 - 10 * 3.0);
  EXPECT_EQ(g.GetLastXPos(), 44.0);  // the last Peak point
}

TEST_F(Graph, NoRecordsDrawsGridsFromTheCurrentTime) {
  // The measurement holds the start time of an earlier run (the settings' copy the program takes
  // at its start); without records the grid starts at the current time all the same.
  TDaten::SetClock([] { return EncodeDateTime(2026, 6, 13, 9, 14, 30, 0); });
  const TDirectPlan pl = Plan(600);
  TDaten::SetClock(nullptr);
  EXPECT_EQ(pl.columns, 0);
  EXPECT_TRUE(pl.leq.empty());
  EXPECT_EQ(pl.dbGrid.size(), 4u);
  ASSERT_FALSE(pl.timeGrid.empty());
  EXPECT_EQ(pl.timeGrid[0].label, QStringLiteral("09:15"));  // the first full minute from now
  EXPECT_DOUBLE_EQ(pl.startTime, EncodeDateTime(2026, 6, 13, 9, 14, 30, 0));
  EXPECT_EQ(g.GetLastXPos(), 43.0);  // -1, but at least deltaL
}

// The faults the drawing must not have: no endless loop, no division by zero, no index -1.
TEST_F(Graph, DegenerateGeometryAndPeriodsEndWithoutTracesOrGrid) {
  Fill(3000);
  AddBlock(At(12, 30, 0), At(12, 45, 0));
  struct Case {
    const char* what;
    int W, H;
    int leqDauer;  // seconds
    int a;
    bool block, drawAll;
    bool traces, timeGrid, dbGrid;
  };
  const Case cases[] = {
      {"plot width 0, block mode", 0, 200, 900, 1, true, false, false, false, true},
      {"plot width -40 (a narrow window), block", -40, 200, 900, 1, true, false, false, false, true},
      {"plot width -40, whole measurement", -40, 200, 900, 1, false, true, false, false, true},
      {"plot width -40, value mode", -40, 200, 900, 1, false, false, false, false, true},
      {"period under half the interval", 600, 200, 4, 10, true, false, false, false, true},
      {"plot 3 px high", 600, 3, 900, 1, false, false, true, true, false},
      {"plot without height", 600, 0, 900, 1, false, false, true, true, false},
      {"plot of negative height", 600, -10, 900, 1, false, false, true, true, false},
  };
  for (const Case& c : cases) {
    d.SetLEQDauer(c.leqDauer);
    d.SetDrawInterval(c.a);
    g.SetBlock(c.block);
    auto run = std::async(std::launch::async, [&] {
      return g.PlanDirect(d, c.drawAll, true, true, true, true, true, Target(c.W, c.H), 43 + std::max(c.W, 0), 2,
                          Fixed);
    });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.what;
    const TDirectPlan pl = run.get();
    EXPECT_EQ(pl.columns > 0, c.traces) << c.what;
    EXPECT_EQ(!pl.timeGrid.empty(), c.timeGrid) << c.what;
    EXPECT_EQ(!pl.dbGrid.empty(), c.dbGrid) << c.what;
  }
}

TEST_F(Graph, BlockModeStartIndexIsNeverBelowZero) {
  // The last block ended before the first record: no record precedes its end.
  d.SetLEQDauer(900);
  Fill(100, 1, At(13, 0, 10));
  AddBlock(At(12, 30, 0), At(12, 45, 0));
  g.SetBlock(true);
  const TDirectPlan pl = Plan(600);
  EXPECT_TRUE(pl.block);
  EXPECT_EQ(pl.i0, 0);
  EXPECT_EQ(g.GetLastStartId(), 0);
  EXPECT_EQ(g.GetGraphStatus().showStart, 0);
  EXPECT_EQ(pl.columns, 67);  // 100 records at 2/3 px each
}

// A peak at the top of the scale, or above it, stays in the plot, below the strip of the clock
// times.
TEST_F(Graph, PrintPlanPeaksAtTheTopStayBelowTheClockTimes) {
  d.SetDrawInterval(60);
  d.SetGraGap(140);
  for (int i = 0; i < 60; ++i) {
    TSaveIT6 w;
    w.id = i;
    w.TimeStamp = AddSeconds(At(12, 50, 0), static_cast<std::int64_t>(i) * 60);
    w.leq = 95;
    w.LeqK = 97;
    w.Peak = i == 20 ? 139 : i == 30 ? 150 : 120;
    d.AddWert(w);
  }
  const TFloatRect clip{0, 0, 643, 400};
  const TPrintPlan pl = g.PlanPrint(d, clip, true, true, true, true, true, 1.0, 2, Fixed);
  ASSERT_EQ(pl.gap, 140);
  EXPECT_GE(pl.top, pl.timeLabelTop + 12.0);  // the clock times' line ends above the plot
  int highest = 1 << 30;
  for (const TPoint& pt : pl.peak) highest = std::min(highest, pt.Y);
  EXPECT_EQ(highest, Round32(pl.top));  // 150 dB at the top edge, not above it
  bool at139 = false;
  for (const TPoint& pt : pl.peak) at139 = at139 || pt.Y == Round32(pl.bottom - (139 - pl.low) * pl.p);
  EXPECT_TRUE(at139);
}

TEST_F(Graph, PrintPlanGeometryGridAndTraces) {
  d.SetDrawInterval(60);
  Fill(120, 60, At(10, 7, 30));  // two hours of one-minute records
  const TFloatRect clip{100, 50, 100 + 643, 50 + 400};
  const TPrintPlan pl = g.PlanPrint(d, clip, true, true, true, true, true, 1.0, 2, Fixed);
  EXPECT_EQ(pl.w0, 35.0);   // "140dB"
  EXPECT_EQ(pl.left, 140);  // Round(35 + 5 + 100)
  EXPECT_EQ(pl.W, 603);     // Round(643 - 35 - 5)
  // The clock times have a strip above the plot (3 px, a 12-px line, 3 px), the legend one below
  // it (4 px, a line, 4 px), both inside the area.
  EXPECT_EQ(pl.timeLabelTop, 53);
  EXPECT_EQ(pl.top, 68.0);
  EXPECT_EQ(pl.timeLineTop, 68);
  EXPECT_EQ(pl.bottom, 430.0);
  EXPECT_EQ(pl.H, 362.0);
  EXPECT_EQ(pl.yFloor, 429);        // Round(362 - 1 + 68)
  EXPECT_TRUE(pl.fillBackground);   // navy by default
  ASSERT_EQ(pl.dbGrid.size(), 4u);  // 4.525 px per dB
  EXPECT_EQ(pl.dbGrid[0].y, Round32(430 - (110 - 40) * 4.525));
  EXPECT_EQ(pl.dbGrid[0].label, QStringLiteral("110dB"));
  EXPECT_EQ(pl.leqLimitY, Round32(430 - 59 * 4.525));
  // All 120 records in 603 px: ~5 px per record, a grid line every 10 minutes on round times.
  EXPECT_DOUBLE_EQ(pl.f, 603.0 / 120);
  ASSERT_GE(pl.timeGrid.size(), 2u);
  EXPECT_EQ(pl.timeGrid[0].label, QStringLiteral("10:15"));
  EXPECT_EQ(pl.timeGrid[1].label, QStringLiteral("10:25"));
  EXPECT_TRUE(pl.timeLabels);
  EXPECT_EQ(pl.columns, 120);
  EXPECT_EQ(pl.peak.front().X, 140);
  EXPECT_EQ(pl.legend.size(), 3u);
  // the legend names the measured quantities
  EXPECT_EQ(pl.legend[1].label, d.GetLEQLabel(2));
  EXPECT_EQ(pl.legend[2].label, d.GetPeakLabel());
  for (const TLegendEntry& e : pl.legend) {
    EXPECT_EQ(e.textY, 446.0);  // the label's foot 4 px above the area's end, inside the frame
    EXPECT_EQ(e.lineY, 440.0);
  }
  // No trace point above the plot's top, none below its floor.
  for (const auto* trace : {&pl.leq, &pl.leqK, &pl.peak})
    for (const TPoint& pt : *trace) {
      EXPECT_GE(pt.Y, 68);
      EXPECT_LE(pt.Y, 429);
    }
  EXPECT_EQ(pl.frame, (TFloatRect{101, 51, 742, 449}));
  // The widest level label (drawn 1 px left of the plot) keeps clear of the frame's 2-px line.
  EXPECT_GT(pl.left - 1.0 - pl.w0, pl.frame.Left + 1.0);

  // A white background leaves the page unpainted and draws a dotted border instead.
  g.SetBackgroundColor(0xFFFFFFFFu);
  const TPrintPlan white = g.PlanPrint(d, clip, true, true, true, true, true, 1.0, 2, Fixed);
  EXPECT_FALSE(white.fillBackground);
  EXPECT_EQ(white.border, (TFloatRect{100, 50, 100 + 642, 50 + 399}));
}

TEST_F(Graph, PrintValueModeSetsTheNavigationAndBlockModeClampsItsStart) {
  Fill(1000);
  const TFloatRect clip{0, 0, 640, 300};  // W = 600
  TPrintPlan pl = g.PlanPrint(d, clip, false, true, true, true, true, 1.0, 2, Fixed);
  EXPECT_EQ(pl.i0, 400);  // the newest records
  EXPECT_EQ(g.GetAntPos(), 400);
  g.SetAntPos(100);
  pl = g.PlanPrint(d, clip, false, true, true, true, false, 1.0, 2, Fixed);
  EXPECT_EQ(pl.i0, 100);  // from the navigation position

  // Block mode: the first record not before the last block's end is record 0 and its seconds
  // are not 0; the record before it does not exist.
  d.SetLEQDauer(900);
  AddBlock(At(12, 0, 0), At(12, 15, 0));
  g.SetBlock(true);
  pl = g.PlanPrint(d, clip, false, true, true, true, false, 1.0, 2, Fixed);
  EXPECT_TRUE(pl.block);
  EXPECT_EQ(pl.i0, 0);
  EXPECT_EQ(pl.c, 600);
  // The period under half the interval: nothing to scale by, no traces, no time grid.
  d.SetLEQDauer(4);
  d.SetDrawInterval(10);
  g.SetBlock(true);
  pl = g.PlanPrint(d, clip, false, true, true, true, false, 1.0, 2, Fixed);
  EXPECT_EQ(pl.columns, 0);
  EXPECT_TRUE(pl.timeGrid.empty());
}

TEST_F(Graph, LeqPercentageReachesTheLimitHeightAtOneHundredPercent) {
  const double saved = LimitEnergyPercent;
  LimitEnergyPercent = 0.01 * std::pow(10.0, 99 / 10.0);  // limit 99 dB
  const double levels[] = {99, 89, 109, 40};
  for (int i = 0; i < 4; ++i) {
    TSaveIT6 w;
    w.id = i;
    w.TimeStamp = AddSeconds(At(12, 0, 0), i);
    w.leq = levels[i];
    d.AddWert(w);
  }
  // 800 wide: the four entries, one with the long name of the whole measurement's Leq, in one row.
  const TDirectPlan pl = Plan(800, 240, false, false, true);
  EXPECT_DOUBLE_EQ(pl.q, (99 - 40) * 3.0 / 100);
  ASSERT_EQ(pl.leqP.size(), 4u);
  EXPECT_NEAR(pl.leqP[0].Y, 253 - 177, 1e-9);   // 100 %: the height of the Leq limit
  EXPECT_NEAR(pl.leqP[1].Y, 253 - 17.7, 1e-9);  // 10 %
  EXPECT_NEAR(pl.leqP[2].Y, 0, 1e-9);           // 1000 % would be above the bitmap: y = 0
  EXPECT_NEAR(pl.leqP[3].Y, 253 - 177 * std::pow(10.0, -5.9), 1e-9);
  ASSERT_EQ(pl.legend.size(), 4u);
  EXPECT_EQ(pl.legend[2].label, QStringLiteral("% ") + d.GetLEQLabel(2));
  EXPECT_EQ(pl.legend[2].textX, pl.legend[1].textX + 7.0 * d.GetLEQLabel(2).size() + 10 + 35);
  LimitEnergyPercent = saved;
}

// However narrow the plot, every trace shown keeps its legend entry, whole and inside the plot,
// no entry over another: a short width brings the entries closer and stacks them in rows. The
// page drawing does the same below its plot and ends the plot above the rows.
TEST_F(Graph, LegendKeepsEveryEntryWholeInANarrowPlot) {
  d.SetLEQDauer(1800);  // a Leq over 30 minutes
  Fill(50);
  struct Box {
    double l, t, r, b;
  };
  auto overlap = [](const Box& a, const Box& b) { return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b; };
  for (const int W : {600, 300, 200, 160}) {
    SCOPED_TRACE(W);
    const TDirectPlan pl = Plan(W, 150, false, false, true);
    ASSERT_EQ(pl.legend.size(), 4u);
    std::vector<int> traces;
    std::vector<Box> boxes;
    int rows = 0;
    for (const TLegendEntry& e : pl.legend) {
      traces.push_back(e.trace);
      const Box b{e.lineX1, e.textY, e.textX + 7.0 * e.label.size(), e.textY + 12};
      EXPECT_GE(b.l, pl.plot.Left) << e.label.toStdString();
      EXPECT_LE(b.r, pl.plot.Right) << e.label.toStdString();
      EXPECT_GE(b.t, pl.plot.Top) << e.label.toStdString();
      EXPECT_LE(b.b, pl.plot.Bottom) << e.label.toStdString();
      EXPECT_LT(e.lineX1, e.lineX2);
      EXPECT_LE(e.lineX2, e.textX);
      for (const Box& o : boxes) EXPECT_FALSE(overlap(b, o)) << e.label.toStdString();
      boxes.push_back(b);
      rows = std::max(rows, e.row + 1);
    }
    std::sort(traces.begin(), traces.end());
    EXPECT_EQ(traces, (std::vector<int>{0, 1, 2, 3}));
    if (W == 600) {
      EXPECT_EQ(rows, 1);  // room for one row at the full spacing
    } else if (W <= 200) {
      EXPECT_GT(rows, 1);
    }
    const TDrawnLegend drawn = g.LastLegend();
    EXPECT_EQ(drawn.plot, pl.plot);
    EXPECT_TRUE(LegendFaults(drawn, {0, 1, 2, 3}, Fixed).empty());
  }

  // The page: a clip 220 wide takes rows; the plot ends above the highest one, whose labels'
  // tops lie inside the frame.
  const TPrintPlan one = g.PlanPrint(d, {0, 0, 900, 300}, true, true, true, true, true, 1.0, 2, Fixed);
  const TPrintPlan narrow = g.PlanPrint(d, {0, 0, 220, 300}, true, true, true, true, true, 1.0, 2, Fixed);
  ASSERT_EQ(narrow.legend.size(), 3u);
  int rows = 0;
  for (const TLegendEntry& e : one.legend) EXPECT_EQ(e.row, 0);
  for (const TLegendEntry& e : narrow.legend) {
    EXPECT_LE(e.textX + 7.0 * e.label.size(), 220) << e.label.toStdString();
    EXPECT_LT(narrow.bottom, e.textY - 12) << e.label.toStdString();
    rows = std::max(rows, e.row + 1);
  }
  EXPECT_GT(rows, 1);
  EXPECT_DOUBLE_EQ(narrow.bottom, one.bottom - (rows - 1) * 14.0);
}

// The legend check names what a person would miss: a trace without its entry, a label running
// past the plot's edge, an entry over another.
TEST(GraphLegend, FaultsNameAMissingACutAndAnOverlappingEntry) {
  auto entry = [](int trace, const char* label, double x, double y) {
    TLegendEntry e;
    e.trace = trace;
    e.label = QLatin1String(label);
    e.lineX1 = x;
    e.lineX2 = x + 10;
    e.textX = x + 12;
    e.textY = y;
    return e;
  };
  const TTextMeasure measure = [](const QString& t) { return TLabelSize{7.0 * t.size(), 12}; };
  TDrawnLegend ok{{0, 0, 200, 50}, {entry(1, "LAeq10s", 0, 30), entry(0, "LCpeak", 80, 30)}};
  EXPECT_TRUE(LegendFaults(ok, {0, 1}, measure).empty());
  // "LCpeak" from 170 ends at 224, past 200; no entry of trace 2; the first entry at 100 runs
  // into the second.
  TDrawnLegend bad{{0, 0, 200, 50}, {entry(1, "LAeq10s", 100, 30), entry(0, "LCpeak", 158, 30)}};
  const std::vector<QString> f = LegendFaults(bad, {0, 1, 2}, measure);
  ASSERT_EQ(f.size(), 3u) << f.front().toStdString();
  EXPECT_EQ(f[0], QStringLiteral("legend entry of trace 2 missing"));
  EXPECT_TRUE(f[1].startsWith(QStringLiteral("legend LCpeak cut"))) << f[1].toStdString();
  EXPECT_EQ(f[2], QStringLiteral("legend LCpeak over LAeq10s"));
}
