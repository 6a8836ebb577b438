#pragma once
// Text formats of the printed and plain-text protocol and of the protocol viewer: numbers with a
// precision and decimals, dates and date-times, clock times, signed dB values and block levels.
// Nothing here raises: a value that is not a finite number, or a time that is not a calendar time
// (NaN, before year 1, beyond year 9999), is written "---".
#include <QLocale>
#include <QString>
#include <QStringList>

#include "platform/uDateTime.h"

namespace vx {

// The separators and the short date of the program-wide format settings: the user's locale
// (QLocale's default). Tests set the default locale.
QLocale ProgramLocale();
// The locale a date is written in: `locale`, unless its date formats spell the month in another
// language than the interface's (the portable "C" locale writes "14 May 2026"); then the
// interface language's own (German: "14.05.2026"). Separators of numbers stay `locale`'s.
QLocale DateLocale(const QLocale& locale = ProgramLocale());
// The short date of t as the program shows dates (DateLocale's short format).
QString ShortDateText(TDateTime t);

// Fixed-point notation: the value rounded to at most `precision` significant digits and at most
// `decimals` decimals, written with exactly `decimals` decimals (trailing zeros kept). A value
// with more than `precision` digits before the decimal point is written in scientific notation.
// Rounding works on the shortest decimal text that reads back as the value, halves away from
// zero (12.345 with 2 decimals gives 12.35). A result that rounds to zero carries no minus sign.
QString FormatFixed(double x, int precision, int decimals, const QLocale& locale = ProgramLocale());
// The same with thousands grouping (number notation).
QString FormatNumber(double x, int precision, int decimals, const QLocale& locale = ProgramLocale());
// A level with d decimals: number notation with precision d + 3.
QString FormatLevel(double x, int decimals, const QLocale& locale = ProgramLocale());

// True when t is a calendar time from 0001-01-01 to 9999-12-31 23:59:59.999.
bool IsCalendarTime(TDateTime t);

// Short date of the program-wide settings (four-digit year).
QString FormatDateProgram(TDateTime t, const QLocale& locale = ProgramLocale());
// Short date, a blank and hh:mm:ss; the time part is left out exactly at midnight.
QString FormatDateTimeProgram(TDateTime t, const QLocale& locale = ProgramLocale());
// Short date, a blank and hh:mm; the time part is left out exactly at midnight.
QString FormatDateTimeLocal(TDateTime t, const QLocale& locale = ProgramLocale());

// hh:mm:ss of the time of day, milliseconds dropped.
QString FormatClock(TDateTime t);
// FormatClock(ende), but "24:00:00" for an end in the first second after a midnight later than
// the start's day.
QString FormatEndClock(TDateTime ende, TDateTime start);
// hh:mm:ss with the seconds rounded (ties to even), carried into minutes and hours; 24 wraps to 0.
QString FormatRoundedClock(TDateTime t);
// Clipped samples at 48 kHz as seconds: fixed-point, precision 5, 2 decimals, then " s".
QString FormatClipSeconds(double samples, const QLocale& locale = ProgramLocale());
// "+" for x > 0, "±" for x = 0 (negative values carry their minus), then the fixed-point value
// and " dB". The sign follows the value, not its rounded text.
QString FormatSignedDb(double x, int precision, int decimals, const QLocale& locale = ProgramLocale());
// FormatSignedDb(x, 3, 1).
QString FormatDeviationDb(double x, const QLocale& locale = ProgramLocale());
// A block level of the printed protocol: x > 0 gives the level with `decimals` decimals and
// " dB", anything else "---".
QString FormatBlockLevel(double x, int decimals, const QLocale& locale = ProgramLocale());
// A block level of the text protocol: 0.1 to 300 inclusive gives the level, a blank and " dB"
// (two blanks before "dB"); anything else "---".
QString FormatBlockCell(double x, int decimals, const QLocale& locale = ProgramLocale());

// The pattern with its "%s" and "%d" placeholders filled with args in order.
QString FormatPlaceholders(QString pattern, const QStringList& args);

}  // namespace vx
