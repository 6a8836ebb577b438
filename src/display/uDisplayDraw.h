#pragma once
// The drawing of display areas that the main window's painters use: the scheme colours they
// need, the area box, the big value text, the caption beside a value, the side text and the
// progress bar of an area. Each takes the area's rectangle directly, so a painter can draw any
// plan of rectangles into any bitmap.
#include <QString>

#include "platform/uBitmap32.h"

namespace vx {

// The colours of one display layout (0 light, 1 dark) that the main window's displays use.
struct TDisplayColors {
  int layout = 1;
  TColor32 background, panel, neutral, green, yellow, red, text32, frame, header, highlight, levelBar, grey;
  TColor text, sideText, valueText, inputBack;
};
TDisplayColors DisplayColorsForLayout(int layout);

// Colour of a class 1..3 (green, yellow, red); any other class is neutral.
TColor32 BrushColor32(const TDisplayColors& c, int brushId);
TColor BrushColor(const TDisplayColors& c, int brushId);

// Box of an area: outline in the frame colour and/or a fill; a radius above 1 is in pixels,
// otherwise a share of half the area's height; at most half the width. Areas not wider than 10
// pixels are skipped.
void DrawAreaBoxAt(TBitmap32& bmp, const TRect& area, TColor32 fill, bool withStroke, bool withFill, double radius,
                   const TDisplayColors& c);
// The big value text, centred, its bottom at the baseline; shrunk to 98 % of the area's width.
void DrawAreaValueAt(TBitmap32& bmp, const TRect& area, int baseline, const QString& text, TColor color, int height,
                     bool bold, const TDisplayColors& c);
// A caption right-aligned at 47 % of the area's width, vertically centred.
void DrawAreaLabelAt(TBitmap32& bmp, const TRect& area, const QString& text, TColor color, int height, bool bold,
                     const TDisplayColors& c);
// Word-wrapped text in the right half of an area, vertically centred.
void DrawAreaSideTextAt(TBitmap32& bmp, const TRect& area, const QString& text, int height, const TDisplayColors& c);
// The progress bar at the right edge of an area (5 % of its width), filled from the bottom.
void DrawAreaLevelBarAt(TBitmap32& bmp, const TRect& area, double fraction, double radius, const TDisplayColors& c);

// Baseline of an area for its font height: Round(top + height x g + text height of "12.39" x 0.5).
int AreaBaseline(TBitmap32& measure, const TRect& area, int fontHeight, double g);

}  // namespace vx
