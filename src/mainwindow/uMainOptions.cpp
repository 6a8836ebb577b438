// The main window's round trip of the options dialog, and the adapters through which the
// dialog's model reaches the running program.
#include "mainwindow/uMainOptions.h"

#include <QFileInfo>

#include <array>
#include <cstdio>

#include "common/uMainStrings.h"
#include "common/uVXCipher.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainTestSignal.h"
#include "net/uArtNetControl.h"
#include "net/uDMXData.h"
#include "net/uIpHandling.h"
#include "platform/uRound.h"

namespace vx {

namespace {

constexpr int kCmdArtNetSetupMode = 513;
constexpr int kCmdTopDisplays = 257;
constexpr int kSetupModeBlackout = 255;
constexpr int kSetupModeNormal = -1;

// The return times of the list positions in milliseconds (position 2 is 1 second).
constexpr std::array<int, 8> kReturnTimesMs{250, 500, 1000, 2000, 3000, 4000, 5000, 0};

// The state the dialog changes while it is open, put back however the round trip ends: the
// cursor, the run status and the Art-Net setup mode (through the same queue as the blackout, so a
// blackout still queued cannot come after it).
class TOptionsOpenGuard {
 public:
  explicit TOptionsOpenGuard(TVXProMaster& m) : m_(m), status_(m.statusMessung.load()) {}
  ~TOptionsOpenGuard() {
    if (cursor_) m_.View().SetHourglass(false);
    if (blackout_) m_.Post(kCmdArtNetSetupMode, kSetupModeNormal);
    if (!done_) m_.statusMessung = status_;
  }
  TOptionsOpenGuard(const TOptionsOpenGuard&) = delete;
  TOptionsOpenGuard& operator=(const TOptionsOpenGuard&) = delete;
  void Hourglass(bool on) {
    m_.View().SetHourglass(on);
    cursor_ = on;
  }
  void Blackout() {
    m_.Post(kCmdArtNetSetupMode, kSetupModeBlackout);
    blackout_ = true;
  }
  // The setup mode returns to normal now (step 9), not at the end.
  void EndBlackout() {
    if (blackout_) m_.Post(kCmdArtNetSetupMode, kSetupModeNormal);
    blackout_ = false;
  }
  // The round trip ended normally: the run status is the idle status it set.
  void Done() { done_ = true; }

 private:
  TVXProMaster& m_;
  std::int32_t status_;
  bool cursor_ = false;
  bool blackout_ = false;
  bool done_ = false;
};

// Takes the DMX backup back unless the round trip reached its end (Cancel, or an exception).
class TDmxBackup {
 public:
  explicit TDmxBackup(TDMXData* d) : d_(d) {
    if (d_) d_->BackItUp(0);
  }
  ~TDmxBackup() {
    if (d_ && !keep_) d_->RestoreBackUp(0);
  }
  TDmxBackup(const TDmxBackup&) = delete;
  TDmxBackup& operator=(const TDmxBackup&) = delete;
  void Keep() { keep_ = true; }
  void Restore() {
    if (d_ && !keep_) d_->RestoreBackUp(0);
    keep_ = true;
  }

