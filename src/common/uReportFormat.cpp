#include "common/uReportFormat.h"

#include <QDate>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/uMainStrings.h"
#include "platform/uRound.h"

namespace vx {

namespace {

const QString kNoValue = QStringLiteral("---");

// The parts of a calendar time, milliseconds rounded as the date-time helpers do.
struct TParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  std::int64_t dayNumber = 0;  // whole days since 1899-12-30
};

bool Split(TDateTime t, TParts& p) {
  if (!IsCalendarTime(t)) return false;
  try {
    DecodeDateTime(t, p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec);
    const std::int64_t ms = DateTimeToMs(t);
    p.dayNumber = ms / 86400000LL - (ms % 86400000LL < 0 ? 1 : 0);
  } catch (const std::exception&) {
    return false;
  }
  return p.year >= 1 && p.year <= 9999;
}

QString Two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

QString Clock(int h, int m, int s) { return Two(h) + QLatin1Char(':') + Two(m) + QLatin1Char(':') + Two(s); }

// The short date pattern with a four-digit year.
QString ShortDatePattern(const QLocale& locale) {
  QString f = locale.dateFormat(QLocale::ShortFormat);
  if (!f.contains(QStringLiteral("yyyy"))) f.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  return f;
}

QString DatePart(const TParts& p, const QLocale& locale) {
  const QLocale dl = DateLocale(locale);
  return dl.toString(QDate(p.year, p.month, p.day), ShortDatePattern(dl));
}

QString Digits(double x, int precision, int decimals, bool grouping, const QLocale& locale) {
  if (!std::isfinite(x)) return kNoValue;
  precision = std::max(1, std::min(precision, 18));
  decimals = std::max(0, std::min(decimals, 18));
  const bool negative = std::signbit(x);
  const double a = std::fabs(x);
  // Shortest decimal text of the value: mantissa digits and the power of ten of the first one.
  std::string digits = "0";
  int intDigits = 1;  // digits before the decimal point the first digit stands for
  if (a > 0) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    const std::string s(buf, res.ptr);
    const auto e = s.find('e');
    digits.clear();
    for (std::size_t i = 0; i < e; ++i)
      if (s[i] != '.') digits.push_back(s[i]);
    intDigits = std::atoi(s.c_str() + e + 1) + 1;
  }
  if (a > 0 && intDigits > precision) {
    // More digits before the point than the precision holds: scientific notation.
    QString sci = QString::number(a, 'E', precision - 1);
    sci.replace(QLatin1Char('.'), locale.decimalPoint());
    return (negative ? QStringLiteral("-") : QString()) + sci;
  }
  // Keep at most `precision` significant digits and at most `decimals` decimals.
  const int keep = std::min(precision, intDigits + decimals);
  if (keep < 0) {
    digits = "0";
    intDigits = 1;
  } else if (keep < int(digits.size())) {
    const bool up = digits[std::size_t(keep)] >= '5';
    digits.resize(std::size_t(keep));
    if (up) {
      int i = keep - 1;
      while (i >= 0 && digits[std::size_t(i)] == '9') digits[std::size_t(i--)] = '0';
      if (i >= 0) {
        ++digits[std::size_t(i)];
      } else {
        digits.insert(digits.begin(), '1');
        ++intDigits;
      }
    }
    if (digits.empty()) {
      digits = "0";
      intDigits = 1;
    }
  }
  auto digitAt = [&](int i) { return i >= 0 && i < int(digits.size()) ? digits[std::size_t(i)] : '0'; };
  QString whole;
  for (int i = 0; i < intDigits; ++i) whole.append(QLatin1Char(digitAt(i)));
  if (whole.isEmpty()) whole = QStringLiteral("0");
  QString frac;
  for (int k = 1; k <= decimals; ++k) frac.append(QLatin1Char(digitAt(intDigits - 1 + k)));
  bool zero = true;
  for (QChar c : whole + frac)
    if (c != QLatin1Char('0')) zero = false;
  if (grouping) {
    const QString sep = locale.groupSeparator();
    for (int pos = int(whole.size()) - 3; pos > 0; pos -= 3) whole.insert(pos, sep);
  }
  QString out = (negative && !zero ? QStringLiteral("-") : QString()) + whole;
  if (decimals > 0) out += locale.decimalPoint() + frac;
  return out;
}

}  // namespace

QLocale ProgramLocale() { return QLocale(); }

