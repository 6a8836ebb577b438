/*
 * Decides what the event list, block table, status bar and top bar show and how clicks affect
 * them. Layout records which event arrows apply, and ArrowAt and ClickArrow work from that record,
 * so a layout has to come first and follow each move. The block and button functions keep no
 * state.
 */
#include "display/uStatusAreas.h"

#include "platform/uRound.h"

#include <algorithm>

namespace vx {

TEventListView TEventListLogic::Layout(int n, int boxHeight, int lineHeight, const std::function<int(int)>& linesOf) {
  TEventListView v;
  const int e = infoTopId;
  if (e > 0) v.more |= 1;
  if (lineHeight > 0) {
    long long y = 0;
    // Walks from the newest event not skipped towards the oldest: with n 10 and e 2 it starts at
    // index 7.
    for (int i = n - e - 1; i >= 0; --i) {
      const long long h = static_cast<long long>(lineHeight) * std::max(1, linesOf ? linesOf(i) : 1);
      // Stops at the first event that does not fit whole, so no older, shorter one is shown out of
      // sequence.
      if (y + h > boxHeight) break;
      v.shown.push_back(i);
      y += h;
    }
    if (static_cast<int>(v.shown.size()) < n - e) v.more |= 2;
  }
  infoMoreToShow = v.more;
  return v;
}

int TEventListLogic::ArrowAt(bool inTopHalf) const {
  if (inTopHalf && (infoMoreToShow & 1)) return 1;
  if (!inTopHalf && (infoMoreToShow & 2)) return 2;
  return 0;
}

bool TEventListLogic::ClickArrow(int arrow) {
  if (arrow == 1 && (infoMoreToShow & 1) && infoTopId > 0) {
    --infoTopId;
    return true;
  }
  if (arrow == 2 && (infoMoreToShow & 2)) {
    ++infoTopId;
    return true;
  }
  return false;
}

bool MoveBlockOffset(int& offset, int delta, int blocks) {
  // The inner max keeps the upper bound at 0 when there are no blocks, as clamp needs ordered
  // bounds.
  const int next = std::clamp(offset + delta, 0, std::max(0, blocks - 1));
  if (next == offset) return false;
  offset = next;
  return true;
}

bool BlockTableHasMoreBelow(int clientHeight, int rowHeight, int blocks, int offset) {
  // One row is counted besides the blocks. With 10 blocks, offset 4 and height 20, 7 rows need 140
  // pixels; 139 shows the arrow.
  return static_cast<long long>(clientHeight) < static_cast<long long>(rowHeight) * (blocks - offset + 1);
}

bool TStatusInfo::Set(const QString& text, int index) {
  if (index < 0 || index > 2) return false;
  if (texts_[index] == text) return false;
  texts_[index] = text;
  // Calling an empty std::function would throw.
  if (post_) post_();
  return true;
}

TRect TopBarButtonRect(int button, int w, int h, int m, double scale) {
  if (button < 1 || button > 3) return {};
  const int inset = Round32(2 * scale), gap = Round32(scale);
  const int side = std::max(0, h - 2 * inset);
  // With w 300, h 40, m 10 and scale 1, side is 36 and buttons 3, 2 and 1 end at 290, 253 and 216.
  const int right = w - m - (3 - button) * (side + gap);
  return {right - side, inset, right, inset + side};
}

int TopBarButtonAt(int x, int w, int h, int m, double scale) {
  for (int button = 1; button <= 3; ++button) {
    const TRect r = TopBarButtonRect(button, w, h, m, scale);
    if (r.Width() > 0 && x >= r.Left && x < r.Right) return button;
  }
  return 0;
}

bool TopBarButtonShown(int button, bool running, bool canStart) {
  switch (button) {
    case 1: return running || canStart;
    case 2: return true;
    case 3: return !running;
    default: return false;
  }
}

}  // namespace vx
