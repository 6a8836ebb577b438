#pragma once
// The level meter's scale (27 segments from -0.5 dB down to -80 dB of full scale), the segment
// geometry of one or two bars, and which colour each segment takes for a peak and an RMS level.
// The painting only fills the rectangles with the colours decided here.
#include <QString>

#include <array>

#include "display/uDisplayLayout.h"

namespace vx {

constexpr int kVuSegments = 27;

// Threshold in dB and label of each segment, index 0 at the top.
extern const std::array<double, kVuSegments> kVuScaleDb;
const std::array<double, kVuSegments>& VuThresholds();  // linear 10^(dB/20)
const std::array<QString, kVuSegments>& VuLabels();     // "CLIP", "-6", ... (empty for every other)

struct TVuBars {
  std::array<TRect, kVuSegments> bar1{}, bar2{};
  int pitch = 0;
  bool twoBars = false;
};
// Segment rectangles inside the bar area: one bar over the full width, or two bars (45 % and from
// 55 %); the pitch is Floor(height / 27), each segment Round(0.3 x pitch) high.
TVuBars BuildVuBars(const TRect& area, bool twoBars);

// What a segment shows.
enum class TVuColor { Background, Mark, Red, Yellow, Green, DimGreen };

// Colours of one bar: the held peak lights the topmost segment it exceeds (red at 0, yellow 1..5,
// green below), below it the RMS rule (red at 0, yellow 1..3, green below); segments at or below
// the mark level (the correction measurement's minimum, linear; 0 for none) take the mark colour
// where unlit; a bar whose peak lies below the whole scale shows the bottom segment dim green.
std::array<TVuColor, kVuSegments> VuSegmentColors(double peak, double rms, double markLevel);

// The two bars' channels: bar 1 is on the left. refRight: the reference microphone is on the right.
struct TVuChannels {
  double peak1 = 0, rms1 = 0, peak2 = 0, rms2 = 0;  // channel 1 measurement, 2 reference
};
void VuBarLevels(const TVuChannels& c, bool refRight, double& barPeak1, double& barRms1, double& barPeak2,
                 double& barRms2);

// The clip warning latch: latched when a shown channel's peak exceeds the top threshold
// (-0.5 dB), released when none does. Update returns true exactly when the latch is newly set
// (then the window reports the clip once).
class TVuClipLatch {
 public:
  bool Update(double barPeak1, double barPeak2, bool twoBars);
  bool Latched() const { return latched_; }

 private:
  bool latched_ = false;
};

}  // namespace vx
