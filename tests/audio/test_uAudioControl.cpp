// The audio input control: restarts during a measurement through a real ALSA device, and its
// rules (channel modes, failed starts, refused sample rates, the test signal's "no output",
// registry values, device descriptions) with a path that records what it is asked.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "audio/uAudioControl.h"
#include "audio/uTestSignal.h"
#include "common/uMainStrings.h"
#include "engine/uCalcCore.h"
#include "platform/uRegistry.h"
#include "support/AlsaCaptureRig.h"
#include "support/PrintQString.h"
#include "support/TempRegistry.h"

using namespace vx;
using namespace vxtest;
using vx::test::TempRegistry;

namespace {

const double F = ComputeLeqFactor();

class FakePath : public IAudioPath {
 public:
  explicit FakePath(TIOMode mode) : mode_(mode) {}
  TIOMode Mode() const override { return mode_; }
  bool StartInput(const TAudioSettings&, const TAudioStartArgs& a) override {
    ++starts;
    lastArgs = a;
    running = startResult;
    if (running) SetInputRunning(true);
    return startResult;
  }
  void StopInput(bool) override {
    ++stops;
    running = false;
    SetInputRunning(false);
  }
  bool InputRunning() const override { return running; }
  std::uint32_t SampleRate() const override { return running ? rate : 0; }
  TAudioInputInfo GetInInfo() const override { return info; }
  std::int32_t GetInVol() const override { return inVol; }
  QList<TAudioDeviceInfo> InputDevices() override { return devices; }
  QList<TAudioDeviceInfo> OutputDevices() override { return {}; }
  bool StartOutput(const TAudioSettings&) override {
    ++outputStarts;
    outputRunning = outputResult;
    return outputResult;
  }
  void StopOutput() override { outputRunning = false; }
  bool OutputRunning() const override { return outputRunning; }
  QString ErrorText() const override { return {}; }

  bool startResult = true;
  bool outputResult = false, outputRunning = false;
  std::uint32_t rate = 48000;
  bool running = false;
  int starts = 0, stops = 0, outputStarts = 0;
  TAudioStartArgs lastArgs;
  TAudioInputInfo info;
  std::int32_t inVol = kVolumeNotAvailable;
  QList<TAudioDeviceInfo> devices;

 private:
  TIOMode mode_;
};

struct FakeRig {
  AudioTestHost host;
  std::unique_ptr<TAudioShared> audio = std::make_unique<TAudioShared>();
  TAudioControl control{host, *audio};
  FakePath wave{ioWave}, asio{ioAsio}, was{ioWas};
  FakeRig() {
    ClearAudioStatus();
    control.SetPath(ioWave, &wave);
    control.SetPath(ioAsio, &asio);
    control.SetPath(ioWas, &was);
  }
  ~FakeRig() { ClearAudioStatus(); }
};

}  // namespace

TEST(AudioControl, RestartDuringAMeasurementCountsEverySamplePlayedOnce) {
  // Sound A, a restart of the input while the measurement runs, sound B: the measurement's Leq
  // is the energy mean of A and B as played, each sample counted once, and the recording ring
  // stays. (Were the write index set back to 0, the engine would read most of the 15-s ring a
  // second time.)
  AlsaCaptureRig rig;
  ASSERT_TRUE(rig.Start(1, true, true));
  TCalcHostDefaults calcHost;
  calcHost.filters[0] = calcHost.filters[1] = calcHost.filters[2] = 4;  // Z
  TCalcResults res;
  TCalcCore calc(calcHost, *rig.audio, res);
  calc.ResetCalculation(0);
  calc.Tick();
  rig.host.measuring = true;
  const auto recording = rig.audio->GetRecordingRing();
  ASSERT_TRUE(recording);

  std::vector<double> played;
  auto play = [&](std::size_t frames, double amplitude) {
    auto s = [&](std::size_t i) {
      return amplitude * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / 48000.0);
    };
    const std::vector<std::int32_t> v = StereoS32(frames, s, s);
    for (std::size_t i = 0; i < frames; ++i) played.push_back(v[2 * i] * 4.656612875245797e-10);
    rig.Play(v);
    calc.Tick();
  };
  play(24 * TAlsaWavePath::kBlockFrames, 0.5);
  rig.Stop();
  EXPECT_EQ(rig.audio->GetRecordingRing(), recording);
  ASSERT_TRUE(rig.Start(1, true, true));
  EXPECT_EQ(rig.audio->rings.GetWriteIndex(), 24 * TAlsaWavePath::kBlockFrames);
  play(12 * TAlsaWavePath::kBlockFrames, 0.1);

  const int nSlots = static_cast<int>(played.size() / 6000);
  double energy = 0;
  for (int i = 0; i < nSlots * 6000; ++i) {
    const double x2 = played[i] * played[i];
    if (x2 > 0) energy += std::pow(x2, 10.0 / F);
  }
  energy /= nSlots * 6000.0;
  EXPECT_EQ(calc.State().leqFullSamples, nSlots);
  EXPECT_NEAR(F * std::log10(res.resLeqFull), F * std::log10(energy), 0.01);
  rig.Stop();
}

