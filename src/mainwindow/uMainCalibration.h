#pragma once
// The calibration services of the running program over the settings measurement: the stored
// calibration and correction values are checked and turned into the engine's level offsets at
// start-up and before each measurement, and the correction data can be cleared. Without it the
// offsets stay at 0 dB and every limit lies beyond the input range, so no measurement could
// start. It keeps the calibration log and the correction locations of the run (each saved after
// every change; a file that cannot be read whole is set aside before anything replaces it) and
// opens the windows beside the main window that show them. It runs the calibration wizard and
// takes its results into the settings measurement, the log and the remembered input, runs the
// correction wizard through TMainKorrWizard (uMainKorrWizard.h), keeps the calibration state
// that gates the start actions and reacts to input-volume changes. It also confirms the
// microphone configuration, which starts the audio input at the end of the start-up.
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

#include "calibration/uApplyCalibration.h"
#include "calibration/uCalLog.h"
#include "calibration/uGetKorr.h"
#include "calibration/uKorrLocation.h"
#include "mainwindow/uMainKalSource.h"
#include "mainwindow/uMainKorrWizard.h"
#include "mainwindow/uMainServices.h"
#include "platform/uCommandBus.h"

namespace vx {

class TDaten;
class TVXProMaster;
struct TWinPos;
class TKalibrierungLogic;

// How the calibration wizard opens: its description text, whether the nominal level may be
// edited and the method chosen, the set-up of its logic (connections and mode), and its place
// (in: where it opens, -1 centred; out: where it was when it closed).
struct TKalWizardRun {
  QString calibratorText;
  bool canEdit = true;
  bool modeSelect = false;
  std::function<void(TKalibrierungLogic&)> setUp;
  TWinPos pos;
  // Told the wizard's command target once it exists, and 0 when it goes.
  std::function<void(WindowHandle)> target;
};

// The windows of the calibration log and of the location texts; the window layer implements
// them. Every editor reports its end through the main window's command codes (293, 297, 298).
class ICalibrationWindows {
 public:
  virtual ~ICalibrationWindows() = default;
  // Frees a table that is still open, makes a new one centred on the main window, shows it.
  virtual void ShowCalTable() = 0;
  virtual void FreeCalTable() = 0;
  // The main window's remark editor for the entry of a serial, with mode 1 to 3: created when
  // missing, then shown or brought to the front.
  virtual void ShowCalLogEdit(std::uint64_t serial, std::int32_t mode) = 0;
  virtual void FreeCalLogEdit() = 0;
  // The location-text editor with a pattern and a text, placed at pos (moved inside the work
  // area; pos takes where it ended up).
  virtual void ShowEditKorr(std::int32_t flags, const QString& text, TWinPos& pos) = 0;
  // Releases the editor: false without one; else its text, pattern and position.
  virtual bool TakeEditKorr(QString& text, std::int32_t& flags, TWinPos& pos) = 0;
  // Shows the calibration wizard modally; take reads its logic (and the modal result) before the
  // wizard goes. Returns the modal result: 1 accepted, 2 cancelled, 0 when there is no wizard.
  virtual int RunKalibrierung(TKalWizardRun& run, const std::function<void(const TKalibrierungLogic&, int)>& take) {
    (void)run, (void)take;
    return 0;
  }
  // Brings the open location-text editor to the front; false when none is open.
  virtual bool RaiseEditKorr() { return false; }
  // Makes the correction wizard's window centred on the main window, shows it modally and frees
  // it. The modal result: 1 accepted, 2 cancelled; -1 when no window could be made.
  virtual int RunKorrWizard(TKorrWizardRun& run) {
    (void)run;
    return -1;
  }
};

class TMainCalibration : public ICalibration, public IKorrCalibration, private ICalibrationHost {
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
  // Tells of a calibration or verification whose interval has passed (the settings' reminder
  // options over the settings measurement's times).
  void ShowCalibrationReminder() override;
  int CalibrationStatusId() override { return cal_ ? cal_->StatusID : 0; }
  QString CalibrationStatusHint() override { return cal_ ? cal_->StatusHint : QString(); }
  // ask: ask before a change of the configuration (two microphones: measurement and reference).
  // Without asking, or when the change is accepted, posts code 8 with 3 (two) or 1 (one); always
  // posts codes 25 and 15 with 0.
  void SetMicConfiguration(int ask, bool twoMics) override;

  // ---- The calibration state ----
  // Judges the stored calibration against the input in use and applies the state to the items.
  void CheckCalibrationState() override;
  // The core-audio volume against the remembered one (the audio status message).
  void CheckInputVolume() override;
  // The session's notice (1 volume, 2 channel volume, 3 state): a known volume that differs from
  // a known remembered one invalidates the calibration; the state is checked again.
  void InputVolumeChanged(std::int32_t kind) override;
  void SetFindPeakMode(bool on) override;
  bool IsFindPeak() override;
  // The wizard's remote-control switch: run status 3 while on and the calibration wizard is open,
  // else 6.
  void SetCalibrationRunning(bool on) override;

