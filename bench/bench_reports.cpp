// The measurement protocol: a 24-hour measurement at one record a second printed to PDF (the
// protocol with 48 blocks, 1,000 events and the graph; the single-value table of 86,400 records),
// and the plain-text protocol. Each reports its pages, the PDF's size and the page faults.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "platform/uDateTime.h"
#include "reports/uLEQAuswertung.h"
#include "reports/uPrintTarget.h"

using namespace vx;

namespace {

const TDateTime kStart = EncodeDateTime(2026, 6, 12, 12, 0, 0, 0);

// 24 h at 1 s, 48 blocks of 30 minutes, 1,000 events; the DIN quantities.
TDaten& Day() {
  // Built on the first call and kept until the process ends. The PDF benchmarks and the text
  // protocol's saved file all draw on this one object, so a change made to it in one benchmark
  // would show in the next.
  static TDaten* d = [] {
    auto* m = new TDaten();
    m->SetFilter(0, 1);
    m->SetFilter(1, 1);
    m->SetFilter(2, 2);
    m->SetLEQDauer(1800);
    m->SetLEQKurzDauer(300);
    m->SetPeakWerte(2);
    m->SetMaxLEQ(99);
    m->SetMaxPeak(135);
    m->SetProtStatus(2, 1, 2);
    m->SetNKS(1);
    m->SetDrawInterval(1);
    m->SetVeranstaltung(QStringLiteral("Festival Day"));
    m->SetSaveName(QStringLiteral("/tmp/FestivalDay.VXM"));
    m->SetStartTime(kStart);
    m->SetStopTime(kStart + 1.0);
    // Each record is stamped at the end of its second: the first at 12:00:01, the last at kStart +
    // 86400 s, which is the stop time. The levels are sawtooths: leq runs from 90 to 95.99, Peak
    // from 120 to 136 and so past the 135 set above.
    for (int i = 0; i < 86400; ++i) {
      TSaveIT6 w;
      w.id = i;
      w.TimeStamp = kStart + (i + 1) * kOneSecond;
      w.leq = 90 + (i % 600) / 100.0;
      w.LeqK = 92 + (i % 300) / 60.0;
      w.Peak = 120 + (i % 97) / 6.0;
      m->AddWert(w);
    }
    // The blocks adjoin without gaps, 30 minutes each to match the 1800 s set above; block 47
    // starts at 23.5 h and ends on the stop time.
    for (int b = 0; b < 48; ++b) {
      TBlockDaten7 k;
      k.id = b;
      k.start = kStart + b * 30 * kOneMinute;
      k.ende = k.start + 30 * kOneMinute;
      k.leq = 95 + b % 5;
      k.leqK = 97 + b % 3;
      k.dBCMax = 130 + b % 7;
      k.remark.Assign(QStringLiteral("---"));
      m->AddBlock(k);
    }
    // 86400 s / 1000 gives one event every 86.4 s, the last at 86313.6 s, still inside the
    // measurement.
    for (int e = 0; e < 1000; ++e) m->AddSmsAt({kStart + e * 86.4 * kOneSecond, QStringLiteral("Event %1").arg(e)});
    return m;
  }();
  return *d;
}

// The counts run from the start of the process, so a caller has to take the difference of two
// readings.
long PageFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

// Each flag goes into the second field of its own TPrintInfo. DoProt takes the graph's before the
// single values', so the order is p, g, e.
void RunPdf(benchmark::State& state, bool protocol, bool single, bool graph) {
  TDaten& d = Day();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("bench.pdf"));
  const TPrintInfo p{false, protocol, true, true, true, false, true, true};
  const TPrintInfo e{true, single, true, true, true, false, false, true};
  const TPrintInfo g{true, graph, true, true, true, false, false, true};
  int pages = 0;
  // Read after Day() has built the measurement, so that its faults are not counted.
  const long faults = PageFaults();
  for (auto _ : state) {
    TPdfTarget target(file);
    TAuswertung a;
    if (a.DoProt(&d, target, kLangEnglish, p, g, e) != TPrintResult::Printed) state.SkipWithError("not printed");
    pages = a.LastPlan().pages;
  }
  state.counters["pages"] = pages;
  state.counters["pdf_bytes"] = double(QFileInfo(file).size());
  state.counters["page_faults"] = benchmark::Counter(double(PageFaults() - faults), benchmark::Counter::kAvgIterations);
}

void BM_ProtocolPdf24h(benchmark::State& state) { RunPdf(state, true, false, true); }
void BM_SingleValuesPdf24h(benchmark::State& state) { RunPdf(state, false, true, false); }

void BM_TextProtocol(benchmark::State& state) {
  // The text protocol reads a loaded measurement: the day through its file.
  static TDaten* loaded = [] {
    // The folder is deleted when the lambda returns, so the file exists only until the load is
    // done.
    QTemporaryDir dir;
    const QString fn = dir.filePath(QStringLiteral("day.vxm"));
    Day().SaveToFile(fn, QString());
    auto* m = new TDaten();
    m->LoadFromFile(fn, kLoadAll);
    return m;
  }();
  int lines = 0;
  for (auto _ : state) {
    const QStringList l = TAuswertung::MemoProtokoll(loaded, QLocale(QLocale::English, QLocale::UnitedKingdom));
    lines = int(l.size());
    benchmark::DoNotOptimize(l);
  }
  state.counters["lines"] = lines;
}

}  // namespace

BENCHMARK(BM_ProtocolPdf24h)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleValuesPdf24h)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TextProtocol)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Qt reads both variables while the application object is constructed, so they must be set
  // before it.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
