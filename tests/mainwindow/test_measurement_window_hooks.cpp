// What the measurement control tells the window around it while a measurement runs: the system is
// kept awake from the start to the end, the percent base and the value fields follow the
// definition, every event repaints the event list, each closed block scrolls the block table back
// to its first entry, and in fixed intervals the first exceedance of the Leq limit notes its time.
// The value fields' rule and the zoom window's placement are plain computations, checked by tables.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "common/uMainStrings.h"
#include "control_sim.h"
#include "mainwindow/uWindowPlacement.h"
#include "support/TempRegistry.h"
#include "support/TzGuard.h"

using namespace vx;
using namespace vxsim;

namespace {
constexpr std::int64_t kMay1At20 = 1777665600000LL;
}

TEST(MeasurementWindowHooks, IntervalRunKeepsAwakeRepaintsAndNotesTheExceedanceTime) {
  TzGuard tz("UTC");
  test::TempRegistry reg;
  QTemporaryDir root;
  ControlSim sim(root.path(), kMay1At20 + 17000);
  // 88 dB, then from 70 s on 104 dB: the Leq of the second period passes its limit of 99 dB.
  sim.SetSchedule({{0, 88.0}, {70, 104.0}});
  TMeasurementOptions& o = sim.control.Options();
  o.DoFileName = true;
  o.sRecFileName = QDir(sim.user).filePath(QStringLiteral("Intervals.vxm"));
  sim.control.SetCurrentPreset(UserPreset(60));

  sim.control.StartMeasurement();
  ASSERT_TRUE(sim.control.GetMessungLaeuft());
  EXPECT_EQ(sim.keepAwake, std::vector<bool>{true});
  ASSERT_EQ(sim.leqDisplays.size(), 1u);
  EXPECT_EQ(sim.leqDisplays[0], std::make_pair(true, true));
  ASSERT_EQ(sim.percentBases.size(), 1u);
  EXPECT_DOUBLE_EQ(sim.percentBases[0], sim.mess.GetRealLeqLimit());

  // Into the second period, past the exceedance: its memo line says when it began.
  sim.RunFor(100);
  const QStringList memo = sim.control.CurrentMemoLines();
  QString exceeded;
  for (const QString& l : memo)
    if (l.contains(GetUiText(575))) exceeded = l;
  ASSERT_FALSE(exceeded.isEmpty()) << memo.join(QLatin1Char('|')).toStdString();
  const TDateTime high = sim.LeqHighTime();
  ASSERT_GT(high, 0.0);
  // the date and time of the exceedance follow the text (20:01:xx on the simulated clock)
  const QString when = exceeded.section(GetUiText(575), 1).trimmed();
  EXPECT_TRUE(when.contains(QStringLiteral("20:01:"))) << exceeded.toStdString();
  // after 70 s and before the period's end
  EXPECT_GT(DateTimeToUnixMs(high), kMay1At20 + 70000);
  EXPECT_LT(DateTimeToUnixMs(high), kMay1At20 + 120000);

  sim.RunFor(100);  // until 20:03:37: three periods closed
  EXPECT_EQ(sim.mess.GetNumBlocks(), 3);
  EXPECT_EQ(sim.blockTableResets, 3) << "each closed block scrolls the table back";
  EXPECT_GE(sim.blockTableRepaints, 3) << "each block's lines repaint the table";
  const int eventsBefore = sim.eventsChanged;
  EXPECT_GE(eventsBefore, 1) << "the exceedance repainted the event list";

  sim.control.StopMessung(kStopUser);
  sim.RunUntilEnded(5);
  EXPECT_FALSE(sim.control.IsMeasurementOpen());
  EXPECT_EQ(sim.keepAwake, (std::vector<bool>{true, false}));

  // The event list is emptied only when idle, and that repaints it too.
  ASSERT_FALSE(sim.control.CurrentEventLines().isEmpty());
  EXPECT_TRUE(sim.control.ClearEventLines());
  EXPECT_TRUE(sim.control.CurrentEventLines().isEmpty());
  EXPECT_GT(sim.eventsChanged, eventsBefore);
}

