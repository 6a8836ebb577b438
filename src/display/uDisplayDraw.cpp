/*
 * Draws the parts of a display area straight into a bitmap, with no state kept between calls. A
 * caller takes one colour set from DisplayColorsForLayout and passes it to the painters along with
 * a rectangle. The text painters measure first and place afterwards, and put the bitmap's font
 * back before they return. AreaBaseline supplies the kind of y that DrawAreaValueAt expects as the
 * bottom of its text.
 */
#include "display/uDisplayDraw.h"

#include <QLocale>

#include <algorithm>

#include "platform/uRound.h"

namespace vx {

TDisplayColors DisplayColorsForLayout(int layout) {
  TDisplayColors c;
  // The number is kept as given, since the value and caption painters test it themselves; any
  // layout other than 0 gets the dark colours.
  c.layout = layout;
  const bool dark = layout != 0;
  const TColor background = dark ? 0x000000 : 0xE6E6E6;
  c.text = dark ? 0xE6E6E6 : 0x000000;
  c.sideText = c.text;
  c.valueText = dark ? 0xFFFFFF : 0x000000;
  c.inputBack = dark ? 0x101010 : 0xE0E0E0;
  c.background = Color32(background);
  c.panel = Color32(dark ? 0x1F1F1F : 0xD3D3D3);
  c.levelBar = Color32(dark ? 0x5F5F5F : 0x6F6F6F);
  c.header = dark ? 0xFF303030u : 0xFF00B1EBu;
  c.highlight = 0xFF00B1EBu;
  c.frame = dark ? 0xFFFFFFFFu : 0xFF330099u;
  c.neutral = dark ? 0xFFC0C0D0u : 0xFFD3D3D3u;
  c.grey = 0xFFBFBFBFu;
  c.green = Color32(0x66FF00);
  // These constants are in blue, green, red order: 0x13E5F1 is red F1, green E5 and blue 13. The
  // ones written with a leading FF carry their alpha already and skip Color32.
  c.yellow = Color32(0x13E5F1);
  c.red = Color32(0x584CE6);
  c.text32 = Color32(c.text);
  return c;
}

TColor32 BrushColor32(const TDisplayColors& c, int brushId) {
  switch (brushId) {
    case 1: return c.green;
    case 2: return c.yellow;
    case 3: return c.red;
    default: return c.neutral;
  }
}

TColor BrushColor(const TDisplayColors& c, int brushId) { return WinColor(BrushColor32(c, brushId)); }

void DrawAreaBoxAt(TBitmap32& bmp, const TRect& a, TColor32 fill, bool withStroke, bool withFill, double radius,
                   const TDisplayColors& c) {
  if (!withStroke && !withFill) return;
  if (a.Width() <= 10) return;
  auto canvas = CreateCanvas32(bmp);
  SetCanvas32Colors(*canvas, c.frame, fill, 1.0);
  // Brush 0 is the fill and brush 1 the outline; hiding one leaves the other drawn.
  canvas->Brush(0).Visible = withFill;
  canvas->Brush(1).Visible = withStroke;
  double r = radius > 1 ? radius : radius * 0.5 * a.Height();
  r = std::min(r, a.Width() * 0.5);
  // With an outline the shape moves in by 1 on each side to make room for the stroke.
  const TFloatRect fr = withStroke ? InsetFloatRect(a, 1.0) : TFloatRect::FromRect(a);
  if (radius > 1)
    canvas->RoundRect(fr, r);
  else
    canvas->Rectangle(fr);
}

void DrawAreaValueAt(TBitmap32& bmp, const TRect& a, int baseline, const QString& text, TColor color, int height,
                     bool bold, const TDisplayColors& c) {
  if (a.Width() < 20) return;
  TFont32 f = bmp.Font;
  bmp.Font.Height = height;
  bmp.Font.Bold = bold;
  TSize e = bmp.TextExtent(text);
  if (e.cx > 0.98 * a.Width()) {
    // Shrinks by the ratio of the overrun: in an area 200 wide the limit is 196, so a text 245
    // wide at height 40 gets 40 / 1.25 = 32. It is measured again because the placing below needs
    // the new extent.
    bmp.Font.Height = Round32(height / (e.cx / (0.98 * a.Width())));
    e = bmp.TextExtent(text);
  }
  bmp.Font.Color = c.layout == 1 ? color : c.valueText;
  bmp.Textout(Round32(a.Left + (a.Width() - e.cx) * 0.5), baseline - e.cy, text);
  bmp.Font = f;
}

void DrawAreaLabelAt(TBitmap32& bmp, const TRect& a, const QString& text, TColor color, int height, bool bold,
                     const TDisplayColors& c) {
  TFont32 f = bmp.Font;
  bmp.Font.Height = height;
  bmp.Font.Bold = bold;
  bmp.Font.Color = c.layout == 0 ? c.valueText : color;
  const TSize e = bmp.TextExtent(text);
  // In an area from 10 with width 200 the text ends at 10 + 94 = 104. It is not shrunk, so the
  // caller must choose a height that fits.
  const int right = Round32(a.Left + a.Width() * 0.47);
  bmp.Textout(right - e.cx, Round32(a.Top + (a.Height() - e.cy) * 0.5), text);
  bmp.Font = f;
}

void DrawAreaSideTextAt(TBitmap32& bmp, const TRect& a, const QString& text, int height, const TDisplayColors& c) {
  TFont32 f = bmp.Font;
  bmp.Font.Height = height;
  bmp.Font.Bold = false;
  bmp.Font.Color = c.sideText;
  // Runs from 50 % to 98 % of the width, leaving a gap of 3 % to a caption that ends at 47 %.
  TRect box{Round32(a.Left + a.Width() * 0.5), a.Top, Round32(a.Right - a.Width() * 0.02), a.Bottom};
  const TRect need = bmp.CalcTextRect(box, tfWordBreak, text);
  box.Top = Round32(a.Top + (a.Height() - need.Height()) * 0.5);
  box.Bottom = box.Top + need.Height();
  bmp.TextRect(box, tfWordBreak, text);
  bmp.Font = f;
}

void DrawAreaLevelBarAt(TBitmap32& bmp, const TRect& a, double fraction, double radius, const TDisplayColors& c) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  const int left = Round32(a.Right - a.Width() * 0.05);
  // With bottom 210 and height 200, a fraction of 0.25 starts the fill at 160. Fraction 0 gives
  // the bottom itself, and nothing is filled.
  const int fillTop = Round32(a.Bottom - fraction * a.Height());
  auto canvas = CreateCanvas32(bmp);
  if (radius > 0) {
    const double r = radius < 1 ? radius * 0.5 * a.Height() : radius;
    canvas->Line(left, a.Top, left, a.Bottom, c.levelBar);
    for (double share : {0.25, 0.5, 0.75}) {
      const double y = a.Top + share * a.Height();
      canvas->Line(left, y, a.Right, y, c.levelBar);
    }
    if (fillTop < a.Bottom) {
      // The filled part keeps the bar's rounded right-hand corners.
      canvas->SetClipRect({left, fillTop, a.Right, a.Bottom});
      SetCanvas32Colors(*canvas, c.levelBar, c.levelBar, 1.0);
      canvas->Brush(1).Visible = false;
      // The shape starts r to the left of the bar, so its left corners fall outside the clip and
      // only the right ones show rounded. The corner radius is at most the bar's width: with r 20
      // and a bar 10 wide it is 10.
      TFloatRect bar{double(left - std::min(r, double(a.Width()))), double(a.Top), double(a.Right), double(a.Bottom)};
      canvas->RoundRect(bar, std::min(r, (a.Right - left) * 1.0));
      canvas->ClearClip();
    }
  } else {
    canvas->FrameRect({left, a.Top, a.Right, a.Bottom}, c.frame);
    for (double share : {0.25, 0.5, 0.75}) {
      const int y = Round32(a.Top + share * a.Height());
      bmp.HorzLineS(left, y, a.Right - 2, c.frame);
    }
    if (fillTop < a.Bottom) bmp.FillRectS(left, fillTop, a.Right, a.Bottom, c.frame);
  }
}

int AreaBaseline(TBitmap32& measure, const TRect& a, int fontHeight, double g) {
  TFont32 f = measure.Font;
  measure.Font.Height = fontHeight;
  // The sample is written in the current locale, so its height includes the decimal sign in use.
  const int t = measure.TextHeight(QLocale().toString(12.39, 'f', 2));
  measure.Font = f;
  // With g = 0.5 the text comes out centred: top 10, height 100 and text height 40 give 10 + 50 +
  // 20 = 80.
  return Round32(a.Top + a.Height() * g + t * 0.5);
}

}  // namespace vx
