// Axis arithmetic of the level graph: grid steps, dB grid lines and labels, time grid lines and
// labels of the screen and the print drawing, and the grid-aligned start time.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/uGrafikAxes.h"
#include "platform/uDateTime.h"

using namespace vx;

namespace {

TDateTime At(int h, int m, int s, int ms = 0) { return EncodeDateTime(2026, 6, 12, h, m, s, ms); }

// A font of fixed metrics: 7 pixels per character, 12 pixels high.
TLabelSize FixedMeasure(const QString& text) { return {7.0 * text.size(), 12.0}; }

}  // namespace

TEST(GrafikAxes, TimeGridStepPicksTheFirstMultiplierWithFiftyPixels) {
  struct Case {
    double f;
    int a;
    double step;
  };
  const Case cases[] = {
      {1.0, 10, 60.0},      // 10 s records, 1 px each: every 10 minutes
      {0.5, 1, 120.0},      // 1 s records, half a pixel each: every 2 minutes
      {1.0, 1, 60.0},       // every minute
      {0.01, 1, 7200.0},    // 120 minutes: 72 px
      {0.001, 1, 57600.0},  // beyond 240 minutes the multiplier doubles: 960 minutes
      {2.0, 0, 60.0},       // no interval
      {0.0, 1, 60.0},       // no pixels: the first step, not an endless search
      {-3.0, 10, 6.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(GraphTimeGridStep(c.f, c.a), c.step) << c.f << " " << c.a;
}

TEST(GrafikAxes, DbGridStepAndDrawnRange) {
  const int steps[][2] = {{40, 10}, {60, 10}, {80, 20}, {100, 20}, {120, 25}, {140, 25}, {21, 20}, {255, 20}};
  for (const auto& s : steps) EXPECT_EQ(GraphDbGridStep(s[0]), s[1]) << s[0];
  const int ranges[][2] = {{0, 80}, {20, 80}, {21, 21}, {100, 100}, {160, 160}, {161, 160}, {255, 160}};
  for (const auto& r : ranges) EXPECT_EQ(GraphDrawRange(r[0]), r[1]) << r[0];
}

TEST(GrafikAxes, DbGridLinesAndLabelsOfTheScreen) {
  // Top 120 dB, range 80, plot 40..280 (240 px): 3 px per dB, step 20 dB = 60 px.
  const auto lines = DbGridLinesDirect(40, 280, 120, 80, 240.0 / 80);
  ASSERT_EQ(lines.size(), 4u);
  const int ys[] = {70, 130, 190, 250};
  const char* labels[] = {"110dB", "90dB", "70dB", "50dB"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i].y, ys[i]);
    EXPECT_EQ(lines[i].label, QString::fromLatin1(labels[i]));
  }
  // Range 60 (10 dB step) over 100 px: step Round(16.67) = 17, first line Round(8.33) = 8.
  const auto l60 = DbGridLinesDirect(0, 100, 100, 60, 100.0 / 60);
  ASSERT_EQ(l60.size(), 6u);
  EXPECT_EQ(l60[0].y, 8);
  EXPECT_EQ(l60[1].y, 25);
  EXPECT_EQ(l60[5].y, 93);
  EXPECT_EQ(l60[5].label, QStringLiteral("45dB"));
}

TEST(GrafikAxes, DbGridNeverStallsOnPlotsWithoutRoom) {
  // Plot heights of 1 to 6 px, none, negative, and the byte's largest range: the step in pixels
  // would round to 0 (or run backwards), so no grid is drawn, and the call returns.
  for (int h : {-20, -1, 0, 1, 2, 3, 4, 5, 6}) {
    for (int range : {80, 255}) {
      const double p = static_cast<double>(h) / range;
      const auto screen = DbGridLinesDirect(100, 100 + h, 120, range, p);
      const auto print = DbGridLinesPrint(100, 100 + h, 120, range, p);
      if (20 * p < 1.0) {
        EXPECT_TRUE(screen.empty()) << h << " " << range;
        EXPECT_TRUE(print.empty()) << h << " " << range;
      }
      for (std::size_t i = 1; i < screen.size(); ++i) EXPECT_GT(screen[i].y, screen[i - 1].y);
      for (std::size_t i = 1; i < print.size(); ++i) EXPECT_GT(print[i].y, print[i - 1].y);
    }
  }
  // A stored range of 255 on a 300 px plot still gets its grid, every Round(y + 23.5) px.
  const auto l = DbGridLinesPrint(0, 300, 140, 255, 300.0 / 255);
  ASSERT_EQ(l.size(), 12u);
  EXPECT_EQ(l[0].y, 12);
  EXPECT_EQ(l[1].y, 36);  // Round(35.53)
  EXPECT_EQ(l[2].y, 60);
  EXPECT_EQ(l[11].y, 276);
}

