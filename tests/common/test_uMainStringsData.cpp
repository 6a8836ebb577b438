// The contents of the text catalogue: every id has its texts, both languages agree on their
// format placeholders, quoted texts are kept to the letter, and no text names a system feature
// that this program does not use.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <set>

#include "common/uMainStrings.h"

using namespace vx;

namespace {

// English texts that are empty on purpose (a line of a multi-line text that only the German
// wording needs).
const std::set<int> kEmptyEnglish = {508, 629};

// The format placeholders of a text in order: %s, %d, %5.1f, %0:s ...
QStringList Placeholders(const QString& text) {
  // The parts are an optional argument index ("0:"), a minus sign, a width, a precision and the
  // conversion letter. "%5.1f" is therefore caught whole, and two texts that differ only in width
  // or precision do not compare as equal. A percent sign followed by a blank, as in "5 % of", is
  // no placeholder.
  static const QRegularExpression re(QStringLiteral("%(?:\\d+:)?-?\\d*(?:\\.\\d+)?[sdfgenmpxu]"));
  QStringList found;
  for (auto it = re.globalMatch(text); it.hasNext();) found << it.next().captured();
  return found;
}

}  // namespace

// The exceptions are checked in both directions: an id listed in kEmptyEnglish must be empty in
// English, so filling in 508 or 629 means taking it out of the set. German has no exceptions.
TEST(UiTextCatalogue, EveryIdHasTextInBothLanguages) {
  for (int id = 0; id < kUiTextCount; ++id) {
    EXPECT_FALSE(GetUiTextByLang(id, kLangGerman).isEmpty()) << "German " << id;
    if (kEmptyEnglish.count(id))
      EXPECT_TRUE(GetUiTextByLang(id, kLangEnglish).isEmpty()) << "English " << id;
    else
      EXPECT_FALSE(GetUiTextByLang(id, kLangEnglish).isEmpty()) << "English " << id;
  }
}

// Formatting hands over its values by position. If one language had "%s ... %d" and the other "%d
// ... %s", a single call could not serve both, and a number would be read as a string pointer.
TEST(UiTextCatalogue, BothLanguagesCarryTheSamePlaceholdersInTheSameOrder) {
  for (int id = 0; id < kUiTextCount; ++id) {
    EXPECT_EQ(Placeholders(GetUiTextByLang(id, kLangGerman)), Placeholders(GetUiTextByLang(id, kLangEnglish)))
        << "id " << id << ": " << GetUiTextByLang(id, kLangGerman).toStdString() << " | "
        << GetUiTextByLang(id, kLangEnglish).toStdString();
  }
}

