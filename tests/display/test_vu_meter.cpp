// Level meter: scale, segment geometry, segment colours and the clip latch.
#include <gtest/gtest.h>

#include <cmath>

#include "display/uVUValues.h"

using namespace vx;

namespace {
double Lin(double db) { return std::pow(10.0, db / 20.0); }
}  // namespace

TEST(VuMeter, ScaleAndGeometry) {
  EXPECT_EQ(VuLabels()[0], QStringLiteral("CLIP"));
  EXPECT_EQ(VuLabels()[2], QStringLiteral("-6"));
  EXPECT_EQ(VuLabels()[16], QStringLiteral("-35"));
  EXPECT_TRUE(VuLabels()[1].isEmpty());
  EXPECT_NEAR(VuThresholds()[26], 1e-4, 1e-12);
  const TVuBars one = BuildVuBars({8, 16, 56, 295}, false);
  EXPECT_EQ(one.pitch, 10);
  EXPECT_EQ(one.bar1[0], (TRect{8, 16, 56, 19}));
  EXPECT_EQ(one.bar1[26], (TRect{8, 276, 56, 279}));
  const TVuBars two = BuildVuBars({8, 16, 56, 295}, true);
  EXPECT_EQ(two.bar1[2], (TRect{8, 36, 30, 39}));
  EXPECT_EQ(two.bar2[2], (TRect{34, 36, 56, 39}));
}

TEST(VuMeter, SegmentColoursForPeakAndRms) {
  const auto c = VuSegmentColors(Lin(-4), Lin(-20), 0);
  for (int i = 0; i < kVuSegments; ++i) {
    TVuColor expected = TVuColor::Background;
    if (i == 2) expected = TVuColor::Yellow;  // the held peak
    if (i >= 10) expected = TVuColor::Green;  // RMS -20 dB lights from -22 dB down
    EXPECT_EQ(c[i], expected) << i;
  }
  struct Case {
    double peakDb, rmsDb;
    int seg;
    TVuColor colour;
  } cases[] = {
      {0, -1, 0, TVuColor::Red},                                            // clip segment by the peak
      {-10.5, -30.1, 5, TVuColor::Yellow}, {-13, -30, 6, TVuColor::Green},  // peak rule green from segment 6
      {-3.5, -7, 3, TVuColor::Yellow},                                      // RMS rule yellow up to segment 3
      {-3.5, -9, 4, TVuColor::Green},      {-90, -90, 26, TVuColor::DimGreen},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(VuSegmentColors(Lin(k.peakDb), Lin(k.rmsDb), 0)[k.seg], k.colour) << k.peakDb;
  }
  // Below a peak in the clip segment the RMS rule colours segment 1 yellow.
  EXPECT_EQ(VuSegmentColors(Lin(-0.2), Lin(-1), 0)[1], TVuColor::Yellow);
  // Marked segments: -60 dB and below, except the last, where nothing is lit.
  const auto m = VuSegmentColors(Lin(-30), Lin(-40), Lin(-60));
  EXPECT_EQ(m[21], TVuColor::Green);
  EXPECT_EQ(m[22], TVuColor::Green);
  const auto quiet = VuSegmentColors(Lin(-62), Lin(-90), Lin(-60));
  EXPECT_EQ(quiet[21], TVuColor::Background);
  EXPECT_EQ(quiet[22], TVuColor::Mark);
  EXPECT_EQ(quiet[23], TVuColor::Green);  // the peak
  EXPECT_EQ(quiet[24], TVuColor::Mark);
  EXPECT_EQ(quiet[26], TVuColor::Background);
}

TEST(VuMeter, ClipLatchWatchesBothChannels) {
  TVuClipLatch latch;
  EXPECT_FALSE(latch.Update(Lin(-0.5), 0, false));  // exactly at the threshold: nothing
  EXPECT_FALSE(latch.Latched());
  EXPECT_TRUE(latch.Update(Lin(-0.4), 0, false));
  EXPECT_FALSE(latch.Update(Lin(-0.1), 0, false));  // reported once per episode
  EXPECT_FALSE(latch.Update(Lin(-3), 0, false));
  EXPECT_FALSE(latch.Latched());
  // Two microphones, reference on the left: the measurement channel is bar 2.
  double p1, r1, p2, r2;
  VuBarLevels({Lin(-0.1), Lin(-6), Lin(-20), Lin(-30)}, false, p1, r1, p2, r2);
  EXPECT_DOUBLE_EQ(p1, Lin(-20));
  EXPECT_DOUBLE_EQ(p2, Lin(-0.1));
  EXPECT_TRUE(latch.Update(p1, p2, true));
  // With one bar the second value is not shown and not watched.
  TVuClipLatch single;
  EXPECT_FALSE(single.Update(Lin(-20), Lin(0), false));
}
