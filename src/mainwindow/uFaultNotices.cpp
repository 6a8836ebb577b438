/*
 * Builds the notices for an unreadable settings store, a gap in the audio input and a test signal
 * that stopped. Each function asks for the interface language at every call and returns the German
 * text for kLangGerman, the English one otherwise. The functions keep no state and show nothing
 * themselves.
 */
#include "mainwindow/uFaultNotices.h"

#include "common/uMainStrings.h"

namespace vx {

QString SettingsStorePartlyReadText(const QString& file, const QString& copy) {
  const bool de = GetUiLanguage() == kLangGerman;
  const QString t = de ? QStringLiteral(
                             "Der Einstellungsspeicher %1 konnte nicht gelesen werden.\r\n\r\n"
                             "Einstellungen, die nicht gelesen werden konnten, beginnen mit ihren Vorgaben; "
                             "die alte Datei wurde unverändert als %2 aufbewahrt.")
                       : QStringLiteral(
                             "The settings store %1 could not be read.\r\n\r\n"
                             "Settings that could not be read start from their defaults; "
                             "the old file was kept unchanged as %2.");
  // One arg call fills both places in a single pass, so a file name that itself contains %2 stays
  // intact; chained calls would replace it.
  return t.arg(file, copy);
}

QString InputGapEventText(const QString& start, double seconds) {
  const bool de = GetUiLanguage() == kLangGerman;
  // One decimal, with a point in German too because QString::number ignores the locale: 2.34 gives
  // 2.3.
  const QString len = QString::number(seconds, 'f', 1);
  return de ? QStringLiteral("Audiolücke ab %1, %2 s ohne Werte").arg(start, len)
            : QStringLiteral("Audio gap from %1, %2 s without values").arg(start, len);
}

QString TestSignalEndedText() {
  return GetUiLanguage() == kLangGerman
             ? QStringLiteral("Die Suche nach dem Ort mit dem höchsten Pegel wurde beendet, ihr rosa Rauschen ist aus.")
             : QStringLiteral("The search for the location with the highest SPL has ended, its pink noise is off.");
}

QString TestSignalLostText() {
  return GetUiLanguage() == kLangGerman
             ? QStringLiteral(
                   "Die Ausgabe des Testsignals spielt nicht mehr (der Soundserver antwortet nicht mehr oder das "
                   "Ausgabegerät wurde entfernt): das Testsignal ist aus.")
             : QStringLiteral(
                   "The test signal's output no longer plays (the sound server no longer responds or the output "
                   "device was removed): the test signal is off.");
}

}  // namespace vx
