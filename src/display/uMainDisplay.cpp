#include "display/uMainDisplay.h"

#include <QLocale>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <bit>
#include <cmath>

#include "common/uGr32Neu.h"
#include "common/uMainStrings.h"
#include "common/uVXDraw.h"
#include "common/uVXTools.h"
#include "common/uVxDrawCommon.h"
#include "platform/uRound.h"

namespace vx {

namespace {

// A text cut in its middle with "…" so that it fits width pixels in the bitmap's font: a path
// keeps its start and its file name.
QString ElideMiddle(TBitmap32& bmp, const QString& text, int width) {
  if (bmp.TextWidth(text) <= width) return text;
  const QString dots = QStringLiteral("\u2026");
  auto cut = [&](int keep) { return text.left((keep + 1) / 2) + dots + text.right(keep / 2); };
  // The most characters kept (half from each end) that still fit: a binary search, the width
  // growing with the characters kept.
  int lo = 0, hi = static_cast<int>(text.size()) - 1;
  if (bmp.TextWidth(dots) > width) return QString();
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (bmp.TextWidth(cut(mid)) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return cut(lo);
}

QString SampleValueText(int nks, const QString& sep) {
  QString t = QStringLiteral("199");
  if (nks > 0) t += sep + QString(nks, QLatin1Char('9'));
  return t;
}

TSize ExtentAt(TBitmap32& bmp, const QString& text, int height, bool bold = false) {
  const TFont32 f = bmp.Font;
  bmp.Font.Height = height;
  bmp.Font.Bold = bold;
  const TSize e = bmp.TextExtent(text);
  bmp.Font = f;
  return e;
}

QString LongTime(TDateTime t) {
  int h = 0, m = 0, s = 0, ms = 0;
  DecodeTime(t, h, m, s, ms);
  const QLocale locale;
  return locale.toString(QTime(h, m, s), LongTimeFormat(locale));
}

}  // namespace

TMainDisplay::TMainDisplay()
    : status_([this] {
        if (post) post(kCmdStatusInfo, 1);
      }) {}

void TMainDisplay::ResetEventList() {
  BlockOffset = 0;
  events_.Reset();
}

QStringList WrapText(TBitmap32& bmp, const QString& text, int width, int maxLines) {
  QStringList lines;
  if (width <= 0 || maxLines <= 1 || bmp.TextWidth(text) <= width) return {text};
  QString rest = text;
  while (lines.size() < maxLines - 1 && bmp.TextWidth(rest) > width) {
    // The longest start that fits, ended at a space when it holds one.
    int lo = 1, hi = static_cast<int>(rest.size());
    while (lo < hi) {
      const int mid = (lo + hi + 1) / 2;
      if (bmp.TextWidth(rest.left(mid)) <= width)
        lo = mid;
      else
        hi = mid - 1;
    }
    int cut = lo;
    if (cut < rest.size() && rest[cut] != QLatin1Char(' ')) {
      const int space = static_cast<int>(rest.lastIndexOf(QLatin1Char(' '), cut - 1));
      if (space > 0) cut = space;
    }
    lines << rest.left(cut).trimmed();
    rest = rest.mid(cut).trimmed();
  }
  if (!rest.isEmpty()) lines << rest;
  return lines;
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
// Value fields

void TMainDisplay::DrawDisplayValue(TBitmap32& bmp, int area, const TMainInfo& mi, int fontHeight) {
  if (showNoVals || mi.mainText.isEmpty()) {
    DrawAreaBox(bmp, area, Col32Panel, false, true, AreaRadius);
    return;
  }
  const int cls = ResolveBlink(mi.brushId, blink_.Phase());
  TColor numberColour = ColText;
  if (DisplayLayout == 0) {
    DrawAreaBox(bmp, area, GetBrushColor32(cls), false, true, AreaRadius);
    numberColour = ColValueText;
  } else {
    DrawAreaBox(bmp, area, Col32Panel, false, true, AreaRadius);
    numberColour = GetBrushColor(cls);
  }
  DrawAreaValue(bmp, area, mi.mainText, numberColour, fontHeight);
}

void TMainDisplay::DrawDisplayLabel(int area, TBitmap32& bmp, int id, const QString& label, int fontHeight,
                                    const TDisplaySnapshot& s, bool running) {
  const TRect& r = plan_.areas[area];
  const TFont32 saved = bmp.Font;
  bmp.Font.Color = ColSideText;
  bmp.Font.Height = fontHeight;
  bmp.Font.Bold = false;
  const bool bar = HasLeqBar(id, s.leqFullMode, isShowProgress, running);
  const int w = Round32(r.Width() * (bar ? 0.85 : 0.95));
  const int left = r.Left + Round32((r.Width() - w) * 0.5);
  const TRect need = bmp.CalcTextRect({left, r.Top, left + w, r.Bottom}, tfWordBreak | tfCenter, label);
  const int bottom = Round32(r.Bottom - 3 * plan_.m.dpiScale);
  bmp.TextRect({left, bottom - need.Height(), left + w, bottom}, tfWordBreak | tfCenter, label);

  const int hint = LeqColourHintId(id, s.preset.leqColorMode, s.isInterval, s.leqShare);
  if (hint >= 0) {
    const int side = std::min(Round32(22 * plan_.m.dpiScale), std::abs(fontHeight));
    const TRect sq{r.Left, r.Top, r.Left + side, r.Top + side};
    // An eye: the lid as an outlined ellipse, the pupil filled.
    auto canvas = CreateCanvas32(bmp);
    SetCanvas32Colors(*canvas, Col32Text, Col32Text, std::max(1.0, plan_.m.dpiScale));
    canvas->Brush(0).Visible = false;
    canvas->Ellipse({sq.Left + side * 0.5, sq.Top + side * 0.5}, side * 0.45, side * 0.28);
    canvas->Brush(0).Visible = true;
    canvas->Brush(1).Visible = false;
    canvas->Circle({sq.Left + side * 0.5, sq.Top + side * 0.5}, side * 0.15);
    canvas.reset();
    bmp.Font.Height = -side;
    const QString text = QLatin1Char(' ') + DisplayValueLabel(hint, running, s);
    const int th = bmp.TextHeight(text);
    bmp.Textout(sq.Right, sq.Top + (side - th) / 2, text);
  }
  bmp.Font = saved;
}

bool TMainDisplay::PaintTop(TBitmap32& bmp, const TDisplaySnapshot& s, const TMainDisplayFrame& f) {
  if (bmp.Height() < 10 || bmp.Width() < 20) return false;
  blink_.Advance();
  if (bmp.Empty() || bmp.Width() <= 30) return false;
  const std::array<int, 4> ids = ShownFieldIds(f.fieldSlots, f.searchMode);
  bool drawn = false;
  bmp.BeginUpdate();
  for (int field = 0; field < 2; ++field)
    drawn |= PaintFieldIfChanged(bmp, field, ids[field], TopValueHeight, TopLabelHeight, !showNoVals, s, f);
  bmp.EndUpdate();
  return drawn;
}

bool TMainDisplay::PaintMitte(TBitmap32& bmp, const TDisplaySnapshot& s, const TMainDisplayFrame& f) {
  if (bmp.Empty() || bmp.Width() <= 30) return false;
  const std::array<int, 4> ids = ShownFieldIds(f.fieldSlots, f.searchMode);
  bool drawn = false;
  for (int field = 2; field < 4; ++field)
    drawn |= PaintFieldIfChanged(bmp, field, ids[field], MiddleValueHeight, MiddleLabelHeight, true, s, f);
  return drawn;
}

// A field whose text, caption and colour are unchanged keeps its picture.
bool TMainDisplay::PaintFieldIfChanged(TBitmap32& bmp, int field, int id, int valueHeight, int labelHeight,
                                       bool withLabel, const TDisplaySnapshot& s, const TMainDisplayFrame& f) {
  const TMainInfo mi = CreateMainInfo(id, f.running, s);
  const QString label = DisplayValueLabel(id, f.running, s);
  const int cls = ResolveBlink(mi.brushId, blink_.Phase());
  if (!fieldCache_[field].Update(mi.mainText, label, cls)) return false;
  texts_.NoteValue(field, mi);
  if (withLabel) texts_.NoteLabel(field, label);
  // The key holds all that the drawing below reads.
  const bool bar = HasLeqBar(id, s.leqFullMode, isShowProgress, f.running);
  TAreaKey& key = fieldKey_;
  ValueAreaKey(field, key);
  key << valueHeight << labelHeight << int(withLabel) << int(showNoVals) << cls << int(bar)
      << (bar ? AreaLevelBarTop(field, s.leqShare) : 0) << mi.mainText << label;
  if (withLabel) {
    const int hint = LeqColourHintId(id, s.preset.leqColorMode, s.isInterval, s.leqShare);
    key << hint;
    if (hint >= 0) key << DisplayValueLabel(hint, f.running, s);
  }
  PaintArea(bmp, field, fieldPictures_[field], key, true, [&] {
    DrawDisplayValue(bmp, field, mi, valueHeight);
    if (withLabel) DrawDisplayLabel(field, bmp, id, label, labelHeight, s, f.running);
    if (bar) DrawAreaLevelBar(field, s.leqShare, bmp, AreaRadius);
  });
  return true;
}

TRect TMainDisplay::PictureRect(const TBitmap32& bmp, int area) const {
  const auto& a = plan_.areas;
  const TRect& r = a[area];
  if (r.IsEmpty()) return {};
  // The areas that share a bitmap: the upper fields, the middle fields, the peak display's.
  const int first = area < 2 ? 0 : area < 4 ? 2 : 4, last = area < 2 ? 1 : area < 4 ? 3 : 6;
  TRect grown{r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1};
  for (int i = first; i <= last; ++i) {
    const TRect& o = a[i];
    if (i == area || o.IsEmpty()) continue;
    if (grown.Left < o.Right + 1 && o.Left - 1 < grown.Right && grown.Top < o.Bottom + 1 && o.Top - 1 < grown.Bottom)
      grown = r;
  }
  return {std::max(0, grown.Left), std::max(0, grown.Top), std::min(bmp.Width(), grown.Right),
          std::min(bmp.Height(), grown.Bottom)};
}

template <class Draw>
void TMainDisplay::PaintArea(TBitmap32& bmp, int area, TAreaPictures& pictures, const TAreaKey& key, bool filledBox,
                             Draw&& draw) {
  const TRect r = PictureRect(bmp, area);
  if (r.IsEmpty()) {
    draw();
    return;
  }
  if (pictures.Restore(key, bmp, r)) return;
  const TRect& a = plan_.areas[area];
  if (filledBox && a.Width() > 10) {
    // The box covers its inside with an opaque fill: only the rim and the rounded corners show
    // what lay there before.
    const int rim = int(std::ceil(AreaBoxRadius(a, AreaRadius))) + 2;
    const int top = std::min(r.Bottom, a.Top + rim), bottom = std::max(top, a.Bottom - rim);
    bmp.FillRectS({r.Left, r.Top, r.Right, top}, Col32Background);
    bmp.FillRectS({r.Left, bottom, r.Right, r.Bottom}, Col32Background);
    bmp.FillRectS({r.Left, top, std::min(r.Right, a.Left + 2), bottom}, Col32Background);
    bmp.FillRectS({std::max(r.Left, a.Right - 2), top, r.Right, bottom}, Col32Background);
  } else {
    bmp.FillRectS(r, Col32Background);
  }
  draw();
  pictures.Store(key, bmp, r);
}

void TMainDisplay::ForgetPictures() {
  for (TAreaPictures& p : fieldPictures_) p.Clear();
  for (TAreaPictures& p : peakPictures_) p.Clear();
  for (TAreaKey& k : peakAreaKeys_) k.valid = false;
  peakByArea_ = false;
}

bool TMainDisplay::TAreaPictures::Restore(const TAreaKey& key, TBitmap32& bmp, const TRect& r) {
  const auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](const TEntry& e) { return e.rect == r && e.key == key; });
  if (it == entries_.end()) return false;
  bmp.CopyChanged(r.Left, r.Top, *it->pixels, true);
  std::rotate(it, it + 1, entries_.end());
  return true;
}

void TMainDisplay::TAreaPictures::Store(const TAreaKey& key, const TBitmap32& bmp, const TRect& r) {
  if (capacity_ == 0 || r.IsEmpty()) return;
  auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](const TEntry& e) { return e.rect == r && e.key == key; });
  if (it == entries_.end() && entries_.size() < capacity_) {
    entries_.push_back({key, r, std::make_unique<TBitmap32>()});
    it = entries_.end() - 1;
  } else if (it == entries_.end()) {
    // The picture takes the place (and the pixel memory) of the least recently used one: a
    // field whose value keeps changing allocates nothing per paint.
    it = entries_.begin();
  }
  TEntry& e = *it;
  e.key = key;
  e.rect = r;
  if (e.pixels->Width() != r.Width() || e.pixels->Height() != r.Height()) e.pixels->SetSize(r.Width(), r.Height());
  e.pixels->CopyChanged(-r.Left, -r.Top, bmp, r, true);
  std::rotate(it, it + 1, entries_.end());
}

