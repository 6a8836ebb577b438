/*
 * Keeps the state and label of a painted check box and draws both into a bitmap. The changing
 * calls report whether the state or label differs, so the caller knows when to paint again. Every
 * Paint overload ends in the one that takes a rectangle, and that one stores a positive dpiSf as
 * the scale. Circle position, label position and width all read this scale, so they fit the
 * drawing only after it has been set.
 */
#include "common/uVXCheck.h"

#include "common/uMainStrings.h"
#include "platform/uRound.h"

namespace vx {

TSelBox::TSelBox() : myScale(DpiScale) {}

bool TSelBox::SetStatus(bool isOn, bool isEnabled) {
  const int s = isEnabled ? (isOn ? 1 : 2) : (isOn ? 3 : 4);
  const bool changed = s != myState;
  myState = s;
  return changed;
}

bool TSelBox::SetSelected(bool isSelected) {
  if (!GetIsEnabled()) return false;
  return SetStatus(isSelected, true);
}

// A hidden box keeps its state. The selection survives the switch: 1 and 3 turn into each other,
// as do 2 and 4.
bool TSelBox::SetEnable(bool isEnabled) {
  if (!myVisible || isEnabled == GetIsEnabled()) return false;
  return SetStatus(GetIsSelected(), isEnabled);
}

bool TSelBox::DoClick() {
  if (!GetIsEnabled()) return false;
  myState = myState == 1 ? 2 : 1;
  return true;
}

bool TSelBox::SetLabel(const QString& newLabel) {
  const bool changed = newLabel.compare(myLabel, Qt::CaseInsensitive) != 0;
  myLabel = newLabel;
  return changed;
}

bool TSelBox::SetLabel(int newLabelId) { return SetLabel(GetUiText(newLabelId)); }

void TSelBox::Paint(TBitmap32& wo, double dpiSf) { Paint(wo, wo.BoundsRect(), dpiSf, myLabel); }
void TSelBox::Paint(TBitmap32& wo, const QString& theLabel, double dpiSf) {
  Paint(wo, wo.BoundsRect(), dpiSf, theLabel);
}
// -1 is not positive, so the stored scale stays in force.
void TSelBox::Paint(TBitmap32& wo, const QString& theLabel) { Paint(wo, wo.BoundsRect(), -1, theLabel); }

TFloatPoint TSelBox::CircleCenter(const TRect& target) const {
  return {target.Left + myScale + CircleDiameter() / 2, target.Top + target.Height() / 2.0};
}

int TSelBox::LabelLeft(const TRect& target) const {
  return Round32(target.Left + myScale + CircleDiameter() + 8 * myScale);
}

void TSelBox::Paint(TBitmap32& wo, const TRect& target, double dpiSf, const QString& theLabel) {
  if (dpiSf > 0) myScale = dpiSf;
  const double s = myScale;
  const QString label = theLabel.isEmpty() ? myLabel : theLabel;
  wo.BeginUpdate();
  // Filled even for a hidden box, so hiding and repainting erases what was there.
  wo.FillRectS(target, Col32Background);
  if (myVisible) {
    const TColor32 fill = GetIsSelected() ? Col32CheckOn : Col32CheckBack;
    wo.Font.Name = QStringLiteral("VERDANA");
    wo.Font.Height = Round32(-12.375 * s);
    wo.Font.Color = GetIsEnabled() ? ColText : ColTextDisabled;
    {
      auto c = CreateCanvas32(wo);
      SetCanvas32Colors(*c, Col32ControlFrame, fill, s);
      c->Circle(CircleCenter(target), CircleDiameter() / 2);
    }
    wo.TextRect({LabelLeft(target), target.Top, target.Right, target.Bottom},
                tfLeft | tfVCenter | tfSingleLine | tfEndEllipsis, label);
  }
  wo.EndUpdate();
}

// 23 is the label offset that LabelLeft uses at scale 1: 1 + 14 + 8.
int TSelBox::GetWidth(TBitmap32& wo, const QString& theLabel) { return wo.TextWidth(theLabel) + Round32(23 * myScale); }

int TSelBox::GetWidth(TBitmap32& wo, const QString& theLabel, double dpiSf) {
  wo.Font.Height = Round32(-12.375 * dpiSf);
  // Set before the call because the other overload multiplies 23 by it.
  myScale = dpiSf;
  return GetWidth(wo, theLabel.isEmpty() ? myLabel : theLabel);
}

}  // namespace vx
