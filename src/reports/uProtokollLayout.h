#pragma once
// The protocol viewer's layout without a window: the stack of buttons, the overview strip and the
// position strip in the right panel of the single-value table, and the faults of a laid-out
// viewer (a control that runs out of the window or of its panel, two controls over each other, a
// text wider than its box), so that the viewer can be checked at every density.
#include <QRect>
#include <QString>

#include <array>
#include <vector>

namespace vx {

struct TViewerNaviPlan {
  int width = 0;               // the panel: the widest caption's button and a margin on each side
  std::array<QRect, 6> text;   // pbN1, pbNav2 ... pbNav6, top to bottom
  std::array<QRect, 6> small;  // pBGoStart, pbGoLeft, pbJumpLeft (upper row), pbGoRight, pbJumpRight, pbGoEnd
  QRect info;                  // the overview strip
  QRect arrow;                 // the position strip, along the bottom
};

// The panel laid out for its height, from the bottom upwards: the position strip, the overview
// strip, the two rows of small buttons and the six text buttons, their design sizes scaled by sf
// (pixels per inch / 96), buttonWidth the width of the text buttons. In a panel too low for the
// full stack the overview strip gives way, down to its least height.
TViewerNaviPlan PlanViewerNavi(double sf, int buttonWidth, int panelHeight);
// The lowest panel that holds the stack with the overview strip at its least height.
int ViewerNaviLeastHeight(double sf);

// One control of a laid-out viewer, in the window's client coordinates.
struct TViewerBox {
  QString name;
  QRect rect;
  QRect within;   // where it must lie whole (its panel, or the client area)
  int group = 0;  // boxes of one group above 0 must not overlap
  int textW = 0;  // the width its text needs (0: none, or a text that is cut on purpose)
};
// What is wrong: "<name> empty", "<name> cut" (not whole within its area), "<a> over <b>",
// "<name> text <need> > <width>". Empty for a whole layout.
std::vector<QString> ViewerLayoutFaults(const std::vector<TViewerBox>& boxes);

}  // namespace vx
