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
// The measurement and colours the graph tests draw too.
#include "../tests/support/DisplayScene.h"

using namespace vx;

namespace {

// hours of one-second records from 12:00 with 15-minute periods, the last one still running.
std::unique_ptr<TDaten> Measurement(int hours) {
  auto d = std::make_unique<TDaten>();
  test::FillGraphMeasurement(*d, EncodeDateTime(2026, 6, 12, 12, 0, 0, 0), hours * 3600, hours * 4 - 1);
  return d;
}

TDaten& TwelveHours() {
  static std::unique_ptr<TDaten> d = Measurement(12);
  return *d;
}

// mode 0 value (auto-scroll), 1 block, 2 whole measurement.
void ScreenDraw(benchmark::State& state, int mode) {
  TDaten& d = TwelveHours();
  TLeqGrafik g;
  test::MainWindowGraphColours(g);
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