TEST(MeasurementWindowHooks, EventListIsKeptWhileMeasuringAndSummaryRepaints) {
  TzGuard tz("UTC");
  test::TempRegistry reg;
  QTemporaryDir root;
  ControlSim sim(root.path(), kMay1At20);
  sim.SetSchedule({{0, 90.0}, {5, 104.0}});
  TMeasurementOptions& o = sim.control.Options();
  o.DoFileName = true;
  o.sRecFileName = QDir(sim.user).filePath(QStringLiteral("Whole.vxm"));
  sim.control.StartMeasurement();
  ASSERT_TRUE(sim.control.GetMessungLaeuft());
  sim.RunFor(20);
  // the Leq passed 99 dB: an event, and code 11 rebuilt and repainted the maxima summary
  EXPECT_FALSE(sim.control.CurrentEventLines().isEmpty());
  EXPECT_GE(sim.summaryRepaints, 1);
  EXPECT_FALSE(sim.control.ClearEventLines());
  EXPECT_FALSE(sim.control.CurrentEventLines().isEmpty());
  sim.control.StopMessung(kStopUser);
  sim.RunUntilEnded(5);
}

TEST(MeasurementWindowHooks, ValueFieldsShowTheMeasuredLeqs) {
  struct Case {
    std::array<std::int32_t, 4> ids;
    bool leq, leqK;
    std::array<std::int32_t, 4> want;
  };
  const Case cases[] = {
      // both shown already: nothing moves
      {{2, 1, 5, 6}, true, true, {2, 1, 5, 6}},
      // neither shown: the Leq goes to the top, the short-term Leq to the middle
      {{5, 6, 7, 8}, true, true, {2, 1, 7, 8}},
      // the top shows the short-term Leq: the Leq goes to the middle
      {{1, 6, 7, 8}, true, true, {1, 2, 7, 8}},
      // the short-term Leq is not measured: only the Leq is placed
      {{5, 6, 7, 8}, true, false, {2, 6, 7, 8}},
      // only the short-term Leq measured: it takes the top
      {{5, 6, 7, 8}, false, true, {1, 6, 7, 8}},
      // the Leq shown on a lower field counts as shown; the short-term Leq goes to the top
      {{5, 6, 2, 8}, true, true, {1, 6, 2, 8}},
      // nothing measured: nothing moves
      {{5, 6, 7, 8}, false, false, {5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    std::array<std::int32_t, 4> ids = c.ids;
    EnsureLeqDisplays(ids, c.leq, c.leqK);
    EXPECT_EQ(ids, c.want) << c.ids[0] << c.ids[1] << c.ids[2] << c.ids[3] << c.leq << c.leqK;
  }
}

TEST(MeasurementWindowHooks, ZoomWindowIsCentredAndKeptInsideTheWorkArea) {
  struct Case {
    int w, h;
    TWinPos stored;
    TWorkArea work;
    QPoint topLeft;
    TWinPos centre;
  };
  const TWorkArea hd{0, 0, 1920, 1040};
  const Case cases[] = {
      // no stored centre: the work area's centre
      {400, 200, {-1, -1}, hd, {760, 420}, {960, 520}},
      {400, 200, {0, 300}, hd, {760, 420}, {960, 520}},
      // a stored centre
      {400, 200, {500, 300}, hd, {300, 200}, {500, 300}},
      // below the bottom: moved up; above the top afterwards: the top edge
      {400, 200, {500, 1000}, hd, {300, 840}, {500, 940}},
      {400, 1200, {500, 500}, hd, {300, 0}, {500, 600}},
      // left of the work area: its left edge (the right edge is not looked at)
      {400, 200, {100, 300}, hd, {0, 200}, {200, 300}},
      {400, 200, {1900, 300}, hd, {1700, 200}, {1900, 300}},
      // a work area of a second monitor
      {300, 100, {-1, -1}, {1920, 24, 1280, 1000}, {2410, 474}, {2560, 524}},
  };
  for (const Case& c : cases) {
    TWinPos centre;
    const QPoint at = ZoomWindowTopLeft(c.w, c.h, c.stored, c.work, centre);
    EXPECT_EQ(at, c.topLeft) << c.stored.x << "," << c.stored.y;
    EXPECT_EQ(centre, c.centre) << c.stored.x << "," << c.stored.y;
  }
}
