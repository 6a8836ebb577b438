// The test-signal controls of the peak display as logic: where they lie in the areas, and what a
// mouse event on them asks for (switch, arrows, wedge), with the level kept within -80..0 dB.
#include <gtest/gtest.h>

#include "display/uPeakDisplay.h"

using namespace vx;

namespace {
// Areas 6 and 7 of a peak display 200 pixels wide at 96 DPI.
const TRect kArea6{10, 150, 190, 220};
// Shares its left, right and bottom edge with area 6 but starts at 75 instead of 150, so the tests
// can tell which area a position was taken from.
const TRect kArea7{10, 75, 190, 220};
}  // namespace

TEST(PeakControls, LayoutFollowsTheAreasAndTheScale) {
  for (double sc : {1.0, 1.5}) {
    const TPinkNoiseRects r = LayoutPinkNoiseRects(kArea6, kArea7, sc);
    // a rounds half up and b truncates: at scale 1.0 they are 18 and 24, at 1.5 they are 26 (from
    // 26.75) and 36.
    const int a = static_cast<int>(17.5 * sc + 0.5), b = static_cast<int>(24 * sc);
    // The controls stack upwards from the bottom of area 7. At scale 1.0 the wedge spans 181 to
    // 202 and the switch ends at 163, one gap a above it.
    EXPECT_EQ(r.vol.Bottom, kArea7.Bottom - a);
    // Area 6 is 70 high, so this is 21 at both scales: the wedge height follows the area, not the
    // DPI.
    EXPECT_EQ(r.vol.Height(), 21);  // 30 % of area 6
    EXPECT_EQ(r.taste.Bottom, r.vol.Top - a);
    EXPECT_EQ(r.taste.Height(), b);
    EXPECT_EQ(r.taste.Width(), 2 * b);
    EXPECT_EQ(r.arrow.Right, kArea7.Right - a);
    EXPECT_EQ(r.arrow.Width(), 2 * b);
    EXPECT_EQ(r.vol.Left, kArea7.Left + a);
    EXPECT_EQ(r.vol.Right, kArea7.Right - a);
  }
}

TEST(PeakControls, MouseActions) {
  const TPinkNoiseRects r = LayoutPinkNoiseRects(kArea6, kArea7, 1.0);
  const int row = (r.taste.Top + r.taste.Bottom) / 2;
  const int c = (r.arrow.Left + r.arrow.Right) / 2;
  const int volY = (r.vol.Top + r.vol.Bottom) / 2;
  // The level of a default result means no new level. It has to differ from 0, because 0 dB is a
  // real answer at the wedge's right end.
  constexpr int kNone = TPinkNoiseMouseResult().level;
  // An answer of 2 asks for on and 1 for off; with 0 the mouse position decides. switchTo is -1
  // when the switch stays as it is, and tag is 1 or 2 only for an arrow that changes the level. On
  // the wedge x maps linearly to -80..0: with edges 28 and 172 the middle, 100, gives -40. Just
  // beside the wedge the level moves by 1 dB without a tag.
  struct Case {
    const char* what;
    int answer, x, y;
    bool down, on, running;
    int level;
    int switchTo, newLevel, tag;
  } cases[] = {
      {"switch on while running", 2, r.taste.Right - 2, row, true, false, true, -60, 1, kNone, 0},
      {"switch off", 1, r.taste.Left + 2, row, true, true, true, -60, 0, kNone, 0},
      {"switch on as it is", 2, r.taste.Right - 2, row, true, true, true, -60, -1, kNone, 0},
      {"switch without output", 2, r.taste.Right - 2, row, true, false, false, -60, -1, kNone, 0},
      {"left arrow", 0, r.arrow.Left + 3, row, true, false, true, -60, -1, -61, 1},
      {"right arrow", 0, r.arrow.Right - 3, row, true, false, true, -60, -1, -59, 2},
      {"arrow centre", 0, c, row, true, false, true, -60, -1, kNone, 0},
      {"left arrow at -80", 0, r.arrow.Left + 3, row, true, false, true, -80, -1, kNone, 0},
      {"right arrow at 0", 0, r.arrow.Right - 3, row, true, false, true, 0, -1, kNone, 0},
      {"wedge left end", 0, r.vol.Left, volY, true, false, true, -20, -1, -80, 0},
      {"wedge right end", 0, r.vol.Right, volY, true, false, true, -20, -1, 0, 0},
      {"wedge middle", 0, (r.vol.Left + r.vol.Right) / 2, volY, true, false, true, -20, -1, -40, 0},
      {"left of the wedge", 0, r.vol.Left - 2, volY, true, false, true, -20, -1, -21, 0},
      {"right of the wedge", 0, r.vol.Right + 2, volY, true, false, true, -20, -1, -19, 0},
      {"wedge released", 0, r.vol.Left, volY, false, false, true, -20, -1, kNone, 0},
      {"wedge at its level", 0, r.vol.Right + 2, volY, true, false, true, 0, -1, kNone, 0},
  };
  for (const Case& k : cases) {
    const TPinkNoiseMouseResult a = PinkNoiseMouseAction(r, k.answer, k.x, k.y, k.down, k.on, k.running, k.level);
    EXPECT_EQ(a.switchTo, k.switchTo) << k.what;
    EXPECT_EQ(a.level, k.newLevel) << k.what;
    EXPECT_EQ(a.timerTag, k.tag) << k.what;
  }
  // The step itself returns the limit when it cannot go further, whereas the mouse action at a
  // limit reports no new level.
  EXPECT_EQ(PinkNoiseLevelStep(1, -80), -80);
  EXPECT_EQ(PinkNoiseLevelStep(2, 0), 0);
  // A level that starts below the range comes back to its lower end.
  EXPECT_EQ(PinkNoiseLevelStep(2, -81), -80);
}