QLocale DateLocale(const QLocale& locale) {
  const bool german = GetUiLanguage() == kLangGerman;
  // "C" writes English names.
  const QLocale::Language spoken = locale.language() == QLocale::C ? QLocale::English : locale.language();
  if (spoken == (german ? QLocale::German : QLocale::English)) return locale;
  const bool namesMonth = locale.dateFormat(QLocale::ShortFormat).contains(QStringLiteral("MMM")) ||
                          locale.dateTimeFormat(QLocale::ShortFormat).contains(QStringLiteral("MMM"));
  if (!namesMonth) return locale;
  return german ? QLocale(QLocale::German, QLocale::Germany) : QLocale(QLocale::English, QLocale::UnitedKingdom);
}

QString ShortDateText(TDateTime t) {
  int y = 0, mo = 0, d = 0;
  DecodeDate(t, y, mo, d);
  return DateLocale().toString(QDate(y, mo, d), QLocale::ShortFormat);
}

QString FormatFixed(double x, int precision, int decimals, const QLocale& locale) {
  return Digits(x, precision, decimals, false, locale);
}

QString FormatNumber(double x, int precision, int decimals, const QLocale& locale) {
  return Digits(x, precision, decimals, true, locale);
}

QString FormatLevel(double x, int decimals, const QLocale& locale) {
  return FormatNumber(x, decimals + 3, decimals, locale);
}

bool IsCalendarTime(TDateTime t) { return std::isfinite(t) && t >= -693593.0 && t < 2958466.0; }

QString FormatDateProgram(TDateTime t, const QLocale& locale) {
  TParts p;
  return Split(t, p) ? DatePart(p, locale) : kNoValue;
}

QString FormatDateTimeProgram(TDateTime t, const QLocale& locale) {
  TParts p;
  if (!Split(t, p)) return kNoValue;
  const QString date = DatePart(p, locale);
  if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.msec == 0) return date;
  return date + QLatin1Char(' ') + Clock(p.hour, p.minute, p.second);
}

QString FormatDateTimeLocal(TDateTime t, const QLocale& locale) {
  TParts p;
  if (!Split(t, p)) return kNoValue;
  const QString date = DatePart(p, locale);
  if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.msec == 0) return date;
  return date + QLatin1Char(' ') + Two(p.hour) + QLatin1Char(':') + Two(p.minute);
}

QString FormatClock(TDateTime t) {
  TParts p;
  return Split(t, p) ? Clock(p.hour, p.minute, p.second) : kNoValue;
}

QString FormatEndClock(TDateTime ende, TDateTime start) {
  TParts e, s;
  if (!Split(ende, e) || !Split(start, s)) return kNoValue;
  if (e.dayNumber == s.dayNumber || e.hour * 3600 + e.minute * 60 + e.second >= 1)
    return Clock(e.hour, e.minute, e.second);
  return QStringLiteral("24:00:00");
}

QString FormatRoundedClock(TDateTime t) {
  TParts p;
  if (!Split(t, p)) return kNoValue;
  int s = int(Round(p.second + p.msec / 1000.0));
  int m = p.minute, h = p.hour;
  if (s > 59) {
    s = 0;
    if (++m > 59) {
      m = 0;
      if (++h > 23) h = 0;
    }
  }
  return Clock(h, m, s);
}

QString FormatClipSeconds(double samples, const QLocale& locale) {
  return FormatFixed(samples / 48000.0, 5, 2, locale) + QStringLiteral(" s");
}

QString FormatSignedDb(double x, int precision, int decimals, const QLocale& locale) {
  if (!std::isfinite(x)) return kNoValue;
  QString sign;
  if (x > 0)
    sign = QStringLiteral("+");
  else if (x == 0)
    sign = QStringLiteral("±");
  return sign + FormatFixed(x, precision, decimals, locale) + QStringLiteral(" dB");
}

QString FormatDeviationDb(double x, const QLocale& locale) { return FormatSignedDb(x, 3, 1, locale); }

QString FormatBlockLevel(double x, int decimals, const QLocale& locale) {
  if (!(x > 0) || !std::isfinite(x)) return kNoValue;
  return FormatLevel(x, decimals, locale) + QStringLiteral(" dB");
}

QString FormatBlockCell(double x, int decimals, const QLocale& locale) {
  if (!(x >= 0.1 && x <= 300.0)) return kNoValue;
  return FormatLevel(x, decimals, locale) + QStringLiteral("  dB");
}

QString FormatPlaceholders(QString pattern, const QStringList& args) {
  int pos = 0;
  for (const QString& a : args) {
    int s = pattern.indexOf(QLatin1Char('%'), pos);
    while (s >= 0 && s + 1 < pattern.size() && pattern[s + 1] != QLatin1Char('s') && pattern[s + 1] != QLatin1Char('d'))
      s = pattern.indexOf(QLatin1Char('%'), s + 1);
    if (s < 0 || s + 1 >= pattern.size()) break;
    pattern.replace(s, 2, a);
    pos = s + int(a.size());
  }
  return pattern;
}

}  // namespace vx
