/*
 * Computes window positions and dialog layouts from plain numbers, without touching a window. For
 * the message dialog, text is measured within MessageTextWidth, LayoutMessage turns the sizes into
 * rectangles, and MessageResultFromModal translates the button pressed. The zoom window gets its
 * size from LayoutZoomWindow and its vertical place from KeepZoomInWorkArea.
 */
#include "common/uVerifyPos.h"

#include <algorithm>

#include "platform/uRound.h"

namespace vx {

TPoint FitToWorkArea(const TRect& rect, const TRect& work) {
  // Capping the size at the work area's keeps the shifts below from moving an oversized window
  // past the left or top edge. A 400 wide window at 1800 in a work area of 0..1920 moves to 1520.
  const int w = std::min(rect.Width(), work.Width());
  const int h = std::min(rect.Height(), work.Height());
  int x = std::max(rect.Left, work.Left);
  if (x + w > work.Right) x = work.Right - w;
  int y = std::max(rect.Top, work.Top);
  if (y + h > work.Bottom) y = work.Bottom - h;
  return {x, y};
}

int MessageResultFromModal(int modalResult) {
  switch (modalResult) {
    case kModalLeft: return 2;
    case kModalCentre: return 8;
    case kModalRight: return 4;
    default: return 1;
  }
}

// At least 1, so that word wrapping never gets a zero or negative width.
int MessageTextWidth(int mainWidth, int sp) { return std::max(1, mainWidth - 2 * sp); }

TMessageLayout LayoutMessage(double sf, int textWidth, int textHeight, const std::array<int, 3>& captionWidths,
                             const std::array<bool, 3>& visible) {
  TMessageLayout l;
  l.sf = sf;
  l.frame = Round32(sf);
  l.sp = Round32(16 * sf);
  l.iconSize = Round32(22 * sf);
  l.buttonHeight = Round32(33 * sf);
  l.visible = visible;
  l.clientWidth = Round32(400 * sf);
  int mainWidth = l.clientWidth - 2 * l.frame;
  const int mainHeight = textHeight + 2 * l.sp;
  // Buttons: painted-button width for the caption, at least the default width.
  std::array<int, 3> widths{};
  // Sums the left margin and each visible button with its gap. At scale 1, three short captions
  // need 16 + 3 x (110 + 16) = 394, which fits the default main width of 398.
  int x = l.sp;
  for (int i = 0; i < 3; ++i) {
    if (!visible[i]) continue;
    widths[i] = std::max(Round32(110 * sf), captionWidths[i] + 2 * l.sp);
    x += widths[i] + l.sp;
  }
  const int needed = std::max(textWidth + 2 * l.sp, x);
  if (mainWidth < needed) {
    mainWidth = needed;
    l.clientWidth = needed + 2 * l.frame;
  }
  l.header = Bounds(l.frame, l.frame, mainWidth, l.iconSize);
  l.main = Bounds(l.frame, l.header.Bottom, mainWidth, mainHeight);
  l.panel = Bounds(l.frame, l.main.Bottom, mainWidth, 2 * l.sp + l.buttonHeight);
  const int top = l.sp;
  l.buttons[0] = Bounds(l.sp, top, widths[0], l.buttonHeight);
  l.buttons[2] = Bounds(mainWidth - widths[2] - l.sp, top, widths[2], l.buttonHeight);
  // A hidden side button gives its place to the margin, and the centre button is centred in what
  // remains. With three 110 wide buttons in 398 the gap runs from 126 to 272, so it starts at 126
  // + 18 = 144.
  const int gapLeft = visible[0] ? l.buttons[0].Right : l.sp;
  const int gapRight = visible[2] ? l.buttons[2].Left : mainWidth - l.sp;
  l.buttons[1] = Bounds(gapLeft + Round32((gapRight - gapLeft - widths[1]) * 0.5), top, widths[1], l.buttonHeight);
  l.clientHeight = l.panel.Bottom + l.frame;
  return l;
}

TZoomLayout LayoutZoomWindow(int textWidth, int textHeight) {
  TZoomLayout z;
  z.pbWidth = std::max(textWidth, 200);
  z.pbHeight = textHeight;
  z.clientWidth = z.pbWidth + 10;
  z.clientHeight = z.pbHeight + 10;
  return z;
}

std::array<int, 2> KeepZoomInWorkArea(int top, int height, int workTop, int workBottom) {
  if (top + height > workBottom) top = workBottom - height;
  if (top < workTop) {
    top = workTop;
    height = workBottom - workTop;
  }
  return {top, height};
}

}  // namespace vx
