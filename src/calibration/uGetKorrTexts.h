#pragma once
// What the files of the correction wizard's logic (uGetKorr*.cpp) share, and no other file
// includes: the catalogue numbers of the wizard's texts and the small helpers around them.
#include <QLatin1String>
#include <QString>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "common/uMainStrings.h"

namespace vx::getkorr {

enum : int {
  kTxtCorrectionData = 173,
  kTxtCancel = 403,
  kTxtNext = 562,
  kTxtPinkLevel = 578,
  kTxtStartPink = 579,
  kTxtHeadImmi = 582,
  kTxtHeadDual = 583,
  kTxtStartNext = 584,
  kTxtAfterPink = 585,
  kTxtPlaceBoth1 = 586,
  kTxtPlaceBoth2 = 587,
  kTxtLevelSet = 588,
  kTxtPlaceM1 = 608,
  kTxtPlaceM2 = 609,
  kTxtAfter1 = 611,
  kTxtAfter2 = 612,
  kTxtImmi = 619,
  kTxtRefMic1 = 620,
  kTxtRefMic2 = 621,
  kTxtMess = 627,
  kTxtMess2 = 628,
  kTxtMess3 = 629,
  kTxtHeadMess = 630,
  kTxtLocation = 638,
  kTxtCompleted = 879,
  kTxtNoData = 789,
  kTxtUseNextList = 787,
  kTxtUseNextListExt = 788,
  kTxtTitle = 790,
  kTxtInputChanged = 855,
  kTxtInputVolChanged = 859,
  kTxtPinkChanged = 860,
  kTxtLevelLow = 933,
  kTxtVaries = 934,
  kTxtRepeat = 938,
  kTxtApply = 939,
  kTxtVenue1 = 941,
  kTxtVenue2 = 942,
  kTxtVariesHead = 940,
  kTxtCheckSetup = 958,
  kTxtClear = 1012,
  kTxtPinkNote = 1053,
  kTxtOkay = 1054,
  kTxtAddLocation = 1062,
  kTxtReuseMany = 1065,
  kTxtSameAudio = 1066,
  kTxtReuseOne = 1095,
  kTxtPreparation = 1103,
  kTxtBack = 1104,
  kTxtReset = 1122,
  kTxtDirectA1 = 1132,
  kTxtDirectA2 = 1133,
  kTxtDirectC1 = 1134,
  kTxtDirectC2 = 1135,
  kTxtDirectZ1 = 1136,
  kTxtDirectZ2 = 1137,
  kTxtRemaining = 1144,
  kTxtBackToList = 1169,
  kTxtNoOutput = 1170,
  kTxtInVolDiffers = 1187,
  kTxtDataCleared = 1188,
  kTxtPinkVolDiffers = 1189,
};

inline QString T(int id) { return GetUiText(id); }

// The page of a step that ended because the test signal stopped: its heading and its text.
inline QString TestSignalStoppedHeader() {
  return GetUiLanguage() == kLangGerman ? QStringLiteral("Testsignal ausgefallen")
                                        : QStringLiteral("Test Signal Stopped");
}
// How the page of the stopped test signal lets the wizard go on: back to the page before the level
// setting, a repeat of the step, or back to the list of locations.
enum class TSignalWayOn { BackToLevel, Repeat, BackToList };
// The page's text: why nothing is measured, and what the button named button does once the
// signal can play again.
inline QString TestSignalStoppedText(TSignalWayOn way, const QString& button) {
  const bool de = GetUiLanguage() == kLangGerman;
  const QString why =
      de ? QStringLiteral(
               "Das rosa Rauschen ist aus: seine Ausgabe spielt nicht mehr (der Soundserver antwortet nicht mehr "
               "oder das Ausgabegerät wurde entfernt). Ohne das Signal wird nicht gemessen.\r\n\r\n"
               "Sobald Server oder Gerät wieder da sind und der Audioeingang wieder läuft, ")
         : QStringLiteral(
               "The pink noise is off: its output no longer plays (the sound server no longer responds or the "
               "output device was removed). Nothing is measured without the signal.\r\n\r\n"
               "Once the server or the device is back and the audio input runs again, ");
  QString how;
  switch (way) {
    case TSignalWayOn::BackToLevel:
      how = de ? QStringLiteral(
                     "führt „%1“ zur Seite vor der Pegeleinstellung, deren „%2“ den Pegel erneut "
                     "einstellt. Die bisherigen Schritte bleiben erhalten.")
               : QStringLiteral(
                     "\"%1\" leads to the page before the level setting, whose \"%2\" sets the level "
                     "again. The steps done so far are kept.");
      break;
    case TSignalWayOn::Repeat:
      how = de ? QStringLiteral(
                     "wiederholt „%1“ diesen Schritt mit dem zuvor eingestellten Pegel. Die bisherigen "
                     "Schritte bleiben erhalten.")
               : QStringLiteral("\"%1\" repeats this step at the level set before. The steps done so far are kept.");
      break;
    case TSignalWayOn::BackToList:
      how = de ? QStringLiteral("führt „%1“ zurück zur Liste der Orte; die bisher gemessenen Orte bleiben erhalten.")
               : QStringLiteral("\"%1\" returns to the list of locations; the locations measured so far are kept.");
      break;
  }
  return why + (way == TSignalWayOn::BackToLevel ? how.arg(button, T(kTxtNext)) : how.arg(button));
}

// Catalogue texts carry one printf placeholder (%d or %s).
inline QString Fmt(int id, const QString& arg) {
  QString s = T(id);
  for (const char* ph : {"%d", "%s"}) {
    const int at = s.indexOf(QLatin1String(ph));
    if (at >= 0) return s.replace(at, 2, arg);
  }
  return s;
}

inline bool In(int v, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

inline double Db(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace vx::getkorr
