// The composer leaves every area whose picture would not change as it is: after each change of
// one status area (status bar, event list, block table, event and limits box, clock strip), of
// the graph box (a new bitmap, the cursor) or of the slider, only that area is drawn, and the
// composed image equals a full compose of the same state by a display that never saw the earlier
// frames, pixel for pixel; a frame without a change draws nothing.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>

#include <functional>
#include <memory>

#include "display/uGraphView.h"
#include "display/uMainDisplay.h"
#include "platform/uDateTime.h"
#include "support/DisplayScene.h"

namespace vx {
namespace {

constexpr unsigned kLive = TMainDisplay::kPartStatus | TMainDisplay::kPartGraph;

// What the window keeps beside the display: the graph with its cursor, the slider's hover.
struct Window {
  TMainGraph graph{[](int, std::intptr_t) {}, [](const QString&) {}};
  TDaten anzeige;
  TDateTime cursor = -1;
  bool sliderHover = false;
};

// A display wired as the window wires it: the graph box copies the graph bitmap with the cursor
// line, the slider shows its hover; both tell their keys.
std::unique_ptr<TMainDisplay> MakeDisplay(int layout, const TMainLayoutPlan& plan, const TDisplaySnapshot& s,
                                          const TMainDisplayFrame& f, Window& w) {
  auto d = std::make_unique<TMainDisplay>();
  d->SetDisplayLayout(layout);
  d->SetPlan(plan, s, f);
  const int margin = plan.m.buttonMargin, width = plan.pbGrafik.Width();
  d->graphBoxPainter = [&w, margin](TBitmap32& box) {
    w.graph.cursorTime = w.cursor;
    w.graph.PaintGraphBox(box, margin);
  };
  d->graphBoxKey = [&w, margin, width] {
    return TMainDisplay::TPaintKey{std::int64_t(w.graph.Version()),
                                   GraphCursorX(w.cursor, w.graph.hDraw.GetXPos(w.cursor), margin, width)};
  };
  d->sliderPainter = [&w](TBitmap32& box) {
    box.Clear(Col32Background);
    if (w.sliderHover) box.FillRectS({0, 0, box.Height(), box.Height()}, Col32Header);
  };
  d->sliderKey = [&w] { return TMainDisplay::TPaintKey{w.sliderHover}; };
  return d;
}

// The two layouts and sizes every test here composes, and a scene in them: limits monitored for
// Leq and peak, the short-term Leq shown, so that every column and row of the boxes shows.
struct Variant {
  int layout, w, h, ppi;
};
constexpr Variant kVariants[] = {{0, 1280, 800, 96}, {1, 1920, 1200, 144}};

struct Scene {
  TMainLayoutPlan plan;
  TDisplaySnapshot s;
  TMainDisplayFrame f;
};

Scene LimitsScene(const Variant& v) {
  Scene c{ComputeMainLayout(v.w, v.h, v.ppi), test::SceneSnapshot(2), test::SceneFrame(2)};
  auto& m = c.s.preset.messungen;
  m[0].Status = 2, m[0].Filter = 1, m[0].Rot = 99;
  m[1].Status = 1, m[1].Filter = 1, m[1].Rot = 102;
  m[2].Status = 2, m[2].Filter = 2, m[2].Rot = 135;
  c.s.isInterval = true;
  return c;
}

TEST(ComposeChanges, EachAreaRedrawsAloneAndMatchesAFullCompose) {
  using D = TMainDisplay;
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.ppi);
    auto [plan, s, f] = LimitsScene(v);
    f.addressText = QStringLiteral("http://127.0.0.1:8080");
    Window w;
    const TDateTime start = EncodeDateTime(2026, 12, 12, 20, 0, 0, 0);
    test::FillGraphMeasurement(w.anzeige, start, 3600, 3);
    // The display first: its plan sets the scale the graph draws with.
    auto d = MakeDisplay(v.layout, plan, s, f, w);
    test::MainWindowGraphColours(w.graph.hDraw);
    w.graph.hDraw.InitFontSettings(plan.m.dpiScale);
    w.graph.Resize(plan.pbGrafik.Width(), plan.pbGrafik.Height(), plan.m.buttonMargin, Col32Background);
    ASSERT_TRUE(w.graph.DrawGraphBitmap(&w.anzeige, 2));
    TBitmap32 out;
    ASSERT_EQ(d->Compose(out, s, f, &w.graph.bmGrafik), unsigned(D::kPartAll));