TEST(AudioControl, ARestartOutsideAMeasurementPublishesNoSample) {
  // A tone, the input stopped and started again outside a measurement: the start moves the write
  // count by nothing, so that no reader takes the ring's old content (the tone) for samples that
  // arrived and the watch over the input's samples sees none arrive; the readers start afresh
  // there, and the next samples played follow on from the count the tone left.
  AlsaCaptureRig rig;
  ASSERT_TRUE(rig.Start(1, true, true));
  auto tone = [](std::size_t i) {
    return 0.5 * std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 48000.0);
  };
  rig.Play(StereoS32(24 * TAlsaWavePath::kBlockFrames, tone, tone));
  rig.Stop();
  const std::uint64_t count = rig.audio->rings.GetWriteCount();
  const int resets = rig.host.levelResets;
  ASSERT_TRUE(rig.Start(1, true, true));
  EXPECT_EQ(rig.audio->rings.GetWriteCount(), count);
  EXPECT_EQ(rig.host.levelResets, resets + 1);
  EXPECT_EQ(rig.audio->rings.InputStartCount(), count);
  rig.Play(StereoS32(2 * TAlsaWavePath::kBlockFrames, tone, tone));
  EXPECT_EQ(rig.audio->rings.GetWriteCount(), count + 2 * TAlsaWavePath::kBlockFrames);
  rig.Stop();
}

