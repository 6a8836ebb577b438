#pragma once
// The settings measurement of a user who has just calibrated the microphone: a valid calibration,
// the correction chosen and a value record every second, so that the program allows a start from
// its menu, and the input that calibration belongs to. Used by the program tests and the benchmark
// scripts.
#include <QDir>
#include <QString>

#include "data/uDaten.h"
#include "platform/uDateTime.h"
#include "platform/uRegistry.h"

namespace vxtest {

// Writes it as "Default.vxm" into the base folder (made when missing); false when not written.
inline bool WriteCalibratedSettings(const QString& base) {
  QDir().mkpath(base);
  vx::TDaten settings;
  settings.SetCalVal(140.0);
  settings.SetCalTime(vx::Now());
  settings.SetKorrArt(0);
  settings.SetDrawInterval(1);
  return settings.SaveToFile(QDir(base).filePath(QStringLiteral("Default.vxm")), QString());
}

// The input the calibration belongs to, in the program's settings key: the PulseAudio source at
// the volume it has when nobody touched it (0.0 dB, in tenths of a dB), the left channel.
inline void WriteCalibratedInput(vx::TRegistry& r, const QString& source) {
  r.WriteInteger(QStringLiteral("KalIOMode"), 2);
  r.WriteString(QStringLiteral("KalWasIn"), source);
  r.WriteInteger(QStringLiteral("KalWasVol"), 0);
  r.WriteBool(QStringLiteral("KalC1"), false);
}

}  // namespace vxtest
