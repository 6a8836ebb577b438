#include "platform/uBitmap32.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/uRound.h"

namespace vx {

namespace {

constexpr int kHugeExtent = 1 << 22;

Qt::PenCapStyle CapOf(TCanvasBrush::End e) {
  switch (e) {
    case TCanvasBrush::esRound: return Qt::RoundCap;
    case TCanvasBrush::esSquare: return Qt::SquareCap;
    default: return Qt::FlatCap;
  }
}

Qt::PenJoinStyle JoinOf(TCanvasBrush::Join j) {
  switch (j) {
    case TCanvasBrush::jsRound: return Qt::RoundJoin;
    case TCanvasBrush::jsBevel: return Qt::BevelJoin;
    default: return Qt::MiterJoin;
  }
}

int QtFlags(unsigned flags) {
  int f = Qt::TextExpandTabs;
  if (flags & tfCenter)
    f |= Qt::AlignHCenter;
  else if (flags & tfRight)
    f |= Qt::AlignRight;
  else
    f |= Qt::AlignLeft;
  if (flags & tfVCenter)
    f |= Qt::AlignVCenter;
  else if (flags & tfBottom)
    f |= Qt::AlignBottom;
  else
    f |= Qt::AlignTop;
  if (flags & tfSingleLine)
    f |= Qt::TextSingleLine;
  else if (flags & tfWordBreak)
    f |= Qt::TextWordWrap;
  return f;
}

// Line breaks of the catalogue are CR LF; the layout breaks lines at LF alone.
QString Lines(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// Text drawing and measuring shared by bitmaps and canvases: one painter (or none, measuring
// only), one font, one device for the metrics.
TSize Extent(const QFont& font, QPaintDevice* device, const QString& text) {
  const QFontMetrics fm(font, device);
  return {fm.horizontalAdvance(text), fm.height()};
}

TRect CalcRect(const QFont& font, QPaintDevice* device, const TRect& r, unsigned flags, const QString& raw) {
  const QFontMetrics fm(font, device);
  const QString text = Lines(raw);
  if (text.isEmpty()) return {r.Left, r.Top, r.Left, r.Top + fm.height()};
  const int width = (flags & tfWordBreak) && !(flags & tfSingleLine) ? std::max(1, r.Width()) : kHugeExtent;
  const QRect b = fm.boundingRect(QRect(r.Left, r.Top, width, kHugeExtent),
                                  QtFlags(flags & ~(tfCenter | tfRight | tfVCenter | tfBottom)), text);
  return {r.Left, r.Top, r.Left + b.width(), r.Top + b.height()};
}

void DrawTextIn(QPainter& p, const QFont& font, TColor color, const TRect& r, unsigned flags, const QString& raw) {
  QString text = Lines(raw);
  p.setFont(font);
  p.setPen(ToQColorWin(color));
  if ((flags & tfEndEllipsis) && (flags & tfSingleLine || !(flags & tfWordBreak))) {
    const QFontMetrics fm(font, p.device());
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A text is cut only when its measured width (TextWidth, by which controls are sized) does
    // not fit: the elision compares the unrounded width and would cut a text that a control was
    // made exactly wide enough for.
    if (fm.horizontalAdvance(text) > r.Width()) text = fm.elidedText(text, Qt::ElideRight, std::max(0, r.Width()));
  }
  p.drawText(r.ToQRect(), QtFlags(flags), text);
}

void DrawTextAt(QPainter& p, const QFont& font, TColor color, double x, double y, const QString& text) {
  p.setFont(font);
  p.setPen(ToQColorWin(color));
  const QFontMetricsF fm(font, p.device());
  p.drawText(QPointF(x, y + fm.ascent()), text);
}

// Runs fn with the painter of an open canvas on the bitmap, or with a painter of its own.
template <class Fn>
void WithPainter(QImage& image, QPainter* active, Fn&& fn) {
  if (image.isNull()) return;
  if (active) {
    active->save();
    active->setClipping(false);
    fn(*active);
    active->restore();
    return;
  }
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  fn(p);
}

}  // namespace

QString ResolveFontFamily(const QString& name) {
  const QString upper = name.trimmed().toUpper();
  if (upper == QLatin1String("VERDANA")) {
    static const QString family =
        QFontDatabase::hasFamily(QStringLiteral("Verdana")) ? QStringLiteral("Verdana") : QStringLiteral("DejaVu Sans");
    return family;
  }
  if (upper == QLatin1String("ARIAL")) return QStringLiteral("Liberation Sans");
  if (upper == QLatin1String("COURIER") || upper == QLatin1String("COURIER NEW"))
    return QStringLiteral("Liberation Mono");
  return name;
}

QFont TFont32::ToQFont() const {
  QFont f(ResolveFontFamily(Name));
  f.setPixelSize(std::max(1, Height < 0 ? -Height : Height));
  f.setBold(Bold);
  f.setItalic(Italic);
  f.setKerning(false);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

// ---------------------------------------------------------------------------------------------
// TBitmap32

struct TBitmap32::TTextCache {
  // What a font of the painting library follows from: the colour draws, it does not shape.
  struct TFontKey {
    QString name;
    int height = 0;
    bool bold = false, italic = false;
    explicit TFontKey(const TFont32& f) : name(f.Name), height(f.Height), bold(f.Bold), italic(f.Italic) {}
    bool operator==(const TFontKey&) const = default;
  };
  struct TExtentKey {
    TFontKey font;
    QString text;
    int dpmX = 0, dpmY = 0;  // the bitmap's resolution, which the metrics read
    bool operator==(const TExtentKey&) const = default;
    friend size_t qHash(const TExtentKey& k, size_t seed = 0) {
      return qHashMulti(seed, k.text, k.font.name, k.font.height, k.font.bold, k.font.italic, k.dpmX, k.dpmY);
    }
  };
  static constexpr size_t kFonts = 8;
  static constexpr qsizetype kExtents = 1024;
  std::vector<std::pair<TFontKey, QFont>> fonts;  // the most recently made last
  QHash<TExtentKey, TSize> extents;
};

TBitmap32::TBitmap32() = default;

TBitmap32::TBitmap32(int width, int height) { SetSize(width, height); }

TBitmap32::~TBitmap32() = default;

QFont TBitmap32::QtFont(const TFont32& font) {
  if (!textCache_) textCache_ = std::make_unique<TTextCache>();
  auto& fonts = textCache_->fonts;
  const TTextCache::TFontKey key(font);
  for (const auto& [k, f] : fonts)
    if (k == key) return f;
  if (fonts.size() == TTextCache::kFonts) fonts.erase(fonts.begin());
  fonts.emplace_back(key, font.ToQFont());
  return fonts.back().second;
}

TSize TBitmap32::ExtentOf(const TFont32& font, const QString& text) {
  if (!textCache_) textCache_ = std::make_unique<TTextCache>();
  auto& extents = textCache_->extents;
  const bool none = image_.isNull();
  TTextCache::TExtentKey key{TTextCache::TFontKey(font), text, none ? 0 : image_.dotsPerMeterX(),
                             none ? 0 : image_.dotsPerMeterY()};
  if (const auto it = extents.constFind(key); it != extents.constEnd()) return *it;
  if (extents.size() >= TTextCache::kExtents) extents.clear();
  const TSize e = Extent(QtFont(font), none ? nullptr : &image_, text);
  extents.insert(std::move(key), e);
  return e;
}

void TBitmap32::SetSize(int width, int height) {
  if (width < 0 || height < 0) throw ERangeError("TBitmap32: negative size");
  if (width == Width() && height == Height()) return;
  if (width == 0 || height == 0) {
    image_ = QImage();
    return;
  }
  image_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
  image_.fill(0);
}

void TBitmap32::Clear(TColor32 color) {
  if (!image_.isNull()) image_.fill(qPremultiply(color));
}

void TBitmap32::FillRectS(int x1, int y1, int x2, int y2, TColor32 color) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, Width());
  y2 = std::min(y2, Height());
  if (x1 >= x2 || y1 >= y2) return;
  const QRgb v = qPremultiply(color);
  for (int y = y1; y < y2; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
    std::fill(line + x1, line + x2, v);
  }
}

void TBitmap32::FillRectTS(const TRect& r, TColor32 color) {
  if (AlphaComponent(color) == 255) {
    FillRectS(r, color);
    return;
  }
  WithPainter(image_, activePainter_, [&](QPainter& p) {
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.fillRect(r.ToQRect(), ToQColor(color));
  });
}

void TBitmap32::FrameRectS(const TRect& r, TColor32 color) {
  if (r.IsEmpty()) return;
  HorzLineS(r.Left, r.Top, r.Right - 1, color);
  HorzLineS(r.Left, r.Bottom - 1, r.Right - 1, color);
  VertLineS(r.Left, r.Top, r.Bottom - 1, color);
  VertLineS(r.Right - 1, r.Top, r.Bottom - 1, color);
}

void TBitmap32::HorzLineS(int x1, int y, int x2, TColor32 color) {
  if (x2 < x1) std::swap(x1, x2);
  FillRectS(x1, y, x2 + 1, y + 1, color);
}

void TBitmap32::VertLineS(int x, int y1, int y2, TColor32 color) {
  if (y2 < y1) std::swap(y1, y2);
  FillRectS(x, y1, x + 1, y2 + 1, color);
}

void TBitmap32::LineS(int x1, int y1, int x2, int y2, TColor32 color) {
  if (x1 == x2) return VertLineS(x1, y1, y2, color);
  if (y1 == y2) return HorzLineS(x1, y1, x2, color);
  WithPainter(image_, activePainter_, [&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(ToQColor(color), 0));
    p.drawLine(x1, y1, x2, y2);
  });
}

