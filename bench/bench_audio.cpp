// CPU time of the audio input per second of 48 kHz stereo sound, as a share of one core in
// percent (counter core_pct): the capture path (ALSA read of one 2048-frame block, conversion,
// ring write, as the capture thread does it) and one level-meter pass over a second of samples.
//
// The JACK path: the work of its process callback on one 1024-frame period (conversion into the
// rings at 48 kHz or with pairs averaged at 96 kHz, one or two microphones, with the test signal
// on the output port), and the callback's own time per period measured inside it while a real
// JACK server (started here on its dummy driver, ended by its process id) drives it. The
// PulseAudio path: one 10-ms capture packet into the rings as the read callback hands it over,
// and one 10-ms packet of the test signal.
//
// The capture reads from an ALSA device the benchmark defines: a `file` plugin over the `null`
// device whose input is /dev/zero, so every read copies real bytes and never runs dry.
#include <alsa/asoundlib.h>
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "audio/uAlsaWave.h"
#include "audio/uAsio.h"
#include "audio/uAsioIn.h"
#include "audio/uRingWriter.h"
#include "audio/uTestSignal.h"
#include "audio/uWasIn.h"
#include "engine/uVUThread.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 2048;

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// core_pct = 100 * CPU time of this thread / seconds of sound handled.
void SetCorePct(benchmark::State& state, double cpuSeconds, double soundSecondsPerIteration) {
  const double sound = soundSecondsPerIteration * static_cast<double>(state.iterations());
  state.counters["core_pct"] = sound > 0 ? 100.0 * cpuSeconds / sound : 0.0;
}

class BenchDevice {
 public:
  BenchDevice() {
    conf_ = dir_.filePath(QStringLiteral("bench.conf")).toStdString();
    if (FILE* f = std::fopen(conf_.c_str(), "w")) {
      std::fputs(
          "pcm.vxbench {\n type file\n slave.pcm \"null\"\n file \"/dev/null\"\n infile \"/dev/zero\"\n"
          " format \"raw\"\n}\n",
          f);
      std::fclose(f);
    }
    const std::string path = "/usr/share/alsa/alsa.conf:" + conf_;
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    snd_config_update_free_global();
  }

 private:
  QTemporaryDir dir_;
  std::string conf_;
};

