#pragma once
// Text drawn from kept character pictures: each character is drawn once per font, colour,
// resolution and quarter-pixel pen phase into a picture of its own and afterwards copied, so a
// number that changes costs copies instead of shaping and outline fills. A picture holds the
// character's coverage in its colour only, so it lies on any background (both colour schemes).
// The pictures are kept per thread.
#include <QString>

#include "platform/uBitmap32.h"

namespace vx {

// Text in the bitmap's font, placed by its top-left corner as TBitmap32::Textout places it (each
// character at its advance; the font does not kern). Texts beyond plain Latin (marks, surrogates,
// controls) are drawn by Textout.
void TextoutGlyphs(TBitmap32& bitmap, int x, int y, const QString& text);

// Character pictures drawn and copied by TextoutGlyphs on this thread so far.
struct TGlyphCounts {
  long long drawn = 0, copied = 0;
};
TGlyphCounts GlyphCounts();

}  // namespace vx