// These texts are compared character by character, including leading and trailing blanks and line
// breaks. Changing one in the catalogue means changing it here as well; a nullptr leaves that
// language unchecked, while an empty string demands an empty text.
TEST(UiTextCatalogue, QuotedTextsAreKeptExactly) {
  const struct {
    int id;
    const char* german;   // nullptr: not checked
    const char* english;  // nullptr: not checked
  } cases[] = {
      {3, "Keine Soundkarte ausgewählt. Bitte im Menü Einstellung auswählen.",
       "No audio device selected. Please select a device in Settings -> Audio Device."},
      {101, nullptr, "Vexlo 2026"},
      {121, "(Raster)", "(Fixed)"},
      {122, "(Gleitend)", "(Moving)"},
      {138, nullptr, "Δ RMS %s (SLOW)"},
      {162, nullptr,
       "This is the only possibility to perform the calibration after the measurement\r\n"
       "Are you sure not to perform the calibration?"},
      {139, nullptr, "No Display Assigned\r\n\r\nUse SETTINGS -> OPTIONS to assign a value to this area.\r\n\r\n"},
      {322, "Nächste Überschreitung", "Next marked entry"},
      {508, "Bitte verwenden Sie als Dezimalzeichen ", ""},
      {629, "Durchführung der Messung.", ""},
      {732,
       "Die Korrekturfaktoren wurden durch gleichzeitige Messung mit zwei Mikrofonen ermittelt. "
       "Das Mikrofon am Immissionsort wurde am %s um %s kalibriert.",
       nullptr},
      {739, "Nicht durchgeführt", "Not done"},
      {783,
       "Die Datei \r\n%s\r\nwurde aktualisiert.\r\nKlicken Sie auf SPEICHERN um die geänderte "
       "Datei zu speichern.\r\nDie Datei kann dann nicht mehr in einer älteren Version geöffnet "
       "werden",
       "Vexlo has updated the file\r\n%s\r\nduring the loading process.\r\nClick YES to save the "
       "modified version of the file.\r\nThe modified file will no longer open with older "
       "versions of Vexlo!"},
      {784, "Ungültige Dateiversion\r\n\r\nDaten zurücksetzen?",
       "Invalid file information found.\r\n\r\nReset (Clear) all data?"},
      {816, "Keine Daten zur Wiederherstellung gefunden", "No valid data found"},
      {823, "der ganzen Messung", "of the whole measurement"},
      {838, "Start des web-Servers am Port %s fehlgeschlagen\r\n\r\nBitte ändern Sie den Port",
       "Failed to start the web-server on port %s\r\nPlease change the port setting."},
      {912, "Dieses Dokument besteht aus %d Seiten", "This document contains %d pages"},
      {1054, "OK", "Okay"},
      {1071, "MIA", "RIA"},
      {1164, "Es sind nur die mit %s erstellten Einträge aufgelistet", "List contains only entries created using %s"},
      {1180, nullptr, "Clock (HH:MM:SS)"},
      {1201, "Zeitserver %s nicht verfügbar", "Time server %s not available"},
  };
  for (const auto& c : cases) {
    if (c.german) {
      EXPECT_EQ(GetUiTextByLang(c.id, kLangGerman), QString::fromUtf8(c.german)) << c.id;
    }
    if (c.english) {
      EXPECT_EQ(GetUiTextByLang(c.id, kLangEnglish), QString::fromUtf8(c.english)) << c.id;
    }
  }
  // Texts quoted by their beginning and their end.
  const struct {
    int id;
    const char* begin;
    const char* end;
  } framed[] = {
      {857, "The input - volume setting differs from the setting used", "during the last calibration."},
      {858, "Please repeat the calibration prior to the calculation of", "the correction data."},
  };
  // Only both ends are pinned, so the wording in between may change without touching this table.
  for (const auto& f : framed) {
    const QString text = GetUiTextByLang(f.id, kLangEnglish);
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(f.begin))) << f.id;
    EXPECT_TRUE(text.endsWith(QString::fromUtf8(f.end))) << f.id;
  }
  // A line break inside a text is the pair CR LF.
  const QString text = GetUiTextByLang(784, kLangEnglish);
  // The two counts work together: two CR LF pairs and two line feeds in all mean that no line feed
  // stands alone. A stray one would leave the first count at 2 and raise the second to 3.
  EXPECT_EQ(text.count(QStringLiteral("\r\n")), 2);
  EXPECT_EQ(text.count(QLatin1Char('\n')), 2);
}

TEST(UiTextCatalogue, MendedEnglishTexts) {
  // The protocol passes two values (date and clock of the calibration) to 732.
  const QString t732 = GetUiTextByLang(732, kLangEnglish);
  EXPECT_EQ(Placeholders(t732), (QStringList{QStringLiteral("%s"), QStringLiteral("%s")}));
  // The UTF-8 copy is a temporary, but it lives until the end of the whole expression and so
  // outlasts the formatting. A count of 1 shows that the first value was put in exactly once.
  EXPECT_EQ(QString::asprintf(t732.toUtf8().constData(), "01.02.2026", "12:30").count(QStringLiteral("01.02.2026")), 1);
  // 1080 labels the check before the measurement (66 is the one after it).
  EXPECT_TRUE(GetUiTextByLang(1080, kLangEnglish).contains(QStringLiteral("before")));
  EXPECT_FALSE(GetUiTextByLang(1080, kLangEnglish).contains(QStringLiteral("after")));
  // No English text carries a misspelling a user once read in it.
  static const QRegularExpression misspelt(
      QStringLiteral(
          "measurment|immision|\\bthe the\\b|hightest|vistors|verfifcation|encrytion|exeeding|"
          "attachements|occuring|decimalseparator|\\ban other\\b|calbration|acustic|pistophon|"
          "comparisation|unabel|crestfactor|vaild|possibiltiy|pinknoise|samplingrate|passwort of|shortterm|"
          "periodes|miliseconds|correctionth|betweencurrent|it's (maximum|highest)|attachement|sufficent|"
          "shedule|apperance|menue|misssing|last change to|verification yield\\b|previous previous|\\bthe both\\b"),
      QRegularExpression::CaseInsensitiveOption);
  // The word boundaries in the pattern keep good words from matching: "the the" is found, but "the
  // theory" is not. A new misspelling is added as one more alternative and is then looked for in
  // every English text.
  for (int id = 0; id < kUiTextCount; ++id)
    EXPECT_FALSE(misspelt.match(GetUiTextByLang(id, kLangEnglish)).hasMatch())
        << id << ": " << GetUiTextByLang(id, kLangEnglish).toStdString();
}

