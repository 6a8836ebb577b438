#pragma once
// The main window's layout as a pure function of the client size and the monitor's pixels per
// inch: where the panels, paint boxes and the eight display areas lie. The window applies the
// plan; tests and the offscreen composer read it without a window.
#include <QString>

#include <array>
#include <vector>

#include "platform/uGeometry.h"

namespace vx {

// The scale values derived from the pixels per inch.
struct TDpiMetrics {
  double dpiScale = 1.0;                                   // ppi / 96
  int buttonMargin = 16;                                   // Round(16 x scale): the margin M of the layouts
  int smallMargin = 7;                                     // Round(7 x scale)
  int halfButtonMargin = 8;                                // Round(M x 0.5)
  int iconSize = 22;                                       // Round(22 x scale)
  int boxFontHeight = -12;                                 // Round(-12 x scale)
  int defaultButtonWidth = 110, defaultButtonHeight = 33;  // Round(110 x scale), Round(33 x scale)
};
TDpiMetrics ComputeDpiMetrics(int ppi);

// Design sizes of the fixed panels at 96 pixels per inch.
struct TDesignSizes {
  static constexpr int kTopBarHeight = 30;
  static constexpr int kTopBarHeightWithMenu = 10;
  static constexpr int kStatusHeight = 19;
  static constexpr int kMitteHeight = 144;
  static constexpr int kGraphHeight = 190;
  static constexpr int kSliderHeight = 36;
  static constexpr int kIpInfoHeight = 36;
  static constexpr int kRightMinWidth = 320;
  // Below this height of the upper value box the graph and then the lower value box give up
  // height, down to their smallest heights.
  static constexpr int kTopPreferredHeight = 200;
  static constexpr int kGraphMinHeight = 130;
  static constexpr int kMitteMinHeight = 104;
};

constexpr double kLogoAspect = 466.34 / 85.34;

struct TMainLayoutPlan {
  TDpiMetrics m;
  bool menuShown = false;
  // In window client coordinates.
  TRect topBar, status, leftFull, rightPanel;
  TRect pbTop, pbMitte, pGraph, pbGrafik, pbSliderG;
  TRect pbVU, pbPeakDisplay, pbInfoMessung, pbLogo, pbRunten, pbMInfo, pbIpInfo;
  // Display areas 0..7 in the coordinates of the paint box that shows them: 0 and 1 in pbTop,
  // 2 and 3 in pbMitte, 4 to 7 in pbPeakDisplay.
  std::array<TRect, 8> areas{};
  // The level meter's bar area in pbVU coordinates and its segment pitch.
  TRect vuBarArea;
  int vuPitch = 0;
  // Width of the graph bitmap (pbGrafik narrowed by M on both sides) and its height.
  int graphBitmapWidth = 0, graphBitmapHeight = 0;
  // The heights the event list, the limits box and the block table need (0: not known).
  int eventsNeed = 0, limitsNeed = 0, blocksNeed = 0;
};

// The event and limits box (pbRunten) in lines of 1.1 text heights of the box font: the event's
// name and its place, then per quantity a line with its definition and limit and one with its
// highest value and its time, each pair 1.5 text heights below the line before it.
struct TLimitsBoxRows {
  int line = 0;               // height of a line
  int name = 0, place = 0;    // tops of the event's name and place
  std::array<int, 6> rows{};  // tops of the quantities' lines
  int bottom = 0;             // below the last line: the height the box needs
};
TLimitsBoxRows LimitsBoxRows(int textHeight);

// The top bar is 30 design pixels high while the window has no menu bar (it then carries the
// buttons that replace the menu) and 10 while the menu bar is shown. When the upper value box
// would be lower than kTopPreferredHeight, the graph and then the lower value box give it
// height, down to their smallest heights; the logo gives way to the peak display above it.
TMainLayoutPlan ComputeMainLayout(int clientWidth, int clientHeight, int ppi, bool menuShown = false);

// Extents of the texts the display sizes its fonts by, measured in pixels at a font height of
// -50 (the meter's "CLIP" bold at -25).
struct TTextExtent {
  int cx = 0, cy = 0;
};
struct TLayoutTexts {
  TTextExtent value;        // the widest number of the shown precision (value fields)
  TTextExtent peakValue;    // the same with a point (peak display)
  TTextExtent topLabel;     // the wider caption of the two upper fields
  TTextExtent middleLabel;  // the wider caption of the two lower fields
  TTextExtent clip;         // "CLIP", bold, at -25
  // Height of a line of the box font (the event list, the limits box and the block table) at the
  // density the texts were measured for; 0 leaves the boxes of the right panel at their design
  // heights.
  int boxText = 0;
};
// The plan for these texts: the limits box gets the height its lines need, from the block table
// below it and, when that would keep less than a header and two rows, from the logo above; the
// event list keeps two lines before the logo.
TMainLayoutPlan ComputeMainLayout(int clientWidth, int clientHeight, int ppi, bool menuShown, const TLayoutTexts& t);
// The smallest heights of the right panel's boxes for a line height of the box font.
struct TBoxHeights {
  int events = 0, limits = 0, blocks = 0;
};
TBoxHeights MinimumBoxHeights(int boxText, int smallMargin);
// Pixel heights (above 0) of the fonts that fill a plan's areas.
struct TLayoutFonts {
  int topValue = 0, middleValue = 0, topLabel = 0, middleLabel = 0, peakValue = 0, peakSide = 0, vuLabel = 0;
};
TLayoutFonts ComputeLayoutFonts(const TMainLayoutPlan& p, const TLayoutTexts& t);
// The smallest fonts a layout may give its texts at a display scale: below them a text is no
// longer read at a glance.
TLayoutFonts MinimumLayoutFonts(double dpiScale);
// What keeps a plan from being whole: a font below its smallest size, a box over another or a
// box without height. Empty when the plan is whole.
std::vector<QString> LayoutFaults(const TMainLayoutPlan& p, const TLayoutFonts& fonts);
// The smallest client size of the display at a density whose layout is whole for these texts.
struct TClientSize {
  int width = 0, height = 0;
};
TClientSize MinimumClientSize(int ppi, bool menuShown, const TLayoutTexts& t);

// Width of the left panel for a client width: three quarters, but the right panel keeps at least
// 320 x scale pixels.
int LeftPanelWidth(int clientWidth, double dpiScale);

// Display areas of the value fields and the peak display for paint boxes of the given sizes.
void LayoutUpperAreas(const TRect& pbTopClient, int margin, TRect& area0, TRect& area1);
void LayoutLowerAreas(const TRect& pbMitteClient, int margin, int halfMargin, TRect& area2, TRect& area3);
void LayoutPeakAreas(const TRect& peakClient, int margin, int smallMargin, TRect& a4, TRect& a5, TRect& a6, TRect& a7);
int PeakDisplayHeight(int pbTopHeight, int margin);
// The level meter's bar area inside a pbVU client rectangle.
TRect VuBarRect(int vuWidth, int vuHeight, int margin, int halfMargin);

// Value-field slot (1..4) under a click, or 0. Upper box: by height share of pbTop (5..45 %:
// slot 1, 55..95 %: slot 2). Lower box: the lower fields' display areas themselves.
int UpperFieldSlotAt(int y, int pbTopHeight);
int LowerFieldSlotAt(int x, int y, const TRect& area2, const TRect& area3);

}  // namespace vx