TColor32 TBitmap32::PixelS(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  return qUnpremultiply(reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x]);
}

void TBitmap32::SetPixelS(int x, int y, TColor32 color) {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
  reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = qPremultiply(color);
}

void TBitmap32::Textout(int x, int y, const QString& text) {
  const QFont f = QtFont(Font);
  WithPainter(image_, activePainter_, [&](QPainter& p) { DrawTextAt(p, f, Font.Color, x, y, text); });
}

void TBitmap32::TextRect(const TRect& r, unsigned flags, const QString& text) {
  const QFont f = QtFont(Font);
  WithPainter(image_, activePainter_, [&](QPainter& p) { DrawTextIn(p, f, Font.Color, r, flags, text); });
}

TSize TBitmap32::TextExtent(const QString& text) { return ExtentOf(Font, text); }

TRect TBitmap32::CalcTextRect(const TRect& r, unsigned flags, const QString& text) {
  return CalcRect(QtFont(Font), image_.isNull() ? nullptr : &image_, r, flags, text);
}

void TBitmap32::Draw(int x, int y, const TBitmap32& src) {
  if (src.Empty()) return;
  WithPainter(image_, activePainter_, [&](QPainter& p) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(x, y, src.image_);
  });
}

TRect TBitmap32::CopyChanged(int x, int y, const TBitmap32& src, const TRect& within, bool all) {
  // The part of within that lands on this bitmap, in src's coordinates.
  const int sx0 = std::max({0, -x, within.Left}), sy0 = std::max({0, -y, within.Top});
  const int sx1 = std::min({src.Width(), Width() - x, within.Right});
  const int sy1 = std::min({src.Height(), Height() - y, within.Bottom});
  if (sx0 >= sx1 || sy0 >= sy1) return {};
  const auto srcRow = [&src](int sy) { return reinterpret_cast<const QRgb*>(src.image_.constScanLine(sy)); };
  QRgb* const dst = reinterpret_cast<QRgb*>(image_.bits());
  const qsizetype stride = image_.bytesPerLine() / qsizetype(sizeof(QRgb));
  const auto dstRow = [=](int sy) { return dst + (sy + y) * stride + x; };
  const auto same = [&](int sy, int from, int to) {
    return std::memcmp(srcRow(sy) + from, dstRow(sy) + from, size_t(to - from) * sizeof(QRgb)) == 0;
  };
  int top = sy0, bottom = sy1, left = sx0, right = sx1;
  if (!all) {
    // The first and the last row that differ, then the first and the last column: a row is
    // compared in blocks, and only beyond the columns already known to differ.
    while (top < sy1 && same(top, sx0, sx1)) ++top;
    if (top == sy1) return {};
    while (same(bottom - 1, sx0, sx1)) --bottom;
    constexpr int kBlock = 16;
    left = sx1, right = sx0;
    for (int sy = top; sy < bottom; ++sy) {
      const QRgb* s = srcRow(sy);
      const QRgb* d = dstRow(sy);
      int from = sx0;
      while (from + kBlock <= left && same(sy, from, from + kBlock)) from += kBlock;
      for (; from < left; ++from)
        if (s[from] != d[from]) {
          left = from;
          break;
        }
      int to = sx1;
      while (to - kBlock >= std::max(left, right) && same(sy, to - kBlock, to)) to -= kBlock;
      for (; to > std::max(left, right); --to)
        if (s[to - 1] != d[to - 1]) {
          right = to;
          break;
        }
    }
  }
  for (int sy = top; sy < bottom; ++sy)
    std::memcpy(dstRow(sy) + left, srcRow(sy) + left, size_t(right - left) * sizeof(QRgb));
  return {x + left, y + top, x + right, y + bottom};
}

