// The value fields and the peak display: the four fields' values, captions and Leq bars, the
// peak display's three areas and the test-signal controls that share its box, the pictures kept
// per area for keys seen again, and the arrows these and the status boxes draw.
#include "display/uMainDisplay.h"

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

// ---------------------------------------------------------------------------------------------
// Value fields

void TMainDisplay::DrawDisplayValue(TBitmap32& bmp, int area, const TMainInfo& mi, int fontHeight, bool bar) {
  // Hidden values and an empty text both end here with a bare box in the panel colour. No number
  // is drawn and the bar flag goes unused.
  if (showNoVals || mi.mainText.isEmpty()) {
    DrawAreaBox(bmp, area, Col32Panel, false, true, AreaRadius);
    return;
  }
  // The blink phase is settled once, before the layouts part, so both use the same class. Layout 0
  // puts the class colour in the box and gives the number a fixed colour; the other layouts keep
  // the panel box and colour the number instead.
  const int cls = ResolveBlink(mi.brushId, blink_.Phase());
  TColor numberColour = ColText;
  if (DisplayLayout == 0) {
    DrawAreaBox(bmp, area, GetBrushColor32(cls), false, true, AreaRadius);
    numberColour = ColValueText;
  } else {
    DrawAreaBox(bmp, area, Col32Panel, false, true, AreaRadius);
    numberColour = GetBrushColor(cls);
  }
  DrawAreaValue(bmp, area, mi.mainText, numberColour, fontHeight, bar);
}

// Draws the caption at the foot of the field and, where the field has a colour hint, an eye with
// the hint's caption in the top left corner. The bitmap's font is changed on the way, so it is
// saved first and put back on the single way out.
void TMainDisplay::DrawDisplayLabel(int area, TBitmap32& bmp, int id, const QString& label, int fontHeight,
                                    const TDisplaySnapshot& s, bool running) {
  const TRect& r = plan_.areas[area];
  const TFont32 saved = bmp.Font;
  bmp.Font.Color = ColSideText;
  bmp.Font.Height = fontHeight;
  bmp.Font.Bold = false;
  const bool bar = HasLeqBar(id, s.leqFullMode, isShowProgress, running);
  // A field with a Leq bar gives its caption less width. At 200 pixels the caption gets 170 with
  // 15 free on each side; without the bar it gets 190 with 5 on each side.
  const int w = Round32(r.Width() * (bar ? 0.85 : 0.95));
  const int left = r.Left + Round32((r.Width() - w) * 0.5);
  // The wrapped caption is measured first because it is anchored at its bottom edge: a second line
  // pushes the top up and leaves the bottom where it was. Both calls need the same flags and
  // width, or the text would break differently from how it was measured.
  const TRect need = bmp.CalcTextRect({left, r.Top, left + w, r.Bottom}, tfWordBreak | tfCenter, label);
  const int bottom = Round32(r.Bottom - 3 * plan_.m.dpiScale);
  bmp.TextRect({left, bottom - need.Height(), left + w, bottom}, tfWordBreak | tfCenter, label);

  // A negative id means there is no hint to show. PaintFieldIfChanged asks with the same arguments
  // for its key, so a new input here belongs there too.
  const int hint = LeqColourHintId(id, s.preset.leqColorMode, s.isInterval, s.leqShare);
  if (hint >= 0) {
    // The eye is at most 22 scaled pixels high and no higher than the caption's font. The absolute
    // value is needed because font heights may be negative, as the one set for the hint's text
    // below is.
    const int side = std::min(Round32(22 * plan_.m.dpiScale), std::abs(fontHeight));
    const TRect sq{r.Left, r.Top, r.Left + side, r.Top + side};
    // An eye: the lid as an outlined ellipse, the pupil filled.
    auto canvas = CreateCanvas32(bmp);
    SetCanvas32Colors(*canvas, Col32Text, Col32Text, std::max(1.0, plan_.m.dpiScale));
    // Brush 0 fills and brush 1 draws the outline. They are switched in turn, so the lid stays
    // hollow and the pupil gets no rim.
    canvas->Brush(0).Visible = false;
    canvas->Ellipse({sq.Left + side * 0.5, sq.Top + side * 0.5}, side * 0.45, side * 0.28);
    canvas->Brush(0).Visible = true;
    canvas->Brush(1).Visible = false;
    canvas->Circle({sq.Left + side * 0.5, sq.Top + side * 0.5}, side * 0.15);
    canvas.reset();
    bmp.Font.Height = -side;
    const QString text = QLatin1Char(' ') + DisplayValueLabel(hint, running, s);
    const int th = bmp.TextHeight(text);
    // The text is centred on the eye's height: with a side of 22 and a text 18 high it starts 2
    // pixels down.
    bmp.Textout(sq.Right, sq.Top + (side - th) / 2, text);
  }
  bmp.Font = saved;
}