    auto redraw = [&] { ASSERT_TRUE(w.graph.DrawGraphBitmap(&w.anzeige, 2)); };
    const struct {
      const char* what;
      std::function<void()> change;
      unsigned drawn;
    } steps[] = {
        {"the same frame", [] {}, 0},
        {"the graph drawn again into the same picture", redraw, 0},
        {"a value of the limits box within its rounding", [&] { s.maxLeq += 0.01; }, 0},
        {"the clock's next second", [&] { s.now = AddSeconds(s.now, 1); }, D::kPartClock},
        {"a new maximum Leq", [&] { s.maxLeq += 0.5; }, D::kPartLimits},
        {"a new status text", [&] { f.statusTexts[1] = QStringLiteral("JACK: system"); }, D::kPartStatusBar},
        {"the battery symbol", [&] { f.isAkku = true; }, D::kPartStatusBar},
        {"a new event",
         [&] {
           f.events.push_back({s.now, QStringLiteral("Limit exceeded")});
         },
         D::kPartEvents},
        {"the event list scrolled", [&] { d->EventList().infoTopId = 2; }, D::kPartEvents},
        {"a new block",
         [&] {
           f.blocks.push_back({s.now, 98.4, 100.2, 133.9});
         },
         D::kPartBlocks},
        {"the block table scrolled", [&] { d->BlockOffset = 1; }, D::kPartBlocks},
        {"the clock area hovered", [&] { f.ipInfoHover = 2; }, D::kPartClock},
        {"the cursor set", [&] { w.cursor = AddSeconds(start, 3500); }, D::kPartGraphBox},
        {"a new value in the graph",
         [&] {
           for (int i = 3600; i < 3660; ++i) {
             TSaveIT6 rec;
             rec.id = i;
             rec.TimeStamp = AddSeconds(start, i + 1);
             rec.leq = 84, rec.LeqK = 95, rec.Peak = 118;
             w.anzeige.AddWert(rec);
           }
           redraw();
         },
         D::kPartGraphBox},
        {"the slider hovered", [&] { w.sliderHover = true; }, D::kPartSlider},
        {"the event and limits box hidden", [&] { d->eventLimitsHidden = true; },
         D::kPartStatusBar | D::kPartEvents | D::kPartLimits | D::kPartClock},
    };
    for (const auto& st : steps) {
      SCOPED_TRACE(st.what);
      const QImage before = out.Image().copy();
      st.change();
      const unsigned drawn = d->Compose(out, s, f, &w.graph.bmGrafik, kLive);
      EXPECT_EQ(drawn, st.drawn);
      // Pixels change only inside the areas drawn.
      const test::TComposeChanges c = test::ComposeChanges(before, out.Image(), *d, drawn);
      EXPECT_EQ(c.outside, 0);
      EXPECT_EQ(c.changed > 0, drawn != 0);
      // The rectangles named as changed hold every changed pixel, and each is the smallest one
      // around the changed pixels it holds.
      QRegion named;
      for (const TRect& r : d->ChangedRects()) {
        const QRect q(r.Left, r.Top, r.Width(), r.Height());
        named += q;
        QRect ink;
        for (int y = q.top(); y <= q.bottom(); ++y)
          for (int x = q.left(); x <= q.right(); ++x)
            if (out.Image().pixel(x, y) != before.pixel(x, y)) ink |= QRect(x, y, 1, 1);
        EXPECT_EQ(ink, q);
      }
      int unnamed = 0;
      for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x)
          unnamed += out.Image().pixel(x, y) != before.pixel(x, y) && !named.contains(QPoint(x, y));
      EXPECT_EQ(unnamed, 0);
      // No area is left stale: a display that draws this state at once draws the same image.
      auto fresh = MakeDisplay(v.layout, plan, s, f, w);
      fresh->BlockOffset = d->BlockOffset;
      fresh->eventLimitsHidden = d->eventLimitsHidden;
      fresh->EventList().infoTopId = d->EventList().infoTopId;
      TBitmap32 full;
      fresh->Compose(full, s, f, &w.graph.bmGrafik);
      for (const TRect& r : d->PartRects(D::kPartStatus | D::kPartGraph)) {
        const QRect area(r.Left, r.Top, r.Width(), r.Height());
        EXPECT_TRUE(out.Image().copy(area) == full.Image().copy(area)) << r.Left << "," << r.Top;
      }
    }
  }
}

