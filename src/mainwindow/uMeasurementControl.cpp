/*
 * Drives a level measurement from the start checks through the storing of records and blocks to
 * the stop, the final save and the recovery of leftover backups. Work arrives as numeric codes in
 * Dispatch, and the methods post further codes through host_, so that storing, backing up and
 * repainting follow one another as separate messages. einstell_ holds the settings for the next
 * run, mess_ takes them over at the start and collects the data, and anzeige_ is an optional
 * display copy. The run flag gates most steps: it is raised as the start completes and dropped at
 * the stop only after the last records are in. After a stop the finish runs at once or when the
 * end dialog hEOM_ is closed.
 */
#include "mainwindow/uMeasurementControl.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTime>

#include <cmath>

#include "audio/uRecording.h"
#include "common/uMainStrings.h"
#include "common/uReportFormat.h"
#include "common/uVXTools.h"
#include "data/uFileNames.h"
#include "data/uRestoreBackup.h"
#include "mainwindow/uFaultNotices.h"
#include "mainwindow/uRunState.h"
#include "platform/uRound.h"
#include "platform/uSync.h"

namespace vx {

namespace {

// A time that cannot be decoded gives an invalid QDateTime instead of an exception, and
// DateTimeToStr turns that into an empty text.
QDateTime ToQDateTime(TDateTime t) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  try {
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
  } catch (const std::exception&) {
    return {};
  }
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

QString DateToStr(TDateTime t) { return DateLocale().toString(ToQDateTime(t).date(), QLocale::ShortFormat); }
QString TimeToStr(TDateTime t) { return QLocale().toString(ToQDateTime(t).time(), LongTimeFormat(QLocale())); }
// A time of exactly midnight is shown as the date alone; 00:00:01 already shows both parts.
QString DateTimeToStr(TDateTime t) {
  const QDateTime dt = ToQDateTime(t);
  if (!dt.isValid()) return QString();
  if (dt.time() == QTime(0, 0)) return DateToStr(t);
  return DateToStr(t) + QLatin1Char(' ') + TimeToStr(t);
}

// The digits are held to 0 to 3, so a stored -1 prints no decimals and a 7 prints three.
QString Fmt(double v, int digits) { return QLocale().toString(v, 'f', std::clamp(digits, 0, 3)); }

// Whole seconds from a to b.
std::int64_t WholeSecondsBetween(TDateTime a, TDateTime b) { return (DateTimeToMs(b) - DateTimeToMs(a)) / 1000; }

}  // namespace

// Asks for the volume that holds the file's folder, so the file itself need not exist. The result
// is rounded down to whole MiB; -1 means unknown, which CheckTargetFile does not count as too
// little space.
std::int64_t IMeasurementHost::FreeSpaceMiB(const QString& path) {
  const QStorageInfo info(QFileInfo(path).absolutePath());
  if (!info.isValid()) return -1;
  return info.bytesAvailable() / 1024 / 1024;
}

// The referenced objects must outlive this one. anzeigeDaten may be null, so each use of anzeige_
// is preceded by a check.
TMeasurementControl::TMeasurementControl(IMeasurementHost& host, TEngineParams& params, TAudioShared& audio,
                                         TDaten& einstellDaten, TDaten& messDaten, TDaten* anzeigeDaten)
    : host_(host), params_(params), audio_(audio), einstell_(einstellDaten), mess_(messDaten), anzeige_(anzeigeDaten) {}

// Clip recorders post their codes through a plain pointer to the host. StopRecording moves the
// current one to endedRecorders_, and the loop then waits for every recorder, including those
// stopped earlier and not yet reaped.
TMeasurementControl::~TMeasurementControl() {
  StopRecording();
  for (auto& rec : endedRecorders_) {
    rec->StopRec();
    rec->WaitFor();
  }
}

// The restore folder starts as the user folder and changes only when backups are moved into a
// folder of their own.
void TMeasurementControl::SetFolders(const QString& basisPfad, const QString& userPfad,
                                     const QString& defaultDatenDatei) {
  basisPfad_ = basisPfad;
  userPfad_ = userPfad;
  defaultDatenDatei_ = defaultDatenDatei;
  restorePfad_ = userPfad;
}

// True means that the code is used up, also when PostedBeforeTheStart claims it and no case runs;
// false leaves it to the caller.
bool TMeasurementControl::Dispatch(int code, std::intptr_t arg) {
  if (PostedBeforeTheStart(code, arg)) return true;
  switch (code) {
    case 42: AddBlockLines(static_cast<int>(arg)); return true;
    case 47: StoreNewValues(static_cast<std::int32_t>(arg)); return true;
    case 11: UpdateMaxSummary(); return true;
    // With 0 only the status line is renewed; any other argument closes the current block first.
    case 49:
      if (arg == 0)
        ShowNextBlockTime();
      else
        BlockTimeReached();
      return true;
    case 52:
      // StopMessung clears the time of the check after the measurement before it looks at the run
      // flag. A stop code that arrives with nothing running is therefore swallowed here, so that
      // it does not wipe that time.
      if (GetMessungLaeuft()) StopMessung(static_cast<int>(arg));
      return true;
    case 54: LeqLimitEvent(2); return true;
    case 55: SetPeakState(static_cast<int>(arg)); return true;
    case 56: SetLeqKState(static_cast<int>(arg)); return true;
    case 57: SetLeqState(static_cast<int>(arg)); return true;
    case 72: ReportWorkerProblem(static_cast<std::int32_t>(arg)); return true;
    case 77: InputGap(static_cast<std::int32_t>(arg)); return true;
    case 74: RecordDone(static_cast<std::int32_t>(arg)); return true;
    case 258: PeriodicSecureSave(); return true;
    case 295: EndOfMeasurementClosed(1); return true;
    case 296: VerifyAfterMeasurement(); return true;
    default: return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Start

void ApplyPresetToData(TDaten& d, const TVXPreset& preset) {
  // Entry 0 feeds the Leq settings, entry 1 the LeqK settings and entry 2 the peak settings. Gelb
  // becomes the warning level and Rot the maximum: 84.5 is stored as 84, 85.5 as 86.
  const auto& m = preset.messungen;
  // Whole decibels in the settings measurement, ties to even; a value beyond 32 bits raises
  // ERangeError (the definitions' readers let no such value in).
  d.SetWarnPeak(Round32(m[2].Gelb));
  d.SetMaxPeak(Round32(m[2].Rot));
  d.SetWarnLEQ(Round32(m[0].Gelb));
  d.SetMaxLEQ(Round32(m[0].Rot));
  d.SetWarnLeqK(Round32(m[1].Gelb));
  d.SetMaxLeqK(Round32(m[1].Rot));
  d.SetLEQDauer(m[0].Dauer);
  d.SetFilter(0, m[0].Filter);
  d.SetLEQKurzDauer(m[1].Dauer);
  d.SetFilter(1, m[1].Filter);
  d.SetPeakWerte(m[2].Dauer);
  d.SetFilter(2, m[2].Filter);
}

void TMeasurementControl::ApplyPresetToData() { vx::ApplyPresetToData(einstell_, currentPreset_); }

// A definition without a block duration, or a missing ring, shows the start time, since there is
// no next block time to name.
void TMeasurementControl::RefreshRunStatus() {
  if (!GetMessungLaeuft()) return;
  auto ring = params_.ValueRing();
  if (currentPreset_.messungen[0].Dauer <= 0 || !ring) {
    host_.SetStatusInfo(0, GetUiText(41) + DateTimeToStr(mess_.GetStartTime()));
  } else {
    const TDateTime next = ring->GetNextBlockTimeLocal();
    host_.SetStatusInfo(0, GetUiText(61) + DateToStr(next) + QStringLiteral(", ") + TimeToStr(next));
  }
}

// Ignored during a measurement, because currentPreset_ is read until the stop to decide on the end
// dialog and the summary lines.
void TMeasurementControl::ApplyDefinition(const TVXPreset& preset) {
  if (GetMessungLaeuft()) return;
  currentPreset_ = preset;
  ApplyPresetToData();
  host_.SummaryChanged();
}

// The stamp is appended again until the name is free: if the name ending in 2024-05-07_09-03-00
// exists, the next try ends in 2024-05-07_09-03-002024-05-07_09-03-00. Month, day and time are
// padded to two digits, so names sort by time.
QString TMeasurementControl::MakeAutoFileName(const QString& folder) {
  const QDateTime now = ToQDateTime(host_.Now());
  const QString stamp = QStringLiteral("%1-%2-%3_%4-%5-%6")
                            .arg(now.date().year())
                            .arg(now.date().month(), 2, 10, QLatin1Char('0'))
                            .arg(now.date().day(), 2, 10, QLatin1Char('0'))
                            .arg(now.time().hour(), 2, 10, QLatin1Char('0'))
                            .arg(now.time().minute(), 2, 10, QLatin1Char('0'))
                            .arg(now.time().second(), 2, 10, QLatin1Char('0'));
  const QString base = QDir(folder).filePath(GetUiText(37));
  QString stamps = stamp;
  QString name = base + stamps + QString(kMeasurementExt);
  while (QFileInfo::exists(name)) {
    stamps += stamp;
    name = base + stamps + QString(kMeasurementExt);
  }
  return name;
}

// A file name is proposed only when it belongs to an existing regular file; otherwise the dialog
// gets the folder and an empty name.
TSaveDialogStart SaveDialogStart(const QString& folder, const QString& saveName) {
  const QFileInfo file(saveName);
  return {folder, !saveName.isEmpty() && file.isFile() ? file.fileName() : QString()};
}

// Returns 0 once einstell_ has a save name and 1 if there is none. The configured name comes
// first, the automatic name is considered only when no fixed name is configured, and the dialog is
// the last resort. A user who declines to overwrite the configured file therefore lands in the
// dialog, not at an automatic name.
int TMeasurementControl::ChooseSaveFileName() {
  int result = 1;
  einstell_.SetSaveName(QString());
  if (opt_.DoFileName) {
    bool take = true;
    if (opt_.OverWritePrompt && QFileInfo::exists(opt_.sRecFileName)) {
      const QString text = GetUiText(33) + QStringLiteral("\r\n") + opt_.sRecFileName + QStringLiteral("\r\n") +
                           GetUiText(34) + QStringLiteral("\r\n\r\n") + GetUiText(35);
      // Only the answer 4 accepts the overwrite; any other leaves result at 1 and so leads to the
      // dialog.
      take = host_.ShowMessage(text, 36, 403, 0, 1123) == 4;
    }
    if (take) {
      einstell_.SetSaveName(opt_.sRecFileName);
      result = 0;
    }
  } else if (opt_.DoAutoFileName && QFileInfo(opt_.sRecDir).isDir()) {
    einstell_.SetSaveName(MakeAutoFileName(opt_.sRecDir));
    result = 0;
  }
  if (result == 1) {
    const TSaveDialogStart start = SaveDialogStart(userPfad_, einstell_.GetSaveName());
    if (std::optional<QString> chosen = host_.AskSaveFileName(start.folder, start.fileName, opt_.OverWritePrompt)) {
      if (!chosen->isEmpty()) {
        einstell_.SetSaveName(*chosen);
        result = 0;
      }
    }
  }
  return result;
}

// Returns 3 for a name under six characters, 2 when the file cannot be opened for writing, 1 when
// space is short and 0 otherwise. With a minimum of 300, 299 MiB gives 1, while 300 or an unknown
// amount gives 0. The created flag can be set along with result 1, so a caller that gives up has
// to remove the file.
int TMeasurementControl::CheckTargetFile(const QString& fileName, std::int64_t minFreeMB, bool* created) {
  if (created) *created = false;
  if (fileName.size() < 6) return 3;
  // Has to be read before the open below, which creates a missing file.
  const bool existed = QFileInfo::exists(fileName);
  {
    // opened for appending: an existing file keeps its content
    QFile f(fileName);
    if (!f.open(QIODevice::Append)) return 2;
    f.close();
  }
  if (created) *created = !existed;
  const std::int64_t free = host_.FreeSpaceMiB(fileName);
  if (free >= 0 && free < minFreeMB) return 1;
  return 0;
}

// Makes sure that an active Leq (id 2) and LeqK (id 1) each appear in one of the four displays,
// changing only the first two. With both on, {5,6,7,8} becomes {2,1,7,8}; with {1,5,5,5} LeqK
// keeps its place and the result is {1,2,5,5}.
void EnsureLeqDisplays(std::array<std::int32_t, 4>& ids, bool leqOn, bool leqKOn) {
  const auto lastShowing = [&ids](std::int32_t id) {
    int p = 0;
    for (int i = 0; i < 4; ++i)
      if (ids[i] == id) p = i + 1;
    return p;
  };
  // Positions count from 1, and 0 means not shown. The last position matters: with Leq in displays
  // 1 and 2, p2 is 2, so LeqK may take the first display and Leq still stays visible in the
  // second.
  int p2 = lastShowing(2);
  if (leqOn && p2 == 0) {
    if (ids[0] == 1) {
      ids[1] = 2;
      p2 = 2;
    } else {
      ids[0] = 2;
      p2 = 1;
    }
  }
  if (leqKOn && lastShowing(1) == 0) {
    if (p2 == 1)
      ids[1] = 1;
    else
      ids[0] = 1;
  }
}

// Fills einstell_ from the definition and the options, then passes the checks that may end the
// start, and only then changes the run's state. The run flag is raised at the very end by
// SetRunStarted, so nothing is stored while questions are still open.
void TMeasurementControl::StartMeasurement() {
  // Every start that ends before the recording begins says why, unless the user's own answer
  // ended it (a cancelled file choice or check).
  if (GetMessungLaeuft() || hEOM_) {
    host_.ShowMessage(GetUiText(76), 225, 0, 0, 1126);  // "You're still measuring."
    return;
  }
  host_.RefreshOptions(opt_, currentPreset_);
  if (!opt_.autoStart) host_.CheckPowerSupply();
  // Whatever way the start ends, the boxes it touched are repainted.
  struct Ended {
    IMeasurementHost& h;
    ~Ended() { h.StartEnded(); }
  } ended{host_};
  host_.BeforeStart();
  params_.lastLeqBarVal = -1;
  // The mode in use before the switch is kept here; FinishMeasurement posts it with code 8 at the
  // end.
  inputAssignLatch_ = host_.InputMode();
  host_.SwitchInputMode(1);
  startLineIndex_ = 0;

  ApplyPresetToData();
  host_.ApplySettings();
  // Clip numbers begin anew with each start, so the first clip name ends in _REC_1.
  recId_ = 0;

  const auto& m = currentPreset_.messungen;
  // A limit above the matching GetKorr value ends the start, but only for a quantity whose Status
  // is 2. A limit of 99 against a value of 95 is refused; with Status 1 the same pair passes.
  if ((einstell_.GetRealLeqLimit() > params_.GetKorr(0) && m[0].Status == 2) ||
      (einstell_.GetRealLeqKLimit() > params_.GetKorr(1) && m[1].Status == 2)) {
    const QString label = m[0].Status == 2 ? LeqLabel() : LeqKLabel();
    host_.ShowMessage(GetUiText(237).replace(QStringLiteral("%s"), label), 226, 0, 0, 1126);
    return;
  }

  QString vor = currentPreset_.vor;
  if (opt_.autoStart) vor += QStringLiteral(" (") + GetUiText(830) + QLatin1Char(')');
  einstell_.SetVorschrift(vor);
  host_.NoteMeasurementInputLevel();

  // The last check counts as the one before this measurement only if it is not older than the
  // calibration. Otherwise the calibration time is entered with the value 0.
  if (einstell_.GetLastOffTime() < einstell_.GetCalTime()) {
    einstell_.SetOffTimeVor(einstell_.GetCalTime());
    einstell_.SetOffValVor(0);
  } else {
    einstell_.SetOffValVor(einstell_.GetLastOffValue());
    einstell_.SetOffTimeVor(einstell_.GetLastOffTime());
  }
  // Zero stands for no check after the measurement; VerifyAfterMeasurement reports a check to the
  // end dialog only when this time is above 10.
  einstell_.SetOffTimeNach(0);

  einstell_.SetShowLeq(opt_.dLeq);
  einstell_.SetShowLeqK(opt_.dLeqk);
  einstell_.SetShowPeak(opt_.dPeak);
  einstell_.SetProtStatus(m[0].Status, m[1].Status, m[2].Status);
  einstell_.SetLEQDauer(m[0].Dauer);
  einstell_.SetLEQKurzDauer(m[1].Dauer);
  einstell_.SetPeakWerte(m[2].Dauer);
  einstell_.SetFilter(0, m[0].Filter);
  // Replaces the LeqK filter set by ApplyPresetToData: with linkLeqK the LeqK value uses the
  // filter of Leq, whatever entry 1 says.
  einstell_.SetFilter(1, currentPreset_.linkLeqK ? m[0].Filter : m[1].Filter);
  einstell_.SetFilter(2, m[2].Filter);
  einstell_.SetVXVersion(TDaten::ProgramVersion());
  einstell_.SetOffValNach(0);
  einstell_.SetPrecision(opt_.myPrecision);
  const TDateTime calTime = einstell_.GetCalTime();

  if (einstell_.GetKorrArt() < 0) {
    // No correction chosen: the wizard asks for one. A wizard left without a method ends the
    // start with no word beyond its own; without a wizard: "Correction data are needed. Please
    // determine the correction factors."
    const bool ran = host_.RunCorrectionWizard();
    if (einstell_.GetKorrArt() < 0) {
      if (!ran) host_.ShowMessage(GetUiText(84), 83, 0, 0, 1126);
      return;
    }
  }

  const int fileResult = ChooseSaveFileName();
  if (opt_.autoStart && einstell_.GetSaveName().size() < 6) {
    // Auto-start without a usable name (none configured, the save dialog cancelled): the
    // measurement gets an automatic name in the user folder rather than no name at all, which
    // would record without backups into the previous measurement's file.
    einstell_.SetSaveName(MakeAutoFileName(userPfad_));
  }
  bool created = false;
  const QString target = einstell_.GetSaveName();
  const int targetResult = CheckTargetFile(target, 300, &created);
  // a start that ends here leaves no empty file behind that the check created
  auto dropCreated = [&] {
    if (created && QFileInfo(target).size() == 0) QFile::remove(target);
  };

  // Zero lets the start go on; any other value is handed to StartDeclined. An auto-start keeps the
  // zero and so asks none of the questions below.
  int decision = 0;
  if (!opt_.autoStart) {
    decision = fileResult;
    if (decision == 0) {
      decision = host_.ShowCalibrationCheck(calTime, targetResult);
      // The two dialogs number their answers differently: going on is 2 here and 3 in the level
      // warning below. Both are mapped to 0 before the common test of decision.
      if (decision == 2) decision = 0;
    }
    // The warning needs all of these: no refusal so far, a GetKorr value below the peak limit,
    // checkH set and a peak Status of 2.
    if (decision == 0 && params_.GetKorr(2) < einstell_.GetRealPeakLimit() && currentPreset_.checkH &&
        m[2].Status == 2) {
      decision = host_.ShowMaxLevelWarning(params_.GetKorr(2));
      if (decision == 3)
        decision = 0;
      else if (decision == 2)
        decision = 3;  // "Perform Calibration" runs the calibration, as in the pre-start check
    }
  }
  if (decision != 0) {
    dropCreated();
    host_.StartDeclined(decision);
    return;
  }

  mEventLines_.clear();
  host_.PrepareStartWindows();
  if (!params_.ValueRing()) {
    // the calculation does not run (its thread ended and is not restarted yet)
    dropCreated();
    host_.ShowMessage(GetUiText(6), 225, 0, 0, 1126);  // "AUDIO I/O NOT RUNNING!"
    return;
  }
  const QString saveName = einstell_.GetSaveName();
  if (saveName.size() < 6) {
    dropCreated();
    host_.ShowMessage(GetUiText(919).replace(QStringLiteral("%s"), saveName), 918, 0, 0, 1126);
    return;
  }
  // Backups of an unfinished measurement still in the base folder (they could not all be moved
  // at start-up) would be deleted by this start: move them first, or do not start.
  if (vx::IsMeasurementPending(basisPfad_)) {
    const TMoveBackupsResult moved = vx::MoveBackupsAside(basisPfad_, userPfad_, host_.Now());
    if (!moved.folder.isEmpty()) {
      restorePfad_ = moved.folder;
      host_.RestorePathChanged(moved.folder);
    }
    if (!moved.allMoved) {
      dropCreated();
      host_.ShowMessage(GetUiText(919).replace(QStringLiteral("%s"), basisPfad_), 918, 0, 0, 1126);
      return;
    }
  }

  // From here on the start no longer returns early. Setting the backup time to now makes the first
  // block save wait for a full interval.
  lastBackup_ = host_.Now();
  statusMessung_ = 2;
  statusInfo_ += 1;
  anySaveOk_ = false;
  backupFailReported_ = false;
  host_.SaveOptions();
  host_.KeepAwake(true);
  host_.BlockShutdown(GetUiText(76));
  mMemoLines_.clear();
  params_.ResetLeqValues();
  host_.SetLastProt(saveName);
  // Cuts off the four characters of the extension. The name has at least six by now, so the rest
  // is not empty and PrepareRecording does its work.
  const QString baseName = saveName.left(saveName.size() - 4);
  {
    // The same lock is held while a block is closed and while the recording is stopped, so the
    // calibration does not change in the middle of either.
    TLockGuard g(audio_.levelLock);
    host_.ApplyCalibration();
  }
  host_.EnsureLeqDisplays(m[0].Status > 0, m[1].Status > 0);
  ForgetLimitStates();
  const TDateTime startTime = host_.Now();
  einstell_.SetStartTime(startTime);
  PrepareRecording(baseName);
  // The calculation thread begins the measurement's records at the set-up this reset asks for;
  // the ring is asked first, so that the set-up answers it.
  const auto ring = params_.ValueRing();
  // The ring and the number of its reset are remembered together; EngineBehindTheStart needs both
  // to tell whether the ring still holds records from before this start.
  startRing_ = ring;
  startReset_ = ring ? ring->AskReset() : 0;
  host_.ResetCalculation(host_.TimeOffsetMs());
  // With -1 the first pass of StoreNewValues begins at record 0.
  lastStoredValue_ = -1;
  if (anzeige_) anzeige_->SetStartTime(startTime);
  SetRunStarted(saveName, startTime);
}

// Hands the settings to mess_ and opens the recording in the base folder. The maxima cached in
// params_ are cleared as well, because the stop copies them into mess_ and would otherwise carry
// over those of an earlier run.
void TMeasurementControl::PrepareRecording(const QString& baseName) {
  if (baseName.isEmpty()) return;
  mess_.SetLEQmax(0, 0);
  mess_.SetLEQKmax(0, 0);
  mess_.SetPeakMax(0, 0);
  mess_.SetDaten(einstell_);
  params_.cachedMaxLeq = 0;
  params_.cachedMaxLeqK = 0;
  WriteMeasurementBegun();
  mess_.SetNKS(currentPreset_.naKoS);
  einstell_.SetNKS(currentPreset_.naKoS);
  mess_.StartMessung(basisPfad_);
  // After mess_ has taken the settings, einstell_ goes back to the default data file, so the two
  // objects no longer share a save name.
  einstell_.SetSaveName(defaultDatenDatei_);
  host_.LogTimeServerCheck(true);
  // Comes last, so that the display copy starts from mess_ with everything set above.
  if (anzeige_) mess_.CopyTo(*anzeige_);
}

void TMeasurementControl::SetRunStarted(const QString& fileName, TDateTime startTime) {
  mMemoLines_ << DateTimeToStr(startTime) + GetUiText(40) << QString() << fileName << QStringLiteral("***");
  QString status = GetUiText(41) + DateTimeToStr(mess_.GetStartTime());
  if (einstell_.GetIsInterval()) {
    mMemoLines_ << DateToStr(startTime) + QStringLiteral(", ") + TimeToStr(startTime) + QLatin1Char(' ') +
                       GetUiText(425);
    // Marks the open start line of the running block, which AddBlockLines later replaces by the
    // finished block's lines. With just the four lines above it, the index is 4.
    startLineIndex_ = static_cast<int>(mMemoLines_.size()) - 1;
    if (auto ring = params_.ValueRing()) {
      const TDateTime next = ring->GetNextBlockTimeLocal();
      status += GetUiText(61) + DateToStr(next) + QStringLiteral(", ") + TimeToStr(next);
    }
  } else {
    startLineIndex_ = 0;
  }
  host_.SetStatusInfo(0, status);
  host_.SetStatusInfo(2, fileName);
  WriteRunStart(startTime);
  host_.SetPercentBase(mess_.GetRealLeqLimit());
  // Counter and latches are zeroed before the run flag is raised. Each stored clip count is the
  // counter minus a latch, one latch for records and one for blocks, so both begin at the same
  // zero.
  werteClipLatch_.store(0);
  blockClipLatch_.store(0);
  clipCounter_.store(0);
  runFlag_.store(true);
  params_.SetMessungLaeuft(true);
  host_.MeasurementStateChanged(true);
}

// ---------------------------------------------------------------------------------------------
// Running

bool TMeasurementControl::EngineBehindTheStart() const {
  if (!GetMessungLaeuft()) return false;
  const auto ring = params_.ValueRing();
  // startRing_ does not keep the old ring alive. If the ring was replaced since the start, the
  // comparison fails and the new one does not count as behind.
  return ring && ring == startRing_.lock() && !ring->ResetDone(startReset_);
}

// Stores every record after the last stored one up to count, so a skipped or late code loses
// nothing the ring still has. With 4 stored, a code for 7 and 6 as the newest id, records 5 and 6
// are stored; the next code for 7 brings the missing one. The code 258 posted afterwards triggers
// the backup, and only the last record goes to the display copy.
void TMeasurementControl::StoreNewValues(std::int32_t count) {
  if (lastStoredValue_ >= count) return;
  auto ring = params_.ValueRing();
  if (!GetMessungLaeuft() || !ring) return;
  // The ring still holds records from before the start until the calculation thread's set-up,
  // and a code posted before that set-up may name an id of the earlier count: only records the
  // ring holds now are taken, so that no later record of the measurement is passed over.
  if (EngineBehindTheStart()) return;
  count = std::min(count, ring->NewestId());
  // Tested again, because the limit to the ring's newest id may have lowered count to what is
  // already stored.
  if (lastStoredValue_ >= count) return;
  for (std::int32_t i = lastStoredValue_ + 1; i <= count; ++i) StoreValueRecord(i);
  lastStoredValue_ = count;
  params_.SetLastStoredRecord(count);
  host_.PostCommand(258, 0);
  StoreDisplayValue(count);
}

void TMeasurementControl::StoreValueRecord(std::int32_t id) {
  auto ring = params_.ValueRing();
  if (!ring) return;
  TSaveIT6 record = ring->GetSaveData(id);
  // Written as a negation so that a NaN is dropped too. A dropped record leaves the clip latch
  // alone, so its clips are counted with the next stored record.
  if (!(record.leq > -1)) return;
  // The counter is read once and used for both the difference and the new latch. With the counter
  // at 12 and the latch at 9 the record gets 3; a clip counted in the meantime goes to the next
  // record.
  const std::int32_t c = clipCounter_.load();
  record.clipCount = c - werteClipLatch_.load();
  InterlockedExchange(werteClipLatch_, c);
  mess_.AddWert(record);
}

void TMeasurementControl::StoreDisplayValue(std::int32_t id) {
  if (!anzeige_) return;
  auto ring = params_.ValueRing();
  if (!ring) return;
  const TSaveIT6 record = ring->GetSaveData(id);
  if (record.leq > -1) {
    anzeige_->AddWert(record);
    host_.PostCommand(2, 0);
  }
}

// Runs after each batch of stored records, but saveBlock is set only when more whole seconds than
// the interval have passed. With an interval of 60, 60.9 seconds count as 60 and do not suffice;
// 61 do, and the time starts afresh.
void TMeasurementControl::PeriodicSecureSave() {
  if (!GetMessungLaeuft()) return;
  const TDateTime now = host_.Now();
  const bool saveBlock = WholeSecondsBetween(lastBackup_, now) > params_.GetSaveIntervalSec();
  if (saveBlock) lastBackup_ = now;
  mess_.SetLEQ120(params_.cachedLeq120);
  mess_.SetLeqFull(params_.cachedLeqFull);
  mess_.SecSave(saveBlock);
  if (mess_.LastBackupFailed() && !backupFailReported_) {
    // once per measurement: the event stays in the measurement, the status line tells the user
    backupFailReported_ = true;
    // the text names the file that failed
    const QString failed = mess_.LastBackupFailedFile();
    const QString text = GetUiText(919).replace(
        QStringLiteral("%s"), failed.isEmpty() ? QDir(basisPfad_).filePath(QString(kBackupExt)) : failed);
    SpecialEvent(text, true, false);
    host_.SetStatusInfo(0, text);
  }
}

void TMeasurementControl::BlockTimeReached() {
  if (!GetMessungLaeuft()) return;
  CloseBlock();
  ShowNextBlockTime();
}

void TMeasurementControl::ShowNextBlockTime() {
  auto ring = params_.ValueRing();
  if (GetMessungLaeuft() && ring) {
    const TDateTime next = ring->GetNextBlockTimeLocal();
    host_.SetStatusInfo(0, GetUiText(61) + DateToStr(next) + QLatin1Char(' ') + TimeToStr(next));
  } else {
    host_.SetStatusInfo(0, GetUiText(101));
  }
}

// Rewrites the summary with the ring's maxima, only in a run without fixed intervals; with
// intervals the lines belong to AddBlockLines. Once a ring is there, the repaint happens on every
// way out, even when the text stays as it was.
void TMeasurementControl::UpdateMaxSummary() {
  auto ring = params_.ValueRing();
  if (!ring) return;
  struct Repaint {
    IMeasurementHost& h;
    ~Repaint() { h.SummaryChanged(); }
  } repaint{host_};
  if (!GetMessungLaeuft() || einstell_.GetIsInterval()) return;
  const int digits = einstell_.GetNKS();
  mMemoLines_.clear();
  mMemoLines_ << GetUiText(425) + QStringLiteral(": ") + DateTimeToStr(einstell_.GetStartTime()) << QString();
  const auto& m = currentPreset_.messungen;
  if (m[0].Status > 0)
    mMemoLines_ << LeqLabel() + GetUiText(117) + Fmt(ring->GetMaxLeq(), digits) + QStringLiteral(" dB ") +
                       DateTimeToStr(ring->GetMaxLeqTime());
  if (m[1].Status > 0)
    mMemoLines_ << LeqKLabel() + GetUiText(117) + Fmt(ring->GetMaxLeqK(), digits) + QStringLiteral(" dB ") +
                       DateTimeToStr(ring->GetMaxLeqKTime());
  if (m[2].Status > 0)
    mMemoLines_ << mess_.GetPeakLabel() + GetUiText(117) + Fmt(ring->GetMaxPeak(), digits) + QStringLiteral(" dB ") +
                       DateTimeToStr(ring->GetMaxPeakTime());
}

// Takes the finished block from the ring and adds it to the measurement and the display copy under
// the level lock. Without a ring nothing is stored or announced. The clips since the last block
// are found as for the records, but with the blocks' own latch.
void TMeasurementControl::CloseBlock() {
  int index = -1;
  TBlockDaten7 block;
  {
    TLockGuard g(audio_.levelLock);
    auto ring = params_.ValueRing();
    if (!ring) return;
    block = ring->GetBlockData();
    const std::int32_t c = clipCounter_.load();
    block.clipCount = c - blockClipLatch_.load();
    InterlockedExchange(blockClipLatch_, c);
    index = mess_.AddBlock(block);
    if (anzeige_) anzeige_->AddBlock(block);
  }
  // The lock is released by now, so the host's handler does not run while it is held.
  host_.BlockTableChanged(true);
  ShowBlockStatus(index, block);
}

// The block's text lines are not written here but when the posted code 42 reaches AddBlockLines. A
// negative index, meaning no block was added, posts nothing.
void TMeasurementControl::ShowBlockStatus(int blockIndex, const TBlockDaten7& block) {
  params_.oldIMax = 0;
  QString text;
  if (einstell_.GetIsInterval()) {
    text = GetUiText(73) + DateTimeToStr(mess_.GetStartTime()) + GetUiText(74) + DateTimeToStr(block.next);
  } else {
    text = GetUiText(75) + DateTimeToStr(mess_.GetStartTime());
  }
  if (blockIndex >= 0) host_.PostCommand(42, blockIndex);
  host_.SetStatusInfo(0, text);
}

// Writes the protocol lines of a stored block, only in a run with intervals. An index that yields
// no block still announces the table, but without new lines.
void TMeasurementControl::AddBlockLines(int index) {
  if (!einstell_.GetIsInterval()) return;
  TBlockDaten7 block;
  if (index < 0 || !mess_.GetBlock(index, block)) {
    host_.BlockTableChanged(false);
    return;
  }
  const int digits = einstell_.GetNKS();
  // Removes the open start line and whatever was added after it, such as limit notes, because the
  // block's own lines take their place. With an index of 4 and six lines, the last two go.
  if (startLineIndex_ > 0) {
    while (mMemoLines_.size() > startLineIndex_) mMemoLines_.removeLast();
  }
  mMemoLines_ << GetUiText(425) + QStringLiteral(": ") + DateTimeToStr(block.start);
  if (mess_.InsProtokoll(0)) {
    // A level of 0 or below counts as no value and prints dashes. The line about the limit below
    // needs both a recorded time and ForceProt.
    mMemoLines_ << (block.leq > 0 ? LeqLabel() + QStringLiteral(": ") + Fmt(block.leq, digits) + QStringLiteral(" dB")
                                  : QStringLiteral("---"));
    if (block.LeqHighTime > 0 && mess_.ForceProt(0))
      mMemoLines_ << LeqLabel() + QStringLiteral(" > ") + QString::number(mess_.GetMaxLEQ()) + QStringLiteral(" dB ") +
                         GetUiText(575) + QLatin1Char(' ') + DateTimeToStr(block.LeqHighTime);
  }
  if (mess_.InsProtokoll(1)) {
    mMemoLines_ << (block.leqK > 0
                        ? LeqKLabel() + QStringLiteral(": ") + Fmt(block.leqK, digits) + QStringLiteral(" dB")
                        : QStringLiteral("---"));
    if (block.LeqKHighTime > 0 && mess_.ForceProt(1))
      mMemoLines_ << LeqKLabel() + QStringLiteral(" > ") + QString::number(mess_.GetMaxLeqK()) + QStringLiteral("dB ") +
                         GetUiText(575) + QLatin1Char(' ') + DateTimeToStr(block.LeqKHighTime);
  }
  if (mess_.InsProtokoll(2)) {
    if (block.dBCMax > 0) {
      QString line = mess_.GetPeakLabel() + QStringLiteral(": ") + Fmt(block.dBCMax, digits) + QStringLiteral(" dB, ") +
                     DateTimeToStr(block.PeakHighTime);
      if (block.dBCMax > mess_.GetMaxPeak() && mess_.ForceProt(2))
        line += QStringLiteral(" > ") + QString::number(mess_.GetMaxPeak()) + QStringLiteral(" dB");
      mMemoLines_ << line;
    } else {
      mMemoLines_ << QStringLiteral("---");
    }
  }
  mMemoLines_ << GetUiText(426) + QStringLiteral(": ") + DateTimeToStr(block.ende) << QStringLiteral("***");
  // While running, the end of this block opens the next one, whose start line is marked for
  // replacement. At the stop the run flag is already down when this is called, so the last block
  // is followed by no new start line.
  if (GetMessungLaeuft()) {
    mMemoLines_ << DateToStr(block.ende) + QStringLiteral(", ") + TimeToStr(block.ende) + QLatin1Char(' ') +
                       GetUiText(425);
    startLineIndex_ = static_cast<int>(mMemoLines_.size()) - 1;
  }
  host_.BlockTableChanged(false);
}

// ---------------------------------------------------------------------------------------------
// Stop and finish

void TMeasurementControl::StopMessung(int stopMode) {
  mess_.SetOffTimeNach(0);
  bool go = GetMessungLaeuft();
  if (go && stopMode != kStopForced && stopMode != kStopPlanned) {
    // Forced and planned stops skip the question; in the other modes only the answer 4 confirms.
    go = host_.ShowMessage(GetUiText(62), 63, 1124, 0, 208) == 4;
    // A planned end, a forced stop or a session end handled while the question was open has
    // already stopped this measurement: the confirmed stop must not run a second time.
    go = go && GetMessungLaeuft();
  }
  if (go) {
    // The clip is told to stop before the level lock is taken, and this does not wait for its
    // thread to end.
    StopRecording();
    {
      TLockGuard g(audio_.levelLock);
      AufzeichnungStoppen();
    }
    WriteRunEnd();
    mMemoLines_ << DateTimeToStr(mess_.GetStopTime()) + GetUiText(64);
    // Saves before any end dialog opens, so the data do not depend on when the user closes it.
    SaveMeasurementNow();
    statusMessung_ = 0;
    statusInfo_ += 1;
    const bool dialog = !currentPreset_.endDirect || currentPreset_.offCheck || opt_.pwLength != 0;
    // Only a stop by the user or a planned one may open the dialog, and only if the definition or
    // a password length calls for it. Any other stop finishes without waiting for an answer.
    if ((stopMode == kStopUser || stopMode == kStopPlanned) && dialog) {
      hEOM_ = host_.ShowEndOfMeasurement(currentPreset_.offCheck, opt_);
      // Without a view nobody would call EndOfMeasurementClosed, so the finish has to run here.
      if (!hEOM_) FinishMeasurement(stopMode, QString());
    } else {
      FinishMeasurement(stopMode, QString());
    }
    host_.UnblockShutdown();
    SetIdleStatus();
    host_.MeasurementStateChanged(GetMessungLaeuft());
  }
  host_.PostCommand(2, 0);
}

// Ends the calculation, takes the remaining records, drops the run flag and adds the closing
// block, in this order. The caller holds the level lock throughout. What the thread closed is
// preferred; otherwise ClosingBlock builds the block from the stored records.
void TMeasurementControl::AufzeichnungStoppen() {
  auto ring = params_.ValueRing();
  host_.LogTimeServerCheck(false);
  host_.StopCalculation();
  // The record the thread made at the stop, and records whose codes still wait in the queue,
  // are taken now, while the run flag still lets them in.
  if (ring) {
    const TSaveIT6 newest = ring->GetSaveData(-1);
    if (newest.id > 0) StoreNewValues(newest.id);
  }
  // StoreNewValues ignores calls without this flag, so dropping it earlier would lose the last
  // records. The backup code posted by that call finds the flag down and does nothing; the save in
  // StopMessung follows instead.
  runFlag_.store(false);
  params_.SetMessungLaeuft(false);

  const TDateTime stopTime = host_.Now();
  TBlockDaten7 block;
  bool fromRing = false;
  if (ring && einstell_.GetIsInterval()) {
    block = ring->GetBlockData();
    TBlockDaten7 last;
    const int n = mess_.GetNumBlocks();
    // a block the thread did not close for this stop (no acknowledge) is one stored already
    fromRing = block.ende >= mess_.GetStartTime() && !(n > 0 && mess_.GetBlock(n - 1, last) && last.id == block.id);
  }
  // Without fixed intervals the thread closes no block; the closing block is built from the
  // records of this measurement, as the rebuild of a crashed one does.
  if (!fromRing) block = ClosingBlock(stopTime);
  host_.SetStatusInfo(0, GetUiText(101));
  mess_.SetStopTime(block.ende);
  const std::int32_t c = clipCounter_.load();
  block.clipCount = c - blockClipLatch_.load();
  InterlockedExchange(blockClipLatch_, c);
  const int index = mess_.AddBlock(block);
  // The maxima were gathered in params_ during the run and enter the measurement here, before
  // StopMessung saves it.
  mess_.SetPeakMax(params_.maxPeak, params_.maxPeakTime);
  mess_.SetLEQmax(params_.cachedMaxLeq, params_.cachedMaxLeqTime);
  mess_.SetLEQKmax(params_.cachedMaxLeqK, params_.cachedMaxLeqKTime);
  mess_.SetLEQ120(params_.cachedLeq120);
  mess_.SetLeqFull(params_.cachedLeqFull);
  if (anzeige_) anzeige_->AddBlock(block);
  // Called directly rather than through code 42, so the lines are complete before the save that
  // follows.
  AddBlockLines(index);
}

// Rebuilds the measurement from copies of all its records and blocks and takes the last block of
// the result. With three stored blocks the new one gets the id 4. A missing start becomes the
// start of the measurement, and the end is never put before the start.
TBlockDaten7 TMeasurementControl::ClosingBlock(TDateTime stopTime) {
  std::vector<TSaveIT6> werte;
  const int n = mess_.GetWerteAnzahl();
  werte.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) werte.push_back(mess_.GetWert(i));
  std::vector<TBlockDaten7> blocks;
  for (int i = 0; i < mess_.GetNumBlocks(); ++i) {
    TBlockDaten7 b;
    if (mess_.GetBlock(i, b)) blocks.push_back(b);
  }
  TsaveItHeader13 header = mess_.GetHeader();
  // An interval of 0 or less is raised to 1 in the copied header only; mess_ keeps its own.
  header.INTERVAL = std::max<std::int32_t>(header.INTERVAL, 1);
  const TRebuiltMeasurement m = BuildRestoredMeasurement(header, std::move(werte), std::move(blocks));
  TBlockDaten7 block = m.blocks.empty() ? TBlockDaten7{} : m.blocks.back();
  block.id = mess_.GetNumBlocks() + 1;
  if (!(block.start > 0)) block.start = mess_.GetStartTime();
  block.ende = std::max(stopTime, block.start);
  return block;
}

// Turns a standard exception into a failed save. anySaveOk_ is only ever raised here, so one
// success among several tries is enough for FinishMeasurement to clear the pending state.
bool TMeasurementControl::Saved(const std::function<bool()>& save) {
  try {
    if (!save()) return false;
  } catch (const std::exception&) {
    return false;
  }
  anySaveOk_ = true;
  return true;
}

bool TMeasurementControl::TrySave(const QString& fileName, const QString& pw) {
  if (fileName.size() < 4) return false;
  return Saved([&] { return mess_.SaveToFile(fileName, pw); });
}

bool TMeasurementControl::SaveMeasurementNow() {
  if (TrySave(mess_.GetSaveName(), QString())) return true;
  return SaveAsAfterFailure();
}

// Writes the emergency copy before asking anything, so a copy has been tried even if the user
// finds no usable name. Returns true only if a name chosen here worked.
bool TMeasurementControl::SaveAsAfterFailure() {
  SaveEmergencyCopy();
  host_.ShowMessage(GetUiText(917).replace(QStringLiteral("%s"), mess_.GetSaveName()), 918, 0, 0, 1126);
  // Every name the user offers is tried, the last of the ten showings too.
  QString chosen;
  bool saved = false;
  for (int showing = 1; showing <= 10 && !saved; ++showing) {
    // A cancelled dialog leaves chosen as it was, so the name from the showing before is tried
    // again. Names under four characters are not tried but use up a showing.
    if (std::optional<QString> name = host_.AskSaveFileName(userPfad_, QString(), opt_.OverWritePrompt)) chosen = *name;
    if (chosen.size() >= 4) saved = TrySave(chosen, QString());
  }
  if (saved) {
    // Both objects take the new name, so that the final save with the password goes to the file
    // that worked.
    mess_.SetSaveName(chosen);
    einstell_.SetSaveName(chosen);
  }
  return saved;
}

// The copy does not go through Saved, so it does not raise anySaveOk_: with nothing but an
// emergency copy written, the backups stay pending. The return value tells only whether the copy
// was written.
bool TMeasurementControl::SaveEmergencyCopy() {
  QString name;
  // Takes the first free number from 0, so earlier copies are kept: with 0 and 1 present the new
  // one gets 2.
  for (int n = 0;; ++n) {
    name = QDir(userPfad_).filePath(QString(kEmergencyCopyPrefix) + QString::number(n) + QString(kMeasurementExt));
    if (!QFileInfo::exists(name)) break;
  }
  bool ok = false;
  try {
    ok = mess_.SaveToFile(name, QString());
  } catch (const std::exception&) {
    ok = false;
  }
  // Does nothing unless the end dialog is open; then it is closed as a forced stop and the
  // measurement is finished.
  EndOfMeasurementClosed(kStopForced);
  return ok;
}

void TMeasurementControl::FinishMeasurement(int mode, const QString& password) {
  // An emergency copy closes an open end dialog as a forced stop, which finishes again: the
  // finish runs once.
  if (finishing_) return;
  finishing_ = true;
  finishCount_ += 1;
  anySaveOk_ = false;  // the saves of the finish decide whether the measurement reached a file
  SaveMeasurementNow();
  host_.EndNotesEditor(mode);
  // A forced stop leaves an emergency copy first. Every stop ends with the final save under the
  // measurement's own name with the password, made read-only when the options ask for it.
  if (mode == kStopForced) SaveEmergencyCopy();
  // The last save also goes through Saved, so its success alone is enough to release the backups,
  // even if the first save failed.
  if (mess_.GetSaveName().size() >= 4) Saved([&] { return mess_.EndMessung(password, opt_.makeReadOnly); });
  runFlag_.store(false);
  params_.SetMessungLaeuft(false);
  host_.MeasurementStateChanged(false);
  // The backups stay pending until the measurement reached a file.
  if (anySaveOk_) ClearMeasurementState();
  host_.KeepAwake(false);
  // Gives back the input mode that StartMeasurement kept before switching.
  host_.PostCommand(8, inputAssignLatch_);
  finishing_ = false;
}

// Takes password and read-only choice from the dialog before finishing, since the final save needs
// both. The local view keeps the dialog object alive until Release, although hEOM_ is already
// empty; a second call returns at once.
void TMeasurementControl::EndOfMeasurementClosed(int mode) {
  if (!hEOM_) return;
  // The handle goes first, so that whatever the finish does cannot reach the dialog again.
  std::shared_ptr<IEndOfMeasurementView> view = std::move(hEOM_);
  hEOM_.reset();
  const QString pw = view->GetPW();
  // Without an answer from the dialog the stored option stays in force.
  if (const std::optional<bool> ro = view->GetReadOnly()) opt_.makeReadOnly = *ro;
  FinishMeasurement(mode, pw);
  view->Release();
}

// The verification leaves its result in einstell_, from where it is copied to the finished
// measurement. The end dialog is looked up only afterwards, so it is told only if it is open at
// that moment.
void TMeasurementControl::VerifyAfterMeasurement() {
  host_.RunVerification();
  mess_.SetOffTimeNach(einstell_.GetOffTimeNach());
  mess_.SetOffValNach(einstell_.GetOffValNach());
  if (hEOM_ && mess_.GetOffTimeNach() > 10) hEOM_->SetKalDone(mess_.GetOffTimeNach(), mess_.GetOffValNach());
}

// A running measurement is stopped without question or end dialog. One that is stopped but still
// waits in the dialog is finished with what was entered so far. With neither there is nothing to
// do.
void TMeasurementControl::EndForSessionEnd() {
  if (GetMessungLaeuft()) {
    StopMessung(kStopForced);
  } else if (hEOM_) {
    EndOfMeasurementClosed(kStopForced);
  }
}

// ---------------------------------------------------------------------------------------------
// Events and clips

QString TMeasurementControl::LeqLabel() const { return mess_.GetLEQLabel(GetUiLanguage()); }
QString TMeasurementControl::LeqKLabel() const { return mess_.GetLEQKLabel(GetUiLanguage()); }

// Reports changes only: entering state 2 notes the limit as exceeded, leaving a state above 1
// notes its end. The sequence 0, 1, 2, 2, 1 gives one event of each kind, and the step from 0 to 1
// is silent.
void TMeasurementControl::SetLeqState(int a) {
  if (a == statusLeq_) return;
  if (statusLeq_ > 1)
    LeqLimitEvent(0);
  else if (a == 2)
    LeqLimitEvent(1);
  statusLeq_ = a;
}

void TMeasurementControl::SetLeqKState(int a) {
  if (a == statusLeqK_) return;
  if (statusLeqK_ > 1)
    LeqKLimitEvent(0);
  else if (a == 2)
    LeqKLimitEvent(1);
  statusLeqK_ = a;
}

// Unlike the two Leq states, a change between states above 1 reports nothing: 2 to 3 is silent,
// and only the fall below 2 notes the end.
void TMeasurementControl::SetPeakState(int a) {
  if (a == statusPeak_) return;
  if (statusPeak_ > 1) {
    if (a < 2) PeakLimitEvent(false);
  } else if (a == 2) {
    PeakLimitEvent(true);
  }
  statusPeak_ = a;
}

// Type 0 is the end of an excess, 1 its beginning and 2 a note for the summary. The end is logged
// only without intervals, but it retriggers a clip in any case. Exceptions stop here, so a failing
// note does not disturb the message handling.
void TMeasurementControl::LeqLimitEvent(int type) {
  try {
    const bool run = GetMessungLaeuft();
    if (type == 0) {
      if (hRec_) hRec_->ReTrigger();
      if (run && !einstell_.GetIsInterval() && einstell_.ForceProt(0))
        SpecialEvent(GetUiText(897) + QLatin1Char(' ') + LeqLabel(), false, false);
    } else if (type == 1) {
      if (run && einstell_.ForceProt(0)) {
        SpecialEvent(GetUiText(896) + QLatin1Char(' ') + LeqLabel(), true, false);
        if (opt_.recRecordP) StartClip();
      }
    } else if (type == 2) {
      auto ring = params_.ValueRing();
      if (!run || !ring) return;
      if (einstell_.GetIsInterval()) {
        // the time the current block's Leq went above the limit is in the block being built
        mMemoLines_ << LeqLabel() + QStringLiteral(" > ") + QString::number(mess_.GetMaxLEQ()) +
                           QStringLiteral(" dB ") + GetUiText(575) + QLatin1Char(' ') +
                           DateTimeToStr(host_.LeqHighTime());
      } else {
        // Takes over the maximum first, then lets the posted code 11 rewrite the summary in
        // UpdateMaxSummary.
        params_.TakeMaxLeq();
        host_.PostCommand(11, 0);
      }
    }
  } catch (...) {
  }
}

// Has no type 2, and notes the end of an excess with intervals too, unlike LeqLimitEvent.
void TMeasurementControl::LeqKLimitEvent(int type) {
  try {
    const bool run = GetMessungLaeuft();
    if (type == 0) {
      if (hRec_) hRec_->ReTrigger();
      if (run && einstell_.ForceProt(1)) SpecialEvent(GetUiText(897) + QLatin1Char(' ') + LeqKLabel(), false, false);
    } else if (type == 1) {
      if (run && einstell_.ForceProt(1)) {
        SpecialEvent(GetUiText(896) + QLatin1Char(' ') + LeqKLabel(), true, false);
        if (opt_.recRecordP) StartClip();
      }
    }
  } catch (...) {
  }
}

// Without ForceProt for the peak nothing happens, not even the retrigger of a clip. The run flag
// is not tested here: SpecialEvent and StartClip look at it themselves.
void TMeasurementControl::PeakLimitEvent(bool exceeded) {
  try {
    if (!einstell_.ForceProt(2)) return;
    if (exceeded) {
      SpecialEvent(GetUiText(896) + QLatin1Char(' ') + einstell_.GetPeakLabel(), true, false);
      if (opt_.recRecordP) StartClip();
    } else {
      if (hRec_) hRec_->ReTrigger();
      SpecialEvent(GetUiText(897) + QLatin1Char(' ') + einstell_.GetPeakLabel(), false, false);
    }
  } catch (...) {
  }
}

// During a run the text is stored in the measurement; otherwise it appears as a message if
// showNoRun asks for it. The event list gets it in both cases, newest first. The balloon needs
// showIcon and a run.
void TMeasurementControl::SpecialEvent(const QString& eventText, bool showIcon, bool showNoRun) {
  try {
    const bool run = GetMessungLaeuft();
    if (run) {
      mess_.AddSms(eventText);
    } else if (showNoRun) {
      host_.ShowMessage(eventText, 861, 0, 0, 1054);
    }
    const TDateTime now = host_.Now();
    mEventLines_.prepend(TimeToStr(now) + QStringLiteral(": ") + eventText);
    host_.EventsChanged();
    if (showIcon && run)
      host_.ShowBalloon(GetUiText(101) + QStringLiteral(": ") + eventText,
                        eventText + QStringLiteral("\r\n") + DateTimeToStr(now));
  } catch (...) {
  }
}

// Builds the name from the measurement's name without its extension: clip 3 of a file named Hall
// plus extension becomes Hall_REC_3.WAV. The number is raised before the file is checked, so a
// clip that fails to start leaves a gap. Without a usable name a random number from 0 to 6008 is
// used.
QString TMeasurementControl::ClipFileName() {
  recId_ += 1;
  const QString save = mess_.GetSaveName();
  const QString base = save.size() >= 4
                           ? save.left(save.size() - 4)
                           : QStringLiteral("Dummy_Save") + QString::number(QRandomGenerator::global()->bounded(6009));
  return base + QStringLiteral("_REC_") + QString::number(recId_) + QStringLiteral(".WAV");
}

// Keeps at most one clip current. A new excess during a clip retriggers it instead of starting a
// second one. A recorder that has ended is set aside first, because a retrigger would go to a
// finished clip and the new excess would not be recorded.
void TMeasurementControl::StartClip() {
  if (!GetMessungLaeuft()) return;
  if (hRec_ && hRec_->Ended()) {  // ended, its code 74 still on the way
    endedRecorders_.push_back(std::move(hRec_));
    hRec_.reset();
  }
  ReapRecorders();
  if (hRec_) {
    hRec_->ReTrigger();
    return;
  }
  QString name;
  try {
    name = ClipFileName();
    bool created = false;
    const int r = CheckTargetFile(name, 300, &created);
    if (r == 1) {
      SpecialEvent(GetUiText(916), true, true);
    } else if (r == 2) {
      SpecialEvent(GetUiText(919).replace(QStringLiteral("%s"), name), false, true);
    } else if (r == 0) {
      // the clip is written whole under its name when it ends; until then no file stands there
      if (created) QFile::remove(name);
      IMeasurementHost* host = &host_;
      auto rec = std::make_shared<TRecordIt>(audio_.GetRecordingRing(),
                                             [host](int code, std::intptr_t arg) { host->PostCommand(code, arg); });
      // recVor is multiplied by the clip sample rate, while recNach and recMax are passed on
      // unscaled. recId_ serves as the track id that RecordDone compares.
      rec->Init(name, opt_.recVor * kClipSampleRate, opt_.recNach, recId_, opt_.recMax, mess_.GetVeranstaltung());
      // Set before the recorder starts, so that its code 74 finds it here.
      hRec_ = rec;
      SpecialEvent(name.right(100), false, false);
      host_.StartRecorder(rec);
    }
  } catch (...) {
    SpecialEvent(QStringLiteral("Start Record failed: ") + name, true, true);
  }
}

bool TMeasurementControl::ClearEventLines() {
  if (GetMessungLaeuft()) return false;
  mEventLines_.clear();
  host_.EventsChanged();
  return true;
}

// Only asks the recorder to stop. It stays in endedRecorders_ until it has ended, where
// ReapRecorders or the destructor waits for it.
void TMeasurementControl::StopRecording() {
  if (!hRec_) return;
  hRec_->StopRec();
  endedRecorders_.push_back(std::move(hRec_));
  hRec_.reset();
}

// Codes 0 to 2 are named faults, and 0 also restarts the calculation between its two events. Any
// other value is logged as its distance from the previous one: 130 after 100 gives 30. The 64-bit
// subtraction keeps the difference from overflowing.
void TMeasurementControl::ReportWorkerProblem(std::int32_t a) {
  switch (a) {
    case 0:
      SpecialEvent(QStringLiteral("Calcer Global Crash"), true, true);
      host_.RestartCalculation();
      SpecialEvent(QStringLiteral("Calcer Global Restart"), true, true);
      break;
    case 1: SpecialEvent(QStringLiteral("Record Data Problem"), true, true); break;
    case 2: SpecialEvent(QStringLiteral("Record First Assign Crash"), true, true); break;
    default:
      SpecialEvent(QString::number(static_cast<qint64>(a) - tll_), false, false);
      tll_ = a;
      break;
  }
}

// Prefers the ring's own start and length of the gap. Without them the start is counted back from
// now: 1500 ms are 1.5 seconds, divided by 86400 because TDateTime counts in days.
void TMeasurementControl::InputGap(std::int32_t ms) {
  if (!GetMessungLaeuft()) return;
  TDateTime start = 0.0;
  double seconds = ms / 1000.0;
  auto ring = params_.ValueRing();
  if (!ring || !ring->GetInputGap(start, seconds)) start = host_.Now() - seconds / 86400.0;
  SpecialEvent(InputGapEventText(TimeToStr(start), seconds), true, false);
}

// The id has to match, since the code of an earlier clip may arrive while a newer one is running,
// which must stay current. The reaping runs either way.
void TMeasurementControl::RecordDone(std::int32_t trackId) {
  if (hRec_ && hRec_->TrackId() == trackId && hRec_->Ended()) {
    endedRecorders_.push_back(std::move(hRec_));
    hRec_.reset();
  }
  ReapRecorders();
}

// Waits only for recorders that report their end, so a clip still being written does not hold up
// the main thread here. erase returns the next element, so the iterator advances only in the other
// branch.
void TMeasurementControl::ReapRecorders() {
  for (auto it = endedRecorders_.begin(); it != endedRecorders_.end();) {
    if ((*it)->Ended()) {
      (*it)->WaitFor();
      it = endedRecorders_.erase(it);
    } else {
      ++it;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Recovery

bool TMeasurementControl::IsMeasurementPending() { return vx::IsMeasurementPending(basisPfad_); }

// An empty folder in the result leaves the restore path unchanged and the host uninformed.
void TMeasurementControl::MoveBackupsAside() {
  const TMoveBackupsResult r = vx::MoveBackupsAside(basisPfad_, userPfad_, host_.Now());
  if (!r.folder.isEmpty()) {
    restorePfad_ = r.folder;
    host_.RestorePathChanged(r.folder);
  }
}

// The backups are moved before the restore, which reads from the new folder. An auto-start moves
// them too but does not offer the restore. What could not be moved is tried again by
// StartMeasurement.
void TMeasurementControl::RecoverAtStartup() {
  if (IsMeasurementPending()) {
    MoveBackupsAside();
    if (!opt_.autoStart) host_.RestoreAbortedMeasurement(restorePfad_);
  } else {
    restorePfad_ = userPfad_;
  }
}

}  // namespace vx
