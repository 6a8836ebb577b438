/*
 * Forwards each query to the main window's engine parameters, audio or network object at the
 * moment of the call and keeps no value of its own.
 */
#include "mainwindow/uMainKalSource.h"

#include "mainwindow/VXProMain.h"
#include "mainwindow/uEngineParams.h"
#include "net/uIpHandling.h"

namespace vx {

double TMainKalSource::GetCPeak() { return m_.EngineParams().GetCPeak(); }
double TMainKalSource::GetCPeakV() { return m_.EngineParams().GetCPeakV(); }
double TMainKalSource::GetRMSSlow(bool second) { return m_.EngineParams().GetRMSSlow(second); }
double TMainKalSource::GetLEQCal(bool second) { return m_.EngineParams().GetLEQCal(second); }

bool TMainKalSource::HasInVol() {
  // Only receives the volume, which is dropped; the returned flag alone is the answer.
  std::int32_t v = 0;
  return m_.Audio().KnownInputVolume(v);
}

std::int32_t TMainKalSource::GetInVol() {
  // Set beforehand because the call's result is ignored: if no volume is written, the caller gets
  // this marker.
  std::int32_t v = kKalNoVolume;
  m_.Audio().KnownInputVolume(v);
  return v;
}

// Without the network side or its address list there is no address.
int TMainKalSource::GetNumActive() { return m_.Network().GetNumActive(); }

int TMainKalSource::GetNumIps() {
  const TIpHandling* ips = m_.Network().IpHandling();
  return ips ? ips->GetNumIps() : 0;
}

}  // namespace vx
