// The protocol viewer's logic: marks and overview columns, the marked-entry walks, the table steps
// looked up by time stamp (also across a gap in the records), the clipping texts, the caption,
// the time-search range and choice, the auto-repeat and the CSV export's outcomes; the table view's
// right panel laid out for its height and the faults a laid-out viewer is checked for.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "reports/uProtokollLayout.h"
#include "reports/uProtokollModel.h"
#include "support/ReportFixtures.h"
#include "support/TzGuard.h"

using namespace vx;
using namespace vx::test;

namespace {

// count records every interval seconds from start; a gap of gapSeconds after record gapAfter.
void FillRecords(TDaten& d, int count, int interval, TDateTime start, int gapAfter = -1, int gapSeconds = 0) {
  d.SetDrawInterval(interval);
  d.SetStartTime(start);
  for (int i = 0; i < count; ++i) {
    TSaveIT6 w;
    w.id = i;
    w.TimeStamp = start + (i * interval + (gapAfter >= 0 && i > gapAfter ? gapSeconds : 0)) * kOneSecond;
    w.leq = 90;
    w.LeqK = 90;
    w.Peak = 110;
    d.AddWert(w);
  }
  d.SetStopTime(d.GetWert(count - 1).TimeStamp);
}

struct ModelTest : ::testing::Test {
  TzGuard tz{"UTC0"};
  void SetUp() override {
    SetUiLanguage(kLangEnglish);
    QLocale::setDefault(QLocale::c());
  }
};

}  // namespace

TEST_F(ModelTest, MarkedEntryWalks) {
  const std::vector<std::int32_t> marks{0, 0, 1, 1, 1, 0, 4, 0, 0, 8, 0, 0};
  const std::pair<int, int> next[] = {{0, 2}, {2, 6}, {6, 9}, {9, 11}, {11, 11}};
  for (auto [from, to] : next) EXPECT_EQ(NextMarked(marks, from), to) << "next from " << from;
  const std::pair<int, int> prev[] = {{3, 0}, {6, 2}, {9, 6}, {11, 9}, {0, 0}, {1, 0}};
  for (auto [from, to] : prev) EXPECT_EQ(PrevMarked(marks, from), to) << "previous from " << from;
  EXPECT_EQ(NextMarked({}, 5), 0);
  // nothing marked: the last row forward, row 0 back
  const std::vector<std::int32_t> none(86400, 0);
  EXPECT_EQ(NextMarked(none, 0), 86399);
  EXPECT_EQ(PrevMarked(none, 86399), 0);
}

TEST_F(ModelTest, MarksOfTheFixtureAndOverviewColumns) {
  TDaten d;
  FillF2(d);
  const TOverview o = BuildOverview(d, 110);
  // record 2 lies exactly at the limit (not above); 3-5 above it; 7 above the peak limit and clipped
  const std::vector<std::int32_t> want{0, 0, 0, 1, 1, 1, 0, 4 | 8, 0, 0, 0, 0};
  EXPECT_EQ(o.marks, want);
  EXPECT_EQ(o.info.size(), 12u);
  EXPECT_EQ(o.info[7].mark, 12);

  struct Case {
    int records;
    double width;
    std::size_t columns;
  } cases[] = {{1, 110, 0}, {2, 110, 2}, {12, 110, 12}, {86400, 100, 101}};
  for (const Case& c : cases) {
    TDaten m;
    FillRecords(m, c.records, 1, EncodeDateTime(2026, 6, 12, 10, 0, 0, 0));
    EXPECT_EQ(BuildOverview(m, c.width).info.size(), c.columns) << c.records << " records";
  }
}

TEST_F(ModelTest, ClipAndIdTexts) {
  const std::pair<int, const char*> cases[] = {{400, "8.3ms"}, {2400, "50ms"},   {9600, "0.20s"},
                                               {0, "---"},     {48000, "1.00s"}, {-5, "---"}};
  for (auto [count, text] : cases) EXPECT_EQ(ClipText(count), QString::fromLatin1(text)) << count;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(ClipText(400), QStringLiteral("8,3ms"));
  EXPECT_EQ(RecordIdText(42), QStringLiteral("000042"));
}

