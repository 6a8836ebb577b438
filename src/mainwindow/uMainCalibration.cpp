/*
 * Runs calibrations and verifications of the input over the settings measurement, and keeps the
 * calibration log and the correction locations on disk. A run goes from DoCalibration, which
 * zeroes the level offsets and changes the engine's durations, to RunWizard, which shows the
 * wizard and writes its result into the measurement, the settings and the log; a scope guard then
 * restores the engine and applies the stored values. State and volume checks go through
 * Calibration(), which follows the current settings measurement and is null without one.
 * wizardOpen_ links these paths: it keeps a second run out and holds back volume judgements. The
 * window layer has to be handed in through SetWindows before a wizard or editor can appear.
 */
#include "mainwindow/uMainCalibration.h"

#include "audio/uAudioPath.h"
#include "calibration/uIKal.h"
#include "calibration/uKalibrierung.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "data/uDaten.h"
#include "data/uFileNames.h"
#include "engine/uAudioRings.h"
#include "engine/uCalcer.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uEngineParams.h"
#include "mainwindow/uMainKorrWizard.h"
#include "mainwindow/uMainTestSignal.h"
#include "mainwindow/uMainWeb.h"

#include <QFile>
#include <QtGlobal>

namespace vx {

namespace {
enum : int {
  kTextAskTwoMics = 186,
  kTextAskHeader = 187,
  kTextAskOneMic = 188,
  kTextAccept = 939,
  kTextKeep = 403,
  kTextAskResetKorr = 266,
  kTextNewCalibration = 104,
  kTextReset = 1122,
  kTextKeepCorrection = 1127,
  kTextNoticeOk = 1054,
};
// Compared as a whole value with ==, unlike the patterns 1, 2 and 4, which are tested as bits and
// may be combined.
constexpr std::int32_t kPatternMeasuringPosition = 8;
// The kCmd values are codes for Post; this 8 has nothing to do with the pattern 8 above.
constexpr int kCmdInputMode = 8;
constexpr int kCmdCheckCal = 15;
constexpr int kCmdVuLayout = 25;
constexpr int kCmdTopTexts = 257;
constexpr int kCmdValuesChanged = 45;
constexpr int kCmdKalStatus = 264;
constexpr int kKalStatusRemark = 7;
// Kinds of the calibration log's entries and of the core-audio session's notices.
constexpr std::int32_t kLogCalibration = 1, kLogVerifyBefore = 8, kLogVerifyAfter = 16;
// Kind 2 has no name here: InputVolumeChanged handles it as whatever is neither of these two.
constexpr std::int32_t kNoticeVolume = 1, kNoticeState = 3;
// While the wizard is open the short-term Leq lasts 10 s and the peak window 2 samples.
constexpr std::int32_t kKalLeqKurzDauer = 10, kKalPeakWerte = 2;

// The refusal of a calibration while a measurement runs.
QString CalibrationRefusedText() {
  return GetUiLanguage() == kLangGerman
             ? QStringLiteral("Während einer Messung kann nicht kalibriert oder verifiziert werden.")
             : QStringLiteral("A calibration or verification cannot run while a measurement runs.");
}
}  // namespace

// korrWizard_ is the last member declared, so the other members exist when it receives *this, and
// it is destroyed before them. Keep it last when adding members.
TMainCalibration::TMainCalibration(TVXProMaster& master, TLevelOffsets& offsets)
    : m_(master), offsets_(offsets), kalSource_(master), korrWizard_(std::make_unique<TMainKorrWizard>(master, *this)) {
  m_.SetCalibration(this);
  korrSaveTimer_.setSingleShot(true);
  // With interval 0 the save waits for the event loop, and each change restarts the timer, so ten
  // changes made in one go lead to one save.
  korrSaveTimer_.setInterval(0);
  // The connection has no context object; it ends with the timer, which is a member, so the
  // captured this cannot outlive the object through it.
  QObject::connect(&korrSaveTimer_, &QTimer::timeout, [this] { SaveKorrLocations(); });
}

TMainCalibration::~TMainCalibration() {
  *alive_ = false;
  // Both registrations are withdrawn only while they still point here, so an object that
  // registered later is not thrown out.
  if (&m_.Calibration() == this) m_.SetCalibration(nullptr);
  if (calLog_ && CalLog() == calLog_) SetCalLog(nullptr);
  // Also makes the last attempt to save the locations, so it has to come while the members are
  // still alive.
  if (korr_) FreeKorrLocations();
}

// ---- notices ----

void TMainCalibration::Notify(const QString& text) {
  // The text reaches the log at once, even if the object is gone before the dialog could show. It
  // is passed through "%s" so that a percent sign in a path is not read as a format.
  qWarning("%s", qUtf8Printable(text));
  // A weak pointer does not keep the flag alive: it expires when this object's members are
  // destroyed, and the delayed call then returns before touching this.
  std::weak_ptr<bool> alive = alive_;
  QTimer::singleShot(0, [this, alive, text] {
    if (alive.expired()) return;
    m_.View().ShowMyMessage(text, CalNoticeText(TCalNotice::Header), QString(), QString(), GetUiText(kTextNoticeOk));
  });
}

// ---- the calibration log ----

void TMainCalibration::InitCalLog() {
  // The first call creates, loads and publishes the log; later calls only compare the file with
  // the log in memory.
  if (!calLog_) {
    calLog_ = std::make_shared<TCalLog>();
    // A change of the log ends the protection of an unreadable file: from then on the user's
    // entries matter more and are written over it.
    calLog_->SetOnChanged([this] {
      calLogKeepFile_ = false;
      SaveCalLog();
    });
    // Saves go to the base folder wherever the log was found, so a log read from an older folder
    // is continued in the base folder from its next save.
    calLogPath_ = FileInFolder(m_.folders.basisPfad, kCalLogFile);
    // Searched in this order, and the first folder holding a log ends the search even if that log
    // turns out damaged. Empty folder names are skipped.
    const QString folders[] = {
        m_.folders.basisPfad, m_.folders.BasisPfadOld, m_.folders.userPfad,
        m_.folders.userRoot.isEmpty() ? QString() : FileInFolder(m_.folders.userRoot, kOldBaseFolderName)};
    for (const QString& folder : folders) {
      if (folder.isEmpty()) continue;
      const QString fn = FindFileNoCase(folder, kCalLogFile);
      if (fn.isEmpty()) continue;
      LoadCalLogFrom(fn);
      break;
    }
    // Published after loading, so whoever fetches the log through CalLog() does not meet it half
    // filled.
    SetCalLog(calLog_);
    return;
  }
  // The same object stays for the run (threads read it); the file is read again only when it
  // holds something else than the log last wrote.
  if (calLogKeepFile_) return;
  QFile f(calLogPath_);
  // A file that is missing or cannot be opened changes nothing: the entries in memory stay in
  // force.
  if (!f.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = f.readAll();
  f.close();
  if (bytes == calLog_->Encode()) return;
  // The bytes are decoded on trial first, because loading a damaged file straight away would put
  // the entries of this run at risk.
  if (!DecodeCalLog(bytes).damaged) {
    LoadCalLogFrom(calLogPath_);
    return;
  }
  // Something else damaged the file meanwhile: it goes aside, the entries of the run stay.
  const QString aside = SetDamagedFileAside(calLogPath_);
  // The damaged file could not be moved, so saving is blocked until the log next changes;
  // otherwise the next save would overwrite it.
  if (aside.isEmpty()) {
    calLogKeepFile_ = true;
    Notify(CalNoticeText(TCalNotice::LogKept, calLogPath_));
    return;
  }
  Notify(CalNoticeText(TCalNotice::LogSetAside, calLogPath_, aside));
  // The path is free again, so the entries in memory are written there as a new file.
  SaveCalLog();
}

void TMainCalibration::LoadCalLogFrom(const QString& fn) {
  calLog_->LoadData(fn);
  const TCalLogLoad how = calLog_->LastLoad();
  if (how != TCalLogLoad::Damaged && how != TCalLogLoad::Unreadable) return;
  const QString aside = SetDamagedFileAside(fn);
  // The block on saving applies only to the file at calLogPath_, the one SaveCalLog writes. A bad
  // file in another folder is reported but does not hold back saves.
  if (aside.isEmpty()) {
    // Neither read nor movable: it stays as it is until the user changes the log.
    if (fn == calLogPath_) calLogKeepFile_ = true;
    Notify(CalNoticeText(TCalNotice::LogKept, fn));
    return;
  }
  Notify(CalNoticeText(TCalNotice::LogSetAside, fn, aside));
  // A damaged log is written anew with what the load left in memory; after an unreadable one
  // nothing is written here, and a file appears with the next save.
  if (how == TCalLogLoad::Damaged) SaveCalLog();
}

void TMainCalibration::SaveCalLog() {
  if (!calLog_ || calLogKeepFile_) return;
  QString error;
  if (calLog_->SaveData(calLogPath_, &error)) {
    // A success arms the notice again. With the saves failing, failing, succeeding and failing
    // while the program runs, the user is told of the first and the last failure.
    calLogSaveReported_ = false;
    return;
  }
  // While the program runs the log tries again at its next change and at the end; the end's own
  // failure is told however often the log failed before, as no later try follows it.
  const bool atEnd = m_.leaving;
  if (atEnd || !calLogSaveReported_)
    Notify(CalNoticeText(atEnd ? TCalNotice::LogSaveFailedAtEnd : TCalNotice::LogSaveFailed, calLogPath_, error));
  calLogSaveReported_ = true;
}

// The final wording of a failure depends on m_.leaving, so that has to be set before this call.
void TMainCalibration::EndCalLog() { SaveCalLog(); }

QString TMainCalibration::CalLogPresetRemark() {
  TDaten* d = m_.EinstellDaten();
  const std::int32_t p = m_.settings.clModePreset;
  if (!calLog_ || !d || !TCalLog::IsUsePreset(p)) return QString();
  QString r;
  // The three tests are independent, so one preset value can select several parts; the order is
  // event, location, signatory.
  if (TCalLog::IsPresetVA(p)) r = d->GetVeranstaltung();
  if (TCalLog::IsPresetLocation(p)) r = JoinWithBullet(r, d->GetLocationText());
  if (TCalLog::IsPresetSigner(p)) r = JoinWithBullet(r, d->GetUnterzeichner());
  return r;
}

// The entry has to be in the log before this is asked, as an empty log answers no. Calibrations
// and verifications before a measurement use clModePre, those after it clModePost.
bool TMainCalibration::WantCalLogRemark(bool beforeOrCalibration, double delta) {
  if (!calLog_ || calLog_->NumEntries() == 0) return false;
  return TCalLog::ShowEdit(delta, beforeOrCalibration ? m_.settings.clModePre : m_.settings.clModePost);
}

void TMainCalibration::ShowCalLogEdit(bool beforeOrCalibration, bool isVerification) {
  if (!calLog_ || !windows_) return;
  const int id = isVerification ? calLog_->GetLastOffId() : calLog_->GetLastCalId(3);
  // Mode 1 is a calibration, 2 a verification before and 3 one after a measurement. (true, false)
  // gives 1 and (true, true) gives 2; the mode comes back in CalLogEditClosed to finish the right
  // kind of run.
  const std::int32_t mode = beforeOrCalibration ? (isVerification ? 2 : 1) : 3;
  windows_->ShowCalLogEdit(calLog_->GetEntrySerial(id), mode);
}

// Finishes a run whose end RunWizard put off while the remark editor was open. Mode 1 ends it as a
// calibration, 2 and 3 as a verification; another mode just frees the window.
void TMainCalibration::CalLogEditClosed(std::int32_t mode) {
  if (windows_) windows_->FreeCalLogEdit();
  switch (mode) {
    case 1:
      if (endCalibrationRun_)
        endCalibrationRun_(true);
      else
        EndCalibrationRun(true);
      break;
    case 2:
    case 3:
      if (endCalibrationRun_)
        endCalibrationRun_(false);
      else
        EndCalibrationRun(false);
      break;
    default: break;
  }
}

void TMainCalibration::ShowCalTable() {
  if (calLog_ && windows_) windows_->ShowCalTable();
}

void TMainCalibration::CalTableClosed() {
  if (windows_) windows_->FreeCalTable();
}

bool TMainCalibration::AskResetKorrData() {
  TDaten* d = m_.EinstellDaten();
  // A missing measurement counts as having no factors. One non-zero factor among 1, 2 and 4, or
  // one stored location, is enough for the question to be asked.
  const bool noFactors = !d || (d->GetKorr(1) == 0.0 && d->GetKorr(2) == 0.0 && d->GetKorr(4) == 0.0);
  if (noFactors && KorrLocationCount() == 0) return false;
  // Only the left button, the reset, gives true; any other answer keeps the correction data.
  return m_.View().ShowMyMessage(GetUiText(kTextAskResetKorr), GetUiText(kTextNewCalibration), GetUiText(kTextReset),
                                 QString(), GetUiText(kTextKeepCorrection)) == kMsgLeft;
}

// ---- the correction locations ----

void TMainCalibration::CreateKorrLocations(const QString& basisPfad) {
  if (korr_) return;
  korr_ = std::make_shared<TKorrLocation>(basisPfad);
  const TKorrLoad how = korr_->LastLoad();
  if (how == TKorrLoad::Damaged || how == TKorrLoad::Unreadable) {
    const QString fn = korr_->SavePath();
    const QString aside = SetDamagedFileAside(fn);
    if (aside.isEmpty()) {
      // The file could not be moved away, so it is left alone until the locations change and there
      // is something new to store.
      korr_->KeepFileUntilChanged();
      Notify(CalNoticeText(TCalNotice::LocationsKept, fn));
    } else {
      Notify(CalNoticeText(TCalNotice::LocationsSetAside, fn, aside));
      // The original file has been moved, so the locations that could still be read exist only in
      // memory and need writing. With none recovered, no empty file is forced.
      if (korr_->GetLocCount() > 0) korr_->MarkForSave();
    }
  }
  korr_->SetOnChanged([this] { korrSaveTimer_.start(); });
  // A need to save that arose during loading came before the callback was installed, so the timer
  // is started by hand.
  if (korr_->NeedSave()) korrSaveTimer_.start();
  SetKorrLocations(korr_);
}

void TMainCalibration::SaveKorrLocations(bool atEnd) {
  if (!korr_) return;
  QString error;
  if (korr_->CheckAndSave(&error)) {
    korrSaveReported_ = false;
    return;
  }
  // Tried again at the next change and at the end; the end's failure is the last word.
  if (atEnd || !korrSaveReported_)
    Notify(CalNoticeText(atEnd ? TCalNotice::LocationsSaveFailedAtEnd : TCalNotice::LocationsSaveFailed,
                         korr_->SavePath(), error));
  korrSaveReported_ = true;
}

// The timer and the callback are cut first, because both lead back to this object while others may
// still share the locations. Then comes the last save, and only after it the reference is dropped.
// A second call does nothing.
void TMainCalibration::FreeKorrLocations() {
  if (!korr_) return;
  korrSaveTimer_.stop();
  korr_->SetOnChanged(nullptr);
  SaveKorrLocations(true);
  if (KorrLocations() == korr_) SetKorrLocations(nullptr);
  korr_.reset();
}

void TMainCalibration::ClearKorrLocations() {
  if (korr_) korr_->Clear();
}

int TMainCalibration::KorrLocationCount() { return korr_ ? korr_->GetLocCount() : 0; }

// ---- the location-text editor ----

void TMainCalibration::ShowEditKorr(std::int32_t flags) {
  if (!windows_) return;
  QString text = NoValueText();
  if (TDaten* d = m_.EinstellDaten()) {
    // With several bits set the last match wins: flags 5 first takes text 1 and then replaces it
    // with text 4. Flags 8 matches none of the bits and takes its own text below.
    if (flags & 1) text = d->GetKorrText(1);
    if (flags & 2) text = d->GetKorrText(2);
    if (flags & 4) text = d->GetKorrText(4);
    if (flags == kPatternMeasuringPosition) text = d->GetKorrText(kPatternMeasuringPosition);
  }
  windows_->ShowEditKorr(flags, text, m_.settings.posEditKorr);
}

void TMainCalibration::EditKorrClosed(bool accepted) {
  TDaten* d = m_.EinstellDaten();
  if (!windows_ || !d) return;
  QString text;
  std::int32_t flags = 0;
  TWinPos pos = m_.settings.posEditKorr;
  if (!windows_->TakeEditKorr(text, flags, pos)) return;
  // The window's place is kept even when the edit was cancelled.
  m_.settings.posEditKorr = pos;
  if (!accepted) return;
  // The one text goes to each selected factor: flags 5 writes it to 1 and 4 and leaves 2 as it
  // was.
  for (int id : {1, 2, 4})
    if (flags & id) d->SetKorrText(id, text);
  if (flags == kPatternMeasuringPosition) d->SetKorrText(kPatternMeasuringPosition, text);
}

void TMainCalibration::ShowCalibrationReminder() {
  TDaten* d = m_.EinstellDaten();
  if (!d) return;
  const TMainSettings& s = m_.settings;
  TReminderInput in;
  in.kalErinnern = s.kalErinnern;
  in.offErinnern = s.offErinnern;
  in.kalIntervall = s.kalIntervall;
  in.offIntervall = s.offIntervall;
  in.kalTime = d->GetCalTime();
  in.offTimeVor = d->GetOffTimeVor();
  in.offTimeNach = d->GetOffTimeNach();
  in.now = CorrectedNow();
  const QString text = CalibrationReminderText(in);
  // A text of one character or none counts as nothing to remind of.
  if (text.size() > 1) m_.View().ShowNotice(text, GetUiText(1088), GetUiText(1126));
}

TCalibration* TMainCalibration::Calibration() {
  TDaten* d = m_.EinstellDaten();
  if (!d) return nullptr;
  // Rebuilt when the settings measurement is another object. Fields set on the old calibration,
  // such as isFindPeak or the device data, are not carried over, so callers fetch the pointer anew
  // and synchronise it before judging.
  if (d != daten_ || !cal_) {
    daten_ = d;
    data_ = std::make_unique<TCalibrationDataOf<TDaten>>(*d);
    cal_ = std::make_unique<TCalibration>(*data_, static_cast<ICalibrationHost&>(*this), offsets_);
  }
  return cal_.get();
}

int TMainCalibration::ApplyCalibration() {
  TCalibration* c = Calibration();
  if (!c) return 0;
  TVXPreset current;
  // Without a preset handler the calibration is applied with a default-constructed preset.
  if (TVXPresetHandler* h = m_.PresetHandler()) current = h->GetPreset(kPresetCurrent);
  return c->ApplyCalibration(current);
}

void TMainCalibration::ShowCorrectionStatus() {
  if (TCalibration* c = Calibration()) c->ShowCorrectionStatus();
}

void TMainCalibration::ClearCorrection() {
  if (TCalibration* c = Calibration()) c->ClearCorrection();
}

void TMainCalibration::SetMicConfiguration(int ask, bool twoMics) {
  const bool twoNow = AudioShared().channelMode.load() == kChannelModeTwo;
  // With ask 0 the mode is posted even if it is already the current one, and no stored value is
  // cleared. With ask 1 and an unchanged configuration neither question nor mode command follows.
  bool change = ask == 0;
  if (ask != 0 && twoMics != twoNow) {
    const int answer =
        m_.View().ShowMyMessage(GetUiText(twoMics ? kTextAskTwoMics : kTextAskOneMic), GetUiText(kTextAskHeader),
                                GetUiText(kTextAccept), QString(), GetUiText(kTextKeep));
    if (answer == kMsgLeft) {
      change = true;
      if (twoMics) {
        // A calibration of one microphone does not hold for the pair: the calibration, the
        // verification after a measurement, the reference microphone's calibration, the method
        // and the correction data start anew.
        if (TDaten* d = m_.EinstellDaten()) {
          d->SetCalTime(0.0);
          d->SetOffTimeNach(0.0);
          d->SetVMicCalTime(0.0);
          d->SetCalArt(0);
        }
        ClearCorrection();
      } else {
        // Going down to one microphone drops the correction data but keeps the calibration and its
        // times.
        ClearCorrection();
      }
    }
  }
  if (change) m_.Post(kCmdInputMode, twoMics ? kChannelModeTwo : kChannelModeOne);
  m_.Post(kCmdVuLayout, 0);
  m_.Post(kCmdCheckCal, 0);
}

void TMainCalibration::PostToMain(int code, std::intptr_t arg) { m_.Post(code, arg); }

void TMainCalibration::ShowMyMessageText(const QString& header, const QString& text, const QString& button) {
  // The view takes the text before the header, the reverse of this method's parameters.
  m_.View().ShowMyMessage(text, header, QString(), QString(), button);
}

void TMainCalibration::SetStatusInfo(int slot, const QString& text) {
  if (slot == 0)
    m_.View().SetStatusText(text);
  else
    m_.Displays().SetStatusInfo(slot, text);
}

void TMainCalibration::ResetCalculation() {
  if (TCalcer* calc = m_.Calcer()) calc->ResetCalculation(GetTimeOffset());
}

void TMainCalibration::SpecialEvent(const QString& text, bool showIcon, bool showNoRun) {
  m_.Measurement().SpecialEvent(text, showIcon, showNoRun);
}

// ---- the calibration state ----

void TMainCalibration::SyncDevice(TCalibration& c) {
  // Has to run before a state or volume check: the calibration may have just been rebuilt, and a
  // wizard run writes the remembered input into the settings alone.
  const TMainSettings& s = m_.settings;
  c.device.KalIOMode = s.KalIOMode;
  c.device.KalIOID = s.KalIOID;
  c.device.KalC1 = s.KalC1;
  c.device.KalIODev = s.KalIODev;
  c.device.KalASIOIn = s.KalASIOIn;
  // A text that is no valid GUID gives a null QUuid, not an error.
  c.device.KalASIOGUID = QUuid::fromString(s.KalASIOGUID);
  c.device.KalWasIn = s.KalWasIn;
  c.device.KalWasVol = s.KalWasVol;
  // Any mode other than two microphones counts as one microphone.
  c.channelMode = AudioShared().channelMode.load() == kChannelModeTwo ? kChannelTwoMics : kChannelOneMic;
  if (TMainTestSignal* t = m_.Audio().TestSignal()) {
    c.isFindPeak = t->IsFindPeak();
    c.useRefForLLF = t->UseRefForLLF();
  }
}

TCalInputState TMainCalibration::InputState() {
  TCalInputState in;
  m_.Audio().GetCalInputState(in);
  in.inputRunning = IsInputRunning();
  in.secondInputRunning = IsSecondInputRunning();
  return in;
}

void TMainCalibration::CheckCalibrationState() {
  TCalibration* c = Calibration();
  if (!c) return;
  SyncDevice(*c);
  const TCalInputState in = InputState();
  // A volume that changed since it was last judged (its notice may come before the new volume
  // is known) is judged now.
  JudgeVolume(*c, in);
  const TCalActions a = c->CheckCalibrationState(in, m_.CurrentPreset());
  m_.View().ApplyCalibrationActions(a);
}

void TMainCalibration::JudgeVolume(TCalibration& c, const TCalInputState& in) {
  if (wizardOpen_ || in.wasVolume == kUnknownVolume || in.wasVolume == judgedVolume_) return;
  // Noted before the check, so each new volume is judged once: after 80 was judged, another notice
  // with 80 is ignored, while 60 is judged and noted.
  judgedVolume_ = in.wasVolume;
  c.CheckInputVolume(in.ioMode, in.hasCoreAudio, in.wasVolume, m_.GetMessungLaeuft());
}

void TMainCalibration::CheckInputVolume() {
  TCalibration* c = Calibration();
  // The wizard notices a change itself and takes the new volume with its result.
  if (!c || wizardOpen_) return;
  SyncDevice(*c);
  JudgeVolume(*c, InputState());
}

void TMainCalibration::InputVolumeChanged(std::int32_t kind) {
  TCalibration* c = Calibration();
  if (!c) return;
  // A state notice skips the volume part and leads only to the posted check. That check is posted
  // while the wizard is open too.
  if (kind != kNoticeState && !wizardOpen_) {
    SyncDevice(*c);
    if (kind == kNoticeVolume) {
      // Judged by the volume itself: an unknown one (the stream not ready) changes nothing.
      JudgeVolume(*c, InputState());
    } else {
      // This kind goes straight to the calibration, so the volume judged last neither filters it
      // nor is updated by it.
      c->InputVolumeChanged(kind, m_.GetMessungLaeuft());
    }
  }
  m_.Post(kCmdCheckCal, 0);
}

void TMainCalibration::SetFindPeakMode(bool on) {
  if (TCalibration* c = Calibration()) {
    c->isFindPeak = on;
    if (TMainTestSignal* t = m_.Audio().TestSignal()) c->useRefForLLF = t->UseRefForLLF();
  }
}

bool TMainCalibration::IsFindPeak() {
  const TCalibration* c = Calibration();
  return c && c->isFindPeak;
}

void TMainCalibration::SetCalibrationRunning(bool on) {
  m_.statusMessung = on && wizardOpen_ ? kStatusCalibrating : kStatusLogo;
}

// ---- the correction wizard ----

int TMainCalibration::aGetKorrExecute() {
  // An open location-text editor takes precedence: it is raised and the wizard does not start.
  if (windows_ && windows_->RaiseEditKorr()) return 0;
  // The factors belong to the next measurement: a running one keeps its set-up.
  if (m_.GetMessungLaeuft() || wizardOpen_) return 0;
  try {
    return korrWizard_->RunCorrectionWizard();
  } catch (const std::exception& e) {
    // The run has restored what it changed; the user learns why the wizard ended.
    Notify(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    Notify(QStringLiteral("correction wizard failed"));
  }
  return 0;
}

void TMainCalibration::SetCorrectionRunning(bool on) { korrWizard_->SetCorrectionRunning(on); }

void TMainCalibration::PostToCorrectionWizard(int code, std::intptr_t arg) { korrWizard_->PostToWizard(code, arg); }

void TMainCalibration::SaveDefaultMeasurementNow() {
  // Clearing the flag makes a failure of this save visible even if an earlier one was already
  // told.
  saveFailureTold_ = false;
  SaveDefaultMeasurement();
}

// ---- the calibration run ----

void TMainCalibration::aPegelExecute() {
  if (windows_ && windows_->RaiseEditKorr()) return;
  DoCalibration(true, false);
}

void TMainCalibration::miVerifyClick() {
  if (windows_ && windows_->RaiseEditKorr()) return;
  // Both flags true mean a verification before a measurement; RunWizard reads verification without
  // canEdit as one after it.
  DoCalibration(true, true);
}

void TMainCalibration::EndCalibrationRun(bool afterCalibration) {
  // When RunWizard ends the run, the wizard still counts as open and the status is reset. When the
  // remark editor ends it later, wizardOpen_ is already false and the status stays untouched.
  if (wizardOpen_) SetCalibrationRunning(false);
  if (afterCalibration && AskResetKorrData()) ClearCorrection();
}

void TMainCalibration::DoCalibration(bool canEdit, bool verification) {
  TDaten* d = m_.EinstellDaten();
  TCalibration* c = Calibration();
  if (!d || !c || wizardOpen_) return;
  // The recording's offsets and the engine's set-up belong to the running measurement.
  if (m_.GetMessungLaeuft()) {
    m_.View().ShowMyMessage(CalibrationRefusedText(), GetUiText(101), QString(), QString(), GetUiText(kTextNoticeOk));
    return;
  }
  if (TMainTestSignal* t = m_.Audio().TestSignal()) t->EndFindPeak();
  m_.statusMessung = kStatusLogo;
  m_.canSetForeGround = false;
  TEngineParams& params = m_.EngineParams();
  std::array<TPresetMeasurement, 3> durations;
  // The set-up is copied before anything changes it, as the restore at the end writes back exactly
  // these three entries.
  for (int i = 0; i < 3; ++i) durations[static_cast<std::size_t>(i)] = params.PresetMeasurement(i);
  // Set before the engine is changed, so volume notices arriving from here on are not judged
  // against the old calibration.
  wizardOpen_ = true;
  saveFailureTold_ = false;
  // Whatever happens in the run, the engine gets its definition back and the levels their offsets.
  struct TRestore {
    TMainCalibration& self;
    // A reference is enough: durations is declared before the guard and is therefore destroyed
    // after it.
    const std::array<TPresetMeasurement, 3>& durations;
    ~TRestore() {
      self.wizardOpen_ = false;
      TVXProMaster& m = self.m_;
      m.EngineParams().SetCurrentPreset(durations);
      m.Displays().ResetVuPeakLatch();
      // An exception leaving a destructor would end the program, so a failure to apply is
      // swallowed and the remaining steps still run.
      try {
        // Replaces the zero offsets with those of the stored values: the new ones after an
        // accepted run, the former ones after a cancelled run.
        self.ApplyCalibration();
      } catch (...) {
      }
      m.Displays().SetShowNoValues(false);
      m.canSetForeGround = true;
      m.Post(kCmdValuesChanged, 3);
      m.Post(kCmdCheckCal, 0);
      self.SaveDefaultMeasurement();
      m.SetIdleStatus();
      // Comes last so that the calculation starts over with the restored durations and offsets and
      // drops what was gathered under the wizard's set-up.
      self.ResetCalculation();
    }
  } restore{*this, durations};

  // The wizard has to see the levels without the offsets of the earlier calibration.
  offsets_.SetAll(0.0, 0.0, 0.0);
  m_.Displays().SetShowNoValues(true);
  m_.Post(kCmdTopTexts, 2);
  std::array<TPresetMeasurement, 3> kal = durations;
  // Entry 0 keeps the duration of the normal set-up.
  kal[1].Dauer = kKalLeqKurzDauer;
  kal[2].Dauer = kKalPeakWerte;
  params.SetCurrentPreset(kal);
  ResetCalculation();
  m_.Displays().ResetVuPeakLatch();
  try {
    RunWizard(*d, *c, canEdit, verification);
  } catch (const std::exception& e) {
    Notify(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    Notify(QStringLiteral("calibration failed"));
  }
}

void TMainCalibration::SaveDefaultMeasurement() {
  QString failure;
  // A run can save twice, in RunWizard and in the restore. The flag, cleared when the run starts,
  // limits this to one notice.
  if (m_.SaveDefaultMeasurement(failure) || saveFailureTold_) return;
  saveFailureTold_ = true;
  Notify(GetUiText(kTextFileNotSaved).replace(QStringLiteral("%s"), m_.folders.defaultDatenDatei) +
         QStringLiteral(" (") + failure + QLatin1Char(')'));
}

void TMainCalibration::RunWizard(TDaten& d, TCalibration& c, bool canEdit, bool verification) {
  const double refVal = ReadCalibrationRefVal();
  // A negative level means not set. If entry 1 is -1 and the reference value 94, entry 1 becomes
  // 94, and a verification before a measurement with entry 3 unset takes 94 from it. These
  // defaults stay even if the wizard is cancelled.
  if (d.GetSplRef(1) < 0) d.SetSplRef(1, refVal);
  const bool after = verification && !canEdit;
  const std::int32_t channelMode = c.channelMode;
  if (verification && canEdit && d.GetSplRef(3) < 0) d.SetSplRef(3, d.GetSplRef(1));
  if (after) d.SetSplRef(4, d.GetSplRef(5));

  TKalWizardRun run;
  run.calibratorText = verification ? d.GetOffDeviceText() : d.GetCalText();
  run.canEdit = canEdit;
  run.modeSelect = !verification;
  run.pos = m_.settings.kalPos;
  // Read now, because a taken result overwrites the remembered volume further down.
  const std::int32_t wasVol = m_.settings.KalWasVol;
  const double highest = KalHighestLimit(m_.CurrentPreset());
  run.target = [this](WindowHandle h) { m_.Web().SetKalTarget(h); };
  // The lambda refers to locals of this method, so it may be called only while RunKalibrierung is
  // running.
  run.setUp = [&](TKalibrierungLogic& k) {
    k.SetWebState(m_.Web().KalWebState());
    k.SetLevelSource(&kalSource_);
    k.SetIpInfo(&kalSource_);
    k.SetCalLog(calLog_);
    k.SetHighestLimit(highest);
    k.SetSettingsCalTime(d.GetCalTime());
    k.SetRefVol(wasVol);
    // Verification is decided before the channel mode, so with two microphones a verification
    // still uses mode 0; only a calibration of the pair uses mode 1.
    if (after) {
      k.SetMode(0, d.GetSplRef(5), d.GetLastOffTime(), 0, d.GetCalVal(), 4, false, 0, 0, d.GetPreviousValue());
    } else if (verification) {
      k.SetMode(0, d.GetSplRef(3), d.GetLastOffTime(), 0, d.GetCalVal(), 3, false, 0, 0, 0);
    } else if (channelMode == kChannelTwoMics) {
      k.SetMode(1, d.GetSplRef(1), d.GetCalTime(), d.GetCalArt(), d.GetCalVal(), 1, false, d.GetVMicCalDate(),
                d.GetVMicCalVal(), 0);
    } else {
      k.SetMode(0, d.GetSplRef(1), d.GetCalTime(), d.GetCalArt(), d.GetCalVal(), 1, false, 0, 0, 0);
    }
  };

  struct TResult {
    // Stays false if the window layer shows no wizard and so never calls the reader, and nothing
    // is stored then.
    bool take = false;
    int modal = 0;
    std::int32_t kalArt = 0;
    double refVal = 0, calM = 0, calR = 0, calLogDif = -1000;
    TDateTime ctm = 0, ctr = 0;
    bool onlyRef = false;
    QString text;
  } r;
  windows_->RunKalibrierung(run, [&r](const TKalibrierungLogic& k, int modal) {
    r.modal = modal;
    // A wizard that was not accepted still counts when GetMCG() is true.
    r.take = modal == 1 || k.GetMCG();
    r.kalArt = k.GetKalArtId();
    r.refVal = k.GetRefVal();
    r.calM = k.GetCalM();
    r.ctm = k.GetCTM();
    r.calR = k.GetCalR();
    r.ctr = k.GetCTR();
    r.onlyRef = k.OnlyRef();
    r.text = k.GetCalibratorText();
    r.calLogDif = k.GetCalLogDif();
  });
  m_.settings.kalPos = run.pos;

  bool remarkOpen = false;
  if (r.take) {
    d.SetCalArt(r.kalArt);
    // A calibration sets the reference levels 1, 3 and 4 alike, so later verifications start from
    // it. A verification before a measurement changes 3 and 4, one after it only 4.
    if (!verification) {
      d.SetCalText(r.text);
      d.SetRechMax(r.calM);
      d.SetSplRef(3, r.refVal);
      d.SetSplRef(4, r.refVal);
      d.SetSplRef(1, r.refVal);
    } else {
      d.SetOffDeviceText(r.text);
      if (!after) d.SetSplRef(3, r.refVal);
      d.SetSplRef(4, r.refVal);
    }
    // Has to be taken before SetCalVal stores the new value, or it would be 0. With 50.0 stored
    // and 50.3 measured a verification records 0.3.
    const double delta = r.calM - d.GetCalVal();

    // The input the calibration belongs to.
    const TCalInputState in = InputState();
    TMainSettings& s = m_.settings;
    s.KalIODev = m_.Audio().CurrentDeviceName();
    s.KalIOMode = in.ioMode;
    s.KalC1 = in.ioMode == kIoCoreAudio ? in.wasChannelFlag : in.waveChannelFlag;
    // Unknown unless the input is core audio, so a volume from an earlier input is not compared
    // with this calibration.
    s.KalWasVol = kUnknownVolume;
    if (in.ioMode == kIoWave) s.KalIOID = in.waveDeviceId;
    if (in.ioMode == kIoAsio) {
      s.KalASIOIn = in.asioInputLabel;
      s.KalASIOGUID = in.asioGuid.toString();
    }
    if (in.ioMode == kIoCoreAudio) {
      s.KalWasIn = in.wasDeviceId;
      s.KalWasVol = in.wasVolume;
    }
    // The volume the calibration was made at counts as judged, so the next check does not take it
    // for a change.
    judgedVolume_ = s.KalWasVol;

    std::int32_t kind = kLogCalibration;
    if (after) {
      d.SetOffTimeNach(r.ctm);
      d.SetOffValNach(delta);
      kind = kLogVerifyAfter;
    } else {
      // A calibration also fills in the verification's device text, so the next verification opens
      // with the same calibrator.
      d.SetOffDeviceText(r.text);
      if (!verification) {
        d.SetCalTime(r.ctm);
        d.SetCalVal(r.calM);
        // The reference microphone's values need an accepted wizard, a running second input and
        // two-microphone mode; a result taken through GetMCG() alone leaves the old ones.
        if (r.modal == 1 && IsSecondInputRunning() && channelMode == kChannelTwoMics) {
          d.SetVMicCal(r.calR);
          d.SetVMicCalTime(r.ctr);
        }
      } else {
        d.SetOffTimeVor(r.ctm);
        d.SetOffValVor(delta);
        kind = kLogVerifyBefore;
      }
    }
    // Keeps the bits 2 and 4 and clears the others: 7 becomes 6, 5 becomes 4 and 1 becomes 0.
    d.SetCopyMode(d.GetCopyMode() & 6);
    SaveDefaultMeasurement();

    // The entry is added first, because both the remark test and the editor work on the log's
    // latest entry. Runs of the reference microphone alone and those of kind 1 are not logged.
    if (!r.onlyRef && r.kalArt != 1 && calLog_) {
      const QString remark = CalLogPresetRemark();
      const QString device = s.KalIODev;
      if (!verification)
        calLog_->AddKal(r.calM, r.text, remark, device, kLogCalibration, s.KalWasVol, 0);
      else
        calLog_->AddOff(delta, r.text, remark, device, kind, s.KalWasVol, 0);
      if (WantCalLogRemark(canEdit, r.calLogDif)) {
        m_.Post(kCmdKalStatus, kKalStatusRemark);
        ShowCalLogEdit(canEdit, verification);
        remarkOpen = true;
      }
    }
  }
  // With the remark editor open the end waits for CalLogEditClosed, so the question about the
  // correction data does not come up over it. A cancelled calibration ends without that question.
  if (!remarkOpen) EndCalibrationRun(!verification && r.take);
}

void TMainCalibration::NoteMeasurementInputLevel() {
  // Takes the remembered volume as SyncDevice last copied it, not the present one of the input.
  if (TCalibration* c = Calibration()) c->messInputLevel = c->device.KalWasVol;
}

}  // namespace vx