// Paints the two upper fields and tells whether either was drawn anew. It also moves the blink
// phase on, which PaintMitte only reads, so the phase stands still if this is not called.
bool TMainDisplay::PaintTop(TBitmap32& bmp, const TDisplaySnapshot& s, const TMainDisplayFrame& f) {
  if (bmp.Height() < 10 || bmp.Width() < 20) return false;
  // The phase advances before the second size check. A bitmap 20 to 30 pixels wide therefore keeps
  // the blinking going though nothing is painted on it.
  blink_.Advance();
  if (bmp.Empty() || bmp.Width() <= 30) return false;
  const std::array<int, 4> ids = ShownFieldIds(f.fieldSlots, f.searchMode);
  bool drawn = false;
  bmp.BeginUpdate();
  // The upper fields lose their captions while the values are hidden. The middle fields in
  // PaintMitte pass true and keep theirs.
  for (int field = 0; field < 2; ++field)
    drawn |= PaintFieldIfChanged(bmp, field, ids[field], TopValueHeight, TopLabelHeight, !showNoVals, s, f);
  bmp.EndUpdate();
  return drawn;
}

bool TMainDisplay::PaintMitte(TBitmap32& bmp, const TDisplaySnapshot& s, const TMainDisplayFrame& f) {
  if (bmp.Empty() || bmp.Width() <= 30) return false;
  const std::array<int, 4> ids = ShownFieldIds(f.fieldSlots, f.searchMode);
  bool drawn = false;
  // Fields 2 and 3 take the ids at the same places of the list that PaintTop reads, so both must
  // build it from the same slots and search mode.
  for (int field = 2; field < 4; ++field)
    drawn |= PaintFieldIfChanged(bmp, field, ids[field], MiddleValueHeight, MiddleLabelHeight, true, s, f);
  return drawn;
}

// A field whose text, caption and colour are unchanged keeps its picture.
bool TMainDisplay::PaintFieldIfChanged(TBitmap32& bmp, int field, int id, int valueHeight, int labelHeight,
                                       bool withLabel, const TDisplaySnapshot& s, const TMainDisplayFrame& f) {
  const TMainInfo mi = CreateMainInfo(id, f.running, s);
  const QString label = DisplayValueLabel(id, f.running, s);
  // The resolved class is compared rather than the raw brush id, so a blinking field counts as
  // changed when its phase gives another class.
  const int cls = ResolveBlink(mi.brushId, blink_.Phase());
  // A field drawn bare while the values were hidden is drawn again when they return, though its
  // texts stayed the same.
  if (!fieldCache_[field].Update(mi.mainText, label, cls, showNoVals)) return false;
  // The texts are noted before the painting, so they are kept up to date even when PaintArea only
  // copies a stored picture and the drawing code does not run.
  texts_.NoteValue(field, mi);
  if (withLabel) texts_.NoteLabel(field, label);
  // The key holds all that the drawing below reads.
  const bool bar = HasLeqBar(id, s.leqFullMode, isShowProgress, f.running);
  // This key is a shared scratch member, which PaintPeakAreas fills as well. It must be built
  // afresh for each field, and ValueAreaKey does so by clearing it first.
  TAreaKey& key = fieldKey_;
  ValueAreaKey(field, key);
  // The bar enters by its top edge, not by the share behind it, so shares that end on the same
  // pixel use one picture. Without a bar a plain 0 stands in, and a moving share does not spoil
  // the match.
  key << valueHeight << labelHeight << int(withLabel) << int(showNoVals) << cls << int(bar)
      << (bar ? AreaLevelBarTop(field, s.leqShare) : 0) << mi.mainText << label;
  if (withLabel) {
    const int hint = LeqColourHintId(id, s.preset.leqColorMode, s.isInterval, s.leqShare);
    key << hint;
    if (hint >= 0) key << DisplayValueLabel(hint, f.running, s);
  }
  // The box goes first because its opaque fill would cover the caption and the bar.
  PaintArea(bmp, field, fieldPictures_[field], key, true, [&] {
    DrawDisplayValue(bmp, field, mi, valueHeight, bar);
    if (withLabel) DrawDisplayLabel(field, bmp, id, label, labelHeight, s, f.running);
    if (bar) DrawAreaLevelBar(field, s.leqShare, bmp, AreaRadius);
  });
  return true;
}