TEST(AudioControl, ChannelModeOnlyOneOrTwoMicrophones) {
  // The stored "InputAssign" and command 8 take 1 or 3; any other value counts as 1, so no path
  // runs in a mode that leaves the rings unwritten.
  TempRegistry reg;
  struct Case {
    bool stored;
    std::int32_t value;
    std::int32_t expected;
  };
  const Case cases[] = {{false, 0, 1}, {true, 1, 1}, {true, 3, 3}, {true, 2, 1}, {true, 7, 1}, {true, -1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    {
      TRegistry r;
      ASSERT_TRUE(r.OpenKey(kRegistryKey, true));
      r.DeleteValue(QStringLiteral("InputAssign"));
      if (c.stored) r.WriteInteger(QStringLiteral("InputAssign"), c.value);
    }
    FakeRig rig;
    rig.audio->channelMode = 0;  // before the settings are loaded
    const std::int32_t assign = rig.control.LoadAudioSettings();
    EXPECT_EQ(assign, c.expected);
    rig.control.SwitchInputMode(c.value);
    EXPECT_EQ(rig.control.ChannelMode(), c.expected);
    EXPECT_EQ(rig.wave.lastArgs.channelMode, c.expected);
    EXPECT_EQ(rig.wave.starts, 1);
    rig.control.SwitchInputMode(c.value);  // the same mode again: no restart
    EXPECT_EQ(rig.wave.starts, 1);
  }
  // JACK without a distinct reference channel: one microphone.
  FakeRig rig;
  rig.control.Settings().IOMode = ioAsio;
  rig.control.Settings().ASIOInputID = rig.control.Settings().ASIOInputIDV = 2;
  rig.control.SwitchInputMode(3);
  EXPECT_EQ(rig.control.ChannelMode(), 1);
  EXPECT_EQ(rig.asio.starts, 0);
}

TEST(AudioControl, StartReportsFailureAndRefusesRatesTheEngineCannotMeasureAt) {
  // One ALSA input, for a failed JACK start to fall back to.
  SetWaveDeviceSource([] {
    TWaveDeviceLists l;
    l.inputs << TWaveDevice{QStringLiteral("in0"), QStringLiteral("in0")};
    return l;
  });
  struct Case {
    TIOMode mode;
    bool pathResult;
    std::uint32_t rate;
    bool asio96;
    bool expected;
  };
  const Case cases[] = {
      {ioWave, true, 48000, false, true},   {ioWave, false, 48000, false, false}, {ioWave, true, 44100, false, false},
      {ioWave, true, 96000, true, false},   {ioAsio, true, 96000, true, true},    {ioAsio, true, 96000, false, false},
      {ioAsio, true, 44100, true, false},   {ioWas, true, 48000, false, true},    {ioWas, true, 44100, false, false},
      {ioAsio, false, 48000, false, false}, {ioWas, false, 48000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " rate " << c.rate);
    FakeRig rig;
    rig.control.Settings().IOMode = c.mode;
    rig.control.Settings().ASIO96 = c.asio96;
    rig.control.Settings().waveID = 0;
    FakePath* path = c.mode == ioWave ? &rig.wave : c.mode == ioAsio ? &rig.asio : &rig.was;
    path->startResult = c.pathResult;
    path->rate = c.rate;
    EXPECT_EQ(rig.control.StartAudioInput(0, false), c.expected);
    EXPECT_EQ(IsInputRunning(), c.expected);
    EXPECT_EQ(path->running, c.expected);
    const bool refused = c.pathResult && !c.expected;
    EXPECT_EQ(rig.host.Errors().size(), refused ? 1 : 0);
    if (refused) {
      EXPECT_EQ(rig.host.Errors().front(), GetUiText(101) + QStringLiteral(" | ") + SampleRateErrorText(c.rate));
      EXPECT_TRUE(rig.host.Errors().front().contains(QString::number(c.rate)));
    }
    if (c.expected) {
      EXPECT_EQ(rig.control.GetSampleRate(), c.rate);
    }
    // Outside a measurement the readers are reset, and the four codes follow in their order.
    EXPECT_EQ(rig.host.levelResets, 1);
    EXPECT_EQ(rig.host.calcResets, 1);
    EXPECT_EQ(rig.host.PostCount(27) + rig.host.PostCount(45) + rig.host.PostCount(31) + rig.host.PostCount(16), 4);
    // A start that failed is handed to the main window's one place for a stopped input; a failed
    // JACK start falls back to the ALSA input, which that place tells.
    EXPECT_EQ(rig.host.PostCount(17), c.expected ? 0 : 1);
    if (c.mode == ioAsio && !c.pathResult) {
      EXPECT_EQ(rig.control.Settings().IOMode, ioWave);
      EXPECT_EQ(rig.host.PostCount(17, kInputResetToDefault), 1);
    }
  }
  SetWaveDeviceSource({});
}

TEST(AudioControl, APulseAudioTestSignalThatEndedWithItsServerPlaysAgainWithTheNextInputStart) {
  // The server went away under the playing signal (its stream ended with the connection): the
  // input started on the server that came back takes it up again. A signal stopped since, or an
  // input start that fails, starts nothing.
  TempRegistry reg;
  FakeRig rig;
  MakeNoiseBuffer(*rig.audio, false);
  rig.control.Settings().IOMode = ioWas;
  rig.control.Settings().wasOut = QStringLiteral("vx_null");
  rig.was.outputResult = true;
  ASSERT_EQ(rig.control.StartPinkNoise(), 0);
  ASSERT_EQ(rig.was.outputStarts, 1);
  rig.control.SetOutputOn(true);
  rig.was.outputRunning = false;  // the server went away
  rig.was.startResult = false;
  EXPECT_FALSE(rig.control.StartAudioInput(0, false));
  EXPECT_EQ(rig.was.outputStarts, 1);
  rig.was.startResult = true;
  EXPECT_TRUE(rig.control.StartAudioInput(0, false));
  EXPECT_EQ(rig.was.outputStarts, 2);
  EXPECT_TRUE(rig.was.outputRunning);
  EXPECT_EQ(rig.control.OutputMode(), ioWas);
  EXPECT_TRUE(rig.audio->outputOn.load());  // as audible as it was
  // Running: an input start leaves it alone.
  rig.control.StopAudioInput(false);
  EXPECT_TRUE(rig.control.StartAudioInput(0, false));
  EXPECT_EQ(rig.was.outputStarts, 2);
  // Stopped (here after it ended once more): no start takes it up.
  rig.was.outputRunning = false;
  rig.control.StopAudioOut();
  EXPECT_EQ(rig.control.OutputMode(), -1);
  rig.control.StopAudioInput(false);
  EXPECT_TRUE(rig.control.StartAudioInput(0, false));
  EXPECT_EQ(rig.was.outputStarts, 2);
}

TEST(AudioControl, NoTestSignalOutputDeviceMeansNoSound) {
  // waveOutID -1 is no output: the test signal does not start, not even on a default device, and
  // "no output" survives the registry round trip instead of becoming the first device.
  TempRegistry reg;
  AlsaCaptureRig rig;
  MakeNoiseBuffer(*rig.audio, false);
  rig.control.Settings().waveOutID = -1;
  const int fds = OpenFdCount();
  EXPECT_EQ(rig.control.StartPinkNoise(), 2);
  EXPECT_FALSE(IsOutputRunning());
  EXPECT_FALSE(rig.path.OutputRunning());
  EXPECT_EQ(OpenFdCount(), fds);
  rig.control.SaveAudioSettings();
  TAudioControl loaded(rig.host, *rig.audio);
  loaded.Settings().waveOutID = 0;
  loaded.LoadAudioSettings();
  EXPECT_EQ(loaded.Settings().waveOutID, -1);
}

TEST(AudioControl, AudioSettingsSurviveTheRegistryAndAnUnfinishedStartFallsBack) {
  TempRegistry reg;
  AlsaCaptureRig rig;  // the ALSA device lists, so that device names map to indices
  TAudioSettings& s = rig.control.Settings();
  s.waveID = AlsaTestDevices::InputIndex(QStringLiteral("vxcap"));
  s.waveOutID = AlsaTestDevices::OutputIndex(QStringLiteral("vxplay"));
  s.isExt = false;
  s.HighRes = false;
  s.IOMode = ioWas;
  s.ASIODeviceName = QStringLiteral("jack-test");
  s.ASIOGuid = QStringLiteral("{jack-test}");
  s.ASIOInputID = 3;
  s.ASIOInputIDV = 4;
  s.ASIOOutputID = 5;
  s.ASIO96 = true;
  s.Kanal = true;
  s.WasKanal = true;
  s.wasIn = QStringLiteral("source.in");
  s.wasOut = QStringLiteral("sink.out");
  s.VUAssign = 3;
  rig.control.SaveAudioSettings();

  TAudioControl loaded(rig.host, *rig.audio);
  EXPECT_EQ(loaded.LoadAudioSettings(), 1);
  const TAudioSettings& l = loaded.Settings();
  EXPECT_EQ(l.waveID, s.waveID);
  EXPECT_EQ(l.waveOutID, s.waveOutID);
  EXPECT_EQ(l.isExt, false);
  EXPECT_EQ(l.HighRes, false);
  EXPECT_EQ(l.IOMode, ioWas);
  EXPECT_EQ(l.ASIODeviceName, s.ASIODeviceName);
  EXPECT_EQ(l.ASIOGuid, s.ASIOGuid);
  EXPECT_EQ(l.ASIOInputID, 3);
  EXPECT_EQ(l.ASIOInputIDV, 4);
  EXPECT_EQ(l.ASIOOutputID, 5);
  EXPECT_TRUE(l.ASIO96);
  EXPECT_TRUE(l.Kanal);
  EXPECT_TRUE(l.WasKanal);
  EXPECT_EQ(l.wasIn, s.wasIn);
  EXPECT_EQ(l.wasOut, s.wasOut);
  EXPECT_EQ(l.VUAssign, 3);
  {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(kRegistryKey, false));
    EXPECT_EQ(r.ReadString(QStringLiteral("WaveInName"), QString()), QStringLiteral("vxcap"));
    r.WriteBool(QStringLiteral("IOStart"), true);
  }
  TAudioControl crashed(rig.host, *rig.audio);
  crashed.LoadAudioSettings();
  EXPECT_EQ(crashed.Settings().IOMode, ioWave);
  EXPECT_EQ(crashed.Settings().waveID, -1);
}

