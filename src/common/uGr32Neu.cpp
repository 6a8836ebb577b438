/*
 * Keeps the geometry of an on/off switch, tests points against its halves and paints it. The
 * setters for size and position store the values and mark the rectangles stale; UpdateRects then
 * derives both halves from them on demand. Hit tests, BoundsRect and DrawSwitch therefore call it
 * before they use rOff, rOn, dx or dy.
 */
#include "common/uGr32Neu.h"

#include "platform/uRound.h"

namespace vx {

namespace {
// All four edges count as inside, so a point on the shared centre column lies in both halves.
bool Inside(const TRect& r, int x, int y) { return x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom; }
}  // namespace

void TSchalter::SetSizeAndPos(int w, int h, TPoint pos) {
  if (w != myB || h != myH || !(pos == myCenter)) newRects = true;
  myB = w;
  myH = h;
  myCenter = pos;
}

void TSchalter::SetSize(int w, int h) {
  if (w != myB || h != myH) newRects = true;
  myB = w;
  myH = h;
}

void TSchalter::SetPos(TPoint pos) {
  if (!(pos == myCenter)) newRects = true;
  myCenter = pos;
}

bool TSchalter::SetEnabled(bool enabled) {
  const bool changed = enabled != isEnabled;
  isEnabled = enabled;
  return changed;
}

void TSchalter::UpdateRects() {
  if (!newRects) return;
  // dy is the radius of the round ends and dx the distance from the centre to each end's centre.
  // For 66 x 34 at (100, 50), dy = 17 and dx = 16, so rOff spans x 67..100 and rOn 100..133.
  dy = myH * 0.5;
  dx = myB * 0.5 - dy;
  const double cx = myCenter.X, cy = myCenter.Y;
  rOff = {Round32(cx - dx - dy), Round32(cy - dy), myCenter.X, Round32(cy + dy)};
  rOn = {myCenter.X, Round32(cy - dy), Round32(cx + dx + dy), Round32(cy + dy)};
  newRects = false;
}

bool TSchalter::IsOff(int x, int y) {
  UpdateRects();
  return isEnabled && Inside(rOff, x, y);
}

bool TSchalter::IsOn(int x, int y) {
  UpdateRects();
  return isEnabled && Inside(rOn, x, y);
}

TRect TSchalter::BoundsRect() {
  UpdateRects();
  return {rOff.Left, rOn.Top, rOn.Right, rOff.Bottom};
}

void TSchalterH::SetWidth(int newWidth) { SetSize(newWidth, Round32(newWidth * 0.5151515151515151)); }

void TSchalterH::DrawSwitch(TBitmap32& wo, bool isLeft) {
  UpdateRects();
  const double w = 2 * DpiScale;
  const TColor32 fill = !isEnabled ? Col32SwitchBack : (isLeft ? clOff : clOn);
  const double cx = myCenter.X, cy = myCenter.Y;
  constexpr double kPi = 3.14159265358979323846;
  auto c = CreateCanvas32(wo);
  SetCanvas32Colors(*c, Col32ControlFrame, fill, w);
  c->BeginPath();
  c->MoveTo(cx + dx, cy - dy);
  c->Arc({cx + dx, cy}, -kPi / 2, kPi / 2, dy);
  c->LineTo(cx - dx, cy + dy);
  c->Arc({cx - dx, cy}, kPi / 2, 3 * kPi / 2, dy);
  c->EndPath(true);
  SetCanvas32Colors(*c, Col32ControlFrame, Col32ControlFrame, w);
  c->Brush(0).Visible = isEnabled;
  // The radius is smaller than the track's by the line width w, so that the knob stays within the
  // frame.
  c->Circle({isLeft ? cx - dx : cx + dx, cy}, dy - w);
}

}  // namespace vx
