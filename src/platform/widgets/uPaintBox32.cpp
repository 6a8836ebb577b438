#include "platform/widgets/uPaintBox32.h"

#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace vx {

TPaintBox32::TPaintBox32(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void TPaintBox32::Invalidate() {
  invalid_ = true;
  update();
}

void TPaintBox32::Repaint() {
  invalid_ = true;
  PrepareBuffer();
  update();
}

TBitmap32& TPaintBox32::PrepareBuffer() {
  if (buffer_.Width() != width() || buffer_.Height() != height()) {
    buffer_.SetSize(std::max(0, width()), std::max(0, height()));
    invalid_ = true;
  }
  if (invalid_) {
    invalid_ = false;
    if (OnPaintBuffer && !buffer_.Empty()) OnPaintBuffer(*this);
  }
  return buffer_;
}

void TPaintBox32::Show(const QRegion& changed) {
  const QRegion rest = painting_ ? changed - *painting_ : changed;
  if (!rest.isEmpty()) update(rest);
}

void TPaintBox32::paintEvent(QPaintEvent* e) {
  painting_ = &e->region();
  PrepareBuffer();
  painting_ = nullptr;
  if (buffer_.Empty()) return;
  // The buffer is opaque: its pixels are copied as they are, without blending, and only where
  // the window needs them. Given in the format of the window's backing store (the buffer's own,
  // or the same pixels seen without an alpha channel), the copy is a plain copy of rows; in bands
  // of at most 64 rows the raster engine does it at once instead of handing a taller copy to the
  // threads of its pool and waiting for them.
  const QImage& img = buffer_.Image();
  const QImage opaque(img.constBits(), img.width(), img.height(), img.bytesPerLine(), QImage::Format_RGB32);
  QPainter p(this);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  const auto* device = p.paintEngine() ? dynamic_cast<const QImage*>(p.paintEngine()->paintDevice()) : nullptr;
  const QImage& src = device && device->format() == QImage::Format_RGB32 ? opaque : img;
  constexpr int kBand = 64;
  for (const QRect& r : e->region())
    for (int y = r.top(); y <= r.bottom(); y += kBand) {
      const QRect band(r.left(), y, r.width(), std::min(kBand, r.bottom() + 1 - y));
      p.drawImage(band.topLeft(), src, band);
    }
}

void TPaintBox32::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  invalid_ = true;
}

void TPaintBox32::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  if (OnMouseEnter) OnMouseEnter(*this);
}

void TPaintBox32::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  if (OnMouseLeave) OnMouseLeave(*this);
}

void TPaintBox32::mousePressEvent(QMouseEvent* e) {
  pressed_ = e->button() == Qt::LeftButton;
  const QPoint p = e->position().toPoint();
  if (OnMouseDown) OnMouseDown(*this, e->button(), p.x(), p.y());
}

void TPaintBox32::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(p);
  pressed_ = false;
  if (OnMouseUp) OnMouseUp(*this, e->button(), p.x(), p.y());
  if (click && OnClick) OnClick(*this);
}

void TPaintBox32::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (OnMouseMove) OnMouseMove(*this, p.x(), p.y());
}

void TPaintBox32::mouseDoubleClickEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (OnDblClick)
    OnDblClick(*this, p.x(), p.y());
  else
    QWidget::mouseDoubleClickEvent(e);
}

}  // namespace vx
