#pragma once
// The contrast ratio of two colours as the web's accessibility guidelines define it: relative
// luminances of the sRGB colours, (lighter + 0.05) / (darker + 0.05), from 1 (equal) to 21
// (black on white). Text and graphical objects need at least 3 : 1 to stand out.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vx::test {

// Relative luminance of 0xRRGGBB (the alpha byte, if any, is ignored).
inline double RelativeLuminance(std::uint32_t rgb) {
  auto channel = [](std::uint32_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel((rgb >> 16) & 0xFF) + 0.7152 * channel((rgb >> 8) & 0xFF) + 0.0722 * channel(rgb & 0xFF);
}

inline double ContrastRatio(std::uint32_t a, std::uint32_t b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// $00BBGGRR (the program's colour values) to 0xRRGGBB.
inline std::uint32_t RgbOfWinColor(std::int32_t c) {
  const auto u = static_cast<std::uint32_t>(c);
  return ((u & 0xFF) << 16) | (u & 0xFF00) | ((u >> 16) & 0xFF);
}

}  // namespace vx::test
