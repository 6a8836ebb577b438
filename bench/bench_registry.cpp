// Cost of the settings store: a group of writes that ends in one atomic file replacement
// (serialising, fsync, rename), reading a value, and reading a store file of realistic size.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/uRegistry.h"

namespace {

// About as many values as the main window, the presets and the DMX data keep.
void FillKey(vx::TRegistry& reg, int round) {
  for (int i = 0; i < 150; ++i) reg.WriteInteger(QStringLiteral("Int%1").arg(i), i + round);
  for (int i = 0; i < 40; ++i) reg.WriteString(QStringLiteral("Str%1").arg(i), QStringLiteral("text \"%1\"").arg(i));
  for (int i = 0; i < 20; ++i) reg.WriteFloat(QStringLiteral("Flt%1").arg(i), i * 0.5);
}

void BM_WriteGroupOf210Values(benchmark::State& state) {
  QTemporaryDir dir;
  vx::SetRegistryFile(dir.filePath(QStringLiteral("settings.reg")));
  int round = 0;
  for (auto _ : state) {
    vx::TRegistry reg;
    reg.OpenKey(vx::kRegistryKey, true);
    FillKey(reg, ++round);
    reg.CloseKey();  // writes the file
  }
  vx::SetRegistryFile(QString());
}
BENCHMARK(BM_WriteGroupOf210Values)->Unit(benchmark::kMillisecond);

void BM_ReadOneValue(benchmark::State& state) {
  QTemporaryDir dir;
  vx::SetRegistryFile(dir.filePath(QStringLiteral("settings.reg")));
  vx::TRegistry reg;
  reg.OpenKey(vx::kRegistryKey, true);
  FillKey(reg, 0);
  for (auto _ : state) benchmark::DoNotOptimize(reg.ReadInteger(QStringLiteral("int149"), 0));
  reg.CloseKey();
  vx::SetRegistryFile(QString());
}
BENCHMARK(BM_ReadOneValue);

void BM_LoadStoreFile(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("settings.reg"));
  vx::SetRegistryFile(path);
  {
    vx::TRegistry reg;
    reg.OpenKey(vx::kRegistryKey, true);
    FillKey(reg, 0);
  }
  for (auto _ : state) {
    vx::SetRegistryFile(path);  // forget the tree
    vx::TRegistry reg;
    benchmark::DoNotOptimize(reg.OpenKeyReadOnly(vx::kRegistryKey));
  }
  vx::SetRegistryFile(QString());
}
BENCHMARK(BM_LoadStoreFile)->Unit(benchmark::kMicrosecond);

// Reading a store file grown by hand or by a fault: state.range(0) values in one section, or as
// many sections of one value each. The time should grow in step with the file, not faster.
void LoadLargeStore(benchmark::State& state, bool sections) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("settings.reg"));
  {
    QByteArray text = "[HKEY_CURRENT_USER\\Software\\Ravo Soft\\Vexlo2026]\n";
    for (int i = 0; i < state.range(0); ++i) {
      if (sections) text += "[HKEY_CURRENT_USER\\Software\\S" + QByteArray::number(i) + "]\n";
      text += "\"Value" + QByteArray::number(i) + "\"=dword:00000001\n";
    }
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    state.counters["bytes"] = static_cast<double>(text.size());
  }
  for (auto _ : state) {
    vx::SetRegistryFile(path);  // forget the tree
    vx::TRegistry reg;
    benchmark::DoNotOptimize(reg.OpenKeyReadOnly(vx::kRegistryKey));
  }
  vx::SetRegistryFile(QString());
  state.SetComplexityN(state.range(0));
}
void BM_LoadStoreOfManyValues(benchmark::State& state) { LoadLargeStore(state, false); }
void BM_LoadStoreOfManySections(benchmark::State& state) { LoadLargeStore(state, true); }
BENCHMARK(BM_LoadStoreOfManyValues)
    ->RangeMultiplier(4)
    ->Range(12500, 200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_LoadStoreOfManySections)
    ->RangeMultiplier(4)
    ->Range(6250, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
