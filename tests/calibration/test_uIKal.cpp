// The questions before a measurement: what the pre-start check offers for each calibration age
// and target-file result, where its blocks and buttons lie, the max-level window's texts and
// layout, and the reminder at program start.
#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

#include "calibration/uCalLog.h"
#include "calibration/uIKal.h"
#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "platform/uDateTime.h"
#include "settings/uVXPreset.h"

using namespace vx;

namespace {

// A fixed present makes every age below exact. Times count in days, so kNow - 30 lies 30 days back
// and an hour is the fraction 1/24.
const TDateTime kNow = EncodeDateTime(2026, 5, 1, 20, 0, 0, 0);
constexpr double kHour = 1.0 / 24.0;

// The expected texts are literal English, so a test holds one of these for its whole body. It sets
// language 2 again on leaving and does not restore what was set before.
struct English {
  English() { SetUiLanguage(2); }
  ~English() { SetUiLanguage(2); }
};

// A fake font: 7 pixels a character, 10 a line; wrapping only at the given line breaks.
TSize FakeMeasure(const QString& text, int, bool, bool wrap) {
  // The second and third arguments play no part, so measured sizes do not grow with the scale
  // factor. "ab\r\nabcd" gives 28 x 20 when wrapped, but 56 x 10 unwrapped, since the break then
  // counts as two characters. An empty text still has one line, 10 high.
  const QStringList lines = wrap ? text.split(QStringLiteral("\r\n")) : QStringList{text};
  int w = 0;
  for (const QString& l : lines) w = std::max(w, static_cast<int>(l.size()) * 7);
  return {w, 10 * static_cast<int>(lines.size())};
}

}  // namespace

// Age and file result work together: a stale or missing calibration brings up the middle button
// whatever the file result, while the right one needs a file result of 0 and some valid
// calibration, even an old one.
TEST(PreStartCheck, CalibrationAgeAndFileResultDecideWhatIsOffered) {
  English en;
  struct Case {
    const char* what;
    TDateTime calTime;
    // Goes into the preset and switches the age check alone. A calibration time of 0 or -1 counts
    // as missing whether this is set or not.
    bool kalAb;
    // 0 is the one result that lets the measurement start. 1 and 2 share the disk space line, and
    // 3 leaves the line empty.
    int file;
    // Expected warning: 0 for none, 1 for a calibration that is too old, 2 for no valid
    // calibration.
    int warn;
    bool middle, right;
    const char* caption;
    const char* firstError;  // start of the first error line; "" for none
    const char* fileLine;
  };
  // The age limit is inclusive: 23 hours passes without a warning, 24 hours gives warning 1. With
  // the age check off even 400 days passes. The last row combines both problems, so the error
  // block and the disk space line have to appear together.
  const std::vector<Case> cases{
      {"one hour old", kNow - kHour, true, 0, 0, false, true, "Measure", "", "Filename: "},
      {"23 hours old", kNow - 23 * kHour, true, 0, 0, false, true, "Measure", "", "Filename: "},
      {"24 hours old", kNow - 24 * kHour, true, 0, 1, true, true, "Start Measurement", "Last calibration performed ",
       "Filename: "},
      {"24 hours old, no age check", kNow - 24 * kHour, false, 0, 0, false, true, "Measure", "", "Filename: "},
      {"400 days old, no age check", kNow - 400, false, 0, 0, false, true, "Measure", "", "Filename: "},
      {"never calibrated", 0, false, 0, 2, true, false, "Start Measurement", "No valid Calibration Data found",
       "Filename: "},
      {"cleared calibration", -1, true, 0, 2, true, false, "Start Measurement", "No valid Calibration Data found",
       "Filename: "},
      {"too little space", kNow - kHour, true, 1, 0, false, false, "Measure", "", "Not enough disk space available"},
      {"file cannot be made", kNow - kHour, true, 2, 0, false, false, "Measure", "", "Not enough disk space available"},
      {"name too short", kNow - kHour, true, 3, 0, false, false, "Measure", "", ""},
      {"stale and no space", kNow - 2, true, 1, 1, true, false, "Start Measurement", "Last calibration performed ",
       "Not enough disk space available"},
  };
  for (const Case& c : cases) {
    TDaten d;
    TVXPreset p = DinPreset();
    p.kalAb = c.kalAb;
    const TCalCheckContent k = BuildCalibrationCheck(d, p, QStringLiteral("DIN"), c.calTime, c.file, kNow);
    EXPECT_EQ(k.warnMode, c.warn) << c.what;
    EXPECT_EQ(k.showMiddle, c.middle) << c.what;
    EXPECT_EQ(k.showRight, c.right) << c.what;
    EXPECT_EQ(k.doItText, QString::fromUtf8(c.caption)) << c.what;
    EXPECT_EQ(CalCheckFileLine(c.file), QString::fromUtf8(c.fileLine)) << c.what;
    // The start result depends on the file alone, so a stale calibration with a good file still
    // yields kKalStart.
    EXPECT_EQ(CalCheckStartResult(c.file), c.file == 0 ? kKalStart : kKalCancel) << c.what;
    // Compares the first character with the terminating zero, which is how the table marks rows
    // without an error block.
    if (*c.firstError == 0) {
      EXPECT_TRUE(k.error.isEmpty()) << c.what;
    } else {
      // Has to be an ASSERT, because the next line indexes the list and would read past its end if
      // it were empty.
      ASSERT_EQ(k.error.size(), 2) << c.what;
      EXPECT_TRUE(k.error[0].startsWith(QString::fromUtf8(c.firstError))) << c.what << ": " << k.error[0].toStdString();
    }
  }
}

