/*
 * Turns plain input values into window contents, rectangles and texts, and keeps no state between
 * calls. For the pre-start window the contents come first, then the layout built from them; a
 * click is then matched against both, so the same contents must go to the layout and the click
 * test. Both layouts size a common frame from the widest caption, stack their blocks downwards
 * with heights the caller's measure function returns, and place the button row last, which fixes
 * the window height. The reminder text depends on day counts between dates.
 */
#include "calibration/uIKal.h"

#include <algorithm>
#include <cmath>

#include "calibration/uApplyCalibration.h"
#include "calibration/uCalLog.h"
#include "common/uMainStrings.h"
#include "common/uTasteVX.h"
#include "data/uDaten.h"
#include "platform/uRound.h"
#include "settings/uVXPreset.h"

namespace vx {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Puts n in place of every "%s" in the text; a text without the marker comes back unchanged.
QString WithNumber(int textId, int n) { return GetUiText(textId).replace(QLatin1String("%s"), QString::number(n)); }

// Everything follows from the scale and the widest caption. With sf 1 and a button width of 100,
// space is 16, the client width 4 * 16 + 3 * 100 = 364 and the badge starts at 364 - 16 - 32 =
// 316. clientHeight and the buttons stay unset until PlaceButtons.
void SetFrame(TCheckWindowFrame& f, double sf, const std::array<int, 3>& captionWidths) {
  f.sf = sf;
  f.space = Round32(16 * sf);
  const int widest = *std::max_element(captionWidths.begin(), captionWidths.end());
  f.buttonWidth = ButtonRectForTextWidth(sf, 0, widest).Width();
  f.buttonHeight = Round32(33 * sf);
  f.clientWidth = 4 * f.space + 3 * f.buttonWidth;
  const int badge = Round32(32 * sf);
  f.badge = Bounds(f.clientWidth - f.space - badge, f.space, badge, badge);
}

// The three buttons at the top y; the window ends bottomSpace below them.
void PlaceButtons(TCheckWindowFrame& f, int y, int bottomSpace) {
  const int sp = f.space, w = f.buttonWidth, h = f.buttonHeight;
  f.buttons[0] = Bounds(sp, y, w, h);
  // As the client width is 4 spaces and 3 buttons, the gaps come out equal: width 364, button 100
  // and space 16 give left edges 16, 132 and 248.
  f.buttons[1] = Bounds((f.clientWidth - w) / 2, y, w, h);
  f.buttons[2] = Bounds(f.clientWidth - sp - w, y, w, h);
  f.clientHeight = y + h + bottomSpace;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The pre-start check

int CalibrationAge(TDateTime calTime, TDateTime now, bool kalAb) {
  // A time of 0 is "never calibrated"; a cleared calibration holds -1: neither is a calibration.
  if (!(calTime > 0)) return 2;
  // Age counts only when the definition asks for it; without kalAb a calibration of any age gives
  // 0.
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
  // An empty entry is a blank line in the window; this one separates the heading from the
  // measurements.
  c.mode << QString();
  bool first = true;
  for (std::size_t i = 0; i < 3; ++i) {
    const TPresetMessung& m = preset.messungen[i];
    // Entries with another Status are left out, and first keeps the blank line strictly between
    // the listed ones.
    if (m.Status != 2) continue;
    if (!first) c.mode << QString();
    first = false;
    // The first entry's unit depends on its filter, while the other two are plain dB.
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
      // Overrides the file check: without a calibration there is no start button even if the file
      // is usable. An outdated calibration (case 1) warns but leaves the start possible.
      c.showRight = false;
      c.doItText = GetUiText(270);
      c.showMiddle = true;
      break;
    case 1:
      c.error << GetUiText(30) + CalDateText(calTime) + GetUiText(31) + CalTimeText(calTime) << GetUiText(32);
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
  SetFrame(l, sf, captionWidths);
  const int sp = l.space;
  const int right = l.clientWidth - sp;

  // Stacks a block at top with the full given width, whatever the text needs, so a click beside a
  // short line still hits the block. An empty list gives a rectangle of zero height and is not
  // measured.
  const auto block = [&](const QStringList& lines, int top, int width, bool bold) {
    if (lines.isEmpty()) return Rect(sp, top, sp + width, top);
    const TSize s = measure(lines.join(kCrLf), width, bold, true);
    return Rect(sp, top, sp + width, top + s.cy);
  };
  // The location block leaves the badge free; the blocks below it use the whole width.
  l.rLoc = block(c.loc, sp, std::max(1, l.badge.Left - sp / 2 - sp), false);
  // Stretched at least to the badge's lower edge, since the settings block below runs the full
  // width and would otherwise go under the badge.
  l.rLoc.Bottom = std::max(l.rLoc.Bottom, l.badge.Bottom);
  l.rMode = block(c.mode, l.rLoc.Bottom + sp, right - sp, false);

  const int fileTop = l.rMode.Bottom + sp;
  const QString ds = CalCheckFileLine(c.fileCheckResult);
  // Height of one line, taken from a sample so that it does not depend on the file line's own
  // text.
  const TSize line = measure(QStringLiteral("Ag"), right - sp, false, false);
  const TSize dsSize = ds.isEmpty() ? TSize{0, 0} : measure(ds, right - sp, false, false);
  l.rFile = Rect(sp, fileTop, sp + std::min(dsSize.cx, right - sp), fileTop + (ds.isEmpty() ? 0 : line.cy));
  // The file name gets what the file line leaves of the width; when the file check failed the
  // rectangle has no area.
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

  // The button row, 2 x space + a button high, a space below the text area.
  PlaceButtons(l, l.main.Bottom + 2 * sp, sp);
  return l;
}

// Clicks on the file line, the badge or the gaps return 0. The error block counts only when it has
// text.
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
  // The limit itself belongs to the second text: 109.9 picks 177, 110 picks 178.
  return GetUiText(maxLevel < 110 ? 177 : 178) + kCrLf + GetUiText(179) + kCrLf + GetUiText(180) + kCrLf + kCrLf +
         GetUiText(181);
}

TiLevelLayout LayoutTiLevel(double sf, const QString& header, const QString& text,
                            const std::array<int, 3>& captionWidths, const TCheckTextMeasure& measure) {
  TiLevelLayout l;
  SetFrame(l, sf, captionWidths);
  const int sp = l.space;
  const int right = l.clientWidth - sp;
  const int headerWidth = std::max(1, l.badge.Left - sp / 2 - sp);
  const TSize h = measure(header, headerWidth, true, true);
  l.header = Rect(sp, sp, sp + headerWidth, sp + h.cy);
  // Header and badge stand side by side, so the text starts below whichever reaches further down.
  const int textTop = std::max(l.header.Bottom, l.badge.Bottom) + sp / 2;
  const TSize t = measure(text, right - sp, false, true);
  l.text = Rect(sp, textTop, right, textTop + t.cy);
  l.memo = Rect(sp, l.text.Bottom + sp, right, l.text.Bottom + sp + Round32(75 * sf));
  PlaceButtons(l, l.memo.Bottom + sp, sp);
  return l;
}

// ---------------------------------------------------------------------------------------------
// The reminder at program start

int ReminderDays(TDateTime now, TDateTime date) {
  const double d = now - date;
  // A difference that is no finite number becomes the largest int, which the callers treat as long
  // overdue.
  if (!std::isfinite(d)) return 2147483647;
  // Clamped before the cast, because converting a double outside the int range is undefined.
  // nearbyint rounds halves to even by default, so 2.5 days give 2 and 3.5 give 4; a date in the
  // future gives a negative count.
  return static_cast<int>(std::clamp<double>(std::nearbyint(d), -2147483647.0, 2147483647.0));
}

QString CalibrationReminderText(const TReminderInput& in) {
  QString text;
  bool skipVerification = false;
  // Times up to 100, among them 0 and -1 for a missing calibration, raise no calibration reminder.
  if (in.kalErinnern && in.kalTime > 100) {
    const int d = ReminderDays(in.now, in.kalTime);
    // Due on the day itself: with an interval of 30, 29 days give nothing and 30 days give the
    // text. The due date is a plain sum, since a TDateTime counts in days.
    if (d >= in.kalIntervall) {
      if (d <= 5000) {
        text = WithNumber(1089, d) + kCrLf + GetUiText(165) + CalDateText(in.kalTime) + kCrLf + GetUiText(1093) +
               QStringLiteral(": ") + CalDateText(in.kalTime + in.kalIntervall);
      } else {
        text = GetUiText(28);
        // Such an age is reported as no calibration at all, and the verification part is then
        // dropped.
        skipVerification = true;
      }
    }
  }
  if (in.offErinnern && !skipVerification) {
    // A calibration counts as a verification too. With times 10, 12 and 15 and an interval of 7,
    // the count runs from 15 and the reminder appears from day 22.
    const TDateTime ref = std::max({in.offTimeVor, in.offTimeNach, in.kalTime});
    const int d = ReminderDays(in.now, ref);
    if (d >= in.offIntervall) {
      if (!text.isEmpty()) text += kCrLf + kCrLf;
      if (d > 4999)
        text += GetUiText(1091);
      else
        text += WithNumber(1090, d) + kCrLf + GetUiText(1094) + QStringLiteral(": ") + CalDateText(ref) + kCrLf +
                GetUiText(1092) + QStringLiteral(": ") + CalDateText(ref + in.offIntervall);
    }
  }
  return text;
}

}  // namespace vx
