// Cost of a catalogue lookup (one index into the compiled table, no copy of the text).
#include <benchmark/benchmark.h>

#include "common/uMainStrings.h"

static void BM_GetUiTextByLang(benchmark::State& state) {
  int id = 0;
  for (auto _ : state) {
    QString text = vx::GetUiTextByLang(id, (id & 1) + 1);
    benchmark::DoNotOptimize(text);
    id = (id + 97) % vx::kUiTextCount;
  }
}
BENCHMARK(BM_GetUiTextByLang);

static void BM_LeqDurationText(benchmark::State& state) {
  for (auto _ : state) {
    QString text = vx::LeqDurationText(1, -1800, true, vx::kLangEnglish);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_LeqDurationText);

BENCHMARK_MAIN();
