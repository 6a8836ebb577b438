// The level engine's tick at the built-in measurement definition (LAeq 30 min fixed, LAeq 10 s,
// LCpeak): one tick of the calculation thread (50 ms: 2400 samples at 48 kHz) per iteration, for
// one channel and for two. Counters: ns_per_sample (wall time), realtime_x (how many times faster
// than the audio arrives, on one core), tick_samples, the growth of the resident set when the
// first engine with its rings is built and has run one second (engine_rss_MB), and the size of its
// arrays (engine_arrays_MB). Besides, the tick that starts the weighting anew on a new input.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/uCalcCore.h"
#include "engine/uCalcer.h"
#include "engine/uDBFilter.h"

namespace {

// The calculation thread's tick in samples at 48 kHz.
constexpr int kTickSamples = vx::TCalcer::kTickMs * 48;

// Resident memory of the process in MB (VmRSS).
double ResidentMB() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

std::vector<double> TestSignal(int n) {
  // Noise with a low-frequency sine, around -20 dBFS: every sample non-zero, so every sample
  // pays for its energy term.
  std::mt19937 gen(42);
  std::normal_distribution<double> d(0.0, 0.07);
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = d(gen) + 0.05 * std::sin(0.01 * i);
  return v;
}

// Bytes of the engine's arrays and of the two sample rings.
double EngineMB(const vx::TCalcCore& core) {
  const vx::TCalcState& s = core.State();
  size_t n = 2 * static_cast<size_t>(vx::kSampleRingLength);
  for (const auto* v :
       {&s.aLeq1, &s.aLeq2, &s.aLeqK, &s.PeakArray1, &s.PeakArray2, &s.rmsDaten, &s.rmsDatenV, &s.rmsDatenP})
    n += v->capacity();
  return static_cast<double>(n * sizeof(double)) / (1024.0 * 1024.0);
}

// An engine on rings of its own, set up by its first tick: one channel or two, with the built-in
// definition and, where given, that calibration offset on every weighting.
struct TEngineRig {
  explicit TEngineRig(int channels, double offset = -1) {
    audio->channelMode = channels == 2 ? 3 : 1;
    if (offset >= 0) host.offsets[0] = host.offsets[1] = host.offsets[2] = offset;
    core.Tick();  // set-up
  }
  std::unique_ptr<vx::TAudioShared> audio = std::make_unique<vx::TAudioShared>();
  vx::TCalcHostDefaults host;
  vx::TCalcResults results;
  vx::TCalcCore core{host, *audio, results};
};

void BM_EngineTick(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  // Freed memory is reused by later runs, so the growth of the resident set is measured once, on
  // the first engine of the process.
  static double rssEngine = -1;
  const double rssBefore = ResidentMB();
  TEngineRig rig(channels, 120.0);
  auto& audio = rig.audio;
  vx::TCalcCore& core = rig.core;
  const auto signal = TestSignal(48000);
  int pos = 0;
  // One second first, so that every window is in use.
  for (int i = 0; i < 40; ++i) {
    audio->rings.Write(signal.data() + pos, signal.data() + pos, kTickSamples);
    pos = (pos + kTickSamples) % 48000;
    core.Tick();
  }
  if (rssEngine < 0) {
    rssEngine = ResidentMB() - rssBefore;
    std::printf("engine with its rings: %.1f MB resident after one second of audio, %.1f MB in its arrays\n", rssEngine,
                EngineMB(core));
  }
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    audio->rings.Write(signal.data() + pos, channels == 2 ? signal.data() + pos : nullptr, kTickSamples);
    pos = (pos + kTickSamples) % 48000;
    benchmark::DoNotOptimize(core.Tick());
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  const double samples = static_cast<double>(state.iterations()) * kTickSamples;
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  state.counters["ns_per_sample"] = ns / samples;
  state.counters["realtime_x"] = (samples / 48000.0) / (ns * 1e-9);  // seconds of audio per second of work
  state.counters["tick_samples"] = kTickSamples;
  state.counters["engine_rss_MB"] = rssEngine;
  state.counters["engine_arrays_MB"] = EngineMB(core);
  state.SetLabel(channels == 2 ? "two channels" : "one channel");
}
BENCHMARK(BM_EngineTick)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A tick whose samples begin a new input: the weighting starts anew (its predicted past, the
// other pasts the detectors weigh the first samples against) and the windows start empty. Paid once
// per start of the input or gap, not per tick.
void BM_EngineFreshStartTick(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  TEngineRig rig(channels);
  auto& audio = rig.audio;
  vx::TCalcCore& core = rig.core;
  const auto signal = TestSignal(48000);
  int pos = 0;
  for (auto _ : state) {
    audio->rings.NoteInputStart();
    audio->rings.Write(signal.data() + pos, channels == 2 ? signal.data() + pos : nullptr, kTickSamples);
    pos = (pos + kTickSamples) % 48000;
    benchmark::DoNotOptimize(core.Tick());
  }
  state.SetLabel(channels == 2 ? "two channels" : "one channel");
}
BENCHMARK(BM_EngineFreshStartTick)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A storm of losses (an overloaded server): 1 ms lost every 12.5 ms, each loss noted, so that every
// stretch of 600 samples between two is weighted from a fresh start of its own. One tick (50 ms,
// four losses) per iteration; core_share is the share of one core the storm takes (the time of a
// tick against the 50 ms it stands for).
void BM_EngineLossStorm(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  TEngineRig rig(channels);
  auto& audio = rig.audio;
  vx::TCalcCore& core = rig.core;
  const auto signal = TestSignal(48000);
  constexpr int kStretch = 600;
  int pos = 0;
  auto tick = [&] {
    for (int k = 0; k < kTickSamples / kStretch; ++k) {
      audio->rings.NoteInputBreak(48);
      audio->rings.Write(signal.data() + pos, channels == 2 ? signal.data() + pos : nullptr, kStretch);
      pos = (pos + kStretch) % 48000;
    }
    return core.Tick();
  };
  for (int i = 0; i < 40; ++i) tick();
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(tick());
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  state.counters["core_share"] = ns / (static_cast<double>(state.iterations()) * vx::TCalcer::kTickMs * 1e6);
  state.SetLabel(channels == 2 ? "two channels" : "one channel");
}
BENCHMARK(BM_EngineLossStorm)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The weighting alone: three sections with the C output beside the A output.
void BM_WeightingFilter(benchmark::State& state) {
  vx::TdBFilter f;
  auto in = TestSignal(kTickSamples);
  std::vector<double> a(kTickSamples), c(kTickSamples);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::copy(in.begin(), in.end(), a.begin());
    f.DoACFilterNew(a.data(), c.data(), kTickSamples);
    benchmark::DoNotOptimize(a.data());
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  state.counters["ns_per_sample"] = ns / (static_cast<double>(state.iterations()) * kTickSamples);
}
BENCHMARK(BM_WeightingFilter);

}  // namespace

BENCHMARK_MAIN();
