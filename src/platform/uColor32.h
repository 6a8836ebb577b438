#pragma once
// Colour values of the drawing code. A TColor is a window colour $00BBGGRR (red in the low
// byte; negative values name system colours); a TColor32 is a bitmap colour $AARRGGBB (alpha in
// the high byte, 255 opaque), the same layout as QRgb and as the colours of PDF drawing.
#include <QColor>
#include <cstdint>

namespace vx {

using TColor = std::int32_t;
using TColor32 = std::uint32_t;

// A few system colours (negative TColor values) that the program may meet; they resolve to
// fixed values of a default desktop theme.
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clScrollBar = clSystemColor | 0x00;
constexpr TColor clBackground = clSystemColor | 0x01;
constexpr TColor clWindow = clSystemColor | 0x05;
constexpr TColor clWindowText = clSystemColor | 0x08;
constexpr TColor clBtnFace = clSystemColor | 0x0F;
constexpr TColor clHighlight = clSystemColor | 0x0D;
constexpr TColor clHighlightText = clSystemColor | 0x0E;
constexpr TColor clGrayText = clSystemColor | 0x11;
constexpr TColor clBtnText = clSystemColor | 0x12;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor32 clBlack32 = 0xFF000000u;
constexpr TColor32 clWhite32 = 0xFFFFFFFFu;

// Resolves a system colour to its RGB TColor; other values are returned unchanged.
TColor ColorToRGB(TColor c);

// The opaque TColor32 of a TColor: $FF000000 or R*65536 or G*256 or B.
TColor32 Color32(TColor c);
// Builds a TColor32 from its channels.
constexpr TColor32 Color32(int r, int g, int b, int a = 255) {
  return (TColor32(a & 0xFF) << 24) | (TColor32(r & 0xFF) << 16) | (TColor32(g & 0xFF) << 8) | TColor32(b & 0xFF);
}
// The TColor with the red, green and blue of a TColor32 (alpha dropped).
TColor WinColor(TColor32 c);
// The colour with its alpha replaced.
constexpr TColor32 SetAlpha(TColor32 c, int alpha) { return (c & 0x00FFFFFFu) | (TColor32(alpha & 0xFF) << 24); }
constexpr int AlphaComponent(TColor32 c) { return int(c >> 24); }
constexpr int RedComponent(TColor32 c) { return int((c >> 16) & 0xFF); }
constexpr int GreenComponent(TColor32 c) { return int((c >> 8) & 0xFF); }
constexpr int BlueComponent(TColor32 c) { return int(c & 0xFF); }

// The ARGB colour of page drawing: alpha*2^24 + R*65536 + G*256 + B with R, G, B from the
// TColor. An alpha outside 0..255 raises ERangeError.
std::uint32_t MakeGpColor(int alpha, TColor color);

// Conversions to the painting library's colour.
inline QColor ToQColor(TColor32 c) { return QColor::fromRgba(c); }
QColor ToQColorWin(TColor c);

}  // namespace vx
