#include "mainwindow/uMainKorrWizard.h"

#include "audio/uAudioControl.h"
#include "audio/uWasIn.h"
#include "calibration/uKorrLocation.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "data/uDaten.h"
#include "engine/uAudioRings.h"
#include "engine/uCalcLimits.h"
#include "engine/uCalcer.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uEngineParams.h"
#include "mainwindow/uMainAudio.h"
#include "mainwindow/uMainTestSignal.h"
#include "mainwindow/uMainWeb.h"
#include "platform/uCommandBus.h"
#include "platform/uRound.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace vx {

namespace {
constexpr int kCmdCheckCal = 15;
constexpr int kCmdValuesChanged = 45;
constexpr int kTextImmission = 1069;
constexpr std::int32_t kKorrNone = 2;
constexpr std::int32_t kKorrDirect = 5;
constexpr int kIdMeasuringPosition = 8;
// While the wizard is open the short-term Leq is A-weighted over 10 s and the peak C-weighted
// over 125 ms.
constexpr std::int32_t kKorrLeqKurzFilter = 1, kKorrLeqKurzDauer = 10;
constexpr std::int32_t kKorrPeakFilter = 2, kKorrPeakWerte = 6000;

QString WizardFailedText() {
  return GetUiLanguage() == kLangGerman
             ? QStringLiteral("Der Assistent für die Korrekturfaktoren konnte nicht geöffnet werden.")
             : QStringLiteral("The correction-factor wizard could not be opened.");
}

// A factor as the wizard's fields show it: two decimals in the user's number format.
QString FactorField(double v) { return QLocale().toString(v, 'f', 2); }
}  // namespace

std::array<TImmissionMenuItem, 4> ImmissionMenu(bool show, TDateTime tA, TDateTime tC, TDateTime tZ,
                                                std::int32_t korrArt) {
  std::array<TImmissionMenuItem, 4> items;
  if (!show) return items;
  const std::vector<TImmissionItem> groups = ImmissionMenuItems(tA, tC, tZ);
  for (std::size_t i = 0; i < groups.size() && i < 3; ++i)
    items[i] = {true, GetUiText(kTextImmission) + groups[i].suffix, groups[i].tag};
  // The measuring position's item keeps its own caption.
  items[3] = {korrArt != kKorrNone, QString(), kIdMeasuringPosition};
  return items;
}

void TMainKorrWizard::SetCorrectionRunning(bool on) {
  if (!hKF_) return;
  m_.statusMessung = on ? kStatusCorrection : kStatusLogo;
}

void TMainKorrWizard::PostToWizard(int code, std::intptr_t arg) {
  if (hKF_ && wizardWindow_) PostCommand(wizardWindow_, code, arg);
}

void TMainKorrWizard::SetUpWizard(TaKorr& k, TDaten& d) {
  const int status = cal_.CalibrationStatusId();
  const bool canDual = AudioShared().channelMode.load() == kChannelModeTwo && (status == 1 || status == 3);
  k.SetMode(canDual, d.GetMinKorrSpl(), d.GetMusicKorr());
  k.SetEOrtText(d.GetKorrText(kIdMeasuringPosition));
  if (d.GetKorrArt() == kKorrDirect) k.SetDirectInfo(d.GetKorrText(1), d.GetKorrText(2), d.GetKorrText(4));
  k.SetKorrCalcText(d.GetKorrCalcText());
  k.SetKorrEText(d.GetKorrText(kIdMeasuringPosition));
  // A wizard left on its location list offers the method it chose; the settings keep theirs.
  k.SetCorrMode(m_.korrModeForNext >= 0 ? m_.korrModeForNext : d.GetKorrArt());
  const QString from = d.GetCopyKorFrom();
  k.SetCorrFileName(!from.isEmpty() && QFileInfo(from).isFile() ? from : m_.GetUserPath());
  k.UseIp(m_.bKorIpState);
}

int TMainKorrWizard::RunCorrectionWizard() {
  TDaten* d = m_.EinstellDaten();
  if (!d || hKF_) return 0;
  bool noWindow = false;
  const int result = Run(*d, noWindow);
  // Told once everything is back as it was.
  if (noWindow)
    m_.View().ShowMyMessage(WizardFailedText(), GetUiText(kTextCaption), QString(), QString(), GetUiText(kTextOkay));
  return result;
}

