#include "calibration/uIKal.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>

#include "calibration/uApplyCalibration.h"
#include "common/uMainStrings.h"
#include "common/uTasteVX.h"
#include "common/uVXTools.h"
#include "data/uDaten.h"
#include "platform/uRound.h"
#include "settings/uVXPreset.h"

namespace vx {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A time the calendar can show (years 1 to 9999).
bool ShowableTime(TDateTime t) { return std::isfinite(t) && t > -693594.0 && t < 2958466.0; }

QString WithNumber(int textId, int n) { return GetUiText(textId).replace(QLatin1String("%s"), QString::number(n)); }

int ButtonWidth(double sf, const std::array<int, 3>& captionWidths) {
  const int widest = *std::max_element(captionWidths.begin(), captionWidths.end());
  return ButtonRectForTextWidth(sf, 0, widest).Width();
}

}  // namespace

QString CheckDateText(TDateTime t) {
  if (!ShowableTime(t)) return NoValueText();
  int y, mo, d;
  DecodeDate(t, y, mo, d);
  return QLocale().toString(QDate(y, mo, d), QLocale::ShortFormat);
}

QString CheckTimeText(TDateTime t) {
  if (!ShowableTime(t)) return NoValueText();
  int h, mi, s, ms;
  DecodeTime(t, h, mi, s, ms);
  const QLocale locale;
  return locale.toString(QTime(h, mi, s), LongTimeFormat(locale));
}

// ---------------------------------------------------------------------------------------------
// The pre-start check

int CalibrationAge(TDateTime calTime, TDateTime now, bool kalAb) {
  // A time of 0 is "never calibrated"; a cleared calibration holds -1: neither is a calibration.
  if (!(calTime > 0)) return 2;
  if (kalAb && DaysBetween(now, calTime) >= 1) return 1;
  return 0;
}

QString CalCheckFileLine(int fileCheckResult) {
  switch (fileCheckResult) {
    case 0: return GetUiText(833) + QStringLiteral(": ");
    case 1:
    case 2: return GetUiText(916);
    default: return QString();
  }
}

int CalCheckStartResult(int fileCheckResult) { return fileCheckResult == 0 ? kKalStart : kKalCancel; }

TCalCheckContent BuildCalibrationCheck(const TDaten& d, const TVXPreset& preset, const QString& presetText,
                                       TDateTime calTime, int fileCheckResult, TDateTime now) {
  TCalCheckContent c;
  c.fileCheckResult = fileCheckResult;
  c.fileName = d.GetSaveName();

  c.loc << d.GetVeranstaltung();
  c.loc << d.GetPLZ() + QLatin1Char(' ') + d.GetORT() + QStringLiteral(", ") + d.GetAdresse();

  c.mode << GetUiText(161) + QStringLiteral(": ") + presetText;
  if (!preset.vor.isEmpty()) c.mode << preset.vor;
  c.mode << QString();
  bool first = true;
  for (std::size_t i = 0; i < 3; ++i) {
    const TPresetMessung& m = preset.messungen[i];
    if (m.Status != 2) continue;
    if (!first) c.mode << QString();
    first = false;
    const QString unit = i == 0 ? DbUnitText(m.Filter) : QStringLiteral(" dB");
    c.mode << (i == 2 ? LevelDefinitionText(m) : LeqDefinitionText(m, true, GetUiLanguage()));
    c.mode << GetUiText(163) + QStringLiteral("  ") + QString::number(Round32(m.Rot)) + unit;
    c.mode << GetUiText(164) + QString::number(Round32(m.Gelb)) + unit;
  }

  c.warnMode = CalibrationAge(calTime, now, preset.kalAb);
  c.showRight = fileCheckResult == 0;
  switch (c.warnMode) {
    case 2:
      c.error << GetUiText(28) << GetUiText(29);
      c.showRight = false;
      c.doItText = GetUiText(270);
      c.showMiddle = true;
      break;
    case 1:
      c.error << GetUiText(30) + CheckDateText(calTime) + GetUiText(31) + CheckTimeText(calTime) << GetUiText(32);
      c.doItText = GetUiText(270);
      c.showMiddle = true;
      break;
    default:
      c.doItText = GetUiText(316);
      c.showMiddle = false;
      break;
  }
  return c;
}

