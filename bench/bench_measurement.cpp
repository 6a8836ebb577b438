// A simulated measurement of 2.5 hours under the built-in definition, end to end through the
// calculation thread's ticks, the value records and the value ring, timed as a whole. The
// counter realtime_x says how many times faster than real time it runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "../tests/engine/measurement_sim.h"
#include "settings/uVXPreset.h"

namespace {

constexpr long kRunSec = 150 * 60;

void BM_Measurement150Min(benchmark::State& state) {
  const std::vector<vxsim::Segment> schedule = {{0, 90.0},     {600, 93.0},  {1200, 97.0}, {1800, -1},
                                                {2400, 101.0}, {3600, 97.0}, {4500, 90.0}, {5400, -1},
                                                {6000, 99.5},  {7200, 93.0}, {8100, 101.0}};
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sim = std::make_unique<vxsim::MeasurementSim>(schedule, 1781265600000LL, 5000000123LL, 7200000LL, 110.0, 146.0,
                                                       vx::DinPreset());
    sim->Begin();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    sim->RunTo(kRunSec);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(sim->records.size());
    state.PauseTiming();
    sim.reset();
    state.ResumeTiming();
  }
  state.counters["realtime_x"] = benchmark::Counter(kRunSec * static_cast<double>(state.iterations()) / seconds);
  state.counters["simulated_s"] = kRunSec;
}
BENCHMARK(BM_Measurement150Min)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