TEST(PreStartCheck, StaleCalibrationNamesItsDateAndTheBlocksListTheMonitoredLimits) {
  English en;
  TDaten d;
  d.SetVeranstaltung(QStringLiteral("Open Air"));
  d.SetPLZ(QStringLiteral("12345"));
  d.SetORT(QStringLiteral("Springfield"));
  d.SetAdresse(QStringLiteral("Main Street 1"));
  d.SetSaveName(QStringLiteral("/home/u/Show.vxm"));
  // Almost three and a half days before kNow, so the calibration counts as stale. Hour, minute and
  // second have one digit each, which makes the zero padding visible in the text.
  const TDateTime cal = EncodeDateTime(2026, 4, 28, 9, 5, 7, 0);
  const TCalCheckContent k = BuildCalibrationCheck(d, DinPreset(), QStringLiteral("DIN 15905-5 (2007)"), cal, 0, kNow);
  // The second line joins postcode and town with a blank and adds the street after a comma.
  EXPECT_EQ(k.loc, (QStringList{QStringLiteral("Open Air"), QStringLiteral("12345 Springfield, Main Street 1")}));
  EXPECT_EQ(k.fileName, QStringLiteral("/home/u/Show.vxm"));
  // Measurements 1 and 3 are monitored; the short-term Leq (shown only) is not listed.
  const QStringList mode{QStringLiteral("Selected Configuration: DIN 15905-5 (2007)"),
                         QStringLiteral("DIN 15905-5"),
                         QString(),
                         QStringLiteral("LAeq30min (Fixed)"),
                         QStringLiteral("Limit:   99 dB(A)"),
                         QStringLiteral("Threshold of warning: 95 dB(A)"),
                         QString(),
                         QStringLiteral("LCpeak"),
                         QStringLiteral("Limit:   135 dB"),
                         QStringLiteral("Threshold of warning: 130 dB")};
  // The whole list is compared, so the order of the limits and the empty lines that separate the
  // groups are fixed too.
  EXPECT_EQ(k.mode, mode);
  ASSERT_EQ(k.error.size(), 2);
  EXPECT_EQ(k.error[0], QStringLiteral("Last calibration performed ") + CalDateText(cal) + QStringLiteral(" at ") +
                            CalTimeText(cal));
  // The expectation above is built with CalTimeText itself and would follow a change in it. This
  // literal pins the padded form.
  EXPECT_TRUE(k.error[0].contains(QStringLiteral("09:05:07"))) << k.error[0].toStdString();
  EXPECT_EQ(k.error[1], QStringLiteral("Please repeat the calibration process."));
}

