#pragma once
// The main window's layout as a pure function of the client size and the monitor's pixels per
// inch: where the panels, paint boxes and the eight display areas lie. The window applies the
// plan; tests and the offscreen composer read it without a window.
#include <array>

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
};

constexpr double kLogoAspect = 466.34 / 85.34;

struct TMainLayoutPlan {
  TDpiMetrics m;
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
};

// The top bar is 30 design pixels high while the window has no menu bar (it then carries the
// buttons that replace the menu) and 10 while the menu bar is shown.
TMainLayoutPlan ComputeMainLayout(int clientWidth, int clientHeight, int ppi, bool menuShown = false);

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
