#include "audio/uAudioControl.h"

#include <algorithm>
#include <cmath>

#include "audio/uTestSignal.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "platform/uRegistry.h"
#include "platform/uRound.h"

namespace vx {

namespace {

// Command codes this control posts to the main window.
constexpr int kCmdRepaintVu = 16;
constexpr int kCmdCheckCal = 15;
constexpr int kCmdRecheckCal = 27;
constexpr int kCmdSoundLabel = 31;
constexpr int kCmdValuesChanged = 45;

const QString kCrLf = QStringLiteral("\r\n");

void WriteIOStart(bool on) {
  TRegistry reg;
  if (reg.OpenKey(kRegistryKey, true)) reg.WriteBool(QStringLiteral("IOStart"), on);
}

}  // namespace

QString SampleRateErrorText(std::uint32_t rate) {
  return GetUiText(712) + QString::number(rate) + QStringLiteral(" ") + GetUiText(713) + kCrLf + GetUiText(714);
}

QString FallbackInputText(const QString& input) {
  return (GetUiLanguage() == kLangGerman ? QStringLiteral("Eingang jetzt: %1") : QStringLiteral("Input now: %1"))
      .arg(input);
}

TAudioControl::TAudioControl(IAudioHost& host, TAudioShared& audio) : host_(host), audio_(audio) {}

void TAudioControl::SetPath(TIOMode mode, IAudioPath* path) {
  if (mode >= 0 && mode < 3) paths_[static_cast<std::size_t>(mode)] = path;
}

IAudioPath* TAudioControl::Path(std::int32_t mode) const {
  return mode >= 0 && mode < 3 ? paths_[static_cast<std::size_t>(mode)] : nullptr;
}

bool TAudioControl::IsSupportedRate(std::int32_t ioMode, bool asio96, std::uint32_t rate) {
  if (rate == 48000) return true;
  return rate == 96000 && ioMode == ioAsio && asio96;
}

std::int32_t TAudioControl::ValidChannelMode(std::int32_t mode) {
  return mode == kChannelModeTwo ? kChannelModeTwo : kChannelModeOne;
}

// ---------------------------------------------------------------------------------------------
// Input

bool TAudioControl::StartAudioInput(std::int64_t /*deviceIndex*/, bool withOutput) {
  // A wave input past the device list (the device went away) becomes the first one that opens.
  if (settings_.waveID >= GetWaveInDeviceCount()) settings_.waveID = FirstUsableWaveInDevice();
  WriteIOStart(true);
  const bool measuring = host_.MessungLaeuft();
  // The write index runs on from where the last input left it, in a measurement or not: a
  // restart publishes no sample, so that nothing reads the old ring content as new samples (the
  // level meter, the engine) or takes the start for sound that arrives (the sound watch). Outside
  // a measurement the readers start afresh at that index below.
  if (!measuring) audio_.InitRecordingRing();
  // The weighting of the samples that follow owes nothing to those of the input before.
  audio_.rings.NoteInputStart();
  // ALSA and PulseAudio play at 48 kHz: a table made for JACK at 96 kHz is made again (JACK fits
  // it to the rate its server runs at when it starts).
  if (settings_.IOMode != ioAsio) FitNoiseBuffer(audio_, false);
  bool ok = false;
  std::intptr_t failure = 0;  // how the user is told of a start that failed (command 17); 0: not at all
  // Whatever the path gets to know of its device, a failure names the input that was chosen.
  currentDeviceName_ = ChosenInputName();
  fallbackUntried_ = false;
  if (IAudioPath* path = CurrentPath()) {
    TAudioStartArgs args;
    args.channelMode = ValidChannelMode(audio_.channelMode.load());
    args.withOutput = withOutput;
    const std::uint32_t told = host_.TimesTold();
    ok = path->StartInput(settings_, args);
    // A wave input without a device chosen has nothing that failed: its label asks for a device.
    if (!ok && !(settings_.IOMode == ioWave && settings_.waveID < 0)) failure = kInputStartFailed;
    if (!ok && settings_.IOMode == ioAsio) {
      // A JACK start that failed: the next start uses the first ALSA input that opens. With
      // none, JACK stays chosen and nothing else is passed off as the input.
      const int fallback = FirstUsableWaveInDevice();
      if (fallback >= 0) {
        settings_.IOMode = ioWave;
        settings_.waveID = fallback;
        failure = kInputResetToDefault;
        fallbackUntried_ = true;
      }
    }
    if (ok) {
      const std::uint32_t rate = path->SampleRate();
      if (!IsSupportedRate(settings_.IOMode, settings_.ASIO96, rate)) {
        // Levels and durations would be skewed by the rate ratio: the input is not measured at
        // all instead.
        path->StopInput(false);
        ok = false;
        host_.ShowAudioError(GetUiText(101), SampleRateErrorText(rate));
        failure = kInputStartFailed;
      } else {
        sampleRate_ = rate;
      }
    }
    // The path's own message said why; the one place still clears what was live.
    if (failure != 0 && host_.TimesTold() != told) failure = kInputStartFailedTold;
  }
  WriteIOStart(false);
  inputFailed_ = failure != 0;
  if (ok) ResumeTestSignal();
  if (!measuring) {
    host_.ResetLevelCalc();
    host_.ResetCalculation(GetTimeOffset());
  }
  if (failure != 0) host_.PostCommand(kCmdAudioFailure, failure);
  host_.PostCommand(kCmdRecheckCal, 0);
  host_.PostCommand(kCmdValuesChanged, 5);
  host_.PostCommand(kCmdSoundLabel, 0);
  host_.PostCommand(kCmdRepaintVu, 0);
  return ok;
}

void TAudioControl::StopAudioInput(bool reportErrors) {
  if (!IsInputRunning() && !IsOutputRunning()) return;
  host_.SetBusyCursor(true);
  soundLabel_ = GetUiText(24);
  host_.SetSoundLabel(soundLabel_);
  IAudioPath* path = CurrentPath();
  if (path) {
    path->StopInput(reportErrors);
  } else {
    ClearAudioStatus();
  }
  // The wave input's close also ends a test signal that plays.
  if (settings_.IOMode == ioWave && IsOutputRunning()) StopAudioOut();
  host_.ClearLiveValues();
  if (!host_.MessungLaeuft()) {
    host_.StopRecording();
    audio_.FreeRecordingRing();
  }
  soundLabel_ = GetUiText(25);
  host_.SetSoundLabel(soundLabel_);
  host_.SetBusyCursor(false);
}

void TAudioControl::StopFailedInput(bool reportErrors) {
  inputFailed_ = true;
  StopAudioInput(reportErrors);
}

void TAudioControl::SwitchInputMode(std::int32_t mode) {
  mode = ValidChannelMode(mode);
  if (mode > 1 && !HasReferenceInput()) mode = kChannelModeOne;
  if (mode == audio_.channelMode.load()) return;
  StopAudioInput(true);
  audio_.channelMode.store(mode);
  StartAudioInput(settings_.waveID, false);
  host_.RefreshVuMeter();
}

bool TAudioControl::RestartAudioWithOutput() {
  StopAudioInput(true);
  return StartAudioInput(settings_.waveID, true);
}

// ---------------------------------------------------------------------------------------------
// Queries

bool TAudioControl::HasReferenceInput() const {
  switch (settings_.IOMode) {
    case ioWave:
    case ioWas: return true;
    case ioAsio: return settings_.ASIOInputIDV >= 0 && settings_.ASIOInputIDV != settings_.ASIOInputID;
    default: return false;
  }
}

bool TAudioControl::IsRefRechts() const {
  if (audio_.channelMode.load() == kChannelModeOne) return true;
  switch (settings_.VUAssign) {
    case 1: return false;
    case 2: return true;
    case 3:
      if (settings_.IOMode == ioAsio) return settings_.ASIOInputID < settings_.ASIOInputIDV;
      if (settings_.IOMode == ioWas) return settings_.WasKanal;
      return settings_.Kanal;
    default: return true;
  }
}

bool TAudioControl::UseSecondIn() const {
  return audio_.channelMode.load() == kChannelModeTwo && host_.IsFindPeak() && host_.UseRefForLLF();
}

bool TAudioControl::IsWASAudio() const { return Path(ioWas) != nullptr && settings_.IOMode == ioWas; }

// ---------------------------------------------------------------------------------------------
// Descriptions

void TAudioControl::UpdateSoundLabel() {
  soundLabel_ = GetUiText(6);
  if (IsInputRunning()) soundLabel_ = DeviceDescription();
  host_.SetSoundLabel(soundLabel_);
  host_.PostCommand(kCmdCheckCal, 0);
}

QString TAudioControl::DeviceDescription() {
  IAudioPath* path = CurrentPath();
  const TAudioInputInfo info = path ? path->GetInInfo() : TAudioInputInfo{};
  switch (settings_.IOMode) {
    case ioWave: {
      if (settings_.waveID < 0) {
        host_.SetSoundCard(GetUiText(3));
        return GetUiText(3);
      }
      currentDeviceName_ = info.deviceName;
      QString s = info.deviceName + QStringLiteral(", ") + GetUiText(settings_.Kanal ? 0 : 1);
      if (settings_.HighRes) s += QStringLiteral(", 32Bit");
      if (settings_.isExt) s += QStringLiteral(", EXT");
      host_.SetSoundCard(s);
      return GetUiText(2) + s;
    }
    case ioAsio: {
      currentDeviceName_ = settings_.ASIODeviceName;
      const QString s = settings_.ASIODeviceName + GetUiText(4) + info.inputLabel;
      host_.SetSoundCard(s + QStringLiteral(" (") + GetUiText(332) + QStringLiteral(")"));
      QString d = GetUiText(715) + QStringLiteral(" ") + s;
      if (audio_.channelMode.load() == kChannelModeTwo) d += GetUiText(5) + info.refLabel;
      return d + QStringLiteral(".");
    }
    case ioWas: {
      QString s;
      if (info.id < 0) {
        s = GetUiText(6);
      } else {
        s = GetUiText(851) + QStringLiteral(": ") + info.deviceName;
        currentDeviceName_ = s;
        if (info.isMono) {
          s += QStringLiteral(" (mono)");
        } else {
          s += QStringLiteral(", ") + GetUiText(settings_.WasKanal ? 0 : 1);
        }
      }
      host_.SetSoundCard(s);
      return s;
    }
    default: return GetUiText(6);
  }
}

QString TAudioControl::ChosenInputName() const {
  switch (settings_.IOMode) {
    case ioWave: {
      // One read of the device list serves the check and the name.
      const QList<TWaveDevice> inputs = GetWaveDevices().inputs;
      return settings_.waveID >= 0 && settings_.waveID < inputs.size() ? inputs[static_cast<int>(settings_.waveID)].name
                                                                       : QString();
    }
    case ioAsio: return settings_.ASIODeviceName.isEmpty() ? settings_.ASIOGuid : settings_.ASIODeviceName;
    case ioWas: {
      QString name = settings_.wasIn;
      if (IAudioPath* path = Path(ioWas)) {
        for (const TAudioDeviceInfo& d : path->InputDevices())
          if (d.id == settings_.wasIn && !d.name.isEmpty()) name = d.name;
      }
      return name.isEmpty() ? GetUiText(851) : GetUiText(851) + QStringLiteral(": ") + name;
    }
    default: return QString();
  }
}

QString TAudioControl::AudioReportText() {
  QStringList lines;
  IAudioPath* path = CurrentPath();
  switch (settings_.IOMode) {
    case ioWave:
      lines << host_.GetSoundCard() << QString();
      lines << GetUiText(settings_.isExt ? 7 : 8);
      lines << GetUiText(settings_.HighRes ? 9 : 10);
      break;
    case ioAsio: {
      const TAudioInputInfo info = path ? path->GetInInfo() : TAudioInputInfo{};
      lines << QStringLiteral("ASIO-Audio: ") + settings_.ASIODeviceName;
      if (path && info.sampleRate > 0)
        lines << QStringLiteral("Sample rate: ") + QString::number(info.sampleRate / 1000.0) +
                     QStringLiteral(" kSamples/s ");
      lines << GetUiText(264) + info.inputLabel;
      if (audio_.channelMode.load() == kChannelModeTwo) lines << GetUiText(265) + info.refLabel;
      lines << QString();
      if (host_.MessungLaeuft()) {
        lines << GetUiText(12);
      } else {
        lines << GetUiText(13) << GetUiText(14);
      }
      break;
    }
    case ioWas: {
      const TAudioInputInfo info = path ? path->GetInInfo() : TAudioInputInfo{};
      lines << GetUiText(851);
      lines << info.deviceName + (info.isMono ? QStringLiteral(" (Mono)") : QString());
      const std::int32_t vol = path ? path->GetInVol() : kVolumeNotAvailable;
      // The markers for "muted" and "no volume" are not volumes: they are named, not printed as dB.
      if (vol == kVolumeMuted)
        lines << QStringLiteral("Vol: muted");
      else if (vol == kVolumeNotAvailable)
        lines << QStringLiteral("Vol: -");
      else
        lines << QStringLiteral("Vol: ") + QString::number(vol * 0.1, 'f', 1) + QStringLiteral("dB");
      lines << QString::number(info.bits) + QStringLiteral("Bits") +
                   (info.exclusive ? QStringLiteral(" (Exclusive Mode)") : QString());
      if (IsOutputRunning() && path) {
        const TAudioOutputInfo out = path->GetOutInfo();
        lines << QString() << GetUiText(326) << out.deviceName;
        lines << QString::number(out.bits) + QStringLiteral("Bits, Buffer: ") + QString::number(out.bufferFrames) +
                     QStringLiteral(" Samples");
      }
      break;
    }
    default: break;
  }
  const std::int32_t ncid = host_.NoCalReason();
  if (ncid > 0) {
    lines << QString() << QStringLiteral("NCID: ") + QStringLiteral("%1").arg(ncid, 4, 16, QLatin1Char('0')).toUpper();
  }
  return lines.join(kCrLf);
}

void TAudioControl::Soundkarten1Click() {
  QList<IAudioHost::InfoButton> buttons{{GetUiText(19), IAudioHost::kInfoButtonClose}};
  if (!host_.MessungLaeuft()) buttons.append({GetUiText(20), IAudioHost::kInfoButtonAudioSetup});
  host_.ShowInfoWindow(GetUiText(18), AudioReportText(), buttons, 15000, true);
}

void TAudioControl::aSelectSCExecute(IIOSelect& dlg) {
  if (host_.IsFindPeak()) host_.EndFindPeak();
  StopAudioInput(true);
  host_.CloseInfoWindow();
  const std::int32_t mode = audio_.channelMode.load();
  dlg.SetWaveChannel(settings_.Kanal, mode);
  dlg.SetWaveOption(settings_.HighRes, settings_.isExt);
  dlg.SetInputAssign(mode);
  dlg.SetWaveIDs(settings_.waveID, settings_.waveOutID);
  if (mode == kChannelModeOne) {
    dlg.SetWasAssignment({GetUiText(44), GetUiText(45)}, settings_.WasKanal ? 0 : 1);
  } else if (mode == kChannelModeTwo) {
    dlg.SetWasAssignment({GetUiText(42), GetUiText(43)}, settings_.WasKanal ? 0 : 1);
  } else {
    host_.ShowMessage(QStringLiteral("Invalid Mic Configuration, Id: ") + QString::number(mode),
                      QStringLiteral("Prepare Audio Setup"), GetUiText(1054));
  }
  dlg.SetAudioMode(settings_.IOMode);
  if (!dlg.SetAsioGuid(settings_.ASIOGuid) && !dlg.SelectAsioDevice(settings_.ASIODeviceName)) {
    if (dlg.SelectFirstAsioDevice()) settings_.ASIOInputID = 0;
  }
  dlg.SelectAsioInput(settings_.ASIOInputID);
  dlg.SetAsioOutId(settings_.ASIOOutputID);
  if (mode == kChannelModeTwo) dlg.SelectAsioInputV(settings_.ASIOInputIDV);
  dlg.CheckValues();
  dlg.SetAsioDetails(settings_.asioModeOne, settings_.asioReportAll, settings_.asioMaxBuffer, settings_.ASIO96);

  host_.HideEventLimitsBox();
  const bool confirmed = dlg.Execute();
  if (confirmed) {
    if (dlg.IsAsioDetails()) {
      settings_.asioModeOne = dlg.GetAsioModeOne();
      settings_.asioMaxBuffer = dlg.MaxAsioSize();
      settings_.asioReportAll = dlg.GetAsioReportAll();
    }
    settings_.IOMode = dlg.GetAudioMode();
    settings_.HighRes = dlg.GetWavewide();
    settings_.isExt = dlg.GetWaveExt();
    settings_.waveID = std::max<std::int64_t>(0, dlg.SelectedWaveIn());
    settings_.waveOutID = dlg.SelectedWaveOut() < 0 ? -1 : dlg.SelectedWaveOut();
    if (settings_.IOMode == ioAsio) {
      settings_.ASIO96 = dlg.GetAsio96();
      QString inText, refText;
      const std::int32_t in = dlg.SelectedAsioInput(&inText);
      const std::int32_t ref = mode == kChannelModeTwo ? dlg.SelectedAsioInputV(&refText) : 0;
      const QString device = dlg.SelectedAsioDevice();
      if (in < 0 || ref < 0 || device.isEmpty()) {
        settings_.ASIOInputID = -1;
        settings_.ASIODeviceName.clear();
        settings_.ASIOGuid.clear();
        settings_.ASIOOutputID = -1;
        settings_.ASIO96 = false;
        settings_.IOMode = ioWave;
        settings_.waveID = FirstUsableWaveInDevice();
        host_.ShowMessage(GetUiText(46) + kCrLf + kCrLf + GetUiText(47), device, GetUiText(1054));
      } else {
        settings_.ASIOInputID = in;
        currentInputName_ = inText;
        if (mode == kChannelModeTwo) settings_.ASIOInputIDV = ref;
        settings_.ASIOOutputID = dlg.GetAsioOutId();
        settings_.ASIODeviceName = device;
        currentDeviceName_ = device;
        settings_.ASIOGuid = dlg.GetAsioGuid();
      }
    }
  } else if (settings_.waveID < 0 || settings_.waveID >= GetWaveInDeviceCount()) {
    // Cancelled without a wave input: the first one that opens; with none (the dialog's list said
    // that no input device was found) no input runs.
    settings_.waveID = FirstUsableWaveInDevice();
  }
  settings_.Kanal = dlg.ZuordnungIndex() == 0;
  settings_.WasKanal = dlg.WasZuordnungIndex() == 0;
  if (settings_.IOMode == ioWas && Path(ioWas)) {
    const std::int32_t in = dlg.SelectedWasIn();
    IAudioPath* was = Path(ioWas);
    const QList<TAudioDeviceInfo> ins = was->InputDevices();
    if (in >= 0 && in < ins.size()) {
      settings_.wasIn = ins[in].id;
      const QList<TAudioDeviceInfo> outs = was->OutputDevices();
      const std::int32_t out = dlg.GetWasOutId();
      settings_.wasOut = out >= 0 && out < outs.size() ? outs[out].id : QString();
    } else if (confirmed) {
      settings_.wasIn.clear();
      settings_.wasOut.clear();
      settings_.IOMode = -1;  // no path starts
    }
    // Cancelled while the server lists nothing (it is away for the moment): the stored input
    // stays, and its start says whether it can run (unless it just failed: below).
  }
  host_.ShowEventLimitsBox();
  host_.PostCommand(25, 1);
  host_.DrawVuLabels();
  SaveAudioSettings();
  // A fall-back the user was told of (the settings reset to the default input after a JACK start
  // failed) has not been tried yet: a cancel keeps those settings, so it starts.
  if (confirmed || !inputFailed_ || fallbackUntried_) {
    StartAudioInput(settings_.waveID, false);
    return;
  }
  // Cancelled after the input failed: nothing changed, so the start that failed is not tried
  // again (it would fail and be told again). The input stays off and the window says so.
  host_.ClearLiveValues();
  host_.PostCommand(kCmdValuesChanged, 5);
  host_.PostCommand(kCmdSoundLabel, 0);
  host_.PostCommand(kCmdRepaintVu, 0);
}

// ---------------------------------------------------------------------------------------------
// Registry

void TAudioControl::SaveAudioSettings() {
  TRegistry reg;
  if (!reg.OpenKey(kRegistryKey, true)) return;
  reg.WriteString(QStringLiteral("WaveInName"), GetWaveInDeviceName(static_cast<int>(settings_.waveID)));
  reg.WriteString(QStringLiteral("WaveOutName"), GetWaveOutDeviceName(settings_.waveOutID));
  reg.WriteBool(QStringLiteral("SoundEXT"), settings_.isExt);
  reg.WriteBool(QStringLiteral("HighRes"), settings_.HighRes);
  reg.WriteInteger(QStringLiteral("IoMode"), settings_.IOMode);
  reg.WriteString(QStringLiteral("ASIODeviceName"), settings_.ASIODeviceName);
  reg.WriteString(QStringLiteral("ASIOGuid"), settings_.ASIOGuid);
  reg.WriteInteger(QStringLiteral("AsioInputID"), settings_.ASIOInputID);
  reg.WriteInteger(QStringLiteral("ASIOInputIDV"), settings_.ASIOInputIDV);
  reg.WriteInteger(QStringLiteral("ASIOOutputID"), settings_.ASIOOutputID);
  reg.WriteBool(QStringLiteral("ASIO96"), settings_.ASIO96);
  reg.WriteBool(QStringLiteral("Kanal"), settings_.Kanal);
  reg.WriteBool(QStringLiteral("WasKanal"), settings_.WasKanal);
  reg.WriteString(QStringLiteral("wasIn"), settings_.wasIn);
  reg.WriteString(QStringLiteral("wasOut"), settings_.wasOut);
  reg.WriteInteger(QStringLiteral("vuAssign"), settings_.VUAssign);
}

std::int32_t TAudioControl::LoadAudioSettings() {
  TRegistry reg;
  std::int32_t inputAssign = kChannelModeOne;
  if (!reg.OpenKeyReadOnly(kRegistryKey)) return inputAssign;
  const QString inName = reg.ReadString(QStringLiteral("WaveInName"), QString());
  if (reg.ValueExists(QStringLiteral("WaveInName"))) {
    settings_.waveID = FindWaveInDevice(inName);
    // A name that no device has (none was chosen, or the device is gone) stands for the first
    // input that opens; with none, for no device (the start asks for one).
    if (settings_.waveID >= 0 &&
        GetWaveInDeviceName(static_cast<int>(settings_.waveID)).compare(inName, Qt::CaseInsensitive) != 0)
      settings_.waveID = FirstUsableWaveInDevice();
  } else {
    settings_.waveID = reg.ReadInteger(QStringLiteral("WaveID"), -1);
  }
  const QString outName = reg.ReadString(QStringLiteral("WaveOutName"), QString());
  if (reg.ValueExists(QStringLiteral("WaveOutName"))) {
    // "No output" is stored as the name of no device; it stays no output instead of becoming
    // the first device of the list.
    const bool none = outName.trimmed().isEmpty() || outName == GetWaveOutDeviceName(-1);
    settings_.waveOutID = none ? -1 : FindWaveOutDevice(outName);
  } else {
    settings_.waveOutID = reg.ReadInteger(QStringLiteral("WaveOutID"), -1);
  }
  settings_.isExt = reg.ReadBool(QStringLiteral("SoundEXT"), true);
  settings_.HighRes = reg.ReadBool(QStringLiteral("HighRes"), true);
  settings_.IOMode = reg.ReadInteger(QStringLiteral("IoMode"), 0);
  settings_.ASIODeviceName = reg.ReadString(QStringLiteral("ASIODeviceName"), QString());
  settings_.ASIOGuid = reg.ReadString(QStringLiteral("ASIOGuid"), QString());
  if (settings_.ASIOGuid.isEmpty() && settings_.ASIODeviceName.size() > 3) {
    if (IAudioPath* asio = Path(ioAsio)) {
      for (const TAudioDeviceInfo& d : asio->InputDevices()) {
        if (d.name.compare(settings_.ASIODeviceName, Qt::CaseInsensitive) == 0) {
          settings_.ASIOGuid = d.id;
          break;
        }
      }
    }
  }
  settings_.ASIOInputID = reg.ReadInteger(QStringLiteral("AsioInputID"), 0);
  settings_.ASIOInputIDV = reg.ReadInteger(QStringLiteral("ASIOInputIDV"), 0);
  settings_.ASIOOutputID = reg.ReadInteger(QStringLiteral("ASIOOutputID"), 0);
  settings_.ASIO96 = reg.ReadBool(QStringLiteral("ASIO96"), false);
  settings_.Kanal = reg.ReadBool(QStringLiteral("Kanal"), false);
  settings_.WasKanal = reg.ReadBool(QStringLiteral("WasKanal"), false);
  settings_.wasIn = reg.ReadString(QStringLiteral("wasIn"), QString());
  settings_.wasOut = reg.ReadString(QStringLiteral("wasOut"), QString());
  inputAssign = ValidChannelMode(reg.ReadInteger(QStringLiteral("InputAssign"), kChannelModeOne));
  settings_.VUAssign = reg.ReadInteger(QStringLiteral("vuAssign"), 2);
  settings_.RLZ = reg.ReadFloat(QStringLiteral("RLZ"), 1.0);
  if (reg.ReadBool(QStringLiteral("IOStart"), false)) {
    // The last start never came back: begin with the wave input and no device.
    settings_.IOMode = ioWave;
    settings_.waveID = -1;
  }
  return inputAssign;
}

// ---------------------------------------------------------------------------------------------
// Test signal

std::int32_t TAudioControl::StartPinkNoise() {
  audio_.outputOn.store(false);
  if (settings_.IOMode != ioAsio) FitNoiseBuffer(audio_, false);  // ALSA and PulseAudio play at 48 kHz
  switch (settings_.IOMode) {
    case ioWave: {
      // No output device means no sound, never the system's default output.
      if (settings_.waveOutID < 0 || audio_.tadTable.size() < 2) return 2;
      IAudioPath* path = Path(ioWave);
      if (!path || !path->StartOutput(settings_)) return 2;
      outputMode_ = ioWave;
      return 0;
    }
    case ioAsio:
      if (!RestartAudioWithOutput()) return 2;
      outputMode_ = ioAsio;
      return 0;
    case ioWas: {
      IAudioPath* path = Path(ioWas);
      if (!path || settings_.wasOut.size() <= 2) {
        SetOutputRunning(false);
        return 2;
      }
      if (path->StartOutput(settings_)) {
        outputMode_ = ioWas;
        return 0;
      }
      host_.SpecialEvent(GetUiText(898));
      return 2;
    }
    default: return 2;
  }
}

void TAudioControl::StopAudioOut() {
  // The output that plays is stopped, even when the input mode changed since it started: the
  // path of the current mode may never have played it. A test signal that ended with its sound
  // server is not wanted any more either: no input start takes it up again.
  const std::int32_t mode = outputMode_ >= 0 ? outputMode_ : settings_.IOMode;
  outputMode_ = -1;
  if (!IsOutputRunning()) return;
  if (host_.GetStatusMessung() == 4) host_.SetStatusMessung(1);
  switch (mode) {
    case ioAsio: {
      const bool ran = IsInputRunning() && settings_.IOMode == ioAsio;
      if (IAudioPath* path = Path(ioAsio)) path->StopInput(true);
      SetOutputRunning(false);
      if (ran) StartAudioInput(settings_.waveID, false);
      break;
    }
    default:
      if (IAudioPath* path = Path(mode)) path->StopOutput();
      SetOutputRunning(false);
      break;
  }
}

void TAudioControl::ResumeTestSignal() {
  // The PulseAudio test signal ended with its server (the stream goes with the connection that
  // replaced it); the input started on the server that came back takes it up again, at its level
  // and as audible or muted as it was.
  if (outputMode_ != ioWas || settings_.IOMode != ioWas) return;
  IAudioPath* path = Path(ioWas);
  if (!path || path->OutputRunning()) return;
  if (!path->StartOutput(settings_)) {
    outputMode_ = -1;
    host_.SpecialEvent(GetUiText(898));
  }
}

void TAudioControl::SetLevel(double db) {
  {
    TLockGuard g(audio_.outputGainLock);
    outLevelDB_ = Round32(db);
    audio_.outputGain = std::pow(10.0, db / 20.0);
  }
  host_.PostCommand(kCmdRepaintVu, 0);
}

void TAudioControl::SetOutputOn(bool on) { audio_.outputOn.store(on); }

}  // namespace vx