// ---------------------------------------------------------------------------------------------
// Peak display

std::array<TMainDisplay::TPeakArea, 3> TMainDisplay::PeakAreas(const TDisplaySnapshot& s, const TMainDisplayFrame& f) {
  std::array<TPeakArea, 3> r;
  auto value = [&](TPeakArea& area, const TPeakValue& v, int labelId) {
    area.kind = TPeakArea::kValue;
    area.value = v;
    area.cls = PeakColorClass(v.value, s.realPeakWarn, s.realPeakLimit);
    area.label = DisplayValueLabel(labelId, f.running, s);
  };
  const auto& a = plan_.areas;
  if (a[4].Right > 0 && a[4].Bottom > 0) value(r[0], peak_.CurrentPeak(s.cPeak, s.peakCorrection, s.nks), 16);
  if (f.searchMode) return r;
  if (f.running && s.isInterval)
    value(r[1], TPeakDisplayLogic::BlockPeak(s.hasResults ? s.currentBlockPeak : 0, s.nks), 17);
  else if (!s.isInterval)
    r[1].kind = TPeakArea::kBlank;
  if (f.running) value(r[2], TPeakDisplayLogic::MaxPeak(f.maxPeak, s.nks), 18);
  return r;
}

void TMainDisplay::DrawPeakArea(TBitmap32& bmp, int area, const TPeakArea& p) {
  if (p.kind == TPeakArea::kBlank) {
    DrawAreaBox(bmp, area, Col32Background, false, true, AreaRadius);
    return;
  }
  if (p.kind != TPeakArea::kValue) return;
  TColor32 fill;
  TColor textColour;
  if (DisplayLayout == 0) {
    fill = GetBrushColor32(p.cls);
    textColour = ColSideText;
  } else {
    fill = Col32Panel;
    textColour = GetBrushColor(p.cls);
  }
  DrawAreaBox(bmp, area, fill, false, true, AreaRadius);
  DrawAreaLabel(bmp, area, p.value.text, textColour, PeakValueHeight);
  DrawAreaSideText(bmp, area, p.label);
}

