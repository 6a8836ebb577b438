#pragma once
// The main window's side of the correction-factor wizard: what the wizard's logic asks of the
// audio side (the test-signal output, the PulseAudio path's source and sink volumes), of the level
// engine (the correction sums, the slow RMS), of the main window (its command codes, the message
// dialog, the busy cursor) and of the settings measurement and the correction locations.
#include <QString>

#include <array>
#include <functional>
#include <memory>

#include "calibration/uGetKorr.h"
#include "platform/uCommandBus.h"
#include "platform/uDateTime.h"

namespace vx {

class TVXProMaster;
class TMainAudio;
struct TPresetMeasurement;

// How the correction wizard's window runs over the wizard's logic: the texts its factor fields
// start with, what the web threads read of it, and two moments: opened (with the window's command
// target, once the window exists) and closing (after the modal end, before the window is freed).
struct TKorrWizardRun {
  TaKorr* logic = nullptr;
  QString edit1, edit2, edRFlat;
  std::shared_ptr<TKorrWebState> web;
  std::function<void(WindowHandle)> opened;
  std::function<void()> closing;
};

// What the correction wizard's run needs of the calibration service (TMainCalibration implements
// it): the calibration state, the offsets, the status line, the default measurement file and the
// calculation's reset after the wizard, the window layer that shows the wizard, and the
// correction locations of the run.
class IKorrCalibration {
 public:
  virtual ~IKorrCalibration() = default;
  // The state of the last calibration check (StatusID; 0 before any).
  virtual int CalibrationStatusId() = 0;
  // Bit 0: the stored calibration is valid.
  virtual int ApplyCalibration() = 0;
  virtual void ShowCorrectionStatus() = 0;
  virtual void SaveDefaultMeasurementNow() = 0;
  virtual void ResetCalculationNow() = 0;
  // Whether the window layer that shows the wizard is there.
  virtual bool KorrWizardWindowsPresent() const = 0;
  // Shows the wizard's window modally: 1 accepted, 2 cancelled; -1 when no window could be made.
  virtual int RunKorrWizardWindow(TKorrWizardRun& run) = 0;
  // The correction locations of the run (null while there are none).
  virtual TKorrLocation* KorrLocationsObject() const = 0;
};

class TMainKorrHost : public IKorrHost {
 public:
  // audio and calibration may be null (then no volumes and no stored locations).
  TMainKorrHost(TVXProMaster& m, TMainAudio* audio, IKorrCalibration* calibration)
      : m_(m), audio_(audio), cal_(calibration) {}

  bool IsOutputRunning() override;
  bool TestSignalLost() override;
  bool IsWASAudio() override;
  std::int32_t GetInVol() override;
  std::int32_t GetOutVol() override;
  void StartGetKorr() override;
  void StopGetKorr(double& a, double& c, double& z) override;
  bool GetKorrVal(double& a, double& c, double& z) override;
  void GetKorrVgl(double& a, double& c, double& z) override;
  double GetRMSSlow(bool second) override;
  void PostToMain(int code, std::intptr_t arg) override;
  void SendToMain(int code, std::intptr_t arg) override;
  bool PostingEnabled() override;
  int ShowMyMessage(const QString& text, const QString& header, const QString& left, const QString& right) override;
  void SetBusyCursor(bool on) override;
  double GetCalVal() override;
  double GetVMicCalVal() override;
  QString GetKorrTextA() override;
  bool AllowKorrCalc() override;
  TKorrLocation* Locations() override;
  TDateTime Now() override;
  QString GetTreeBasePath() override;
  int NumActiveAddresses() override;
  std::shared_ptr<TKorrWebState> KorrWeb() override;

 private:
  TVXProMaster& m_;
  TMainAudio* audio_;
  IKorrCalibration* cal_;
};

// One immission-location item of the measurement menu: shown, its caption and its weighting
// pattern (1 A, 2 C, 4 Z and their sums, 8 the measuring position).
struct TImmissionMenuItem {
  bool visible = false;
  QString caption;
  int tag = 0;
};
// The items miImmi1, miImmi2, miImmi3 and miEImmi: all hidden without show; otherwise grouped by
// equal correction times, and the measuring position's item hidden while the method is 2 (no
// correction).
std::array<TImmissionMenuItem, 4> ImmissionMenu(bool show, TDateTime tA, TDateTime tC, TDateTime tZ,
                                                std::int32_t korrArt);

// The main window's run of the correction wizard: it puts the correction preset and the test
// signal in place, hands the settings measurement's correction data to the wizard, shows it
// through the calibration windows and takes its results into the settings measurement, the level
// offsets, the status line and the default measurement file. Whatever happens after the preset
// changed, the preset, the test signal, the run status and the calculation are restored.
class TMainKorrWizard {
 public:
  TMainKorrWizard(TVXProMaster& m, IKorrCalibration& cal) : m_(m), cal_(cal) {}
  // The modal result: 1 OK, 2 cancelled, 0 when the wizard could not run.
  int RunCorrectionWizard();
  // Code 301 (only while the wizard is open): run status 5 when on, else 6.
  void SetCorrectionRunning(bool on);
  // Posts a code to the open wizard's window; nothing without one.
  void PostToWizard(int code, std::intptr_t arg);
  bool IsOpen() const { return hKF_ != nullptr; }
  TaKorr* hKF() const { return hKF_.get(); }

 private:
  void SetUpWizard(TaKorr& k, TDaten& d);
  // The run between the set-up and the restoring; noWindow: no wizard window could be made.
  int Run(TDaten& d, bool& noWindow);

  TVXProMaster& m_;
  IKorrCalibration& cal_;
  std::unique_ptr<TMainKorrHost> host_;
  std::unique_ptr<TaKorr> hKF_;
  WindowHandle wizardWindow_ = 0;
};

}  // namespace vx
