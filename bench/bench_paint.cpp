// Cost of painting the whole main-window display (value fields, level meter, peak display,
// status areas, lists and a copy of the graph bitmap) into an offscreen 1920 x 1080 image, as
// the window does on its fastest display timer (50 ms). Reports milliseconds per frame as
// frame_ms, and how the value fields' numerals were made: character pictures drawn in the run
// (glyphs_drawn; none once the first run kept them) and copied per frame (glyphs_copied).
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <chrono>
#include <cmath>

#include "common/uMainStrings.h"
#include "display/uMainDisplay.h"
#include "platform/uDateTime.h"
#include "platform/uGlyphText.h"
// The scene the display tests draw too.
#include "../tests/support/DisplayScene.h"

namespace {

using namespace vx;

// The display test scene laid out for a 1920 x 1080 window in the dark layout.
struct Scene {
  explicit Scene(int ppi)
      : plan(ComputeMainLayout(1920, 1080, ppi)),
        s(test::SceneSnapshot(kLangEnglish)),
        f(test::SceneFrame(kLangEnglish)) {
    d.SetDisplayLayout(1);
    d.SetPlan(plan, s, f);
  }
  const TMainLayoutPlan plan;
  TDisplaySnapshot s;
  TMainDisplayFrame f;
  TMainDisplay d;
};

void BM_PaintMainDisplay1920x1080(benchmark::State& state) {
  const int ppi = static_cast<int>(state.range(0));
  Scene scene(ppi);
  const TMainLayoutPlan& plan = scene.plan;
  TDisplaySnapshot& s = scene.s;
  TMainDisplayFrame& f = scene.f;
  TMainDisplay& d = scene.d;
  TBitmap32 graph(plan.graphBitmapWidth, plan.graphBitmapHeight);
  graph.Clear(0xFF101010u);
  TBitmap32 out;
  double totalMs = 0;
  std::int64_t frames = 0;
  int tick = 0;
  const TGlyphCounts glyphsBefore = GlyphCounts();
  for (auto _ : state) {
    // Every frame shows new numbers, so every field is painted.
    s.leq = 96.0 + (tick % 10) * 0.1;
    f.vu.peak1 = std::pow(10.0, -(4 + tick % 7) / 20.0);
    ++tick;
    const auto t0 = std::chrono::steady_clock::now();
    d.Compose(out, s, f, &graph);
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++frames;
    benchmark::DoNotOptimize(out.Image().constBits());
  }
  state.counters["frame_ms"] = frames ? totalMs / frames : 0.0;
  const TGlyphCounts glyphs = GlyphCounts();
  state.counters["glyphs_drawn"] = double(glyphs.drawn - glyphsBefore.drawn);
  state.counters["glyphs_copied"] =
      benchmark::Counter(double(glyphs.copied - glyphsBefore.copied), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PaintMainDisplay1920x1080)->Arg(96)->Arg(144)->Unit(benchmark::kMillisecond);

// Composes the scene once in full, then per iteration applies a change and composes the parts.
template <class Change>
void ComposeAfterFullFrame(benchmark::State& state, unsigned parts, Change change) {
  Scene scene(96);
  TBitmap32 graph(scene.plan.graphBitmapWidth, scene.plan.graphBitmapHeight);
  TBitmap32 out;
  scene.d.Compose(out, scene.s, scene.f, &graph);
  int tick = 0;
  for (auto _ : state) {
    change(scene, tick++);
    scene.d.Compose(out, scene.s, scene.f, &graph, parts);
    benchmark::DoNotOptimize(out.Image().constBits());
  }
}

// The frame of the level meter's 50-ms code: only the meter's bars are painted into the
// composed image (the rest keeps what the last full frame drew).
void BM_ComposeMeterFrame(benchmark::State& state) {
  ComposeAfterFullFrame(state, TMainDisplay::kPartVu,
                        [](Scene& sc, int tick) { sc.f.vu.peak1 = std::pow(10.0, -(4 + tick % 7) / 20.0); });
}
BENCHMARK(BM_ComposeMeterFrame)->Unit(benchmark::kMicrosecond);

// The frame of the one-second clock tick: the status areas are asked for, and only the clock
// strip shows something new (the other areas keep their texts).
void BM_ComposeClockTick(benchmark::State& state) {
  ComposeAfterFullFrame(state, TMainDisplay::kPartStatus, [](Scene& sc, int) { sc.s.now += kOneSecond; });
}
BENCHMARK(BM_ComposeClockTick)->Unit(benchmark::kMicrosecond);

// The parts of a frame on their own: the upper value fields (two big numbers and captions), the
// level meter bars (painted every 50 ms) and the peak display.
void BM_PaintParts(benchmark::State& state) {
  Scene scene(96);
  const TMainLayoutPlan& plan = scene.plan;
  TDisplaySnapshot& s = scene.s;
  TMainDisplayFrame& f = scene.f;
  TMainDisplay& d = scene.d;
  TBitmap32 top(plan.pbTop.Width(), plan.pbTop.Height()), vu(plan.pbVU.Width(), plan.pbVU.Height()),
      peak(plan.pbPeakDisplay.Width(), plan.pbPeakDisplay.Height());
  d.PaintVuScale(vu, f);
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        d.ResetBigDisplays();
        d.PaintTop(top, s, f);
        break;
      case 1: d.PaintVuBars(vu, f); break;
      default: d.PaintPeak(peak, s, f); break;
    }
  }
}
BENCHMARK(BM_PaintParts)->ArgName("top0_vu1_peak2")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
