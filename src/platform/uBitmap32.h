#pragma once
// The painting layer: a 32-bit bitmap (TBitmap32) with a font of its own, and a canvas
// (TCanvas32) that draws paths, shapes and text with a list of brushes (a solid brush fills, a
// stroke brush outlines). A canvas draws either on a bitmap (the screen buffer) or on any
// QPainter (a PDF or printer page), so the same drawing routine runs on both. Text is placed by
// its top-left corner; font heights follow the window convention (negative: character height in
// pixels). Colours are TColor32 ($AARRGGBB), font colours TColor ($00BBGGRR).
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QString>

#include <memory>
#include <vector>

#include "platform/uColor32.h"
#include "platform/uGeometry.h"

class QPainter;

namespace vx {

// The installed family for a font name of the program: "VERDANA" is Verdana where installed,
// else DejaVu Sans; "ARIAL" is Liberation Sans; "COURIER" is Liberation Mono (names compared
// without regard to case). Other names are returned as they are.
QString ResolveFontFamily(const QString& name);

struct TFont32 {
  QString Name = QStringLiteral("VERDANA");
  int Height = -12;        // negative: character height in pixels; positive: cell height
  TColor Color = clBlack;  // $00BBGGRR
  bool Bold = false;
  bool Italic = false;
  // The painting library's font for these settings (pixel sizes are device pixels).
  QFont ToQFont() const;
  friend bool operator==(const TFont32&, const TFont32&) = default;
};

struct TSize {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

// Flags of TextRect / CalcTextRect, after the system's text drawing. Texts are always drawn
// literally: an ampersand is a character, never a mnemonic prefix.
enum TextFlag : unsigned {
  tfLeft = 0,
  tfCenter = 1,  // horizontally centred
  tfRight = 2,
  tfTop = 0,
  tfVCenter = 4,  // vertically centred (single lines)
  tfBottom = 8,
  tfWordBreak = 16,   // break lines at word boundaries to fit the width
  tfSingleLine = 32,  // one line; line breaks count as blanks
  tfEndEllipsis = 64  // cut a too long single line with "…"
};

class TCanvas32;

class TBitmap32 {
 public:
  TBitmap32();
  TBitmap32(int width, int height);
  TBitmap32(const TBitmap32&) = delete;
  TBitmap32& operator=(const TBitmap32&) = delete;
  ~TBitmap32();

  // Resizes the bitmap; its content is undefined afterwards (cleared to transparent black).
  void SetSize(int width, int height);
  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  TRect BoundsRect() const { return {0, 0, Width(), Height()}; }
  bool Empty() const { return image_.isNull(); }

  // The buffer's font, used by the text routines of the bitmap and as the start font of every
  // canvas made on it.
  TFont32 Font;

  // Update bracket: nested begin/end pairs; Changed() reports whether any drawing happened.
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate() {
    if (updateCount_ > 0) --updateCount_;
  }
  int UpdateCount() const { return updateCount_; }

  void Clear(TColor32 color);
  // Fills [x1, x2) x [y1, y2), clipped to the bitmap.
  void FillRectS(int x1, int y1, int x2, int y2, TColor32 color);
  void FillRectS(const TRect& r, TColor32 color) { FillRectS(r.Left, r.Top, r.Right, r.Bottom, color); }
  // Blends a (possibly translucent) colour over [x1, x2) x [y1, y2).
  void FillRectTS(const TRect& r, TColor32 color);
  void FrameRectS(const TRect& r, TColor32 color);
  void HorzLineS(int x1, int y, int x2, TColor32 color);  // x1..x2 inclusive
  void VertLineS(int x, int y1, int y2, TColor32 color);  // y1..y2 inclusive
  void LineS(int x1, int y1, int x2, int y2, TColor32 color);

  // Pixel access; reads outside the bitmap give 0, writes outside are ignored.
  TColor32 PixelS(int x, int y) const;
  void SetPixelS(int x, int y, TColor32 color);

  // Text with the buffer font.
  void Textout(int x, int y, const QString& text);
  void TextRect(const TRect& r, unsigned flags, const QString& text);
  TSize TextExtent(const QString& text);
  int TextWidth(const QString& text) { return TextExtent(text).cx; }
  int TextHeight(const QString& text) { return TextExtent(text).cy; }
  // The rectangle the text needs when laid out in r with flags (left/top of r kept).
  TRect CalcTextRect(const TRect& r, unsigned flags, const QString& text);

  // Copies the whole of src to (x, y).
  void Draw(int x, int y, const TBitmap32& src);
  // Copies src to (x, y), of the rectangle within of src (src's coordinates) only the pixels that
  // differ from what this bitmap holds there, and returns the smallest rectangle (this bitmap's
  // coordinates) holding them: empty when src shows what is there already. With all set, the
  // whole of within is copied and its rectangle returned. Both clipped to this bitmap.
  TRect CopyChanged(int x, int y, const TBitmap32& src, const TRect& within, bool all = false);
  TRect CopyChanged(int x, int y, const TBitmap32& src, bool all = false) {
    return CopyChanged(x, y, src, src.BoundsRect(), all);
  }

  QImage& Image() { return image_; }
  const QImage& Image() const { return image_; }
  bool SaveToFile(const QString& fileName) const;

