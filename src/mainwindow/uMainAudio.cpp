#include "mainwindow/uMainAudio.h"

#include "calibration/uApplyCalibration.h"

#include <chrono>
#include <cmath>

#include "audio/uAlsaWave.h"
#include "audio/uAsio.h"
#include "audio/uAsioIn.h"
#include "audio/uTestSignal.h"
#include "audio/uWasIn.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "engine/uCalcer.h"
#include "mainwindow/VXProMain.h"
#include "platform/uCommandBus.h"
#include "platform/uRegistry.h"

namespace vx {

namespace {
constexpr int kCmdVuLayout = 25;
constexpr int kCmdRepaintVu = 16;
constexpr int kCmdValuesChanged = 45;
const QString kCrLf = QStringLiteral("\r\n");
// How long a restart waits for a JACK server that went away: tries every 500 ms.
constexpr int kServerWaitTries = 20;

double Db(double linear) { return linear > 0.0 ? 20.0 * std::log10(linear) : TMainLevels::kNoLevel; }
}  // namespace

TMainAudio::TMainAudio(TVXProMaster& logic, TMainAudioPaths paths) : logic_(logic), control_(*this) {
  if (paths.alsa) {
    wave_ = std::make_unique<TAlsaWavePath>(*this);
    control_.SetPath(ioWave, wave_.get());
  }
  if (paths.jack) {
    asio_ = std::make_unique<TAsioPath>(*this);
    control_.SetPath(ioAsio, asio_.get());
  }
  if (paths.pulse) {
    was_ = std::make_unique<TWasPath>(*this);
    control_.SetPath(ioWas, was_.get());
  }
  // No microphone assignment until the settings are read: the stored one then differs from it
  // and its switch starts the input.
  AudioShared().channelMode.store(0);
  logic_.SetAudio(this);
  logic_.Factory().vuThread = [this]() { return TWorkerThreads::MakeVuThread(*this); };
  logic_.EngineParams().SetUseSecondIn([this] { return UseSecondIn(); });
  soundTimer_.setInterval(TSoundWatch::kLookMs);
  QObject::connect(&soundTimer_, &QTimer::timeout, [this] { WatchSound(); });
  soundTimer_.start();
}

TMainAudio::~TMainAudio() {
  soundTimer_.stop();
  serverWait_.reset();
  // The paths' capture threads and callbacks end before the paths and this host go.
  control_.StopAudioOut();
  control_.StopAudioInput(false);
  was_.reset();
  asio_.reset();
  wave_.reset();
  if (&logic_.Audio() == this) logic_.SetAudio(nullptr);
  logic_.EngineParams().SetUseSecondIn({});
}

// ---------------------------------------------------------------------------------------------
// Levels

TMainLevels TMainAudio::Levels() {
  TMainLevels l;
  TEngineParams& p = logic_.EngineParams();
  {
    TLockGuard g(logic_.LevelLock());
    if (p.cachedLeqK != 0.0) l.leqK = p.cachedLeqK;
    if (p.cachedLeq != 0.0) l.leq = p.cachedLeq;
    l.peak = p.cachedPeak1 > 0.0 ? Db(p.cachedPeak1) + p.GetKorr(2) : TMainLevels::kNoLevel;
  }
  if (TWorkerThreads* w = logic_.WorkerThreads(); w && IsInputRunning() && !SoundMissing()) {
    if (TVuThread* vu = w->VuThread()) {
      double peak1 = 0, peak2 = 0, rms1 = 0, rms2 = 0;
      vu->getLevels(peak1, peak2, rms1, rms2);
      l.vuRms = Db(rms1);
      l.vuPeak = Db(peak1);
    }
  }
  return l;
}

QString TMainAudio::LevelReportLine() {
  const TMainLevels l = Levels();
  return QStringLiteral("VEXLO_LEVELS %1 %2 %3 %4 %5")
      .arg(l.leqK, 0, 'f', 2)
      .arg(l.leq, 0, 'f', 2)
      .arg(l.peak, 0, 'f', 2)
      .arg(l.vuRms, 0, 'f', 2)
      .arg(l.vuPeak, 0, 'f', 2);
}

// ---------------------------------------------------------------------------------------------
// IAudio

bool TMainAudio::CreateWasAudio() { return was_ && was_->Available(); }

void TMainAudio::FreeWasAudio() {
  // The path stays (the control may still name it); only what runs on it ends.
  if (control_.Settings().IOMode == ioWas) control_.StopAudioInput(false);
}

void TMainAudio::StopRecording() { logic_.Measurement().StopRecording(); }

void TMainAudio::FreeAsioDriver() {
  if (control_.Settings().IOMode == ioAsio) control_.StopAudioInput(false);
}

void TMainAudio::MakeNoiseBuffer() {
  const TAudioSettings& s = control_.Settings();
  vx::MakeNoiseBuffer(AudioShared(), s.IOMode == ioAsio && s.ASIO96);
}

bool TMainAudio::IsWaveInputOpen() { return wave_ && wave_->InputRunning(); }

bool TMainAudio::EndLostTestSignal() { return was_ && was_->EndLostOutput(); }

bool TMainAudio::WasCaptureLost() { return was_ && was_->InputRunning() && was_->Audio().CaptureLost(); }

void TMainAudio::SwitchInputMode(std::int32_t mode) {
  control_.SwitchInputMode(mode);
  logic_.settings.InputAssign = control_.ChannelMode();
}

int TMainAudio::GetWaveInDeviceCount() { return vx::GetWaveInDeviceCount(); }

std::vector<std::pair<QString, QString>> TMainAudio::GetAsioDriverList() {
  std::vector<std::pair<QString, QString>> list;
  if (!asio_) return list;
  for (const TAsioDriverDesc& d : ListAsioDrivers()) list.emplace_back(d.name, d.id);
  return list;
}

void TMainAudio::LoadAudioSettings(TMainSettings& s) {
  const std::int32_t assign = control_.LoadAudioSettings();
  TAudioSettings& a = control_.Settings();
  // The release time of the level meter is an option, read before the settings.
  a.RLZ = s.RLZ;
  rlz_.store(s.RLZ);
  s.waveID = static_cast<std::int32_t>(a.waveID);
  s.WaveDeviceName = a.waveID >= 0 ? vx::GetWaveInDeviceName(static_cast<int>(a.waveID)) : QString();
  s.waveOutID = a.waveOutID;
  s.isExt = a.isExt;
  s.HighRes = a.HighRes;
  s.IOMode = a.IOMode;
  s.ASIODeviceName = a.ASIODeviceName;
  s.AsioGuid = a.ASIOGuid;
  s.ASIOInputID = a.ASIOInputID;
  s.ASIOInputIDV = a.ASIOInputIDV;
  s.ASIOOutputID = a.ASIOOutputID;
  s.Kanal = a.Kanal;
  s.WasKanal = a.WasKanal;
  s.wasIn = a.wasIn;
  s.wasOut = a.wasOut;
  s.VUAssign = a.VUAssign;
  s.InputAssign = assign;
  // The JACK details are options of the settings loader; the control starts the path with them.
  a.asioMaxBuffer = s.amb > 0 ? s.amb : 1024;
  a.asioModeOne = s.cbm1;
  a.asioReportAll = s.arar;
}

void TMainAudio::SelectSC(IIOSelect& dialog) {
  testSignal_.EndFindPeak();
  control_.aSelectSCExecute(dialog);
  // The dialog's JACK details go back into the options and into the store at once.
  const TAudioSettings& a = control_.Settings();
  TMainSettings& s = logic_.settings;
  s.amb = a.asioMaxBuffer;
  s.cbm1 = a.asioModeOne;
  s.arar = a.asioReportAll;
  s.asio96 = a.ASIO96;
  TRegistry reg;
  if (reg.OpenKey(kRegistryKey, true)) {
    reg.WriteInteger(QStringLiteral("amb"), s.amb);
    reg.WriteBool(QStringLiteral("cbm1"), s.cbm1);
    reg.WriteBool(QStringLiteral("arar"), s.arar);
    reg.WriteBool(QStringLiteral("asio96"), s.asio96);
  }
}

// ---------------------------------------------------------------------------------------------
// JACK's reset requests and rate changes

void TMainAudio::StopAudioOnRateChange() {
  control_.StopAudioInput(true);
  const std::uint32_t rate = asio_ ? asio_->ChangedRate() : 0;
  if (rate > 0) ShowMessage(SampleRateErrorText(rate), GetUiText(101), GetUiText(1054));
}

void TMainAudio::ResetASIODriver(std::intptr_t selector) {
  if (!asio_ || !asio_->Driver()) return;
  TAudioSettings& s = control_.Settings();
  // A request that meets a server that ended (its shutdown notice may come later) is that end.
  if (selector == kAsioServerShutdown || asio_->Driver()->ServerGone()) {
    // The server went away: the input stops; it starts again as soon as the server is back.
    if (MessungLaeuft())
      logic_.Measurement().SpecialEvent(QStringLiteral("JACK Reset by Server ") + QString::number(kAsioServerShutdown),
                                        false, true);
    control_.StopAudioInput(false);
    asio_->StopInput(false);  // the client of the server that went away is closed
    serverWaitTries_ = 0;
    if (!serverWait_) {
      serverWait_ = std::make_unique<QTimer>();
      serverWait_->setInterval(500);
      QObject::connect(serverWait_.get(), &QTimer::timeout, [this] { WaitForServer(); });
    }
    serverWait_->start();
    return;
  }
  double rate = 0;
  const bool ok = asio_->Driver()->GetSampleRate(rate) == ASE_OK && rate > 42000.0;
  if (!ok) {
    PostCommand(kCmdAudioFailure, kAudioFailureDeviceLost);
    return;
  }
  if (!IsInputRunning()) return;
  const QString device = s.ASIODeviceName.isEmpty() ? s.ASIOGuid : s.ASIODeviceName;
  if (selector == kAsioResetRequest) {
    int minSize = 0, maxSize = 0, preferred = 0, granularity = 0;
    asio_->Driver()->GetBufferSize(minSize, maxSize, preferred, granularity);
    if (preferred == asio_->BufferSize()) {
      asio_->SoftRestart();
      if (s.asioReportAll)
        logic_.Measurement().SpecialEvent(
            device + kCrLf + QStringLiteral("JACK Reset Request ") + QString::number(selector), false, true);
    } else {
      const bool withOutput = IsOutputRunning();
      control_.StopAudioInput(true);
      control_.StartAudioInput(s.waveID, withOutput);
      logic_.Measurement().SpecialEvent(
          device + kCrLf + QStringLiteral("JACK Buffer Size Changed to: ") + QString::number(preferred), false, true);
    }
    return;
  }
  if (MessungLaeuft() && logic_.MessDaten())
    logic_.Measurement().SpecialEvent(QStringLiteral("JACK Reset by Server ") + QString::number(selector), false, true);
  control_.StopAudioInput(true);
  control_.StartAudioInput(s.waveID, false);
}

void TMainAudio::WaitForServer() {
  const TAudioSettings& s = control_.Settings();
  const QString id = s.ASIOGuid.isEmpty() ? s.ASIODeviceName : s.ASIOGuid;
  bool back = false;
  for (const TAsioDriverDesc& d : ListAsioDrivers()) back = back || d.id == id;
  if (back && s.IOMode == ioAsio && !IsInputRunning()) {
    serverWait_->stop();
    control_.StartAudioInput(s.waveID, false);
    return;
  }
  if (IsInputRunning() || s.IOMode != ioAsio) {
    serverWait_->stop();  // started otherwise meanwhile (the audio dialog)
    return;
  }
  if (++serverWaitTries_ >= kServerWaitTries) {
    serverWait_->stop();
    PostCommand(kCmdAudioFailure, kAudioFailureDeviceLost);
  }
}

// ---------------------------------------------------------------------------------------------
// IAudioHost

bool TMainAudio::MessungLaeuft() const { return logic_.GetMessungLaeuft(); }

std::int32_t TMainAudio::GetStatusMessung() const { return logic_.statusMessung; }

void TMainAudio::SetStatusMessung(std::int32_t status) { logic_.statusMessung = status; }

void TMainAudio::PostCommand(int code, std::intptr_t arg) { logic_.Post(code, arg); }

void TMainAudio::PostMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) {
  if (logic_.hMain()) PostMessageTo(logic_.hMain(), msg, wParam, lParam);
}