  // ---- The correction wizard ----
  // The menu item: the open location-text editor comes to the front instead, when there is one;
  // otherwise the wizard runs.
  int aGetKorrExecute() override;
  // The correction wizard's remote-control switch (only while it is open): status 5 or 6.
  void SetCorrectionRunning(bool on) override;
  TMainKorrWizard& KorrWizard() { return *korrWizard_; }
  ICalibrationWindows* Windows() const { return windows_; }
  // Saves the settings measurement as the default measurement and tells a failure.
  void SaveDefaultMeasurementNow() override;
  // Resets the level calculation with the time-server offset.
  void ResetCalculationNow() override { ResetCalculation(); }
  bool KorrWizardWindowsPresent() const override { return windows_ != nullptr; }
  int RunKorrWizardWindow(TKorrWizardRun& run) override { return windows_ ? windows_->RunKorrWizard(run) : -1; }

  // ---- The calibration run ----
  void DoCalibration(bool canEdit, bool verification) override;
  void aPegelExecute() override;
  void miVerifyClick() override;
  // The end of a run: status 6; after a calibration the correction data may be reset.
  void EndCalibrationRun(bool afterCalibration);
  bool CalibrationRuns() const { return wizardOpen_; }

  // ---- The calibration log ----
  void InitCalLog() override;
  void EndCalLog() override;
  bool CalLogExists() override { return calLog_ != nullptr; }
  std::shared_ptr<TCalLog> CalLogShared() const override { return calLog_; }
  // The remark a new entry starts with (the settings' preset options over the settings
  // measurement's event name, location and signatory).
  QString CalLogPresetRemark();
  // Whether the remark editor is offered after a calibration or verification.
  bool WantCalLogRemark(bool beforeOrCalibration, double delta);
  void ShowCalLogEdit(bool beforeOrCalibration, bool isVerification);
  void CalLogEditClosed(std::int32_t mode) override;
  void ShowCalTable() override;
  void CalTableClosed() override;
  // Whether the correction data are to be reset after a new calibration (asks when any exist).
  bool AskResetKorrData();
  // The end of a calibration run, set by the calibration wizard's owner (true after a
  // calibration); without it a calibration's end only asks about the correction data.
  void SetEndCalibrationRun(std::function<void(bool)> f) { endCalibrationRun_ = std::move(f); }

  // ---- The correction locations ----
  void CreateKorrLocations(const QString& basisPfad) override;
  void FreeKorrLocations() override;
  void ClearKorrLocations() override;
  int KorrLocationCount() override;
  TKorrLocation* KorrLocationsObject() const override { return korr_.get(); }
  // Saves the locations now when they changed (the timer that each change arms runs it).
  // atEnd: the program ends, no later try follows a failure.
  void SaveKorrLocations(bool atEnd = false);

  // ---- The location-text editor ----
  void ShowEditKorr(std::int32_t flags) override;
  void EditKorrClosed(bool accepted) override;

  void SetWindows(ICalibrationWindows* w) { windows_ = w; }

 private:
  // The part of a run between the preparation and the restoring of the engine set-up.
  void RunWizard(TDaten& d, TCalibration& c, bool canEdit, bool verification);
  // The remembered input of the settings into the calibration's fields.
  void SyncDevice(TCalibration& c);
  // Saves the settings measurement as the default measurement; a failure is told once a run.
  void SaveDefaultMeasurement();
  TCalInputState InputState();
  // Compares a known core-audio volume that differs from the one judged last with the remembered
  // one (an unknown volume is never judged).
  void JudgeVolume(TCalibration& c, const TCalInputState& in);
  void SaveCalLog();
  void LoadCalLogFrom(const QString& fn);
  // Shows a notice once the event loop runs (never inside the start-up's creation).
  void Notify(const QString& text);
  // The calibration over the current settings measurement (it is created after this object).
  TCalibration* Calibration();

  void PostToMain(int code, std::intptr_t arg) override;
  void ShowMyMessageText(const QString& header, const QString& text, const QString& button) override;
  void SetStatusInfo(int slot, const QString& text) override;
  void ResetCalculation() override;
  void ClearCorrectionLocations() override { ClearKorrLocations(); }
  void CorrectionLocationsInVolInvalid() override {
    if (korr_) korr_->InVolInvalid();
  }
  void PostToCorrectionWizard(int code, std::intptr_t arg) override;
  void SpecialEvent(const QString& text, bool showIcon, bool showNoRun) override;

  TVXProMaster& m_;
  TLevelOffsets& offsets_;
  TDaten* daten_ = nullptr;
  std::unique_ptr<ICalibrationData> data_;
  std::unique_ptr<TCalibration> cal_;

  std::shared_ptr<TCalLog> calLog_;
  QString calLogPath_;           // the base folder's log file
  bool calLogKeepFile_ = false;  // a file that could not be read: untouched until the log changes
  bool calLogSaveReported_ = false;
  std::shared_ptr<TKorrLocation> korr_;
  QTimer korrSaveTimer_;
  bool korrSaveReported_ = false;
  ICalibrationWindows* windows_ = nullptr;
  std::function<void(bool)> endCalibrationRun_;
  TMainKalSource kalSource_;
  bool wizardOpen_ = false;
  bool saveFailureTold_ = false;
  std::int32_t judgedVolume_ = kUnknownVolume;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<TMainKorrWizard> korrWizard_;
};

}  // namespace vx
