#pragma once
// Where the main window opens: the stored normal position, moved onto the screens that exist now.
// A position stored on a monitor that is gone (or a damaged value) must not open the window where
// nobody can see or reach it.
#include <QRect>

#include <vector>

#include "mainwindow/uMainServices.h"

namespace vx {

// The rectangle of a stored placement (right and bottom exclusive, as stored).
QRect PlacementRect(const TWindowPlacement& p);

// The normal rectangle of the main window for a stored rectangle and the work areas of the screens
// (the primary first). An empty stored rectangle gives the default size centred on the primary work
// area. Otherwise the window keeps to the work area that holds the largest part of it (the primary
// when it lies on none): it is narrowed to that area when larger and moved inside it. Without any
// work area the stored rectangle is returned.
QRect FitWindowToScreens(const QRect& stored, const std::vector<QRect>& workAreas);

// The top left corner of the zoom window of the given frame size: centred on the stored centre
// point when both its coordinates are above 0, else on the work area's centre; then kept inside
// the work area, its bottom edge first, then its top and its left edge. centre receives the
// centre point the window has there.
QPoint ZoomWindowTopLeft(int width, int height, const TWinPos& stored, const TWorkArea& work, TWinPos& centre);

}  // namespace vx
