#include "mainwindow/uMainCalibration.h"

#include "audio/uAudioPath.h"
#include "calibration/uIKal.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "data/uDaten.h"
#include "data/uFileNames.h"
#include "engine/uAudioRings.h"
#include "engine/uCalcer.h"
#include "mainwindow/VXProMain.h"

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
constexpr std::int32_t kPatternMeasuringPosition = 8;
constexpr int kCmdInputMode = 8;
constexpr int kCmdCheckCal = 15;
constexpr int kCmdVuLayout = 25;
}  // namespace

TMainCalibration::TMainCalibration(TVXProMaster& master, TLevelOffsets& offsets) : m_(master), offsets_(offsets) {
  m_.SetCalibration(this);
  korrSaveTimer_.setSingleShot(true);
  korrSaveTimer_.setInterval(0);
  QObject::connect(&korrSaveTimer_, &QTimer::timeout, [this] { SaveKorrLocations(); });
}

TMainCalibration::~TMainCalibration() {
  *alive_ = false;
  if (&m_.Calibration() == this) m_.SetCalibration(nullptr);
  if (calLog_ && CalLog() == calLog_) SetCalLog(nullptr);
  if (korr_) FreeKorrLocations();
}

// ---- notices ----

void TMainCalibration::Notify(const QString& text) {
  qWarning("%s", qUtf8Printable(text));
  std::weak_ptr<bool> alive = alive_;
  QTimer::singleShot(0, [this, alive, text] {
    if (alive.expired()) return;
    m_.View().ShowMyMessage(text, CalNoticeText(TCalNotice::Header), QString(), QString(), GetUiText(kTextNoticeOk));
  });
}

// ---- the calibration log ----

void TMainCalibration::InitCalLog() {
  if (!calLog_) {
    calLog_ = std::make_shared<TCalLog>();
    calLog_->SetOnChanged([this] {
      calLogKeepFile_ = false;
      SaveCalLog();
    });
    calLogPath_ = FileInFolder(m_.folders.basisPfad, kCalLogFile);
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
    SetCalLog(calLog_);
    return;
  }
  // The same object stays for the run (threads read it); the file is read again only when it
  // holds something else than the log last wrote.
  if (calLogKeepFile_) return;
  QFile f(calLogPath_);
  if (!f.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = f.readAll();
  f.close();
  if (bytes == calLog_->Encode()) return;
  if (!DecodeCalLog(bytes).damaged) {
    LoadCalLogFrom(calLogPath_);
    return;
  }
  // Something else damaged the file meanwhile: it goes aside, the entries of the run stay.
  const QString aside = SetDamagedFileAside(calLogPath_);
  if (aside.isEmpty()) {
    calLogKeepFile_ = true;
    Notify(CalNoticeText(TCalNotice::LogKept, calLogPath_));
    return;
  }
  Notify(CalNoticeText(TCalNotice::LogSetAside, calLogPath_, aside));
  SaveCalLog();
}

void TMainCalibration::LoadCalLogFrom(const QString& fn) {
  calLog_->LoadData(fn);
  const TCalLogLoad how = calLog_->LastLoad();
  if (how != TCalLogLoad::Damaged && how != TCalLogLoad::Unreadable) return;
  const QString aside = SetDamagedFileAside(fn);
  if (aside.isEmpty()) {
    // Neither read nor movable: it stays as it is until the user changes the log.
    if (fn == calLogPath_) calLogKeepFile_ = true;
    Notify(CalNoticeText(TCalNotice::LogKept, fn));
    return;
  }
  Notify(CalNoticeText(TCalNotice::LogSetAside, fn, aside));
  if (how == TCalLogLoad::Damaged) SaveCalLog();
}

void TMainCalibration::SaveCalLog() {
  if (!calLog_ || calLogKeepFile_) return;
  QString error;
  if (calLog_->SaveData(calLogPath_, &error)) {
    calLogSaveReported_ = false;
    return;
  }
  if (!calLogSaveReported_) Notify(CalNoticeText(TCalNotice::LogSaveFailed, calLogPath_, error));
  calLogSaveReported_ = true;
}

void TMainCalibration::EndCalLog() { SaveCalLog(); }

QString TMainCalibration::CalLogPresetRemark() {
  TDaten* d = m_.EinstellDaten();
  const std::int32_t p = m_.settings.clModePreset;
  if (!calLog_ || !d || !TCalLog::IsUsePreset(p)) return QString();
  QString r;
  if (TCalLog::IsPresetVA(p)) r = d->GetVeranstaltung();
  if (TCalLog::IsPresetLocation(p)) r = JoinWithBullet(r, d->GetLocationText());
  if (TCalLog::IsPresetSigner(p)) r = JoinWithBullet(r, d->GetUnterzeichner());
  return r;
}

bool TMainCalibration::WantCalLogRemark(bool beforeOrCalibration, double delta) {
  if (!calLog_ || calLog_->NumEntries() == 0) return false;
  return TCalLog::ShowEdit(delta, beforeOrCalibration ? m_.settings.clModePre : m_.settings.clModePost);
}

void TMainCalibration::ShowCalLogEdit(bool beforeOrCalibration, bool isVerification) {
  if (!calLog_ || !windows_) return;
  const int id = isVerification ? calLog_->GetLastOffId() : calLog_->GetLastCalId(3);
  const std::int32_t mode = beforeOrCalibration ? (isVerification ? 2 : 1) : 3;
  windows_->ShowCalLogEdit(calLog_->GetEntrySerial(id), mode);
}

void TMainCalibration::CalLogEditClosed(std::int32_t mode) {
  if (windows_) windows_->FreeCalLogEdit();
  switch (mode) {
    case 1:
      if (endCalibrationRun_)
        endCalibrationRun_(true);
      else if (AskResetKorrData())
        ClearCorrection();
      break;
    case 2:
    case 3:
      if (endCalibrationRun_) endCalibrationRun_(false);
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
  const bool noFactors = !d || (d->GetKorr(1) == 0.0 && d->GetKorr(2) == 0.0 && d->GetKorr(4) == 0.0);
  if (noFactors && KorrLocationCount() == 0) return false;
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
      korr_->KeepFileUntilChanged();
      Notify(CalNoticeText(TCalNotice::LocationsKept, fn));
    } else {
      Notify(CalNoticeText(TCalNotice::LocationsSetAside, fn, aside));
      if (korr_->GetLocCount() > 0) korr_->MarkForSave();
    }
  }
  korr_->SetOnChanged([this] { korrSaveTimer_.start(); });
  if (korr_->NeedSave()) korrSaveTimer_.start();
  SetKorrLocations(korr_);
}

