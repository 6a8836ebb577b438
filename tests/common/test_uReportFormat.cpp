// The protocol's text formats: numbers, dates, clock times and dB values, with the cases where a
// rounded text and the value disagree and the times that are no calendar times.
#include <gtest/gtest.h>

#include <QDate>

#include <cmath>
#include <limits>

#include "common/uMainStrings.h"
#include "common/uReportFormat.h"
#include "platform/uDateTime.h"

using namespace vx;

namespace {

const QLocale kGB(QLocale::English, QLocale::UnitedKingdom);
const QLocale kDE(QLocale::German, QLocale::Germany);
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms) { return EncodeDateTime(y, mo, d, h, mi, s, ms); }

}  // namespace

TEST(ReportFormat, NumbersWithPrecisionDecimalsAndGrouping) {
  struct Case {
    double x;
    int precision, decimals;
    bool grouping;
    const QLocale* locale;
    const char* expected;
  } cases[] = {
      {97.64, 3, 0, true, &kGB, "98"},
      {100.38, 3, 0, true, &kGB, "100"},
      {96.5, 3, 0, true, &kGB, "97"},        // halves away from zero
      {12.345, 5, 2, false, &kGB, "12.35"},  // the shortest text is 12.345: its half rounds up
      {12.37, 3, 2, false, &kGB, "12.40"},   // three significant digits, two decimals shown
      {12.37, 5, 2, false, &kGB, "12.37"},
      {0.008333, 5, 2, false, &kGB, "0.01"},
      {-0.004, 5, 2, false, &kGB, "0.00"},  // no minus on a zero
      {-0.5, 5, 3, false, &kGB, "-0.500"},
      {99.96, 3, 1, false, &kGB, "100.0"},  // the carry adds a digit before the point
      {1234.5, 6, 1, true, &kGB, "1,234.5"},
      {1234.5, 6, 1, true, &kDE, "1.234,5"},
      {1234.5, 6, 1, false, &kDE, "1234,5"},
      {123456.0, 3, 0, false, &kGB, "1.23E+05"},  // more digits than the precision
      {0.0, 3, 1, false, &kGB, "0.0"},
  };
  for (const Case& c : cases) {
    const QString got = c.grouping ? FormatNumber(c.x, c.precision, c.decimals, *c.locale)
                                   : FormatFixed(c.x, c.precision, c.decimals, *c.locale);
    EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.x << " p" << c.precision << " d" << c.decimals;
  }
  EXPECT_EQ(FormatFixed(kNaN, 3, 1, kGB), "---");
  EXPECT_EQ(FormatNumber(std::numeric_limits<double>::infinity(), 3, 1, kGB), "---");
}

TEST(ReportFormat, DbValuesClipSecondsAndBlockLevels) {
  struct Case {
    QString got;
    const char* expected;
  } cases[] = {
      {FormatSignedDb(0, 5, 3, kGB), "±0.000 dB"},
      {FormatSignedDb(-0.5, 5, 3, kGB), "-0.500 dB"},
      {FormatSignedDb(1.25, 5, 3, kGB), "+1.250 dB"},
      {FormatDeviationDb(0.04, kGB), "+0.0 dB"},  // the sign follows the value
      {FormatDeviationDb(-0.04, kGB), "0.0 dB"},
      {FormatSignedDb(kNaN, 5, 3, kGB), "---"},
      {FormatClipSeconds(48000, kGB), "1.00 s"},
      {FormatClipSeconds(400, kGB), "0.01 s"},
      {FormatClipSeconds(4800, kDE), "0,10 s"},
      {FormatBlockLevel(97.64, 0, kGB), "98 dB"},
      {FormatBlockLevel(0, 0, kGB), "---"},
      {FormatBlockLevel(-3, 0, kGB), "---"},
      {FormatBlockCell(300.0, 1, kGB), "300.0  dB"},
      {FormatBlockCell(300.01, 1, kGB), "---"},
      {FormatBlockCell(0.1, 1, kGB), "0.1  dB"},
      {FormatBlockCell(0.09, 1, kGB), "---"},
      {FormatBlockCell(0.0, 1, kGB), "---"},  // a block without peak
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, QString::fromUtf8(c.expected));
}