int TMainKorrWizard::Run(TDaten& daten, bool& noWindow) {
  TDaten* d = &daten;
  // A search of the loudest position ends first: it stops the test-signal output that the
  // wizard then starts muted.
  if (TMainTestSignal* t = m_.Audio().TestSignal()) t->EndFindPeak();
  m_.Audio().StartPinkNoise();
  m_.canSetForeGround = false;
  m_.Displays().SetEventLimitsBoxShown(false);
  TEngineParams& params = m_.EngineParams();
  std::array<TPresetMeasurement, 3> saved;
  for (int i = 0; i < 3; ++i) saved[static_cast<std::size_t>(i)] = params.PresetMeasurement(i);
  std::array<TPresetMeasurement, 3> korr = saved;
  korr[1].Filter = kKorrLeqKurzFilter;
  korr[1].Dauer = kKorrLeqKurzDauer;
  korr[2].Filter = kKorrPeakFilter;
  korr[2].Dauer = kKorrPeakWerte;
  params.SetCurrentPreset(korr);
  m_.settings.korrOn = true;
  m_.View().Repaint(TMainBox::pbVU);

  bool accepted = false;
  // Whatever happens from here on (no window, a failure while the results are taken), the wizard
  // goes, the definition in force comes back before the factors reach the offsets, and the test
  // signal, the run status and the calculation return to the idle main window's.
  struct TRestore {
    TMainKorrWizard& self;
    const std::array<TPresetMeasurement, 3>& saved;
    const bool& accepted;
    static void Step(const std::function<void()>& f) {
      try {
        f();
      } catch (const std::exception& e) {
        qWarning("correction wizard: %s", e.what());
      } catch (...) {
        qWarning("correction wizard: failure while restoring");
      }
    }
    ~TRestore() {
      TVXProMaster& m = self.m_;
      Step([&] {
        if (self.hKF_) m.bKorIpState = self.hKF_->GetUseIP();
      });
      // The web threads read only the published state: it goes before the wizard does.
      Step([&] { m.korrWeb->Clear(); });
      self.wizardWindow_ = 0;
      Step([&] { self.hKF_.reset(); });
      Step([&] { self.host_.reset(); });
      Step([&] { m.Displays().SetEventLimitsBoxShown(true); });
      Step([&] { m.View().BringToFront(false); });
      Step([&] { m.EngineParams().SetCurrentPreset(saved); });
      // The factors reach the offsets with the definition in force, then the status line and the
      // default measurement file (a failed save is told).
      if (accepted) {
        Step([&] { self.cal_.ApplyCalibration(); });
        Step([&] { self.cal_.ShowCorrectionStatus(); });
        Step([&] { self.cal_.SaveDefaultMeasurementNow(); });
      }
      Step([&] { m.Post(kCmdValuesChanged, 3); });
      Step([&] { self.cal_.ResetCalculationNow(); });
      m.settings.korrOn = false;
      Step([&] { m.SetIdleStatus(); });
      Step([&] { m.Audio().StopAudioOut(); });
      Step([&] { m.Post(kCmdCheckCal, 0); });
      m.canSetForeGround = true;
    }
  } restore{*this, saved, accepted};

  if (!cal_.KorrWizardWindowsPresent()) return 0;
  host_ = std::make_unique<TMainKorrHost>(m_, dynamic_cast<TMainAudio*>(&m_.Audio()), &cal_);
  hKF_ = std::make_unique<TaKorr>(*host_, QtKorrTimers());
  SetUpWizard(*hKF_, *d);
  cal_.ResetCalculationNow();

  TKorrWizardRun run;
  run.logic = hKF_.get();
  run.edit1 = FactorField(d->GetKorr(1));
  run.edit2 = FactorField(d->GetKorr(2));
  run.edRFlat = FactorField(d->GetKorr(4));
  run.web = m_.korrWeb;
  run.opened = [this](WindowHandle h) {
    wizardWindow_ = h;
    m_.Web().SetKorrTarget(h);
  };
  run.closing = [this] {
    // The web threads stop posting to the window and reading its state before it goes.
    m_.Web().SetKorrTarget(0);
    m_.korrWeb->Clear();
    wizardWindow_ = 0;
  };
  const int result = cal_.RunKorrWizardWindow(run);
  if (result < 0) {
    noWindow = true;
    return 0;
  }
  if (result == 1) {
    hKF_->SetKorrResults(*d);
    m_.korrModeForNext = -1;
    accepted = true;
    return 1;
  }
  const int m = hKF_->GetCancelMode();
  if (m != -1) m_.korrModeForNext = m;
  return 2;
}

