/*
 * Keeps the ticks and enabled states of the basic settings' boxes and computes where they stand.
 * SetAll loads a set of values through the single setters, the Click methods apply the user's
 * input, and GetAll gathers the values again. The number of microphones governs the level-meter
 * boxes, and the password box governs the force box. The level-meter and precision ticks are
 * derived from vuMode and myPrecisionLatch. GrundeinstellungLayout is independent of this state
 * and works from sizes alone.
 */
#include "settings/uGrundeinstellung.h"

#include <algorithm>

#include "platform/uRound.h"

namespace vx {

TGrundeinstellungLogic::TGrundeinstellungLogic() {
  CheckOne.SetLabel(481);
  CheckTwo.SetLabel(482);
  CheckVu0.SetLabel(483);
  CheckVu1.SetLabel(484);
  CheckVu2.SetLabel(485);
  CheckPW.SetLabel(1003);
  CheckPwForce.SetLabel(1004);
  CheckClass2.SetLabel(1075);
  CheckClass1.SetLabel(1074);
  CheckClassOff.SetLabel(1081);
  CheckCalStart.SetLabel(1077);
  CheckOffStart.SetLabel(1078);
  // Both reminder boxes carry the same text; the header above each block tells them apart.
  CheckEKal.SetLabel(1082);
  CheckEoff.SetLabel(1082);
  CheckOne.SetStatus(true, true);
  CheckTwo.SetStatus(false, true);
  // With one microphone the level meter shows the measurement on the left: the boxes start
  // disabled, the first one ticked.
  CheckVu0.SetStatus(true, false);
  CheckVu1.SetStatus(false, false);
  CheckVu2.SetStatus(false, false);
  CheckPW.SetStatus(false, true);
  CheckPwForce.SetStatus(false, false);
  CheckClass2.SetStatus(false, true);
  CheckClass1.SetStatus(false, true);
  CheckClassOff.SetStatus(true, true);
  for (TSelBox* b : {&CheckCalStart, &CheckOffStart, &CheckEKal, &CheckEoff}) b->SetStatus(false, true);
}

// Enables the three boxes and ticks the one that matches vuMode; a mode equal to none of the
// constants leaves them all unticked.
void TGrundeinstellungLogic::TickVu() {
  CheckVu0.SetStatus(vuMode == kVuLeftMeasurement, true);
  CheckVu1.SetStatus(vuMode == kVuLeftReference, true);
  CheckVu2.SetStatus(vuMode == kVuByInput, true);
}

// CheckOne is the master: the second box and mAnzahl are derived from it, so callers set CheckOne
// first. With one microphone vuMode is left alone, and its choice returns through TickVu when the
// second one is switched on.
void TGrundeinstellungLogic::SyncMics() {
  const bool one = CheckOne.GetIsSelected();
  CheckTwo.SetStatus(!one, CheckTwo.GetIsEnabled());
  mAnzahl = one ? 1 : 2;
  if (one) {
    // Disabled boxes keep the ticks they show.
    for (TSelBox* b : {&CheckVu0, &CheckVu1, &CheckVu2}) b->SetEnable(false);
  } else {
    TickVu();
  }
}

void TGrundeinstellungLogic::SetMikroanzahl(std::int32_t n, bool userSelectEnabled) {
  // Any other number is ignored and the present choice stays.
  if (n != 1 && n != 2) return;
  CheckOne.SetStatus(n == 1, userSelectEnabled);
  CheckTwo.SetStatus(n == 2, userSelectEnabled);
  SyncMics();
}

// The two boxes act as a pair of radio buttons: a click on the ticked one leaves it ticked and
// returns false, as the number does not change.
bool TGrundeinstellungLogic::ClickCheckOne() {
  if (!CheckOne.GetIsEnabled()) return false;
  CheckOne.SetStatus(true, true);
  const std::int32_t before = mAnzahl;
  SyncMics();
  return before != mAnzahl;
}

bool TGrundeinstellungLogic::ClickCheckTwo() {
  if (!CheckTwo.GetIsEnabled()) return false;
  // Unticking the first box is enough; SyncMics then ticks the second and sets the number to 2.
  CheckOne.SetStatus(false, true);
  const std::int32_t before = mAnzahl;
  SyncMics();
  return before != mAnzahl;
}

// The mode is kept even while the boxes are disabled, but the ticks follow only when they are
// enabled.
void TGrundeinstellungLogic::SetVuAssign(std::int32_t mode) {
  vuMode = mode;
  if (CheckVu0.GetIsEnabled()) TickVu();
}

bool TGrundeinstellungLogic::ClickVu(std::int32_t mode) {
  // Any mode other than the two named here falls to the third box.
  TSelBox& box = mode == kVuLeftMeasurement ? CheckVu0 : mode == kVuLeftReference ? CheckVu1 : CheckVu2;
  if (!box.GetIsEnabled()) return false;
  // An unticked box counts as a change even if vuMode already holds this mode, because TickVu then
  // alters what is shown.
  const bool changed = mode != vuMode || !box.GetIsSelected();
  vuMode = mode;
  TickVu();
  return changed;
}

void TGrundeinstellungLogic::SetUsePw(bool useIt) {
  CheckPW.SetStatus(useIt, true);
  // Forcing the password makes sense only while one is used, so the box follows the password box
  // here and in ClickPW.
  CheckPwForce.SetEnable(useIt);
}

void TGrundeinstellungLogic::SetForcePw(bool forceIt) { CheckPwForce.SetSelected(forceIt); }

bool TGrundeinstellungLogic::ClickPW() {
  CheckPW.DoClick();
  CheckPwForce.SetEnable(CheckPW.GetIsSelected());
  return true;
}

bool TGrundeinstellungLogic::ClickPwForce() { return CheckPwForce.DoClick(); }

// Zero and negative values all count as off, so -1 ticks CheckClassOff; a value above 2 ticks none
// of the three.
void TGrundeinstellungLogic::TickPrecision() {
  CheckClass2.SetSelected(myPrecisionLatch == 2);
  CheckClass1.SetSelected(myPrecisionLatch == 1);
  CheckClassOff.SetSelected(myPrecisionLatch <= 0);
}

void TGrundeinstellungLogic::SetPrecision(std::int32_t p) {
  myPrecisionLatch = p;
  TickPrecision();
}

bool TGrundeinstellungLogic::ClickPrecision(std::int32_t p) {
  const bool changed = p != myPrecisionLatch;
  myPrecisionLatch = p;
  TickPrecision();
  return changed;
}

std::int32_t TGrundeinstellungLogic::ClampIntervallK(std::int32_t v) {
  return std::clamp(v, kKalIntervallMin, kKalIntervallMax);
}

std::int32_t TGrundeinstellungLogic::ClampIntervallO(std::int32_t v) {
  return std::clamp(v, kOffIntervallMin, kOffIntervallMax);
}

// Both setters store the clamped value, so an interval beyond its limits becomes the nearest
// limit.
void TGrundeinstellungLogic::SetIntervallK(std::int32_t v) { intervallK_ = ClampIntervallK(v); }
void TGrundeinstellungLogic::SetIntervallO(std::int32_t v) { intervallO_ = ClampIntervallO(v); }

void TGrundeinstellungLogic::SetAll(const TBasicSettings& v) {
  // Must come before SetMikroanzahl: when two microphones become one, the boxes take the new
  // mode's tick while still enabled. In the other order they would be disabled first and keep the
  // old tick.
  SetVuAssign(v.vuAssign);
  SetMikroanzahl(v.mikroAnzahl, true);
  SetUsePw(v.usePw);
  SetForcePw(v.forcePw);
  SetPrecision(v.precision);
  SetEKal(v.eKal);
  SetEOff(v.eOff);
  SetIntervallO(v.intervallO);
  SetIntervallK(v.intervallK);
  SetSKal(v.sKal);
  SetSOff(v.sOff);
}

TBasicSettings TGrundeinstellungLogic::GetAll() const {
  TBasicSettings v;
  v.mikroAnzahl = GetMikroanzahl();
  v.vuAssign = GetVuAssign();
  v.usePw = GetUsePw();
  v.forcePw = GetForcePw();
  v.precision = GetPrecision();
  v.eKal = GetEKal();
  v.eOff = GetEOff();
  v.sKal = GetSKal();
  v.sOff = GetSOff();
  v.intervallK = GetIntervallK();
  v.intervallO = GetIntervallO();
  return v;
}

// Builds two columns of equal width from the top down, then sets the buttons below the longer one.
// The button sizes are used as given; the fixed measures are multiplied by scale.
TGrundeinstellungLayout GrundeinstellungLayout(double scale, std::int32_t buttonWidth, std::int32_t buttonHeight,
                                               std::int32_t widestBox) {
  TGrundeinstellungLayout l;
  const auto S = [scale](double v) { return Round32(v * scale); };
  l.margin = S(16);
  l.gap = S(7);
  // Both columns take the width of the widest box, so its caption fits in either.
  l.rowWidth = std::max(S(320), widestBox);
  l.rowHeight = S(25);
  const int m = l.margin, g = l.gap, w = l.rowWidth, h = l.rowHeight;
  // At scale 1 with no box wider than 320, the right column starts at 16 + 320 + 16 = 352 and
  // clientWidth becomes 352 + 320 + 16 = 688.
  const int leftX = m, rightX = m + w + m;
  // One column: each row below the last; a header has twice the gap above it (none above the first).
  struct Column {
    int x, y, w, h, g;
    TRect Row(bool header = false) {
      // y already lies one gap below the last row, so adding g makes the double gap.
      if (header && y > 0) y += g;
      const TRect r{x, y, x + w, y + h};
      y = r.Bottom + g;
      return r;
    }
  };
  Column left{leftX, m, w, h, g}, right{rightX, m, w, h, g};
  // The first headers sit at the top margin.
  l.hMics = TRect{leftX, m, leftX + w, m + h};
  left.y = l.hMics.Bottom + g;
  l.hPw = TRect{rightX, m, rightX + w, m + h};
  right.y = l.hPw.Bottom + g;
  // At scale 1 the first header spans 16 to 41, checkOne 48 to 73 and checkTwo 80 to 105; y is
  // then 112 and the next header starts at 119.
  l.checkOne = left.Row();
  l.checkTwo = left.Row();
  l.checkPW = right.Row();
  l.checkPwForce = right.Row();
  // The level-meter and the precision boxes stand level with each other.
  l.hVu = left.Row(true);
  // Level with hVu only because both columns have had the same rows so far; an extra row in one
  // would shift everything below it.
  l.hPrecision = right.Row(true);
  l.checkVu0 = left.Row();
  l.checkVu1 = left.Row();
  l.checkVu2 = left.Row();
  l.class2 = right.Row();
  l.class1 = right.Row();
  l.classOff = right.Row();
  // Calibration and verification: header, the before-measurement box, the interval label, the
  // spin edit with "Days" to its right, the reminder box.
  const auto block = [&](Column& c, TRect& header, TRect& start, TRect& label, TRect& spin, TRect& days,
                         TRect& remind) {
    header = c.Row(true);
    start = c.Row();
    label = c.Row();
    // One row is shared by two controls: at scale 1 the spin edit takes its first 80 pixels and
    // the days label runs from 88 to the right end.
    const TRect row = c.Row();
    spin = TRect{row.Left, row.Top, row.Left + S(80), row.Bottom};
    days = TRect{spin.Right + S(8), row.Top, row.Right, row.Bottom};
    remind = c.Row();
  };
  block(left, l.hKal, l.calStart, l.kalLabel, l.seKal, l.kalDays, l.eKal);
  block(right, l.hOff, l.offStart, l.offLabel, l.seOff, l.offDays, l.eOff);
  // Measured from the lower of the two columns, so the buttons stay clear of both even if one
  // grows.
  const int buttonTop = std::max(l.eKal.Bottom, l.eOff.Bottom) + m;
  l.clientWidth = rightX + w + m;
  l.pbCancel = TRect{m, buttonTop, m + buttonWidth, buttonTop + buttonHeight};
  // Placed from the right edge: with a clientWidth of 688 and a button 100 wide it spans 572 to
  // 672.
  l.pbApply = TRect{l.clientWidth - m - buttonWidth, buttonTop, l.clientWidth - m, buttonTop + buttonHeight};
  l.clientHeight = buttonTop + buttonHeight + m;
  return l;
}

}  // namespace vx