 private:
  friend class TCanvas32;
  // The painting library's font for a font of this bitmap, and the extent of a text in it on this
  // bitmap. Both are kept for the fonts and texts used lately: a caption, a scale label or a value
  // measured again in the same font gives the same size, so it is measured once.
  QFont QtFont(const TFont32& font);
  TSize ExtentOf(const TFont32& font, const QString& text);
  struct TTextCache;
  std::unique_ptr<TTextCache> textCache_;
  QImage image_;
  int updateCount_ = 0;
  QPainter* activePainter_ = nullptr;  // the painter of a canvas that is open on this bitmap
};

struct TCanvasBrush {
  enum Kind { Solid, Stroke };
  enum Join { jsMiter, jsBevel, jsRound };
  enum End { esButt, esSquare, esRound };
  Kind BrushKind = Solid;
  TColor32 FillColor = clBlack32;
  double StrokeWidth = 1.0;  // stroke brushes
  Join JoinStyle = jsMiter;
  End EndStyle = esButt;
  bool Visible = true;
};

class TCanvas32 {
 public:
  // A canvas on a bitmap (antialiased shapes, text in the bitmap's font).
  explicit TCanvas32(TBitmap32& bitmap);
  // A canvas on any painter (a page): coordinates and font pixel sizes are the painter's.
  explicit TCanvas32(QPainter& painter);
  TCanvas32(const TCanvas32&) = delete;
  TCanvas32& operator=(const TCanvas32&) = delete;
  ~TCanvas32();

  bool IsPage() const { return bitmap_ == nullptr; }
  TBitmap32* Bitmap() { return bitmap_; }
  QPainter& Painter() { return *painter_; }

  // Brushes, drawn in their order for every shape: solid brushes fill, stroke brushes outline.
  int BrushCount() const { return int(brushes_.size()); }
  TCanvasBrush& Brush(int index);  // ERangeError outside 0..BrushCount()-1
  TCanvasBrush& AddSolidBrush(TColor32 color = clBlack32);
  TCanvasBrush& AddStrokeBrush(TColor32 color = clBlack32, double width = 1.0);
  void ClearBrushes() { brushes_.clear(); }

  // Path building; EndPath draws the path with the brushes and starts a new one.
  void BeginPath();
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  // An arc about center from startAngle to endAngle (radians; 0 points right, angles grow
  // clockwise on screen: the point is center + radius * (cos a, sin a)). A line joins the
  // current point to the arc's start.
  void Arc(const TFloatPoint& center, double startAngle, double endAngle, double radius);
  void ClosePath();
  void EndPath(bool close = false);

  // Shapes drawn at once with the brushes.
  void Rectangle(const TFloatRect& r);
  void RoundRect(const TFloatRect& r, double radius);
  void Circle(const TFloatPoint& center, double radius);
  void Ellipse(const TFloatPoint& center, double rx, double ry);
  void Polygon(const std::vector<TFloatPoint>& points);
  // An open line through the points, outlined by the stroke brushes only.
  void Polyline(const std::vector<TFloatPoint>& points);

  // Direct drawing without brushes.
  void FillRect(const TRect& r, TColor32 color);        // crisp, no antialiasing
  void FillRectF(const TFloatRect& r, TColor32 color);  // antialiased edges
  void FrameRect(const TRect& r, TColor32 color);       // one pixel inside r
  void Line(double x1, double y1, double x2, double y2, TColor32 color, double width = 1.0, bool antialiased = false);
  void DashedLine(double x1, double y1, double x2, double y2, TColor32 color, double width, double dash, double gap);

  // Clipping of everything drawn afterwards; ClearClip lifts it.
  void SetClipRect(const TRect& r);
  void ClearClip();

  // Text in Font, placed by its top-left corner.
  TFont32 Font;
  void Textout(double x, double y, const QString& text);
  // Text turned by degrees (clockwise on screen; -90 reads upwards) about its top-left corner
  // at (x, y).
  void TextoutRotated(double x, double y, double degrees, const QString& text);
  void TextRect(const TRect& r, unsigned flags, const QString& text);
  TRect CalcTextRect(const TRect& r, unsigned flags, const QString& text);
  TSize TextExtent(const QString& text);
  int TextWidth(const QString& text) { return TextExtent(text).cx; }
  int TextHeight(const QString& text) { return TextExtent(text).cy; }
  double TextWidthF(const QString& text);
  double TextHeightF();

 private:
  void DrawPath(const QPainterPath& path, bool strokeOnly = false);
  void ApplyFont();
  // The painting library's font for Font (the bitmap's kept one on a bitmap).
  QFont QtFont();

  TBitmap32* bitmap_ = nullptr;
  QPainter* painter_ = nullptr;
  std::unique_ptr<QPainter> ownPainter_;
  bool ownsBitmapPainter_ = false;
  std::vector<TCanvasBrush> brushes_;
  QPainterPath path_;
  bool clipped_ = false;
};

// A canvas with the two brushes of the drawing code: index 0 a solid brush (fill), index 1 a
// stroke brush (outline).
std::unique_ptr<TCanvas32> CreateCanvas32(TBitmap32& bitmap);
std::unique_ptr<TCanvas32> CreateCanvas32(QPainter& painter);
// Sets the stroke brush's colour and width and the fill brush's colour; nothing when the canvas
// has fewer than two brushes.
void SetCanvas32Colors(TCanvas32& canvas, TColor32 strokeColor, TColor32 fillColor, double strokeWidth);
// The rectangle moved inwards by strokeWidth / 2 on every side, so a stroke of that width stays
// inside it.
TFloatRect InsetFloatRect(const TRect& r, double strokeWidth);
TFloatRect InsetFloatRect(const TFloatRect& r, double strokeWidth);

}  // namespace vx