bool TBitmap32::SaveToFile(const QString& fileName) const {
  return !image_.isNull() && image_.convertToFormat(QImage::Format_ARGB32).save(fileName);
}

// ---------------------------------------------------------------------------------------------
// TCanvas32

TCanvas32::TCanvas32(TBitmap32& bitmap) : Font(bitmap.Font), bitmap_(&bitmap) {
  if (bitmap.activePainter_) {
    painter_ = bitmap.activePainter_;
    painter_->save();
  } else if (!bitmap.image_.isNull()) {
    ownPainter_ = std::make_unique<QPainter>(&bitmap.image_);
    painter_ = ownPainter_.get();
    bitmap.activePainter_ = painter_;
    ownsBitmapPainter_ = true;
  } else {
    // An empty bitmap: draw into a throw-away image so that callers need no special case.
    static QImage dummy(1, 1, QImage::Format_ARGB32_Premultiplied);
    ownPainter_ = std::make_unique<QPainter>(&dummy);
    painter_ = ownPainter_.get();
  }
  painter_->setRenderHint(QPainter::Antialiasing, true);
  painter_->setRenderHint(QPainter::TextAntialiasing, true);
}

TCanvas32::TCanvas32(QPainter& painter) : painter_(&painter) {
  painter_->save();
  painter_->setRenderHint(QPainter::Antialiasing, true);
  painter_->setRenderHint(QPainter::TextAntialiasing, true);
}

