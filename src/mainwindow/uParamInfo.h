#pragma once
// The two information texts of the main window: the current parameters (measurement definition,
// limits, calibration, reference microphone, corrections, audio clips) and the about text with
// its header. Plain text builders; the main window shows them in the info window.
#include <QString>

#include <cstdint>
#include <functional>

#include "platform/uDateTime.h"
#include "settings/uVXPreset.h"

namespace vx {

class TDaten;

struct TParamInfoInput {
  TVXPreset preset;               // the definition in force
  QString presetText;             // its text in the current language
  bool isAkku = false;            // the computer runs on battery
  const TDaten* daten = nullptr;  // the settings measurement (may be null)
  // The calibration's input: path (0 wave input, 1 JACK, 2 PulseAudio), device name, input
  // index (0 the first channel) and the JACK channel label.
  std::int32_t kalIOMode = -1;
  QString kalIODev;
  std::int32_t kalIOIn = -1;
  QString asioKanalLabel;
  bool recRecordP = false;
  std::int32_t recVor = 1, recNach = 4, recMax = 60;
  std::int32_t lang = 2;
  // Date and time as the texts show them (empty: the locale's short date and long time).
  std::function<QString(TDateTime)> dateTimeText;
};

// Date and time in the locale's short date and time format.
QString InfoDateTimeText(TDateTime t);

QString MakeParameterInfoText(const TParamInfoInput& in);
QString MakeAboutText(bool isAkku);
// Text 101, a blank and the version text.
QString MakeAboutHeader(const QString& versionText);

}  // namespace vx
