/*
 * Builds the strings and the window position that the main window shows around its displays. The
 * peak hints and the event popup assemble their lines from shared date and time formatting, and
 * wording that depends on the language comes from the text catalogue by number. The info window's
 * corner is worked out per axis by one helper, so both directions follow the same rules. Nothing
 * here keeps state apart from the caption table, which is built once.
 */
#include "display/uMainWindowTexts.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include "common/uMainStrings.h"
#include "common/uReportFormat.h"
#include "common/uVXTools.h"
#include "platform/uRound.h"

namespace vx {

namespace {

QString TimeText(TDateTime t) {
  int h = 0, m = 0, s = 0, ms = 0;
  DecodeTime(t, h, m, s, ms);
  // A default-constructed QLocale is the application's default locale, so the time follows that
  // and not the lang number used for the catalogue texts.
  const QLocale locale;
  return locale.toString(QTime(h, m, s), LongTimeFormat(locale));
}

// One axis of an info window's place: centred in lo..hi when centre, else its left/top edge (mode
// 0), its middle (mode 1) or its right/bottom edge (mode 2) at p; kept inside lo..hi.
int InfoWindowEdge(bool centre, int p, int size, int mode, int lo, int hi) {
  // The wish is worked out first and then pushed back into lo..hi. With lo 0, hi 1000, size 300,
  // mode 0 and p 900 the edge starts at 900, would end at 1200, and is moved to 700.
  int edge;
  if (centre)
    edge = Round32(lo + (hi - lo - size) * 0.5);
  else if (mode == 1)
    edge = p - Round32(size * 0.5);
  else if (mode == 2)
    edge = p - size;
  else
    edge = p;
  if (edge < lo) edge = lo;
  if (edge + size > hi) edge = hi - size;
  return edge;
}

}  // namespace

TPoint InfoWindowPosition(int x, int y, int w, int h, int mode, const TRect& a) {
  // Centred across when x is negative, centred down when y lies above the area.
  return {InfoWindowEdge(x < 0, x, w, mode, a.Left, a.Right), InfoWindowEdge(y < a.Top, y, h, mode, a.Top, a.Bottom)};
}

QString MaxPeakHintText(double maxPeak, TDateTime t, int nks, int lang) {
  const QString br = QStringLiteral("\r\n");
  return FormatFixed(maxPeak, nks) + QStringLiteral(" dB") + br + br + GetUiTextByLang(302, lang) + QLatin1Char(' ') +
         ShortDateText(t) + br + GetUiTextByLang(303, lang) + QLatin1Char(' ') + TimeText(t);
}

QString BlockPeakHintText(double blockPeak, TDateTime t, int nks, const QString& label17) {
  const QString br = QStringLiteral("\r\n");
  int y = 0, mo = 0, d = 0;
  // A time of 0 or below is not decoded, so y stays 0 and the year test below treats it as having
  // no value. A peak from 2010 gives the placeholder, one from 2011 its number.
  if (t > 0) DecodeDate(t, y, mo, d);
  const QString value = y <= 2010 ? NoValueText() : FormatFixed(blockPeak, nks) + QStringLiteral(" dB");
  return value + br + br + label17;
}

QString EventPopupText(const std::vector<TEventLine>& events) {
  QString text;
  for (const TEventLine& e : events) {
    // The break goes in front of each event but the first, so the popup has no blank last line.
    // The order is that of the vector; nothing is sorted here.
    if (!text.isEmpty()) text += QStringLiteral("\r\n");
    text += ShortDateText(e.time) + QLatin1Char(' ') + TimeText(e.time) + QStringLiteral(": ") + e.text;
  }
  return text;
}

const std::vector<TCaption>& MainWindowCaptions() {
  // Built on the first call and then shared by reference. Keys are compared letter by letter with
  // the name passed in, so an odd spelling must stay as it is. Several controls may share a text,
  // as miImmi1 to miImmi3 do with 636.
  static const std::vector<TCaption> captions = {
      {"Datei1", 207},
      {"Beenden1", 208},
      {"Einstellung1", 209},
      {"DoGrundeinstellung", 210},
      {"aSelectSC", 211},
      {"aPegel", 212},
      {"lsMic", 213},
      {"lsRef", 300},
      {"aGetKorr", 214},
      {"AuswahlMessung", 215},
      {"Optionen1", 217},
      {"miResetAll", 852},
      {"Messung1", 221},
      {"miDaten", 222},
      {"Hinweisendern1", 223},
      {"miImmi1", 636},
      {"miImmi2", 636},
      {"miImmi3", 636},
      {"miEImmi", 638},
      {"pbTop.Hint", 1118},
      {"DIN1590551", 224},
      {"aMessungStarten", 225},
      {"aFreeStart", 226},
      {"aStopMessung", 227},
      {"miVerify", 1087},
      {"Protokoll1", 228},
      {"aShowProt", 229},
      {"Durcken1", 230},
      {"ProtokollderletztenMessungdrucken1", 231},
      {"AbgebrocheneMessungwiederherstellen1", 232},
      {"Info1", 233},
      {"mInfoParameter", 234},
      {"VexloPRO1", 101},
      {"Soundkarten1", 235},
      {"resetVuPeak", 236},
      {"Anzeigebereich1", 249},
      {"Obergrenze1", 250},
      {"Farbe1", 251},
      {"Strichstrke1", 252},
      {"Aktive1", 253},
      {"cbDrawMark", 299},
      {"Peak1", 254},
      {"LeqKurz1", 256},
      {"Leq1", 255},
      {"Beschriftung1", 257},
      {"Dnn1", 258},
      {"Normal1", 259},
      {"Dick1", 260},
      {"aEditMv", 1154},
      {"aSelMV", 356},
      {"Sprache1", 261},
      {"Deutsch1", 262},
      {"English1", 263},
      {"miShowCalList", 1009},
      {"mmPPrintDirekt", 1214},
      {"mmPAktuellDirekt", 1213},
      {"pmGAutoScroll", 1055},
      {"pmGBlock", 1056},
      {"pmGende", 1057},
      {"pmGStart", 1058},
  };
  return captions;
}

QString MainWindowCaption(const QString& control, int lang) {
  // The first match wins and case matters.
  for (const TCaption& c : MainWindowCaptions())
    if (control == QLatin1String(c.control)) return GetUiTextByLang(c.textId, lang);
  return QString();
}

}  // namespace vx