// Gives the part of the bitmap that a stored picture of the area covers: the area and one pixel
// around it for soft edges, cut to the bitmap.
TRect TMainDisplay::PictureRect(const TBitmap32& bmp, int area) const {
  const auto& a = plan_.areas;
  const TRect& r = a[area];
  if (r.IsEmpty()) return {};
  // The areas that share a bitmap: the upper fields, the middle fields, the peak display's.
  const int first = area < 2 ? 0 : area < 4 ? 2 : 4, last = area < 2 ? 1 : area < 4 ? 3 : 6;
  // The extra pixel is dropped if a neighbour's own margin would overlap it, as a picture would
  // then carry part of the neighbour. For an area ending at 100, a neighbour beside it starting at
  // 102 leaves the margin, since 101 is not below 101; one starting at 101 removes it on all four
  // sides.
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

// Shows an area from its stored picture or draws and stores it. The key must name everything the
// draw callback reads, since a match skips the callback altogether.
template <class Draw>
void TMainDisplay::PaintArea(TBitmap32& bmp, int area, TAreaPictures& pictures, const TAreaKey& key, bool filledBox,
                             Draw&& draw) {
  const TRect r = PictureRect(bmp, area);
  // An area without a place has no pixels to keep, so the callback runs without clearing or
  // storing.
  if (r.IsEmpty()) {
    draw();
    return;
  }
  // From here on the ground is cleared before drawing. Otherwise remains of the previous content
  // would be stored as part of this key's picture and come back with it.
  if (pictures.Restore(key, bmp, r)) return;
  const TRect& a = plan_.areas[area];
  if (filledBox && a.Width() > 10) {
    // The box covers its inside with an opaque fill: only the rim and the rounded corners show
    // what lay there before.
    const int rim = int(std::ceil(AreaBoxRadius(a, AreaRadius))) + 2;
    // The limits keep the bands from crossing in a low area: at 12 pixels high with a rim of 10,
    // both edges land on 10 and the side strips become empty.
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

// Drops the stored pictures and marks the peak keys as invalid. With peakByArea_ off, the next
// PaintPeakAreas repaints the whole peak bitmap. The fields' change check in fieldCache_ is not
// touched here.
void TMainDisplay::ForgetPictures() {
  for (TAreaPictures& p : fieldPictures_) p.Clear();
  for (TAreaPictures& p : peakPictures_) p.Clear();
  for (TAreaKey& k : peakAreaKeys_) k.valid = false;
  peakByArea_ = false;
}

// A picture matches only if both its rectangle and its key are equal, so it is never copied to
// another place or size.
bool TMainDisplay::TAreaPictures::Restore(const TAreaKey& key, TBitmap32& bmp, const TRect& r) {
  const auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](const TEntry& e) { return e.rect == r && e.key == key; });
  if (it == entries_.end()) return false;
  bmp.CopyChanged(r.Left, r.Top, *it->pixels, true);
  // The list runs from least to most recently used. A hit moves to the end: A, B, C becomes B, C,
  // A when A is shown, and B is then next to be replaced.
  std::rotate(it, it + 1, entries_.end());
  return true;
}

void TMainDisplay::TAreaPictures::Store(const TAreaKey& key, const TBitmap32& bmp, const TRect& r) {
  // Beyond this check the capacity is at least 1. The replacement below relies on that, because it
  // takes the first entry without asking whether there is one.
  if (capacity_ == 0 || r.IsEmpty()) return;
  auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](const TEntry& e) { return e.rect == r && e.key == key; });
  if (it == entries_.end() && entries_.size() < capacity_) {
    entries_.push_back({key, r, std::make_unique<TBitmap32>()});
    // The iterator is fetched again because push_back may move the entries and leave the old one
    // dangling.
    it = entries_.end() - 1;
  } else if (it == entries_.end()) {
    // The picture takes the place (and the pixel memory) of the least recently used one: a
    // field whose value keeps changing allocates nothing per paint.
    it = entries_.begin();
  }
  TEntry& e = *it;
  e.key = key;
  e.rect = r;
  // The bitmap is resized only for another size, so a replaced picture of equal size keeps its
  // memory.
  if (e.pixels->Width() != r.Width() || e.pixels->Height() != r.Height()) e.pixels->SetSize(r.Width(), r.Height());
  // The negative offsets move the rectangle's corner to the picture's origin; Restore adds the
  // same offsets back.
  e.pixels->CopyChanged(-r.Left, -r.Top, bmp, r, true);
  std::rotate(it, it + 1, entries_.end());
}

