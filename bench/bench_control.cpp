// A simulated 24-hour measurement through the measurement control: the calculation thread's ticks,
// the codes dispatched to the control, the value records and blocks stored in the recording, and
// the crash-recovery backups written to a temporary folder at a save interval of 1 s. Counters:
// realtime_x (how many times faster than real time), peak_rss_mb (the process's peak resident
// memory), and hour_1_ms .. hour_24_ms with hour_N_cpu_ms (the wall and CPU time each simulated
// hour took: the backups' cost must not grow with the length of the measurement).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <time.h>

#include <chrono>
#include <memory>
#include <string>

#include "../tests/mainwindow/control_sim.h"
#include "../tests/support/TempRegistry.h"

namespace {

constexpr int kHours = 24;
constexpr std::int64_t kStartMs = 1777665600000LL;  // 1 May 2026, 20:00 UTC

// CPU time of this thread in milliseconds: unlike the wall clock, not stretched by other
// programs on a loaded machine.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double PeakRssMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
  }
  return -1;
}

void BM_Control24h(benchmark::State& state) {
  double seconds = 0;
  std::vector<double> hourMs(kHours, 0.0), hourCpuMs(kHours, 0.0);
  double cpuSeconds = 0;
  int records = 0, blocks = 0, events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vx::test::TempRegistry reg;
    QTemporaryDir root;
    auto sim = std::make_unique<vxsim::ControlSim>(root.path(), kStartMs);
    // fixed 60-s intervals, a save interval of 1 s, a loud passage in every hour
    sim->control.SetCurrentPreset(vxsim::UserPreset(60));
    sim->einstell.SetDrawInterval(1);
    std::vector<vxsim::Segment> schedule;
    for (int h = 0; h < kHours; ++h) {
      schedule.push_back({h * 3600.0, 90.0});
      schedule.push_back({h * 3600.0 + 1800.0, 104.0});
      schedule.push_back({h * 3600.0 + 1900.0, 92.0});
    }
    sim->SetSchedule(schedule);
    sim->control.Options().DoFileName = true;
    sim->control.Options().sRecFileName = root.filePath(QStringLiteral("Day.vxm"));
    sim->control.StartMeasurement();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ThreadCpuMs();
    auto last = t0;
    double lastCpu = c0;
    for (int h = 0; h < kHours; ++h) {
      sim->RunFor(3600);
      const auto now = std::chrono::steady_clock::now();
      const double cpu = ThreadCpuMs();
      hourMs[h] += std::chrono::duration<double, std::milli>(now - last).count();
      hourCpuMs[h] += cpu - lastCpu;
      last = now;
      lastCpu = cpu;
    }
    sim->control.StopMessung(vx::kStopUser);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpuSeconds += (ThreadCpuMs() - c0) / 1000.0;
    state.PauseTiming();
    vx::TDaten loaded;
    loaded.LoadFromFile(root.filePath(QStringLiteral("Day.vxm")), vx::kLoadAll);
    records = loaded.GetWerteAnzahl();
    blocks = loaded.GetNumBlocks();
    events = loaded.GetSmsCount();
    sim.reset();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["realtime_x"] = benchmark::Counter(kHours * 3600.0 * n / seconds);
  // the same on the thread's CPU time: what the run costs without the other programs' share
  state.counters["realtime_x_cpu"] = benchmark::Counter(kHours * 3600.0 * n / cpuSeconds);
  state.counters["peak_rss_mb"] = PeakRssMb();
  state.counters["records"] = records;
  state.counters["blocks"] = blocks;
  state.counters["events"] = events;
  for (int h = 0; h < kHours; ++h) {
    state.counters["hour_" + std::to_string(h + 1) + "_ms"] = hourMs[h] / n;
    state.counters["hour_" + std::to_string(h + 1) + "_cpu_ms"] = hourCpuMs[h] / n;
  }
}
BENCHMARK(BM_Control24h)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