TEST(GrafikAxes, GridAlignedStartSnapsWithinTheHour) {
  struct Case {
    TDateTime start;
    int interval;
    TDateTime aligned;
  };
  const Case cases[] = {
      {At(12, 37, 25, 480), 1, At(12, 37, 25)}, {At(12, 37, 25), 10, At(12, 37, 20)},
      {At(12, 37, 25), 60, At(12, 37, 0)},      {At(12, 37, 25), 900, At(12, 30, 0)},
      {At(12, 0, 0, 999), 10, At(12, 0, 0)},    {At(12, 37, 25), 0, At(12, 37, 25)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DateTimeToMs(GraphGridAlignedStart(c.start, c.interval)), DateTimeToMs(c.aligned)) << c.interval;
}

TEST(GrafikAxes, ScreenTimeGridOfAStartAt123725) {
  // Value mode, 1 s records, 1 px each, a grid line every 60 records: the first line stands 35
  // records after the start, where the clock reads 12:38:00.
  TTimeGridInput in;
  in.start = At(12, 37, 25);
  in.a = 1;
  in.g = 60;
  in.f = 1;
  in.W = 300;
  const auto lines = TimeGridLinesDirect(in, FixedMeasure);
  ASSERT_EQ(lines.size(), 5u);  // x 35, 95, 155, 215, 275 (< W + 3)
  EXPECT_EQ(lines[0].x, 35);
  EXPECT_EQ(lines[0].label, QStringLiteral("12:38"));
  EXPECT_EQ(lines[1].x, 95);
  EXPECT_EQ(lines[1].label, QStringLiteral("12:39"));
  EXPECT_EQ(lines[4].x, 275);
  EXPECT_EQ(lines[4].label, QStringLiteral("12:42"));
  for (const auto& l : lines) EXPECT_TRUE(l.labelShown);
  EXPECT_EQ(lines[0].labelLeft, 18);  // centred: Round(35 - 35 / 2), ties to even

  // The last label would end at Round(292.5) = 292. With room up to 292 it is written; with room
  // up to 291 it is left out (a cut "12:4" would read as another time), while its grid line stays.
  for (const auto& [limit, lastShown] : {std::pair{292, true}, {291, false}, {0, true}}) {
    TTimeGridInput cut = in;
    cut.labelLimit = limit;
    const auto l = TimeGridLinesDirect(cut, FixedMeasure);
    ASSERT_EQ(l.size(), 5u) << limit;
    EXPECT_EQ(l[4].labelShown, lastShown) << limit;
    EXPECT_TRUE(l[3].labelShown) << limit;
  }

  // 10 s records: the interval counts as minutes (37 -> 30), G = 600 s, e = (600 - 445) / 10.
  in.a = 10;
  const auto l10 = TimeGridLinesDirect(in, FixedMeasure);
  ASSERT_FALSE(l10.empty());
  EXPECT_EQ(l10[0].x, 16);  // Round(15.5)
  EXPECT_EQ(l10[0].label, QStringLiteral("12:40"));
  EXPECT_EQ(l10[1].x, 76);
  EXPECT_EQ(l10[1].label, QStringLiteral("12:50"));
}

TEST(GrafikAxes, ScreenTimeLabelsSkipOverlapsAndShowSecondsWhenNotZero) {
  // Block mode from 12:30:15: labels carry seconds; 30 px apart they overlap ("12:30:15" is
  // 56 px wide), so every other one is left out while every line stays.
  TTimeGridInput in;
  in.start = At(12, 30, 15);
  in.a = 1;
  in.g = 15;
  in.f = 2;
  in.W = 120;
  in.block = true;
  const auto lines = TimeGridLinesDirect(in, FixedMeasure);
  ASSERT_EQ(lines.size(), 5u);  // x 0, 30, 60, 90, 120
  EXPECT_EQ(lines[0].label, QStringLiteral("12:30:15"));
  EXPECT_EQ(lines[1].label, QStringLiteral("12:30:30"));
  EXPECT_EQ(lines[3].label, QStringLiteral("12:31"));
  // x = 0: 0 - 33.6 is not beyond 0, so the first label is left out; then 30 - 33.6 < 0 too;
  // the label at 60 ends at 88, which the ones at 90 (from 69) and 120 (from 86.4) overlap.
  const bool shown[] = {false, false, true, false, false};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[i].labelShown, shown[i]) << i;
}