snd_pcm_t* OpenCapture(bool highRes) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "vxbench", SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) return nullptr;
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  snd_pcm_hw_params_any(pcm, hw);
  snd_pcm_hw_params_set_rate_resample(pcm, hw, 0);
  snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  snd_pcm_hw_params_set_format(pcm, hw, highRes ? SND_PCM_FORMAT_S32_LE : SND_PCM_FORMAT_S16_LE);
  snd_pcm_hw_params_set_channels(pcm, hw, 2);
  unsigned rate = kRate;
  snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr);
  snd_pcm_uframes_t period = kBlock;
  snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
  unsigned periods = 4;
  snd_pcm_hw_params_set_periods_near(pcm, hw, &periods, nullptr);
  if (snd_pcm_hw_params(pcm, hw) < 0 || snd_pcm_prepare(pcm) < 0 || snd_pcm_start(pcm) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

// Args: 32-bit samples (1) or 16-bit (0); channel mode 1 or 3.
void BM_CapturePath(benchmark::State& state) {
  static BenchDevice device;
  const bool highRes = state.range(0) != 0;
  snd_pcm_t* pcm = OpenCapture(highRes);
  if (!pcm) {
    state.SkipWithError("the ALSA bench device does not open");
    return;
  }
  auto audio = std::make_unique<vx::TAudioShared>();
  vx::TRingWriter writer(audio->rings);
  writer.Configure(static_cast<int>(state.range(1)), true);
  std::vector<std::uint8_t> block(static_cast<std::size_t>(kBlock) * (highRes ? 8 : 4));
  const int blocksPerSecond = 24;  // 49,152 frames: 1.024 s
  const double cpu0 = ThreadCpuSeconds();
  for (auto _ : state) {
    for (int b = 0; b < blocksPerSecond; ++b) {
      snd_pcm_sframes_t n = snd_pcm_readi(pcm, block.data(), kBlock);
      if (n < 0) {
        snd_pcm_recover(pcm, static_cast<int>(n), 1);
        continue;
      }
      if (highRes) {
        writer.WriteS32(reinterpret_cast<const std::int32_t*>(block.data()), static_cast<std::int32_t>(n));
      } else {
        writer.WriteS16(reinterpret_cast<const std::int16_t*>(block.data()), static_cast<std::int32_t>(n));
      }
    }
    benchmark::ClobberMemory();
  }
  const double cpu = ThreadCpuSeconds() - cpu0;
  snd_pcm_close(pcm);
  SetCorePct(state, cpu, blocksPerSecond * kBlock / static_cast<double>(kRate));
}
BENCHMARK(BM_CapturePath)->ArgsProduct({{0, 1}, {1, 3}})->ArgNames({"bits32", "mode"});

class NoHost : public vx::IVuHost {
 public:
  bool UseSecondIn() const override { return false; }
  double GetRLZ() const override { return 1.0; }
  bool PostingAllowed() const override { return false; }
  void PostCommand(int, std::intptr_t) override {}
};

// One level-meter pass over one second of samples (each pass takes what a 50-ms tick would,
// twenty times). Arg: channel mode 1 or 3.
void BM_LevelMeter(benchmark::State& state) {
  auto audio = std::make_unique<vx::TAudioShared>();
  audio->channelMode = static_cast<int>(state.range(0));
  for (int i = 0; i < vx::kSampleRingLength; ++i) {
    audio->rings.Ring1()[i] = 0.5 * std::sin(i * 0.13);
    audio->rings.Ring2()[i] = 0.3 * std::sin(i * 0.07);
  }
  NoHost host;
  std::atomic<std::int32_t> clips{0};
  vx::TVuCore core(host, *audio, clips);
  core.CheckReset();
  const std::int32_t tick = kRate / 20;
  const double cpu0 = ThreadCpuSeconds();
  for (auto _ : state) {
    for (int t = 0; t < 20; ++t) {
      const std::int32_t w = (audio->rings.GetWriteIndex() + tick) % vx::kSampleRingLength;
      audio->rings.PublishWriteIndex(w);
      benchmark::DoNotOptimize(core.Pass());
    }
  }
  SetCorePct(state, ThreadCpuSeconds() - cpu0, 1.0);
}
BENCHMARK(BM_LevelMeter)->Arg(1)->Arg(3)->ArgName("mode");

// ---- JACK ----

constexpr std::uint32_t kPeriod = 1024;

// Args: 96 kHz (1) or 48 kHz (0); channel mode 1 or 3; test signal on (1) or not (0).
void BM_JackPeriod(benchmark::State& state) {
  const bool a96 = state.range(0) != 0;
  const bool two = state.range(1) == 3;
  const bool out = state.range(2) != 0;
  auto audio = std::make_unique<vx::TAudioShared>();
  vx::MakeNoiseBuffer(*audio, a96);
  std::vector<float> in1(kPeriod), in2(kPeriod), outBuf(kPeriod);
  for (std::uint32_t i = 0; i < kPeriod; ++i) {
    in1[i] = static_cast<float>(0.5 * std::sin(i * 0.13));
    in2[i] = static_cast<float>(0.3 * std::sin(i * 0.07));
  }
  std::int32_t pos = 0;
  const double cpu0 = ThreadCpuSeconds();
  for (auto _ : state) {
    if (out)
      vx::FillAsioOutBlock(outBuf.data(), kPeriod, vx::ASIOSTFloat32LSB, 0.5, audio->tadTable.data(),
                           static_cast<std::int32_t>(audio->tadTable.size()), pos);
    vx::AsioConvertInput(in1.data(), two ? in2.data() : nullptr, vx::ASIOSTFloat32LSB, kPeriod, a96, audio->rings);
    benchmark::ClobberMemory();
  }
  SetCorePct(state, ThreadCpuSeconds() - cpu0, kPeriod / (a96 ? 96000.0 : 48000.0));
}
BENCHMARK(BM_JackPeriod)->ArgsProduct({{0, 1}, {1, 3}, {0, 1}})->ArgNames({"k96", "mode", "out"});

class BenchHost : public vx::IAudioHost {
 public:
  bool MessungLaeuft() const override { return false; }
  std::int32_t GetStatusMessung() const override { return 0; }
  void SetStatusMessung(std::int32_t) override {}
  void PostCommand(int, std::intptr_t) override {}
  void PostMessage(unsigned, std::intptr_t, std::intptr_t) override {}
  void ShowAudioError(const QString& step, const QString& text) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(step), qPrintable(text));
  }
  void SpecialEvent(const QString&) override {}
  void SetSoundCard(const QString&) override {}
  QString GetSoundCard() const override { return {}; }
  void ResetLevelCalc() override {}
  void ResetCalculation(std::int64_t) override {}
  void StopRecording() override {}
  void RefreshVuMeter() override {}
  void SetSoundLabel(const QString&) override {}
  void SetBusyCursor(bool) override {}
  void ShowInfoWindow(const QString&, const QString&, const QList<InfoButton>&, std::int32_t, bool) override {}
  void CloseInfoWindow() override {}
};

