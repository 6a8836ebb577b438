/*
 * Looks up texts by id and language in one constant UTF-16 block and builds acoustic notations
 * from weightings and durations. GetUiText takes the language from a process-wide atomic, while
 * GetUiTextByLang gets it from its caller. DetectUiLanguage fills that atomic from the locale
 * variables, by way of a numeric language id. Ids and languages are checked before the block is
 * touched, and a bad one gives a readable error text.
 */
#include "common/uMainStrings.h"

#include <QLocale>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace vx {

namespace catalogue_data {
// Generated at build time from resources/texts/catalogue.tsv: all texts in one UTF-16 block,
// German ids 0..N-1 then English ids 0..N-1, each followed by a NUL; text k spans
// kBlob[kOffsets[k] .. kOffsets[k+1] - 1).
extern const char16_t kBlob[];
// Needs 2 x kUiTextCount + 1 entries, because the end of the last English text is read from the
// entry after it.
extern const std::uint32_t kOffsets[];
}  // namespace catalogue_data

namespace {

// Relaxed access is enough because the number stands alone: no other data is published through it.
std::atomic<int> gUiLanguage{kLangEnglish};

// The caller must have checked id, as nothing is tested here. English texts follow all the German
// ones, so English id 5 is entry 1217 + 5 = 1222.
QString TableText(int id, int lang) {
  const int k = (lang == kLangGerman ? 0 : kUiTextCount) + id;
  const std::uint32_t begin = catalogue_data::kOffsets[k];
  const std::uint32_t end = catalogue_data::kOffsets[k + 1] - 1;  // without the NUL
  // The block is constant for the life of the process, so the string may refer to it without a
  // copy; the NUL after each text keeps constData() a terminated string as well.
  return QString::fromRawData(reinterpret_cast<const QChar*>(catalogue_data::kBlob + begin),
                              static_cast<qsizetype>(end - begin));
}

}  // namespace

QString GetUiTextByLang(int id, int lang) {
  static_assert(sizeof(char16_t) == sizeof(QChar));
  if (lang == kLangGerman) {
    if (id >= 0 && id < kUiTextCount) return TableText(id, kLangGerman);
    return QStringLiteral("Ungültiger Textindex ") + QString::number(id);
  }
  // An unknown language is reported before the id is looked at, so -1 gives "Invalid Language: -1"
  // for every id.
  if (lang != kLangEnglish) return QStringLiteral("Invalid Language: ") + QString::number(lang);
  if (id >= 0 && id < kUiTextCount) return TableText(id, kLangEnglish);
  return QStringLiteral("Invalid String ID: ") + QString::number(id);
}

QString GetUiText(int id) { return GetUiTextByLang(id, GetUiLanguage()); }

int GetUiLanguage() { return gUiLanguage.load(std::memory_order_relaxed); }

void SetUiLanguage(int lang) { gUiLanguage.store(lang, std::memory_order_relaxed); }

int LanguageIdFromLocaleName(const QString& localeName) {
  // "de_DE.UTF-8@euro" -> "de_DE"; "de-DE" is accepted as well.
  QString name = localeName.trimmed();
  // Cutting at the dot also removes an "@" part behind it; the second pass serves names such as
  // "en_GB@euro" that have no character set.
  for (const QChar stop : {QLatin1Char('.'), QLatin1Char('@')}) {
    const qsizetype cut = name.indexOf(stop);
    if (cut >= 0) name.truncate(cut);
  }
  name.replace(QLatin1Char('-'), QLatin1Char('_'));
  if (name.isEmpty()) return 0;
  // These two names are matched with regard to case, unlike the table entries below.
  if (name == QLatin1String("C") || name == QLatin1String("POSIX"))
    return 1033;  // the portable locale speaks U.S. English

  struct Entry {
    const char* name;
    int id;
  };
  static constexpr Entry kIds[] = {
      {"de_DE", 1031},  {"de_CH", 2055}, {"de_AT", 3079}, {"de_LU", 4103}, {"de_LI", 5127}, {"en_US", 1033},
      {"en_GB", 2057},  {"en_AU", 3081}, {"en_CA", 4105}, {"en_NZ", 5129}, {"en_IE", 6153}, {"en_ZA", 7177},
      {"en_IN", 16393}, {"fr_FR", 1036}, {"it_IT", 1040}, {"es_ES", 3082}, {"nl_NL", 1043}, {"pl_PL", 1045},
      {"pt_PT", 2070},  {"pt_BR", 1046}, {"da_DK", 1030}, {"sv_SE", 1053}, {"fi_FI", 1035}, {"nb_NO", 1044},
      {"cs_CZ", 1029},  {"hu_HU", 1038}, {"ru_RU", 1049}, {"tr_TR", 1055}, {"ja_JP", 1041}, {"zh_CN", 2052},
      {"ko_KR", 1042},
  };
  // The whole name must match, so a bare "de" is unknown and gives 0.
  for (const Entry& e : kIds) {
    if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0) return e.id;
  }
  return 0;
}

