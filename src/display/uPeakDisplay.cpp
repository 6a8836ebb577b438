/*
 * Turns peaks into display values and handles the geometry and mouse input of the test-signal
 * controls. The linear current peak is converted to dB here, while block and measurement peaks
 * arrive in dB. The layout rectangles feed the mouse function, which changes nothing itself but
 * returns the requested switch state, level and timer direction.
 */
#include "display/uPeakDisplay.h"

#include <algorithm>
#include <cmath>

#include "common/uMainStrings.h"
#include "display/uDisplayValues.h"
#include "platform/uRound.h"

namespace vx {

int PeakColorClass(double v, double warn, double limit) {
  if (v < 1.0) return 0;
  // The limit is tested before the warning level, as a value above both must give 3. Both tests
  // are strict: with 130 and 135, a value of 135 is still class 2.
  if (v > limit) return 3;
  if (v > warn) return 2;
  return 1;
}

TPeakValue TPeakDisplayLogic::CurrentPeak(double p, double corr, int nks) {
  // Holds the last positive peak. Until one has arrived oldPeak is 0, and the test below keeps
  // log10 away from it.
  if (p > 0)
    oldPeak = p;
  else
    p = oldPeak;
  TPeakValue r;
  if (corr > 0) {
    // With corr 120 and p 0.1 this gives 120 - 20 = 100 dB.
    r.value = p > 0 ? corr + 20.0 * std::log10(p) : 0.0;
    r.text = r.value > 0 ? FormatFixed(r.value, nks) : NoValueText();
  } else {
    r.value = 0;
    r.text = QStringLiteral("CAL");
  }
  return r;
}

TPeakValue TPeakDisplayLogic::BlockPeak(double b, int nks) { return {b, b > 0 ? FormatFixed(b, nks) : NoValueText()}; }

TPeakValue TPeakDisplayLogic::MaxPeak(double m, int nks) { return {m, m > 0 ? FormatFixed(m, nks) : NoValueText()}; }

TPinkNoiseRects LayoutPinkNoiseRects(const TRect& a6, const TRect& a7, double sc) {
  const int a = Round32(17.5 * sc), b = Round32(24 * sc), c = Round32(a6.Height() * 0.3);
  TPinkNoiseRects r;
  // Stacked upwards from the bottom of a7. With sc 2, a is 35 and b 48; a bottom of 400 and a c of
  // 30 put vol at 335..365 and taste at 252..300.
  r.vol.Bottom = a7.Bottom - a;
  r.vol.Top = r.vol.Bottom - c;
  r.taste.Bottom = r.vol.Top - a;
  r.taste.Top = r.taste.Bottom - b;
  r.taste.Left = a7.Left + a;
  r.taste.Right = a7.Right - a;
  r.vol.Left = r.taste.Left;
  r.vol.Right = r.taste.Right;
  // row and arrow need the full width, so both are taken before taste is narrowed to the switch.
  r.row = r.taste;
  r.arrow = {r.taste.Right - 2 * b, r.taste.Top, r.taste.Right, r.taste.Top + b};
  r.taste.Right = r.taste.Left + 2 * b;
  return r;
}

int PinkNoiseLevelStep(int tag, int level) {
  if (tag == 1) level -= 1;
  if (tag == 2) level += 1;
  return std::clamp(level, -80, 0);
}

TPinkNoiseMouseResult PinkNoiseMouseAction(const TPinkNoiseRects& r, int answer, int x, int y, bool isDown,
                                           bool outputOn, bool outputRunning, int outLevelDB) {
  TPinkNoiseMouseResult res;
  if (y >= r.row.Top && y <= r.row.Bottom) {
    if (answer == 2 || answer == 1) {
      const bool on = answer == 2;
      if (on != outputOn && outputRunning) res.switchTo = on ? 1 : 0;
    }
    if (x >= r.arrow.Left && x <= r.arrow.Right) {
      // A few pixels around the middle belong to neither arrow: for 100..148 c is 124, and x from
      // 123 to 126 does nothing.
      const int c = (r.arrow.Left + r.arrow.Right) / 2;
      int tag = 0;
      if (x < c - 1) tag = 1;
      if (x > c + 2) tag = 2;
      if (tag != 0) {
        const int level = PinkNoiseLevelStep(tag, outLevelDB);
        if (level != outLevelDB) {
          res.level = level;
          res.timerTag = tag;
        }
      }
    }
  }
  // The width test also protects the division below. Left edge, middle and right edge map to -80,
  // -40 and 0; a press beside the wedge moves one dB.
  if (isDown && y >= r.vol.Top && y <= r.vol.Bottom && r.vol.Width() > 0) {
    int level = outLevelDB;
    if (x < r.vol.Left)
      level -= 1;
    else if (x > r.vol.Right)
      level += 1;
    else
      level = static_cast<int>(Round(static_cast<double>(x - r.vol.Left) / r.vol.Width() * 80.0 - 80.0));
    level = std::clamp(level, -80, 0);
    if (level != outLevelDB) res.level = level;
  }
  return res;
}

}  // namespace vx
