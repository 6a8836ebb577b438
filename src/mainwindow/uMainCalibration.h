#pragma once
// TMainCalibration: the calibration services of the main window as far as the running program has
// them: the confirmation of the microphone configuration, which starts the audio input at the end
// of the start-up. Every other service keeps the neutral answer of ICalibration.
#include "mainwindow/uMainServices.h"

namespace vx {

class TVXProMaster;

class TMainCalibration : public ICalibration {
 public:
  // Registers itself with the logic (SetCalibration).
  explicit TMainCalibration(TVXProMaster& logic);
  ~TMainCalibration() override;
  TMainCalibration(const TMainCalibration&) = delete;
  TMainCalibration& operator=(const TMainCalibration&) = delete;

  // ask: ask before a change of the configuration (two microphones: measurement and reference).
  // Without asking, or when the change is accepted, posts code 8 with 3 (two) or 1 (one); always
  // posts codes 25 and 15 with 0.
  void SetMicConfiguration(int ask, bool twoMics) override;

 private:
  TVXProMaster& logic_;
};

}  // namespace vx
