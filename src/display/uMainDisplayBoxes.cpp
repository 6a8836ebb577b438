// The main display's status areas and the boxes around the graph: the status bar (with the
// battery symbol), the event list, the block table, the event and limits box, the clock strip
// with the web server's addresses, the top bar's buttons, the logo and the graph box; and how the
// status areas are composed, each drawn again only when what it shows changed.
#include "display/uMainDisplay.h"

#include <QLocale>
#include <QStringList>
#include <QTime>

#include <algorithm>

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
  // A text that fits is returned untouched, so the search below starts from the knowledge that the
  // whole text is too wide.
  if (bmp.TextWidth(text) <= width) return text;
  const QString dots = QStringLiteral("\u2026");
  // An odd count gives the extra character to the start: keep = 5 takes 3 characters from the left
  // and 2 from the right.
  auto cut = [&](int keep) { return text.left((keep + 1) / 2) + dots + text.right(keep / 2); };
  // The most characters kept (half from each end) that still fit: a binary search, the width
  // growing with the characters kept.
  int lo = 0, hi = static_cast<int>(text.size()) - 1;
  // With this check passed, keeping no characters at all is known to fit, which makes lo = 0 a
  // valid answer. A zero or negative width, as the status bar can pass when its other texts fill
  // it, ends here with an empty text.
  if (bmp.TextWidth(dots) > width) return QString();
  while (lo < hi) {
    // Rounding up is what ends the loop: with lo = 3 and hi = 4 it tests 4, while rounding down
    // would test 3 again and leave lo where it was.
    const int mid = (lo + hi + 1) / 2;
    if (bmp.TextWidth(cut(mid)) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return cut(lo);
}

// The milliseconds are dropped, and the format follows Qt's default locale at the time of the
// call.
QString LongTime(TDateTime t) {
  int h = 0, m = 0, s = 0, ms = 0;
  DecodeTime(t, h, m, s, ms);
  const QLocale locale;
  return locale.toString(QTime(h, m, s), LongTimeFormat(locale));
}

}  // namespace

// Returns the text unbroken when it fits, when only one line is allowed or when the width is not
// positive. Otherwise it cuts lines off the front until the rest fits or only the last line is
// left, which may then still be too wide.
QStringList WrapText(TBitmap32& bmp, const QString& text, int width, int maxLines) {
  QStringList lines;
  if (width <= 0 || maxLines <= 1 || bmp.TextWidth(text) <= width) return {text};
  QString rest = text;
  while (lines.size() < maxLines - 1 && bmp.TextWidth(rest) > width) {
    // The longest start that fits, ended at a space when it holds one.
    int lo = 1, hi = static_cast<int>(rest.size());
    // The search starts at one character, not zero, so a line takes at least one even if the width
    // is too small for it; otherwise the outer loop would make no progress.
    while (lo < hi) {
      const int mid = (lo + hi + 1) / 2;
      if (bmp.TextWidth(rest.left(mid)) <= width)
        lo = mid;
      else
        hi = mid - 1;
    }
    int cut = lo;
    // If the character after the cut is a space, the line already ends at a word. Otherwise the
    // cut moves back to the last space inside it: when 8 characters of "Door slams twice" fit,
    // "Door sla" becomes "Door" and "slams twice" remains.
    if (cut < rest.size() && rest[cut] != QLatin1Char(' ')) {
      const int space = static_cast<int>(rest.lastIndexOf(QLatin1Char(' '), cut - 1));
      // A space at index 0 does not count, as cutting there would give an empty line and take
      // nothing off the rest.
      if (space > 0) cut = space;
    }
    lines << rest.left(cut).trimmed();
    rest = rest.mid(cut).trimmed();
  }
  // The rest is empty when only spaces followed the last cut; no blank line is added for it.
  if (!rest.isEmpty()) lines << rest;
  return lines;
}

// ---------------------------------------------------------------------------------------------
// Status bar, event list, block table, event and limits box

