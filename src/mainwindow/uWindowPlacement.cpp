/*
 * Computes where windows open so that they land on the screens present. FitWindowToScreens relies
 * on ScreenWorkAreas putting the primary first; KeepFrameInArea corrects the result once the
 * decoration's size is known, and ZoomWindowTopLeft places the zoom window by its centre.
 */
#include "mainwindow/uWindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "platform/uRound.h"

#include "settings/uMainSettings.h"

namespace vx {

QRect PlacementRect(const TWindowPlacement& p) {
  // Built from a size because QRect counts a corner point as inside: left 100 and right 900 must
  // give a width of 800, not 801.
  return QRect(QPoint(p.left, p.top), QSize(p.right - p.left, p.bottom - p.top));
}

QRect FitWindowToScreens(const QRect& stored, const std::vector<QRect>& workAreas) {
  if (workAreas.empty()) return stored;
  const QRect& primary = workAreas.front();
  if (stored.width() <= 0 || stored.height() <= 0) {
    const int w = std::min(kDefaultWindowWidth, primary.width());
    const int h = std::min(kDefaultWindowHeight, primary.height());
    return QRect(primary.left() + (primary.width() - w) / 2, primary.top() + (primary.height() - h) / 2, w, h);
  }
  const QRect* target = &primary;
  long long best = 0;
  for (const QRect& a : workAreas) {
    const QRect i = a.intersected(stored);
    const long long area = i.isEmpty() ? 0 : static_cast<long long>(i.width()) * i.height();
    // Strictly greater, so on equal shares the earlier area wins, and without any overlap the
    // primary stays.
    if (area > best) {
      best = area;
      target = &a;
    }
  }
  const int w = std::min(stored.width(), target->width());
  const int h = std::min(stored.height(), target->height());
  // The width was cut to the area first, so the upper bound cannot fall below the lower one, as
  // std::clamp requires. On an area from 0 to 1920, a window 800 wide stored at 1800 moves to
  // 1120.
  const int left = std::clamp(stored.left(), target->left(), target->left() + target->width() - w);
  const int top = std::clamp(stored.top(), target->top(), target->top() + target->height() - h);
  return QRect(left, top, w, h);
}

std::vector<QRect> ScreenWorkAreas() {
  std::vector<QRect> areas;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) areas.push_back(primary->availableGeometry());
  for (QScreen* s : QGuiApplication::screens())
    if (s != primary) areas.push_back(s->availableGeometry());
  return areas;
}

QRect KeepFrameInArea(const QRect& frame, const QRect& client, const QRect& area, const QSize& least) {
  if (area.isEmpty() || area.contains(frame)) return QRect(frame.topLeft(), client.size());
  // What the decoration adds around the client area; the client size must leave room for it.
  const int extraW = frame.width() - client.width(), extraH = frame.height() - client.height();
  const int w = std::max(least.width(), std::min(client.width(), area.width() - extraW));
  const int h = std::max(least.height(), std::min(client.height(), area.height() - extraH));
  // The inner max keeps the bounds in order when the least size is larger than the area; the frame
  // then starts at the area's left edge.
  const int x = std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - (w + extraW)));
  const int y = std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - (h + extraH)));
  return QRect(x, y, w, h);
}

QPoint ZoomWindowTopLeft(int width, int height, const TWinPos& stored, const TWorkArea& work, TWinPos& centre) {
  int cx = stored.x, cy = stored.y;
  if (cx <= 0 || cy <= 0) {
    cx = Round32(work.left + work.width * 0.5);
    cy = Round32(work.top + work.height * 0.5);
  }
  int left = cx - Round32(width * 0.5);
  int top = cy - Round32(height * 0.5);
  const int bottom = work.top + work.height;
  // The top edge is checked after the bottom one, so a window taller than the area keeps its top
  // in view.
  if (top + height > bottom) top = bottom - height;
  if (top < work.top) top = work.top;
  if (left < work.left) left = work.left;
  // Uses the same rounding as above, so an unmoved window gives back its stored centre and does
  // not drift when reopened.
  centre = TWinPos{left + Round32(width * 0.5), top + Round32(height * 0.5)};
  return QPoint(left, top);
}

}  // namespace vx
