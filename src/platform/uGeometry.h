#pragma once
// Integer and floating-point points and rectangles with the edge rules of the drawing code:
// a TRect's right and bottom edges lie just outside it (width = Right - Left).
#include <QPointF>
#include <QRect>
#include <QRectF>

namespace vx {

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  // Inside with the right and bottom edges excluded.
  bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
  QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
  static TRect FromQRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }
inline TRect Bounds(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

struct TFloatPoint {
  double X = 0;
  double Y = 0;
  QPointF ToQPointF() const { return {X, Y}; }
  friend bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

struct TFloatRect {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
  double Width() const { return Right - Left; }
  double Height() const { return Bottom - Top; }
  QRectF ToQRectF() const { return QRectF(Left, Top, Right - Left, Bottom - Top); }
  static TFloatRect FromRect(const TRect& r) {
    return {double(r.Left), double(r.Top), double(r.Right), double(r.Bottom)};
  }
  friend bool operator==(const TFloatRect&, const TFloatRect&) = default;
};

}  // namespace vx
