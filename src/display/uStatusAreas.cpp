#include "display/uStatusAreas.h"

#include <algorithm>

namespace vx {

TEventListView TEventListLogic::Layout(int n, int boxHeight, int lineHeight) {
  TEventListView v;
  const int e = infoTopId;
  if (e > 0) v.more |= 1;
  if (lineHeight > 0 && static_cast<long long>(boxHeight) < static_cast<long long>(lineHeight) * (n - e)) v.more |= 2;
  if (lineHeight > 0) {
    int y = 0;
    for (int i = n - e - 1; i >= 0; --i) {
      if (y + lineHeight > boxHeight) break;
      v.shown.push_back(i);
      y += lineHeight;
    }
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
  const int next = std::clamp(offset + delta, 0, std::max(0, blocks - 1));
  if (next == offset) return false;
  offset = next;
  return true;
}

bool BlockTableHasMoreBelow(int clientHeight, int rowHeight, int blocks, int offset) {
  return static_cast<long long>(clientHeight) < static_cast<long long>(rowHeight) * (blocks - offset + 1);
}

bool TStatusInfo::Set(const QString& text, int index) {
  if (index < 0 || index > 2) return false;
  if (texts_[index] == text) return false;
  texts_[index] = text;
  if (post_) post_();
  return true;
}

int TopBarButtonAt(int x, int w, int h, int m) {
  const int c = w - m;
  if (x >= c - h && x <= c) return 3;
  if (x >= c - 2 * h && x < c - h) return 2;
  if (x >= c - 3 * h && x < c - 2 * h) return 1;
  return 0;
}

}  // namespace vx
