#pragma once
// The measurement control of the main window, apart from any widget: the start (checks, file
// name, recording, run state), the running measurement (value records from the value ring into
// the recording, backups, blocks), limit events with their WAV clips, the stop with the
// end-of-measurement dialog and the saving, and the recovery of backups at start-up.
//
// It talks to the main window through IMeasurementHost: questions and dialogs, status texts, the
// calculation thread's reset and stop, the shutdown block, the clip recorder's thread. Everything
// runs on the main thread; the command codes of the calculation thread and of the dialogs reach it
// through Dispatch.
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "data/uDaten.h"
#include "engine/uAudioRings.h"
#include "mainwindow/uEndOfMeasurement.h"
#include "mainwindow/uEngineParams.h"
#include "mainwindow/uMainServices.h"
#include "settings/uVXPreset.h"

namespace vx {

// The limits (rounded to whole dB, ties to even; ERangeError beyond 32 bits), periods and
// weightings of a definition into a settings measurement.
void ApplyPresetToData(TDaten& d, const TVXPreset& preset);

// Where the save dialog of measurement files opens: in `folder`, proposing the file part of
// `saveName` when that file exists, else no name.
struct TSaveDialogStart {
  QString folder;
  QString fileName;
};
TSaveDialogStart SaveDialogStart(const QString& folder, const QString& saveName);

class TRecordIt;

// The options of the main window that the measurement control reads.
struct TMeasurementOptions {
  bool autoStart = false;
  bool DoFileName = false;  // use the fixed file sRecFileName
  QString sRecFileName;
  bool DoAutoFileName = false;  // build a name in the folder sRecDir
  QString sRecDir;
  bool OverWritePrompt = false;
  bool makeReadOnly = false;
  std::int32_t pwLength = 0;  // not 0: the end dialog is always shown
  bool allowPW = false;
  bool forcePW = false;
  bool bLogoOnStop = false;
  bool recRecordP = false;    // record a clip at each exceedance
  std::int32_t recVor = 5;    // seconds before the event
  std::int32_t recNach = 10;  // seconds after the last trigger
  std::int32_t recMax = 60;   // longest clip in seconds
  std::int32_t myPrecision = 1;
  bool dLeq = true, dLeqk = true, dPeak = true;
};

// The end-of-measurement dialog as the control sees it (the window, or a script in tests). It is
// shown without blocking; its close reaches the control as code 295.
class IEndOfMeasurementView {
 public:
  virtual ~IEndOfMeasurementView() = default;
  virtual QString GetPW() = 0;
  // The read-only choice the dialog offers (it starts from the option "MakeReadOnly"); nothing
  // when the view offers none and the option stands.
  virtual std::optional<bool> GetReadOnly() { return std::nullopt; }
  virtual void SetKalDone(TDateTime kalTime, double pegelDiff) = 0;
  // Hides and releases the window; the control never uses the view afterwards.
  virtual void Release() = 0;
};

class IMeasurementHost {
 public:
  virtual ~IMeasurementHost() = default;

  // ---- The main window's own queue and clock ----
  virtual void PostCommand(int code, std::intptr_t arg) = 0;
  virtual TDateTime Now() = 0;  // the corrected clock (local time plus the time-server offset)
  virtual std::int64_t TimeOffsetMs() { return 0; }

  // Brings the options and the definition in force up to date before a start (the settings
  // may have changed since the last one).
  virtual void RefreshOptions(TMeasurementOptions& /*options*/, TVXPreset& /*preset*/) {}

