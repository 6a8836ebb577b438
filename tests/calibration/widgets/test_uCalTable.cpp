// The calibration table's logic without a window: rows, scrolling, filters, selection after a
// deletion, the statistics and the device line; and the printed list, laid out on a PDF page and
// read back with pdftotext.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "calibration/uCalLog.h"
#include "calibration/uCalTable.h"
#include "common/uMainStrings.h"

using namespace vx;

namespace {

// Fills logs with entries of rising time and checks what a TCalTable over them shows, selects,
// averages and prints. The table works on the log it is given, so the tests fill the log first,
// and deleting through the table shortens that same log. Log indices count from the oldest entry
// while the visible rows start with the newest. The print test plans the pages with its own
// metrics and compares that plan with the text of the real PDF, for which pdfinfo and pdftotext
// must be installed.
constexpr double kZeit = 46143.5;

// The devices are handed out in turn by i % size, so the list must not be empty. Values rise by
// 0.01 dB from 94.00, and the two-digit names keep one entry's name from being part of another's.
void Fill(TCalLog& log, int calibrations, const QStringList& devices = {QStringLiteral("dev")}) {
  for (int i = 0; i < calibrations; ++i)
    log.AddKal(94.0 + 0.01 * i, QStringLiteral("Calibrator %1").arg(i, 2, 10, QLatin1Char('0')), QString(),
               devices[i % devices.size()], 1, 0, kZeit + i);
}

int SelectedRows(const TCalTable& t) {
  int n = 0;
  for (const auto& r : t.VisibleRows()) n += r.selected;
  return n;
}

}  // namespace

TEST(CalTable, RowsAndScrolling) {
  struct Case {
    int entries;
    int room, drawn;
    bool canMove, down;
  };
  // Twelve entries just fill the table, thirteen are the first to need scrolling, and an empty log
  // must give no rows at all.
  for (const Case& c : {Case{12, 12, 12, false, false}, Case{13, 12, 12, true, true}, Case{0, 0, 0, false, false}}) {
    SCOPED_TRACE(c.entries);
    TCalLog log;
    Fill(log, c.entries);
    TCalTable t(log);
    EXPECT_EQ(t.RoomRows(), c.room);
    EXPECT_EQ(static_cast<int>(t.VisibleRows().size()), c.drawn);
    EXPECT_EQ(t.CanMove(), c.canMove);
    EXPECT_FALSE(t.CanScrollUp());
    EXPECT_EQ(t.CanScrollDown(), c.down);
    if (c.entries == 0) continue;
    // Newest first; the oldest is selected when the table opens (its details, no statistics).
    EXPECT_EQ(t.VisibleRows().front().logIndex, c.entries - 1);
    EXPECT_EQ(t.SelectedLogIndex(), 0);
    EXPECT_FALSE(t.ShowsStatistics());
  }
  TCalLog log;
  Fill(log, 13);
  TCalTable t(log);
  // Thirteen entries overflow by one row, so a single step reaches the end and brings log index 0
  // into view.
  t.ScrollDown();
  EXPECT_TRUE(t.CanScrollUp());
  EXPECT_FALSE(t.CanScrollDown());
  EXPECT_EQ(t.VisibleRows().back().logIndex, 0);
  EXPECT_EQ(SelectedRows(t), 1);
  // Keys move the selection and keep it in view.
  for (int i = 0; i < 12; ++i) t.KeyUp();
  // SelId counts up from the oldest entry and StartId from the newest, so twelve steps up from 0
  // end at 12 with the view back at 0.
  EXPECT_EQ(t.SelId(), 12);
  EXPECT_EQ(t.StartId(), 0);
  EXPECT_EQ(t.VisibleRows().front().selected, true);
  t.KeyUp();  // the newest already
  EXPECT_EQ(t.SelId(), 12);
}