// The largest difference of a colour channel between two images within r.
int WorstChannelDifference(const QImage& a, const QImage& b, const TRect& r) {
  int worst = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max(
          {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
    }
  return worst;
}

// The value fields and the peak display redraw only the areas whose text, caption, colour or bar
// changed, each on its own cleared rectangle, and copy a picture they showed before instead of
// drawing it again. After every step, including a return to an earlier state, a repeated frame
// and a stopped measurement, the composed fields and peak display equal a full compose of the
// same state by a display that never saw the earlier frames. The text rasteriser smooths a glyph
// edge a few levels apart depending on the glyphs it drew before (the same text drawn again in
// one process differs by up to about 12 of 255), so the images are compared within 16 levels; a
// box edge drawn over itself, a stale value or a wrong colour differs by far more.
TEST(ComposeChanges, ValueFieldsAndPeakAreasMatchAFullComposeAfterEveryChange) {
  using D = TMainDisplay;
  constexpr unsigned kValues = D::kPartValues | D::kPartPeak;
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.ppi);
    auto [plan, s, f] = LimitsScene(v);
    s.realPeakWarn = 128, s.realPeakLimit = 132;
    Window w;
    auto d = MakeDisplay(v.layout, plan, s, f, w);
    TBitmap32 out;
    d->Compose(out, s, f, nullptr);
    const TDisplaySnapshot start = s;
    const struct {
      const char* what;
      std::function<void()> change;
    } steps[] = {
        {"the same frame", [] {}},
        {"a louder Leq", [&] { s.leq = 98.71; }},
        {"the Leq back to its first value", [&] { s.leq = start.leq; }},
        {"a further share of the period", [&] { s.leqShare = 0.61; }},
        {"a higher current peak", [&] { s.cPeak = 0.9; }},
        {"a peak above the warning level", [&] { s.cPeak = 1.5; }},
        {"the current peak back", [&] { s.cPeak = start.cPeak; }},
        {"a new block peak", [&] { s.currentBlockPeak = 129.7; }},
        {"a new maximum peak", [&] { f.maxPeak = 133.2; }},
        {"Leq values above the limits", [&] { s.leq = 101.2, s.leqK = 104.9, s.erwartungLeq = 100.4; }},
        {"the same frame", [] {}},
        {"the Leq values back", [&] { s.leq = start.leq, s.leqK = start.leqK, s.erwartungLeq = start.erwartungLeq; }},
        {"the measurement stopped", [&] { f.running = false; }},
        {"the measurement running again", [&] { f.running = true; }},
    };
    for (const auto& st : steps) {
      SCOPED_TRACE(st.what);
      st.change();
      d->Compose(out, s, f, nullptr, kValues);
      auto fresh = MakeDisplay(v.layout, plan, s, f, w);
      TBitmap32 full;
      fresh->Compose(full, s, f, nullptr);
      for (const TRect& r : d->PartRects(kValues))
        EXPECT_LE(WorstChannelDifference(out.Image(), full.Image(), r), 16) << r.Left << "," << r.Top;
    }
  }
}

}  // namespace
}  // namespace vx