void TMainCalibration::SaveKorrLocations() {
  if (!korr_) return;
  QString error;
  if (korr_->CheckAndSave(&error)) {
    korrSaveReported_ = false;
    return;
  }
  // Tried again at the next change.
  if (!korrSaveReported_) Notify(CalNoticeText(TCalNotice::LocationsSaveFailed, korr_->SavePath(), error));
  korrSaveReported_ = true;
}

void TMainCalibration::FreeKorrLocations() {
  if (!korr_) return;
  korrSaveTimer_.stop();
  korr_->SetOnChanged(nullptr);
  SaveKorrLocations();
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
  m_.settings.posEditKorr = pos;
  if (!accepted) return;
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
  if (text.size() > 1) m_.View().ShowNotice(text, GetUiText(1088), GetUiText(1126));
}

TCalibration* TMainCalibration::Calibration() {
  TDaten* d = m_.EinstellDaten();
  if (!d) return nullptr;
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
  if (TVXPresetHandler* h = m_.PresetHandler()) current = h->GetPreset(kPresetCurrent);
  return c->ApplyCalibration(current);
}

void TMainCalibration::ShowCorrectionStatus() {
  if (TCalibration* c = Calibration()) c->ShowCorrectionStatus();
}

void TMainCalibration::ClearCorrection() {
  if (TCalibration* c = Calibration()) c->ResetCorrectionData();
}

void TMainCalibration::SetMicConfiguration(int ask, bool twoMics) {
  const bool twoNow = AudioShared().channelMode.load() == kChannelModeTwo;
  bool change = ask == 0;
  if (ask != 0 && twoMics != twoNow) {
    const int answer =
        m_.View().ShowMyMessage(GetUiText(twoMics ? kTextAskTwoMics : kTextAskOneMic), GetUiText(kTextAskHeader),
                                GetUiText(kTextAccept), QString(), GetUiText(kTextKeep));
    if (answer == kMsgLeft) {
      change = true;
      if (twoMics) {
        // A calibration of one microphone does not hold for the pair.
        if (TDaten* d = m_.EinstellDaten()) {
          d->SetCalTime(0.0);
          d->SetVMicCalTime(0.0);
        }
      } else {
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

void TMainCalibration::NoteMeasurementInputLevel() {
  if (TCalibration* c = Calibration()) c->messInputLevel = c->device.KalWasVol;
}

}  // namespace vx
