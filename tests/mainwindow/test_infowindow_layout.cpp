// Geometry of the splash and info windows and the rules of the info window's clicks.
#include <gtest/gtest.h>

#include "mainwindow/uInfoWindowLayout.h"

using namespace vx;

TEST(InfoWindowLayout, SplashKeepsTheLogosProportionsAtFourFifthsOfTheWorkArea) {
  EXPECT_EQ(SplashClientSize(1920), QSize(1536, 288));  // 1536 / 1071 * 201 = 288.26
  EXPECT_EQ(SplashClientSize(1280), QSize(1024, 192));  // 192.18
}

TEST(InfoWindowLayout, MetricsScaleWithTheScreen) {
  const TInfoMetrics a = InfoWindowMetrics(1.0), b = InfoWindowMetrics(1.5);
  EXPECT_EQ(a.iconSize, 22);
  EXPECT_EQ(a.topHeight, 23);
  EXPECT_EQ(a.rand, 15);
  EXPECT_EQ(b.iconSize, 33);
  EXPECT_EQ(b.topHeight, 34);
  EXPECT_EQ(b.bottomHeight, 60);
  EXPECT_EQ(b.rand, 22);         // 22.5 rounds to even
  EXPECT_EQ(b.fontHeight, -20);  // -19.5 rounds to even
  EXPECT_EQ(b.minWidth, 375);
}

TEST(InfoWindowLayout, TextWidthLimitIsTheCallersOrThirtyPercentOfTheWorkArea) {
  const TInfoMetrics m = InfoWindowMetrics(1.0);
  EXPECT_EQ(InfoTextWidthLimit(m, -1, 1920), 576);
  EXPECT_EQ(InfoTextWidthLimit(m, 249, 1920), 576);
  EXPECT_EQ(InfoTextWidthLimit(m, 250, 1920), 250);
  EXPECT_EQ(InfoTextWidthLimit(InfoWindowMetrics(1.5), 300, 1920), 576);  // below 375
}

TEST(InfoWindowLayout, ATallTextScrollsInAWindowOfEightyPercentOfTheWorkArea) {
  const TInfoMetrics m = InfoWindowMetrics(1.0);
  // Short text: no scroll bar, height = text + header + margin + button bar.
  TInfoLayout l = LayoutInfoWindow(m, 300, 100, 16, 1000, true);
  EXPECT_FALSE(l.scroll);
  EXPECT_EQ(l.client, QSize(330, 100 + 23 + 15 + 40));
  EXPECT_EQ(l.mainFull, QRect(0, 23, 330, 100 + 15));
  // A narrow text is laid out at the minimum width; without buttons no bar height.
  l = LayoutInfoWindow(m, 100, 100, 16, 1000, false);
  EXPECT_EQ(l.client, QSize(280, 138));
  // Tall text: exactly 80 % of the work area, scroll bar beside the text area.
  l = LayoutInfoWindow(m, 300, 2000, 16, 1000, true);
  EXPECT_TRUE(l.scroll);
  EXPECT_EQ(l.client, QSize(300 + 30 + 20 + 1, 800));
  EXPECT_EQ(l.mainFull.height(), 800 - 23 - 40);
  EXPECT_EQ(l.scrollBar, QRect(330, 23, 20, 737 - 15));
  EXPECT_EQ(l.scrollMax, 2000 / 16 - 737 / 16 + 1);
  // No line height yet: no scroll range instead of a division by zero.
  EXPECT_EQ(LayoutInfoWindow(m, 300, 2000, 0, 1000, true).scrollMax, 0);
}

TEST(InfoWindowLayout, ButtonsExistOnlyWithCaptionsAndNegativeValuesPostNothing) {
  const TInfoMetrics m = InfoWindowMetrics(1.0);
  struct Case {
    int x, left, right, want;
  };
  const Case cases[] = {
      {5, 40, 40, 1},   {69, 40, 40, 1},  {70, 40, 40, 0}, {329, 40, 40, 0}, {330, 40, 40, 2},
      {399, 40, 40, 2}, {400, 40, 40, 0}, {5, 0, 0, 0},    {395, 0, 0, 0},  // no captions: no buttons
  };
  for (const Case& c : cases) EXPECT_EQ(InfoButtonAt(m, c.x, 400, c.left, c.right), c.want) << c.x;
  EXPECT_EQ(InfoButtonValue(1, 7, 9), 7);
  EXPECT_EQ(InfoButtonValue(2, 7, 9), 9);
  EXPECT_EQ(InfoButtonValue(2, 7, -1), -1);
  EXPECT_EQ(InfoButtonValue(0, 7, 9), -1);
  EXPECT_TRUE(InfoCloseSquareAt(m, 379, 400));
  EXPECT_FALSE(InfoCloseSquareAt(m, 377, 400));
  EXPECT_TRUE(InfoCloseSquareAt(InfoWindowMetrics(1.5), 367, 400));
}

TEST(InfoWindowLayout, RepliesCarryTheSerialOfTheWindowThatPostedThem) {
  const std::uint32_t first = NextInfoWindowSerial(), second = NextInfoWindowSerial();
  EXPECT_NE(first, second);
  EXPECT_NE(first, 0u);
  for (int value : {0, 1, 21, 300, 0xFFFF}) {
    std::uint32_t s = 0;
    int v = -1;
    UnpackInfoReply(PackInfoReply(second, value), s, v);
    EXPECT_EQ(s, second);
    EXPECT_EQ(v, value);
  }
  // A reply of the first window is told apart from one of the second.
  std::uint32_t s = 0;
  int v = 0;
  UnpackInfoReply(PackInfoReply(first, 0), s, v);
  EXPECT_NE(s, second);
}