void TMainDisplay::NotePeakArea(int area, const TPeakArea& p) {
  if (p.kind != TPeakArea::kValue) return;
  texts_.NoteValue(area, TMainInfo{p.value.text, QStringLiteral("dB"), p.cls, p.value.value});
  texts_.NoteLabel(area, p.label);
}

void TMainDisplay::PeakAreaKey(int area, const TPeakArea& p, TAreaKey& key) const {
  ValueAreaKey(area, key);
  key << PeakValueHeight << SideTextHeight << int(p.kind) << p.cls << p.value.text << p.label;
}

void TMainDisplay::ValueAreaKey(int area, TAreaKey& key) const {
  key.Clear();
  AddAreaKey(key);
  const TRect& r = plan_.areas[area];
  key << area << r.Left << r.Top << r.Right << r.Bottom << AreaBaselines[area] << int(GetBoldLabels())
      << std::bit_cast<std::int64_t>(AreaRadius);
}

void TMainDisplay::PaintPeak(TBitmap32& bmp, const TDisplaySnapshot& s, const TMainDisplayFrame& f) {
  if (bmp.Empty()) return;
  bmp.Clear(Col32Background);
  const std::array<TPeakArea, 3> areas = PeakAreas(s, f);
  for (int i = 0; i < 3; ++i) {
    if (i == 1 && f.searchMode) DrawPinkNoise(bmp, f);
    NotePeakArea(4 + i, areas[size_t(i)]);
    DrawPeakArea(bmp, 4 + i, areas[size_t(i)]);
  }
  // The areas show what their keys say, unless the test-signal controls share the bitmap.
  peakByArea_ = !f.searchMode;
  for (int i = 0; i < 3; ++i) {
    TAreaKey& key = peakAreaKeys_[size_t(i)];
    PeakAreaKey(4 + i, areas[size_t(i)], key);
    key.valid = peakByArea_;
  }
}

bool TMainDisplay::PaintPeakAreas(TBitmap32& bmp, const TDisplaySnapshot& s, const TMainDisplayFrame& f) {
  if (!peakByArea_ || f.searchMode) {
    PaintPeak(bmp, s, f);
    return true;
  }
  const std::array<TPeakArea, 3> areas = PeakAreas(s, f);
  bool drawn = false;
  for (int i = 0; i < 3; ++i) {
    const TPeakArea& p = areas[size_t(i)];
    PeakAreaKey(4 + i, p, fieldKey_);
    if (!KeyChanged(fieldKey_, peakAreaKeys_[size_t(i)])) continue;
    NotePeakArea(4 + i, p);
    PaintArea(bmp, 4 + i, peakPictures_[size_t(i)], peakAreaKeys_[size_t(i)], false,
              [&] { DrawPeakArea(bmp, 4 + i, p); });
    drawn = true;
  }
  return drawn;
}

bool TMainDisplay::KeyChanged(TAreaKey& scratch, TAreaKey& last) {
  if (scratch.valid && last.valid && scratch == last) return false;
  std::swap(scratch, last);
  return true;
}