TEST(PreStartCheck, LayoutStacksTheBlocksAndSpreadsTheButtons) {
  English en;
  TDaten d;
  d.SetVeranstaltung(QStringLiteral("Open Air"));
  for (double sf : {1.0, 1.5}) {
    // Three days old, so the error block exists and takes part in the stacking.
    const TCalCheckContent k = BuildCalibrationCheck(d, DinPreset(), QStringLiteral("DIN"), kNow - 3, 0, kNow);
    const TiKalLayout l = LayoutTiKal(sf, k, {100, 140, 120}, FakeMeasure);
    const int sp = sf == 1.0 ? 16 : 24;
    EXPECT_EQ(l.space, sp);
    // All three buttons as wide as the widest caption's button: 140 + 2 x space, at least 110.
    EXPECT_EQ(l.buttonWidth, std::max(140 + 2 * sp, static_cast<int>(110 * sf + 0.5))) << sf;
    // Four spaces and three buttons fill the width: 4 x 16 + 3 x 172 = 580 at scale 1.0, and 4 x
    // 24 + 3 x 188 = 660 at 1.5.
    EXPECT_EQ(l.clientWidth, 4 * sp + 3 * l.buttonWidth);
    EXPECT_EQ(l.buttons[0].Left, sp);
    EXPECT_EQ(l.buttons[2].Right, l.clientWidth - sp);
    // Centring gives the same gaps as the edges have: (580 - 172) / 2 = 204, which is 16 + 172 +
    // 16.
    EXPECT_EQ(l.buttons[1].Left, (l.clientWidth - l.buttonWidth) / 2);
    EXPECT_EQ(l.buttons[0].Top, l.main.Bottom + 2 * sp);
    EXPECT_EQ(l.clientHeight, l.main.Bottom + 3 * sp + l.buttonHeight);
    // Blocks from the top, a space apart; the error block last, then a space.
    EXPECT_EQ(l.rLoc.Top, sp);
    EXPECT_EQ(l.rMode.Top, l.rLoc.Bottom + sp);
    // The fake font gives each entry one line of 10, empty separators included, so the height
    // counts the entries.
    EXPECT_EQ(l.rMode.Height(), 10 * k.mode.size());
    EXPECT_EQ(l.rFile.Top, l.rMode.Bottom + sp);
    EXPECT_EQ(l.dInfoR.Left, l.rFile.Right);
    EXPECT_EQ(l.dInfoR.Right, l.clientWidth - sp);
    EXPECT_EQ(l.rError.Top, l.rFile.Bottom + sp);
    EXPECT_EQ(l.rError.Height(), 20);
    EXPECT_EQ(l.main.Bottom, l.rError.Bottom + sp);
    // The badge does not cover the location block.
    EXPECT_LE(l.rLoc.Right, l.badge.Left);
    // Clicks on the blocks choose what to do instead of measuring.
    EXPECT_EQ(TiKalClickResult(l, k, l.rError.Left + 1, l.rError.Top + 1), kKalCalibrate);
    EXPECT_EQ(TiKalClickResult(l, k, l.rMode.Left + 1, l.rMode.Top + 1), kKalEditDefinition);
    EXPECT_EQ(TiKalClickResult(l, k, l.rLoc.Left + 1, l.rLoc.Top + 1), kKalEditReport);
    // The file block has no action of its own, so a click there returns 0 and leaves the window's
    // choice open.
    EXPECT_EQ(TiKalClickResult(l, k, l.rFile.Left + 1, l.rFile.Top + 1), 0);
  }
  // Without an error block the text area ends a space below the file line.
  const TCalCheckContent fine = BuildCalibrationCheck(d, DinPreset(), QStringLiteral("DIN"), kNow - kHour, 0, kNow);
  const TiKalLayout l = LayoutTiKal(1.0, fine, {100, 100, 100}, FakeMeasure);
  EXPECT_EQ(l.main.Bottom, l.rFile.Bottom + 16);
  // The error rectangle's corner must not lead to the calibration when there is no error to click
  // on.
  EXPECT_EQ(TiKalClickResult(l, fine, l.rError.Left, l.rError.Top), 0);
}