TiKalLayout LayoutTiKal(double sf, const TCalCheckContent& c, const std::array<int, 3>& captionWidths,
                        const TCheckTextMeasure& measure) {
  TiKalLayout l;
  l.sf = sf;
  l.space = Round32(16 * sf);
  const int sp = l.space;
  l.buttonWidth = ButtonWidth(sf, captionWidths);
  l.buttonHeight = Round32(33 * sf);
  l.clientWidth = 4 * sp + 3 * l.buttonWidth;
  const int right = l.clientWidth - sp;
  const int badge = Round32(32 * sf);
  l.badge = Bounds(right - badge, sp, badge, badge);

  const auto block = [&](const QStringList& lines, int top, int width, bool bold) {
    if (lines.isEmpty()) return Rect(sp, top, sp + width, top);
    const TSize s = measure(lines.join(kCrLf), width, bold, true);
    return Rect(sp, top, sp + width, top + s.cy);
  };
  // The location block leaves the badge free; the blocks below it use the whole width.
  l.rLoc = block(c.loc, sp, std::max(1, l.badge.Left - sp / 2 - sp), false);
  l.rLoc.Bottom = std::max(l.rLoc.Bottom, l.badge.Bottom);
  l.rMode = block(c.mode, l.rLoc.Bottom + sp, right - sp, false);

  const int fileTop = l.rMode.Bottom + sp;
  const QString ds = CalCheckFileLine(c.fileCheckResult);
  const TSize line = measure(QStringLiteral("Ag"), right - sp, false, false);
  const TSize dsSize = ds.isEmpty() ? TSize{0, 0} : measure(ds, right - sp, false, false);
  l.rFile = Rect(sp, fileTop, sp + std::min(dsSize.cx, right - sp), fileTop + (ds.isEmpty() ? 0 : line.cy));
  l.dInfoR = c.fileCheckResult == 0 ? Rect(l.rFile.Right, fileTop, right, fileTop + line.cy)
                                    : Rect(l.rFile.Right, fileTop, l.rFile.Right, fileTop);
  int bottom = std::max(l.rFile.Bottom, l.dInfoR.Bottom);
  if (!c.error.isEmpty()) {
    l.rError = block(c.error, bottom + sp, right - sp, true);
    bottom = l.rError.Bottom;
  } else {
    l.rError = Rect(sp, bottom, sp, bottom);
  }
  l.main = Rect(0, 0, l.clientWidth, bottom + sp);

  // The button row: 2 x space + a button high, below a space.
  const int rowTop = l.main.Bottom + sp;
  const int y = rowTop + sp;
  l.buttons[0] = Bounds(sp, y, l.buttonWidth, l.buttonHeight);
  l.buttons[1] = Bounds((l.clientWidth - l.buttonWidth) / 2, y, l.buttonWidth, l.buttonHeight);
  l.buttons[2] = Bounds(right - l.buttonWidth, y, l.buttonWidth, l.buttonHeight);
  l.clientHeight = rowTop + 2 * sp + l.buttonHeight;
  return l;
}

int TiKalClickResult(const TiKalLayout& l, const TCalCheckContent& c, int x, int y) {
  if (!c.error.isEmpty() && l.rError.Contains(x, y)) return kKalCalibrate;
  if (l.rMode.Contains(x, y)) return kKalEditDefinition;
  if (l.rLoc.Contains(x, y)) return kKalEditReport;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The max-level window

QString MaxLevelHeader(double maxLevel) {
  return GetUiText(176) + QString::number(Round32(maxLevel)) + QStringLiteral("dB.");
}

QString MaxLevelText(double maxLevel) {
  return GetUiText(maxLevel < 110 ? 177 : 178) + kCrLf + GetUiText(179) + kCrLf + GetUiText(180) + kCrLf + kCrLf +
         GetUiText(181);
}

TiLevelLayout LayoutTiLevel(double sf, const QString& header, const QString& text,
                            const std::array<int, 3>& captionWidths, const TCheckTextMeasure& measure) {
  TiLevelLayout l;
  l.sf = sf;
  l.space = Round32(16 * sf);
  const int sp = l.space;
  l.buttonWidth = ButtonWidth(sf, captionWidths);
  l.buttonHeight = Round32(33 * sf);
  l.clientWidth = 3 * l.buttonWidth + 4 * sp;
  const int right = l.clientWidth - sp;
  const int badge = Round32(32 * sf);
  l.badge = Bounds(right - badge, sp, badge, badge);
  const int headerWidth = std::max(1, l.badge.Left - sp / 2 - sp);
  const TSize h = measure(header, headerWidth, true, true);
  l.header = Rect(sp, sp, sp + headerWidth, sp + h.cy);
  const int textTop = std::max(l.header.Bottom, l.badge.Bottom) + sp / 2;
  const TSize t = measure(text, right - sp, false, true);
  l.text = Rect(sp, textTop, right, textTop + t.cy);
  l.memo = Rect(sp, l.text.Bottom + sp, right, l.text.Bottom + sp + Round32(75 * sf));
  const int y = l.memo.Bottom + sp;
  l.buttons[0] = Bounds(sp, y, l.buttonWidth, l.buttonHeight);
  l.buttons[1] = Bounds((l.clientWidth - l.buttonWidth) / 2, y, l.buttonWidth, l.buttonHeight);
  l.buttons[2] = Bounds(right - l.buttonWidth, y, l.buttonWidth, l.buttonHeight);
  l.clientHeight = y + l.buttonHeight + sp;
  return l;
}

// ---------------------------------------------------------------------------------------------
// The reminder at program start

int ReminderDays(TDateTime now, TDateTime date) {
  const double d = now - date;
  if (!std::isfinite(d)) return 2147483647;
  return static_cast<int>(std::clamp<double>(std::nearbyint(d), -2147483647.0, 2147483647.0));
}

QString CalibrationReminderText(const TReminderInput& in) {
  QString text;
  bool skipVerification = false;
  if (in.kalErinnern && in.kalTime > 100) {
    const int d = ReminderDays(in.now, in.kalTime);
    if (d >= in.kalIntervall) {
      if (d <= 5000) {
        text = WithNumber(1089, d) + kCrLf + GetUiText(165) + CheckDateText(in.kalTime) + kCrLf + GetUiText(1093) +
               QStringLiteral(": ") + CheckDateText(in.kalTime + in.kalIntervall);
      } else {
        text = GetUiText(28);
        skipVerification = true;
      }
    }
  }
  if (in.offErinnern && !skipVerification) {
    const TDateTime ref = std::max({in.offTimeVor, in.offTimeNach, in.kalTime});
    const int d = ReminderDays(in.now, ref);
    if (d >= in.offIntervall) {
      if (!text.isEmpty()) text += kCrLf + kCrLf;
      if (d > 4999)
        text += GetUiText(1091);
      else
        text += WithNumber(1090, d) + kCrLf + GetUiText(1094) + QStringLiteral(": ") + CheckDateText(ref) + kCrLf +
                GetUiText(1092) + QStringLiteral(": ") + CheckDateText(ref + in.offIntervall);
    }
  }
  return text;
}

}  // namespace vx