void TMainAudio::ShowAudioError(const QString& step, const QString& text) {
  ++timesTold_;
  logic_.View().ShowMyMessage(text, step, QString(), QString(), GetUiText(kTextOkay));
}

void TMainAudio::SpecialEvent(const QString& text) { logic_.Measurement().SpecialEvent(text, true, true); }

void TMainAudio::SetSoundCard(const QString& text) {
  if (TDaten* d = logic_.EinstellDaten()) d->SetSoundCard(text);
}

QString TMainAudio::GetSoundCard() const {
  const TDaten* d = logic_.EinstellDaten();
  return d ? d->GetSoundCard() : QString();
}

void TMainAudio::ResetLevelCalc() {
  // The release time may have changed with the options since the last reset.
  rlz_.store(logic_.settings.RLZ);
  control_.Settings().RLZ = logic_.settings.RLZ;
  if (TWorkerThreads* w = logic_.WorkerThreads())
    if (TVuThread* vu = w->VuThread()) vu->resetLevelCalc();
}

void TMainAudio::ClearLiveValues() {
  // Only while the window runs: at its end nothing is shown any more.
  if (!logic_.PostingFlag().load()) return;
  logic_.EngineParams().ClearLiveLevels();
  logic_.Displays().ForgetLiveValues();
  ResetLevelCalc();
  logic_.Post(kCmdValuesChanged, 15);
  logic_.Post(kCmdRepaintVu, 0);
}