TEST(GrafikAxes, ScreenTimeGridNeedsWidthAndStep) {
  TTimeGridInput in;
  in.start = At(12, 0, 0);
  for (int W : {0, -5}) {
    in.W = W;
    EXPECT_TRUE(TimeGridLinesDirect(in, FixedMeasure).empty());
  }
  in.W = 100;
  in.f = 0;
  EXPECT_TRUE(TimeGridLinesDirect(in, FixedMeasure).empty());
}

TEST(GrafikAxes, PrintTimeGridLandsOnRoundClockTimes) {
  struct Case {
    TDateTime t0;
    bool firstIsZero;
    int a;
    double g;
    const char* first;
    const char* second;
    double e;  // records from t0 (after taking an interval off) to the first line
  };
  const Case cases[] = {
      {At(10, 7, 30), false, 1, 600, "10:15", "10:25", 450},  // the quarter before the tens
      {At(10, 58, 0), false, 1, 300, "11:00", "11:05", 120},  // the full hour
      {At(10, 22, 0), false, 1, 600, "10:30", "10:40", 480},  // the half hour
      {At(10, 31, 0), false, 1, 600, "10:40", "10:50", 540},  // the tens
      {At(10, 31, 0), false, 1, 300, "10:35", "10:40", 240},  // the fives
      {At(10, 31, 10), false, 1, 60, "10:32", "10:33", 50},   // the next whole minute
      {At(10, 31, 0), false, 1, 60, "10:31", "10:32", 0},     // already whole
      {At(10, 0, 20), true, 10, 6, "10:01", "10:02", 5},      // one interval taken off: 10:00:10
      {At(10, 0, 10), true, 10, 6, "10:00", "10:01", 0},      // ... 10:00:00 is a line itself
      {At(23, 58, 0), false, 1, 600, "00:00", "00:10", 120},  // over midnight
  };
  for (const Case& c : cases) {
    TPrintTimeInput in;
    in.t0 = c.t0;
    in.firstIsZero = c.firstIsZero;
    in.a = c.a;
    in.g = c.g;
    in.f = 0.25;
    in.W = 5000;
    const auto lines = TimeGridLinesPrint(in);
    ASSERT_GE(lines.size(), 2u) << c.first;
    EXPECT_EQ(lines[0].label, QString::fromLatin1(c.first));
    EXPECT_EQ(lines[1].label, QString::fromLatin1(c.second));
    EXPECT_EQ(lines[0].x, static_cast<int>(std::nearbyint(c.e * 0.25))) << c.first;
  }
}

TEST(GrafikAxes, PrintTimeGridInBlockModeStartsAtThePeriod) {
  TPrintTimeInput in;
  in.t0 = At(14, 47, 0);
  in.block = true;
  in.m = 15;
  in.a = 1;
  in.g = 300;
  in.f = 1;
  in.W = 900;
  const auto lines = TimeGridLinesPrint(in);
  ASSERT_EQ(lines.size(), 4u);  // 0, 300, 600, 900 (< 903)
  EXPECT_EQ(lines[0].x, 0);
  EXPECT_EQ(lines[0].label, QStringLiteral("14:45"));
  EXPECT_EQ(lines[3].label, QStringLiteral("15:00"));
  // A period under one minute keeps the minute as it is.
  in.m = 0;
  EXPECT_EQ(TimeGridLinesPrint(in)[0].label, QStringLiteral("14:47"));
}
