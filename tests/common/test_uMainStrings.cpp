// The text catalogue's lookup rules, language choice and builders.
#include <gtest/gtest.h>

#include <QLocale>

#include "common/uMainStrings.h"
#include "support/LocaleEnvGuard.h"

using namespace vx;

namespace {

// Sets the UI language for one test and restores the previous one.
class LanguageGuard {
 public:
  // The initialiser list runs before the body, so saved_ takes the old language before
  // SetUiLanguage replaces it.
  explicit LanguageGuard(int lang) : saved_(GetUiLanguage()) { SetUiLanguage(lang); }
  ~LanguageGuard() { SetUiLanguage(saved_); }

 private:
  int saved_;
};

}  // namespace

// The language is judged before the id: 9999 with language 0 is reported as a language error,
// although the id is out of range as well. A bad id is reported in the language asked for, with
// the number as given, so -1 and 1217 each have a German and an English message. 1217 is the first
// id past the end.
TEST(UiTextLookup, ErrorTextsForIdsAndLanguagesOutsideTheCatalogue) {
  EXPECT_EQ(GetUiTextByLang(739, 2), QStringLiteral("Not done"));
  EXPECT_EQ(GetUiTextByLang(739, 1), QStringLiteral("Nicht durchgeführt"));
  EXPECT_EQ(GetUiTextByLang(1217, 2), QStringLiteral("Invalid String ID: 1217"));
  EXPECT_EQ(GetUiTextByLang(-1, 2), QStringLiteral("Invalid String ID: -1"));
  EXPECT_EQ(GetUiTextByLang(-1, 1), QStringLiteral("Ungültiger Textindex -1"));
  EXPECT_EQ(GetUiTextByLang(1217, 1), QStringLiteral("Ungültiger Textindex 1217"));
  EXPECT_EQ(GetUiTextByLang(5, 3), QStringLiteral("Invalid Language: 3"));
  EXPECT_EQ(GetUiTextByLang(9999, 0), QStringLiteral("Invalid Language: 0"));
  EXPECT_EQ(GetUiTextByLang(5, -1), QStringLiteral("Invalid Language: -1"));
}

TEST(UiTextLookup, GetUiTextFollowsTheCurrentLanguage) {
  {
    LanguageGuard g(kLangGerman);
    EXPECT_EQ(GetUiText(739), GetUiTextByLang(739, 1));
  }
  {
    LanguageGuard g(kLangEnglish);
    EXPECT_EQ(GetUiText(739), GetUiTextByLang(739, 2));
  }
  // SetUiLanguage stores -1 as it is, without falling back to a default, and the lookup then
  // answers with the language error instead of a text.
  LanguageGuard g(-1);
  EXPECT_EQ(GetUiText(739), QStringLiteral("Invalid Language: -1"));
}

