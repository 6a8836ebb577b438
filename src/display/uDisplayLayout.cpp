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

void LayoutUpperAreas(const TRect& r, int m, TRect& a0, TRect& a1) {
  const int h = Round32((r.Height() - 2.5 * m) * 0.5);
  a0 = {r.Left + m, m, r.Right - m, m + h};
  a1 = {a0.Left, a0.Bottom + m, a0.Right, a0.Bottom + m + h};
}

void LayoutLowerAreas(const TRect& r, int m, int half, TRect& a2, TRect& a3) {
  const int w = Round32((r.Width() - 3 * m) * 0.5);
  a2 = {r.Left + m, r.Top + half, r.Left + m + w, r.Bottom - half};
  a3 = {r.Right - m - w, r.Top + half, r.Right - m, r.Bottom - half};
}

void LayoutPeakAreas(const TRect& r, int m, int s, TRect& a4, TRect& a5, TRect& a6, TRect& a7) {
  const int h = Round32((r.Height() - 2.5 * s - m) / 3.0);
  a4 = {r.Left + m, m, r.Right - m, m + h};
  a5 = {a4.Left, a4.Bottom + s, a4.Right, a4.Bottom + s + h};
  a6 = {a4.Left, a5.Bottom + s, a4.Right, a5.Bottom + s + h};
  a7 = {a4.Left, a5.Top, a4.Right, a6.Bottom};
}

int PeakDisplayHeight(int pbTopHeight, int m) { return Round32((pbTopHeight - 5.5 * m) / 8.0 * 6.0 + 3.5 * m); }

TRect VuBarRect(int vuWidth, int vuHeight, int m, int half) {
  return {half, m, vuWidth - Round32(2.5 * m), vuHeight - half};
}

TMainLayoutPlan ComputeMainLayout(int cw, int ch, int ppi, bool menuShown) {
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

  // Left panel, top to bottom: the upper value box fills, then the lower box and the graph.
  p.pGraph = {0, p.leftFull.Bottom - scaled(TDesignSizes::kGraphHeight), leftW, p.leftFull.Bottom};
  p.pbMitte = {0, p.pGraph.Top - scaled(TDesignSizes::kMitteHeight), leftW, p.pGraph.Top};
  p.pbTop = {0, p.leftFull.Top, leftW, p.pbMitte.Top};
  p.pbSliderG = {0, p.pGraph.Bottom - scaled(TDesignSizes::kSliderHeight), leftW, p.pGraph.Bottom};
  p.pbGrafik = {0, p.pGraph.Top, leftW, p.pbSliderG.Top};
  p.graphBitmapWidth = std::max(0, p.pbGrafik.Width() - 2 * M);
  p.graphBitmapHeight = p.pbGrafik.Height();

  // Right panel.
  const TRect& R = p.rightPanel;
  const int vuW = 6 * M;
  const int peakH = PeakDisplayHeight(p.pbTop.Height(), M);
  p.pbPeakDisplay = {R.Left + vuW, R.Top, R.Right, R.Top + peakH};
  p.pbVU = {R.Left, R.Top, R.Left + vuW, R.Top + peakH};
  p.pbIpInfo = {R.Left, R.Bottom - scaled(TDesignSizes::kIpInfoHeight), R.Right, R.Bottom};
  const int logoH = Round32(R.Width() / 466.34 * 85.34);
  p.pbLogo = {R.Left, p.pbMitte.Top - logoH, R.Right, p.pbMitte.Top};
  p.pbRunten = {R.Left + M, p.pbLogo.Bottom, R.Right - M, p.pbLogo.Bottom + p.pbGrafik.Height()};
  p.pbMInfo = {p.pbRunten.Left, p.pbRunten.Bottom, p.pbRunten.Right, p.pbIpInfo.Top};
  p.pbInfoMessung = {p.pbRunten.Left, p.pbPeakDisplay.Bottom, p.pbRunten.Right, p.pbLogo.Top};

  // Display areas in their paint boxes' coordinates.
  LayoutUpperAreas({0, 0, p.pbTop.Width(), p.pbTop.Height()}, M, p.areas[0], p.areas[1]);
  LayoutLowerAreas({0, 0, p.pbMitte.Width(), p.pbMitte.Height()}, M, p.m.halfButtonMargin, p.areas[2], p.areas[3]);
  LayoutPeakAreas({0, 0, p.pbPeakDisplay.Width(), p.pbPeakDisplay.Height()}, M, p.m.smallMargin, p.areas[4], p.areas[5],
                  p.areas[6], p.areas[7]);

  p.vuBarArea = VuBarRect(p.pbVU.Width(), p.pbVU.Height(), M, p.m.halfButtonMargin);
  p.vuPitch = p.vuBarArea.Height() > 0 ? p.vuBarArea.Height() / 27 : 0;
  return p;
}

int UpperFieldSlotAt(int y, int h) {
  if (h <= 0) return 0;
  const double f = static_cast<double>(y) / h;
  if (f >= 0.55 && f <= 0.95) return 2;
  if (f >= 0.05 && f <= 0.45) return 1;
  return 0;
}

int LowerFieldSlotAt(int x, int y, const TRect& a2, const TRect& a3) {
  if (a2.Contains(x, y)) return 3;
  if (a3.Contains(x, y)) return 4;
  return 0;
}

}  // namespace vx
