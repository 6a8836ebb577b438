#pragma once
// Small drawing helpers shared by dialogs: information and warning symbols, the hint of text
// 622, the bold header item of popup menus and a centred square for small icons.
#include <QString>

#include "common/uVxDrawCommon.h"

namespace vx {

// A square of side Round(22 x scale) centred in rect.
TRect CenterSquareRect(const TRect& rect, double scale);
// Symbol kinds: 0 outlined circle with "i", 1 the same filled yellow, 2 yellow triangle with "!".
// Draws the symbol in the top-right corner of the buffer and returns its square (also for kinds
// that draw nothing). scale <= 0 takes DpiScale.
TRect DrawHintBadge(TBitmap32& buffer, int kind, double scale);
// The same symbols filling the whole (square) buffer.
void DrawHintIcon(TBitmap32& buffer, int kind);
// Clears the buffer, draws a yellow "i" circle at the left and text 622 beside it.
void DrawInfoSymbol(TBitmap32& buffer, double scale);
// A popup menu's header item: the rectangle in the system highlight colour, the text bold and
// centred in the highlight-text colour; the canvas font returns to regular afterwards.
void DrawCenteredBoldText(const QString& text, TCanvas32& canvas, const TRect& rect);
// The rule of text 622: more than five characters.
inline bool IsTextLongerThanFive(const QString* text) { return text && text->length() > 5; }

}  // namespace vx