// The German column is pinned together with the English one, so a correction that lands in the
// wrong column fails at once. Unlike the table of quoted texts, this one has no nullptr, and both
// texts are compared without a check for it.
TEST(UiTextCatalogue, EnglishTextsReadAsPlainEnglish) {
  // Texts once worded wrongly in English, in full; their German wording stays as it was.
  const struct {
    int id;
    const char* german;
    const char* english;
  } cases[] = {
      {34, " ist bereits vorhanden.", " already exists."},
      {51, "Bitte prüfen Sie die Audioeinstellungen.", "Please check the audio settings."},
      {80, "Vexlo wirklich beenden", "Really quit Vexlo?"},
      {111, "nicht gefunden", "not found"},
      {610, "Internes rosa Rauschen von Vexlo verwenden", "Use Vexlo's internal pink-noise source"},
      {766,
       "* Die aktuelle Länge des Intervalls weicht um den angegebenen Prozentsatz von der theoretischen "
       "Intervalllänge ab.",
       "* The data size of the interval deviates from the calculated size by the percentage shown."},
      {782, "Die Datei: %s ist bereits vorhanden.\r\n\r\nSoll sie überschrieben werden?",
       "The file %s already exists.\r\n\r\nDo you want to overwrite the file?"},
      {793, "Einstellungen einer älteren Version gefunden.\r\nSollen diese Einstellungen übernommen werden?",
       "Found settings created by a previous version of Vexlo.\r\n\r\nImport these settings?"},
      {825, "Verifizieren Sie die Anwendbarkeit der Vorgaben für Ihren Anwendungsfall",
       "Verify the applicability of these requirements for your application."},
      {868, "Informationen zur Messung", "Measurement info"},
      {898, "Ausgangssignal kann nicht gestartet werden", "Error starting output device"},
      {926, "Herunterfahren möglichst verhindern", "Try to block shutdown"},
      {953, "Der Drucker %s druckt gerade. Daher kann das Protokoll aktuell nicht gedruckt werden",
       "The printer %s is still printing, so the report cannot be printed now."},
      {1014, "Die ausgewählte Kalibrierung, erstellt %s löschen?", "Remove calibration created %s?"},
      {1068, "Die Messung %s wirklich löschen?", "Really delete the measurement %s?"},
      {1162, "Keine Angabe zum verwendeten Gerät", "No information about the device used"},
      {1170,
       "Frühere Messungen wurden mit der internen Rauschquelle erstellt, es ist aber derzeit kein "
       "Audioausgang verfügbar",
       "Previous measurements were created with the internal noise source, but no audio output is "
       "currently available"},
      {1211, "Der Zeitstempel der Webzeit (%s) stimmt mit der PC-Zeit überein",
       "The web time stamp (%s) matches the PC time"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetUiTextByLang(c.id, kLangGerman), QString::fromUtf8(c.german)) << c.id;
    EXPECT_EQ(GetUiTextByLang(c.id, kLangEnglish), QString::fromUtf8(c.english)) << c.id;
  }
  // Nor does any English text carry these wordings again: two blanks between words (wider gaps
  // align columns), a blank before a question mark, no blank after a comma.
  static const QRegularExpression wrong(QStringLiteral(
      "(?<! )  (?! )|\\S \\?|,(?=[A-Za-z])|\\bstill exists\\b|\\bthis (settings|requirements)\\b|\\bintern\\b|"
      "\\bout device\\b|\\bthe Vexlo's\\b|\\bInfos\\b|\\bPc\\b|\\bshut down\\b"));
  // This pattern respects case, so "Pc" is rejected while "PC time" passes. The look-arounds
  // accept three or more blanks in a row but not exactly two, a comma before a digit as in "1,000"
  // is allowed, and "intern" does not match within "internal". "shut down" is rejected, "shutdown"
  // is not.
  for (int id = 0; id < kUiTextCount; ++id)
    EXPECT_FALSE(wrong.match(GetUiTextByLang(id, kLangEnglish)).hasMatch())
        << id << ": " << GetUiTextByLang(id, kLangEnglish).toStdString();
}