// ---------------------------------------------------------------------------------------------
// Peak display

std::array<TMainDisplay::TPeakArea, 3> TMainDisplay::PeakAreas(const TDisplaySnapshot& s, const TMainDisplayFrame& f) {
  // Works out what the three areas show without drawing. PaintPeak and PaintPeakAreas both start
  // from it, so they agree on the content.
  std::array<TPeakArea, 3> r;
  auto value = [&](TPeakArea& area, const TPeakValue& v, int labelId) {
    area.kind = TPeakArea::kValue;
    area.value = v;
    area.cls = PeakColorClass(v.value, s.realPeakWarn, s.realPeakLimit);
    area.label = DisplayValueLabel(labelId, f.running, s);
  };
  const auto& a = plan_.areas;
  if (a[4].Right > 0 && a[4].Bottom > 0) value(r[0], peak_.CurrentPeak(s.cPeak, s.peakCorrection, s.nks), 16);
  // In search mode only the first area gets a value, because the test-signal controls use the rest
  // of the box.
  if (f.searchMode) return r;
  // The block peak needs a running interval measurement, and counts as 0 until there are results.
  // Outside interval mode the area is blanked; a stopped interval measurement leaves the entry as
  // it was created.
  if (f.running && s.isInterval)
    value(r[1], TPeakDisplayLogic::BlockPeak(s.hasResults ? s.currentBlockPeak : 0, s.nks), 17);
  else if (!s.isInterval)
    r[1].kind = TPeakArea::kBlank;
  if (f.running) value(r[2], TPeakDisplayLogic::MaxPeak(f.maxPeak, s.nks), 18);
  return r;
}

void TMainDisplay::DrawPeakArea(TBitmap32& bmp, int area, const TPeakArea& p) {
  // A blank area is painted over with the background, while any other kind that is not a value
  // leaves the bitmap as it is.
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
  // Only values are noted, so a blank area does not overwrite the texts noted before.
  if (p.kind != TPeakArea::kValue) return;
  texts_.NoteValue(area, TMainInfo{p.value.text, QStringLiteral("dB"), p.cls, p.value.value});
  texts_.NoteLabel(area, p.label);
}

void TMainDisplay::PeakAreaKey(int area, const TPeakArea& p, TAreaKey& key) const {
  ValueAreaKey(area, key);
  // The kind is part of the key, so a blank area and a value with empty texts do not pass for the
  // same picture.
  key << PeakValueHeight << SideTextHeight << int(p.kind) << p.cls << p.value.text << p.label;
}

