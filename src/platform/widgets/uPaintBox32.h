#pragma once
// A widget that owns a 32-bit bitmap as its buffer: the buffer follows the widget's size, the
// owner paints into it in OnPaintBuffer (called before the buffer is shown when it was
// invalidated), and the widget copies it to the screen. Mouse events are handed to callbacks so
// that forms forward them to the routines of the painted controls. Tag holds a control's state.
#include <QRegion>
#include <QWidget>

#include <functional>

#include "platform/uBitmap32.h"

namespace vx {

class TPaintBox32 : public QWidget {
 public:
  explicit TPaintBox32(QWidget* parent = nullptr);

  TBitmap32& Buffer() { return buffer_; }
  int Tag = 0;

  // Marks the buffer for repainting and schedules a repaint of the widget.
  void Invalidate();
  // Repaints the buffer at once (OnPaintBuffer), then the widget.
  void Repaint();
  // Brings the buffer to the widget's size and, when invalidated, repaints it. Returns the buffer.
  TBitmap32& PrepareBuffer();
  // Marks the buffer for repainting without asking for a copy to the screen: the owner paints
  // it later (PrepareBuffer, or the next paint event) and shows only what changed (Show).
  void MarkInvalid() { invalid_ = true; }
  // Asks for the region of the buffer to be copied to the screen; inside a paint event, only
  // what that event does not copy already.
  void Show(const QRegion& changed);

  TRect ClientRect() const { return {0, 0, width(), height()}; }
  int ClientWidth() const { return width(); }
  int ClientHeight() const { return height(); }

  std::function<void(TPaintBox32&)> OnPaintBuffer;
  std::function<void(TPaintBox32&)> OnClick;
  std::function<void(TPaintBox32&)> OnMouseEnter;
  std::function<void(TPaintBox32&)> OnMouseLeave;
  std::function<void(TPaintBox32&, Qt::MouseButton, int x, int y)> OnMouseDown;
  std::function<void(TPaintBox32&, Qt::MouseButton, int x, int y)> OnMouseUp;
  std::function<void(TPaintBox32&, int x, int y)> OnMouseMove;
  std::function<void(TPaintBox32&, int x, int y)> OnDblClick;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  TBitmap32 buffer_;
  bool invalid_ = true;
  bool pressed_ = false;
  const QRegion* painting_ = nullptr;  // the region of the paint event in progress
};

}  // namespace vx
