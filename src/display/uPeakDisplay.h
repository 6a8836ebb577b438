#pragma once
// The peak display's logic: the three peak values (current, block, measurement) as texts with
// their colour classes. The colour class resolves to the scheme's colours in both layouts, so the
// light and the dark layout agree on what looks fine.
#include <QString>

#include <climits>

#include "platform/uGeometry.h"

namespace vx {

// Colour class of a peak value in dB: 0 neutral below 1 (no value, "---", "CAL"), else 1 green,
// 2 above the warning level, 3 above the limit.
int PeakColorClass(double v, double warn, double limit);

struct TPeakValue {
  double value = 0;  // dB; 0 when there is none
  QString text;
};

class TPeakDisplayLogic {
 public:
  // The current peak of area 4. p is the linear peak of the measurement channel; a p of 0 or
  // below shows the last positive peak. peakCorrection > 0: the peak path is calibrated.
  TPeakValue CurrentPeak(double p, double peakCorrection, int nks);
  // The highest peak of the current block (area 5) and of the measurement (area 6), in dB.
  static TPeakValue BlockPeak(double b, int nks);
  static TPeakValue MaxPeak(double maxPeak, int nks);
  double oldPeak = 0;
};

// The test-signal controls of the loudest-position search, in the peak display's coordinates:
// the switch row (its switch the left part), the two level arrows and the level wedge. Computed
// from areas 6 and 7 of the display and the DPI scale; the drawing and the mouse share them.
struct TPinkNoiseRects {
  TRect taste;  // the switch, 2b wide
  TRect arrow;  // the two arrow squares, right in the switch row
  TRect vol;    // the level wedge
  TRect row;    // the whole switch row (the vertical extent the switch answers in)
};
TPinkNoiseRects LayoutPinkNoiseRects(const TRect& area6, const TRect& area7, double dpiScale);

// The output level after one step of the arrows or the repeat timer: tag 1 one dB down, 2 one dB
// up, clamped to -80..0.
int PinkNoiseLevelStep(int tag, int level);

// What a mouse event on the test-signal controls asks for. switchAnswer is the switch's answer
// for the point: 2 on, 1 off, 0 neither.
struct TPinkNoiseMouseResult {
  int switchTo = -1;    // 1 on, 0 off: post code 18 with it (then 45 with 7)
  int level = INT_MIN;  // a new level for code 19
  int timerTag = 0;     // 1 or 2: an arrow was pressed; the repeat timer starts in this direction
};
TPinkNoiseMouseResult PinkNoiseMouseAction(const TPinkNoiseRects& r, int switchAnswer, int x, int y, bool isDown,
                                           bool outputOn, bool outputRunning, int outLevelDB);

}  // namespace vx
