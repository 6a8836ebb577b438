#pragma once
// Drawing routines of the display areas and small font helpers of paint-box buffers. Area
// indexes are 0..7 (0..6 where a baseline is needed); others raise ERangeError.
#include <QString>

#include "common/uVxDrawCommon.h"

namespace vx {

// The big value text of an area (0..6): centred, its bottom on the area's baseline, shrunk to
// 98 % of the room when too wide; nothing when the area is narrower than 20 pixels. The room is
// the area's width, or with besideBar the width between the level bar at the right edge and as
// much at the left, so that a long value ("> 1000 %") never runs over the bar.
void DrawAreaValue(TBitmap32& bitmap, int area, const QString& text, TColor color, int height,
                   bool besideBar = false);
// The width DrawAreaValue fits a value into.
int AreaValueRoom(int area, bool besideBar);
// The font height of a value text of textWidth pixels at height in an area areaWidth wide:
// height itself, or Round(height / (textWidth / (0.98 x areaWidth))) when the text is wider
// than 98 % of the area.
int AreaValueFontHeight(int height, int textWidth, int areaWidth);
// Word-wrapped text in the right half of an area, vertically centred.
void DrawAreaSideText(TBitmap32& bitmap, int area, const QString& text);
// Frame and background of an area.
void DrawAreaBox(TBitmap32& bitmap, int area, TColor32 fillColor, bool withStroke, bool withFill, double radius);
// The corner radius DrawAreaBox uses for an area rectangle.
double AreaBoxRadius(const TRect& area, double radius);
// The vertical bar at the right edge of an area, filled from the bottom by fraction (0..1). The
// caller draws it only once the settings measurement exists.
void DrawAreaLevelBar(int area, double fraction, TBitmap32& bitmap, double radius);
// The left edge of that bar.
int AreaLevelBarLeft(int area);
// The top row of that bar's fill: equal rows draw the same bar.
int AreaLevelBarTop(int area, double fraction);
// A caption right-aligned at 47 % of an area's width, vertically centred.
void DrawAreaLabel(TBitmap32& bitmap, int area, const QString& text, TColor color, int height);

// Buffer fonts: "VERDANA" in ColText at Round(-1.375 x size); InitPaintBoxFont with
// size Round(9 x scale).
void SetPaintBoxFont(TBitmap32& buffer, int size);
void InitPaintBoxFont(TBitmap32& buffer, double scale);

}  // namespace vx