void TMainAudio::WatchSound() {
  // Only while the window runs: at its end nothing is shown any more.
  if (!logic_.PostingFlag().load()) return;
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  switch (soundWatch_.Look(IsInputRunning(), AudioShared().rings.GetWriteCount(), now)) {
    case TSoundWatch::TChange::Stalled:
      // The input runs, but nothing arrives: no level stays, and the label says why.
      ClearLiveValues();
      SetSoundLabel(GetUiText(kTextAudioNotRunning));
      break;
    case TSoundWatch::TChange::Lost:
      // The input stopped, however it stopped (a server that died stops it from its callback).
      ClearLiveValues();
      UpdateSoundLabel();
      break;
    case TSoundWatch::TChange::Back: UpdateSoundLabel(); break;
    case TSoundWatch::TChange::None: break;
  }
}

QString TMainAudio::NoSoundText() const {
  if (SoundMissing()) return GetUiText(kTextAudioNotRunning);
  // An input that is off (never started, failed, or cancelled after a failure) is said so as well.
  return IsInputRunning() ? QString() : soundLabel_;
}

void TMainAudio::ResetCalculation(std::int64_t offsetMs) {
  if (TCalcer* calc = logic_.Calcer()) calc->ResetCalculation(offsetMs);
}

void TMainAudio::RefreshVuMeter() { logic_.Post(kCmdVuLayout, 1); }
void TMainAudio::HideEventLimitsBox() { logic_.Displays().SetEventLimitsBoxShown(false); }
void TMainAudio::ShowEventLimitsBox() { logic_.Displays().SetEventLimitsBoxShown(true); }