TEST(UiTextCatalogue, NoTextNamesAReplacedSystemFeature) {
  // The names are matched in any case and also within longer words, so a text with the ordinary
  // word "windows" fails as well.
  static const QRegularExpression re(
      QStringLiteral("Windows|ASIO|Core Audio|My Documents|Eigene Dateien|Eigene Dokumente|WASAPI"),
      QRegularExpression::CaseInsensitiveOption);
  for (int id = 0; id < kUiTextCount; ++id)
    for (int lang : {kLangGerman, kLangEnglish})
      EXPECT_FALSE(re.match(GetUiTextByLang(id, lang)).hasMatch())
          << "id " << id << " lang " << lang << ": " << GetUiTextByLang(id, lang).toStdString();
  // Two texts that do name an audio system are pinned, so the names used in place of the rejected
  // ones stay in the catalogue.
  EXPECT_EQ(GetUiTextByLang(851, kLangEnglish), QStringLiteral("PulseAudio"));
  EXPECT_EQ(GetUiTextByLang(1141, kLangEnglish), QStringLiteral("JACK device %s prefers %d kSamples/s"));
}

// The compiled texts are exactly those of the data file, read here independently of the
// build-time converter (escapes, characters outside Latin-1, empty entries, offsets).
TEST(UiTextCatalogue, CompiledTextsMatchTheDataFile) {
  // VEXLO_SOURCE_DIR has to be defined by the build as a string literal, since it is joined to the
  // path at compile time. The data file is read from the source tree, so the test needs that tree
  // when it runs.
  QFile file(QStringLiteral(VEXLO_SOURCE_DIR "/resources/texts/catalogue.tsv"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Splitting at line feeds is enough because a line break within a text is written in the file as
  // visible escapes. The line feed at the end of the file only yields an empty last entry, which
  // the loop skips.
  const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  std::set<int> seen;
  for (const QString& line : lines) {
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList fields = line.split(QLatin1Char('\t'));
    // The fields are id, German and English. split() keeps empty parts, so a line with an empty
    // English text must still have its second tab, as for 508. The assertion also keeps the
    // indexes below within range.
    ASSERT_EQ(fields.size(), 3) << line.toStdString();
    bool ok = false;
    const int id = fields[0].toInt(&ok);
    // toInt() returns 0 when it fails, so without ok a malformed id would pass for text 0.
    ASSERT_TRUE(ok && id >= 0 && id < kUiTextCount) << line.toStdString();
    // insert() reports false for an id that is already in the set. Without this check, a repeated
    // line with the same texts would go unnoticed.
    EXPECT_TRUE(seen.insert(id).second) << "id " << id << " given twice";
    // The search text is the four characters backslash, r, backslash, n. Only this pair is turned
    // into a line break; a lone escape stays as written and would show up as a difference. The
    // argument is taken by value because replace() changes the string in place.
    const auto unescape = [](QString s) { return s.replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n")); };
    EXPECT_EQ(GetUiTextByLang(id, kLangGerman), unescape(fields[1])) << id;
    EXPECT_EQ(GetUiTextByLang(id, kLangEnglish), unescape(fields[2])) << id;
  }
  // Every id counted is within range and the set holds no duplicates, so an equal count means that
  // no id from 0 to kUiTextCount - 1 is missing from the file.
  EXPECT_EQ(static_cast<int>(seen.size()), kUiTextCount);
}

TEST(UiTextCatalogue, TextsAreTerminatedStrings) {
  // Callers may hand constData() to C interfaces; the catalogue keeps a NUL after each text.
  for (int id : {0, 51, 629, 1216}) {
    for (int lang : {kLangGerman, kLangEnglish}) {
      const QString s = GetUiTextByLang(id, lang);
      // constData() gives out the stored characters as they are. A QString laid over foreign
      // memory with fromRawData() gets no terminator from Qt, so the NUL has to be part of the
      // data itself.
      EXPECT_EQ(s.constData()[s.size()], QChar(u'\0')) << id;
    }
  }
}