void TMainDisplay::DrawPinkNoise(TBitmap32& bmp, const TMainDisplayFrame& f) {
  if (!f.testSignalRunning) {
    pinkShown_ = false;
    status_.Set(GetUiText(1139), 2);
    return;
  }
  const auto& a = plan_.areas;
  const double sc = plan_.m.dpiScale;
  DrawAreaBox(bmp, 7, Col32Background, false, true, AreaRadius);
  pink_ = LayoutPinkNoiseRects(a[6], a[7], sc);
  pinkShown_ = true;
  const TRect vol = pink_.vol, key = pink_.taste, arrows = pink_.arrow;
  // The painted switch, on while the test signal plays.
  sPinkNoise_.SetColors(Col32Grey, Col32StatusGreen);
  sPinkNoise_.SetWidth(key.Width());
  sPinkNoise_.SetPos({(key.Left + key.Right) / 2, (key.Top + key.Bottom) / 2});
  sPinkNoise_.DrawSwitch(bmp, !f.testSignalOn);
  auto canvas = CreateCanvas32(bmp);
  SetCanvas32Colors(*canvas, Col32Text, Col32Text, 2 * sc);
  // The level wedge: outline, then the filled part up to the level.
  canvas->Brush(0).Visible = false;
  canvas->Brush(1).JoinStyle = TCanvasBrush::jsMiter;
  canvas->Polygon({{double(vol.Right), double(vol.Bottom)},
                   {double(vol.Left), double(vol.Bottom)},
                   {double(vol.Right), double(vol.Top)}});
  if (std::abs(f.outLevelDb) <= 80) {
    const double k = (f.outLevelDb + 80) / 80.0;
    canvas->Brush(0).Visible = true;
    canvas->Brush(0).FillColor = Col32Text;
    canvas->Brush(1).Visible = false;
    const double x = vol.Left + vol.Width() * k;
    canvas->Polygon(
        {{double(vol.Left), double(vol.Bottom)}, {x, double(vol.Bottom)}, {x, vol.Bottom - vol.Height() * k}});
  }
  canvas.reset();
  const int side = arrows.Height();
  // The arrow under the mouse (or held) on the header colour.
  const TRect down{arrows.Left, arrows.Top, arrows.Left + side, arrows.Bottom};
  const TRect up{arrows.Right - side, arrows.Top, arrows.Right, arrows.Bottom};
  if (f.outLevelDb > -80) {
    if (f.arrowTag == 1) bmp.FillRectS(down, Col32Header);
    DrawArrow(bmp, down, 0);
  }
  if (f.outLevelDb < 0) {
    if (f.arrowTag == 2) bmp.FillRectS(up, Col32Header);
    DrawArrow(bmp, up, 1);
  }
  const TFont32 saved = bmp.Font;
  bmp.Font.Bold = true;
  bmp.Font.Height = SideTextHeight;
  bmp.Font.Color = ColText;
  const QString title = GetUiText(21);
  const TSize e = bmp.TextExtent(title);
  bmp.Textout(vol.Left + (vol.Width() - e.cx) / 2, key.Top - e.cy - key.Height(), title);
  bmp.Font = saved;
}

void TMainDisplay::DrawBattery(TBitmap32& bmp, const TRect& sq) {
  auto canvas = CreateCanvas32(bmp);
  const double lw = std::max(1.0, plan_.m.dpiScale);
  SetCanvas32Colors(*canvas, Col32Text, Col32Text, lw);
  canvas->Brush(0).Visible = false;
  // A horizontal cell with its terminal at the right and a charge bar inside.
  const double w = sq.Width(), h = sq.Height();
  const double l = sq.Left + w * 0.12, r = sq.Right - w * 0.2, t = sq.Top + h * 0.3, b = sq.Bottom - h * 0.3;
  canvas->Polygon({{l, t}, {r, t}, {r, b}, {l, b}});
  canvas->Brush(0).Visible = true;
  canvas->Brush(1).Visible = false;
  canvas->Polygon({{r, t + (b - t) * 0.3},
                   {r + w * 0.08, t + (b - t) * 0.3},
                   {r + w * 0.08, b - (b - t) * 0.3},
                   {r, b - (b - t) * 0.3}});
  canvas->Polygon({{l + 2 * lw, t + 2 * lw},
                   {l + (r - l) * 0.45, t + 2 * lw},
                   {l + (r - l) * 0.45, b - 2 * lw},
                   {l + 2 * lw, b - 2 * lw}});
}

// Triangular arrows in the text colour: 0 left (lower), 1 right (raise), 2 up, 3 down.
void TMainDisplay::DrawArrow(TBitmap32& bmp, const TRect& sq, int direction) {
  auto canvas = CreateCanvas32(bmp);
  SetCanvas32Colors(*canvas, Col32Text, Col32Text, 1.0);
  canvas->Brush(1).Visible = false;
  const double l = sq.Left + sq.Width() * 0.25, r = sq.Right - sq.Width() * 0.25;
  const double t = sq.Top + sq.Height() * 0.3, b = sq.Bottom - sq.Height() * 0.3;
  const double cx = (l + r) * 0.5, cy = (t + b) * 0.5;
  switch (direction) {
    case 0: canvas->Polygon({{r, t}, {l, cy}, {r, b}}); break;
    case 1: canvas->Polygon({{l, t}, {r, cy}, {l, b}}); break;
    case 2: canvas->Polygon({{l, b}, {cx, t}, {r, b}}); break;
    default: canvas->Polygon({{l, t}, {cx, b}, {r, t}}); break;
  }
}

// ---------------------------------------------------------------------------------------------
// Level meter

void TMainDisplay::PaintVuScale(TBitmap32& bmp, const TMainDisplayFrame& f) {
  bars_ = BuildVuBars(plan_.vuBarArea, f.channelMode == 3);
  if (bmp.Empty()) return;
  bmp.Clear(Col32Background);
  const TFont32 saved = bmp.Font;
  bmp.Font.Bold = true;
  const int x = Round32(6 * plan_.m.dpiScale) + plan_.vuBarArea.Right;
  const TSize c = ExtentAt(bmp, QStringLiteral("CLIP"), -25, true);
  if (c.cx > 0 && c.cy > 0)
    vuLabelHeight_ = -static_cast<int>(25 * std::min(double(bmp.Width() - x) / c.cx, 2.0 * bars_.pitch / c.cy));
  bmp.Font.Height = vuLabelHeight_;
  bmp.Font.Color = ColText;
  const int hl = bmp.TextHeight(QStringLiteral("-199"));
  int lastBottom = -10;
  for (int i = 0; i < kVuSegments; ++i) {
    const TRect& seg = bars_.bar1[i];
    const QString& label = VuLabels()[i];
    if (label.size() > 1) {
      const int y = Round32(seg.Top + (seg.Height() - hl) / 2.0);
      if (y > lastBottom) {
        bmp.Textout(x, y, label);
        lastBottom = y + hl;
      }
    }
    bmp.FrameRectS(bars_.bar1[i], Col32Frame);
    if (bars_.twoBars) bmp.FrameRectS(bars_.bar2[i], Col32Frame);
  }
  if (bars_.twoBars && !f.running) {
    const TRect& last = bars_.bar1[kVuSegments - 1];
    const QString left = f.refRight ? QStringLiteral("M") : QStringLiteral("R");
    const QString right = f.refRight ? QStringLiteral("R") : QStringLiteral("M");
    const int lh = bmp.TextHeight(left);
    const int y = Round32(last.Bottom + bars_.pitch + (last.Height() - lh) / 2.0);
    bmp.Textout(bars_.bar1[0].Left + (bars_.bar1[0].Width() - bmp.TextWidth(left)) / 2, y, left);
    bmp.Textout(bars_.bar2[0].Left + (bars_.bar2[0].Width() - bmp.TextWidth(right)) / 2, y, right);
  }
  bmp.Font = saved;
}

