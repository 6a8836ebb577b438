// The main window's layout plan at 96 and 144 pixels per inch, and the value fields' click zones.
#include <gtest/gtest.h>

#include "display/uDisplayLayout.h"

using namespace vx;

namespace {
using R = vx::TRect;
}

// The 1280 pixel width splits three to one: a quarter, 320, is exactly the right panel's minimum
// at this scale.
TEST(DisplayLayout, PlanAt96Dpi) {
  const TMainLayoutPlan p = ComputeMainLayout(1280, 800, 96);
  EXPECT_EQ(p.m.buttonMargin, 16);
  EXPECT_EQ(p.m.smallMargin, 7);
  EXPECT_EQ(p.m.halfButtonMargin, 8);
  EXPECT_EQ(p.m.iconSize, 22);
  EXPECT_EQ(p.leftFull.Width(), 960);
  EXPECT_EQ(p.rightPanel.Width(), 320);
  EXPECT_EQ(p.pbTop.Width(), 960);
  EXPECT_EQ(p.pbTop.Height(), 417);  // 800 - 30 - 19 - 144 - 190
  // The two upper fields share the box height less two button margins and one half margin: (417 -
  // 16 - 16 - 8) / 2 = 188.5, rounded to 188.
  EXPECT_EQ(p.areas[0], (R{16, 16, 944, 204}));
  EXPECT_EQ(p.areas[1], (R{16, 220, 944, 408}));  // Round(188.5) = 188
  // The lower fields split the width left after three button margins: (960 - 48) / 2 = 456 each.
  EXPECT_EQ(p.areas[2], (R{16, 8, 472, 136}));
  EXPECT_EQ(p.areas[3], (R{488, 8, 944, 136}));
  EXPECT_EQ(p.pbPeakDisplay.Width(), 224);
  EXPECT_EQ(p.pbPeakDisplay.Height(), 303);
  EXPECT_EQ(p.areas[4], (R{16, 16, 208, 106}));
  EXPECT_EQ(p.areas[5], (R{16, 113, 208, 203}));
  EXPECT_EQ(p.areas[6], (R{16, 210, 208, 300}));
  // This area covers fields 5 and 6 together with the gap between them, 113 to 300, so it overlaps
  // both.
  EXPECT_EQ(p.areas[7], (R{16, 113, 208, 300}));
  EXPECT_EQ(p.pbVU.Width(), 96);
  // The bar ends a half margin above 303, the height of the peak box.
  EXPECT_EQ(p.vuBarArea, (R{8, 16, 56, 295}));
  EXPECT_EQ(p.vuPitch, 10);
  // Right panel boxes: the logo ends where the lower value fields begin.
  EXPECT_EQ(p.pbLogo.Bottom, p.pbMitte.Top);
  EXPECT_EQ(p.pbLogo.Height(), 59);  // 320 / 466.34 x 85.34
  EXPECT_EQ(p.pbInfoMessung.Top, p.pbPeakDisplay.Bottom);
  EXPECT_EQ(p.pbRunten.Height(), p.pbGrafik.Height());
  EXPECT_EQ(p.pbMInfo.Bottom, p.pbIpInfo.Top);
  EXPECT_EQ(p.graphBitmapWidth, 960 - 32);
}

TEST(DisplayLayout, PlanAt144Dpi) {
  const TMainLayoutPlan p = ComputeMainLayout(1920, 1200, 144);
  EXPECT_EQ(p.m.buttonMargin, 24);
  EXPECT_EQ(p.m.smallMargin, 10);  // Round(10.5), ties to even
  EXPECT_EQ(p.m.iconSize, 33);
  EXPECT_EQ(p.m.defaultButtonWidth, 165);
  // Ties go to the even neighbour, so 49.5 rises to 50 while 10.5 falls to 10; rounding halves up
  // or truncating would each break one of these checks.
  EXPECT_EQ(p.m.defaultButtonHeight, 50);  // Round(49.5)
  EXPECT_EQ(p.m.boxFontHeight, -18);
  EXPECT_EQ(p.leftFull.Width(), 1440);
  EXPECT_EQ(p.rightPanel.Width(), 480);
  // Each strip is scaled by 1.5 and rounded: 19 becomes 28.5 and then 28.
  EXPECT_EQ(p.pbTop.Height(), 626);  // 1200 - 45 - 28 - 216 - 285
  EXPECT_EQ(p.areas[0], (R{24, 24, 1416, 307}));
  EXPECT_EQ(p.areas[1], (R{24, 331, 1416, 614}));
  EXPECT_EQ(p.areas[2], (R{24, 12, 708, 204}));
  EXPECT_EQ(p.areas[3], (R{732, 12, 1416, 204}));
  EXPECT_EQ(p.pbPeakDisplay.Width(), 336);
  EXPECT_EQ(p.pbPeakDisplay.Height(), 454);  // Round(454.5)
  EXPECT_EQ(p.areas[4], (R{24, 24, 312, 159}));
  EXPECT_EQ(p.areas[5], (R{24, 169, 312, 304}));
  EXPECT_EQ(p.areas[6], (R{24, 314, 312, 449}));
  EXPECT_EQ(p.vuBarArea, (R{12, 24, 84, 442}));
  EXPECT_EQ(p.vuPitch, 15);
}

// The right panel takes a quarter of the width but at least 320 pixels times the scale: 1000 wide
// leaves 680 rather than 750, and 1600 at 144 DPI leaves 1120, while 2560 gives the panel its full
// quarter of 640.
TEST(DisplayLayout, RightPanelKeepsItsMinimumWidth) {
  struct Case {
    int width, ppi, left;
  } cases[] = {{1280, 96, 960}, {1000, 96, 680}, {1920, 144, 1440}, {1600, 144, 1120}, {2560, 96, 1920}};
  for (const Case& c : cases) EXPECT_EQ(LeftPanelWidth(c.width, c.ppi / 96.0), c.left) << c.width;
}

TEST(DisplayLayout, ClickZonesAreTheAreas) {
  const TMainLayoutPlan p = ComputeMainLayout(1280, 800, 96);
  struct Case {
    int x, y, slot;
  } cases[] = {
      {16, 50, 3},  {471, 50, 3},  {472, 50, 0}, {480, 50, 0}, {488, 50, 4},
      {495, 50, 4}, {943, 135, 4}, {944, 50, 0}, {600, 4, 0},
  };
  // Slots 3 and 4 are areas 2 and 3, and 0 means no field. Left edges belong to an area, right
  // edges do not: x = 471 still hits slot 3, 472 already falls in the gap.
  for (const Case& c : cases) EXPECT_EQ(LowerFieldSlotAt(c.x, c.y, p.areas[2], p.areas[3]), c.slot) << c.x;
  // The second argument is the upper box's height from the 96 DPI plan; 208 lies in the gap
  // between the two fields, 204 to 220, and selects neither.
  EXPECT_EQ(UpperFieldSlotAt(100, 417), 1);
  EXPECT_EQ(UpperFieldSlotAt(300, 417), 2);
  EXPECT_EQ(UpperFieldSlotAt(208, 417), 0);
}
