// Bilingual text catalogue: every visible text is looked up by a numeric id in a German and an
// English table, plus a few builders for acoustic notations (LAeq, LCpeak ...) and fixed texts.
#pragma once

#include <QString>

namespace vx {

// Ids run from 0 to kUiTextCount - 1.
inline constexpr int kUiTextCount = 1217;

// Language ids used by the catalogue, the user interface and the print-outs.
inline constexpr int kLangGerman = 1;
inline constexpr int kLangEnglish = 2;

// Windows-style language ids that the system's locale maps to (see SystemUiLanguageId).
inline constexpr int kLangIdGermanGermany = 1031;

// The text of id in language lang (1 German, 2 English). Ids outside 0..1216 and unknown
// languages give an error text naming the id or the language.
QString GetUiTextByLang(int id, int lang);
// GetUiTextByLang(id, GetUiLanguage()).
QString GetUiText(int id);

// The current user-interface language: 1 German, 2 English, -1 not yet known. Written only by
// the main thread, read from any thread. Starts as English so that code running before the
// program entry has chosen a language (tools, tests) still gets texts.
int GetUiLanguage();
void SetUiLanguage(int lang);

// The system's user-interface language as a Windows-style language id, taken from the locale
// variables (LC_ALL, then LC_MESSAGES, then LANG): "de_DE" gives 1031, "de_AT" 3079, "en_US"
// 1033 ... ; 0 when no variable is set or the name is unknown.
int SystemUiLanguageId();
// The language id of one locale name such as "de_DE.UTF-8" or "en_GB@euro"; 0 when unknown.
int LanguageIdFromLocaleName(const QString& localeName);
// German when the system language is 1031 (German, Germany), otherwise English (also when the
// system language cannot be found).
int DetectedUiLanguage();
// Sets the current language to DetectedUiLanguage().
void DetectUiLanguage();

// Builders. Weighting ids: 1 = A, 2 = C, anything else = unweighted (Z).
QString LeqTypeText(int weighting);   // "LAeq", "LCeq", "Leq"
QString DbUnitText(int weighting);    // " dB(A)", " dB(C)", " dB"
QString FilterLetter(int weighting);  // "A", "C", "Z"
// "LA"/"LC"/"L" followed by "peak" (2 samples), "impulse"/"impuls" (1680, by the current UI
// language), "fast" (6000), "slow" (48000), nothing for other lengths.
QString LevelTypeText(int weighting, int samples);
// LeqTypeText followed by the averaging time: -2 gives " " + text 823 (whole measurement);
// otherwise |duration| div 60 + "min" when above 60 s, else |duration| + "s", then with the
// suffix " " + text 122 (moving, duration <= 0) or text 121 (fixed, duration > 0).
QString LeqDurationText(int weighting, int duration, bool withSuffix, int lang);

// Builders over one measurement entry of a measurement definition; any type with the fields
// ART (kind), Filter (weighting) and Dauer (duration in seconds, or samples for a level) works.
template <class Entry>
QString LeqDefinitionText(const Entry& entry, bool withSuffix, int lang) {
  return LeqDurationText(entry.Filter, entry.Dauer, withSuffix, lang);
}
template <class Entry>
QString LevelDefinitionText(const Entry& entry) {
  return LevelTypeText(entry.Filter, entry.Dauer);
}
// Kind 1 (Leq) and 2 (level) have a name; for any other kind the text passed in is returned.
template <class Entry>
QString MeasurementDefinitionText(const Entry& entry, const QString& current = QString()) {
  switch (entry.ART) {
    case 1: return LeqDefinitionText(entry, false, GetUiLanguage());
    case 2: return LevelDefinitionText(entry);
    default: return current;
  }
}

// Class 1: text 1074 + " (±1 dB)"; class 2: text 1075 + " (± 1.5 dB)" with the locale's decimal
// separator; any other class: text 1081.
QString AccuracyClassText(int accuracyClass, int lang);
QString NoValueText();  // "---"
QString BulletText();   // " • "
QString ArtNetTrademarkText();
// The HTML body sent with status 403 to a web client beyond the client limit.
QString GetTooManyClientsHtml(int lang, int maxClients);

}  // namespace vx