TMainDisplay::TVuKey TMainDisplay::VuKeyOf(const TMainDisplayFrame& f) const {
  TVuKey k;
  k.running = f.inputRunning;
  k.two = f.channelMode == 3;
  if (!k.running) return k;
  double p1, r1, p2, r2;
  VuBarLevels(f.vu, f.refRight, p1, r1, p2, r2);
  k.bar1 = VuSegmentColors(p1, r1, f.vuMarkLevel);
  if (k.two) k.bar2 = VuSegmentColors(p2, r2, f.vuMarkLevel);
  return k;
}

bool TMainDisplay::LatchClip(const TMainDisplayFrame& f) {
  if (!f.inputRunning) return false;
  double p1, r1, p2, r2;
  VuBarLevels(f.vu, f.refRight, p1, r1, p2, r2);
  return clip_.Update(p1, p2, f.channelMode == 3);
}

bool TMainDisplay::PaintVuBars(TBitmap32& bmp, const TMainDisplayFrame& f) {
  if (!f.inputRunning || bmp.Empty()) return false;
  const bool twoBars = f.channelMode == 3;
  if (bars_.twoBars != twoBars) bars_ = BuildVuBars(plan_.vuBarArea, twoBars);
  double p1, r1, p2, r2;
  VuBarLevels(f.vu, f.refRight, p1, r1, p2, r2);
  const bool clipped = clip_.Update(p1, p2, twoBars);
  bmp.BeginUpdate();
  for (int bar = 0; bar < (twoBars ? 2 : 1); ++bar) {
    const auto colours = VuSegmentColors(bar == 0 ? p1 : p2, bar == 0 ? r1 : r2, f.vuMarkLevel);
    const auto& rects = bar == 0 ? bars_.bar1 : bars_.bar2;
    for (int i = 0; i < kVuSegments; ++i) {
      switch (colours[i]) {
        case TVuColor::Background: bmp.FillRectS(rects[i], Col32Background); break;
        case TVuColor::Red: bmp.FillRectS(rects[i], Col32Red); break;
        case TVuColor::Yellow: bmp.FillRectS(rects[i], Col32Yellow); break;
        case TVuColor::Green: bmp.FillRectS(rects[i], Col32Green); break;
        case TVuColor::Mark:
          bmp.FillRectS(rects[i], Col32Background);
          bmp.FillRectTS(rects[i], SetAlpha(Col32Text, 50));
          break;
        case TVuColor::DimGreen:
          bmp.FillRectS(rects[i], Col32Background);
          bmp.FillRectTS(rects[i], SetAlpha(Col32Green, 60));
          break;
      }
    }
  }
  bmp.EndUpdate();
  return clipped;
}

// ---------------------------------------------------------------------------------------------
// Status bar, event list, block table, event and limits box

void TMainDisplay::PaintStatus(TBitmap32& bmp, const TMainDisplayFrame& f) {
  if (bmp.Empty()) return;
  bmp.Clear(Col32Background);
  if (eventLimitsHidden) return;
  const TFont32 saved = bmp.Font;
  bmp.Font.Height = plan_.m.boxFontHeight;
  bmp.Font.Color = ColText;
  bmp.Font.Bold = false;
  const int m = plan_.areas[0].Left;
  const int w = bmp.Width();
  const int y = Round32((bmp.Height() - bmp.TextHeight(QStringLiteral("gPqT"))) * 0.5);
  int x = m;
  if (f.isAkku) {
    DrawBattery(bmp, {m, 0, m + bmp.Height(), bmp.Height()});
    x = m + bmp.Height() + m;
  }
  bmp.Textout(x, y, f.statusTexts[0]);
  x += bmp.TextWidth(f.statusTexts[0]) + m;
  if (!f.statusTexts[1].isEmpty()) {
    const int tw = bmp.TextWidth(f.statusTexts[1]);
    const int cx = std::max(x, Round32((w - tw) * 0.5));
    bmp.Textout(cx, y, f.statusTexts[1]);
    x = cx + tw + m;
  }
  if (!f.statusTexts[2].isEmpty()) {
    const int tw = bmp.TextWidth(f.statusTexts[2]);
    if (x + tw < w - m)
      bmp.Textout(w - m - tw, y, f.statusTexts[2]);
    else
      bmp.TextRect({x, 0, w - m, bmp.Height()}, tfSingleLine | tfVCenter,
                   ElideMiddle(bmp, f.statusTexts[2], w - m - x));
  }
  bmp.Font = saved;
}

TMainDisplay::TEventListContent TMainDisplay::EventListContent(TBitmap32& bmp, const TMainDisplayFrame& f) {
  TEventListContent c;
  if (bmp.Empty() || eventLimitsHidden) return c;
  c.lineHeight = BoxRows(bmp).eventLine;
  // An event too long for a line goes on in a second one, so that what it says is read whole;
  // the lines stop before the arrows when the list scrolls.
  const TFont32 saved = bmp.Font;
  bmp.Font.Height = plan_.m.boxFontHeight;
  bmp.Font.Bold = false;
  const int n = int(f.events.size());
  std::vector<QStringList> wrapped(f.events.size());
  auto text = [&](int i) {
    const TEventLine& e = f.events[i];
    return e.time > 0 ? TimeText(e.time) + QStringLiteral(": ") + e.text : e.text;
  };
  for (const int width : {bmp.Width(), bmp.Width() - plan_.m.iconSize}) {
    for (QStringList& w : wrapped) w.clear();
    auto linesOf = [&](int i) {
      if (wrapped[i].isEmpty()) wrapped[i] = WrapText(bmp, text(i), width, 2);
      return int(wrapped[i].size());
    };
    c.view = events_.Layout(n, bmp.Height() - plan_.m.smallMargin, c.lineHeight, linesOf);
    if (c.view.more == 0) break;
  }
  bmp.Font = saved;
  for (int index : c.view.shown) c.lines += wrapped[index];
  return c;
}

void TMainDisplay::DrawEventList(TBitmap32& bmp, const TEventListContent& c) {
  if (bmp.Empty()) return;
  bmp.Clear(Col32Background);
  if (eventLimitsHidden) return;
  const TFont32 saved = bmp.Font;
  bmp.Font.Height = plan_.m.boxFontHeight;
  bmp.Font.Color = ColText;
  const TRect r{0, plan_.m.smallMargin, bmp.Width(), bmp.Height()};
  const int lineH = c.lineHeight;
  const int icon = plan_.m.iconSize;
  const int textRight = c.view.more ? r.Right - icon : r.Right;
  int y = r.Top;
  for (const QString& line : c.lines) {
    bmp.TextRect({r.Left, y, textRight, y + lineH}, tfSingleLine | tfEndEllipsis, line);
    y += lineH;
  }
  if (c.view.more & 1) DrawArrow(bmp, {r.Right - icon, r.Top, r.Right, r.Top + icon}, 2);
  if (c.view.more & 2) DrawArrow(bmp, {r.Right - icon, r.Bottom - icon, r.Right, r.Bottom}, 3);
  bmp.Font = saved;
}

