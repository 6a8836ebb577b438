// The settings read before any window exists: stored values in range are taken, anything else
// gives the default layout or the system's language.
#include <gtest/gtest.h>

#include <optional>

#include "common/uMainStrings.h"
#include "settings/uEarlySettings.h"
#include "support/LocaleEnvGuard.h"
#include "support/TempRegistry.h"

using namespace vx;

TEST(EarlySettings, StoredValuesInRangeAreTakenOthersGiveDefaultsOrTheSystemLanguage) {
  struct Case {
    std::optional<int> layout, lang;
    const char* locale;
    int wantLayout, wantLang;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "de_DE.UTF-8", 1, kLangGerman},  // nothing stored
      {std::nullopt, std::nullopt, "C", 1, kLangEnglish},
      {0, 2, "de_DE.UTF-8", 0, kLangEnglish},  // stored English wins over a German system
      {1, 1, "en_US.UTF-8", 1, kLangGerman},
      {2, 3, "de_DE.UTF-8", 1, kLangGerman},  // out of range: default layout, system language
      {-1, 0, "C", 1, kLangEnglish},
      {7, -5, "de_AT.UTF-8", 1, kLangEnglish},  // only German (Germany) gives German
  };
  for (const Case& c : cases) {
    test::TempRegistry temp;
    if (c.layout || c.lang) {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(kRegistryKey, true));
      if (c.layout) reg.WriteInteger(QStringLiteral("DisplayLayout"), *c.layout);
      if (c.lang) reg.WriteInteger(QStringLiteral("Lang"), *c.lang);
    }
    temp.Reload();
    test::LocaleEnvGuard locale(nullptr, nullptr, c.locale);
    const TEarlySettings s = ReadEarlySettings();
    EXPECT_EQ(s.displayLayout, c.wantLayout) << c.locale << " layout " << c.layout.value_or(-99);
    EXPECT_EQ(ResolveUiLanguage(s), c.wantLang) << c.locale << " lang " << c.lang.value_or(-99);
  }
}

TEST(EarlySettings, AStoreWithoutTheProgramsKeyGivesTheDefaults) {
  test::TempRegistry temp;
  const TEarlySettings s = ReadEarlySettings();
  EXPECT_EQ(s.displayLayout, 1);
  EXPECT_EQ(s.uiLanguage, -1);
}
