// Placement and layout rules of the dialogs and the key filter rule, computed without a window.
#include <gtest/gtest.h>

#include "common/uSystemHelpers.h"
#include "common/uVerifyPos.h"

using namespace vx;

TEST(FitToWorkArea, KeepsTheRectangleInsideWithoutScalingItAgain) {
  const TRect work{0, 0, 1920, 1040};
  struct {
    TRect rect;
    TPoint want;
  } cases[] = {
      {Bounds(100, 100, 400, 300), {100, 100}},
      {Bounds(1700, 900, 400, 300), {1520, 740}},
      {Bounds(-50, -20, 400, 300), {0, 0}},
      // A window laid out at 144 DPI is 600 x 450 already: kept as it is, not taken for 900 x 675.
      {Bounds(1300, 500, 600, 450), {1300, 500}},
      {Bounds(1400, 700, 600, 450), {1320, 590}},
      {Bounds(300, 200, 2500, 1200), {0, 0}},  // larger than the work area: its left and top edge
  };
  for (auto c : cases) EXPECT_EQ(FitToWorkArea(c.rect, work), c.want) << c.rect.Left << "," << c.rect.Top;
  const TRect second{1920, 40, 3840, 1080};  // a second monitor with a panel at its top
  EXPECT_EQ(FitToWorkArea(Bounds(1900, 0, 400, 300), second), (TPoint{1920, 40}));
}

TEST(MessageLayout, SizesAtBothScalesAndResults) {
  struct {
    int modal, result;
  } results[] = {{5, 2}, {4, 8}, {1, 4}, {2, 1}, {0, 1}, {3, 1}, {7, 1}};
  for (auto r : results) EXPECT_EQ(MessageResultFromModal(r.modal), r.result) << r.modal;

  const TMessageLayout l = LayoutMessage(1.0, 200, 32, {40, 0, 30}, {true, false, true});
  EXPECT_EQ(l.clientWidth, 400);
  EXPECT_EQ(l.header, Bounds(1, 1, 398, 22));
  EXPECT_EQ(l.main, Bounds(1, 23, 398, 64));
  EXPECT_EQ(l.panel, Bounds(1, 87, 398, 65));
  EXPECT_EQ(l.clientHeight, 153);
  EXPECT_EQ(l.buttons[0], Bounds(16, 16, 110, 33));
  EXPECT_EQ(l.buttons[2], Bounds(398 - 110 - 16, 16, 110, 33));
  EXPECT_EQ(MessageTextWidth(398, 16), 366);

  const TMessageLayout big = LayoutMessage(1.5, 300, 48, {40, 40, 40}, {true, true, true});
  EXPECT_EQ(big.clientWidth, 600);
  EXPECT_EQ(big.header, Bounds(2, 2, 596, 33));
  EXPECT_EQ(big.buttons[0], Bounds(24, 24, 165, 50));
  EXPECT_EQ(big.buttons[2].Right, 596 - 24);
  EXPECT_EQ(big.buttons[1].Left, 189 + 26);  // centred in the gap: (218 - 165) / 2 = 26.5, ties to even

  // Three long captions widen the window so that all buttons fit; a short text keeps 400.
  const TMessageLayout wide = LayoutMessage(1.0, 100, 16, {200, 180, 220}, {true, true, true});
  EXPECT_EQ(wide.clientWidth, 16 + 232 + 16 + 212 + 16 + 252 + 16 + 2);
  EXPECT_EQ(wide.buttons[2].Right, wide.main.Width() - 16);
  EXPECT_GE(wide.buttons[1].Left, wide.buttons[0].Right);
  EXPECT_LE(wide.buttons[1].Right, wide.buttons[2].Left);
  const TMessageLayout none = LayoutMessage(1.0, 100, 16, {0, 0, 0}, {false, false, false});
  EXPECT_EQ(none.clientWidth, 400);
}

TEST(ZoomLayout, SizeFromTextAndPlacementInTheWorkArea) {
  struct {
    int w, h, cw, ch;
  } sizes[] = {{40, 17, 210, 27}, {199, 34, 210, 44}, {350, 170, 360, 180}};
  for (auto s : sizes) {
    const TZoomLayout z = LayoutZoomWindow(s.w, s.h);
    EXPECT_EQ(z.clientWidth, s.cw);
    EXPECT_EQ(z.clientHeight, s.ch);
    EXPECT_EQ(z.pbHeight, s.h);
  }
  struct {
    int top, height, wantTop, wantHeight;
  } places[] = {
      {100, 300, 100, 300},  // fits
      {900, 300, 740, 300},  // moved up until its bottom meets the work area's bottom
      {-10, 200, 0, 1040},   // above the work area's top: its top and its height
      {100, 2000, 0, 1040},  // taller than the work area: cut to it at its top
  };
  for (auto p : places) {
    const auto got = KeepZoomInWorkArea(p.top, p.height, 0, 1040);
    EXPECT_EQ(got[0], p.wantTop) << p.top << " " << p.height;
    EXPECT_EQ(got[1], p.wantHeight) << p.top << " " << p.height;
  }
}

TEST(KeyFilter, OnlyEnterAndEscapeAreSwallowed) {
  EXPECT_EQ(SuppressEnterEscape(QChar(13)), QChar(0));
  EXPECT_EQ(SuppressEnterEscape(QChar(27)), QChar(0));
  for (QChar c : {QChar(9), QChar(10), QChar('a'), QChar(8), QChar(0x2022)}) EXPECT_EQ(SuppressEnterEscape(c), c);
}