TMainDisplay::TBlockTableContent TMainDisplay::BlockTableContent(TBitmap32& bmp, const TDisplaySnapshot& s,
                                                                 const TMainDisplayFrame& f) {
  TBlockTableContent c;
  if (bmp.Empty() || !s.isInterval || f.blocks.empty()) return c;
  c.shown = true;
  c.rowHeight = BoxRows(bmp).blockRow;
  const int blocks = int(f.blocks.size());
  BlockOffset = std::clamp(BlockOffset, 0, blocks - 1);
  c.offset = BlockOffset;
  c.up = BlockOffset >= 1;
  c.down = BlockTableHasMoreBelow(bmp.Height(), c.rowHeight, blocks, BlockOffset);
  const auto& m = s.preset.messungen;
  for (int k = 0; k < 3; ++k) c.status[k] = m[k].Status;
  c.headers[0] = LeqDurationText(m[0].Filter, s.leqDauer, false, s.lang);
  c.headers[1] = s.leqKLabel.isEmpty() ? LeqDefinitionText(m[1], false, s.lang) : s.leqKLabel;
  c.headers[2] = LevelDefinitionText(m[2]);
  const double limits[3] = {s.realLeqLimit, s.realLeqKLimit, s.realPeakLimit};
  int y = plan_.m.smallMargin + c.rowHeight;
  for (int i = blocks - 1 - BlockOffset; i >= 0 && y < bmp.Height(); --i, y += c.rowHeight) {
    const TBlockLine& b = f.blocks[i];
    c.cells.push_back(TimeText(b.ende));
    const double v[3] = {b.leq, b.leqK, b.peak};
    for (int k = 0; k < 3; ++k) {
      if (m[k].Status == 0) continue;
      c.cells.push_back(FormatFixed(v[k], s.nks));
      c.cells.push_back(m[k].Status == 2 && v[k] > limits[k] ? QStringLiteral("r") : QString());
    }
  }
  return c;
}

void TMainDisplay::DrawBlockTable(TBitmap32& bmp, const TBlockTableContent& c) {
  if (bmp.Empty()) return;
  bmp.Clear(Col32Background);
  if (!c.shown) return;
  const TFont32 saved = bmp.Font;
  bmp.Font.Height = plan_.m.boxFontHeight;
  bmp.Font.Color = ColText;
  const int w = bmp.Width();
  const int col[3] = {Round32(w / 4.0), Round32(2 * w / 4.0), Round32(3 * w / 4.0)};
  const TRect r{0, plan_.m.smallMargin, w, bmp.Height()};
  const int rowH = c.rowHeight;
  const int icon = plan_.m.iconSize;
  if (c.up) DrawArrow(bmp, {w - icon, r.Top, w, r.Top + icon}, 2);
  if (c.down) DrawArrow(bmp, {w - icon, r.Bottom - icon, w, r.Bottom}, 3);
  const int textRight = w - icon;
  auto header = [&](int idx, int left, int right) {
    if (c.status[idx] == 0) return;
    bmp.Font.Bold = c.status[idx] == 2;
    bmp.TextRect({left, r.Top, right, r.Top + rowH}, tfSingleLine | tfEndEllipsis, c.headers[idx]);
  };
  header(0, col[0], c.status[1] ? col[1] : col[2]);
  header(1, col[1], c.status[2] ? col[2] : textRight);
  header(2, col[2], textRight);
  bmp.Font.Bold = false;
  int y = r.Top + rowH;
  for (qsizetype i = 0; i < c.cells.size(); y += rowH) {
    bmp.Font.Color = ColText;
    bmp.Textout(0, y, c.cells[i++]);
    for (int k = 0; k < 3; ++k) {
      if (c.status[k] == 0) continue;
      const QString& text = c.cells[i++];
      bmp.Font.Color = c.cells[i++].isEmpty() ? ColText : WinColor(Col32Red);
      bmp.Textout(col[k], y, text);
    }
  }
  bmp.Font = saved;
}

TMainDisplay::TLimitsBoxContent TMainDisplay::LimitsBoxContent(const TDisplaySnapshot& s,
                                                               const TMainDisplayFrame& f) const {
  TLimitsBoxContent c;
  if (eventLimitsHidden) return c;
  const auto& m = s.preset.messungen;
  const int dec = std::clamp(s.preset.naKoS, 0, 3);
  const double warns[3] = {s.realLeqWarn, s.realLeqKWarn, s.realPeakWarn};
  const double limits[3] = {s.realLeqLimit, s.realLeqKLimit, s.realPeakLimit};
  for (int k = 0; k < 3; ++k) {
    c.status[k] = m[k].Status;
    if (m[k].Status <= 0) continue;
    c.definition[k] = k == 0   ? LeqDefinitionText(m[0], true, s.lang)
                      : k == 1 ? LeqDefinitionText(m[1], false, s.lang)
                               : LevelDefinitionText(m[2]);
    c.limit[k] = FormatFixed(m[k].Rot, dec);
    double maxV = -1;
    TDateTime maxT = 0;
    // The highest Leq only once the measurement has one: a maximum of 0 without a time stood
    // under the limit as if it were part of it ("99" over "0").
    if (k == 0 && f.running && (s.maxLeqTime > 0 || s.maxLeq > 0)) {
      maxV = s.maxLeq;
      maxT = s.maxLeqTime;
    }
    if (k == 1 && s.maxLeqKTime > 0) {
      maxV = s.maxLeqK;
      maxT = s.maxLeqKTime;
    }
    if (k == 2 && f.maxPeak > 0) {
      maxV = f.maxPeak;
      maxT = f.maxPeakTime;
    }
    if (maxV >= 0) {
      c.maxValue[k] = FormatFixed(maxV, dec);
      if (maxT > 0) c.maxTime[k] = TimeText(maxT);
      if (m[k].Status == 2) c.fill[k] = maxV > limits[k] ? 3 : maxV > warns[k] ? 2 : 1;
    }
  }
  return c;
}

