#pragma once
// The two settings the program needs before any window exists: the display colour layout and the
// language of the user interface. Values outside their ranges (a damaged or hand-edited store)
// are not taken: a layout other than 0/1 gives the default dark layout, a language other than
// 1/2 the language of the system.
#include <cstdint>

namespace vx {

inline constexpr std::int32_t kDefaultDisplayLayout = 1;  // 0 light, 1 dark

struct TEarlySettings {
  std::int32_t displayLayout = kDefaultDisplayLayout;
  std::int32_t uiLanguage = -1;  // 1 German, 2 English; -1: take the system's language
};

// Reads "DisplayLayout" and "Lang" from the program's key, read-only. A missing key or value, or
// one outside its range, keeps the default.
TEarlySettings ReadEarlySettings();

// The language the program runs in: the stored one when valid, else German when the system's
// user-interface language is German (Germany), else English.
std::int32_t ResolveUiLanguage(const TEarlySettings& settings);

}  // namespace vx