// The test signal can play only while its output runs, whatever output device the input uses.
bool TMainKorrHost::IsOutputRunning() { return vx::IsOutputRunning(); }

// The PulseAudio stream of the signal ended before code 78 reached the main window.
bool TMainKorrHost::TestSignalLost() {
  const TWasPath* was = audio_ ? audio_->WasPath() : nullptr;
  return was && was->OutputLost();
}

bool TMainKorrHost::IsWASAudio() { return audio_ && audio_->Control().IsWASAudio(); }

std::int32_t TMainKorrHost::GetInVol() {
  IAudioPath* p = IsWASAudio() ? audio_->Control().CurrentPath() : nullptr;
  return p ? p->GetInVol() : kVolumeNotAvailable;
}

std::int32_t TMainKorrHost::GetOutVol() {
  IAudioPath* p = IsWASAudio() ? audio_->Control().CurrentPath() : nullptr;
  return p ? p->GetOutVol() : kVolumeNotAvailable;
}

void TMainKorrHost::StartGetKorr() {
  if (TCalcer* c = m_.Calcer()) c->Core().Limits().StartGetKorr();
}

void TMainKorrHost::StopGetKorr(double& a, double& c, double& z) {
  a = c = z = 0.0;
  if (TCalcer* calc = m_.Calcer()) calc->Core().Limits().StopGetKorr(a, c, z);
}

bool TMainKorrHost::GetKorrVal(double& a, double& c, double& z) {
  a = c = z = 0.0;
  TCalcer* calc = m_.Calcer();
  return calc && calc->Core().Limits().GetKorrVal(a, c, z);
}

void TMainKorrHost::GetKorrVgl(double& a, double& c, double& z) {
  a = c = z = 0.0;
  if (TCalcer* calc = m_.Calcer()) calc->Core().Limits().GetKorrVgl(a, c, z);
}

double TMainKorrHost::GetRMSSlow(bool second) { return m_.EngineParams().GetRMSSlow(second); }

void TMainKorrHost::PostToMain(int code, std::intptr_t arg) { m_.Post(code, arg); }

// On the main thread a sent command is the dispatcher's direct call.
void TMainKorrHost::SendToMain(int code, std::intptr_t arg) { m_.WndProc(WM_VX_COMMAND, code, arg); }

bool TMainKorrHost::PostingEnabled() { return m_.PostingFlag().load(); }

int TMainKorrHost::ShowMyMessage(const QString& text, const QString& header, const QString& left,
                                 const QString& right) {
  return m_.View().ShowMyMessage(text, header, left, QString(), right);
}

void TMainKorrHost::SetBusyCursor(bool on) { m_.View().SetHourglass(on); }

double TMainKorrHost::GetCalVal() {
  TDaten* d = m_.EinstellDaten();
  return d ? d->GetCalVal() : 0.0;
}

double TMainKorrHost::GetVMicCalVal() {
  TDaten* d = m_.EinstellDaten();
  return d ? d->GetVMicCalVal() : 0.0;
}

QString TMainKorrHost::GetKorrTextA() {
  TDaten* d = m_.EinstellDaten();
  return d ? d->GetKorrText(1) : QString();
}

bool TMainKorrHost::AllowKorrCalc() { return m_.settings.AllowKorrCalc; }

TKorrLocation* TMainKorrHost::Locations() { return cal_ ? cal_->KorrLocationsObject() : nullptr; }

TDateTime TMainKorrHost::Now() { return vx::Now(); }

QString TMainKorrHost::GetTreeBasePath() { return m_.GetTreeBasePath(); }

// The main window's address list: the addresses enabled for the web server.
int TMainKorrHost::NumActiveAddresses() { return m_.Network().GetNumActive(); }

std::shared_ptr<TKorrWebState> TMainKorrHost::KorrWeb() { return m_.korrWeb; }

}  // namespace vx
