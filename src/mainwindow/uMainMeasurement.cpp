/*
 * Carries out what the measurement control asks of the running program by passing each request on
 * to the main window's view, displays, network, calibration, protocol and calculation. Settings
 * and folders travel to the control through RefreshOptions, and MeasurementStateChanged brings the
 * control's status back to the main window. Dialogs are optional callbacks; with one unset, the
 * method returns a neutral result or does nothing. The control is built on the host and only then
 * made known to it, so host methods that use the control test it for null first.
 */
#include "mainwindow/uMainMeasurement.h"

#include <cstdio>

#include "audio/uRecording.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "engine/uAudioRings.h"
#include "engine/uCalcLimits.h"
#include "engine/uCalcer.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uBlocker.h"

namespace vx {

namespace {

// Ids of 0 or below give an empty caption; EndNotesEditor passes 0 this way for the centre one.
QString Text(int id) { return id > 0 ? GetUiText(id) : QString(); }

}  // namespace

void TMainMeasurementHost::RefreshOptions(TMeasurementOptions& o, TVXPreset& preset) {
  const TMainSettings& s = m_.settings;
  o.autoStart = s.autoStart;
  o.DoFileName = s.DoFileName;
  o.sRecFileName = s.sRecFileName;
  o.DoAutoFileName = s.DoAutoFileName;
  // An empty recording folder in the settings means the user folder, so the control gets a usable
  // default without the setting itself being changed.
  o.sRecDir = s.sRecDir.isEmpty() ? m_.folders.userPfad : s.sRecDir;
  o.OverWritePrompt = s.OverWritePrompt;
  o.makeReadOnly = s.makeReadOnly;
  o.pwLength = s.pwLength;
  o.allowPW = s.allowPW;
  o.forcePW = s.forcePW;
  o.bLogoOnStop = s.bLogoOnStop;
  o.recRecordP = s.recRecordP;
  o.recVor = s.recVor;
  o.recNach = s.recNach;
  o.recMax = s.recMax;
  o.myPrecision = s.myPrecision;
  o.dLeq = s.dLeq;
  o.dLeqk = s.dLeqk;
  o.dPeak = s.dPeak;
  // Without a preset handler the caller's preset stays as it was passed in; the constructor below
  // then goes on with a default-constructed one.
  if (TVXPresetHandler* h = m_.PresetHandler()) preset = h->GetPreset(kPresetCurrent);
  if (control_) control_->SetFolders(m_.folders.basisPfad, m_.folders.userPfad, m_.folders.defaultDatenDatei);
}

void TMainMeasurementHost::PostCommand(int code, std::intptr_t arg) { m_.Post(code, arg); }

TDateTime TMainMeasurementHost::Now() { return CorrectedNow(); }

std::int64_t TMainMeasurementHost::TimeOffsetMs() { return GetTimeOffset(); }

// The ids are text numbers for the header and the three captions, while the message itself arrives
// as finished text. The result is the view's answer, or kMsgClosed when nobody was asked.
int TMainMeasurementHost::ShowMessage(const QString& text, int headerId, int leftId, int centreId, int rightId) {
  // While the session ends nobody answers, and the end must not wait for an answer: the message
  // goes to standard error, unanswered.
  if (m_.windowsEnde) {
    std::fprintf(stderr, "Vexlo: %s\n", text.toLocal8Bit().constData());
    return kMsgClosed;
  }
  return m_.View().ShowMyMessage(text, Text(headerId), Text(leftId), Text(centreId), Text(rightId));
}

std::optional<QString> TMainMeasurementHost::AskSaveFileName(const QString& initialDir, const QString& fileName,
                                                             bool overwritePrompt) {
  // No other name is asked for while the session ends (the emergency copy holds the measurement).
  if (!saveDialog || m_.windowsEnde) return std::nullopt;
  return saveDialog(initialDir, fileName, overwritePrompt);
}

std::shared_ptr<IEndOfMeasurementView> TMainMeasurementHost::ShowEndOfMeasurement(bool needToKal,
                                                                                  const TMeasurementOptions& o) {
  return endDialog ? endDialog(needToKal, o) : nullptr;
}

void TMainMeasurementHost::SetStatusInfo(int line, const QString& text) {
  if (line == 0)
    m_.View().SetStatusText(text);
  else
    m_.Displays().SetStatusInfo(line, text);
}

void TMainMeasurementHost::SetLastProt(const QString& fileName) { m_.SetLastProt(fileName); }

void TMainMeasurementHost::RestorePathChanged(const QString& folder) { m_.RestorePfad = folder; }

void TMainMeasurementHost::RestoreAbortedMeasurement(const QString& startDir) {
  if (restoreDialog) restoreDialog(startDir);
}

void TMainMeasurementHost::MeasurementStateChanged(bool running) {
  m_.View().SetMenuState(!running);
  m_.UpdateGraphTimer();
  // BeforeStart decides by the main window's copy of the status, so both values are copied again
  // at each change of state.
  if (control_) {
    m_.statusMessung = control_->StatusMessung();
    m_.statusInfo = control_->StatusInfo();
  }
}

void TMainMeasurementHost::ApplySettings() { m_.ApplySettings(); }

void TMainMeasurementHost::SwitchInputMode(int mode) { m_.Audio().SwitchInputMode(mode); }

void TMainMeasurementHost::CheckPowerSupply() { m_.CheckPowerSupply(); }

void TMainMeasurementHost::ApplyCalibration() { m_.Calibration().ApplyCalibration(); }

bool TMainMeasurementHost::BlockShutdown(const QString& why) {
  TBlocker* b = m_.hBlocker();
  return b ? b->BlockIt(m_.hMain(), why) : false;
}

bool TMainMeasurementHost::UnblockShutdown() {
  TBlocker* b = m_.hBlocker();
  return b ? b->UnBlock() : false;
}

void TMainMeasurementHost::KeepAwake(bool on) {
  TKeepAwake* k = m_.KeepAwakeLock();
  // Without a lock object the request is dropped; the measurement does not depend on it.
  if (!k) return;
  if (on)
    k->Hold(GetUiText(76));
  else
    k->Release();
}

void TMainMeasurementHost::EventsChanged() {
  m_.Displays().EventListChanged();
  m_.UpdateZoomEvents(true);
}

void TMainMeasurementHost::BlockTableChanged(bool reset) { m_.Displays().BlockTableChanged(reset); }

void TMainMeasurementHost::SummaryChanged() { m_.Displays().SummaryChanged(); }

TDateTime TMainMeasurementHost::LeqHighTime() {
  TCalcer* c = m_.Calcer();
  return c ? c->Core().Limits().GetLeqHighTime() : 0.0;
}

// Clears the event list and starts the time synchronisation afresh. With synchronisation on, the
// server's answer arrives later through a callback, so this does not wait for the new offset.
void TMainMeasurementHost::BeforeStart() {
  m_.Displays().ResetEventList();
  m_.Network().SwitchTimeSync();
  // Both variants of the peak search, silent and audible, are ended here before the measurement
  // starts.
  if (m_.statusMessung == kStatusFindPeakSilent || m_.statusMessung == kStatusFindPeakAudible)
    m_.Calibration().SetFindPeakMode(false);
}

void TMainMeasurementHost::NoteMeasurementInputLevel() { m_.Calibration().NoteMeasurementInputLevel(); }

void TMainMeasurementHost::PrepareStartWindows() {
  m_.UpdateZoomEvents(false);
  m_.View().HideTrayIcon();
  m_.Displays().EventListChanged();
  m_.Protocol().CloseProtocolWindow();
}

void TMainMeasurementHost::EnsureLeqDisplays(bool leqOn, bool leqKOn) {
  const TMainSettings& s = m_.settings;
  std::array<std::int32_t, 4> ids{s.Oben, s.Mitte, s.UntenL, s.UntenR};
  // The qualifier is needed: inside this method the plain name would find the member function, not
  // the free function that adjusts the four ids. The adjusted array goes to the displays only; the
  // settings are read, not written.
  vx::EnsureLeqDisplays(ids, leqOn, leqKOn);
  m_.Displays().SetFieldIds(ids);
}

void TMainMeasurementHost::SetPercentBase(double realLeqLimit) { m_.Displays().SetPercentBase(realLeqLimit); }

void TMainMeasurementHost::StartEnded() {
  m_.Displays().EventListChanged();
  m_.Displays().BlockTableChanged(false);
  m_.View().Repaint(TMainBox::pbStatus);
}

void TMainMeasurementHost::ShowBalloon(const QString& hint, const QString& text) {
  m_.View().HideTrayIcon();
  if (balloon) balloon(hint, text);
}

void TMainMeasurementHost::SaveOptions() { m_.SaveOptions(); }

// A forced stop asks nothing and passes true, as do unchanged notes. Otherwise only the right-hand
// answer passes true, so closing the dialog counts as a no.
void TMainMeasurementHost::EndNotesEditor(int mode) {
  IProtocol& p = m_.Protocol();
  if (mode != kStopForced && p.NotesChanged()) {
    // "The editor for the hints is still open. Would you like to save the changes?"
    const int r = ShowMessage(GetUiText(69) + QStringLiteral("\r\n\r\n") + GetUiText(70), 71, 403, 0, 843);
    p.EndHinweise(r == kMsgRight);
  } else {
    p.EndHinweise(true);
  }
}

void TMainMeasurementHost::LogTimeServerCheck(bool atStart) {
  const TMainSettings& s = m_.settings;
  // The general switch and the one for this moment must both be on: with tsUse and tsStart set but
  // tsEnd clear, a check is logged at the start and none at the end.
  if (s.tsUse && (atStart ? s.tsStart : s.tsEnd)) m_.Network().LogTimeServerCheckAt(atStart);
}

void TMainMeasurementHost::StartDeclined(int decision) {
  // 3: the user chose to calibrate first.
  if (decision == 3) m_.Calibration().DoCalibration(true, false);
  // 4: the user clicked the definition's lines to edit the own definition.
  if (decision == 4) m_.EditMeasurementDefinition();
  // Any other decision opens nothing here.
  if (decision == 5) m_.Protocol().EditProtocolData();
}

void TMainMeasurementHost::RunVerification() { m_.Calibration().DoCalibration(false, true); }

bool TMainMeasurementHost::RunCorrectionWizard() { return m_.Calibration().aGetKorrExecute() != 0; }

// Returns 0, which lets the start go on, when there is no check window or no settings measurement
// to build its content from. Without a control the DIN preset stands in for the current one.
int TMainMeasurementHost::ShowCalibrationCheck(TDateTime calTime, int targetResult) {
  if (!calibrationCheck) return 0;
  TDaten* d = m_.EinstellDaten();
  if (!d) return 0;
  TVXPreset preset = control_ ? control_->CurrentPreset() : DinPreset();
  QString presetText;
  if (TVXPresetHandler* h = m_.PresetHandler()) presetText = h->GetPresetText(kPresetCurrent, GetUiLanguage());
  return calibrationCheck(BuildCalibrationCheck(*d, preset, presetText, calTime, targetResult, CorrectedNow()));
}

int TMainMeasurementHost::ShowMaxLevelWarning(double maxLevel) {
  if (!maxLevelWarning) return 0;
  TDaten* d = m_.EinstellDaten();
  QString limitText = d ? d->GetLimitText() : QString();
  // The window edits limitText in place, so the variable holds the user's wording after the call.
  const int r = maxLevelWarning(MaxLevelHeader(maxLevel), MaxLevelText(maxLevel), limitText);
  // The precautions typed in are kept whatever the answer (the protocol prints them).
  if (d) d->SetLimitText(limitText);
  return r;
}

void TMainMeasurementHost::RestartCalculation() {
  if (TWorkerThreads* w = m_.WorkerThreads()) w->StartCalcThread();
}

void TMainMeasurementHost::ResetCalculation(std::int64_t timeOffsetMs) {
  if (TCalcer* c = m_.Calcer()) c->ResetCalculation(timeOffsetMs);
}

bool TMainMeasurementHost::StopCalculation() {
  TCalcer* c = m_.Calcer();
  if (!c) return false;
  // The ticket ties the wait to this very stop request. The wait is bounded, so false means either
  // that there is no calculation object or that the acknowledgement did not come in time.
  const std::uint64_t ticket = c->StopIt();
  return c->Core().Limits().WaitStopAck(ticket, 2500);
}

// The recorder must not be null; it is used unchecked.
void TMainMeasurementHost::StartRecorder(const std::shared_ptr<TRecordIt>& rec) { rec->Start(); }

// The main window's settings and measurement objects must exist by now, since both are
// dereferenced here. The host is declared before the control and so outlives it, which the
// control's reference to the host relies on.
TMainMeasurement::TMainMeasurement(TVXProMaster& master) : master_(master), host_(master) {
  control_ = std::make_unique<TMeasurementControl>(host_, master.EngineParams(), AudioShared(), *master.EinstellDaten(),
                                                   *master.MessDaten(), master.AnzeigeDaten());
  // Must come before RefreshOptions, which hands over the folders only when the host knows its
  // control.
  host_.SetControl(control_.get());
  control_->SetFolders(master.folders.basisPfad, master.folders.userPfad, master.folders.defaultDatenDatei);
  TVXPreset preset;
  TMeasurementOptions options;
  host_.RefreshOptions(options, preset);
  control_->Options() = options;
  control_->SetCurrentPreset(preset);
  master.SetMeasurementControl(control_.get());
  // The settings were applied before the control existed: its share of them follows now.
  control_->ApplyDefinition(preset);
}

// Deregisters while the control still exists: members are destroyed after this body, so the main
// window is not left with a pointer to a freed control.
TMainMeasurement::~TMainMeasurement() { master_.SetMeasurementControl(nullptr); }

}  // namespace vx
