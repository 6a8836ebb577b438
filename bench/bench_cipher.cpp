// Enciphering and deciphering a measurement file of a 24-hour measurement (about 64 kB) and
// deciphering a preset file.
#include <benchmark/benchmark.h>

#include "common/uVXCipher.h"

namespace {

// Byte i is the low eight bits of i * 131 + 7: 7, 138, then 269 - 256 = 13. As 131 is odd, all 256
// values occur before the pattern repeats, and the input is the same in every run.
QByteArray Plain(int n) {
  QByteArray b(n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i) b[i] = static_cast<char>(i * 131 + 7);
  return b;
}

void BM_EncryptMeasurement(benchmark::State& state) {
  const QByteArray plain = Plain(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vx::EncryptMeasurementBytes(plain, QStringLiteral("password")));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncryptMeasurement)->Arg(64 * 1024)->Arg(1024 * 1024);

void BM_DecryptMeasurement(benchmark::State& state) {
  // Enciphered once ahead of the loop, so the timing covers deciphering alone. The result is
  // dereferenced to get the bytes, and the password has to match the one given in the loop.
  const QByteArray file =
      *vx::EncryptMeasurementBytes(Plain(static_cast<int>(state.range(0))), QStringLiteral("password"));
  QByteArray plain;
  for (auto _ : state)
    benchmark::DoNotOptimize(vx::TryDecryptMeasurementBytes(file, QStringLiteral("password"), plain));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecryptMeasurement)->Arg(64 * 1024)->Arg(1024 * 1024);

void BM_DecryptPreset(benchmark::State& state) {
  const QByteArray file = vx::EncryptPresetBytes(Plain(600));
  for (auto _ : state) benchmark::DoNotOptimize(vx::DecryptPresetBytes(file));
}
BENCHMARK(BM_DecryptPreset);

}  // namespace

BENCHMARK_MAIN();