void TMainDisplay::DrawEventLimitsBox(TBitmap32& bmp, const TMainDisplayFrame& f, const TLimitsBoxContent& c) {
  if (bmp.Empty()) return;
  bmp.Clear(Col32Background);
  if (eventLimitsHidden) return;
  const TFont32 saved = bmp.Font;
  bmp.Font.Height = plan_.m.boxFontHeight;
  bmp.Font.Color = ColText;
  const int b = Round32(15 * plan_.m.dpiScale);
  const int w = bmp.Width();
  const int labelX = Round32(1.5 * b), valueX = Round32(w * 0.75);
  const int textRight = w - b;
  const TLimitsBoxRows box = LimitsBoxRows(bmp.TextHeight(QStringLiteral("Gg1q")));
  const int lineH = box.line;
  bmp.Font.Bold = true;
  bmp.TextRect({0, box.name, textRight, box.name + lineH}, tfSingleLine | tfEndEllipsis, f.eventName);
  bmp.Font.Bold = false;
  bmp.TextRect({0, box.place, textRight, box.place + lineH}, tfSingleLine | tfEndEllipsis, f.location);
  const std::array<int, 6>& rows = box.rows;
  const bool s1 = c.status[0] == 2, s2 = c.status[1] == 2, s3 = c.status[2] == 2;
  std::array<int, 3> slot{0, 2, 4};
  if (!s1 && s2 && !s3)
    slot = {2, 0, 4};
  else if (!s1 && !s2 && s3)
    slot = {2, 4, 0};
  else if (!s1 && s2 && s3)
    slot = {4, 0, 2};
  for (int k = 0; k < 3; ++k) {
    if (c.status[k] <= 0) continue;
    bmp.Font.Bold = c.status[k] == 2;
    const int y0 = rows[slot[k]], y1 = rows[slot[k] + 1];
    bmp.TextRect({labelX, y0, valueX, y0 + lineH}, tfSingleLine | tfEndEllipsis, c.definition[k]);
    bmp.Textout(valueX, y0, c.limit[k]);
    if (c.maxValue[k].isEmpty()) continue;
    bmp.Font.Bold = false;
    bmp.Textout(valueX, y1, c.maxValue[k]);
    if (!c.maxTime[k].isEmpty()) bmp.Textout(labelX, y1, c.maxTime[k]);
    if (c.fill[k] != 0) {
      const TColor32 fill = c.fill[k] == 3 ? Col32Red : c.fill[k] == 2 ? Col32Yellow : Col32Green;
      auto canvas = CreateCanvas32(bmp);
      SetCanvas32Colors(*canvas, fill, fill, 1.0);
      canvas->Brush(1).Visible = false;
      canvas->RoundRect({0, y1 - b * 0.5, double(b), y1 + b * 0.5}, 6);
    }
  }
  bmp.Font = saved;
}

void TMainDisplay::PaintTopBar(TBitmap32& bmp, const TMainDisplayFrame& f) {
  if (bmp.Empty()) return;
  bmp.Clear(Col32Background);
  if (f.menuShown) return;
  const double sc = plan_.m.dpiScale;
  const int w = bmp.Width(), h = bmp.Height(), m = plan_.m.buttonMargin;
  const double lw = std::max(1.0, 2 * sc);
  for (int button = 1; button <= 3; ++button) {
    if (!TopBarButtonShown(button, f.running, f.canStart)) continue;
    const TRect r = TopBarButtonRect(button, w, h, m, sc);
    if (r.Width() < 4) continue;
    if (f.topBarHover == button) bmp.FillRectS(r, Col32Header);
    // The symbols are drawn in the text colour into the middle of the square.
    const double x0 = r.Left + r.Width() * 0.25, x1 = r.Right - r.Width() * 0.25;
    const double y0 = r.Top + r.Height() * 0.25, y1 = r.Bottom - r.Height() * 0.25;
    auto canvas = CreateCanvas32(bmp);
    switch (button) {
      case 3:  // close: a cross
        canvas->Line(x0, y0, x1, y1, Col32Text, lw, true);
        canvas->Line(x0, y1, x1, y0, Col32Text, lw, true);
        break;
      case 2:  // menu: three bars
        for (int i = 0; i < 3; ++i) {
          const double y = y0 + (y1 - y0) * i * 0.5;
          canvas->Line(x0, y, x1, y, Col32Text, lw, true);
        }
        break;
      default:
        SetCanvas32Colors(*canvas, Col32Text, Col32Text, 1.0);
        canvas->Brush(1).Visible = false;
        if (f.running)  // stop: a square
          canvas->Rectangle({x0, y0, x1, y1});
        else  // start: an arrow to the right
          canvas->Polygon({{x0, y0}, {x1, (y0 + y1) * 0.5}, {x0, y1}});
        break;
    }
  }
}

void TMainDisplay::PaintLogo(TBitmap32& bmp) {
  if (bmp.Empty()) return;
  bmp.Clear(Col32Background);
  const TFont32 saved = bmp.Font;
  bmp.Font.Bold = true;
  bmp.Font.Height = -std::max(6, Round32(bmp.Height() * 0.55));
  bmp.Font.Color = WinColor(Col32Highlight);
  const QString name = QStringLiteral("VEXLO");
  const TSize e = bmp.TextExtent(name);
  bmp.Textout(plan_.m.buttonMargin, (bmp.Height() - e.cy) / 2, name);
  bmp.Font.Bold = false;
  bmp.Font.Color = ColText;
  bmp.Textout(plan_.m.buttonMargin + e.cx + plan_.m.smallMargin, (bmp.Height() - e.cy) / 2, QStringLiteral("2026"));
  bmp.Font = saved;
}

TIpInfoAreas ClockStripAreas(int width, int height, int margin, int addressTextWidth, int timeTextHeight) {
  TIpInfoAreas a;
  a.clock = {Round32(width * 0.75 - margin), 0, width - margin, height};
  // The address text stops before the clock area too, so that a long list never runs under the
  // time in a narrow strip.
  const int limit = std::max(0, std::min(width - 2 * margin - timeTextHeight, a.clock.Left - margin));
  a.address = {0, 0, std::min(addressTextWidth + 2 * margin, limit), height};
  return a;
}

int ClockStripHit(const TIpInfoAreas& a, int x, int y, bool running) {
  auto in = [x, y](const TRect& r) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; };
  if (in(a.clock)) return 2;
  if (!running && in(a.address)) return 1;
  return 0;
}

const QString& TMainDisplay::TimeText(TDateTime t) const {
  if (const auto it = timeTexts_.find(t); it != timeTexts_.end()) return it->second;
  if (timeTexts_.size() >= 512) timeTexts_.clear();
  return timeTexts_.emplace(t, LongTime(t)).first->second;
}