TEST(AudioControl, DeviceDescriptionsAndTheSoundCardText) {
  FakeRig rig;
  TAudioSettings& s = rig.control.Settings();
  // Wave input.
  s.IOMode = ioWave;
  s.waveID = 0;
  rig.wave.info.deviceName = QStringLiteral("vxcap");
  s.Kanal = false;
  s.HighRes = true;
  s.isExt = true;
  EXPECT_EQ(rig.control.DeviceDescription(),
            GetUiText(2) + QStringLiteral("vxcap, ") + GetUiText(1) + QStringLiteral(", 32Bit, EXT"));
  // The device and its channel are parted by a comma and a blank on every path.
  EXPECT_EQ(rig.host.soundCard, QStringLiteral("vxcap, ") + GetUiText(1) + QStringLiteral(", 32Bit, EXT"));
  s.waveID = -1;
  EXPECT_EQ(rig.control.DeviceDescription(), GetUiText(3));
  // JACK with two microphones.
  s.IOMode = ioAsio;
  s.ASIODeviceName = QStringLiteral("vxjack");
  rig.asio.info.inputLabel = QStringLiteral("capture_1");
  rig.asio.info.refLabel = QStringLiteral("capture_2");
  rig.audio->channelMode = 3;
  EXPECT_EQ(rig.control.DeviceDescription(), GetUiText(715) + QStringLiteral(" vxjack") + GetUiText(4) +
                                                 QStringLiteral("capture_1") + GetUiText(5) +
                                                 QStringLiteral("capture_2."));
  EXPECT_EQ(rig.host.soundCard, QStringLiteral("vxjack") + GetUiText(4) + QStringLiteral("capture_1 (") +
                                    GetUiText(332) + QStringLiteral(")"));
  // PulseAudio: mono, stereo with the measurement microphone on the left, no device.
  s.IOMode = ioWas;
  rig.was.info.id = 1;
  rig.was.info.deviceName = QStringLiteral("Mic");
  rig.was.info.isMono = true;
  EXPECT_EQ(rig.control.DeviceDescription(), GetUiText(851) + QStringLiteral(": Mic (mono)"));
  rig.was.info.isMono = false;
  s.WasKanal = true;
  EXPECT_EQ(rig.control.DeviceDescription(), GetUiText(851) + QStringLiteral(": Mic, ") + GetUiText(0));
  EXPECT_EQ(rig.control.CurrentDeviceName(), GetUiText(851) + QStringLiteral(": Mic"));
  rig.was.info.id = -1;
  EXPECT_EQ(rig.control.DeviceDescription(), GetUiText(6));
  EXPECT_EQ(rig.host.soundCard, GetUiText(6));
}

