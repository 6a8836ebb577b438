#pragma once
// The painted on/off switch: a stadium-shaped track with a round knob, drawn on a bitmap, and the
// hit test of its off (left) and on (right) halves. Its geometry is recomputed lazily at the
// next drawing or hit test after a change of size or position.
#include "common/uVxDrawCommon.h"

namespace vx {

class TSchalter {
 public:
  TSchalter() = default;
  virtual ~TSchalter() = default;

  void SetSizeAndPos(int w, int h, TPoint pos);
  void SetSize(int w, int h);
  void SetPos(TPoint pos);
  bool SetEnabled(bool enabled);  // true when the state changed
  bool GetIsEnabled() const { return isEnabled; }
  void SetColors(TColor32 cOff, TColor32 cOn) {
    clOff = cOff;
    clOn = cOn;
  }
  int GetCenterY() const { return myCenter.Y; }
  int GetWidth() const { return myB; }
  int GetHeight() const { return myH; }
  bool IsOff(int x, int y);
  bool IsOn(int x, int y);
  TRect BoundsRect();
  TRect OffRect() {
    UpdateRects();
    return rOff;
  }
  TRect OnRect() {
    UpdateRects();
    return rOn;
  }

 protected:
  void UpdateRects();

  TColor32 clOn = 0xFF007F00u;
  TColor32 clOff = 0xFFFF0000u;
  TPoint myCenter;
  int myB = 0;
  int myH = 0;
  TRect rOn;
  TRect rOff;
  double dx = 0;
  double dy = 0;
  bool newRects = false;
  bool isEnabled = true;
};

// The horizontal switch: its height is 17/33 of its width.
class TSchalterH : public TSchalter {
 public:
  void SetWidth(int newWidth);
  // isLeft: the knob stands at the left, the off position.
  void DrawSwitch(TBitmap32& wo, bool isLeft);
};

}  // namespace vx
