/*
 * Swaps red and blue between window colours and ARGB values; the conversions to ARGB first pass
 * through ColorToRGB, so system colours arrive there as plain RGB.
 */
#include "platform/uColor32.h"

#include "platform/uRound.h"

namespace vx {

TColor ColorToRGB(TColor c) {
  if (c >= 0) return c;
  // Only the low byte selects the entry: clBtnFace, 0xFF00000F, gives 0xF0F0F0, and an unlisted
  // index gives black.
  switch (c & 0xFF) {
    case 0x00: return 0xC8C8C8;  // scroll bar
    case 0x01: return 0x000000;  // desktop
    case 0x05: return 0xFFFFFF;  // window
    case 0x08: return 0x000000;  // window text
    case 0x0D: return 0xD77800;  // highlight (0, 120, 215)
    case 0x0E: return 0xFFFFFF;  // highlight text
    case 0x0F: return 0xF0F0F0;  // button face
    case 0x11: return 0x6D6D6D;  // grey text
    case 0x12: return 0x000000;  // button text
    default: return 0x000000;
  }
}

TColor32 Color32(TColor c) {
  const std::uint32_t v = static_cast<std::uint32_t>(ColorToRGB(c));
  const std::uint32_t r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF;
  // Highlight 0xD77800 becomes 0xFF0078D7.
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

TColor WinColor(TColor32 c) {
  const std::uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  // The top byte stays zero, so the result is never negative and cannot be taken for a system
  // colour.
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}

std::uint32_t MakeGpColor(int alpha, TColor color) {
  // Without this check the shift would wrap: 256 would give alpha 0, and -1 would give 255.
  if (alpha < 0 || alpha > 255) throw ERangeError("MakeGpColor: alpha out of range");
  const std::uint32_t v = static_cast<std::uint32_t>(ColorToRGB(color));
  const std::uint32_t r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF;
  return (std::uint32_t(alpha) << 24) | (r << 16) | (g << 8) | b;
}

QColor ToQColorWin(TColor c) { return QColor::fromRgba(Color32(c)); }

}  // namespace vx