  // ---- Questions and dialogs ----
  // The message dialog: 2 left-hand button, 8 centre, 4 right-hand, 1 closed otherwise.
  virtual int ShowMessage(const QString& text, int headerId, int leftId, int centreId, int rightId) = 0;
  // The save dialog of measurement files; nothing when cancelled.
  virtual std::optional<QString> AskSaveFileName(const QString& initialDir, const QString& fileName,
                                                 bool overwritePrompt) = 0;
  // No correction method is chosen: the correction wizard runs (it may choose one). False when no
  // wizard could be shown.
  virtual bool RunCorrectionWizard() { return false; }
  // The pre-start check window (calibration state, target file): 0 start, 2 counts as 0, others
  // end the start (3 calibrate, 4 edit the definition, 5 edit the report data).
  virtual int ShowCalibrationCheck(TDateTime /*calTime*/, int /*targetResult*/) { return 0; }
  // The max-level window when the input cannot reach the peak limit: 1 cancel, 2 calibrate,
  // 3 (or 0) measure.
  virtual int ShowMaxLevelWarning(double /*maxLevel*/) { return 0; }
  // Creates and shows the end-of-measurement dialog.
  virtual std::shared_ptr<IEndOfMeasurementView> ShowEndOfMeasurement(bool needToKal, const TMeasurementOptions& o) = 0;
  // The restore dialog at start-up after a crash (not with auto-start).
  virtual void RestoreAbortedMeasurement(const QString& /*startDir*/) {}
  // The time-server check noted as an event, at the start or the stop when the options ask for it.
  virtual void LogTimeServerCheck(bool /*atStart*/) {}
  // The pre-start check ended the start with decision (3 calibrate, 4 edit the user's definition,
  // 5 edit the report data).
  virtual void StartDeclined(int /*decision*/) {}
  // The file of the measurement that starts now (the setting of the last measurement's file).
  virtual void SetLastProt(const QString& /*fileName*/) {}
  // The backups were moved into folder: the restore dialog opens there from now on.
  virtual void RestorePathChanged(const QString& /*folder*/) {}

  // ---- The window around the measurement ----
  virtual void SetStatusInfo(int /*line*/, const QString& /*text*/) {}
  virtual void ShowBalloon(const QString& /*hint*/, const QString& /*text*/) {}
  virtual void MeasurementStateChanged(bool /*running*/) {}  // menus, tray icon, repaints
  virtual void ApplySettings() {}                            // the definition in force reaches the engine
  virtual void SwitchInputMode(int /*mode*/) {}
  virtual int InputMode() { return 1; }
  virtual void CheckPowerSupply() {}
  virtual void ApplyCalibration() {}
  virtual bool BlockShutdown(const QString& /*why*/) { return false; }
  virtual bool UnblockShutdown() { return false; }
  virtual void KeepAwake(bool /*on*/) {}
  // The event lines changed (an event was added or they were emptied).
  virtual void EventsChanged() {}
  // The block table changed; reset: it shows its first entry again.
  virtual void BlockTableChanged(bool /*reset*/) {}
  // The maxima summary changed.
  virtual void SummaryChanged() {}
  // When the current block's Leq went above its limit (fixed-interval mode; 0 when not).
  virtual TDateTime LeqHighTime() { return 0; }
  // The start's first steps around the window: the event list shows its newest entries, the
  // time-server client follows its option, a loudest-position search ends.
  virtual void BeforeStart() {}
  // The input volume noted at the calibration becomes the measurement's input level.
  virtual void NoteMeasurementInputLevel() {}
  // The start goes ahead: a zoom window showing the events closes, the tray icon hides, the
  // emptied event list is repainted, the measurement viewer closes.
  virtual void PrepareStartWindows() {}
  // The value fields show the Leq and the short-term Leq when the definition measures them.
  virtual void EnsureLeqDisplays(bool /*leqOn*/, bool /*leqKOn*/) {}
  // The percent base of the Leq displays and the graph follows the recording's Leq limit.
  virtual void SetPercentBase(double /*realLeqLimit*/) {}
  // The start has ended (started or not): the event list, the block table and the top bar are
  // repainted.
  virtual void StartEnded() {}
  virtual void SaveOptions() {}
  virtual void EndNotesEditor(int /*mode*/) {}
  // The verification after the measurement (the calibration wizard, not editable); it stores its
  // result in the settings measurement.
  virtual void RunVerification() {}
  // A new calculation thread with a new value ring, after the old one ended by an exception.
  virtual void RestartCalculation() {}
  // Free space on the folder of path in whole MiB for the user; -1 when unknown.
  virtual std::int64_t FreeSpaceMiB(const QString& path);

  // ---- The calculation thread ----
  virtual void ResetCalculation(std::int64_t timeOffsetMs) = 0;
  // Asks the calculation thread to stop and waits at most 2500 ms for its acknowledge.
  virtual bool StopCalculation() = 0;