 private:
  TDMXData* d_;
  bool keep_ = false;
};

}  // namespace

int ReturnTimePos(double rlz) {
  const std::int64_t ms = Round(rlz * 1000.0);
  for (int i = 0; i < static_cast<int>(kReturnTimesMs.size()); ++i)
    if (i != 2 && ms == kReturnTimesMs[static_cast<std::size_t>(i)]) return i;
  return 2;
}

double ReturnTimeSeconds(int pos) {
  if (pos < 0 || pos >= static_cast<int>(kReturnTimesMs.size())) return 1.0;
  return kReturnTimesMs[static_cast<std::size_t>(pos)] / 1000.0;
}

TOptionsPlace OptionsPlaceFromNumbers(int left, int top) {
  TOptionsPlace p;
  if (left == 0 && top == 0) return p;
  const bool right = left < 0, bottom = top < 0;
  p.anchor = bottom ? (right ? TOptionsPlace::BottomRight : TOptionsPlace::BottomLeft)
                    : (right ? TOptionsPlace::TopRight : TOptionsPlace::TopLeft);
  p.left = right ? -left : left;
  p.top = bottom ? -top : top;
  return p;
}

QString WeightingLetter(std::int32_t filter) {
  return filter == 1 ? QStringLiteral("A") : filter == 2 ? QStringLiteral("C") : QStringLiteral("Z");
}

std::vector<TOptionLocalIp> OptionLocalIps(const TIpHandling* list) {
  std::vector<TOptionLocalIp> ips;
  if (!list) return ips;
  for (int i = 0; i < list->GetNumIps(); ++i) ips.push_back({list->GetIp(i), list->GetInfo(i), list->GetIpState(i)});
  return ips;
}

// ---- Adapters ----

TDateTime TMainOptionenHost::CheckTsHost(const QString& host) { return m_.Network().CheckTsHost(host); }

bool TMainOptionenHost::RunCertificateDialog(TPoint at, QString& file, QString& password) {
  return m_.View().RunCertificateDialog(at, file, password);
}

TDateTime TMainOptionenHost::Now() { return vx::Now(); }

bool TMainDmxData::GetUseIt() const { return d_.GetUseIt(); }
void TMainDmxData::SetUseIt(bool on) { d_.SetUseIt(on); }
QString TMainDmxData::GetIp() const { return d_.GetIp(); }
bool TMainDmxData::SetIp(const QString& ip) { return d_.SetIp(ip); }
int TMainDmxData::GetNode() const { return d_.GetNode(); }
void TMainDmxData::SetNode(int v) { d_.SetNode(v); }
int TMainDmxData::GetSubNode() const { return d_.GetSubNode(); }
void TMainDmxData::SetSubNode(int v) { d_.SetSubNode(v); }
int TMainDmxData::GetUniverse() const { return d_.GetUniverse(); }
void TMainDmxData::SetUniverse(int v) { d_.SetUniverse(v); }
void TMainDmxData::GetDMXShow(bool& peak, bool& leq, bool& leqK) const { d_.GetDMXShow(peak, leq, leqK); }
void TMainDmxData::SetDMXShow(bool peak, bool leq, bool leqK) { d_.SetDMXShow(peak, leq, leqK); }
void TMainDmxData::BackItUp(int slot) { d_.BackItUp(slot); }
void TMainDmxData::RestoreBackUp(int slot) { d_.RestoreBackUp(slot); }

int TMainArtNetNodes::GetNumDevices() const { return a_.GetNumDevices(); }
QString TMainArtNetNodes::GetInfoById(int id) const { return a_.GetInfoById(id); }
QString TMainArtNetNodes::GetIpById(int id) const { return a_.GetIpById(id); }
std::uint16_t TMainArtNetNodes::GetAddress(int id) const { return a_.GetAddress(id); }
int TMainArtNetNodes::GetIdByAdr(int portAddress) const { return a_.GetIdByAdr(portAddress); }

TMainDmxHost::TMainDmxHost(TVXProMaster& m) : m_(m), dmx_(m.Network().DMXData()) {
  if (dmx_) data_.emplace(*dmx_);
  if (const TArtNetControl* a = m.Network().ArtNetControl()) nodes_.emplace(*a);
}

void TMainDmxHost::PostCommand(int code, int arg) { m_.Post(code, arg); }

bool TMainDmxHost::RunSceneEditor(int scene, TPoint at) {
  return dmx_ && m_.View().RunDmxSceneEditor(*dmx_, scene, at);
}

void TMainDmxHost::SetBusyCursor(bool busy) { m_.View().SetHourglass(busy); }

// ---- The round trip ----

void TVXProMaster::ShowOptionsDialog(int page, int left, int top) {
  ShowOptionsDialog(page, OptionsPlaceFromNumbers(left, top));
}

void TVXProMaster::ShowOptionsDialog(int page, const TOptionsPlace& place) {
  if (measurement_->GetMessungLaeuft()) return;
  TOptionsOpenGuard open(*this);
  // 1. The hourglass; the loudest-position search ends.
  open.Hourglass(true);
  if (TMainTestSignal* t = audio_->TestSignal()) t->EndFindPeak();
  // 2. The DMX scenes and addressing are kept for Cancel, and the lights go dark while the
  // options are edited.
  TDMXData* dmx = network_->DMXData();
  TDmxBackup dmxBackup(dmx);
  if (dmx) open.Blackout();
  // 3. The logo while the dialog is open.
  statusMessung = kStatusLogo;
  // 4-5. The model, filled in the dialog's order.
  TMainOptionenHost host(*this);
  TMainDmxHost dmxHost(*this);
  const TVXPreset preset = CurrentPreset();
  TvxpOptionenLogic o(&host, WeightingLetter(preset.messungen[0].Filter), WeightingLetter(preset.messungen[2].Filter),
                      OptionLocalIps(network_->IpHandling()), dmx ? &dmxHost : nullptr);
  TMainSettings& s = settings;
  o.SetLogoOnStop(s.bLogoOnStop);
  o.SelectReturnTimePos(ReturnTimePos(s.RLZ));
  o.SetPort(s.ipPort);
  o.SetBlinkMode(s.BlinkMode);
  for (int i = 0; i < 4; ++i) o.SetPrintColor(i, s.printColors[static_cast<std::size_t>(i)]);
  o.SetOWPrompt(s.OverWritePrompt);
  const std::array<std::int32_t, 4> slotValues{s.Oben, s.Mitte, s.UntenL, s.UntenR};
  for (int i = 0; i < 4; ++i)
    if (!o.SelectDisplayValue(i, slotValues[static_cast<std::size_t>(i)])) o.SelectDisplayPos(i, i);
  o.SetShowInfoOnClick(s.bShowWindowInfo);
  o.SetShowLeqBar(s.isShowProgress);
  o.SetUseSSL(s.doSSL);
  o.SetCertFile(s.theCertFile);
  o.SetBlockWin(s.BlockWinExit);
  o.SetAutoFn(s.DoAutoFileName);
  o.SetUseFn(s.DoFileName);
  o.fnl = s.sRecFileName;
  o.dnl = s.sRecDir;
  o.SetAutoStart(s.autoStart);
  o.SetReadOnly(s.makeReadOnly);
  o.SetClModes(s.clModePre, s.clModePost);
  o.SetClPreset(s.clModePreset);
  o.checkAutoStart();
  if (einstellDaten_) o.SetSaveInterval(einstellDaten_->GetDrawInterval());
  o.SetRecSliders(s.recVor, s.recNach, s.recMax);
  o.SetRecPeak(s.recRecordP);
  o.SetCheckKStart(s.checkKorrStart);
  o.SetCheckKSetup(s.checkKorrSetup);
  if (einstellDaten_) {
    o.SetMinKorrSpl(einstellDaten_->GetMinKorrSpl());
    o.SetMusikKorr(einstellDaten_->GetMusicKorr());
  }
  o.SetAllowCalc(s.AllowKorrCalc);
  o.SetAELimit(s.aeLimit);
  o.SetAEMode(s.aeMode);
  o.SetUseMyDocs(s.isUseMyDocuments);
  o.SetTsUse(s.tsUse);
  o.SetTsStartup(s.tsStartUp);
  o.SetTsStart(s.tsStart);
  o.SetTsEnd(s.tsEnd);
  o.SetTsHost(s.tsHost);
  o.Select_Window(page);
  // 6. Normal cursor; the dialog is modal.
  open.Hourglass(false);
  openOptions_ = &o;
  bool ok = false;
  try {
    ok = view_->ExecOptionsDialog(o, place);
  } catch (...) {
    openOptions_ = nullptr;
    throw;
  }
  openOptions_ = nullptr;
  if (ok) {
    // 7. Every value back, in the dialog's order.
    lastOptionID = o.GetSelectedWindowID();
    s.Oben = o.GetDisplayValue(0);
    s.Mitte = o.GetDisplayValue(1);
    s.UntenL = o.GetDisplayValue(2);
    s.UntenR = o.GetDisplayValue(3);
    s.bShowWindowInfo = o.GetShowInfoOnClick();
    s.isShowProgress = o.GetShowLeqBar();
    // A certificate file deleted meanwhile switches HTTPS off whatever the box shows.
    s.theCertFile = o.GetCertFile();
    s.doSSL = !s.theCertFile.isEmpty() && QFileInfo(s.theCertFile).isFile() && o.GetShowSSL();
    s.BlockWinExit = o.GetBlockWin();
    for (int i = 0; i < 4; ++i) s.printColors[static_cast<std::size_t>(i)] = o.GetPrintColor(i);
    s.autoStart = o.GetAutostart();
    s.makeReadOnly = o.GetReadOnly();
    if (einstellDaten_) einstellDaten_->SetMinKorrSpl(o.GetMinKorrSpl());
    s.clModePre = o.GetClModePre();
    s.clModePost = o.GetClModePost();
    s.clModePreset = o.GetClPreset();
    s.tsHost = o.GetTsHost();
    network_->SetTimeServerHost(s.tsHost);
    s.tsUse = o.GetTsUse();
    s.tsStartUp = o.GetTsStartup();
    s.tsStart = o.GetTsStart();
    s.tsEnd = o.GetTsEnd();
    s.RLZ = ReturnTimeSeconds(o.GetReturnTimePos());
    view_->ShowResetVuPeakItem(s.RLZ == 0.0);
    s.aeLimit = o.GetAELimit();
    s.aeMode = o.GetAEMode();
    s.DoAutoFileName = o.GetAutoFn();
    s.DoFileName = o.GetUseFn();
    s.sRecFileName = o.fnl;
    s.sRecDir = o.dnl;
    s.isUseMyDocuments = o.GetUseMyDocs();
    s.BlinkMode = o.GetBlinkMode();
    if (einstellDaten_) einstellDaten_->SetDrawInterval(o.GetSaveInterval());
    s.recVor = o.GetRecBefore();
    s.recNach = o.GetRecAfter();
    s.recMax = o.GetRecMax();
    s.recRecordP = o.GetRecPeak();
    s.checkKorrStart = o.GetCheckKStart();
    s.checkKorrSetup = o.GetCheckKSetup();
    s.OverWritePrompt = o.GetOWPrompt();
    if (einstellDaten_) einstellDaten_->SetMusicKorr(o.GetMusikKorr());
    s.ipPort = o.GetPort();
    if (TIpHandling* ips = network_->IpHandling())
      for (int i = 0; i < ips->GetNumIps(); ++i) ips->SetIpState(i, o.IsIpActive(i));
    s.AllowKorrCalc = o.GetAllowCalc();
    // The logo option and a confirmed certificate password before the options are stored, so
    // that the store never holds the new certificate with the old password. A password the
    // certificate dialog confirmed is stored whatever its length; without a confirmation the old
    // one stays.
    s.bLogoOnStop = o.GetLogoOnStop();
    if (o.SslPasswordConfirmed()) s.theKeyName = EncryptKeyPassword(o.GetSSLPW());
    if (optionsLoaded_) SaveOptions();
    QString failure;
    if (einstellDaten_ && !SaveDefaultMeasurement(failure)) {
      std::fprintf(stderr, "Vexlo: %s (%s)\n", qPrintable(folders.defaultDatenDatei), qPrintable(failure));
      view_->ShowMyMessage(GetUiText(kTextFileNotSaved).replace(QStringLiteral("%s"), folders.defaultDatenDatei),
                           GetUiText(kTextCaption), QString(), QString(), GetUiText(kTextOkay));
    }
    audio_->ResetLevelCalc();
    ApplySettings();
    dmxBackup.Keep();
  } else {
    // Cancel: the DMX data as before the dialog; nothing else changes.
    dmxBackup.Restore();
  }
  // 8-9. The setup mode returns to normal through the queue; Art-Net follows the use flag.
  open.EndBlackout();
  if (network_->GetDmxUseIt())
    network_->StartArtNet();
  else
    network_->StopArtNet();
  // 10. The displays' copy of the settings measurement; the top value displays are renewed.
  if (anzeigeDaten_ && einstellDaten_) einstellDaten_->CopyTo(*anzeigeDaten_);
  Post(kCmdTopDisplays, 3);
  // 12. The idle status.
  SetIdleStatus();
  open.Done();
}

}  // namespace vx