TCanvas32::~TCanvas32() {
  if (ownsBitmapPainter_) {
    bitmap_->activePainter_ = nullptr;
    ownPainter_->end();
  } else if (!ownPainter_) {
    painter_->restore();
  }
}

TCanvasBrush& TCanvas32::Brush(int index) {
  CheckIndex(index, brushes_.size());
  return brushes_[static_cast<size_t>(index)];
}

TCanvasBrush& TCanvas32::AddSolidBrush(TColor32 color) {
  TCanvasBrush b;
  b.BrushKind = TCanvasBrush::Solid;
  b.FillColor = color;
  brushes_.push_back(b);
  return brushes_.back();
}

TCanvasBrush& TCanvas32::AddStrokeBrush(TColor32 color, double width) {
  TCanvasBrush b;
  b.BrushKind = TCanvasBrush::Stroke;
  b.FillColor = color;
  b.StrokeWidth = width;
  brushes_.push_back(b);
  return brushes_.back();
}

void TCanvas32::BeginPath() { path_ = QPainterPath(); }

void TCanvas32::MoveTo(double x, double y) { path_.moveTo(x, y); }

void TCanvas32::LineTo(double x, double y) {
  if (path_.elementCount() == 0)
    path_.moveTo(x, y);
  else
    path_.lineTo(x, y);
}