  // ---- The clip recorder ----
  // Runs a prepared recorder (the program starts its thread; a simulation paces it itself).
  virtual void StartRecorder(const std::shared_ptr<TRecordIt>& rec) = 0;
};

// The four value fields' display ids (top, middle, lower left, lower right) after a start: the Leq
// (id 2) and the short-term Leq (id 1) are shown when their measurement is on and no field shows
// them yet, on the top field, or on the middle one when the top field already shows the other.
void EnsureLeqDisplays(std::array<std::int32_t, 4>& ids, bool leqOn, bool leqKOn);

// Stop modes.
inline constexpr int kStopUser = 1;
inline constexpr int kStopForced = 2;
inline constexpr int kStopPlanned = 3;

class TMeasurementControl : public IMeasurementControl {
 public:
  TMeasurementControl(IMeasurementHost& host, TEngineParams& params, TAudioShared& audio, TDaten& einstellDaten,
                      TDaten& messDaten, TDaten* anzeigeDaten);
  ~TMeasurementControl() override;
  TMeasurementControl(const TMeasurementControl&) = delete;
  TMeasurementControl& operator=(const TMeasurementControl&) = delete;

  // ---- Setup ----
  TMeasurementOptions& Options() { return opt_; }
  void SetFolders(const QString& basisPfad, const QString& userPfad, const QString& defaultDatenDatei);
  void SetCurrentPreset(const TVXPreset& p) { currentPreset_ = p; }
  const TVXPreset& CurrentPreset() const { return currentPreset_; }
  // The level meter's clip counter.
  std::atomic<std::int32_t>& ClipCounter() { return clipCounter_; }

  // ---- Command codes of the calculation thread, the recorder and the dialogs ----
  // True when the code is one of the control's.
  bool Dispatch(int code, std::intptr_t arg);

  // ---- Start ----
  void StartMeasurement() override;
  void ApplyPresetToData();
  // Takes the definition in force and applies it to the settings measurement (not while a
  // measurement runs: its definition stays the one it started with).
  void ApplyDefinition(const TVXPreset& preset) override;
  void RefreshRunStatus() override;
  int ChooseSaveFileName();
  QString MakeAutoFileName(const QString& folder);
  // 0 usable, 1 less than minFreeMB free, 2 cannot be written, 3 a name of fewer than 6
  // characters. created: the test created the file (it did not exist).
  int CheckTargetFile(const QString& fileName, std::int64_t minFreeMB, bool* created = nullptr);

  // ---- Running ----
  void StoreNewValues(std::int32_t count) override;
  void PeriodicSecureSave() override;
  void BlockTimeReached() override;
  void ShowNextBlockTime() override;
  void UpdateMaxSummary() override;
  void CloseBlock();
  void AddBlockLines(std::int32_t index) override;

  // ---- Stop and finish ----
  void StopMessung(std::int32_t stopMode) override;
  void EndOfMeasurementClosed(std::int32_t mode) override;
  bool IsEndOfMeasurementOpen() override { return hEOM_ != nullptr; }
  // Code 296: the verification after the measurement (the host runs it), its result into the
  // recording and the end dialog.
  void VerifyAfterMeasurement() override;
  // The session ends or the window closes: a running measurement is stopped as forced, a stopped
  // one whose end dialog is still open is finished.
  void EndForSessionEnd();
  // A measurement runs or waits for its end dialog (the close request is refused then).
  bool IsMeasurementOpen() const { return GetMessungLaeuft() || hEOM_ != nullptr; }

  // ---- Events and clips ----
  void SetLeqState(std::int32_t a) override;
  void SetLeqKState(std::int32_t a) override;
  void SetPeakState(std::int32_t a) override;
  void GetLimitStates(int& leq, int& leqK, int& peak) override {
    leq = std::max(0, statusLeq_), leqK = std::max(0, statusLeqK_), peak = std::max(0, statusPeak_);
  }
  void LeqLimitEvent(std::int32_t type) override;
  void LeqKLimitEvent(int type);
  void PeakLimitEvent(bool exceeded);
  void SpecialEvent(const QString& eventText, bool showIcon, bool showNoRun) override;
  // Code 72: a worker thread reports a problem.
  void ReportWorkerProblem(std::int32_t a) override;
  // A gap in the sound input (code 77): an event of the running measurement with its start and
  // length, in the event list and the balloon.
  void InputGap(std::int32_t ms) override;
  QString ClipFileName();
  void StartClip();
  void StopRecording() override;
  QStringList CurrentEventLines() override { return mEventLines_; }
  QStringList CurrentMemoLines() override { return mMemoLines_; }
  bool ClearEventLines() override;
  void RecordDone(std::int32_t trackId) override;