TEST(ReportFormat, ClockTimesAndDates) {
  const TDateTime start = At(2026, 6, 12, 23, 0, 0, 0);
  struct Case {
    QString got;
    const char* expected;
  } cases[] = {
      {FormatRoundedClock(At(2026, 6, 12, 10, 59, 59, 600)), "11:00:00"},
      {FormatRoundedClock(At(2026, 6, 12, 23, 59, 59, 600)), "00:00:00"},
      {FormatRoundedClock(At(2026, 6, 12, 7, 5, 8, 500)), "07:05:08"},  // ties to even
      {FormatRoundedClock(At(2026, 6, 12, 7, 5, 9, 500)), "07:05:10"},
      {FormatClock(At(2026, 6, 12, 7, 5, 9, 999)), "07:05:09"},
      {FormatEndClock(At(2026, 6, 13, 0, 0, 0, 0), start), "24:00:00"},
      {FormatEndClock(At(2026, 6, 13, 0, 0, 0, 500), start), "24:00:00"},
      {FormatEndClock(At(2026, 6, 13, 0, 0, 1, 0), start), "00:00:01"},
      {FormatEndClock(At(2026, 6, 12, 0, 0, 0, 0), At(2026, 6, 12, 0, 0, 0, 0)), "00:00:00"},
      {FormatEndClock(At(2026, 6, 12, 23, 30, 0, 0), start), "23:30:00"},
      {FormatDateProgram(start, kGB), "12/06/2026"},
      {FormatDateProgram(start, kDE), "12.06.2026"},
      {FormatDateTimeProgram(start, kGB), "12/06/2026 23:00:00"},
      {FormatDateTimeProgram(At(2026, 6, 13, 0, 0, 0, 0), kGB), "13/06/2026"},  // midnight: no time
      {FormatDateTimeLocal(At(2026, 6, 12, 23, 5, 40, 0), kGB), "12/06/2026 23:05"},
      {FormatDateTimeLocal(At(2026, 6, 13, 0, 0, 0, 0), kDE), "13.06.2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, QString::fromUtf8(c.expected));
}

// A date follows the interface language where the locale would spell the month in another one:
// the portable locale's "12 Jun 2026" under the German interface is the German date.
TEST(ReportFormat, DatesSpellTheMonthInTheInterfaceLanguage) {
  const TDateTime t = At(2026, 6, 12, 23, 0, 0, 0);
  const QLocale kUS(QLocale::English, QLocale::UnitedStates), kFR(QLocale::French, QLocale::France);
  const struct {
    int lang;
    QLocale locale;
    const char *program, *shortDate;
  } cases[] = {
      {kLangGerman, QLocale::c(), "12.06.2026", "12.06.26"},
      {kLangEnglish, QLocale::c(), "12 Jun 2026", "12 Jun 2026"},
      {kLangGerman, kDE, "12.06.2026", "12.06.26"},
      {kLangEnglish, kDE, "12.06.2026", "12.06.26"},  // numeric: the user's own order stays
      {kLangGerman, kGB, "12/06/2026", "12/06/2026"},
      {kLangGerman, kUS, "6/12/2026", "6/12/26"},
      {kLangEnglish, kFR, "12/06/2026", "12/06/2026"},
  };
  for (const auto& c : cases) {
    SetUiLanguage(c.lang);
    SCOPED_TRACE(c.locale.name().toStdString() + (c.lang == kLangGerman ? " de" : " en"));
    EXPECT_EQ(FormatDateProgram(t, c.locale), QString::fromUtf8(c.program));
    EXPECT_EQ(DateLocale(c.locale).toString(QDate(2026, 6, 12), QLocale::ShortFormat), QString::fromUtf8(c.shortDate));
    // numbers keep the user's separators
    EXPECT_EQ(FormatFixed(1.5, 3, 1, c.locale), QStringLiteral("1") + c.locale.decimalPoint() + QStringLiteral("5"));
  }
  SetUiLanguage(kLangEnglish);
}

TEST(ReportFormat, TimesThatAreNoCalendarTimesGiveDashes) {
  const double notTimes[] = {kNaN, std::numeric_limits<double>::infinity(), 2958466.0, 1e300, -693594.0, -1e300};
  for (double t : notTimes) {
    EXPECT_FALSE(IsCalendarTime(t)) << t;
    EXPECT_EQ(FormatClock(t), "---") << t;
    EXPECT_EQ(FormatRoundedClock(t), "---") << t;
    EXPECT_EQ(FormatEndClock(t, 46000.0), "---") << t;
    EXPECT_EQ(FormatEndClock(46000.0, t), "---") << t;
    EXPECT_EQ(FormatDateProgram(t, kGB), "---") << t;
    EXPECT_EQ(FormatDateTimeProgram(t, kGB), "---") << t;
    EXPECT_EQ(FormatDateTimeLocal(t, kGB), "---") << t;
  }
  // The last millisecond of year 9999 is still a date.
  EXPECT_EQ(FormatDateProgram(At(9999, 12, 31, 23, 59, 59, 0), kGB), "31/12/9999");
}