void TMainDisplay::ValueAreaKey(int area, TAreaKey& key) const {
  // Clearing comes first, so callers must append their own parts after this call.
  key.Clear();
  AddAreaKey(key);
  const TRect& r = plan_.areas[area];
  // The radius goes in bit by bit: 4.0 and 4.5 stay different, where a cast to int would make both
  // 4.
  key << area << r.Left << r.Top << r.Right << r.Bottom << AreaBaselines[area] << int(GetBoldLabels())
      << std::bit_cast<std::int64_t>(AreaRadius);
}

// Repaints the whole peak bitmap and records the key of each area, which gives PaintPeakAreas its
// starting point.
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
    // In search mode the keys are filled but marked invalid, so they are not taken for what the
    // bitmap shows.
    key.valid = peakByArea_;
  }
}

bool TMainDisplay::PaintPeakAreas(TBitmap32& bmp, const TDisplaySnapshot& s, const TMainDisplayFrame& f) {
  // The full repaint also runs once after search mode ends, because the controls are still on the
  // bitmap and lie outside the three areas' bookkeeping.
  if (!peakByArea_ || f.searchMode) {
    PaintPeak(bmp, s, f);
    return true;
  }
  const std::array<TPeakArea, 3> areas = PeakAreas(s, f);
  bool drawn = false;
  for (int i = 0; i < 3; ++i) {
    const TPeakArea& p = areas[size_t(i)];
    PeakAreaKey(4 + i, p, fieldKey_);
    // The painting below passes the stored key, not the scratch one, so the stored key must
    // already hold the new content by then.
    if (!KeyChanged(fieldKey_, peakAreaKeys_[size_t(i)])) continue;
    NotePeakArea(4 + i, p);
    // The box is not announced as filled, so the whole rectangle is cleared before drawing.
    PaintArea(bmp, 4 + i, peakPictures_[size_t(i)], peakAreaKeys_[size_t(i)], false,
              [&] { DrawPeakArea(bmp, 4 + i, p); });
    drawn = true;
  }
  return drawn;
}

void TMainDisplay::DrawPinkNoise(TBitmap32& bmp, const TMainDisplayFrame& f) {
  // Without a test signal a status message takes the place of the controls, and pinkShown_ marks
  // the rectangles in pink_ as not on display.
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
  // The level runs from -80 to 0 dB. At -20 the factor is 60 / 80 = 0.75, and as width and height
  // both shrink by it, the filled part keeps the slope of the outline.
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
  // Each arrow disappears at its end of the range: no lowering at -80, no raising at 0. The
  // highlight goes under the arrow, so it must be filled first.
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
  // The title is centred over the wedge and ends one switch height above the switch.
  bmp.Textout(vol.Left + (vol.Width() - e.cx) / 2, key.Top - e.cy - key.Height(), title);
  bmp.Font = saved;
}

// Triangular arrows in the text colour: 0 left (lower), 1 right (raise), 2 up, 3 down.
void TMainDisplay::DrawArrow(TBitmap32& bmp, const TRect& sq, int direction) {
  auto canvas = CreateCanvas32(bmp);
  SetCanvas32Colors(*canvas, Col32Text, Col32Text, 1.0);
  canvas->Brush(1).Visible = false;
  // The insets leave half the width and four tenths of the height: a 20 pixel square holds an
  // arrow 10 wide and 8 high.
  const double l = sq.Left + sq.Width() * 0.25, r = sq.Right - sq.Width() * 0.25;
  const double t = sq.Top + sq.Height() * 0.3, b = sq.Bottom - sq.Height() * 0.3;
  const double cx = (l + r) * 0.5, cy = (t + b) * 0.5;
  switch (direction) {
    case 0: canvas->Polygon({{r, t}, {l, cy}, {r, b}}); break;
    case 1: canvas->Polygon({{l, t}, {r, cy}, {l, b}}); break;
    case 2: canvas->Polygon({{l, b}, {cx, t}, {r, b}}); break;
    // Any direction other than 0, 1 or 2 points down.
    default: canvas->Polygon({{l, t}, {cx, b}, {r, t}}); break;
  }
}

}  // namespace vx