TEST_F(ModelTest, StepsClampAndHoursFollowTimeStamps) {
  TDaten d;
  // one record a minute from 10:00; a 10-minute gap after record 29 (10:29)
  FillRecords(d, 120, 60, EncodeDateTime(2026, 6, 12, 10, 0, 0, 0), 29, 600);
  const int n = d.GetWerteAnzahl();
  EXPECT_EQ(ClampListStart(ListStepTarget(d, TListStep::PageForward, n - 3, 20), n), n - 1);
  EXPECT_EQ(ClampListStart(ListStepTarget(d, TListStep::PageBack, 4, 20), n), 0);
  EXPECT_EQ(ListStepTarget(d, TListStep::Back, 0, 20), 0);
  EXPECT_EQ(ListStepTarget(d, TListStep::End, 0, 20), n - 20 + 1);

  const auto timeOf = [&](int row) { return d.GetWert(row).TimeStamp; };
  const auto at = [](int h, int m) { return EncodeDateTime(2026, 6, 12, h, m, 0, 0); };
  // after the gap record 30 is at 10:40, so 11:00 is row 50 (not 60)
  EXPECT_EQ(RowAtTime(d, at(11, 0)), 50);
  EXPECT_EQ(RowAtTime(d, at(10, 35)), 30);  // inside the gap: the first record after it
  EXPECT_EQ(RowAtTime(d, at(23, 0)), n - 1);
  struct Case {
    TListStep step;
    int from;
    TDateTime want;
  } cases[] = {
      {TListStep::ThisHour, RowAtTime(d, at(11, 0)), at(10, 0)},   // on a full hour: one hour back
      {TListStep::ThisHour, RowAtTime(d, at(11, 20)), at(11, 0)},  // else to its start
      {TListStep::NextHour, RowAtTime(d, at(10, 45)), at(11, 0)},
      {TListStep::HourLater, RowAtTime(d, at(10, 20)), at(11, 20)},
      {TListStep::HourEarlier, RowAtTime(d, at(11, 50)), at(10, 50)},
  };
  for (const Case& c : cases) {
    const int row = ListStepTarget(d, c.step, c.from, 20);
    EXPECT_NEAR(timeOf(row), c.want, 1e-7) << int(c.step) << " from " << c.from;
  }
  // an hour back from the first hour: row 0
  EXPECT_EQ(ListStepTarget(d, TListStep::HourEarlier, 10, 20), 0);
}

TEST_F(ModelTest, ValueAtTimeAcrossAGap) {
  TDaten d;
  FillRecords(d, 60, 60, EncodeDateTime(2026, 6, 12, 10, 0, 0, 0), 29, 600);
  TSaveIT6 w;
  ASSERT_TRUE(d.GetValueAtTime(w, EncodeDateTime(2026, 6, 12, 10, 45, 10, 0)));
  EXPECT_NEAR(w.TimeStamp, EncodeDateTime(2026, 6, 12, 10, 45, 0, 0), 1e-7);
  // inside the gap there is no value
  EXPECT_FALSE(d.GetValueAtTime(w, EncodeDateTime(2026, 6, 12, 10, 35, 0, 0)));
}

TEST_F(ModelTest, CaptionAndTimesThatAreNoDates) {
  TDaten d;
  FillF2(d);
  EXPECT_TRUE(ViewerCaption(d).endsWith(QStringLiteral(" Late Show")));
  d.SetVeranstaltung(QString());
  d.SetORT(QStringLiteral("---"));
  EXPECT_TRUE(ViewerCaption(d).endsWith(QStringLiteral(" /tmp/LateShow.VXM"))) << ViewerCaption(d).toStdString();
}