// Anything after the territory, such as ".UTF-8" or "@euro", is ignored, and a hyphen counts like
// an underscore. A language without a territory ("de") gives 0, as do an empty and an unknown
// name, while "C" and "POSIX" count as American English, 1033.
TEST(UiLanguageDetection, LocaleNamesGiveWindowsLanguageIds) {
  const struct {
    const char* name;
    int id;
  } cases[] = {
      {"de_DE", 1031}, {"de_DE.UTF-8", 1031}, {"de_DE@euro", 1031},
      {"de-DE", 1031}, {"de_AT.UTF-8", 3079}, {"de_CH", 2055},
      {"de", 0},       {"en_US.UTF-8", 1033}, {"en_GB", 2057},
      {"C", 1033},     {"C.UTF-8", 1033},     {"POSIX", 1033},
      {"", 0},         {"xx_YY", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageIdFromLocaleName(QString::fromUtf8(c.name)), c.id) << c.name;
}

// LC_ALL wins over LC_MESSAGES, and that over LANG. In the row with an English LC_ALL, the other
// two both say de_DE and the result is still English.
TEST(UiLanguageDetection, GermanOnlyForGermanyAndByLocalePrecedence) {
  // The loop sets the language itself, so this guard is here mainly for its destructor, which
  // brings back the language from before the test.
  LanguageGuard keep(-1);
  const struct {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    int expected;
  } cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", kLangGerman},
      {nullptr, nullptr, "de_AT.UTF-8", kLangEnglish},  // German (Austria) is not 1031
      {nullptr, nullptr, "en_US.UTF-8", kLangEnglish},
      {nullptr, "de_DE.UTF-8", "en_US.UTF-8", kLangGerman},
      {nullptr, "en_GB.UTF-8", "de_DE.UTF-8", kLangEnglish},
      {"en_US.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", kLangEnglish},
      {"de_DE", nullptr, nullptr, kLangGerman},
      {nullptr, nullptr, nullptr, kLangEnglish},  // nothing to go by
      {nullptr, nullptr, "garbage", kLangEnglish},
  };
  for (const auto& c : cases) {
    vx::test::LocaleEnvGuard env(c.lcAll, c.lcMessages, c.lang);
    // -1 is none of the expected results, so a detection that sets nothing fails here instead of
    // passing on the language left by the row before.
    SetUiLanguage(-1);
    DetectUiLanguage();
    EXPECT_EQ(GetUiLanguage(), c.expected)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

// Code 1 is the A weighting, 2 the C weighting and 4 none. FilterLetter writes the last as Z,
// whereas LeqTypeText leaves the letter out.
TEST(UiTextBuilders, WeightingNotations) {
  EXPECT_EQ(LeqTypeText(1), QStringLiteral("LAeq"));
  EXPECT_EQ(LeqTypeText(2), QStringLiteral("LCeq"));
  EXPECT_EQ(LeqTypeText(4), QStringLiteral("Leq"));
  EXPECT_EQ(DbUnitText(1), QStringLiteral(" dB(A)"));
  EXPECT_EQ(DbUnitText(2), QStringLiteral(" dB(C)"));
  EXPECT_EQ(DbUnitText(0), QStringLiteral(" dB"));
  EXPECT_EQ(FilterLetter(1), QStringLiteral("A"));
  EXPECT_EQ(FilterLetter(2), QStringLiteral("C"));
  EXPECT_EQ(FilterLetter(4), QStringLiteral("Z"));
  EXPECT_EQ(NoValueText(), QStringLiteral("---"));
  // The three bytes are the UTF-8 form of the bullet U+2022. The blank after \xA2 also ends the
  // escape, which would otherwise take in a following hex digit.
  EXPECT_EQ(BulletText(), QString::fromUtf8(" \xE2\x80\xA2 "));
  EXPECT_FALSE(ArtNetTrademarkText().isEmpty());
  EXPECT_FALSE(ArtNetTrademarkText().contains(QLatin1Char('\n')));
}

// The length picks the ending: 2 gives peak, 1680 impulse, 6000 fast and 48000 slow. A length
// without a name, such as 100, leaves the bare symbol. Filters 3 and 4 add no letter.
TEST(UiTextBuilders, LevelTypeTextByLengthAndLanguage) {
  LanguageGuard g(kLangEnglish);
  EXPECT_EQ(LevelTypeText(2, 1680), QStringLiteral("LCimpulse"));
  EXPECT_EQ(LevelTypeText(1, 2), QStringLiteral("LApeak"));
  EXPECT_EQ(LevelTypeText(1, 6000), QStringLiteral("LAfast"));
  EXPECT_EQ(LevelTypeText(3, 48000), QStringLiteral("Lslow"));
  EXPECT_EQ(LevelTypeText(4, 100), QStringLiteral("L"));
  // LevelTypeText has no language argument and follows the current language, so the same call now
  // gives "LCimpuls". The guard above still restores the language at the end.
  SetUiLanguage(kLangGerman);
  EXPECT_EQ(LevelTypeText(2, 1680), QStringLiteral("LCimpuls"));
  EXPECT_EQ(LevelTypeText(1, 2), QStringLiteral("LApeak"));
}

// The sign tells the kind and the magnitude the length in seconds: 1800 is fixed, -600 moving. Up
// to 60 the text shows seconds, above that whole minutes rounded down, so 61 and 90 both read
// "1min". Zero counts as moving. The flag only switches the bracketed kind on or off.
TEST(UiTextBuilders, LeqDurationText) {
  EXPECT_EQ(LeqDurationText(1, 1800, true, 2), QStringLiteral("LAeq30min (Fixed)"));
  EXPECT_EQ(LeqDurationText(2, -600, true, 2), QStringLiteral("LCeq10min (Moving)"));
  EXPECT_EQ(LeqDurationText(1, 60, true, 2), QStringLiteral("LAeq60s (Fixed)"));
  EXPECT_EQ(LeqDurationText(1, 61, false, 2), QStringLiteral("LAeq1min"));
  EXPECT_EQ(LeqDurationText(1, 90, false, 2), QStringLiteral("LAeq1min"));
  EXPECT_EQ(LeqDurationText(1, 0, true, 1), QStringLiteral("LAeq0s (Gleitend)"));
  EXPECT_EQ(LeqDurationText(2, -30, true, 1), QStringLiteral("LCeq30s (Gleitend)"));
  // -2 is a special value for the whole measurement, not a moving window of two seconds, and it
  // gets no bracketed kind even with the flag set.
  EXPECT_EQ(LeqDurationText(4, -2, true, 1), QStringLiteral("Leq ") + GetUiTextByLang(823, 1));
  EXPECT_EQ(LeqDurationText(1, -2, false, 2), QStringLiteral("LAeq of the whole measurement"));
  // The magnitude of INT_MIN, 2147483648, does not fit in an int, so it has to be formed in a
  // wider or unsigned type. Divided by 60 it gives 35791394 whole minutes.
  EXPECT_EQ(LeqDurationText(1, INT_MIN, false, 2), QStringLiteral("LAeq35791394min"));
}

namespace {
// The builders are given this local type directly, so they must be templates that read the fields
// by name. Renaming a field here breaks the build.
struct Entry {
  int ART;
  int Filter;
  int Dauer;
};
}  // namespace

// ART chooses the builder: 1 reads Dauer as a duration in seconds, 2 reads it as the length for
// LevelTypeText, so Dauer 2 gives "LCpeak". For other kinds the second argument comes back
// unchanged, and it is empty by default.
TEST(UiTextBuilders, MeasurementDefinitionTextByKind) {
  LanguageGuard g(kLangEnglish);
  EXPECT_EQ(LeqDefinitionText(Entry{1, 1, -1800}, true, 2), QStringLiteral("LAeq30min (Moving)"));
  EXPECT_EQ(MeasurementDefinitionText(Entry{1, 1, 1800}), QStringLiteral("LAeq30min"));
  EXPECT_EQ(MeasurementDefinitionText(Entry{2, 2, 2}), QStringLiteral("LCpeak"));
  EXPECT_EQ(MeasurementDefinitionText(Entry{0, 2, 2}, QStringLiteral("kept")), QStringLiteral("kept"));
  EXPECT_EQ(MeasurementDefinitionText(Entry{3, 2, 2}), QString());
}

TEST(UiTextBuilders, AccuracyClassText) {
  // A default-constructed QLocale is a copy of the current default, taken before the test changes
  // it. The checks below do not leave the function when they fail, so the restoring call at the
  // end is still reached.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(AccuracyClassText(1, 2), GetUiTextByLang(1074, 2) + QStringLiteral(" (±1 dB)"));
  EXPECT_EQ(AccuracyClassText(2, 2), QStringLiteral("Class 2 (± 1.5 dB)"));
  EXPECT_EQ(AccuracyClassText(0, 1), QStringLiteral("Keine Angabe der Genauigkeit"));
  EXPECT_EQ(AccuracyClassText(3, 2), GetUiTextByLang(1081, 2));
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // The words follow the language argument but the decimal sign follows the default locale, hence
  // "1,5" here and "1.5" above.
  EXPECT_EQ(AccuracyClassText(2, 1), QStringLiteral("Klasse 2 (± 1,5 dB)"));
  QLocale::setDefault(saved);
}

TEST(UiTextBuilders, TooManyClientsPage) {
  EXPECT_EQ(GetTooManyClientsHtml(1, 10),
            QStringLiteral("<h2>Leider ist keine Anzeige möglich</h2><br>Zuviele Clientverbindungen. "
                           "Diese <b>Vexlo</b>\r\nVersion unterstützt nur 10 gleichzeitig aktive "
                           "Clients."));
  // Language 0 gives the English page too, so this builder falls back where the plain lookup would
  // return an error text.
  const QString english = QStringLiteral(
      "<h2>SORRY - No Display Possible</h2><br>There are too many clients connected.<br>This "
      "version of <b>Vexlo</b> supports only 3 clients at a time.");
  EXPECT_EQ(GetTooManyClientsHtml(2, 3), english);
  EXPECT_EQ(GetTooManyClientsHtml(0, 3), english);
}