  // ---- Recovery at start-up ----
  void RecoverAtStartup();
  bool IsMeasurementPending() override;
  void MoveBackupsAside() override;
  void RestoreAbortedMeasurement(const QString& startDir) override { host_.RestoreAbortedMeasurement(startDir); }
  QString RestorePfad() const { return restorePfad_; }

  // ---- State ----
  bool GetMessungLaeuft() const { return runFlag_.load(); }
  bool GetMessungLaeuft() override { return runFlag_.load(); }
  bool EngineBehindTheStart() const override;
  int StatusMessung() const { return statusMessung_; }
  int StatusInfo() const { return statusInfo_; }
  std::int32_t LastStoredValue() const { return lastStoredValue_; }
  const QStringList& EventLines() const { return mEventLines_; }
  const QStringList& MemoLines() const { return mMemoLines_; }
  bool EndDialogOpen() const { return hEOM_ != nullptr; }
  std::shared_ptr<TRecordIt> Recorder() const { return hRec_; }
  int RecId() const { return recId_; }
  int FinishCount() const { return finishCount_; }

 private:
  void PrepareRecording(const QString& baseName);
  void SetRunStarted(const QString& fileName, TDateTime startTime);
  void ForgetLimitStates() { statusLeq_ = statusLeqK_ = statusPeak_ = -1; }
  void StoreValueRecord(std::int32_t id);
  void StoreDisplayValue(std::int32_t id);
  void ShowBlockStatus(int blockIndex, const TBlockDaten7& block);
  void AufzeichnungStoppen();
  TBlockDaten7 ClosingBlock(TDateTime stopTime);
  bool SaveMeasurementNow();
  bool SaveAsAfterFailure();
  // The emergency copy (a new numbered file in the user folder); it closes an open end dialog.
  bool SaveEmergencyCopy();
  // Runs one save of the measurement; false on a failure or a write error, else it notes that
  // the measurement reached a file.
  bool Saved(const std::function<bool()>& save);
  bool TrySave(const QString& fileName, const QString& pw);
  void FinishMeasurement(int mode, const QString& password);
  void SetIdleStatus() { statusMessung_ = opt_.bLogoOnStop ? 6 : 0; }
  QString LeqLabel() const;
  QString LeqKLabel() const;
  void ReapRecorders();

  IMeasurementHost& host_;
  TEngineParams& params_;
  TAudioShared& audio_;
  TDaten& einstell_;
  TDaten& mess_;
  TDaten* anzeige_;
  TMeasurementOptions opt_;
  TVXPreset currentPreset_;
  QString basisPfad_, userPfad_, defaultDatenDatei_, restorePfad_;

  std::atomic<bool> runFlag_{false};
  int statusMessung_ = 0;
  int statusInfo_ = 0;
  int inputAssignLatch_ = 1;
  TDateTime lastBackup_ = 0;
  std::int32_t lastStoredValue_ = -1;
  // The value ring of the running measurement's start and the reset the start asked of it.
  std::weak_ptr<TWertCreate> startRing_;
  std::uint32_t startReset_ = 0;
  int recId_ = 0;
  int startLineIndex_ = 0;
  std::atomic<std::int32_t> clipCounter_{0};
  std::atomic<std::int32_t> werteClipLatch_{0};
  std::atomic<std::int32_t> blockClipLatch_{0};
  int statusLeq_ = -1, statusLeqK_ = -1, statusPeak_ = -1;
  QStringList mEventLines_, mMemoLines_;
  std::shared_ptr<IEndOfMeasurementView> hEOM_;
  std::shared_ptr<TRecordIt> hRec_;
  std::vector<std::shared_ptr<TRecordIt>> endedRecorders_;
  bool finishing_ = false;
  bool stopping_ = false;
  bool anySaveOk_ = false;
  bool backupFailReported_ = false;
  int finishCount_ = 0;
  std::int64_t tll_ = 0;
};

}  // namespace vx