// A JACK server of the benchmark's own on the dummy driver; ended by its process id.
class BenchJack {
 public:
  explicit BenchJack(int rate) : name_("vxbench" + std::to_string(::getpid()) + "_" + std::to_string(rate)) {
    pid_ = ::fork();
    if (pid_ == 0) {
      setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      const std::string r = std::to_string(rate);
      execlp("jackd", "jackd", "--no-realtime", "-n", name_.c_str(), "-d", "dummy", "-r", r.c_str(), "-p", "1024",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100 && !Up(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~BenchJack() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool Up() const {
    for (const auto& d : vx::ListAsioDrivers())
      if (d.id.toStdString() == name_) return true;
    return false;
  }
  QString Name() const { return QString::fromStdString(name_); }

 private:
  std::string name_;
  pid_t pid_ = -1;
};

// The process callback's time per period against a real server: the test signal on, with one or
// two microphones. Counters: callback_us (mean per period), callback_max_us, period_us.
void BM_JackCallbackLive(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  BenchJack server(rate);
  if (!server.Up()) {
    state.SkipWithError("no JACK server could be started (jackd missing?)");
    return;
  }
  vx::SetJackClientName(QStringLiteral("VexloBench"));
  auto audio = std::make_unique<vx::TAudioShared>();
  BenchHost host;
  vx::TAsioPath path(host, *audio);
  vx::TAsioSettings s;
  s.driverId = server.Name();
  s.asio96 = rate == 96000;
  s.outputId = 0;
  s.inputIdV = 1;
  if (!path.StartAsio(s, true, state.range(1) == 3)) {
    state.SkipWithError("the JACK path did not start");
    return;
  }
  audio->outputOn.store(true);
  for (auto _ : state) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double periods = static_cast<double>(path.Periods());
  state.counters["periods"] = periods;
  state.counters["callback_us"] = periods > 0 ? path.CallbackNanos() / periods / 1000.0 : 0.0;
  state.counters["callback_max_us"] = path.MaxCallbackNanos() / 1000.0;
  state.counters["period_us"] = 1e6 * 1024 / rate;
  path.StopAsio(false);
}
BENCHMARK(BM_JackCallbackLive)
    ->ArgsProduct({{48000, 96000}, {1, 3}})
    ->ArgNames({"rate", "mode"})
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- PulseAudio ----

// One 10-ms capture packet (480 frames, 16-bit stereo) into the rings. Arg: channel mode.
void BM_PulsePacket(benchmark::State& state) {
  auto audio = std::make_unique<vx::TAudioShared>();
  vx::TRingWriter writer(audio->rings);
  writer.Configure(static_cast<int>(state.range(0)), true);
  std::vector<std::int16_t> pcm(480 * 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(16000 * std::sin(i * 0.1));
  std::atomic<std::uint64_t> holes{0};
  const double cpu0 = ThreadCpuSeconds();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vx::WasWritePacket(writer, pcm.data(), pcm.size() * 2, 16, 2, holes));
    benchmark::ClobberMemory();
  }
  SetCorePct(state, ThreadCpuSeconds() - cpu0, 480 / 48000.0);
}
BENCHMARK(BM_PulsePacket)->Arg(1)->Arg(3)->ArgName("mode");

// One 10-ms packet of the test signal for the playback stream (480 stereo frames, 16 bits).
void BM_PulseTestSignal(benchmark::State& state) {
  auto audio = std::make_unique<vx::TAudioShared>();
  vx::MakeNoiseBuffer(*audio, false);
  audio->outputOn.store(true);
  std::vector<std::int16_t> out(480 * 2);
  double gain = 0;
  const double cpu0 = ThreadCpuSeconds();
  for (auto _ : state) {
    gain = vx::TakeOutputGain(*audio, gain);
    vx::FillTestSignalS16(*audio, gain, out.data(), 480);
    benchmark::ClobberMemory();
  }
  SetCorePct(state, ThreadCpuSeconds() - cpu0, 480 / 48000.0);
}
BENCHMARK(BM_PulseTestSignal);

// The whole capture path on ALSA's "null" device, which returns every read at once: the capture
// thread is held to the sample clock. One iteration is one second of capture; core_pct is the
// process's CPU time over that second (the capture thread's, as the benchmark thread sleeps).
void BM_AlsaNullCapture(benchmark::State& state) {
  auto audio = std::make_unique<vx::TAudioShared>();
  BenchHost host;
  vx::TAlsaWavePath path(host, *audio);
  vx::TAudioSettings settings;
  settings.waveID = -1;
  const vx::TWaveDeviceLists lists = vx::GetWaveDevices();
  for (int i = 0; i < lists.inputs.size(); ++i)
    if (lists.inputs[i].id == QStringLiteral("null")) settings.waveID = i;
  vx::TAudioStartArgs args;
  if (settings.waveID < 0 || !path.StartInput(settings, args)) {
    state.SkipWithError("no ALSA null device");
    return;
  }
  double cpu = 0;
  const std::uint64_t frames0 = path.CapturedFrames();
  for (auto _ : state) {
    timespec a{}, b{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
    cpu += static_cast<double>(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) * 1e-9;
  }
  state.counters["frames_per_s"] =
      static_cast<double>(path.CapturedFrames() - frames0) / static_cast<double>(state.iterations());
  SetCorePct(state, cpu, 1.0);
  path.StopInput(false);
}
BENCHMARK(BM_AlsaNullCapture)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
