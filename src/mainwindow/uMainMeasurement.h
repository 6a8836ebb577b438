#pragma once
// The measurement control inside the running program: the host that connects TMeasurementControl
// to the main window's logic (its message dialog, settings, folders, worker threads, shutdown
// blocker and command queue), and the object that creates both and hands the control to the
// main window. Created after the main window's creation handler (which makes the measurement
// objects) and before the start-up completion (which runs the recovery and the auto-start).
#include <functional>
#include <memory>

#include "calibration/uIKal.h"
#include "mainwindow/uMeasurementControl.h"

namespace vx {

class TVXProMaster;

class TMainMeasurementHost : public IMeasurementHost {
 public:
  explicit TMainMeasurementHost(TVXProMaster& master) : m_(master) {}

  // The window's end-of-measurement dialog; without one the measurement is finished at once.
  std::function<std::shared_ptr<IEndOfMeasurementView>(bool needToKal, const TMeasurementOptions&)> endDialog;
  // The window's save dialog of measurement files; without one a save dialog counts as cancelled.
  std::function<std::optional<QString>(const QString& dir, const QString& name, bool overwritePrompt)> saveDialog;
  // The window's restore dialog for a measurement that did not end, opened at a folder.
  std::function<void(const QString& startDir)> restoreDialog;
  // The window's tray icon with its balloon (limit events); without one nothing is shown.
  std::function<void(const QString& hint, const QString& text)> balloon;
  // The window's pre-start check (its modal result) and max-level window (its modal result; the
  // precautions memo in and out); without them the start goes on.
  std::function<int(const TCalCheckContent&)> calibrationCheck;
  std::function<int(const QString& header, const QString& text, QString& limitText)> maxLevelWarning;

  void RefreshOptions(TMeasurementOptions& o, TVXPreset& preset) override;
  void PostCommand(int code, std::intptr_t arg) override;
  TDateTime Now() override;
  std::int64_t TimeOffsetMs() override;
  int ShowMessage(const QString& text, int headerId, int leftId, int centreId, int rightId) override;
  std::optional<QString> AskSaveFileName(const QString& initialDir, const QString& fileName,
                                         bool overwritePrompt) override;
  std::shared_ptr<IEndOfMeasurementView> ShowEndOfMeasurement(bool needToKal, const TMeasurementOptions& o) override;
  void SetStatusInfo(int line, const QString& text) override;
  void RestorePathChanged(const QString& folder) override;
  void RestoreAbortedMeasurement(const QString& startDir) override;
  void SetLastProt(const QString& fileName) override;
  void LogTimeServerCheck(bool atStart) override;
  void StartDeclined(int decision) override;
  // The end-of-measurement window asks for the verification after the measurement.
  void RunVerification() override;
  int ShowCalibrationCheck(TDateTime calTime, int targetResult) override;
  int ShowMaxLevelWarning(double maxLevel) override;
  void MeasurementStateChanged(bool running) override;
  void ApplySettings() override;
  void SwitchInputMode(int mode) override;
  void CheckPowerSupply() override;
  void ApplyCalibration() override;
  bool BlockShutdown(const QString& why) override;
  bool UnblockShutdown() override;
  void KeepAwake(bool on) override;
  void EventsChanged() override;
  void BlockTableChanged(bool reset) override;
  void SummaryChanged() override;
  TDateTime LeqHighTime() override;
  void BeforeStart() override;
  void NoteMeasurementInputLevel() override;
  void PrepareStartWindows() override;
  void EnsureLeqDisplays(bool leqOn, bool leqKOn) override;
  void SetPercentBase(double realLeqLimit) override;
  void StartEnded() override;
  void ShowBalloon(const QString& hint, const QString& text) override;
  void SaveOptions() override;
  void EndNotesEditor(int mode) override;
  void RestartCalculation() override;
  void ResetCalculation(std::int64_t timeOffsetMs) override;
  bool StopCalculation() override;
  void StartRecorder(const std::shared_ptr<TRecordIt>& rec) override;

  void SetControl(TMeasurementControl* c) { control_ = c; }

 private:
  TVXProMaster& m_;
  TMeasurementControl* control_ = nullptr;
};

// Creates the host and the control for the main window's measurement objects and registers the
// control with the main window; the main window's stand-in returns when this object ends.
class TMainMeasurement {
 public:
  explicit TMainMeasurement(TVXProMaster& master);
  ~TMainMeasurement();
  TMainMeasurement(const TMainMeasurement&) = delete;
  TMainMeasurement& operator=(const TMainMeasurement&) = delete;

  TMainMeasurementHost& Host() { return host_; }
  TMeasurementControl& Control() { return *control_; }

 private:
  TVXProMaster& master_;
  TMainMeasurementHost host_;
  std::unique_ptr<TMeasurementControl> control_;
};

}  // namespace vx
