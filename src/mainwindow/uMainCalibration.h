#pragma once
// The calibration services of the running program over the settings measurement: the stored
// calibration and correction values are checked and turned into the engine's level offsets at
// start-up and before each measurement, and the correction data can be cleared. Without it the
// offsets stay at 0 dB and every limit lies beyond the input range, so no measurement could
// start. The calibration wizard, the calibration log and the correction locations are not part
// of it. It also confirms the microphone configuration, which starts the audio input at the end
// of the start-up.
#include <memory>

#include "calibration/uApplyCalibration.h"
#include "mainwindow/uMainServices.h"

namespace vx {

class TDaten;
class TVXProMaster;

class TMainCalibration : public ICalibration, private ICalibrationHost {
 public:
  // Registers itself with the logic (SetCalibration) and unregisters when it ends first.
  explicit TMainCalibration(TVXProMaster& master, TLevelOffsets& offsets = LevelOffsets());
  TMainCalibration(const TMainCalibration&) = delete;
  TMainCalibration& operator=(const TMainCalibration&) = delete;
  ~TMainCalibration() override;

  int ApplyCalibration() override;
  void ShowCorrectionStatus() override;
  bool StartAllowed() override { return cal_ && cal_->StartAllowed(); }
  void ClearCorrection() override;
  void NoteMeasurementInputLevel() override;
  int CalibrationStatusId() override { return cal_ ? cal_->StatusID : 0; }
  QString CalibrationStatusHint() override { return cal_ ? cal_->StatusHint : QString(); }
  // ask: ask before a change of the configuration (two microphones: measurement and reference).
  // Without asking, or when the change is accepted, posts code 8 with 3 (two) or 1 (one); always
  // posts codes 25 and 15 with 0.
  void SetMicConfiguration(int ask, bool twoMics) override;

 private:
  // The calibration over the current settings measurement (it is created after this object).
  TCalibration* Calibration();

  void PostToMain(int code, std::intptr_t arg) override;
  void ShowMyMessageText(const QString& header, const QString& text, const QString& button) override;
  void SetStatusInfo(int slot, const QString& text) override;
  void ResetCalculation() override;
  void ClearCorrectionLocations() override {}
  void CorrectionLocationsInVolInvalid() override {}
  void PostToCorrectionWizard(int, std::intptr_t) override {}
  void SpecialEvent(const QString& text, bool showIcon, bool showNoRun) override;

  TVXProMaster& m_;
  TLevelOffsets& offsets_;
  TDaten* daten_ = nullptr;
  std::unique_ptr<ICalibrationData> data_;
  std::unique_ptr<TCalibration> cal_;
};

}  // namespace vx
