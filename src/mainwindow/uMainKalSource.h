#pragma once
// What the calibration wizard reads of the running program: the engine's peaks, slow RMS and
// short-term energy through the main window's engine parameters (under their locks), the
// core-audio input volume that the session's change notices keep current, and the main window's
// list of local addresses (how many the web server is enabled on, how many there are).
#include "calibration/uKalibrierung.h"

namespace vx {

class TVXProMaster;

class TMainKalSource : public IKalLevelSource, public IKalIpInfo {
 public:
  explicit TMainKalSource(TVXProMaster& master) : m_(master) {}
  double GetCPeak() override;
  double GetCPeakV() override;
  double GetRMSSlow(bool second) override;
  double GetLEQCal(bool second) override;
  bool HasInVol() override;
  std::int32_t GetInVol() override;
  int GetNumActive() override;
  int GetNumIps() override;

 private:
  TVXProMaster& m_;
};

}  // namespace vx