TEST(CalTable, DeviceFilterKeepsRoomForTwelveRows) {
  TCalLog log;
  QStringList devices;
  // i % 7 == 3 holds for 3, 10 and 17, which gives the three filtered rows expected below.
  for (int i = 0; i < 20; ++i) devices << (i % 7 == 3 ? QStringLiteral("USB Mic") : QStringLiteral("Line In"));
  for (int i = 0; i < 20; ++i) log.AddKal(94.0, "Cal", "", devices[i], 1, 0, kZeit + i);
  TCalTable t(log);
  ASSERT_EQ(t.DevList(), (QStringList{"Line In", "USB Mic"}));
  t.SetDevFilter(1);
  EXPECT_TRUE(t.CanMove());
  // The room and the ability to scroll still follow all 20 entries, although the filter leaves
  // only three rows to draw.
  EXPECT_EQ(t.RoomRows(), 12);
  EXPECT_EQ(t.VisibleRows().size(), 3u);
  bool emphasised = false;
  SetUiLanguage(kLangEnglish);
  EXPECT_EQ(t.DeviceLine(&emphasised), GetUiText(1164).replace(QLatin1String("%s"), QStringLiteral("USB Mic")));
  EXPECT_TRUE(emphasised);
  t.SetDevFilter(-1);
  EXPECT_EQ(t.VisibleRows().size(), 12u);
  EXPECT_EQ(t.DeviceLine(&emphasised), GetUiText(1163).replace(QLatin1String("%s"), QStringLiteral("Line In")));
  EXPECT_FALSE(emphasised);
}

TEST(CalTable, SelectionAfterDeletingTheNewestAndClicksOnTheHead) {
  TCalLog log;
  log.AddKal(94.0, "", "", "", 1, 0, kZeit);
  log.AddKal(94.2, "", "", "", 1, 0, kZeit + 1);
  log.AddOff(0.1, "", "", "", 8, 0, kZeit + 2);
  log.AddKal(95.0, "", "", "", 1, 0, kZeit + 3);
  TCalTable t(log);
  t.DoFilter(kCalFilterCalibrations);
  EXPECT_FALSE(t.ClickBand(0));
  EXPECT_FALSE(t.ClickBand(1));  // the heads
  EXPECT_EQ(t.SelId(), 0);
  EXPECT_TRUE(t.ClickBand(2));  // the top row: the newest calibration
  EXPECT_EQ(t.SelectedLogIndex(), 3);
  // The selection does not pass to a neighbour after the deletion; having none is what brings the
  // statistics back.
  EXPECT_TRUE(t.DeleteSelected());
  EXPECT_EQ(log.NumEntries(), 3);
  EXPECT_FALSE(t.HasValidSelection());
  EXPECT_EQ(SelectedRows(t), 0);
  EXPECT_EQ(t.SelectedLogIndex(), -1);
  EXPECT_FALSE(t.DeleteSelected());  // nothing selected: nothing goes
  EXPECT_TRUE(t.ShowsStatistics());
  // The statistics of the calibrations alone (mixed with the deviation they read Ø62.77dB).
  EXPECT_EQ(t.AverageText(), QStringLiteral("Ø94.10dB"));
  // This is the sample deviation with divisor n - 1: 94.0 and 94.2 give sqrt((0.01 + 0.01) / 1) =
  // 0.14, where a divisor of n would give 0.10.
  EXPECT_EQ(t.SdText(), QStringLiteral("σ0.14dB"));
  // Showing all entries must not let the deviation entry of 0.1 into the average.
  t.DoFilter(kCalFilterAll);
  EXPECT_EQ(t.AverageText(), QStringLiteral("Ø94.10dB"));
}