TEST_F(ModelTest, TimeSearchRangeAndChoice) {
  const auto at = [](int day, int h, int m) { return EncodeDateTime(2026, 6, day, h, m, 0, 0); };
  {
    // across midnight: two dates; before the start and after the end clamp
    TDaten d;
    FillRecords(d, 31, 60, at(12, 23, 50), -1, 0);
    const TTimeRange r = SearchRange(d);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(SearchDates(r).size(), 2u);
    EXPECT_NEAR(ApplyTimeChoice(r, 23.0 / 24 + 40.0 / 1440, 0), at(12, 23, 50), 1e-7);
    EXPECT_NEAR(ApplyTimeChoice(r, 23.0 / 24 + 55.0 / 1440, 0), at(12, 23, 55), 1e-7);
    EXPECT_NEAR(ApplyTimeChoice(r, 5.0 / 1440, 1), at(13, 0, 5), 1e-7);
    EXPECT_NEAR(ApplyTimeChoice(r, 2.0 / 24, 1), at(13, 0, 20), 1e-7);
  }
  {
    // a damaged stop time far in the future: the list ends with the last record's day
    TDaten d;
    FillRecords(d, 10, 60, at(12, 10, 0));
    d.SetStopTime(at(12, 10, 0) + 200000);
    EXPECT_EQ(SearchDates(SearchRange(d)).size(), 1u);
  }
  {
    TDaten d;
    d.SetStartTime(std::nan(""));
    d.SetStopTime(1e300);
    EXPECT_FALSE(SearchRange(d).valid);
    EXPECT_TRUE(SearchDates(SearchRange(d)).empty());
  }
}

TEST_F(ModelTest, AutoRepeatIntervals) {
  TAutoRepeat r;
  EXPECT_EQ(r.Start(), 500);
  std::vector<int> intervals;
  for (int i = 0; i < 18; ++i) intervals.push_back(r.Tick());
  EXPECT_EQ(std::count(intervals.begin(), intervals.begin() + 15, 125), 15);
  EXPECT_EQ(intervals[15], 65);
  EXPECT_EQ(intervals[17], 65);
  EXPECT_EQ(r.Start(), 500);
  EXPECT_EQ(r.Tick(), 125);
}

TEST_F(ModelTest, ExportDialogRules) {
  EXPECT_FALSE(DecimalChoiceEnabled(QLatin1Char(',')));
  for (char c : {';', '\t', ' '}) EXPECT_TRUE(DecimalChoiceEnabled(QLatin1Char(c)));
  TCsvChoice c;
  c.file = QStringLiteral("a.csv");
  EXPECT_FALSE(ExportAllowed(c));
  c.peak = true;
  EXPECT_TRUE(ExportAllowed(c));
  c.file = QStringLiteral("a.c");
  EXPECT_FALSE(ExportAllowed(c));
}

