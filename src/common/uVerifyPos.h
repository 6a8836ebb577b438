#pragma once
// Placement of dialogs: the top-left point that keeps a window rectangle inside a work area, and
// the layout rules of the message dialog and the zoom window, as plain computations.
#include <array>

#include "platform/uGeometry.h"

namespace vx {

// The top-left point at which rect lies inside work. rect is in device pixels already (the
// windows are laid out with DpiScale), so it is not scaled again; a window larger than the work
// area goes to the work area's left and top edge. The window's size is not changed.
TPoint FitToWorkArea(const TRect& rect, const TRect& work);

// Modal results of the message dialog mapped to the program's answers: left 5 -> 2,
// centre 4 -> 8, right 1 -> 4, close symbol 2 -> 1, anything else 1.
int MessageResultFromModal(int modalResult);
constexpr int kModalLeft = 5, kModalCentre = 4, kModalRight = 1, kModalClose = 2;

// The message dialog's layout for a scale, text size and button captions.
struct TMessageLayout {
  double sf = 1;
  int frame = 1, sp = 16, iconSize = 22, buttonHeight = 33;
  int clientWidth = 400, clientHeight = 0;
  TRect header, main, panel;      // panel: the button panel, in client coordinates
  std::array<bool, 3> visible{};  // left, centre, right
  std::array<TRect, 3> buttons;   // in panel coordinates
};
// textSize: the text measured word-wrapped in bold within TextWidthFor(layout) (height unbounded).
// captionWidths: each caption's text width in the button font. A caption shorter than 2
// characters hides its button (pass visible = false).
TMessageLayout LayoutMessage(double sf, int textWidth, int textHeight, const std::array<int, 3>& captionWidths,
                             const std::array<bool, 3>& visible);
// The width available to the text in a main area of the given width: the area less a margin on
// each side, where the text is drawn.
int MessageTextWidth(int mainWidth, int sp);

// The zoom window: the text surface from a measured text size (the width at least 200 pixels),
// the client area 5 pixels around it, and the vertical placement inside the work area (bottom
// first; a window taller than the work area is cut to it at its top).
struct TZoomLayout {
  int pbWidth = 0, pbHeight = 0, clientWidth = 0, clientHeight = 0;
};
TZoomLayout LayoutZoomWindow(int textWidth, int textHeight);
// Returns the new top and height of a window frame of the given top and height.
std::array<int, 2> KeepZoomInWorkArea(int top, int height, int workTop, int workBottom);

}  // namespace vx
