/*
 * Turns a client size, a resolution and measured text sizes into the rectangles and font heights
 * of the main window, by arithmetic alone. ComputeMainLayout splits the window into bars and
 * panels, fits the right panel to the left one's edges, and then places the display areas inside
 * their boxes. ComputeLayoutFonts needs that finished plan, and LayoutFaults judges both together.
 * MinimumClientSize runs this chain over growing sizes until no fault is left.
 */
#include "display/uDisplayLayout.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/uRound.h"

namespace vx {

TDpiMetrics ComputeDpiMetrics(int ppi) {
  TDpiMetrics m;
  // A resolution of 0 or less counts as 96, scale 1. At 144 the scale is 1.5, so the button margin
  // becomes 24 and the icon 33.
  m.dpiScale = (ppi > 0 ? ppi : 96) / 96.0;
  m.buttonMargin = Round32(16 * m.dpiScale);
  m.smallMargin = Round32(7 * m.dpiScale);
  m.halfButtonMargin = Round32(m.buttonMargin * 0.5);
  m.iconSize = Round32(22 * m.dpiScale);
  m.boxFontHeight = Round32(-12 * m.dpiScale);
  m.defaultButtonWidth = Round32(110 * m.dpiScale);
  m.defaultButtonHeight = Round32(33 * m.dpiScale);
  return m;
}

int LeftPanelWidth(int clientWidth, double dpiScale) {
  const int r = Round32(dpiScale * TDesignSizes::kRightMinWidth);
  // The right panel gets a quarter of the width, but not less than its scaled minimum. If that
  // minimum were 300, a width of 1600 would leave 1200 for the left panel and a width of 1000
  // would leave 700.
  if (Round32(clientWidth * 0.25) > r) return Round32(clientWidth * 0.75);
  return clientWidth - r;
}

void LayoutUpperAreas(const TRect& r, int m, TRect& a0, TRect& a1) {
  // The 2.5 margins are one above, one between and half a one below. Height 240 with m = 16 gives
  // h = 100: the areas run from 16 to 116 and from 132 to 232. r.Top is not added, so r must start
  // at 0.
  const int h = Round32((r.Height() - 2.5 * m) * 0.5);
  a0 = {r.Left + m, m, r.Right - m, m + h};
  a1 = {a0.Left, a0.Bottom + m, a0.Right, a0.Bottom + m + h};
}

void LayoutLowerAreas(const TRect& r, int m, int half, TRect& a2, TRect& a3) {
  // Each area is placed from its own outer edge, so a rounding difference lands in the gap between
  // them. Width 448 with m = 16 gives 200 each: 16 to 216 and 232 to 432.
  const int w = Round32((r.Width() - 3 * m) * 0.5);
  a2 = {r.Left + m, r.Top + half, r.Left + m + w, r.Bottom - half};
  a3 = {r.Right - m - w, r.Top + half, r.Right - m, r.Bottom - half};
}

void LayoutPeakAreas(const TRect& r, int m, int s, TRect& a4, TRect& a5, TRect& a6, TRect& a7) {
  // Height 216 with m = 16 and s = 8 gives h = (216 - 20 - 16) / 3 = 60, so the rows start at 16,
  // 84 and 152 and 4 pixels stay free below.
  const int h = Round32((r.Height() - 2.5 * s - m) / 3.0);
  a4 = {r.Left + m, m, r.Right - m, m + h};
  a5 = {a4.Left, a4.Bottom + s, a4.Right, a4.Bottom + s + h};
  a6 = {a4.Left, a5.Bottom + s, a4.Right, a5.Bottom + s + h};
  // Not a fourth row: it covers the second and third with the gap between them, so it overlaps
  // both.
  a7 = {a4.Left, a5.Top, a4.Right, a6.Bottom};
}

// For m = 16 and a height of 488: (488 - 88) / 8 * 6 + 56 = 356.
int PeakDisplayHeight(int pbTopHeight, int m) { return Round32((pbTopHeight - 5.5 * m) / 8.0 * 6.0 + 3.5 * m); }

TRect VuBarRect(int vuWidth, int vuHeight, int m, int half) {
  // The 2.5 margins on the right leave room for the scale's labels: a box 96 wide with m = 16 and
  // half = 8 has its bar from 8 to 56.
  return {half, m, vuWidth - Round32(2.5 * m), vuHeight - half};
}

TLimitsBoxRows LimitsBoxRows(int textHeight) {
  TLimitsBoxRows r;
  r.line = Round32(textHeight * 1.1);
  const int gap = Round32(textHeight * 1.5);
  r.name = Round32(r.line * 0.5);
  r.place = r.name + r.line;
  r.rows[0] = r.place + gap;
  r.rows[1] = r.rows[0] + r.line;
  r.rows[2] = r.rows[1] + gap;
  r.rows[3] = r.rows[2] + r.line;
  r.rows[4] = r.rows[3] + gap;
  r.rows[5] = r.rows[4] + r.line;
  r.bottom = r.rows[5] + r.line;
  return r;
}

TBoxHeights MinimumBoxHeights(int boxText, int smallMargin) {
  TBoxHeights h;
  if (boxText <= 0) return h;
  // Two events, the limits box's lines, the block table's header and two rows.
  h.events = smallMargin + 2 * Round32(boxText * 1.05);
  h.limits = LimitsBoxRows(boxText).bottom;
  // With text height 20 and a small margin of 7 this is 67, and the event list needs 7 + 2 * 21 =
  // 49.
  h.blocks = smallMargin + 3 * boxText;
  return h;
}

TMainLayoutPlan ComputeMainLayout(int cw, int ch, int ppi, bool menuShown) {
  return ComputeMainLayout(cw, ch, ppi, menuShown, TLayoutTexts{});
}

TMainLayoutPlan ComputeMainLayout(int cw, int ch, int ppi, bool menuShown, const TLayoutTexts& t) {
  TMainLayoutPlan p;
  p.m = ComputeDpiMetrics(ppi);
  const double sc = p.m.dpiScale;
  const int M = p.m.buttonMargin;
  auto scaled = [sc](int design) { return Round32(design * sc); };

  p.topBar = {0, 0, cw, scaled(menuShown ? TDesignSizes::kTopBarHeightWithMenu : TDesignSizes::kTopBarHeight)};
  p.status = {0, ch - scaled(TDesignSizes::kStatusHeight), cw, ch};
  const int leftW = LeftPanelWidth(cw, sc);
  p.leftFull = {0, p.topBar.Bottom, leftW, p.status.Top};
  p.rightPanel = {leftW, p.topBar.Bottom, cw, p.status.Top};

  p.menuShown = menuShown;
  // Left panel, top to bottom: the upper value box fills, then the lower box and the graph. A
  // low window takes the upper box's missing height from the graph, then from the lower box.
  int graphH = scaled(TDesignSizes::kGraphHeight), mitteH = scaled(TDesignSizes::kMitteHeight);
  // Say the upper box prefers 300, the graph 250 (at least 180) and the lower box 120 (at least
  // 90). A panel 580 high leaves 210, so 90 is missing: the graph gives 70 and the lower box 20.
  // Once both are at their minimum, the upper box itself gets lower.
  int missing = scaled(TDesignSizes::kTopPreferredHeight) - (p.leftFull.Height() - graphH - mitteH);
  if (missing > 0) {
    const int fromGraph = std::min(missing, graphH - scaled(TDesignSizes::kGraphMinHeight));
    graphH -= fromGraph;
    missing -= fromGraph;
    mitteH -= std::clamp(missing, 0, mitteH - scaled(TDesignSizes::kMitteMinHeight));
  }
  // Stacked from the bottom up, so the upper box takes whatever height is left.
  p.pGraph = {0, p.leftFull.Bottom - graphH, leftW, p.leftFull.Bottom};
  p.pbMitte = {0, p.pGraph.Top - mitteH, leftW, p.pGraph.Top};
  p.pbTop = {0, p.leftFull.Top, leftW, p.pbMitte.Top};
  p.pbSliderG = {0, p.pGraph.Bottom - scaled(TDesignSizes::kSliderHeight), leftW, p.pGraph.Bottom};
  p.pbGrafik = {0, p.pGraph.Top, leftW, p.pbSliderG.Top};
  // Leaves a button margin on both sides; a narrow window gives 0 instead of a negative bitmap
  // width.
  p.graphBitmapWidth = std::max(0, p.pbGrafik.Width() - 2 * M);
  p.graphBitmapHeight = p.pbGrafik.Height();

  // Right panel.
  const TRect& R = p.rightPanel;
  const int vuW = 6 * M;
  const int peakH = PeakDisplayHeight(p.pbTop.Height(), M);
  p.pbPeakDisplay = {R.Left + vuW, R.Top, R.Right, R.Top + peakH};
  p.pbVU = {R.Left, R.Top, R.Left + vuW, R.Top + peakH};
  p.pbIpInfo = {R.Left, R.Bottom - scaled(TDesignSizes::kIpInfoHeight), R.Right, R.Bottom};
  // The limits box stands beside the lower value box, as high as the graph or as its lines need;
  // below it the block table keeps a header and two rows, else the limits box moves up. The logo
  // stands above it and gives way to the peak display and to the event list's two lines.
  const TBoxHeights need = MinimumBoxHeights(t.boxText, p.m.smallMargin);
  // Kept in the plan so that LayoutFaults can compare the finished boxes with the same needs.
  p.eventsNeed = need.events, p.limitsNeed = need.limits, p.blocksNeed = need.blocks;
  const int limitsH = std::max(p.pbGrafik.Height(), need.limits);
  int limitsTop = p.pbMitte.Top;
  // If the block table needs 67 and has 40, the limits box moves up by 27, or by as much as is
  // free above it once the events have their lines. With nothing free it stays. The test for > 0
  // also keeps the clamp's bounds in order.
  if (const int short_ = need.blocks - (p.pbIpInfo.Top - (limitsTop + limitsH)); short_ > 0)
    limitsTop -= std::clamp(limitsTop - (p.pbPeakDisplay.Bottom + need.events), 0, short_);
  // Keeps the logo's proportions, 466.34 to 85.34, until space runs out: with 120 between peak
  // display and limits box and 49 needed for events, it gets at most 71. The inner max keeps the
  // upper bound from falling below 0, which std::clamp does not allow.
  const int logoH =
      std::clamp(Round32(R.Width() / 466.34 * 85.34), 0, std::max(0, limitsTop - p.pbPeakDisplay.Bottom - need.events));
  p.pbLogo = {R.Left, limitsTop - logoH, R.Right, limitsTop};
  p.pbRunten = {R.Left + M, limitsTop, R.Right - M, limitsTop + limitsH};
  p.pbMInfo = {p.pbRunten.Left, p.pbRunten.Bottom, p.pbRunten.Right, p.pbIpInfo.Top};
  // Takes what remains between peak display and logo. Its height, like that of pbMInfo, can turn
  // negative in a low window, and LayoutFaults tests for that.
  p.pbInfoMessung = {p.pbRunten.Left, p.pbPeakDisplay.Bottom, p.pbRunten.Right, p.pbLogo.Top};

  // Display areas in their paint boxes' coordinates.
  LayoutUpperAreas({0, 0, p.pbTop.Width(), p.pbTop.Height()}, M, p.areas[0], p.areas[1]);
  LayoutLowerAreas({0, 0, p.pbMitte.Width(), p.pbMitte.Height()}, M, p.m.halfButtonMargin, p.areas[2], p.areas[3]);
  LayoutPeakAreas({0, 0, p.pbPeakDisplay.Width(), p.pbPeakDisplay.Height()}, M, p.m.smallMargin, p.areas[4], p.areas[5],
                  p.areas[6], p.areas[7]);

  p.vuBarArea = VuBarRect(p.pbVU.Width(), p.pbVU.Height(), M, p.m.halfButtonMargin);
  // Whole pixels per step: a bar 300 high gives 11, and the 3 left over are not spread.
  p.vuPitch = p.vuBarArea.Height() > 0 ? p.vuBarArea.Height() / 27 : 0;
  return p;
}

TLayoutFonts ComputeLayoutFonts(const TMainLayoutPlan& p, const TLayoutTexts& t) {
  // The rules by which the display sizes its fonts (font heights are negative there).
  TLayoutFonts f;
  const auto& a = p.areas;
  if (t.value.cx > 0 && t.value.cy > 0) {
    // Scales font height 50 by the tighter of width and height. An area of 400 x 100 and a text of
    // 190 x 60 give min(2, 80 / 60), so about 67. As the heights are negative inside, min with -5
    // means at least 5; the outer minus makes the result positive.
    f.topValue = -std::min(
        -5, Round32(-50 * std::min(a[0].Width() * 0.95 / t.value.cx, std::floor(a[0].Height() * 0.8) / t.value.cy)));
    f.middleValue =
        -std::min(-5, Round32(-50 * std::min(a[3].Width() * 0.95 / t.value.cx, a[3].Height() * 0.8 / t.value.cy)));
  }
  if (t.topLabel.cy > 0) f.topLabel = -std::min(-3, Round32(-50 * p.pbTop.Height() * 0.07 / t.topLabel.cy));
  if (t.middleLabel.cy > 0 && t.middleLabel.cx > 0)
    f.middleLabel = -std::min(-3, Round32(-50 * std::min(p.pbMitte.Height() * 0.15 / t.middleLabel.cy,
                                                         p.pbMitte.Width() * 0.4 / t.middleLabel.cx)));
  if (t.peakValue.cx > 0 && t.peakValue.cy > 0)
    f.peakValue =
        -Round32(-50 * std::min(a[5].Height() / double(t.peakValue.cy), a[5].Width() * 0.45 / t.peakValue.cx));
  // Depends on peakValue, so it must follow it: 60 gives 18.
  f.peakSide = -Round32(-f.peakValue * 0.3);
  if (t.clip.cx > 0 && t.clip.cy > 0) {
    // The labels start 6 scaled pixels right of the bar and may be two steps high.
    const int x = Round32(6 * p.m.dpiScale) + p.vuBarArea.Right;
    // Cut, not rounded: the widest label never reaches past the meter's box.
    f.vuLabel = static_cast<int>(25 * std::min(double(p.pbVU.Width() - x) / t.clip.cx, 2.0 * p.vuPitch / t.clip.cy));
  }
  return f;
}

TLayoutFonts MinimumLayoutFonts(double sc) {
  // At least 1, so that a tiny scale cannot bring a minimum down to 0.
  auto px = [sc](double design) { return std::max(1, Round32(design * sc)); };
  TLayoutFonts f;
  f.topValue = px(24);
  f.middleValue = px(24);
  f.topLabel = px(8);
  f.middleLabel = px(8);
  f.peakValue = px(22);
  f.peakSide = px(7);
  f.vuLabel = px(6);
  return f;
}

std::vector<QString> LayoutFaults(const TMainLayoutPlan& p, const TLayoutFonts& f) {
  // Gathers every fault instead of stopping at the first; an empty list means that the layout
  // holds.
  std::vector<QString> faults;
  const TLayoutFonts m = MinimumLayoutFonts(p.m.dpiScale);
  const std::pair<const char*, std::pair<int, int>> fonts[] = {
      {"top value", {f.topValue, m.topValue}},    {"middle value", {f.middleValue, m.middleValue}},
      {"top caption", {f.topLabel, m.topLabel}},  {"middle caption", {f.middleLabel, m.middleLabel}},
      {"peak value", {f.peakValue, m.peakValue}}, {"peak caption", {f.peakSide, m.peakSide}},
      {"meter scale", {f.vuLabel, m.vuLabel}},
  };
  for (const auto& [name, v] : fonts)
    if (v.first < v.second)
      faults.push_back(QStringLiteral("%1 font %2 < %3").arg(QLatin1String(name)).arg(v.first).arg(v.second));
  // Areas 0, 2 and 4 stand for their neighbours too, which are computed with the same width and
  // height.
  const std::pair<const char*, TRect> boxes[] = {
      {"pbTop", p.pbTop},
      {"pbMitte", p.pbMitte},
      {"pbGrafik", p.pbGrafik},
      {"pbVU", p.pbVU},
      {"pbPeakDisplay", p.pbPeakDisplay},
      {"pbRunten", p.pbRunten},
      {"area0", p.areas[0]},
      {"area2", p.areas[2]},
      {"area4", p.areas[4]},
  };
  for (const auto& [name, r] : boxes)
    if (r.IsEmpty()) faults.push_back(QStringLiteral("%1 empty").arg(QLatin1String(name)));
  // Edges that only touch are no fault, as a rectangle's bottom is the next one's top.
  if (p.pbPeakDisplay.Bottom > p.pbLogo.Top) faults.push_back(QStringLiteral("peak display over the logo"));
  if (p.pbLogo.Bottom > p.pbMitte.Top) faults.push_back(QStringLiteral("logo over the lower value box"));
  if (p.pbMInfo.Height() < 0 || p.pbInfoMessung.Height() < 0) faults.push_back(QStringLiteral("right panel overlaps"));
  // The boxes of the right panel hold their lines.
  const std::tuple<const char*, int, int> lines[] = {
      {"event list", p.pbInfoMessung.Height(), p.eventsNeed},
      {"limits box", p.pbRunten.Height(), p.limitsNeed},
      {"block table", p.pbMInfo.Height(), p.blocksNeed},
  };
  for (const auto& [name, height, need] : lines)
    if (height < need)
      faults.push_back(QStringLiteral("%1 cut %2 < %3").arg(QLatin1String(name)).arg(height).arg(need));
  return faults;
}

TClientSize MinimumClientSize(int ppi, bool menuShown, const TLayoutTexts& t) {
  const double sc = (ppi > 0 ? ppi : 96) / 96.0;
  auto whole = [&](int w, int h) {
    const TMainLayoutPlan p = ComputeMainLayout(w, h, ppi, menuShown, t);
    // The fonts are worked out from this very plan, so each trial size is judged with the text
    // heights it would really get.
    return LayoutFaults(p, ComputeLayoutFonts(p, t)).empty();
  };
  // The height first at a width where no text is narrowed, then the width at that height; a
  // larger window is whole as well (every box grows with it).
  const int wide = Round32(3000 * sc), limit = Round32(4000 * sc);
  // At 96 pixels per inch the height is tried from 200 to 4000 at width 3000, then the width from
  // 400 to 3000. If nothing fits, the search ends at its limit and returns that size, so the
  // result alone does not prove a fit.
  TClientSize s{wide, Round32(200 * sc)};
  while (s.height < limit && !whole(wide, s.height)) ++s.height;
  s.width = Round32(400 * sc);
  while (s.width < wide && !whole(s.width, s.height)) ++s.width;
  return s;
}

int UpperFieldSlotAt(int y, int h) {
  // Guards the division below against an empty box.
  if (h <= 0) return 0;
  const double f = static_cast<double>(y) / h;
  // With h = 200, y from 110 to 190 is slot 2 and y from 10 to 90 is slot 1; the edges and the
  // middle band between them give 0.
  if (f >= 0.55 && f <= 0.95) return 2;
  if (f >= 0.05 && f <= 0.45) return 1;
  return 0;
}

int LowerFieldSlotAt(int x, int y, const TRect& a2, const TRect& a3) {
  // Continues the numbering of the upper slots. The point and both areas must use the same
  // coordinates, those of the lower value box.
  if (a2.Contains(x, y)) return 3;
  if (a3.Contains(x, y)) return 4;
  return 0;
}

}  // namespace vx