TEST_F(ModelTest, CsvExportOutcomes) {
  QTemporaryDir dir;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  SetUiLanguage(kLangGerman);
  TDaten d;
  SetDinDefinition(d);
  d.SetLEQKurzDauer(10);
  d.SetDrawInterval(60);
  TSaveIT6 w;
  w.TimeStamp = ReportAt(12, 23, 55, 0);
  w.Peak = 120;
  w.LeqK = 97;
  w.leq = 95;
  d.AddWert(w);
  TCsvChoice c{dir.filePath(QStringLiteral("x.csv")), QLatin1Char(';'), QLatin1Char(','), true, true, true, true};
  TCsvOutcome o = ExportCsv(d, c);
  EXPECT_EQ(o.kind, TCsvOutcome::Written);
  EXPECT_EQ(o.rows, 1);
  QFile f(c.file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromLatin1(f.readAll());
  EXPECT_TRUE(text.startsWith(QString::fromUtf8("Datum;Zeit;LCpeak;LAeq10s;LAeq30min (Raster);Übersteuerungen\r\n")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("12.06.26;23:55:00;120,0;97,0;95,0;0\r\n"))) << text.toStdString();

  // an unwritable target is an outcome, not an exception
  c.file = dir.filePath(QStringLiteral("missing/folder/x.csv"));
  o = ExportCsv(d, c);
  EXPECT_EQ(o.kind, TCsvOutcome::Failed);
  EXPECT_FALSE(o.error.isEmpty());
  EXPECT_TRUE(ExportFailedText(c.file, o.error).contains(c.file));

  TDaten empty;
  EXPECT_EQ(ExportCsv(empty, c).kind, TCsvOutcome::NoRecords);
  SetUiLanguage(kLangEnglish);
}

namespace {

// The panel's controls as the viewer checks them: each whole within the panel, none over another.
std::vector<TViewerBox> NaviBoxes(const TViewerNaviPlan& p, int height) {
  const QRect panel(0, 0, p.width, height);
  std::vector<TViewerBox> boxes;
  for (std::size_t i = 0; i < 6; ++i) {
    boxes.push_back({QStringLiteral("text%1").arg(i), p.text[i], panel, 1, 0});
    boxes.push_back({QStringLiteral("small%1").arg(i), p.small[i], panel, 1, 0});
  }
  boxes.push_back({QStringLiteral("info"), p.info, panel, 1, 0});
  boxes.push_back({QStringLiteral("arrow"), p.arrow, panel, 1, 0});
  return boxes;
}

}  // namespace

// The panel's stack was laid out for a panel of at least 600 design pixels: in a lower window
// (the viewer kept on a screen at 144 or 192 DPI) the overview strip and the position strip lay
// below its bottom. The stack now stands on the panel's bottom, the overview strip gives way down
// to its least height, and only a panel lower than that is named as cut.
TEST(ViewerLayout, TheRightPanelsStackFitsItsHeight) {
  for (const double sf : {1.0, 1.25, 1.5, 2.0}) {
    SCOPED_TRACE(sf);
    const int w = static_cast<int>(250 * sf), least = ViewerNaviLeastHeight(sf);
    for (const int h : {static_cast<int>(1200 * sf), static_cast<int>(520 * sf), static_cast<int>(480 * sf), least}) {
      const TViewerNaviPlan p = PlanViewerNavi(sf, w, h);
      const std::vector<QString> faults = ViewerLayoutFaults(NaviBoxes(p, h));
      EXPECT_TRUE(faults.empty()) << h << ": " << QStringList(faults.begin(), faults.end()).join('|').toStdString();
      EXPECT_EQ(p.arrow.bottom(), h - 1) << h;
      EXPECT_LE(p.info.height(), std::lround(110 * sf)) << h;
      EXPECT_GE(p.info.height(), std::lround(40 * sf)) << h;
      EXPECT_EQ(p.width, w + 2 * std::lround(6 * sf));
    }
    // With room to spare the strip has its full height; at the least height its least one.
    EXPECT_EQ(PlanViewerNavi(sf, w, static_cast<int>(1200 * sf)).info.height(), std::lround(110 * sf));
    EXPECT_EQ(PlanViewerNavi(sf, w, least).info.height(), std::lround(40 * sf));
    const std::vector<QString> cut = ViewerLayoutFaults(NaviBoxes(PlanViewerNavi(sf, w, least - 1), least - 1));
    EXPECT_EQ(QStringList(cut.begin(), cut.end()), QStringList{QStringLiteral("text0 cut")});
  }
}

TEST(ViewerLayout, FaultsNameTheControl) {
  const QRect client(0, 0, 800, 600);
  const std::vector<TViewerBox> boxes = {
      {QStringLiteral("whole"), {10, 10, 100, 30}, client, 1, 90},
      {QStringLiteral("pbAll"), {700, 560, 56, 56}, client, 2, 0},
      {QStringLiteral("pbN1"), {10, 50, 100, 30}, client, 1, 130},
      {QStringLiteral("pbNav2"), {10, 70, 100, 30}, client, 1, 0},
      {QStringLiteral("pbInfo"), {10, 200, 0, 110}, client, 1, 0},
  };
  const std::vector<QString> f = ViewerLayoutFaults(boxes);
  EXPECT_EQ(QStringList(f.begin(), f.end()),
            (QStringList{QStringLiteral("pbAll cut"), QStringLiteral("pbN1 text 130 > 100"),
                         QStringLiteral("pbN1 over pbNav2"), QStringLiteral("pbInfo empty")}));
}