void TMainAudio::SetSoundLabel(const QString& text) {
  soundLabel_ = text;
  logic_.View().Repaint(TMainBox::pbStatus);
}

void TMainAudio::SetBusyCursor(bool busy) { logic_.View().SetHourglass(busy); }

void TMainAudio::ShowInfoWindow(const QString& header, const QString& text, const QList<InfoButton>& buttons,
                                std::int32_t closeAfterMs, bool atMouse) {
  ++timesTold_;
  // The main window's info window has a right-hand (first) and a left-hand (second) button; each
  // posts its own code, which the main window acts on.
  const QString right = buttons.size() > 0 ? buttons[0].text : QString();
  const QString left = buttons.size() > 1 ? buttons[1].text : QString();
  const std::int32_t rightCode = buttons.size() > 0 ? buttons[0].code : kInfoButtonClose;
  const std::int32_t leftCode = buttons.size() > 1 ? buttons[1].code : kInfoButtonClose;
  // Centred on the mouse (mode 1) or, at (-1, -1), in the middle of the work area.
  int x = -1, y = -1;
  if (atMouse) logic_.View().MousePosition(x, y);
  logic_.View().ShowInfoWindowCodes(x, y, header, text, closeAfterMs, left, leftCode, right, rightCode,
                                    kInfoButtonClose, -1, 1, true);
}

void TMainAudio::CloseInfoWindow() { logic_.View().CloseInfoWindow(); }

void TMainAudio::ShowMessage(const QString& text, const QString& header, const QString& button) {
  ++timesTold_;
  logic_.View().ShowMyMessage(text, header, QString(), QString(), button);
}

// ---------------------------------------------------------------------------------------------
// IVuHost

bool TMainAudio::UseSecondIn() const {
  // The same rule as the control's, from values the engine threads may read at any time.
  return control_.ChannelMode() == kChannelModeTwo && findPeak_.load() && useRefForLLF_.load();
}

bool TMainAudio::PostingAllowed() const { return logic_.PostingFlag().load(); }

bool TMainAudio::KnownInputVolume(std::int32_t& vol) {
  if (!control_.IsWASAudio() || !was_) return false;
  vol = was_->KnownInVol();
  return true;
}

void TMainAudio::GetCalInputState(TCalInputState& in) {
  const TAudioSettings& s = control_.Settings();
  in.ioMode = s.IOMode;
  in.waveDeviceId = static_cast<int>(s.waveID);
  in.waveChannelFlag = s.Kanal;
  in.asioInputId = s.ASIOInputID;
  in.asioInputIdV = control_.ChannelMode() == kChannelModeTwo ? s.ASIOInputIDV : -1;
  in.asioInputLabel = s.ASIODeviceName + QLatin1Char(':') + QString::number(s.ASIOInputID);
  in.asioGuid = QUuid::fromString(s.ASIOGuid);
  in.hasCoreAudio = was_ && was_->Available();
  in.wasChannelFlag = s.WasKanal;
  in.wasDeviceId = s.wasIn;
  std::int32_t vol = kUnknownVolume;
  in.wasVolume = KnownInputVolume(vol) ? vol : kUnknownVolume;
}

}  // namespace vx
