#pragma once
// Geometry and click rules of the splash window and of the info window (the one non-modal,
// stay-on-top message window), as plain functions: the windows only measure their texts, call
// these and draw what they return.
#include <QRect>
#include <QSize>

#include <cstdint>

namespace vx {

// The splash window: 80 % of the work area's width, the logo's design aspect ratio (1071 x 201).
QSize SplashClientSize(int workAreaWidth);

// Sizes of the info window at a scale (pixels per inch / 96).
struct TInfoMetrics {
  double sf = 1.0;
  int iconSize = 22;      // close square and header height less 1
  int rand = 15;          // inner margin
  int topHeight = 23;     // header bar
  int bottomHeight = 40;  // button bar
  int fontHeight = -13;   // header, buttons and text
  int scrollWidth = 20;
  int minWidth = 250;  // narrowest text rectangle
};
TInfoMetrics InfoWindowMetrics(double sf);

// The widest the text may be: the caller's limit, or 30 % of the work area's width when the
// caller's limit is below the minimum width.
int InfoTextWidthLimit(const TInfoMetrics& m, int maxWidth, int workAreaWidth);

struct TInfoLayout {
  int textWidth = 0;    // width of the text rectangle (at least the minimum width)
  int textHeight = 0;   // height of the word-wrapped text
  QSize client;         // client size of the window
  bool scroll = false;  // the text needs the scroll bar
  QRect mainFull;       // the text area between the header and the button bar
  QRect scrollBar;      // valid when scroll
  int scrollMax = 0;    // the scroll bar's maximum (in lines)
};
// Lays the window out for a text measured word-wrapped (measuredWidth x measuredHeight) with the
// line height lineStep. A window taller than 80 % of the work area's height scrolls.
TInfoLayout LayoutInfoWindow(const TInfoMetrics& m, int measuredWidth, int measuredHeight, int lineStep,
                             int workAreaHeight, bool buttonBar);

// Which button of the button bar lies under x: 1 left, 2 right, 0 none. A button exists only with a
// caption (its width given as the caption's width, 0 for none); each is 2 x margin plus its
// caption wide, the left one at the bar's left edge, the right one at its right edge.
int InfoButtonAt(const TInfoMetrics& m, int x, int barWidth, int leftCaptionWidth, int rightCaptionWidth);
// The value a click on button `button` posts, or -1 when it posts nothing (no button, or a
// negative value).
int InfoButtonValue(int button, int valueLeft, int valueRight);
// True when x lies in the close square at the right end of the header (the rightmost 22 x scale
// pixels).
bool InfoCloseSquareAt(const TInfoMetrics& m, int x, int barWidth);

// Every info window gets its own serial number, carried by each of its posts, so that a post still
// queued from an earlier info window (a time-out that fired just before the next window opened)
// never closes a later one.
std::uint32_t NextInfoWindowSerial();
// Packs a posted button value with the window's serial into the command argument, and back.
std::intptr_t PackInfoReply(std::uint32_t serial, int value);
void UnpackInfoReply(std::intptr_t arg, std::uint32_t& serial, int& value);

}  // namespace vx