// A start that fails names the input that was chosen, also when its device or server is not
// there (then with the stored name or identifier): the message of the failure shows this name.
TEST(AudioControl, AFailedStartNamesTheChosenInput) {
  TempRegistry reg;
  SetWaveDeviceSource([] {
    TWaveDeviceLists l;
    l.inputs << TWaveDevice{QStringLiteral("in0"), QStringLiteral("hw:0,0")}
             << TWaveDevice{QStringLiteral("USB Mic"), QStringLiteral("hw:1,0")};
    return l;
  });
  struct Case {
    const char* what;
    std::function<void(FakeRig&)> choose;
    QString named;
  };
  const Case cases[] = {
      {"ALSA device",
       [](FakeRig& r) {
         r.control.Settings().IOMode = ioWave;
         r.control.Settings().waveID = 1;
       },
       QStringLiteral("USB Mic")},
      {"JACK server by name",
       [](FakeRig& r) {
         r.control.Settings().IOMode = ioAsio;
         r.control.Settings().ASIODeviceName = QStringLiteral("studio");
         r.control.Settings().ASIOGuid = QStringLiteral("{studio}");
       },
       QStringLiteral("studio")},
      {"JACK server by identifier only",
       [](FakeRig& r) {
         r.control.Settings().IOMode = ioAsio;
         r.control.Settings().ASIOGuid = QStringLiteral("{studio}");
       },
       QStringLiteral("{studio}")},
      {"PulseAudio source the server lists",
       [](FakeRig& r) {
         r.control.Settings().IOMode = ioWas;
         r.control.Settings().wasIn = QStringLiteral("vx_pipe");
         r.was.devices = {TAudioDeviceInfo{QStringLiteral("other"), QStringLiteral("Other"), {}},
                          TAudioDeviceInfo{QStringLiteral("vx_pipe"), QStringLiteral("Stage pipe"), {}}};
       },
       GetUiText(851) + QStringLiteral(": Stage pipe")},
      {"PulseAudio source while no server lists it",
       [](FakeRig& r) {
         r.control.Settings().IOMode = ioWas;
         r.control.Settings().wasIn = QStringLiteral("vx_pipe");
       },
       GetUiText(851) + QStringLiteral(": vx_pipe")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeRig rig;
    // The name of an input that ran before is not kept for the next one.
    rig.control.Settings().IOMode = ioWave;
    rig.control.Settings().waveID = 0;
    rig.wave.info.deviceName = QStringLiteral("in0");
    ASSERT_TRUE(rig.control.StartAudioInput(0, false));
    rig.control.UpdateSoundLabel();
    ASSERT_EQ(rig.control.CurrentDeviceName(), QStringLiteral("in0"));
    rig.control.StopAudioInput(false);
    c.choose(rig);
    rig.wave.startResult = rig.asio.startResult = rig.was.startResult = false;
    EXPECT_FALSE(rig.control.StartAudioInput(0, false));
    EXPECT_EQ(rig.control.CurrentDeviceName(), c.named) << rig.control.CurrentDeviceName().toStdString();
  }
  SetWaveDeviceSource({});
}

// The input volume line of the audio report: a volume in dB, and the two markers named rather than
// printed as if they were volumes.
TEST(AudioControl, ReportNamesAMutedOrMissingVolume) {
  FakeRig rig;
  rig.control.Settings().IOMode = ioWas;
  const std::pair<std::int32_t, const char*> cases[] = {
      {-125, "Vol: -12.5dB"}, {0, "Vol: 0.0dB"}, {kVolumeMuted, "Vol: muted"}, {kVolumeNotAvailable, "Vol: -"}};
  for (const auto& [vol, line] : cases) {
    rig.was.inVol = vol;
    const QStringList lines = rig.control.AudioReportText().split(QRegularExpression(QStringLiteral("[\\r\\n]+")));
    EXPECT_TRUE(lines.contains(QLatin1String(line))) << line << " in " << lines.join('|').toStdString();
  }
}

namespace {

class FakeDialog : public IIOSelect {
 public:
  void SetWaveChannel(bool k, std::int32_t m) override { log << QStringLiteral("SetWaveChannel %1 %2").arg(k).arg(m); }
  void SetWaveOption(bool h, bool e) override { log << QStringLiteral("SetWaveOption %1 %2").arg(h).arg(e); }
  void SetInputAssign(std::int32_t m) override { log << QStringLiteral("SetInputAssign %1").arg(m); }
  void SetWaveIDs(std::int64_t in, std::int32_t out) override {
    log << QStringLiteral("SetWaveIDs %1 %2").arg(in).arg(out);
  }
  void SetWasAssignment(const QStringList& items, int sel) override {
    log << QStringLiteral("SetWasAssignment ") + items.join(QLatin1Char('|')) + QStringLiteral(" %1").arg(sel);
  }
  void SetAudioMode(std::int32_t m) override { log << QStringLiteral("SetAudioMode %1").arg(m); }
  bool SetAsioGuid(const QString&) override { return false; }
  bool SelectAsioDevice(const QString&) override { return false; }
  bool SelectFirstAsioDevice() override { return false; }
  void SelectAsioInput(std::int32_t) override {}
  void SelectAsioInputV(std::int32_t) override {}
  void SetAsioOutId(std::int32_t) override {}
  void CheckValues() override {}
  void SetAsioDetails(bool, bool, std::int32_t, bool) override {}
  bool Execute() override { return ok; }
  bool IsAsioDetails() const override { return false; }
  bool GetAsioModeOne() const override { return false; }
  std::int32_t MaxAsioSize() const override { return 1024; }
  bool GetAsioReportAll() const override { return false; }
  std::int32_t GetAudioMode() const override { return mode; }
  bool GetWavewide() const override { return true; }
  bool GetWaveExt() const override { return true; }
  std::int64_t SelectedWaveIn() const override { return waveIn; }
  std::int32_t SelectedWaveOut() const override { return waveOut; }
  bool GetAsio96() const override { return true; }
  std::int32_t SelectedAsioInput(QString* t) const override {
    if (t) *t = QStringLiteral("capture_1");
    return asioIn;
  }
  std::int32_t SelectedAsioInputV(QString* t) const override {
    if (t) *t = QStringLiteral("capture_2");
    return 1;
  }
  std::int32_t GetAsioOutId() const override { return 0; }
  QString SelectedAsioDevice() const override { return asioDevice; }
  QString GetAsioGuid() const override { return QStringLiteral("{vxjack}"); }
  int ZuordnungIndex() const override { return 0; }
  int WasZuordnungIndex() const override { return 1; }
  std::int32_t SelectedWasIn() const override { return wasIn; }
  std::int32_t GetWasOutId() const override { return -1; }

  bool ok = true;
  std::int32_t mode = ioWave;
  std::int64_t waveIn = 0;
  std::int32_t waveOut = -1;
  std::int32_t asioIn = 0;
  QString asioDevice = QStringLiteral("vxjack");
  std::int32_t wasIn = 0;
  QStringList log;
};

}  // namespace

TEST(AudioControl, AudioDialogRoundTrip) {
  // Each case: what the dialog answers, and where the settings end up.
  TempRegistry reg;
  SetWaveDeviceSource([] {
    TWaveDeviceLists l;
    l.inputs << TWaveDevice{QStringLiteral("in0"), QStringLiteral("in0")};
    return l;
  });
  {
    // JACK chosen but no input channel: back to the wave input with device 0, and said so.
    FakeRig rig;
    rig.audio->channelMode = 3;
    rig.control.Settings().WasKanal = true;
    FakeDialog dlg;
    dlg.mode = ioAsio;
    dlg.asioIn = -1;
    rig.control.aSelectSCExecute(dlg);
    EXPECT_TRUE(dlg.log.contains(QStringLiteral("SetWasAssignment ") + GetUiText(42) + QStringLiteral("|") +
                                 GetUiText(43) + QStringLiteral(" 0")));
    EXPECT_EQ(rig.control.Settings().IOMode, ioWave);
    EXPECT_EQ(rig.control.Settings().waveID, 0);
    EXPECT_EQ(rig.control.Settings().ASIOInputID, -1);
    EXPECT_EQ(rig.control.Settings().waveOutID, -1);
    ASSERT_EQ(rig.host.Errors().size(), 1);
    EXPECT_EQ(rig.host.Errors().front(), QStringLiteral("vxjack | ") + GetUiText(46) + QStringLiteral("\r\n\r\n") +
                                             GetUiText(47) + QStringLiteral(" [") + GetUiText(1054) +
                                             QStringLiteral("]"));
    EXPECT_EQ(rig.wave.starts, 1);  // the input starts again on the wave path
    EXPECT_TRUE(rig.control.Settings().Kanal);
    EXPECT_FALSE(rig.control.Settings().WasKanal);
  }
  {
    // JACK with its channels: taken over.
    FakeRig rig;
    FakeDialog dlg;
    dlg.mode = ioAsio;
    rig.control.aSelectSCExecute(dlg);
    EXPECT_EQ(rig.control.Settings().IOMode, ioAsio);
    EXPECT_EQ(rig.control.Settings().ASIODeviceName, QStringLiteral("vxjack"));
    EXPECT_EQ(rig.control.Settings().ASIOGuid, QStringLiteral("{vxjack}"));
    EXPECT_TRUE(rig.control.Settings().ASIO96);
    EXPECT_EQ(rig.asio.starts, 1);
  }
  {
    // PulseAudio without a capture device selected: no path starts, the label says so.
    FakeRig rig;
    FakeDialog dlg;
    dlg.mode = ioWas;
    dlg.wasIn = -1;
    rig.control.aSelectSCExecute(dlg);
    EXPECT_EQ(rig.control.Settings().IOMode, -1);
    EXPECT_EQ(rig.was.starts + rig.wave.starts + rig.asio.starts, 0);
    rig.control.UpdateSoundLabel();
    EXPECT_EQ(rig.host.soundLabel, GetUiText(6));
  }
  {
    // PulseAudio cancelled while its server lists nothing (away for the moment): the stored input
    // stays and is started again.
    FakeRig rig;
    rig.control.Settings().IOMode = ioWas;
    rig.control.Settings().wasIn = QStringLiteral("vx_pipe");
    FakeDialog dlg;
    dlg.ok = false;
    dlg.mode = ioWas;
    dlg.wasIn = -1;
    rig.control.aSelectSCExecute(dlg);
    EXPECT_EQ(rig.control.Settings().IOMode, ioWas);
    EXPECT_EQ(rig.control.Settings().wasIn, QStringLiteral("vx_pipe"));
    EXPECT_EQ(rig.was.starts, 1);
  }
  {
    // Cancelled after the input failed (its start, or a loss): nothing changed, so the start that
    // failed is not tried again; the input stays off and the label says so. A start that
    // succeeds ends that: a later cancel starts the input again.
    FakeRig rig;
    rig.control.Settings().IOMode = ioWas;
    rig.control.Settings().wasIn = QStringLiteral("vx_pipe");
    rig.was.startResult = false;
    EXPECT_FALSE(rig.control.StartAudioInput(0, false));
    FakeDialog dlg;
    dlg.ok = false;
    dlg.mode = ioWas;
    dlg.wasIn = -1;
    rig.control.aSelectSCExecute(dlg);
    EXPECT_EQ(rig.was.starts, 1);
    EXPECT_EQ(rig.control.Settings().IOMode, ioWas);
    EXPECT_EQ(rig.control.Settings().wasIn, QStringLiteral("vx_pipe"));
    rig.control.UpdateSoundLabel();
    EXPECT_EQ(rig.host.soundLabel, GetUiText(6));
    rig.was.startResult = true;
    ASSERT_TRUE(rig.control.StartAudioInput(0, false));
    rig.control.aSelectSCExecute(dlg);
    EXPECT_EQ(rig.was.starts, 3);
    // The same after an input that ran and was lost.
    rig.control.StopFailedInput(false);
    rig.control.aSelectSCExecute(dlg);
    EXPECT_EQ(rig.was.starts, 3);
    EXPECT_FALSE(IsInputRunning());
  }
  {
    // Cancel without any wave input device: the dialog's list said that none was found; no
    // device is taken for the input, and the window says that none runs.
    SetWaveDeviceSource([] { return TWaveDeviceLists{}; });
    FakeRig rig;
    rig.control.Settings().waveID = 4;
    FakeDialog dlg;
    dlg.ok = false;
    rig.control.aSelectSCExecute(dlg);
    EXPECT_EQ(rig.control.Settings().waveID, -1);
    EXPECT_TRUE(rig.host.Errors().isEmpty()) << rig.host.Errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rig.host.PostCount(17), 0);
  }
  SetWaveDeviceSource({});
}

