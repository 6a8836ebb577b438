/*
 * Supplies the level meter's scale, labels, bar geometry and segment colours, and reports the
 * start of clipping. The dB scale is converted once into linear thresholds, which both the
 * colouring and the clip latch compare with linear levels. Segment 0 is the top one throughout.
 */
#include "display/uVUValues.h"

#include <cmath>

#include "platform/uRound.h"

namespace vx {

// Must stay in descending order, because the colouring takes the first threshold that the peak
// exceeds.
const std::array<double, kVuSegments> kVuScaleDb = {-0.5, -3,  -6,  -8,  -10, -12, -14,   -16, -18,
                                                    -20,  -22, -24, -26, -28, -30, -32.5, -35, -37.5,
                                                    -40,  -45, -50, -55, -60, -65, -70,   -75, -80};

const std::array<double, kVuSegments>& VuThresholds() {
  static const std::array<double, kVuSegments> t = [] {
    std::array<double, kVuSegments> r{};
    for (int i = 0; i < kVuSegments; ++i) r[i] = std::pow(10.0, kVuScaleDb[i] / 20.0);
    return r;
  }();
  return t;
}

const std::array<QString, kVuSegments>& VuLabels() {
  static const std::array<QString, kVuSegments> l = [] {
    std::array<QString, kVuSegments> r{};
    r[0] = QStringLiteral("CLIP");
    // Odd segments keep an empty label. The half-dB steps -32.5 and -37.5 sit on odd indexes, so
    // the cast cuts nothing off.
    for (int i = 2; i < kVuSegments; i += 2) r[i] = QString::number(static_cast<int>(kVuScaleDb[i]));
    return r;
  }();
  return l;
}

TVuBars BuildVuBars(const TRect& a, bool twoBars) {
  TVuBars b;
  b.twoBars = twoBars;
  int l1 = a.Left, r1 = a.Right, l2 = a.Left, r2 = a.Right;
  if (twoBars) {
    r1 = Round32(a.Left + 0.45 * a.Width());
    l2 = Round32(a.Left + 0.55 * a.Width());
  }
  // Whole pixels per segment; the remainder stays free at the bottom. A pitch of 10 gives bars 3
  // pixels high.
  b.pitch = a.Height() > 0 ? a.Height() / kVuSegments : 0;
  const int h = Round32(0.3 * b.pitch);
  for (int i = 0; i < kVuSegments; ++i) {
    const int top = a.Top + i * b.pitch;
    b.bar1[i] = {l1, top, r1, top + h};
    b.bar2[i] = {l2, top, r2, top + h};
  }
  return b;
}

std::array<TVuColor, kVuSegments> VuSegmentColors(double peak, double rms, double mark) {
  const auto& th = VuThresholds();
  std::array<TVuColor, kVuSegments> c{};
  bool searching = true;
  for (int i = 0; i < kVuSegments; ++i) {
    TVuColor col = (mark >= th[i] && i < kVuSegments - 1) ? TVuColor::Mark : TVuColor::Background;
    // The peak lights one segment, and those below it follow rms. Peak 0.5 lights the -8 dB
    // segment yellow, since -6 dB is about 0.501; rms 0.09 lights green from -22 dB down.
    if (searching) {
      if (peak > th[i]) {
        col = i == 0 ? TVuColor::Red : i <= 5 ? TVuColor::Yellow : TVuColor::Green;
        searching = false;
      }
    } else if (rms > th[i]) {
      col = i == 0 ? TVuColor::Red : i <= 3 ? TVuColor::Yellow : TVuColor::Green;
    }
    // A peak above no threshold leaves the lowest segment dimly lit.
    if (i == kVuSegments - 1 && searching) col = TVuColor::DimGreen;
    c[i] = col;
  }
  return c;
}

void VuBarLevels(const TVuChannels& c, bool refRight, double& p1, double& r1, double& p2, double& r2) {
  if (refRight) {
    p1 = c.peak1;
    r1 = c.rms1;
    p2 = c.peak2;
    r2 = c.rms2;
  } else {
    p1 = c.peak2;
    r1 = c.rms2;
    p2 = c.peak1;
    r2 = c.rms1;
  }
}

bool TVuClipLatch::Update(double barPeak1, double barPeak2, bool twoBars) {
  const double top = VuThresholds()[0];
  const bool clipping = barPeak1 > top || (twoBars && barPeak2 > top);
  if (!clipping) {
    latched_ = false;
    return false;
  }
  // Returns true once per clipping spell: peaks 1.0, 1.0, 0.5, 1.0 give true, false, false, true.
  if (latched_) return false;
  latched_ = true;
  return true;
}

}  // namespace vx
