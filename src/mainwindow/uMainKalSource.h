#pragma once
// What the calibration wizard reads of the running program: the engine's peaks, slow RMS and
// short-term energy through the main window's engine parameters (under their locks), and the
// core-audio input volume that the session's change notices keep current.
#include "calibration/uKalibrierung.h"

namespace vx {

class TVXProMaster;

class TMainKalSource : public IKalLevelSource {
 public:
  explicit TMainKalSource(TVXProMaster& master) : m_(master) {}
  double GetCPeak() override;
  double GetCPeakV() override;
  double GetRMSSlow(bool second) override;
  double GetLEQCal(bool second) override;
  bool HasInVol() override;
  std::int32_t GetInVol() override;

 private:
  TVXProMaster& m_;
};

}  // namespace vx