TEST(CalTable, PrintedListOfFortyEntries) {
  SetUiLanguage(kLangEnglish);
  TCalLog log;
  Fill(log, 30);
  for (int i = 0; i < 10; ++i)
    log.AddOff(0.1 * i, QStringLiteral("Calibrator V%1").arg(i), QString(), "dev", 16, 0, kZeit + 40 + i);
  // The ten deviations come last in time and take log indices 30 to 39, which is why the plan must
  // begin with 39.
  TCalTable t(log);
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
  std::vector<TCalPrintPage> plan;
  {
    // The inner scope destroys the writer, so the file is complete on disk before pdfinfo opens
    // it.
    QPdfWriter w(pdf);
    w.setResolution(600);
    w.setPageSize(QPageSize(QPageSize::A4));
    ASSERT_TRUE(PrintCalTable(t, w, kZeit));
  }
  {
    // The same layout without drawing.
    QPdfWriter w(dir.filePath(QStringLiteral("plan.pdf")));
    w.setResolution(600);
    w.setPageSize(QPageSize(QPageSize::A4));
    // These metrics have to match the ones PrintCalTable works with, fonts and rounding included,
    // or the planned pages would not agree with the printed ones.
    TCalPrintMetrics m;
    m.pageWidth = w.width();
    m.pageHeight = w.height();
    // Title and small fonts scale with the page width: at 4961 units k is 1 and they are 20 and 10
    // points, while the 10 points behind lh stay fixed.
    const double k = m.pageWidth / 4961.0;
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(10);
    m.lh = qRound(1.1 * QFontMetrics(f, &w).boundingRect(QStringLiteral("AgmjpT")).height());
    f.setPointSize(qRound(k * 20));
    f.setBold(true);
    m.titleHeight = QFontMetrics(f, &w).height();
    f.setPointSize(qRound(k * 10));
    m.kindHeight = QFontMetrics(f, &w).height();
    f.setBold(false);
    m.smallHeight = QFontMetrics(f, &w).height();
    m.wrappedHeight = [](const QString&, int) { return 0; };
    plan = PlanCalPrint(t, m);
    // Every block of the list of all entries is 4 lines with its kind line; each page is full.
    const int B = qRound(0.9 * m.pageHeight);
    const int gap = qRound(0.3 * m.lh);
    int blocks = 0;
    for (std::size_t p = 0; p < plan.size(); ++p) {
      ASSERT_FALSE(plan[p].blocks.empty()) << "page " << p << " holds only its head";
      const auto& bl = plan[p].blocks;
      // With lh 100, gap 30 and kindHeight 80, for example, each block starts 4 * 100 + 30 + 80 =
      // 510 below the one before.
      for (std::size_t i = 0; i + 1 < bl.size(); ++i) EXPECT_EQ(bl[i + 1].y - bl[i].y, 4 * m.lh + gap + m.kindHeight);
      EXPECT_LE(bl.back().y + bl.back().v, B);
      if (p + 1 < plan.size()) {
        // One more block would cross the limit B, so the page was not broken too early; the last
        // page is exempt because it may end anywhere.
        EXPECT_GT(bl.back().y + bl.back().v + gap + m.kindHeight + 4 * m.lh, B);
      }
      blocks += static_cast<int>(bl.size());
    }
    EXPECT_EQ(blocks, 40);
    EXPECT_EQ(plan.front().blocks.front().logIndex, 39);  // newest first
  }
  // Read back: the pages the plan gives, each entry on its planned page.
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {pdf});
  ASSERT_TRUE(info.waitForFinished(60000));
  const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
  const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(infoText);
  ASSERT_TRUE(pages.hasMatch()) << infoText.toStdString();
  EXPECT_EQ(pages.captured(1).toInt(), static_cast<int>(plan.size()));
  EXPECT_GE(plan.size(), 2u);
  for (std::size_t p = 0; p < plan.size(); ++p) {
    QProcess text;
    // pdftotext counts pages from 1, so the same p + 1 as first and last page extracts just this
    // one, and the final "-" sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(p + 1), QStringLiteral("-l"),
                                             QString::number(p + 1), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    // Ligatures ("ﬁ") back to their letters.
    const QString page = QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    EXPECT_TRUE(page.contains(GetUiText(1009))) << p;
    EXPECT_TRUE(page.contains(GetUiText(771) + QString::number(p + 1))) << p;
    for (const TCalPrintBlock& b : plan[p].blocks)
      EXPECT_TRUE(page.contains(log.GetEntryCalStr(b.logIndex))) << "page " << p << " entry " << b.logIndex;
  }
}
