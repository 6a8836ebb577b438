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

// The work areas of the screens that exist now, the primary first.
std::vector<QRect> ScreenWorkAreas();

// A framed window (frame: its frame on the screen with the window manager's decoration, client:
// its client area) kept on the work area: narrowed and lowered to it, not below its least client
// size, and moved inside it. The result's top left is where the frame goes, its size the client
// size; it is the frame's top left and the client's size when the frame lies inside already.
QRect KeepFrameInArea(const QRect& frame, const QRect& client, const QRect& area, const QSize& least);

// The top left corner of the zoom window of the given frame size: centred on the stored centre
// point when both its coordinates are above 0, else on the work area's centre; then kept inside
// the work area, its bottom edge first, then its top and its left edge. centre receives the
// centre point the window has there.
QPoint ZoomWindowTopLeft(int width, int height, const TWinPos& stored, const TWorkArea& work, TWinPos& centre);

}  // namespace vx