QString TMainDisplay::ClockText(const TDisplaySnapshot& s, const TMainDisplayFrame& f) const {
  if (f.timeShowMode == 2) return GetElapsedTimeText(f.running, f.startTime, s.now);
  if (f.timeShowMode == 3) return GetRemainingTimeText(f.running, s.messDauer, f.startTime, s.now);
  return CreateMainInfo(201, f.running, s).mainText;
}

void TMainDisplay::DrawClockStrip(TBitmap32& bmp, const TMainDisplayFrame& f, const QString& text) {
  if (bmp.Empty()) return;
  bmp.Clear(Col32Background);
  if (eventLimitsHidden) return;
  const TFont32 saved = bmp.Font;
  bmp.Font.Height = plan_.m.boxFontHeight;
  bmp.Font.Color = ColText;
  const int m = plan_.m.buttonMargin, w = bmp.Width(), h = bmp.Height();
  bmp.Font.Bold = true;
  const TSize timeSize = bmp.TextExtent(text);
  bmp.Font.Bold = false;
  const int addressWidth = f.addressText.isEmpty() ? 0 : bmp.TextWidth(f.addressText);
  aIpInfoRect_ = ClockStripAreas(w, h, m, addressWidth, timeSize.cy);
  if (!f.addressText.isEmpty()) {
    if (f.ipInfoHover == 1 && f.addressText.size() > 1) bmp.FillRectS(aIpInfoRect_.address, Col32Highlight);
    bmp.TextRect({m, 0, std::max(m, aIpInfoRect_.address.Right - m), h}, tfSingleLine | tfVCenter | tfEndEllipsis,
                 f.addressText);
  } else {
    aIpInfoRect_.address = {0, 0, 0, 0};
  }
  if (f.ipInfoHover == 2) bmp.FillRectS(aIpInfoRect_.clock, Col32Highlight);
  bmp.Font.Bold = true;
  bmp.Textout(Round32((w - 2 * m) * 0.75) + m, (h - timeSize.cy) / 2, text);
  bmp.Font = saved;
}

void TMainDisplay::PaintGraph(TBitmap32& bmp, const TBitmap32* graph) {
  if (bmp.Empty()) return;
  bmp.Clear(Col32Background);
  const int m = plan_.m.buttonMargin;
  if (graph && !graph->Empty()) {
    bmp.Draw(m, 0, *graph);
    return;
  }
  bmp.FrameRectS({m, 0, bmp.Width() - m, bmp.Height()}, Col32Grey);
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

const TMainDisplay::TBoxRows& TMainDisplay::BoxRows(TBitmap32& bmp) {
  if (boxRows_.fontHeight == plan_.m.boxFontHeight && boxRows_.fontName == bmp.Font.Name &&
      boxRows_.italic == bmp.Font.Italic)
    return boxRows_;
  const TFont32 saved = bmp.Font;
  bmp.Font.Height = plan_.m.boxFontHeight;
  bmp.Font.Bold = false;
  boxRows_.eventLine = Round32(bmp.TextHeight(QStringLiteral("Igq1")) * 1.05);
  bmp.Font.Bold = true;
  boxRows_.blockRow = bmp.TextHeight(QStringLiteral("Tj"));
  bmp.Font = saved;
  boxRows_.fontHeight = plan_.m.boxFontHeight;
  boxRows_.fontName = bmp.Font.Name;
  boxRows_.italic = bmp.Font.Italic;
  return boxRows_;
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

unsigned TMainDisplay::ComposeStatus(TBitmap32& out, const TDisplaySnapshot& s, const TMainDisplayFrame& f,
                                     unsigned asked, bool force) {
  const TMainLayoutPlan& p = plan_;
  unsigned drawn = 0;
  TAreaKey& key = scratchKey_;
  // Each area: its key from what it shows; drawn (and copied into the image) only when it
  // differs from the key of the area's last paint.
  auto begin = [&](unsigned bit, const TBitmap32& b, const TRect& at) {
    key.Clear();
    AddAreaKey(key);
    key << b.Width() << b.Height() << at.Left << at.Top;
    // The block table shows whether or not the event and limits box is hidden.
    if (bit != kPartBlocks) key << int(eventLimitsHidden);
  };
  auto area = [&](unsigned bit, int index, TBitmap32& b, const TRect& at, const auto& draw) {
    if (!KeyChanged(key, statusKeys_[index]) && !force) return;
    draw();
    Put(out, b, at, force);
    drawn |= bit;
  };
  if (asked & kPartStatusBar) {
    begin(kPartStatusBar, bStatus_, p.status);
    key << int(f.isAkku) << p.areas[0].Left << f.statusTexts[0] << f.statusTexts[1] << f.statusTexts[2];
    area(kPartStatusBar, 0, bStatus_, p.status, [&] { PaintStatus(bStatus_, f); });
  }
  if (asked & kPartEvents) {
    const TEventListContent c = EventListContent(bEvents_, f);
    begin(kPartEvents, bEvents_, p.pbInfoMessung);
    key << c.lineHeight << c.view.more << p.m.smallMargin << p.m.iconSize;
    for (const QString& line : c.lines) key << line;
    area(kPartEvents, 1, bEvents_, p.pbInfoMessung, [&] { DrawEventList(bEvents_, c); });
  }
  if (asked & kPartBlocks) {
    const TBlockTableContent c = BlockTableContent(bBlocks_, s, f);
    begin(kPartBlocks, bBlocks_, p.pbMInfo);
    key << int(c.shown) << c.rowHeight << c.offset << int(c.up) << int(c.down) << c.status[0] << c.status[1]
        << c.status[2] << p.m.iconSize << c.cells.size();
    for (const QString& h : c.headers) key << h;
    for (const QString& cell : c.cells) key << cell;
    area(kPartBlocks, 2, bBlocks_, p.pbMInfo, [&] { DrawBlockTable(bBlocks_, c); });
  }
  if (asked & kPartLimits) {
    const TLimitsBoxContent c = LimitsBoxContent(s, f);
    begin(kPartLimits, bRunten_, p.pbRunten);
    key << f.eventName << f.location;
    for (int i = 0; i < 3; ++i)
      key << c.status[i] << c.definition[i] << c.limit[i] << c.maxValue[i] << c.maxTime[i] << c.fill[i];
    area(kPartLimits, 3, bRunten_, p.pbRunten, [&] { DrawEventLimitsBox(bRunten_, f, c); });
  }
  if (asked & kPartClock) {
    const QString text = eventLimitsHidden ? QString() : ClockText(s, f);
    begin(kPartClock, bClock_, p.pbIpInfo);
    key << text << f.addressText << f.ipInfoHover;
    area(kPartClock, 4, bClock_, p.pbIpInfo, [&] { DrawClockStrip(bClock_, f, text); });
  }
  return drawn;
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