void TMainDisplay::DrawBattery(TBitmap32& bmp, const TRect& sq) {
  auto canvas = CreateCanvas32(bmp);
  const double lw = std::max(1.0, plan_.m.dpiScale);
  SetCanvas32Colors(*canvas, Col32Text, Col32Text, lw);
  // The cell is drawn with brush 1 alone, as an outline; the terminal and the bar then use brush 0
  // alone, as filled shapes.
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

// The three texts are placed from left to right, with x as the first free position after what has
// been drawn. The first starts at the left, the second is centred and the third is set against the
// right margin, each giving way to the ones before it.
void TMainDisplay::PaintStatus(TBitmap32& bmp, const TMainDisplayFrame& f) {
  if (bmp.Empty()) return;
  bmp.Clear(Col32Background);
  if (eventLimitsHidden) return;
  const TFont32 saved = bmp.Font;
  bmp.Font.Height = plan_.m.boxFontHeight;
  bmp.Font.Color = ColText;
  bmp.Font.Bold = false;
  // The margin is the left edge of the first value area, so the bar lines up with the value
  // fields. ComposeStatus puts the same number into the bar's key for this reason.
  const int m = plan_.areas[0].Left;
  const int w = bmp.Width();
  // The height comes from a fixed sample with ascenders and descenders, so the texts do not move
  // up or down with the letters they happen to hold.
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
    // The centred position holds only while the first text ends before it; a longer first text
    // pushes this one to the right.
    const int cx = std::max(x, Round32((w - tw) * 0.5));
    bmp.Textout(cx, y, f.statusTexts[1]);
    x = cx + tw + m;
  }
  if (!f.statusTexts[2].isEmpty()) {
    const int tw = bmp.TextWidth(f.statusTexts[2]);
    // With w = 1000, m = 10 and x = 700, a text of 250 pixels fits and starts at 740. One of 300
    // would reach 1000, past 990, so it is cut in its middle to the 280 pixels that are left.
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
  // While the box is hidden the content stays at its defaults, so new events do not change the
  // area's key.
  if (bmp.Empty() || eventLimitsHidden) return c;
  // BoxRows puts the bitmap's font back, so the call has to stand before the font is set for
  // wrapping.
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
  // The first pass uses the full width. Only if the list then scrolls is it wrapped again,
  // narrower by the arrow's size. DrawEventList narrows its text by the same amount, and the two
  // must agree or wrapped lines would be cut off.
  for (const int width : {bmp.Width(), bmp.Width() - plan_.m.iconSize}) {
    for (QStringList& w : wrapped) w.clear();
    auto linesOf = [&](int i) {
      // Events are wrapped only when the layout asks for their line count, and an empty entry
      // means not wrapped yet in this pass. The lists are emptied before each pass because the
      // width differs.
      if (wrapped[i].isEmpty()) wrapped[i] = WrapText(bmp, text(i), width, 2);
      return int(wrapped[i].size());
    };
    // The small margin is taken off the height because drawing starts that far below the top edge.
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
  // Bit 1 of more stands for the arrow at the top and bit 2 for the one at the bottom; both can be
  // set at once.
  if (c.view.more & 1) DrawArrow(bmp, {r.Right - icon, r.Top, r.Right, r.Top + icon}, 2);
  if (c.view.more & 2) DrawArrow(bmp, {r.Right - icon, r.Bottom - icon, r.Right, r.Bottom}, 3);
  bmp.Font = saved;
}

// Collects the headers and the rows that fit, and also corrects the public BlockOffset, so
// building the content can change the scroll position even when nothing is drawn afterwards.
TMainDisplay::TBlockTableContent TMainDisplay::BlockTableContent(TBitmap32& bmp, const TDisplaySnapshot& s,
                                                                 const TMainDisplayFrame& f) {
  TBlockTableContent c;
  if (bmp.Empty() || !s.isInterval || f.blocks.empty()) return c;
  c.shown = true;
  c.rowHeight = BoxRows(bmp).blockRow;
  const int blocks = int(f.blocks.size());
  // The early return for an empty list keeps the upper bound at 0 or more, which std::clamp needs.
  // The largest offset leaves just the first block of the list.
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
  // Rows run from the end of the list backwards: with 10 blocks and an offset of 2 the first row
  // is index 7. A row is taken while its top lies inside the box, so the last one may be cut off
  // by the lower edge.
  for (int i = blocks - 1 - BlockOffset; i >= 0 && y < bmp.Height(); --i, y += c.rowHeight) {
    const TBlockLine& b = f.blocks[i];
    c.cells.push_back(TimeText(b.ende));
    const double v[3] = {b.leq, b.leqK, b.peak};
    for (int k = 0; k < 3; ++k) {
      // Columns with Status 0 add no cells, so the length of a row varies: with Status 2, 0 and 1
      // it has 5 cells, the time and two pairs. DrawBlockTable has to skip the same columns to
      // stay in step.
      if (m[k].Status == 0) continue;
      c.cells.push_back(FormatFixed(v[k], s.nks));
      // The unrounded value is compared, and only for Status 2. A level of 85.04 over a limit of
      // 85 is therefore red although one decimal shows it as 85.0.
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
  // The time and the three values get a quarter of the width each: at 400 pixels the values start
  // at 100, 200 and 300.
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
  // A header may run on into the next column when that one is not shown; the last stops before the
  // arrows.
  header(0, col[0], c.status[1] ? col[1] : col[2]);
  header(1, col[1], c.status[2] ? col[2] : textRight);
  header(2, col[2], textRight);
  bmp.Font.Bold = false;
  int y = r.Top + rowH;
  for (qsizetype i = 0; i < c.cells.size(); y += rowH) {
    // The colour is set back for each row, since the last value of the row above may have been
    // red.
    bmp.Font.Color = ColText;
    bmp.Textout(0, y, c.cells[i++]);
    for (int k = 0; k < 3; ++k) {
      if (c.status[k] == 0) continue;
      const QString& text = c.cells[i++];
      // This step reads the marker that follows the value, and it must be consumed for black
      // values too, or the following cells would shift by one.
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
    // Rows not in use keep empty texts, and DrawEventLimitsBox skips them by the same status.
    if (m[k].Status <= 0) continue;
    c.definition[k] = k == 0   ? LeqDefinitionText(m[0], true, s.lang)
                      : k == 1 ? LeqDefinitionText(m[1], false, s.lang)
                               : LevelDefinitionText(m[2]);
    // The text shows the preset's Rot, while the colour below is decided with the snapshot's real
    // limits.
    c.limit[k] = FormatFixed(m[k].Rot, dec);
    // Minus 1 stands for no maximum yet; the value, its time and the coloured mark then stay
    // empty.
    double maxV = -1;
    TDateTime maxT = 0;
    // The highest Leq only once the measurement has one: a maximum of 0 without a time stood
    // under the limit as if it were part of it ("99" over "0").
    if (k == 0 && f.running && (s.maxLeqTime > 0 || s.maxLeq > 0)) {
      maxV = s.maxLeq;
      maxT = s.maxLeqTime;
    }
    // Unlike the first row, the second and third do not ask whether a measurement runs, so their
    // maxima stay visible after it stops for as long as the snapshot and the frame hold them.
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
      // Both comparisons are strict: with a warning level of 80 and a limit of 85, 80.0 is green,
      // 85.0 is yellow and 85.1 is red. Without Status 2 there is no mark.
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
  // The same measure serves as the right margin, as the size of the coloured mark and, times 1.5,
  // as the indent that keeps the labels clear of the mark.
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
  // A slot is the first of two rows, one for the limit and one for the maximum. When the first
  // definition does not have Status 2, those that do move to the top: if only the third has it, it
  // takes rows 0 and 1, the first rows 2 and 3 and the second rows 4 and 5.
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
    // In a very narrow bar the button's square shrinks; below 4 pixels it is left out together
    // with its hover colour.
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
          // For i = 0, 1 and 2 this gives the top, the middle and the bottom of the symbol's
          // square.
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
  // The extent is taken while the font is still bold, because the second text is placed after the
  // bold name.
  const TSize e = bmp.TextExtent(name);
  bmp.Textout(plan_.m.buttonMargin, (bmp.Height() - e.cy) / 2, name);
  bmp.Font.Bold = false;
  bmp.Font.Color = ColText;
  bmp.Textout(plan_.m.buttonMargin + e.cx + plan_.m.smallMargin, (bmp.Height() - e.cy) / 2, QStringLiteral("2026"));
  bmp.Font = saved;
}

TIpInfoAreas ClockStripAreas(int width, int height, int margin, int addressTextWidth, int timeTextHeight) {
  TIpInfoAreas a;
  // At a width of 400 with a margin of 10 the clock area runs from 290 to 390. With a time text 20
  // high the address area may then reach 280: a text of 100 pixels gets 120, one of 500 is held at
  // 280.
  a.clock = {Round32(width * 0.75 - margin), 0, width - margin, height};
  // The address text stops before the clock area too, so that a long list never runs under the
  // time in a narrow strip.
  const int limit = std::max(0, std::min(width - 2 * margin - timeTextHeight, a.clock.Left - margin));
  a.address = {0, 0, std::min(addressTextWidth + 2 * margin, limit), height};
  return a;
}

int ClockStripHit(const TIpInfoAreas& a, int x, int y, bool running) {
  // The right and bottom edges do not belong to an area, so the all-zero rectangle set when there
  // is no address text is never hit.
  auto in = [x, y](const TRect& r) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; };
  if (in(a.clock)) return 2;
  if (!running && in(a.address)) return 1;
  return 0;
}

// The returned reference points into the cache and is valid only until a later call empties it, so
// callers copy the text before asking for another time.
const QString& TMainDisplay::TimeText(TDateTime t) const {
  if (const auto it = timeTexts_.find(t); it != timeTexts_.end()) return it->second;
  // The cache is emptied as a whole at 512 entries, which bounds its size without tracking which
  // times are still shown.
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
  // Measured in bold because the time is drawn in bold; its height also limits the address area.
  const TSize timeSize = bmp.TextExtent(text);
  bmp.Font.Bold = false;
  const int addressWidth = f.addressText.isEmpty() ? 0 : bmp.TextWidth(f.addressText);
  // The areas are kept in a member so that IpInfoRect gives the window the places last drawn for
  // its mouse handling.
  aIpInfoRect_ = ClockStripAreas(w, h, m, addressWidth, timeSize.cy);
  if (!f.addressText.isEmpty()) {
    if (f.ipInfoHover == 1 && f.addressText.size() > 1) bmp.FillRectS(aIpInfoRect_.address, Col32Highlight);
    // In a very narrow strip the address area can end before the left margin; the lower bound
    // keeps the rectangle from turning inside out.
    bmp.TextRect({m, 0, std::max(m, aIpInfoRect_.address.Right - m), h}, tfSingleLine | tfVCenter | tfEndEllipsis,
                 f.addressText);
  } else {
    aIpInfoRect_.address = {0, 0, 0, 0};
  }
  if (f.ipInfoHover == 2) bmp.FillRectS(aIpInfoRect_.clock, Col32Highlight);
  bmp.Font.Bold = true;
  // The time starts half a margin inside its area: at a width of 400 and a margin of 10 it stands
  // at 295, the area at 290.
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

const TMainDisplay::TBoxRows& TMainDisplay::BoxRows(TBitmap32& bmp) {
  // Weight is not compared, since both weights are set explicitly below. The other font properties
  // that are compared must match those the boxes draw with.
  if (boxRows_.fontHeight == plan_.m.boxFontHeight && boxRows_.fontName == bmp.Font.Name &&
      boxRows_.italic == bmp.Font.Italic)
    return boxRows_;
  const TFont32 saved = bmp.Font;
  bmp.Font.Height = plan_.m.boxFontHeight;
  bmp.Font.Bold = false;
  boxRows_.eventLine = Round32(bmp.TextHeight(QStringLiteral("Igq1")) * 1.05);
  bmp.Font.Bold = true;
  // The row is measured in bold because the headers of columns with Status 2 are bold and share
  // the row height.
  boxRows_.blockRow = bmp.TextHeight(QStringLiteral("Tj"));
  bmp.Font = saved;
  boxRows_.fontHeight = plan_.m.boxFontHeight;
  boxRows_.fontName = bmp.Font.Name;
  boxRows_.italic = bmp.Font.Italic;
  return boxRows_;
}

// The areas asked for are handled one after the other through a single scratch key: begin clears
// it, the area's own numbers and texts follow, and area compares it and draws. These steps must
// not be interleaved between areas. Whatever a Draw function newly reads from the plan, the frame
// or the snapshot has to enter its key, or the old picture stays.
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
    // The place is part of the key too: an area that only moved has the same picture but must be
    // copied to its new position.
    key << b.Width() << b.Height() << at.Left << at.Top;
    // The block table shows whether or not the event and limits box is hidden.
    if (bit != kPartBlocks) key << int(eventLimitsHidden);
  };
  auto area = [&](unsigned bit, int index, TBitmap32& b, const TRect& at, const auto& draw) {
    // KeyChanged is called before force is looked at, because it also stores the new key. In the
    // other order a forced paint would leave the old key behind and the next frame would draw the
    // area again.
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
    // The content is worked out on every call that asks for the area, since the key is made from
    // it; an unchanged key saves the drawing and the copying.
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
    // Name and place are read from the frame when drawing and are not in the content, so they are
    // added here separately.
    key << f.eventName << f.location;
    for (int i = 0; i < 3; ++i)
      key << c.status[i] << c.definition[i] << c.limit[i] << c.maxValue[i] << c.maxTime[i] << c.fill[i];
    area(kPartLimits, 3, bRunten_, p.pbRunten, [&] { DrawEventLimitsBox(bRunten_, f, c); });
  }
  if (asked & kPartClock) {
    // While the box is hidden the text is left empty, so the passing time does not change the key
    // and the cleared strip is not drawn again.
    const QString text = eventLimitsHidden ? QString() : ClockText(s, f);
    begin(kPartClock, bClock_, p.pbIpInfo);
    key << text << f.addressText << f.ipInfoHover;
    area(kPartClock, 4, bClock_, p.pbIpInfo, [&] { DrawClockStrip(bClock_, f, text); });
  }
  return drawn;
}

}  // namespace vx
