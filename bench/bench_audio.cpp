// CPU time of the audio input per second of 48 kHz stereo sound, as a share of one core in
// percent (counter core_pct): the capture path (ALSA read of one 2048-frame block, conversion,
// ring write, as the capture thread does it) and one level-meter pass over a second of samples.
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

#include "audio/uRingWriter.h"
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
      std::fputs("pcm.vxbench {\n type file\n slave.pcm \"null\"\n file \"/dev/null\"\n infile \"/dev/zero\"\n"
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

}  // namespace

BENCHMARK_MAIN();
