/*
 * Turns a TDisplaySnapshot into what a value field shows: CreateMainInfo yields number, unit and
 * colour class, DisplayValueLabel the caption, and the functions at the end the elapsed and
 * remaining time. Both select by the same id, so a new id needs a case in each, and one in
 * DisplayValueNeedsRun if it must stay blank outside a run. The level that decides the colour
 * travels in roughVal, apart from the shown text, until CalcBrushId compares it with the limits.
 * Blinking classes are left unresolved there; ResolveBlink turns them into a steady class for a
 * given phase.
 */
#include "display/uDisplayValues.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>

#include "common/uMainStrings.h"
#include "common/uReportFormat.h"
#include "common/uVXTools.h"
#include "platform/uRound.h"

namespace vx {

namespace {

// NaN fails both comparisons and so counts as out of range, which leaves the field's placeholder
// in place.
bool InRangeDb(double v) { return v >= 1e-6 && v <= 200.0; }
// The lower bound also keeps zero and negative amplitudes away from log10 and from the division in
// ids 102 and 103.
bool InRangeLin(double r) { return r >= 1e-6 && r <= 5.0; }

QString Txt(int id, const TDisplaySnapshot& s) { return GetUiTextByLang(id, s.lang); }
QString WithArg(QString text, const QString& arg) { return text.replace(QStringLiteral("%s"), arg); }

QString TwoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// "hh:nn:ss" or "hh:nn" of a date-time value (24-hour clock).
QString ClockText(TDateTime t, bool withSeconds) {
  int h = 0, m = 0, sec = 0, ms = 0;
  DecodeTime(t, h, m, sec, ms);
  QString r = TwoDigits(h) + QLatin1Char(':') + TwoDigits(m);
  if (withSeconds) r += QLatin1Char(':') + TwoDigits(sec);
  return r;
}

QString DateTimeText(TDateTime t) {
  int h = 0, m = 0, sec = 0, ms = 0;
  DecodeTime(t, h, m, sec, ms);
  const QLocale locale;
  return ShortDateText(t) + QLatin1Char(' ') + locale.toString(QTime(h, m, sec), LongTimeFormat(locale));
}

int YearOf(TDateTime t) {
  // Written as a negated range so that NaN is rejected too. The result 0 fails the captions' test
  // for a year after 2010, so such a time is not shown.
  if (!(t > -693593.0 && t < 2958466.0)) return 0;
  int y = 0, mo = 0, d = 0;
  DecodeDate(t, y, mo, d);
  return y;
}

// The number that colours the Leq fields (ids 2, 3 and 8).
double LeqColourSource(const TDisplaySnapshot& s) {
  switch (s.preset.leqColorMode) {
    case 2: return s.erwartungLeq;
    case 3: return s.erwartungLeqK;
    default:
      // For a negative duration whose period is not yet full, a level below warnLeq returns -1,
      // which CalcBrushId maps to neutral. With warnLeq 95, a share of 0.4 and a level of 90 the
      // field stays neutral; at 95 it is coloured by its level.
      if (s.leqDauer < 0 && s.leqShare < 1.0 && s.leq < s.warnLeq) return -1;
      return s.leq;
  }
}

// The shown value and the colouring level are separate arguments because a field may show a
// distance to the limit and still be coloured by the level itself.
void SetValue(TMainInfo& mi, double v, const QString& unit, double rough, int nks) {
  mi.mainText = FormatFixed(v, nks);
  mi.unitText = unit;
  mi.roughVal = rough;
}

}  // namespace

TDisplaySnapshot::TDisplaySnapshot() : percentRef(PercentReference(99.0)), preset(DinPreset()) {}

// One hundredth of the limit's energy, so that dividing a level's energy by it gives percent
// directly.
double PercentReference(double realLeqLimit) { return std::pow(10.0, realLeqLimit / 10.0) * 0.01; }

// The low four bits of blinkMode are the width in dB of the blinking band below the limit, and
// 0x10 makes the class above the limit blink. With warn 95, limit 99 and blinkMode 0x13, 95.5 is a
// plain warning, 96 to 99 blinks as near the limit, and 99.1 blinks as over it. A value equal to a
// threshold has not passed it, and NaN ends as neutral.
int CalcBrushId(double warn, double limit, double v, int blinkMode) {
  if (v > limit) return (blinkMode & 0x10) ? kBrushLimitBlink : kBrushLimit;
  if (v > warn) return v >= limit - (blinkMode & 0x0F) ? kBrushNearLimitBlink : kBrushWarning;
  if (v > 1e-6) return kBrushNormal;
  return kBrushNeutral;
}

int ResolveBlink(int brushId, int blinkPhase) {
  // Phases 0 to 2 show the colour and any other phase shows neutral; classes that don't blink pass
  // through unchanged.
  const bool on = blinkPhase >= 0 && blinkPhase <= 2;
  if (brushId == kBrushNearLimitBlink) return on ? kBrushWarning : kBrushNeutral;
  if (brushId == kBrushLimitBlink) return on ? kBrushLimit : kBrushNeutral;
  return brushId;
}

QString FormatFixed(double v, int nks) {
  nks = std::clamp(nks, 0, 3);
  // Round the decimal digits first with ties to even, so the text and roughVal agree; a value
  // that rounds to zero is shown without a sign.
  double r = RoundToNks(v, nks);
  if (r == 0) r = 0.0;
  QString text = QString::number(r, 'f', nks);
  // QString::number writes a point whatever the locale, so the default locale's decimal sign is
  // put in afterwards.
  return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

double RoundToNks(double v, int nks) {
  const double f = std::pow(10.0, std::clamp(nks, 0, 3));
  // Infinite, NaN and huge values come back unchanged: they have no decimals to round and must not
  // reach the integer conversion. Otherwise 94.25 with one decimal becomes 942.5, then 942 by ties
  // to even, and finally 94.2.
  if (!std::isfinite(v) || std::fabs(v * f) > 9e15) return v;
  return static_cast<double>(Round(v * f)) / f;
}

// These ids show the placeholder while no measurement runs. The others, such as 1, 6 and 16, need
// only hasResults.
bool DisplayValueNeedsRun(int id) {
  switch (id) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 15:
    case 17:
    case 18: return true;
    default: return false;
  }
}

TMainInfo CreateMainInfo(int id, bool running, const TDisplaySnapshot& s) {
  TMainInfo mi;
  // The placeholder stands unless a case below replaces it, so a case with an out-of-range input
  // can simply do nothing.
  mi.mainText = NoValueText();
  const int nks = std::clamp(s.nks, 0, 3);
  const QString dbSp = QStringLiteral(" dB");
  const QString db = QStringLiteral("dB");
  if (s.hasResults && (running || !DisplayValueNeedsRun(id))) {
    switch (id) {
      case 0: mi.mainText.clear(); break;
      case 1:
        if (InRangeDb(s.leqK)) SetValue(mi, s.leqK, dbSp, s.leqK, nks);
        break;
      case 2:
        if (InRangeDb(s.leq)) SetValue(mi, s.leq, dbSp, LeqColourSource(s), nks);
        break;
      case 3:
        if (InRangeDb(s.leq) && s.percentRef > 0) {
          // With a limit of 99 dB the reference is 10^7.9: 96 dB gives 10^1.7, shown as 50%, and
          // 110 dB gives about 1259, shown as "> 1000 %".
          const double p = std::pow(10.0, s.leq / 10.0) / s.percentRef;
          mi.mainText = p < 1000.0 ? QString::number(Round(p)) + QLatin1Char('%') : QStringLiteral("> 1000 %");
          mi.unitText.clear();
          mi.roughVal = LeqColourSource(s);
        }
        break;
      case 4:
        if (InRangeDb(s.erwartungLeq)) SetValue(mi, s.erwartungLeq, dbSp, s.erwartungLeq, nks);
        break;
      case 5:
        if (InRangeDb(s.erwartungLeqK)) SetValue(mi, s.erwartungLeqK, db, s.erwartungLeqK, nks);
        break;
      case 6:
        if (InRangeDb(s.maxLeqK)) SetValue(mi, s.maxLeqK, db, s.maxLeqK, nks);
        break;
      case 7:
        if (InRangeDb(s.maxLeq)) SetValue(mi, s.maxLeq, db, s.maxLeq, nks);
        break;
      case 8:
        // Shows the distance to the limit but keeps the level for the colour: limit 99 and level
        // 96.5 show 2.5, coloured as 96.5. A negative number means the limit is exceeded.
        if (InRangeDb(s.leq)) SetValue(mi, s.realLeqLimit - s.leq, db, LeqColourSource(s), nks);
        break;
      case 9:
        if (InRangeDb(s.leqK)) SetValue(mi, s.realLeqLimit - s.leqK, db, s.leqK, nks);
        break;
      case 10:
        if (InRangeDb(s.erwartungLeq))
          SetValue(mi, s.realLeqLimit - s.erwartungLeq, db, s.erwartungLeq, nks);
        else
          mi.roughVal = s.erwartungLeq < s.realLeqWarn ? -1 : s.realLeqWarn;
        break;
      case 11:
        if (InRangeDb(s.erwartungLeqK)) SetValue(mi, s.realLeqLimit - s.erwartungLeqK, db, s.erwartungLeqK, nks);
        break;
      case 12:
        if (InRangeDb(s.leq120)) SetValue(mi, s.leq120, db, s.leq120, nks);
        break;
      case 13:
      case 14:
      case 19:
      case 20: {
        const double r = id == 13 ? s.rmsFast : id == 14 ? s.rmsSlow : id == 19 ? s.rmsPFast : s.rmsPSlow;
        if (InRangeLin(r)) {
          // Converts a linear amplitude to dB: an offset of 120 and r = 0.1 give 100 dB. A result
          // of zero or less keeps the placeholder but still gets the unit. The fixed roughVal of
          // 10 makes the colour independent of the level.
          const double v = s.rmsOffset + 20.0 * std::log10(r);
          if (v > 0) mi.mainText = FormatFixed(v, nks);
          mi.unitText = db;
          mi.roughVal = 10;
        }
        break;
      }
      case 15:
        if (InRangeDb(s.leqFull)) SetValue(mi, s.leqFull, DbUnitText(s.preset.messungen[0].Filter), s.leqFull, nks);
        break;
      case 16:
        // Without a positive correction no peak level can be formed, so the field shows "CAL" in
        // neutral. With a correction of 140, a peak of 0.5 gives about 134 dB.
        if (s.peakCorrection > 0) {
          if (s.cPeak > 1e-6) {
            const double v = s.peakCorrection + 20.0 * std::log10(s.cPeak);
            if (v > 0) {
              mi.mainText = FormatFixed(v, nks);
              mi.unitText = db;
            }
            mi.roughVal = v;
          } else {
            // At most 1e-6, so the colour becomes neutral and the logarithm of zero is avoided.
            mi.roughVal = s.cPeak;
          }
        } else {
          mi.mainText = QStringLiteral("CAL");
          mi.roughVal = -1;
        }
        break;
      case 17:
        if (s.isInterval && s.currentBlockPeak > 1e-6) SetValue(mi, s.currentBlockPeak, db, s.currentBlockPeak, nks);
        break;
      case 18:
        if (s.maxPeak > 1e-6) SetValue(mi, s.maxPeak, db, s.maxPeak, nks);
        break;
      case 101:
        if (InRangeLin(s.rmsPeak)) {
          const double v = s.rmsOffset + 20.0 * std::log10(s.rmsPeak);
          if (v > 0) SetValue(mi, v, db, 10, nks);
        }
        break;
      case 102:
      case 103: {
        const double slow = id == 102 ? s.rmsSlow : s.rmsPSlow;
        const double held = id == 102 ? s.rmsPeak : s.rmsPeakP;
        if (InRangeLin(slow) && InRangeLin(held)) {
          // The current slow level relative to the held peak. With limits such as 95 and 99, the
          // substitute 1 gives the normal colour and 200 the limit colour: 0.5 against 1.0 is -6
          // dB and normal, 0.96 against 1.0 is about -0.35 dB and takes the limit colour.
          const double d = 20.0 * std::log10(slow / held);
          SetValue(mi, d, db, d < -0.5 ? 1 : 200, nks);
        }
        break;
      }
      case 201:
      case 202:
        mi.mainText = ClockText(s.now, id == 201);
        mi.unitText.clear();
        mi.roughVal = -1;
        break;
      default: break;
    }
  }
  // Rounded like the shown text before the comparison, so that colour and digits agree: 99.04 with
  // one decimal counts as 99.0 and does not exceed a limit of 99.
  if (mi.roughVal != -1) mi.roughVal = RoundToNks(mi.roughVal, nks);
  double warn = s.realLeqWarn, limit = s.realLeqLimit;
  if (id == 1 || id == 6 || id == 9) {
    warn = s.realLeqKWarn;
    limit = s.realLeqKLimit;
  } else if (id == 16 || id == 17 || id == 18) {
    warn = s.realPeakWarn;
    limit = s.realPeakLimit;
  }
  mi.brushId = CalcBrushId(warn, limit, mi.roughVal, s.blinkMode);
  return mi;
}

// Captions don't depend on hasResults, so a field keeps its caption while its value is still the
// placeholder. An unknown id gives an empty string.
QString DisplayValueLabel(int id, bool running, const TDisplaySnapshot& s) {
  const int lang = s.lang;
  const TPresetMessung& m1 = s.preset.messungen[0];
  const TPresetMessung& m2 = s.preset.messungen[1];
  const TPresetMessung& m3 = s.preset.messungen[2];
  switch (id) {
    case 0: return Txt(120, s);
    case 1: {
      QString t = LeqDurationText(m2.Filter, m2.Dauer, false, lang);
      // While a measurement fills the short-term Leq's first window, the seconds it holds so far;
      // before a measurement there are none to tell.
      if (running && s.leqKSeconds < m2.Dauer)
        t += QStringLiteral(" (") + QString::number(s.leqKSeconds) + Txt(124, s);
      return t;
    }
    case 2: {
      QString t = LeqDurationText(m1.Filter, m1.Dauer, true, lang);
      // Truncated, not rounded, so that 100% appears only once the period is full: a share of
      // 0.999 reads 99%. The clamp holds a longer run at 100%.
      if (running && m1.Dauer != -2)
        t += Txt(123, s) + QString::number(Trunc(std::clamp(s.leqShare, 0.0, 1.0) * 100.0)) + QLatin1Char('%');
      return t;
    }
    case 3: {
      // The field shows the share of the limit's dose that the period has taken so far (the
      // time not yet elapsed counted as silence); its caption calls it the dose and the period's
      // progress the time elapsed, so that "533%" under "Current: 9%" no longer reads as two
      // answers to one question.
      const bool german = lang == kLangGerman;
      QString t = (german ? QStringLiteral("Dosis ") : QStringLiteral("Dose ")) +
                  LeqDurationText(m1.Filter, m1.Dauer, false, lang);
      if (running && m1.Dauer != -2)
        t += (german ? QStringLiteral(", verstrichen: ") : QStringLiteral(", elapsed: ")) +
             QString::number(Trunc(std::clamp(s.leqShare, 0.0, 1.0) * 100.0)) + QLatin1Char('%');
      return t;
    }
    case 4: return Txt(126, s) + LeqDefinitionText(m1, false, lang) + QLatin1Char(')');
    case 5: return Txt(126, s) + LeqDefinitionText(m2, false, lang) + QLatin1Char(')');
    case 6: return WithArg(Txt(127, s), LeqDefinitionText(m2, false, lang));
    case 7: {
      QString t = m1.Dauer == -2 ? Txt(128, s) + LeqDurationText(m1.Filter, -2, false, lang)
                                 : WithArg(Txt(127, s), LeqDefinitionText(m1, false, lang));
      if (running) t += QStringLiteral(": ") + DateTimeText(s.maxLeqTime);
      return t;
    }
    case 8: return Txt(131, s) + LeqDefinitionText(m1, false, lang) + QLatin1Char(')');
    case 9: return Txt(131, s) + LeqDefinitionText(m2, false, lang) + QLatin1Char(')');
    case 10: return Txt(133, s) + LeqDefinitionText(m1, false, lang) + QLatin1Char(')');
    case 11: return Txt(133, s) + LeqDefinitionText(m2, false, lang) + QLatin1Char(')');
    case 12: return LeqDurationText(m1.Filter, 7200, false, lang);
    case 13: return WithArg(Txt(135, s), FilterLetter(m1.Filter));
    case 14: return WithArg(Txt(136, s), FilterLetter(m1.Filter));
    case 15: return LeqTypeText(m1.Filter) + QLatin1Char(' ') + Txt(823, s);
    case 16: {
      QString t = LevelDefinitionText(m3);
      if (s.peakCorrection > 0) t += QStringLiteral(" (") + Txt(60, s) + QLatin1Char(')');
      return t;
    }
    case 17: {
      if (!s.isInterval) return QString();
      QString t =
          QStringLiteral("Max ") + LevelDefinitionText(m3) + QStringLiteral(" (") + Txt(1043, s) + QLatin1Char(')');
      // An unset time of 0 lies in 1899, so the year test keeps a meaningless clock time out of
      // the caption.
      if (running && YearOf(s.currentBlockPeakTime) > 2010)
        t += QLatin1Char(' ') + ClockText(s.currentBlockPeakTime, true);
      return t;
    }
    case 18: {
      QString t =
          QStringLiteral("Max ") + LevelDefinitionText(m3) + QStringLiteral(" (") + Txt(1044, s) + QLatin1Char(')');
      if (running && YearOf(s.maxPeakTime) > 2010) t += QLatin1Char(' ') + ClockText(s.maxPeakTime, true);
      return t;
    }
    case 19: return WithArg(Txt(135, s), FilterLetter(m3.Filter));
    case 20: return WithArg(Txt(136, s), FilterLetter(m3.Filter));
    case 101: return WithArg(Txt(136, s), FilterLetter(m1.Filter));
    case 102: return WithArg(Txt(138, s), FilterLetter(m1.Filter));
    case 103: return WithArg(Txt(138, s), FilterLetter(m3.Filter));
    case 201:
    case 202: return ShortDateText(s.now);
    default: return QString();
  }
}

std::int64_t ElapsedSeconds(TDateTime startTime, TDateTime now) {
  const std::int64_t ms = DateTimeToMs(now) - DateTimeToMs(startTime);
  // A start later than now, for example after the clock was set back, counts as 0. Part seconds
  // are dropped, so 1999 ms is 1.
  return ms > 0 ? ms / 1000 : 0;
}

QString SecondsToTimeText(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  // Hours don't wrap at a day: 90000 seconds give "25:00:00", and from 100 hours the field grows
  // wider.
  const std::int64_t h = seconds / 3600;
  const int m = static_cast<int>((seconds / 60) % 60);
  const int sec = static_cast<int>(seconds % 60);
  return QStringLiteral("%1:%2:%3").arg(h, 2, 10, QLatin1Char('0')).arg(TwoDigits(m), TwoDigits(sec));
}

QString GetElapsedTimeText(bool running, TDateTime startTime, TDateTime now) {
  if (!running) return QStringLiteral("00:00:00");
  return SecondsToTimeText(ElapsedSeconds(startTime, now));
}

QString GetRemainingTimeText(bool running, std::int32_t messDauerMin, TDateTime startTime, TDateTime now) {
  // Widened to 64 bits before multiplying, so that a large number of minutes cannot overflow. Zero
  // or less means no set duration and gives the placeholder.
  const std::int64_t d = static_cast<std::int64_t>(messDauerMin) * 60;
  if (d <= 0) return NoValueText();
  if (!running) return SecondsToTimeText(d);
  // Stops at zero once the duration is over. 90 minutes with 600 seconds elapsed leave 4800
  // seconds, shown as "01:20:00".
  return SecondsToTimeText(std::max<std::int64_t>(0, d - ElapsedSeconds(startTime, now)));
}

}  // namespace vx
