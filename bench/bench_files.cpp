// Save and load of a 24-hour measurement at a 1-second interval (86,400 value records, 48 blocks,
// 1,000 messages), plain and enciphered. Counters: save_ms / load_ms per operation, file_bytes,
// and peak_mem_x: the most heap the operation held at once beyond what existed before it, as a
// multiple of the file size; page_faults: minor page faults per operation. Each fault is a
// first touch of fresh memory; on virtual machines where faults are expensive they dominate the
// times (glibc hands buffers of several megabytes out as fresh mappings; running with
// GLIBC_TUNABLES=glibc.malloc.mmap_threshold=67108864 shows the cost of the code alone).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "data/uDaten.h"

// ---- heap accounting: every allocation of the process passes through here --------------------

extern "C" {
// glibc's own allocator entry points. The replacements below call these, because calling malloc or
// free by name would lead back into the replacement itself.
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {
// Constant-initialised, so allocations made by static constructors before main can already be
// counted.
std::atomic<long long> gHeapNow{0};
std::atomic<long long> gHeapPeak{0};

// fetch_add returns the old total, hence the added delta. A failed exchange reloads peak, so the
// loop ends once another thread has stored a higher one: with now 150 and peak 100, a rival's 170
// makes the exchange fail and the test 150 > 170 stops it.
void Account(long long delta) {
  const long long now = gHeapNow.fetch_add(delta, std::memory_order_relaxed) + delta;
  long long peak = gHeapPeak.load(std::memory_order_relaxed);
  while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}
// Counts the usable size, which can exceed the request. The release side reads the same measure,
// so a block adds and subtracts equal amounts. A null result passes through uncounted.
void* Counted(void* p) {
  if (p) Account(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
}  // namespace

extern "C" {
void* malloc(size_t n) { return Counted(__libc_malloc(n)); }
void free(void* p) {
  // The size has to be read while the block still exists, so the accounting comes before the
  // release.
  if (p) Account(-static_cast<long long>(malloc_usable_size(p)));
  __libc_free(p);
}
void* calloc(size_t a, size_t b) { return Counted(__libc_calloc(a, b)); }
void* realloc(void* p, size_t n) {
  // Read before the call, since the old block may be gone afterwards. Only the net change is
  // booked: 24 usable bytes grown to 1032 add 1008. A null result with n of 0 means the block was
  // freed; with any other n the old block lives on and the total stays as it is.
  const long long before = p ? static_cast<long long>(malloc_usable_size(p)) : 0;
  void* q = __libc_realloc(p, n);
  if (q)
    Account(static_cast<long long>(malloc_usable_size(q)) - before);
  else if (n == 0)
    Account(-before);
  return q;
}
void* memalign(size_t a, size_t n) { return Counted(__libc_memalign(a, n)); }
void* aligned_alloc(size_t a, size_t n) { return Counted(__libc_memalign(a, n)); }
int posix_memalign(void** out, size_t a, size_t n) {
  void* p = __libc_memalign(a, n);
  // The error is the return value, and *out is left untouched on failure.
  if (!p) return ENOMEM;
  *out = Counted(p);
  return 0;
}
}

namespace {

using namespace vx;

constexpr int kValues = 86400;
constexpr int kBlocks = 48;
constexpr int kMessages = 1000;
const QString kPassword = QStringLiteral("Bench-Passwort");

// Answers the password question during a load with the password the benchmarks encipher with, so
// no user is needed.
class PasswordGiver : public TDatenQuestions {
 public:
  std::optional<QString> AskPassword(const QString&) override { return kPassword; }
};

struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<TDaten> day;

  Fixture() {
    day = std::make_unique<TDaten>();
    TDaten& d = *day;
    const TDateTime t0 = EncodeDateTime(2026, 6, 1, 0, 0, 0, 0);
    d.SetStartTime(t0);
    d.SetDrawInterval(1);
    d.SetVeranstaltung("Festival");
    d.SetHinweisText(QString(800, QChar(u'h')));
    for (int i = 0; i < kValues; ++i) {
      TSaveIT6 w;
      w.id = i;
      // The last record, i = 86399, falls on 23:59:59.
      w.TimeStamp = t0 + i * kOneSecond;
      // The three levels cycle with the prime periods 97, 61 and 83, so no combination recurs
      // within the 86,400 records (97 * 61 * 83 = 491,111). Peak runs from 120 to 129.6.
      w.Peak = 120 + (i % 97) * 0.1;
      w.LeqK = 95 + (i % 61) * 0.1;
      w.leq = 92 + (i % 83) * 0.1;
      d.AddWert(w);
    }
    for (int i = 0; i < kBlocks; ++i) {
      TBlockDaten7 b;
      b.id = i;
      // Times count in days, so 1/48 is half an hour: block 47 starts at 23:30 and ends at
      // midnight.
      b.start = t0 + i / 48.0;
      b.ende = b.start + 1 / 48.0;
      b.remark.Assign("---");
      d.AddBlock(b);
    }
    // messages carry their own times: distinct texts need no clock
    for (int i = 0; i < kMessages; ++i) d.AddSms(QStringLiteral("Grenzwert überschritten: Ereignis %1").arg(i));
  }
  QString File(bool enciphered) const { return dir.filePath(enciphered ? "day_enc.vxm" : "day.vxm"); }
};

// A running total for the calling thread alone; callers take the difference of two readings.
long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt;
}

// Built at the first call and kept until the process ends, so both benchmarks share one recording
// and one folder, and building it stays outside the timed loops.
Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_Save(benchmark::State& state) {
  const bool enc = state.range(0) != 0;
  Fixture& f = Shared();
  const QString fn = f.File(enc);
  const QString pw = enc ? kPassword : QString();
  double totalMs = 0;
  long long peak = 0;
  long faults = 0;
  for (auto _ : state) {
    const long long base = gHeapNow.load();
    // Restarting the peak at the current total makes peak minus base the extra heap of this one
    // operation. With 40 MB before, a peak of 52 MB and a 4 MB file, peak_mem_x is 3.
    gHeapPeak.store(base);
    const long faults0 = MinorFaults();
    const auto t = std::chrono::steady_clock::now();
    const bool ok = f.day->SaveToFile(fn, pw);
    faults += MinorFaults() - faults0;
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
    // The worst iteration counts here, whereas times and faults are averaged.
    peak = std::max(peak, gHeapPeak.load() - base);
    if (!ok) state.SkipWithError("save failed");
  }
  const double size = static_cast<double>(QFileInfo(fn).size());
  state.counters["save_ms"] = totalMs / static_cast<double>(state.iterations());
  state.counters["file_bytes"] = size;
  state.counters["peak_mem_x"] = static_cast<double>(peak) / size;
  state.counters["page_faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
}

void BM_Load(benchmark::State& state) {
  const bool enc = state.range(0) != 0;
  Fixture& f = Shared();
  const QString fn = f.File(enc);
  // Writes its own input, so a load can run when a filter leaves out BM_Save.
  if (!f.day->SaveToFile(fn, enc ? kPassword : QString())) {
    state.SkipWithError("save failed");
    return;
  }
  double totalMs = 0;
  long long peak = 0;
  long faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto d = std::make_unique<TDaten>();
    d->SetQuestions(std::make_shared<PasswordGiver>());
    state.ResumeTiming();
    // Taken after the empty TDaten exists, so its construction is not charged to the load.
    const long long base = gHeapNow.load();
    gHeapPeak.store(base);
    const long faults0 = MinorFaults();
    const auto t = std::chrono::steady_clock::now();
    const TLoadResult r = d->LoadFromFile(fn, kLoadAll);
    faults += MinorFaults() - faults0;
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
    peak = std::max(peak, gHeapPeak.load() - base);
    if (r != kLoadOk || d->GetWerteAnzahl() != kValues) state.SkipWithError("load failed");
    state.PauseTiming();
    // Frees the loaded day while the clock is paused; left to the end of the scope, the release
    // would be timed.
    d.reset();
    state.ResumeTiming();
  }
  const double size = static_cast<double>(QFileInfo(fn).size());
  state.counters["load_ms"] = totalMs / static_cast<double>(state.iterations());
  state.counters["file_bytes"] = size;
  state.counters["peak_mem_x"] = static_cast<double>(peak) / size;
  state.counters["page_faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_Save)->ArgName("enciphered")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->ArgName("enciphered")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows, so whatever remains is a mistyped one and ends the
  // run with exit code 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
