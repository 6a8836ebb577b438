/*
 * Takes two numbers from the registry, keeping each only if it is one of its two allowed values,
 * and settles the language from the result.
 */
#include "settings/uEarlySettings.h"

#include "common/uMainStrings.h"
#include "platform/uRegistry.h"

namespace vx {

TEarlySettings ReadEarlySettings() {
  TEarlySettings s;
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(kRegistryKey)) return s;
  if (reg.ValueExists(QStringLiteral("DisplayLayout"))) {
    const std::int32_t layout = reg.ReadInteger(QStringLiteral("DisplayLayout"), kDefaultDisplayLayout);
    if (layout == 0 || layout == 1) s.displayLayout = layout;
  }
  if (reg.ValueExists(QStringLiteral("Lang"))) {
    // The fallback -1 matches neither language, so it leaves uiLanguage at its default.
    const std::int32_t lang = reg.ReadInteger(QStringLiteral("Lang"), -1);
    if (lang == kLangGerman || lang == kLangEnglish) s.uiLanguage = lang;
  }
  reg.CloseKey();
  return s;
}

std::int32_t ResolveUiLanguage(const TEarlySettings& settings) {
  // Checked again because a caller can pass a struct that ReadEarlySettings did not fill.
  if (settings.uiLanguage == kLangGerman || settings.uiLanguage == kLangEnglish) return settings.uiLanguage;
  return DetectedUiLanguage();
}

}  // namespace vx
