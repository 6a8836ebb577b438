// The main display's set-up and its composer: the plan with the fonts sized for its areas, the
// DPI scale, the colour scheme and the language, the keys that tell whether an area's picture
// changed, the texts published for the web interface, and Compose, which paints the parts asked
// for into one image and notes where it changed.
#include "display/uMainDisplay.h"

#include <QLocale>

#include <algorithm>
#include <bit>

#include "common/uGr32Neu.h"
#include "common/uMainStrings.h"
#include "common/uVXDraw.h"
#include "common/uVXTools.h"
#include "common/uVxDrawCommon.h"
#include "platform/uRound.h"

namespace vx {

namespace {

QString SampleValueText(int nks, const QString& sep) {
  QString t = QStringLiteral("199");
  if (nks > 0) t += sep + QString(nks, QLatin1Char('9'));
  return t;
}

}  // namespace

TSize TMainDisplay::ExtentAt(TBitmap32& bmp, const QString& text, int height, bool bold) {
  const TFont32 f = bmp.Font;
  bmp.Font.Height = height;
  bmp.Font.Bold = bold;
  const TSize e = bmp.TextExtent(text);
  bmp.Font = f;
  return e;
}

TMainDisplay::TMainDisplay()
    : status_([this] {
        if (post) post(kCmdStatusInfo, 1);
      }) {}

void TMainDisplay::ResetEventList() {
  BlockOffset = 0;
  events_.Reset();
}

int AreaBaseline(TBitmap32& measure, const TRect& a, int fontHeight, double g) {
  const TFont32 f = measure.Font;
  measure.Font.Height = fontHeight;
  const int t = measure.TextHeight(QLocale().toString(12.39, 'f', 2));
  measure.Font = f;
  return Round32(a.Top + a.Height() * g + t * 0.5);
}

TDpiMetrics TMainDisplay::ApplyDpiScale(int ppi, TMainGraph* graph) {
  const TDpiMetrics m = ComputeDpiMetrics(ppi);
  ApplyDpiScaleValues(m.dpiScale * 96.0);
  if (graph) {
    graph->UpdateGraphLineWidth(m.dpiScale);
    graph->hDraw.InitFontSettings(m.dpiScale);
  }
  return m;
}

bool TMainDisplay::SetDisplayColors(int layoutId, bool forceIt) {
  const bool changed = forceIt || layoutId != DisplayLayout;
  if (layoutId == 0 || layoutId == 1) DisplayLayout = layoutId;
  if (!changed) return false;
  SetColorScheme(DisplayLayout);
  ResetBigDisplays();
  if (post) {
    post(14, 0);   // clock tick
    post(2, 0);    // redraw the graph
    post(25, 4);   // level meter scale
    post(257, 5);  // top texts and limit state
  }
  return true;
}

void TMainDisplay::SetDisplayLayout(int layout) { SetDisplayColors(layout, true); }

bool TMainDisplay::SetGuiCaptions(int langId, bool force) {
  if (!force && langId == GetUiLanguage()) return false;
  SetUiLanguage(langId);
  SetDisplayColors(-1, true);
  return true;
}

void TMainDisplay::ResetBigDisplays() {
  for (TFieldCache& c : fieldCache_) c.Invalidate();
  ForgetPictures();
}

TLayoutTexts TMainDisplay::LayoutTexts(const TDisplaySnapshot& s, const TMainDisplayFrame& f, int ppi) const {
  TBitmap32 measure(8, 8);
  measure.Font.Name = QStringLiteral("VERDANA");
  const int nks = std::clamp(s.nks, 0, 3);
  auto extent = [&](const QString& text, int height, bool bold = false) {
    const TSize e = ExtentAt(measure, text, height, bold);
    return TTextExtent{e.cx, e.cy};
  };
  TLayoutTexts t;
  t.value = extent(SampleValueText(nks, QLocale().decimalPoint()), -50);
  t.peakValue = extent(SampleValueText(nks, QStringLiteral(".")), -50);
  const std::array<int, 4> ids = ShownFieldIds(f.fieldSlots, f.searchMode);
  auto wider = [&](int id1, int id2) {
    const TTextExtent e1 = extent(DisplayValueLabel(id1, f.running, s), -50);
    const TTextExtent e2 = extent(DisplayValueLabel(id2, f.running, s), -50);
    return e1.cx >= e2.cx ? e1 : e2;
  };
  t.topLabel = wider(ids[1], ids[0]);
  t.middleLabel = wider(ids[3], ids[2]);
  t.clip = extent(QStringLiteral("CLIP"), -25, true);
  t.boxText = extent(QStringLiteral("Gg1q"), ComputeDpiMetrics(ppi).boxFontHeight).cy;
  return t;
}

TClientSize TMainDisplay::MinimumClientSize(int ppi, bool menuShown, const TDisplaySnapshot& s,
                                            const TMainDisplayFrame& f) const {
  return vx::MinimumClientSize(ppi, menuShown, LayoutTexts(s, f, ppi));
}

void TMainDisplay::SetPlan(const TMainLayoutPlan& plan, const TDisplaySnapshot& s, const TMainDisplayFrame& f) {
  plan_ = plan;
  // The shared scale, margins and display areas that the area routines read.
  ApplyDpiScaleValues(plan.m.dpiScale * 96.0);
  DisplayAreas = plan.areas;
  TBitmap32 measure(8, 8);
  measure.Font.Name = QStringLiteral("VERDANA");
  const auto& a = plan_.areas;

  // The fonts follow the areas (ComputeLayoutFonts): the value fields are sized for the widest
  // number of the shown precision, the captions for the wider caption of each box.
  layoutTexts_ = LayoutTexts(s, f, Round32(plan.m.dpiScale * 96.0));
  const TLayoutFonts lf = ComputeLayoutFonts(plan_, layoutTexts_);
  if (layoutTexts_.value.cx > 0 && layoutTexts_.value.cy > 0) {
    TopValueHeight = -lf.topValue;
    MiddleValueHeight = -lf.middleValue;
  }
  AreaBaselines[0] = AreaBaseline(measure, a[0], TopValueHeight, 0.38);
  AreaBaselines[1] = AreaBaseline(measure, a[1], TopValueHeight, 0.38);
  AreaBaselines[2] = AreaBaseline(measure, a[2], MiddleValueHeight, 0.38);
  AreaBaselines[3] = AreaBaseline(measure, a[3], MiddleValueHeight, 0.38);
  if (layoutTexts_.topLabel.cy > 0) TopLabelHeight = -lf.topLabel;
  if (layoutTexts_.middleLabel.cy > 0 && layoutTexts_.middleLabel.cx > 0) MiddleLabelHeight = -lf.middleLabel;

  // Peak display.
  if (layoutTexts_.peakValue.cx > 0 && layoutTexts_.peakValue.cy > 0) PeakValueHeight = -lf.peakValue;
  SideTextHeight = Round32(PeakValueHeight * 0.3);
  for (int i = 4; i <= 6; ++i) AreaBaselines[i] = AreaBaseline(measure, a[i], PeakValueHeight, 0.5);

  bars_ = BuildVuBars(plan_.vuBarArea, f.channelMode == 3);
  ResetBigDisplays();
  for (TAreaKey& k : statusKeys_) k.valid = false;
  graphBoxKey_.valid = sliderKey_.valid = false;
}

// ---------------------------------------------------------------------------------------------

void TMainDisplay::PublishTexts(const TDisplaySnapshot& s, const TMainDisplayFrame& f) {
  TDisplayTexts& w = texts_.Working();
  w.elapsedTime = GetElapsedTimeText(f.running, f.startTime, s.now);
  w.remainingTime = GetRemainingTimeText(f.running, s.messDauer, f.startTime, s.now);
  for (int i = 0; i < 3; ++i) w.statusInfo[i] = f.statusTexts[i];
  DisplayTextsHub().Publish(w);
}

std::vector<TRect> TMainDisplay::PartRects(unsigned parts) const {
  const TMainLayoutPlan& p = plan_;
  std::vector<TRect> r;
  if (parts & kPartValues) r.insert(r.end(), {p.pbTop, p.pbMitte});
  if (parts & kPartVu) r.push_back(p.pbVU);
  if (parts & kPartPeak) r.push_back(p.pbPeakDisplay);
  if (parts & kPartGraphBox) r.push_back(p.pbGrafik);
  if (parts & kPartSlider) r.push_back(p.pbSliderG);
  if (parts & kPartStatusBar) r.push_back(p.status);
  if (parts & kPartEvents) r.push_back(p.pbInfoMessung);
  if (parts & kPartBlocks) r.push_back(p.pbMInfo);
  if (parts & kPartLimits) r.push_back(p.pbRunten);
  if (parts & kPartClock) r.push_back(p.pbIpInfo);
  if (parts & kPartScale) r.insert(r.end(), {p.pbVU, p.topBar, p.pbLogo});
  if (parts & kPartTopBar) r.push_back(p.topBar);
  constexpr unsigned kKnown = kPartValues | kPartVu | kPartPeak | kPartGraph | kPartStatus | kPartScale | kPartTopBar;
  if (parts & ~kKnown) r.assign(1, TRect{0, 0, p.status.Right, p.status.Bottom});
  return r;
}

bool TMainDisplay::KeyChanged(TAreaKey& scratch, TAreaKey& last) {
  if (scratch.valid && last.valid && scratch == last) return false;
  std::swap(scratch, last);
  return true;
}

void TMainDisplay::AddAreaKey(TAreaKey& key) const {
  key << DisplayLayout << plan_.m.boxFontHeight << std::bit_cast<std::int64_t>(plan_.m.dpiScale) << Col32Background
      << Col32Text << plan_.m.buttonMargin;
}

void TMainDisplay::Put(TBitmap32& out, const TBitmap32& b, const TRect& at, bool all, const TRect* within) {
  if (b.Empty()) return;
  const TRect r = out.CopyChanged(at.Left, at.Top, b, within ? *within : b.BoundsRect(), all);
  if (!r.IsEmpty()) changed_.push_back(r);
}

unsigned TMainDisplay::Compose(TBitmap32& out, const TDisplaySnapshot& s, const TMainDisplayFrame& f,
                               const TBitmap32* graph, unsigned parts) {
  const TMainLayoutPlan& p = plan_;
  const int w = p.status.Right, h = p.status.Bottom;
  // The background between the boxes and of the boxes whose painters do not clear is laid once
  // per size, as the window clears its buffers on a resize.
  const bool fresh = composedLayout_ != DisplayLayout || out.Width() != w || out.Height() != h;
  composedLayout_ = DisplayLayout;
  if (fresh || parts == kPartAll) {
    if (out.Width() != w || out.Height() != h) out.SetSize(w, h);
    out.Clear(Col32Background);
    parts = kPartAll;
  }
  auto prepare = [fresh](TBitmap32& b, const TRect& r) {
    if (!fresh && b.Width() == r.Width() && b.Height() == r.Height()) return;
    if (b.Width() != r.Width() || b.Height() != r.Height()) b.SetSize(std::max(0, r.Width()), std::max(0, r.Height()));
    b.Clear(Col32Background);
  };
  prepare(bTop_, p.pbTop);
  prepare(bMitte_, p.pbMitte);
  prepare(bPeak_, p.pbPeakDisplay);
  prepare(bVu_, p.pbVU);
  prepare(bStatus_, p.status);
  prepare(bEvents_, p.pbInfoMessung);
  prepare(bBlocks_, p.pbMInfo);
  prepare(bRunten_, p.pbRunten);
  prepare(bLogo_, p.pbLogo);
  prepare(bClock_, p.pbIpInfo);
  prepare(bGraph_, p.pbGrafik);
  prepare(bSlider_, p.pbSliderG);
  prepare(bTopBar_, p.topBar);
  changed_.clear();
  const bool full = parts == kPartAll;
  auto put = [&](const TBitmap32& b, const TRect& at) { Put(out, b, at, full); };
  // What was asked for; parts keeps what was drawn.
  const unsigned asked = parts;
  if (parts & kPartValues) {
    // A full frame paints every field; a repaint of the values only the fields whose text,
    // caption or colour changed: a value that rounds to the same text draws nothing.
    if (parts == kPartAll) ResetBigDisplays();
    const bool top = PaintTop(bTop_, s, f);
    const bool mitte = PaintMitte(bMitte_, s, f);
    if (top) put(bTop_, p.pbTop);
    if (mitte) put(bMitte_, p.pbMitte);
    if (!top && !mitte && parts != kPartAll) parts &= ~unsigned(kPartValues);
  }
  if (parts & kPartPeak) {
    // The peak display follows the level meter several times a second; an area is drawn again
    // only when something it shows changed (shaping its texts is most of a frame's work).
    bool drawn = true;
    if (parts == kPartAll)
      PaintPeak(bPeak_, s, f);
    else
      drawn = PaintPeakAreas(bPeak_, s, f);
    if (drawn)
      put(bPeak_, p.pbPeakDisplay);
    else
      parts &= ~unsigned(kPartPeak);
  }
  if (parts & (kPartVu | kPartScale)) {
    if (parts & kPartScale) PaintVuScale(bVu_, f);
    // The bars are drawn again only when a segment changes its colour; the clip warning follows
    // the levels all the same.
    const TVuKey key = VuKeyOf(f);
    if (!(parts & kPartScale) && vuKeyValid_ && key == vuKey_) {
      clipLatched_ = LatchClip(f);
      parts &= ~unsigned(kPartVu);
    } else {
      clipLatched_ = PaintVuBars(bVu_, f);
      // With the scale and the bars' layout as before, only the segments that changed their
      // colour can show something new.
      TRect within = bVu_.BoundsRect();
      if (!(parts & kPartScale) && vuKeyValid_ && key.running && vuKey_.running && key.two == vuKey_.two &&
          bars_.twoBars == key.two) {
        within = {};
        auto add = [&within](const TRect& r) {
          within = within.IsEmpty() ? r
                                    : TRect{std::min(within.Left, r.Left), std::min(within.Top, r.Top),
                                            std::max(within.Right, r.Right), std::max(within.Bottom, r.Bottom)};
        };
        for (int i = 0; i < kVuSegments; ++i) {
          if (key.bar1[i] != vuKey_.bar1[i]) add(bars_.bar1[i]);
          if (key.two && key.bar2[i] != vuKey_.bar2[i]) add(bars_.bar2[i]);
        }
      }
      Put(out, bVu_, p.pbVU, full, &within);
      vuKey_ = key;
      vuKeyValid_ = true;
    }
  }
  if (parts & kPartStatus) {
    const unsigned drawn = ComposeStatus(out, s, f, parts & kPartStatus, parts == kPartAll);
    if (parts != kPartAll) parts = (parts & ~unsigned(kPartStatus)) | drawn;
  }
  if (parts & (kPartScale | kPartTopBar)) {
    PaintTopBar(bTopBar_, f);
    put(bTopBar_, p.topBar);
  }
  if (parts & kPartScale) {
    PaintLogo(bLogo_);
    put(bLogo_, p.pbLogo);
  }
  // The graph box is a copy of the graph bitmap with the cursor line: it is copied again only
  // when the bitmap was drawn anew or the cursor moved; the slider when its state changed.
  // An area without a key function is drawn every time.
  auto keyed = [&](unsigned bit, const std::function<TPaintKey()>& keyOf, TAreaKey& last, const TBitmap32& b,
                   const TRect& at) {
    if (!(parts & bit)) return false;
    TAreaKey& key = scratchKey_;
    key.Clear();
    if (keyOf) {
      for (std::int64_t n : keyOf()) key << n;
      key << DisplayLayout << b.Width() << b.Height() << plan_.m.buttonMargin << at.Left << at.Top;
    } else {
      key.valid = false;
    }
    if (!KeyChanged(key, last) && parts != kPartAll) {
      parts &= ~bit;
      return false;
    }
    return true;
  };
  if (keyed(kPartGraphBox, graphBoxKey, graphBoxKey_, bGraph_, p.pbGrafik)) {
    if (graphBoxPainter)
      graphBoxPainter(bGraph_);
    else
      PaintGraph(bGraph_, graph);
    put(bGraph_, p.pbGrafik);
  }
  if (keyed(kPartSlider, sliderKey, sliderKey_, bSlider_, p.pbSliderG)) {
    if (sliderPainter) sliderPainter(bSlider_);
    put(bSlider_, p.pbSliderG);
  }
  if (asked & (kPartValues | kPartPeak | kPartStatus)) PublishTexts(s, f);
  return parts;
}

}  // namespace vx
