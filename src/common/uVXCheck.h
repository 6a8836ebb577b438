#pragma once
// The painted check box of the dialogs: a filled circle with a label beside it. The object holds
// the state and the label; the owning form paints it into a paint-box buffer and repaints when an
// operation reports a change. States: 1 on, 2 off, 3 on and disabled, 4 off and disabled.
#include <QString>

#include "common/uVxDrawCommon.h"

namespace vx {

class TSelBox {
 public:
  TSelBox();

  bool SetStatus(bool isOn, bool isEnabled);
  bool SetSelected(bool isSelected);
  bool GetIsSelected() const { return myState == 1 || myState == 3; }
  bool GetIsEnabled() const { return myState == 1 || myState == 2; }
  bool SetEnable(bool isEnabled);
  bool DoClick();
  bool SetLabel(const QString& newLabel);
  bool SetLabel(int newLabelId);
  void SetVisible(bool showMe) { myVisible = showMe; }
  bool GetVisible() const { return myVisible; }
  int GetState() const { return myState; }
  QString GetLabel() const { return myLabel; }
  double GetScale() const { return myScale; }

  // Paints into the whole buffer: the stored label (dpiSf > 0 becomes the scale) ...
  void Paint(TBitmap32& wo, double dpiSf);
  // ... or the given label at a new scale ...
  void Paint(TBitmap32& wo, const QString& theLabel, double dpiSf);
  // ... or the given label at the stored scale.
  void Paint(TBitmap32& wo, const QString& theLabel);
  // Paints into target.
  void Paint(TBitmap32& wo, const TRect& target, double dpiSf, const QString& theLabel);

  // Label width in the buffer's current font + Round(23 x scale).
  int GetWidth(TBitmap32& wo, const QString& theLabel);
  // Sets the buffer's font height to Round(-12.375 x dpiSf) and the scale, then GetWidth (the
  // stored label when theLabel is empty).
  int GetWidth(TBitmap32& wo, const QString& theLabel, double dpiSf);

  // Where Paint puts the circle and the label's left edge in target at the stored scale.
  TFloatPoint CircleCenter(const TRect& target) const;
  double CircleDiameter() const { return 14 * myScale; }
  int LabelLeft(const TRect& target) const;

 private:
  int myState = 2;
  QString myLabel;
  double myScale = 1.0;
  bool myVisible = true;
};

}  // namespace vx