void TCanvas32::Arc(const TFloatPoint& center, double startAngle, double endAngle, double radius) {
  const double sx = center.X + radius * std::cos(startAngle), sy = center.Y + radius * std::sin(startAngle);
  if (path_.elementCount() == 0)
    path_.moveTo(sx, sy);
  else
    path_.lineTo(sx, sy);
  constexpr double kDeg = 180.0 / 3.14159265358979323846;
  // The painting library measures angles counter-clockwise on screen.
  path_.arcTo(QRectF(center.X - radius, center.Y - radius, 2 * radius, 2 * radius), -startAngle * kDeg,
              -(endAngle - startAngle) * kDeg);
}

void TCanvas32::ClosePath() { path_.closeSubpath(); }

void TCanvas32::EndPath(bool close) {
  if (close) path_.closeSubpath();
  DrawPath(path_);
  path_ = QPainterPath();
}

void TCanvas32::DrawPath(const QPainterPath& path, bool strokeOnly) {
  if (path.isEmpty()) return;
  for (const TCanvasBrush& b : brushes_) {
    if (!b.Visible) continue;
    if (b.BrushKind == TCanvasBrush::Solid) {
      if (!strokeOnly) painter_->fillPath(path, ToQColor(b.FillColor));
    } else if (b.StrokeWidth > 0) {
      QPen pen(ToQColor(b.FillColor), b.StrokeWidth, Qt::SolidLine, CapOf(b.EndStyle), JoinOf(b.JoinStyle));
      painter_->strokePath(path, pen);
    }
  }
}

void TCanvas32::Rectangle(const TFloatRect& r) {
  QPainterPath p;
  p.addRect(r.ToQRectF());
  DrawPath(p);
}

void TCanvas32::RoundRect(const TFloatRect& r, double radius) {
  QPainterPath p;
  const double rr = std::max(0.0, std::min({radius, r.Width() * 0.5, r.Height() * 0.5}));
  p.addRoundedRect(r.ToQRectF(), rr, rr);
  DrawPath(p);
}

void TCanvas32::Circle(const TFloatPoint& center, double radius) { Ellipse(center, radius, radius); }

void TCanvas32::Ellipse(const TFloatPoint& center, double rx, double ry) {
  QPainterPath p;
  p.addEllipse(center.ToQPointF(), rx, ry);
  DrawPath(p);
}

void TCanvas32::Polygon(const std::vector<TFloatPoint>& points) {
  if (points.size() < 2) return;
  QPainterPath p(points.front().ToQPointF());
  for (size_t i = 1; i < points.size(); ++i) p.lineTo(points[i].ToQPointF());
  p.closeSubpath();
  DrawPath(p);
}

void TCanvas32::Polyline(const std::vector<TFloatPoint>& points) {
  if (points.size() < 2) return;
  QPainterPath p(points.front().ToQPointF());
  for (size_t i = 1; i < points.size(); ++i) p.lineTo(points[i].ToQPointF());
  DrawPath(p, true);
}

void TCanvas32::FillRect(const TRect& r, TColor32 color) {
  if (r.IsEmpty()) return;
  painter_->save();
  painter_->setRenderHint(QPainter::Antialiasing, false);
  painter_->fillRect(r.ToQRect(), ToQColor(color));
  painter_->restore();
}

void TCanvas32::FillRectF(const TFloatRect& r, TColor32 color) {
  if (r.Width() <= 0 || r.Height() <= 0) return;
  painter_->fillRect(r.ToQRectF(), ToQColor(color));
}

void TCanvas32::FrameRect(const TRect& r, TColor32 color) {
  if (r.IsEmpty()) return;
  FillRect({r.Left, r.Top, r.Right, r.Top + 1}, color);
  FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, color);
  FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, color);
  FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, color);
}

