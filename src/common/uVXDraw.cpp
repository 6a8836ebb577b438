/*
 * Draws the contents of the display areas, that is value, side text, label, box and level bar, and
 * sets the font of paint boxes. The functions that take an area index fetch the rectangle through
 * Area, which checks the index, and derive positions from its size. Bar and value share
 * AreaLevelBarLeft, so the room left for a value follows the bar's width. DrawAreaValue and
 * DrawAreaLabel put back only the bold flag; font name, height and colour stay as they set them.
 */
#include "common/uVXDraw.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "platform/uGlyphText.h"
#include "platform/uRound.h"

namespace vx {

namespace {

const TRect& Area(int area) {
  CheckIndex(area, DisplayAreas.size());
  return DisplayAreas[static_cast<size_t>(area)];
}

}  // namespace

int AreaValueRoom(int area, bool besideBar) {
  const TRect a = Area(area);
  if (!besideBar) return a.Width();
  // The bar and a gap of half its width, on both sides so that the value stays centred.
  const int bar = a.Right - AreaLevelBarLeft(area);
  // An area 200 wide has a bar of 10 and a gap of 5, which leaves 170. The lower bound of 1 keeps
  // the divisor in AreaValueFontHeight above zero.
  return std::max(1, a.Width() - 2 * (bar + (bar + 1) / 2));
}

void DrawAreaValue(TBitmap32& bitmap, int area, const QString& text, TColor color, int height, bool besideBar) {
  CheckIndex(area, AreaBaselines.size());
  const TRect a = Area(area);
  if (a.Width() < 20) return;
  const TFont32 saved = bitmap.Font;
  bitmap.Font.Name = UiFontName;
  bitmap.Font.Height = height;
  bitmap.Font.Bold = GetBoldLabels();
  TSize ext = bitmap.TextExtent(text);
  const int fitted = AreaValueFontHeight(height, ext.cx, AreaValueRoom(area, besideBar));
  if (fitted != height) {
    bitmap.Font.Height = fitted;
    // Measured again because the position below depends on the final size.
    ext = bitmap.TextExtent(text);
  }
  const int x = Round32(a.Left + (a.Width() - ext.cx) * 0.5);
  const int y = AreaBaselines[static_cast<size_t>(area)] - ext.cy;
  bitmap.Font.Color = DisplayLayout == 1 ? color : ColValueText;
  TextoutGlyphs(bitmap, x, y, text);
  bitmap.Font.Bold = saved.Bold;
}

int AreaValueFontHeight(int height, int textWidth, int areaWidth) {
  // Text 196 wide in an area of 100 may take 98, so a height of -40 becomes -20; the sign is kept.
  if (textWidth > 0.98 * areaWidth) return Round32(height / (textWidth / (0.98 * areaWidth)));
  return height;
}

void DrawAreaSideText(TBitmap32& bitmap, int area, const QString& text) {
  const TRect a = Area(area);
  bitmap.Font.Name = UiFontName;
  bitmap.Font.Color = ColSideText;
  bitmap.Font.Height = SideTextHeight;
  const TRect box{Round32(a.Left + a.Width() * 0.5), a.Top, Round32(a.Right - a.Width() * 0.02), a.Bottom};
  // A word wider than the column ("(Measurement)" beside a wide number) shrinks the font until
  // it fits, instead of running over the area's edge.
  int widest = 0;
  static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
  for (const QString& word : text.split(kSpaces, Qt::SkipEmptyParts)) widest = std::max(widest, bitmap.TextWidth(word));
  // A height of -12 with a 90-pixel word in a 60-pixel column becomes -8. Truncation rounds
  // towards smaller text, and the min with -4 stops the shrinking at a height of 4.
  if (widest > box.Width() && box.Width() > 0)
    bitmap.Font.Height = std::min(-4, static_cast<int>(std::trunc(SideTextHeight * double(box.Width()) / widest)));
  const TRect need = bitmap.CalcTextRect(box, tfWordBreak, text);
  const int top = Round32(a.Top + (a.Height() - need.Height()) * 0.5);
  bitmap.TextRect({box.Left, top, box.Right, top + need.Height()}, tfWordBreak, text);
}

double AreaBoxRadius(const TRect& area, double radius) {
  // Above 1 the radius is in pixels, otherwise a share of half the height: 0.5 in an area 80 high
  // gives 20.
  const double r = radius > 1 ? radius : radius * 0.5 * area.Height();
  return std::min(r, area.Width() * 0.5);
}

void DrawAreaBox(TBitmap32& bitmap, int area, TColor32 fillColor, bool withStroke, bool withFill, double radius) {
  const TRect a = Area(area);
  if (!withStroke && !withFill) return;
  if (a.Width() <= 10) return;
  auto c = CreateCanvas32(bitmap);
  SetCanvas32Colors(*c, Col32Frame, fillColor, 1.0);
  c->Brush(0).Visible = withFill;
  c->Brush(1).Visible = withStroke;
  const double r = AreaBoxRadius(a, radius);
  const TFloatRect shape = InsetFloatRect(a, 1.0);
  if (r > 1)
    c->RoundRect(shape, r);
  else
    c->Rectangle(shape);
}

int AreaLevelBarTop(int area, double fraction) {
  const TRect a = Area(area);
  return Round32(a.Bottom - std::clamp(fraction, 0.0, 1.0) * a.Height());
}

int AreaLevelBarLeft(int area) {
  const TRect a = Area(area);
  return Round32(a.Right - a.Width() * 0.05);
}

void DrawAreaLevelBar(int area, double fraction, TBitmap32& bitmap, double radius) {
  const TRect a = Area(area);
  const int h = a.Height();
  const int left = AreaLevelBarLeft(area);
  const int right = a.Right;
  const int fillTop = AreaLevelBarTop(area, fraction);
  const int tick[3] = {Round32(a.Top + h * 0.25), Round32(a.Top + h * 0.5), Round32(a.Top + h * 0.75)};
  if (right - left < 1 || h < 1) return;
  auto c = CreateCanvas32(bitmap);
  if (radius > 0) {
    double r = radius < 1 ? radius * 0.5 * h : radius;
    // A radius wider than the bar or taller than half the area would fold the outline over itself.
    r = std::min({r, double(right - left), h * 0.5});
    // The first pass only strokes, for the left edge and the ticks, with half-pixel offsets that
    // put the lines on pixel centres. The second pass only fills.
    SetCanvas32Colors(*c, Col32LevelBar, Col32LevelBar, 1.0);
    c->Brush(0).Visible = false;
    c->Polyline({{left + 0.5, double(a.Top)}, {left + 0.5, double(a.Bottom)}});
    for (int t : tick) c->Polyline({{double(left), t + 0.5}, {double(right), t + 0.5}});
    c->Brush(0).Visible = true;
    c->Brush(1).Visible = false;
    // An empty bar still shows its edge and ticks.
    if (fillTop >= a.Bottom) return;
    const double fh = a.Bottom - fillTop;
    constexpr double kPi = 3.14159265358979323846;
    c->BeginPath();
    c->MoveTo(left, a.Bottom);
    if (r <= 0) {
      c->LineTo(right, a.Bottom);
      c->LineTo(right, fillTop);
    } else if (fh <= r) {
      // The fill ends within the bottom corner, so the arc stops where it reaches fillTop. With r
      // 10 and fh 4, s is 0.6, and the arc ends 6 below its centre, which is 4 above the bottom.
      const double s = std::clamp((r - fh) / r, -1.0, 1.0);
      c->Arc({right - r, a.Bottom - r}, kPi / 2, std::asin(s), r);
    } else {
      c->Arc({right - r, a.Bottom - r}, kPi / 2, 0, r);
      if (fillTop < a.Top + r) {
        // With r 10 and fillTop 4 below the area's top, s is -0.6; a full bar gives -1 and so a
        // whole quarter circle.
        const double s = std::clamp((fillTop - a.Top - r) / r, -1.0, 1.0);
        c->Arc({right - r, a.Top + r}, 0, std::asin(s), r);
      } else {
        c->LineTo(right, fillTop);
      }
    }
    c->LineTo(left, fillTop);
    c->EndPath(true);
  } else {
    c->FrameRect({left, a.Top, right, a.Bottom}, Col32Frame);
    for (int t : tick) c->FillRect({left, t, right - 1, t + 1}, Col32Frame);
    c->FillRect({left, fillTop, right, a.Bottom}, Col32Frame);
  }
}

void DrawAreaLabel(TBitmap32& bitmap, int area, const QString& text, TColor color, int height) {
  const TRect a = Area(area);
  const TFont32 saved = bitmap.Font;
  bitmap.Font.Name = UiFontName;
  bitmap.Font.Height = height;
  bitmap.Font.Bold = GetBoldLabels();
  const TSize ext = bitmap.TextExtent(text);
  // The label ends at 47 % of the width and grows to the left, clear of the side text column that
  // starts at 50 %.
  const int right = Round32(a.Left + a.Width() * 0.47);
  const int top = Round32(a.Top + (a.Height() - ext.cy) * 0.5);
  // Layout 0 ignores color here, whereas DrawAreaValue uses it in layout 1 only.
  bitmap.Font.Color = DisplayLayout == 0 ? ColValueText : color;
  bitmap.Textout(right - ext.cx, top, text);
  bitmap.Font.Bold = saved.Bold;
}

void SetPaintBoxFont(TBitmap32& buffer, int size) {
  buffer.Font.Name = QStringLiteral("VERDANA");
  buffer.Font.Color = ColText;
  buffer.Font.Height = Round32(-1.375 * size);
}

// The size is rounded before it becomes a height: scale 1.25 gives 11.25, so size 11 and height
// -15.
void InitPaintBoxFont(TBitmap32& buffer, double scale) { SetPaintBoxFont(buffer, Round32(9 * scale)); }

}  // namespace vx
