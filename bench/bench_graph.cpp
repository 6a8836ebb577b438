// Drawing of the level graph. Screen: DrawDirect on a bitmap whose plot is 1900 x 300 pixels, for
// a 12-hour measurement at a 1-second interval (43,200 records, 15-minute periods, the last one running), in
// value mode (auto-scroll: the newest 1900 records), in block mode (the current period) and with
// the whole measurement scaled into the width. Page: the printed protocol's drawing (all records
// in the width) of a 24-hour measurement (86,400 records) onto a PDF page, including the writing
// of the page. Counter draw_ms: milliseconds per drawing.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <chrono>
#include <cmath>
#include <memory>

#include "common/uVxDrawCommon.h"
#include "data/uDaten.h"
#include "display/uGrafik.h"
#include "platform/uBitmap32.h"
#include "platform/uDateTime.h"

using namespace vx;

namespace {

std::unique_ptr<TDaten> Measurement(int hours) {
  auto d = std::make_unique<TDaten>();
  const TDateTime start = EncodeDateTime(2026, 6, 12, 12, 0, 0, 0);
  d->SetStartTime(start);
  d->SetDrawInterval(1);
  d->SetGraGap(140);
  d->SetGraRange(100);
  d->SetMaxLEQ(99);
  d->SetMaxPeak(135);
  d->SetLEQDauer(900);
  const int n = hours * 3600;
  for (int i = 0; i < n; ++i) {
    TSaveIT6 w;
    w.id = i;
    w.TimeStamp = AddSeconds(start, i + 1);
    w.leq = 70 + 15 * std::sqrt(((i + 1) % 900) / 900.0);
    w.LeqK = 82 + 8 * std::sin(i / 97.0);
    w.Peak = 106 + 6 * std::sin(i / 23.0);
    d->AddWert(w);
  }
  for (int b = 0; b < hours * 4 - 1; ++b) {  // the last period still runs
    TBlockDaten7 blk;
    blk.id = b;
    blk.start = AddSeconds(start, b * 900);
    blk.ende = AddSeconds(start, (b + 1) * 900);
    d->AddBlock(blk);
  }
  return d;
}

TDaten& TwelveHours() {
  static std::unique_ptr<TDaten> d = Measurement(12);
  return *d;
}

void Colours(TLeqGrafik& g) {
  g.SetBackgroundColor(0xFF000000u);
  g.SetLabelColor(ColText);
  g.SetLEQcolor(0xFF0000);
  g.SetLEQKurzColor(0x00FF00);
  g.SetPeakColor(0x0000FF);
  g.SetLeqPColor(0x008000);
}

// mode 0 value (auto-scroll), 1 block, 2 whole measurement.
void ScreenDraw(benchmark::State& state, int mode) {
  TDaten& d = TwelveHours();
  TLeqGrafik g;
  Colours(g);
  g.SetBlock(mode == 1);
  TBitmap32 bmp(g.GetDeltaL() + 1900, g.GetDeltaT() + 300);
  const TRect target = bmp.BoundsRect();
  double totalMs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = g.DrawDirect(&bmp, &d, mode == 2, true, false, true, true, true, target, 2);
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!ok) state.SkipWithError("drawing failed");
    benchmark::DoNotOptimize(bmp.PixelS(100, 100));
  }
  state.counters["draw_ms"] = totalMs / static_cast<double>(state.iterations());
  state.counters["records"] = d.GetWerteAnzahl();
}

void BM_DrawDirect_Value(benchmark::State& state) { ScreenDraw(state, 0); }
void BM_DrawDirect_Block(benchmark::State& state) { ScreenDraw(state, 1); }
void BM_DrawDirect_Whole(benchmark::State& state) { ScreenDraw(state, 2); }

void BM_PrintPage24h(benchmark::State& state) {
  static std::unique_ptr<TDaten> d = Measurement(24);
  TLeqGrafik g;
  g.SetBackgroundColor(0xFFFFFFFFu);
  g.SetLabelColor(0x000000);
  g.SetLEQcolor(0xFF0000);
  g.SetLEQKurzColor(0x00FF00);
  g.SetPeakColor(0x0000FF);
  double totalMs = 0;
  qint64 bytes = 0;
  for (auto _ : state) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const auto t0 = std::chrono::steady_clock::now();
    bool ok;
    {
      QPdfWriter writer(&out);
      writer.setResolution(100);
      writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
      QPainter painter(&writer);
      painter.setClipRect(QRect(50, 60, 1000, 400));
      TCanvas32 canvas(painter);
      ok = g.DrawDirect(&canvas, d.get(), true, true, true, true, false, true, 1.0, 2);
    }
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!ok) state.SkipWithError("drawing failed");
    bytes = out.size();
  }
  state.counters["draw_ms"] = totalMs / static_cast<double>(state.iterations());
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  state.counters["records"] = d->GetWerteAnzahl();
}

}  // namespace

BENCHMARK(BM_DrawDirect_Value)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawDirect_Block)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawDirect_Whole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintPage24h)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Fonts need the GUI application; no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
