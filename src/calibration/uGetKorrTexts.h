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

// The page of a step that ended because the test signal stopped: its heading and its text.
inline QString TestSignalStoppedHeader() {
  return GetUiLanguage() == kLangGerman ? QStringLiteral("Testsignal ausgefallen")
                                        : QStringLiteral("Test Signal Stopped");
}
inline QString TestSignalStoppedText() {
  return GetUiLanguage() == kLangGerman
             ? QStringLiteral(
                   "Das rosa Rauschen ist aus: der Soundserver, über den es lief, antwortet nicht mehr. "
                   "Ohne das Signal wird nicht gemessen.\r\n\r\n"
                   "Sobald der Audioeingang wieder läuft, gehen Sie zurück und stellen den Pegel erneut ein.")
             : QStringLiteral(
                   "The pink noise is off: the sound server that played it no longer responds. "
                   "Nothing is measured without the signal.\r\n\r\n"
                   "Once the audio input runs again, go back and set the level again.");
}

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
