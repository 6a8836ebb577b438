#include "mainwindow/uMainKalSource.h"

#include "mainwindow/VXProMain.h"
#include "mainwindow/uEngineParams.h"

namespace vx {

double TMainKalSource::GetCPeak() { return m_.EngineParams().GetCPeak(); }
double TMainKalSource::GetCPeakV() { return m_.EngineParams().GetCPeakV(); }
double TMainKalSource::GetRMSSlow(bool second) { return m_.EngineParams().GetRMSSlow(second); }
double TMainKalSource::GetLEQCal(bool second) { return m_.EngineParams().GetLEQCal(second); }

bool TMainKalSource::HasInVol() {
  std::int32_t v = 0;
  return m_.Audio().KnownInputVolume(v);
}

std::int32_t TMainKalSource::GetInVol() {
  std::int32_t v = kKalNoVolume;
  m_.Audio().KnownInputVolume(v);
  return v;
}

}  // namespace vx