void TCanvas32::Line(double x1, double y1, double x2, double y2, TColor32 color, double width, bool antialiased) {
  painter_->save();
  painter_->setRenderHint(QPainter::Antialiasing, antialiased);
  painter_->setPen(QPen(ToQColor(color), width, Qt::SolidLine, Qt::FlatCap));
  painter_->drawLine(QPointF(x1, y1), QPointF(x2, y2));
  painter_->restore();
}

void TCanvas32::DashedLine(double x1, double y1, double x2, double y2, TColor32 color, double width, double dash,
                           double gap) {
  painter_->save();
  painter_->setRenderHint(QPainter::Antialiasing, false);
  QPen pen(ToQColor(color), width, Qt::CustomDashLine, Qt::FlatCap);
  const double w = width > 0 ? width : 1.0;
  pen.setDashPattern({std::max(dash / w, 0.01), std::max(gap / w, 0.01)});
  painter_->setPen(pen);
  painter_->drawLine(QPointF(x1, y1), QPointF(x2, y2));
  painter_->restore();
}

void TCanvas32::SetClipRect(const TRect& r) {
  painter_->setClipRect(r.ToQRect());
  clipped_ = true;
}

void TCanvas32::ClearClip() {
  painter_->setClipping(false);
  clipped_ = false;
}

void TCanvas32::Textout(double x, double y, const QString& text) {
  DrawTextAt(*painter_, QtFont(), Font.Color, x, y, text);
}

void TCanvas32::TextoutRotated(double x, double y, double degrees, const QString& text) {
  painter_->save();
  painter_->translate(x, y);
  painter_->rotate(degrees);
  DrawTextAt(*painter_, QtFont(), Font.Color, 0, 0, text);
  painter_->restore();
}

void TCanvas32::TextRect(const TRect& r, unsigned flags, const QString& text) {
  DrawTextIn(*painter_, QtFont(), Font.Color, r, flags, text);
}

TRect TCanvas32::CalcTextRect(const TRect& r, unsigned flags, const QString& text) {
  return CalcRect(QtFont(), painter_->device(), r, flags, text);
}

TSize TCanvas32::TextExtent(const QString& text) {
  return bitmap_ && !bitmap_->Empty() ? bitmap_->ExtentOf(Font, text) : Extent(QtFont(), painter_->device(), text);
}

double TCanvas32::TextWidthF(const QString& text) {
  return QFontMetricsF(QtFont(), painter_->device()).horizontalAdvance(text);
}

double TCanvas32::TextHeightF() { return QFontMetricsF(QtFont(), painter_->device()).height(); }

QFont TCanvas32::QtFont() { return bitmap_ ? bitmap_->QtFont(Font) : Font.ToQFont(); }

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TCanvas32> CreateCanvas32(TBitmap32& bitmap) {
  auto c = std::make_unique<TCanvas32>(bitmap);
  c->AddSolidBrush();
  c->AddStrokeBrush();
  return c;
}

std::unique_ptr<TCanvas32> CreateCanvas32(QPainter& painter) {
  auto c = std::make_unique<TCanvas32>(painter);
  c->AddSolidBrush();
  c->AddStrokeBrush();
  return c;
}

void SetCanvas32Colors(TCanvas32& canvas, TColor32 strokeColor, TColor32 fillColor, double strokeWidth) {
  if (canvas.BrushCount() < 2) return;
  canvas.Brush(1).FillColor = strokeColor;
  canvas.Brush(1).StrokeWidth = strokeWidth;
  canvas.Brush(0).FillColor = fillColor;
}

TFloatRect InsetFloatRect(const TFloatRect& r, double strokeWidth) {
  const double d = strokeWidth * 0.5;
  return {r.Left + d, r.Top + d, r.Right - d, r.Bottom - d};
}

TFloatRect InsetFloatRect(const TRect& r, double strokeWidth) {
  return InsetFloatRect(TFloatRect::FromRect(r), strokeWidth);
}

}  // namespace vx
