#pragma once
// The peak display's logic: the three peak values (current, block, measurement) as texts with
// their colour classes. The colour class resolves to the scheme's colours in both layouts, so the
// light and the dark layout agree on what looks fine.
#include <QString>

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

}  // namespace vx
