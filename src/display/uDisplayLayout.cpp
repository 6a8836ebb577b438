#include "display/uDisplayLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/uRound.h"

namespace vx {

TDpiMetrics ComputeDpiMetrics(int ppi) {
  TDpiMetrics m;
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
  if (Round32(clientWidth * 0.25) > r) return Round32(clientWidth * 0.75);
  return clientWidth - r;
}

void LayoutUpperAreas(const TLayoutRect& r, int m, TLayoutRect& a0, TLayoutRect& a1) {
  const int h = Round32((r.height() - 2.5 * m) * 0.5);
  a0 = {r.left + m, m, r.right - m, m + h};
  a1 = {a0.left, a0.bottom + m, a0.right, a0.bottom + m + h};
}

void LayoutLowerAreas(const TLayoutRect& r, int m, int half, TLayoutRect& a2, TLayoutRect& a3) {
  const int w = Round32((r.width() - 3 * m) * 0.5);
  a2 = {r.left + m, r.top + half, r.left + m + w, r.bottom - half};
  a3 = {r.right - m - w, r.top + half, r.right - m, r.bottom - half};
}

void LayoutPeakAreas(const TLayoutRect& r, int m, int s, TLayoutRect& a4, TLayoutRect& a5, TLayoutRect& a6,
                     TLayoutRect& a7) {
  const int h = Round32((r.height() - 2.5 * s - m) / 3.0);
  a4 = {r.left + m, m, r.right - m, m + h};
  a5 = {a4.left, a4.bottom + s, a4.right, a4.bottom + s + h};
  a6 = {a4.left, a5.bottom + s, a4.right, a5.bottom + s + h};
  a7 = {a4.left, a5.top, a4.right, a6.bottom};
}

int PeakDisplayHeight(int pbTopHeight, int m) { return Round32((pbTopHeight - 5.5 * m) / 8.0 * 6.0 + 3.5 * m); }

TLayoutRect VuBarRect(int vuWidth, int vuHeight, int m, int half) {
  return {half, m, vuWidth - Round32(2.5 * m), vuHeight - half};
}

TMainLayoutPlan ComputeMainLayout(int cw, int ch, int ppi) {
  TMainLayoutPlan p;
  p.m = ComputeDpiMetrics(ppi);
  const double sc = p.m.dpiScale;
  const int M = p.m.buttonMargin;
  auto scaled = [sc](int design) { return Round32(design * sc); };

  p.topBar = {0, 0, cw, scaled(TDesignSizes::kTopBarHeight)};
  p.status = {0, ch - scaled(TDesignSizes::kStatusHeight), cw, ch};
  const int leftW = LeftPanelWidth(cw, sc);
  p.leftFull = {0, p.topBar.bottom, leftW, p.status.top};
  p.right = {leftW, p.topBar.bottom, cw, p.status.top};

  // Left panel, top to bottom: the upper value box fills, then the lower box and the graph.
  p.pGraph = {0, p.leftFull.bottom - scaled(TDesignSizes::kGraphHeight), leftW, p.leftFull.bottom};
  p.pbMitte = {0, p.pGraph.top - scaled(TDesignSizes::kMitteHeight), leftW, p.pGraph.top};
  p.pbTop = {0, p.leftFull.top, leftW, p.pbMitte.top};
  p.pbSliderG = {0, p.pGraph.bottom - scaled(TDesignSizes::kSliderHeight), leftW, p.pGraph.bottom};
  p.pbGrafik = {0, p.pGraph.top, leftW, p.pbSliderG.top};
  p.graphBitmapWidth = std::max(0, p.pbGrafik.width() - 2 * M);
  p.graphBitmapHeight = p.pbGrafik.height();

  // Right panel.
  const TLayoutRect& R = p.right;
  const int vuW = 6 * M;
  const int peakH = PeakDisplayHeight(p.pbTop.height(), M);
  p.pbPeakDisplay = {R.left + vuW, R.top, R.right, R.top + peakH};
  p.pbVU = {R.left, R.top, R.left + vuW, R.top + peakH};
  p.pbIpInfo = {R.left, R.bottom - scaled(TDesignSizes::kIpInfoHeight), R.right, R.bottom};
  const int logoH = Round32(R.width() / 466.34 * 85.34);
  p.pbLogo = {R.left, p.pbMitte.top - logoH, R.right, p.pbMitte.top};
  p.pbRunten = {R.left + M, p.pbLogo.bottom, R.right - M, p.pbLogo.bottom + p.pbGrafik.height()};
  p.pbMInfo = {p.pbRunten.left, p.pbRunten.bottom, p.pbRunten.right, p.pbIpInfo.top};
  p.pbInfoMessung = {p.pbRunten.left, p.pbPeakDisplay.bottom, p.pbRunten.right, p.pbLogo.top};

  // Display areas in their paint boxes' coordinates.
  LayoutUpperAreas({0, 0, p.pbTop.width(), p.pbTop.height()}, M, p.areas[0], p.areas[1]);
  LayoutLowerAreas({0, 0, p.pbMitte.width(), p.pbMitte.height()}, M, p.m.halfButtonMargin, p.areas[2], p.areas[3]);
  LayoutPeakAreas({0, 0, p.pbPeakDisplay.width(), p.pbPeakDisplay.height()}, M, p.m.smallMargin, p.areas[4],
                  p.areas[5], p.areas[6], p.areas[7]);

  p.vuBarArea = VuBarRect(p.pbVU.width(), p.pbVU.height(), M, p.m.halfButtonMargin);
  p.vuPitch = p.vuBarArea.height() > 0 ? p.vuBarArea.height() / 27 : 0;
  return p;
}

int UpperFieldSlotAt(int y, int h) {
  if (h <= 0) return 0;
  const double f = static_cast<double>(y) / h;
  if (f >= 0.55 && f <= 0.95) return 2;
  if (f >= 0.05 && f <= 0.45) return 1;
  return 0;
}

int LowerFieldSlotAt(int x, int y, const TLayoutRect& a2, const TLayoutRect& a3) {
  if (a2.contains(x, y)) return 3;
  if (a3.contains(x, y)) return 4;
  return 0;
}

}  // namespace vx