TEST(MaxLevelWarning, TextsByTheInputsRangeAndTheLayout) {
  English en;
  // The header rounds to whole decibels, here 128.6 up to 129.
  EXPECT_EQ(MaxLevelHeader(128.6), QStringLiteral("The input can handle a max SPL of 129dB."));
  EXPECT_TRUE(MaxLevelText(109.9).startsWith(QStringLiteral("Therefore the software is not able to monitor the LEQ")));
  // 110 is the first value that gets the PEAK text; just below it, at 109.9, the text speaks of
  // the LEQ.
  EXPECT_TRUE(MaxLevelText(110).startsWith(QStringLiteral("Therefore the software is not able to monitor the PEAK")));
  EXPECT_TRUE(MaxLevelText(120).endsWith(QStringLiteral("\r\n\r\nPlease describe the precautions taken:")));
  for (double sf : {1.0, 1.5}) {
    const TiLevelLayout l = LayoutTiLevel(sf, MaxLevelHeader(120), MaxLevelText(120), {150, 150, 130}, FakeMeasure);
    const int sp = l.space;
    EXPECT_EQ(l.clientWidth, 3 * l.buttonWidth + 4 * sp);
    EXPECT_EQ(l.memo.Height(), sf == 1.0 ? 75 : 112);  // 112.5 rounds to even
    // The text starts below whichever of header and badge reaches further down, so neither can
    // overlap it.
    EXPECT_EQ(l.text.Top, std::max(l.header.Bottom, l.badge.Bottom) + sp / 2);
    // Five lines of the fake font, at both scales, because it ignores the scale factor.
    EXPECT_EQ(l.text.Height(), 50);
    EXPECT_EQ(l.memo.Top, l.text.Bottom + sp);
    EXPECT_EQ(l.buttons[0].Top, l.memo.Bottom + sp);
    EXPECT_EQ(l.buttons[2].Right, l.clientWidth - sp);
    EXPECT_EQ(l.clientHeight, l.buttons[0].Bottom + sp);
  }
}

// A part of the text appears once its interval is reached, 30 days for calibrations and 7 for
// verifications, and the scheduled date is the last date plus that interval. When both parts
// appear, an empty line separates them.
TEST(CalibrationReminder, DueCalibrationsAndVerificationsByTheirIntervals) {
  English en;
  auto date = [](TDateTime t) { return CalDateText(t); };
  struct Case {
    const char* what;
    bool kalOn, offOn;
    double kalAgo, offAgo;  // days before now; a negative age: time 0 (never)
    QString expected;
  };
  const TDateTime k30 = kNow - 30, k10 = kNow - 10, o7 = kNow - 7;
  // Ages are rounded to whole days before they are compared: 29 days and 13 hours are 29.54 days
  // and count as 30. For verifications the newer of the two times counts, so 10 and 20 days ago
  // give 10.
  const std::vector<Case> cases{
      {"calibration 30 days ago", true, false, 30, -1,
       QStringLiteral("30 days since last calibration.\r\nLast calibration: ") + date(k30) +
           QStringLiteral("\r\nScheduled calibration: ") + date(k30 + 30)},
      {"calibration 29 days ago", true, false, 29, -1, QString()},
      {"29 days and 13 hours round to 30", true, false, 29 + 13 * kHour, -1,
       QStringLiteral("30 days since last calibration.\r\nLast calibration: ") + date(kNow - 29 - 13 * kHour) +
           QStringLiteral("\r\nScheduled calibration: ") + date(kNow - 29 - 13 * kHour + 30)},
      {"more than 5000 days: no valid calibration, no verification part", true, true, 5001, -1,
       QStringLiteral("No valid Calibration Data found, ")},
      {"5000 days: counted, the verification never made", true, true, 5000, -1,
       QStringLiteral("5000 days since last calibration.\r\nLast calibration: ") + date(kNow - 5000) +
           QStringLiteral("\r\nScheduled calibration: ") + date(kNow - 5000 + 30) +
           QStringLiteral("\r\n\r\nNo verification performed")},
      {"never calibrated nor verified", true, true, -1, -1, QStringLiteral("No verification performed")},
      {"verification 7 days ago", true, true, 10, 7,
       QStringLiteral("7 days since last verification\r\nLast verification: ") + date(o7) +
           QStringLiteral("\r\nScheduled verification: ") + date(o7 + 7)},
      {"verification 6 days ago", true, true, 10, 6, QString()},
      {"the calibration counts as the last check", false, true, 10, 20,
       QStringLiteral("10 days since last verification\r\nLast verification: ") + date(k10) +
           QStringLiteral("\r\nScheduled verification: ") + date(k10 + 7)},
      {"both reminders off", false, false, 400, 400, QString()},
  };
  for (const Case& c : cases) {
    TReminderInput in;
    in.kalErinnern = c.kalOn;
    in.offErinnern = c.offOn;
    // Zero stands for a time that was never set, so the negative ages of the table must not be
    // subtracted from now.
    in.kalTime = c.kalAgo < 0 ? 0 : kNow - c.kalAgo;
    in.offTimeNach = c.offAgo < 0 ? 0 : kNow - c.offAgo;
    in.now = kNow;
    EXPECT_EQ(CalibrationReminderText(in), c.expected) << c.what;
  }
}
