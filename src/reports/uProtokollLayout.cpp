/*
 * Computes the rectangles of the viewer's right panel and checks finished layouts for faults. Both
 * panel functions use the same scaled sizes, so the least height agrees with the plan.
 */
#include "reports/uProtokollLayout.h"

#include <algorithm>

#include "platform/uRound.h"

namespace vx {

namespace {

// Design sizes at 96 pixels per inch.
constexpr int kMargin = 6, kGap = 7, kTextHeight = 33, kSmallWidth = 56, kSmallHeight = 30, kArrowHeight = 20;
constexpr int kInfoHeight = 110, kInfoLeast = 40;

struct TNaviSizes {
  // At scale 1 this is 341, so the least panel height is 381 and the strip is full from 451 on.
  int m, g, h, s, sh, ah, info, infoLeast;
  // Everything of the stack but the overview strip.
  int Fixed() const { return ah + g + g + sh + g + sh + 6 * (g + h); }
};

TNaviSizes Sizes(double sf) {
  // Each size is rounded on its own before summing, so the stack adds up without gaps.
  auto px = [sf](int design) { return Round32(design * sf); };
  return {px(kMargin),      px(kGap),         px(kTextHeight), px(kSmallWidth),
          px(kSmallHeight), px(kArrowHeight), px(kInfoHeight), px(kInfoLeast)};
}

}  // namespace

int ViewerNaviLeastHeight(double sf) {
  const TNaviSizes z = Sizes(sf);
  return z.Fixed() + z.infoLeast;
}

TViewerNaviPlan PlanViewerNavi(double sf, int buttonWidth, int panelHeight) {
  const TNaviSizes z = Sizes(sf);
  TViewerNaviPlan p;
  const int w = buttonWidth;
  p.width = w + 2 * z.m;
  // At scale 1 a panel of 400 leaves 59 for the strip. Below the least height the strip stays at
  // 40 and the topmost buttons get negative positions.
  const int info = std::clamp(panelHeight - z.Fixed(), z.infoLeast, z.info);
  int y = panelHeight - z.ah;
  p.arrow = QRect(0, y, p.width, z.ah);
  y -= z.g + info;
  p.info = QRect(z.m, y, w, info);
  const int xs[3] = {z.m, (p.width - z.s) / 2, p.width - z.m - z.s};
  y -= z.g + z.sh;
  // The lower row is placed first, hence the indices 3 to 5.
  for (int i = 0; i < 3; ++i) p.small[static_cast<std::size_t>(3 + i)] = QRect(xs[i], y, z.s, z.sh);
  y -= z.g + z.sh;
  for (int i = 0; i < 3; ++i) p.small[static_cast<std::size_t>(i)] = QRect(xs[i], y, z.s, z.sh);
  for (int i = 5; i >= 0; --i) {
    y -= z.g + z.h;
    p.text[static_cast<std::size_t>(i)] = QRect(z.m, y, w, z.h);
  }
  return p;
}

std::vector<QString> ViewerLayoutFaults(const std::vector<TViewerBox>& boxes) {
  std::vector<QString> faults;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const TViewerBox& b = boxes[i];
    if (b.rect.isEmpty()) {
      faults.push_back(b.name + QStringLiteral(" empty"));
      continue;
    }
    if (!b.within.contains(b.rect)) faults.push_back(b.name + QStringLiteral(" cut"));
    if (b.textW > b.rect.width())
      faults.push_back(QStringLiteral("%1 text %2 > %3").arg(b.name).arg(b.textW).arg(b.rect.width()));
    // Starting after i reports each overlapping pair once; group 0 is exempt.
    for (std::size_t k = i + 1; k < boxes.size(); ++k)
      if (b.group > 0 && boxes[k].group == b.group && b.rect.intersects(boxes[k].rect))
        faults.push_back(b.name + QStringLiteral(" over ") + boxes[k].name);
  }
  return faults;
}

}  // namespace vx
