#pragma once
// Painted push buttons: the look follows a state number kept in the control's Tag (0 normal,
// 1 hover or pressed, 2 hover, plus 256 while pressed). Two families of mouse handlers change
// the state: family A (enter 1, down |256, up &255, leave 0) and family B (hover 2, press 1,
// release 2 inside or 0 outside, normal 0).
#include <QString>

#include "common/uVxDrawCommon.h"

namespace vx {

constexpr int kButtonPressedFlag = 256;

// Family A.
constexpr int ButtonEnterTag(int) { return 1; }
constexpr int ButtonLeaveTag(int) { return 0; }
constexpr int ButtonDownTag(int tag) { return tag | kButtonPressedFlag; }
constexpr int ButtonUpTag(int tag) { return tag & 255; }
// Family B.
constexpr int ButtonHoverTag(int) { return 2; }
constexpr int ButtonNormalTag(int) { return 0; }
constexpr int ButtonPressTag(int) { return 1; }
// 2 when (x, y) lies inside the client rectangle (right and bottom edge excluded), else 0.
int ButtonReleaseTag(const TRect& client, int x, int y);

// Fill colour and outline width (before DPI scaling) of a state; no outline for Tag <= 0.
TColor32 ButtonFillColor(int tag);
double ButtonStrokeWidth(int tag);

// Paints one button in state tag into r of the buffer.
void PaintButtonInRect(TBitmap32& buffer, int tag, const TRect& r, const QString& caption, bool exact, bool lock,
                       bool clear, bool altBackground);
// The caption font of buttons: UiFontName at Round(-12.375 x scale), regular, WinColor(Col32ButtonText).
void SetButtonFont(TBitmap32& buffer, double scale);

// max(110, Round(textWidth + 32 x s)); s is scale, or DpiScale when scale is negative.
int ButtonWidthForTextWidth(int textWidth, double scale);
// The same with the caption measured in the buffer's font.
int ButtonWidthForText(TBitmap32& buffer, const QString& caption, double scale);
// The button rectangle for a caption: height Round(33 x scale); the caption's width in
// "VERDANA" at Round(-12.375 x scale), cut to maxWidth - 4 margins when maxWidth > 0, plus two
// margins, at least Round(110 x scale). A margin is Round(16 x scale), scaled once.
TRect ButtonRectForText(double scale, int maxWidth, const QString& caption);
TRect ButtonRectForTextWidth(double scale, int maxWidth, int textWidth);

// One item of a styled combo box: background WinColor(Col32Highlight) when selected, else
// ColInputBack; text in ColInputTextDisabled when disabled, else ColInputText, at 2 % of the
// width, vertically centred, in the canvas' font.
void DrawComboItem(TCanvas32& canvas, const QString& text, const TRect& rect, bool selected, bool enabled);

}  // namespace vx