TEST(AudioControl, AFallBackTakesOnlyAWaveInputThatOpens) {
  // Three ALSA inputs, of which those named "ok" open. A failed JACK start, a JACK choice without
  // channels, a cancelled dialog without a valid wave input, a wave input past the list and a
  // stored name no device has each take the first input that opens; with none, no wave input is
  // taken and a failed JACK start stays a failed JACK start.
  TempRegistry reg;
  struct Case {
    QStringList usable;
    std::int64_t expected;
  };
  const Case cases[] = {{{QStringLiteral("ok1"), QStringLiteral("ok2")}, 1}, {{QStringLiteral("ok2")}, 2}, {{}, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usable.join(QLatin1Char(' ')).toStdString());
    SetWaveDeviceSource([] {
      TWaveDeviceLists l;
      for (const char* id : {"no0", "ok1", "ok2"}) l.inputs << TWaveDevice{QLatin1String(id), QLatin1String(id)};
      return l;
    });
    const QStringList usable = c.usable;
    SetWaveInUsableCheck([usable](const QString& id) { return usable.contains(id); });
    ASSERT_EQ(FirstUsableWaveInDevice(), c.expected);
    {
      // JACK does not start.
      FakeRig rig;
      rig.control.Settings().IOMode = ioAsio;
      rig.asio.startResult = false;
      EXPECT_FALSE(rig.control.StartAudioInput(0, false));
      EXPECT_EQ(rig.control.Settings().IOMode, c.expected >= 0 ? ioWave : ioAsio);
      if (c.expected >= 0) {
        EXPECT_EQ(rig.control.Settings().waveID, c.expected);
      }
      EXPECT_EQ(rig.host.PostCount(17, c.expected >= 0 ? kInputResetToDefault : kInputStartFailed), 1);
      EXPECT_EQ(rig.wave.starts, 0);
      // The main window's one place stops the failed input; the audio dialog cancelled then keeps
      // the settings, which name the fall-back the user was told of: it starts. Without one, the
      // JACK start that failed is not tried again.
      rig.control.StopFailedInput(false);
      FakeDialog dlg;
      dlg.ok = false;
      dlg.mode = rig.control.Settings().IOMode;
      rig.control.aSelectSCExecute(dlg);
      EXPECT_EQ(rig.wave.starts, c.expected >= 0 ? 1 : 0);
      EXPECT_EQ(rig.asio.starts, 1);
      EXPECT_EQ(IsInputRunning(), c.expected >= 0);
      if (c.expected >= 0) {
        EXPECT_EQ(rig.control.Settings().waveID, c.expected);
        // Once tried, the fall-back is a start like any other: lost and cancelled, it stays off.
        rig.control.StopFailedInput(false);
        rig.control.aSelectSCExecute(dlg);
        EXPECT_EQ(rig.wave.starts, 1);
      }
    }
    {
      // JACK chosen in the dialog without an input channel.
      FakeRig rig;
      FakeDialog dlg;
      dlg.mode = ioAsio;
      dlg.asioIn = -1;
      rig.control.aSelectSCExecute(dlg);
      EXPECT_EQ(rig.control.Settings().IOMode, ioWave);
      EXPECT_EQ(rig.control.Settings().waveID, c.expected);
    }
    // The dialog cancelled without a valid wave input, and a stored input past the list (the
    // wave path, as ALSA's, does not start without a device; that is no failure to tell).
    for (const std::int64_t stored : {std::int64_t{-1}, std::int64_t{7}}) {
      FakeRig rig;
      rig.wave.startResult = c.expected >= 0;
      rig.control.Settings().waveID = stored;
      FakeDialog dlg;
      dlg.ok = false;
      rig.control.aSelectSCExecute(dlg);
      EXPECT_EQ(rig.control.Settings().waveID, c.expected) << stored;
      EXPECT_TRUE(rig.host.Errors().isEmpty()) << stored;
      EXPECT_EQ(rig.host.PostCount(17), 0) << stored;
      rig.control.StopAudioInput(false);
      rig.control.Settings().waveID = 7;
      rig.control.StartAudioInput(7, false);
      EXPECT_EQ(rig.control.Settings().waveID, c.expected) << stored;
    }
    // A stored input name that no device has (the name of no device, one gone) is read as the
    // first input that opens; a name a device has stays that device.
    for (const char* name : {"---", "null", "gone", "OK2"}) {
      {
        TRegistry r;
        ASSERT_TRUE(r.OpenKey(kRegistryKey, true));
        r.WriteString(QStringLiteral("WaveInName"), QLatin1String(name));
      }
      FakeRig rig;
      rig.control.LoadAudioSettings();
      EXPECT_EQ(rig.control.Settings().waveID, QLatin1String(name) == QLatin1String("OK2") ? 2 : c.expected) << name;
    }
  }
  SetWaveDeviceSource({});
}
