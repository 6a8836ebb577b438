// The protocol viewer's work on a 24-hour measurement at one record a second (86,400 records):
// opening it (load, marks and overview, the information text, one offscreen drawing of the
// graph view), the walk to the next and previous marked entry over unmarked records, and the
// CSV export.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "display/uGrafik.h"
#include "platform/uBitmap32.h"
#include "platform/uDateTime.h"
#include "reports/uLEQAuswertung.h"
#include "reports/uProtokollModel.h"

using namespace vx;

namespace {

const TDateTime kStart = EncodeDateTime(2026, 6, 12, 12, 0, 0, 0);

QTemporaryDir& Dir() {
  static QTemporaryDir d;
  return d;
}

// The day written once as a measurement file; quiet, so no record is marked.
const QString& DayFile() {
  static const QString file = [] {
    TDaten m;
    m.SetFilter(0, 1);
    m.SetFilter(1, 1);
    m.SetFilter(2, 2);
    m.SetLEQDauer(1800);
    m.SetLEQKurzDauer(300);
    m.SetMaxLEQ(99);
    m.SetMaxPeak(135);
    m.SetProtStatus(2, 1, 2);
    m.SetDrawInterval(1);
    m.SetVeranstaltung(QStringLiteral("Day"));
    m.SetStartTime(kStart);
    for (int i = 0; i < 86400; ++i) {
      TSaveIT6 w;
      w.id = i;
      w.TimeStamp = kStart + i * kOneSecond;
      w.leq = 80 + (i % 600) / 100.0;
      w.LeqK = w.leq + 1;
      w.Peak = 110 + (i % 17);
      m.AddWert(w);
    }
    m.SetStopTime(kStart + 86399 * kOneSecond);
    const QString f = Dir().filePath(QStringLiteral("day.vxm"));
    m.SetSaveName(f);
    m.SaveToFile(f, QString());
    return f;
  }();
  return file;
}

void BM_ViewerOpen24h(benchmark::State& state) {
  const QString file = DayFile();
  for (auto _ : state) {
    TDaten d;
    d.LoadFromFile(file, kLoadAll);
    const TOverview o = BuildOverview(d, 200);
    const QStringList info = TAuswertung::MemoProtokoll(&d);
    QImage img(979 - 15, 600, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setClipRect(img.rect());
    TCanvas32 canvas(p);
    TLeqGrafik lg;
    lg.InitFontSettings(1);
    lg.SetBackgroundColor(clWhite32);
    lg.DrawDirect(&canvas, &d, false, true, true, true, false, false, 1.0, kLangEnglish);
    benchmark::DoNotOptimize(o.info.size() + info.size());
    state.counters["records"] = d.GetWerteAnzahl();
  }
}
BENCHMARK(BM_ViewerOpen24h)->Unit(benchmark::kMillisecond);

void BM_MarkedEntry86400Unmarked(benchmark::State& state) {
  const std::vector<std::int32_t> marks(86400, 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(NextMarked(marks, 0));
    benchmark::DoNotOptimize(PrevMarked(marks, 86399));
  }
}
BENCHMARK(BM_MarkedEntry86400Unmarked)->Unit(benchmark::kMillisecond);

void BM_ExportCsv24h(benchmark::State& state) {
  TDaten d;
  d.LoadFromFile(DayFile(), kLoadAll);
  const TCsvChoice c{
      Dir().filePath(QStringLiteral("day.csv")), QLatin1Char(';'), QLatin1Char(','), true, true, true, true};
  for (auto _ : state) {
    QFile::remove(c.file);
    benchmark::DoNotOptimize(ExportCsv(d, c).rows);
  }
}
BENCHMARK(BM_ExportCsv24h)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