int SystemUiLanguageId() {
  // POSIX precedence for the language of messages.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QString value = qEnvironmentVariable(var);
    // The first variable that is not empty decides, even if its name is unknown: the result is
    // then 0 and the later variables are not consulted.
    if (!value.isEmpty()) return LanguageIdFromLocaleName(value);
  }
  return 0;
}

// Other German locales count as English here: "de_AT" gives 3079, which is not 1031.
int DetectedUiLanguage() { return SystemUiLanguageId() == kLangIdGermanGermany ? kLangGerman : kLangEnglish; }

void DetectUiLanguage() { SetUiLanguage(DetectedUiLanguage()); }

QString LeqTypeText(int weighting) {
  switch (weighting) {
    case 1: return QStringLiteral("LAeq");
    case 2: return QStringLiteral("LCeq");
    default: return QStringLiteral("Leq");
  }
}

QString DbUnitText(int weighting) {
  switch (weighting) {
    case 1: return QStringLiteral(" dB(A)");
    case 2: return QStringLiteral(" dB(C)");
    default: return QStringLiteral(" dB");
  }
}

QString FilterLetter(int weighting) {
  switch (weighting) {
    case 1: return QStringLiteral("A");
    case 2: return QStringLiteral("C");
    default: return QStringLiteral("Z");
  }
}

QString LevelTypeText(int weighting, int samples) {
  QString text = weighting == 1 ? QStringLiteral("LA") : weighting == 2 ? QStringLiteral("LC") : QStringLiteral("L");
  switch (samples) {
    case 2: text += QStringLiteral("peak"); break;
    // This word follows the current user-interface language, as the function has no language
    // parameter.
    case 1680: text += GetUiLanguage() == kLangGerman ? QStringLiteral("impuls") : QStringLiteral("impulse"); break;
    case 6000: text += QStringLiteral("fast"); break;
    case 48000: text += QStringLiteral("slow"); break;
    default: break;
  }
  return text;
}

QString LeqDurationText(int weighting, int duration, bool withSuffix, int lang) {
  QString text = LeqTypeText(weighting);
  // The whole-measurement case returns early and so never gets the fixed or moving suffix.
  if (duration == -2) return text + QLatin1Char(' ') + GetUiTextByLang(823, lang);
  // Widening to 64 bits first keeps the absolute value of the smallest int representable.
  const std::int64_t d = std::llabs(static_cast<long long>(duration));
  // Exactly 60 still reads "60s". Whole minutes are shown above that: -300 gives "5min", and its
  // sign only selects the suffix 122.
  if (d > 60)
    text += QString::number(d / 60) + QStringLiteral("min");
  else
    text += QString::number(d) + QStringLiteral("s");
  if (withSuffix) text += QLatin1Char(' ') + GetUiTextByLang(duration <= 0 ? 122 : 121, lang);
  return text;
}

QString AccuracyClassText(int accuracyClass, int lang) {
  if (accuracyClass == 1) return GetUiTextByLang(1074, lang) + QStringLiteral(" (±1 dB)");
  if (accuracyClass == 2) {
    QString value = QStringLiteral("1.5");
    // The separator comes from the default QLocale, not from lang, so the two can differ.
    value.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return GetUiTextByLang(1075, lang) + QStringLiteral(" (± ") + value + QStringLiteral(" dB)");
  }
  return GetUiTextByLang(1081, lang);
}

QString NoValueText() { return QStringLiteral("---"); }

QString BulletText() { return QStringLiteral(" \u2022 "); }

QString ArtNetTrademarkText() {
  return QStringLiteral("Art-Net\u2122 Designed by and Copyright Artistic Licence Holdings Ltd");
}

// Any language other than German gets the English page; there is no error text for unknown ones.
QString GetTooManyClientsHtml(int lang, int maxClients) {
  if (lang == kLangGerman)
    return QStringLiteral(
               "<h2>Leider ist keine Anzeige möglich</h2><br>Zuviele Clientverbindungen. "
               "Diese <b>Vexlo</b>\r\nVersion unterstützt nur ") +
           QString::number(maxClients) + QStringLiteral(" gleichzeitig aktive Clients.");
  return QStringLiteral(
             "<h2>SORRY - No Display Possible</h2><br>There are too many clients "
             "connected.<br>This version of <b>Vexlo</b> supports only ") +
         QString::number(maxClients) + QStringLiteral(" clients at a time.");
}

}  // namespace vx
