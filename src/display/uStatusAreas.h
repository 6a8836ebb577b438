#pragma once
// Logic of the main window's status bar, event list, block table and top bar: what is shown
// where and how clicks move the lists, without a window.
#include <QString>

#include <array>
#include <functional>
#include <vector>

#include "platform/uGeometry.h"

namespace vx {

// The event list, newest event on top. topId: number of newest events skipped.
struct TEventListView {
  int more = 0;            // bit 0: newer entries hidden above; bit 1: older entries hidden below
  std::vector<int> shown;  // event indexes (0 oldest) in the order of the lines, top first
};

class TEventListLogic {
 public:
  // n events, a box of boxHeight pixels (below the small margin) and lines lineHeight high; an
  // event takes linesOf(index) lines (one when not given), and shows only whole.
  TEventListView Layout(int n, int boxHeight, int lineHeight, const std::function<int(int)>& linesOf = {});
  // Hover state of a point in the arrow column: 1 top arrow (when newer entries are hidden), 2
  // bottom arrow (when older entries are hidden), else 0.
  int ArrowAt(bool inTopHalf) const;
  // A click on the top arrow (1) shows newer entries, on the bottom arrow (2) older ones.
  // Returns true when the list moved.
  bool ClickArrow(int arrow);
  void Reset() {
    infoTopId = 0;
    infoMoreToShow = 0;
  }
  int infoTopId = 0;
  int infoMoreToShow = 0;
};

// The block table's offset (number of newest blocks skipped), kept within 0 .. blocks - 1.
// Returns true when it changed.
bool MoveBlockOffset(int& offset, int delta, int blocks);
// Whether the block table's bottom arrow shows: the box is lower than the rows left to show.
bool BlockTableHasMoreBelow(int clientHeight, int rowHeight, int blocks, int offset);

// The three status texts; Set stores a changed text and calls post (the window repaints the
// status bar on it). Indexes other than 0..2 are ignored. Returns true when something changed.
class TStatusInfo {
 public:
  explicit TStatusInfo(std::function<void()> post = {}) : post_(std::move(post)) {}
  bool Set(const QString& text, int index);
  const QString& Text(int index) const { return texts_.at(index); }

 private:
  std::array<QString, 3> texts_;
  std::function<void()> post_;
};

// Top bar buttons, counted from the right: 1 start/stop, 2 menu, 3 close. Each is a square of the
// bar's height less 2 x Round(2 x scale), the first one ending at the bar's width less the margin,
// Round(scale) pixels apart. A click counts for the square it lands on.
TRect TopBarButtonRect(int button, int clientWidth, int clientHeight, int margin, double scale);
int TopBarButtonAt(int x, int clientWidth, int clientHeight, int margin, double scale = 1.0);
// The close button shows only while no measurement runs, the menu button always, the start/stop
// button while a measurement runs or a start is possible.
bool TopBarButtonShown(int button, bool running, bool canStart);

}  // namespace vx
