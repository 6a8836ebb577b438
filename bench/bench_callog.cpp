// Save and load of a calibration log of 10,000 entries (the log is saved after every change and
// read at every application of the settings, which each measurement start runs). The file goes
// to a memory file system (/dev/shm where present), so the figures are the program's work and
// not the disk's sync. Counter: the file's bytes.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "calibration/uCalLog.h"

namespace {

constexpr int kEntries = 10000;

void Fill(vx::TCalLog& log) {
  for (int i = 0; i < kEntries; ++i) {
    if (i % 3 == 2)
      log.AddOff(0.1 * (i % 5), QStringLiteral("Class 1 calibrator, 94 dB, serial %1").arg(i % 7),
                 QStringLiteral("Open Air • Park • after the show"), QStringLiteral("PulseAudio: Built-in Audio"), 16,
                 65551, 46143.5 + i);
    else
      log.AddKal(127.5 + 0.01 * (i % 50), QStringLiteral("Class 1 calibrator, 94 dB, serial %1").arg(i % 7),
                 i % 4 == 0 ? QStringLiteral("Open Air • Park") : QString(), QStringLiteral("JACK: system"), 1, 65551,
                 46143.5 + i);
  }
}

QString Folder() {
  return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
}

void BM_CalLogSave(benchmark::State& state) {
  QTemporaryDir dir(Folder() + QStringLiteral("/vexlo-bench-XXXXXX"));
  vx::TCalLog log;
  Fill(log);
  const QString fn = dir.filePath(QStringLiteral("CalLog.VXL"));
  for (auto _ : state) {
    if (!log.SaveData(fn)) state.SkipWithError("save failed");
  }
  state.counters["file_bytes"] = static_cast<double>(QFileInfo(fn).size());
}
BENCHMARK(BM_CalLogSave)->Unit(benchmark::kMillisecond);

void BM_CalLogLoad(benchmark::State& state) {
  QTemporaryDir dir(Folder() + QStringLiteral("/vexlo-bench-XXXXXX"));
  const QString fn = dir.filePath(QStringLiteral("CalLog.VXL"));
  {
    vx::TCalLog log;
    Fill(log);
    log.SaveData(fn);
  }
  vx::TCalLog log;
  for (auto _ : state) {
    log.LoadData(fn);
    if (log.NumEntries() != kEntries) state.SkipWithError("load incomplete");
  }
  state.counters["file_bytes"] = static_cast<double>(QFileInfo(fn).size());
}
BENCHMARK(BM_CalLogLoad)->Unit(benchmark::kMillisecond);

void BM_CalLogEncode(benchmark::State& state) {
  vx::TCalLog log;
  Fill(log);
  for (auto _ : state) benchmark::DoNotOptimize(log.Encode());
}
BENCHMARK(BM_CalLogEncode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
