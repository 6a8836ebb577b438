// The painting layer: colour conversions, font mapping, bitmap fills, canvas shapes and text
// placement, probed pixel by pixel; the same drawing routine on a bitmap and on a page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/uBitmap32.h"
#include "platform/uColor32.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

using namespace vx;

namespace {

// The rows and columns of dark ink on a white bitmap, inclusive; bottom is -1 without ink.
struct Ink {
  int top = 1000, bottom = -1, left = 1000, right = -1;
};
Ink InkBox(const TBitmap32& b) {
  Ink k;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (RedComponent(b.PixelS(x, y)) < 128) {
        k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
        k.left = std::min(k.left, x), k.right = std::max(k.right, x);
      }
  return k;
}

}  // namespace

TEST(PaintColors, ConversionsBetweenWindowBitmapAndPageColours) {
  struct {
    TColor in;
    TColor32 out;
  } cases[] = {
      {0x584CE6, 0xFFE64C58u}, {0x000000, 0xFF000000u}, {0xFFFFFF, 0xFFFFFFFFu},
      {0x66FF00, 0xFF00FF66u}, {0x13E5F1, 0xFFF1E513u}, {clBtnFace, 0xFFF0F0F0u},
  };
  for (auto c : cases) {
    EXPECT_EQ(Color32(c.in), c.out) << std::hex << c.in;
    if (c.in >= 0) {
      EXPECT_EQ(WinColor(c.out), c.in);
    }
  }
  EXPECT_EQ(WinColor(0x80123456u), 0x563412);
  EXPECT_EQ(MakeGpColor(128, 0x0000FF), 0x80FF0000u);
  EXPECT_EQ(MakeGpColor(255, 0x584CE6), 0xFFE64C58u);
  EXPECT_EQ(MakeGpColor(0, 0xFFFFFF), 0x00FFFFFFu);
  EXPECT_THROW(MakeGpColor(256, 0), ERangeError);
  EXPECT_THROW(MakeGpColor(-1, 0), ERangeError);
}

TEST(PaintFonts, ProgramFontNamesMapToInstalledFamilies) {
  const QString verdana = ResolveFontFamily(QStringLiteral("VERDANA"));
  EXPECT_TRUE(verdana == QLatin1String("Verdana") || verdana == QLatin1String("DejaVu Sans")) << verdana.toStdString();
  EXPECT_EQ(ResolveFontFamily(QStringLiteral("Arial")), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(ResolveFontFamily(QStringLiteral("COURIER")), QStringLiteral("Liberation Mono"));
  for (const char* name : {"VERDANA", "ARIAL", "COURIER"}) {
    TFont32 f;
    f.Name = QString::fromLatin1(name);
    f.Height = -12;
    const QFontInfo info(f.ToQFont());
    EXPECT_EQ(info.family(), ResolveFontFamily(f.Name)) << name << " is not installed";
    EXPECT_EQ(info.pixelSize(), 12);
  }
}

TEST(PaintBitmap, FillsFramesAndPixelsStayInside) {
  TBitmap32 b(20, 10);
  b.Clear(0xFF102030u);
  b.FillRectS(-5, -5, 3, 2, 0xFFFF0000u);
  b.FrameRectS({10, 2, 15, 8}, 0xFF00FF00u);
  b.SetPixelS(50, 50, 0xFFFFFFFFu);  // ignored
  struct {
    int x, y;
    TColor32 c;
  } probes[] = {
      {0, 0, 0xFFFF0000u},  {2, 1, 0xFFFF0000u},  {3, 1, 0xFF102030u},  {2, 2, 0xFF102030u}, {10, 2, 0xFF00FF00u},
      {14, 7, 0xFF00FF00u}, {12, 5, 0xFF102030u}, {15, 5, 0xFF102030u}, {99, 0, 0u},
  };
  for (auto p : probes) EXPECT_EQ(b.PixelS(p.x, p.y), p.c) << p.x << "," << p.y;
  b.FillRectTS({0, 0, 20, 10}, 0x80FFFFFFu);  // half white over the frame
  const TColor32 mixed = b.PixelS(12, 5);
  EXPECT_NEAR(RedComponent(mixed), (0x10 + 255) / 2, 2);
  EXPECT_EQ(AlphaComponent(mixed), 255);
}

// A bitmap copied into another where it differs: the rectangle around the changed pixels comes
// back, and the target ends up as a plain copy would leave it.
TEST(PaintBitmap, CopyChangedCopiesAndNamesOnlyTheChangedPixels) {
  const TRect whole{0, 0, 40, 20};
  struct {
    const char* what;
    std::vector<QPoint> changed;  // pixels of the source that differ from the target
    int x, y;                     // where the source goes
    TRect within;
    bool all;
    TRect expected;
  } cases[] = {
      {"nothing differs", {}, 5, 3, whole, false, {}},
      {"one pixel", {{7, 4}}, 5, 3, whole, false, {12, 7, 13, 8}},
      {"two corners", {{0, 0}, {39, 19}}, 5, 3, whole, false, {5, 3, 45, 23}},
      {"beyond a block's width", {{3, 2}, {30, 9}, {17, 15}}, 0, 0, whole, false, {3, 2, 31, 16}},
      {"rows narrowing to the right", {{20, 1}, {22, 2}, {21, 3}, {2, 5}}, 0, 0, whole, false, {2, 1, 23, 6}},
      {"only inside within", {{1, 1}, {10, 10}}, 0, 0, {5, 5, 20, 20}, false, {10, 10, 11, 11}},
      {"clipped at the target's top left", {{0, 0}, {2, 2}}, -1, -1, whole, false, {1, 1, 2, 2}},
      {"clipped at the target's bottom right", {{0, 0}, {34, 17}, {39, 19}}, 15, 12, whole, false, {15, 12, 50, 30}},
      {"all of within", {}, 5, 3, {2, 2, 6, 4}, true, {7, 5, 11, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TBitmap32 dst(50, 30), src(40, 20);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 50; ++x) dst.SetPixelS(x, y, 0xFF000000u | TColor32(x * 5 + y * 300));
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) src.SetPixelS(x, y, dst.PixelS(x + c.x, y + c.y));
    for (const QPoint& p : c.changed) src.SetPixelS(p.x(), p.y(), 0xFFFFFFFFu);
    TBitmap32 copied(50, 30);
    copied.Image() = dst.Image().copy();
    for (int y = c.within.Top; y < c.within.Bottom; ++y)
      for (int x = c.within.Left; x < c.within.Right; ++x) copied.SetPixelS(x + c.x, y + c.y, src.PixelS(x, y));
    EXPECT_EQ(dst.CopyChanged(c.x, c.y, src, c.within, c.all), c.expected);
    EXPECT_TRUE(dst.Image() == copied.Image());
  }
}

// One drawing routine for screen and page.
static void DrawSample(TCanvas32& c) {
  c.FillRect({0, 0, 100, 60}, 0xFFFFFFFFu);
  SetCanvas32Colors(c, 0xFF000000u, 0xFF0000FFu, 2.0);
  c.RoundRect(InsetFloatRect(TRect{10, 10, 50, 50}, 2.0), 6.0);
  c.Brush(1).Visible = false;
  c.Brush(0).FillColor = 0xFFFF0000u;
  c.BeginPath();
  c.MoveTo(60, 10);
  c.Arc({80, 30}, -3.14159265358979 / 2, 3.14159265358979 / 2, 20);  // right half disc
  c.EndPath(true);
}

TEST(PaintCanvas, ShapesLandWhereTheyAreAskedOnBitmapAndPage) {
  TBitmap32 b(100, 60);
  {
    auto c = CreateCanvas32(b);
    ASSERT_EQ(c->BrushCount(), 2);
    DrawSample(*c);
  }
  QImage page(100, 60, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&page);
    auto c = CreateCanvas32(p);
    DrawSample(*c);
  }
  struct {
    int x, y;
    TColor32 c;
  } probes[] = {
      {30, 30, 0xFF0000FFu},  // inside the rounded rectangle
      {10, 30, 0xFF000000u},  // its outline on the left edge (inset by half the stroke)
      {11, 11, 0xFFFFFFFFu},  // the rounded corner leaves the corner pixel
      {5, 5, 0xFFFFFFFFu},
      {85, 30, 0xFFFF0000u},  // inside the half disc right of x = 80
      // The path runs from (60,10) to the arc's start (80,10), around the right half and closes
      // back to (60,10): the triangle (60,10)-(80,10)-(80,50) is filled too.
      {75, 20, 0xFFFF0000u},
  };
  for (auto pr : probes) {
    EXPECT_EQ(b.PixelS(pr.x, pr.y), pr.c) << "bitmap " << pr.x << "," << pr.y;
    EXPECT_EQ(page.pixel(pr.x, pr.y), pr.c) << "page " << pr.x << "," << pr.y;
  }
  EXPECT_EQ(b.PixelS(62, 45), 0xFFFFFFFFu);  // below the triangle's hypotenuse
}

TEST(PaintCanvas, BrushHelpersAndInsets) {
  EXPECT_EQ(InsetFloatRect(TRect{0, 0, 10, 20}, 2.0), (TFloatRect{1, 1, 9, 19}));
  EXPECT_EQ(InsetFloatRect(TFloatRect{0.5, 0.5, 10, 10}, 1.0), (TFloatRect{1, 1, 9.5, 9.5}));
  TBitmap32 b(4, 4);
  TCanvas32 bare(b);
  SetCanvas32Colors(bare, 0xFF112233u, 0xFF445566u, 3.0);  // fewer than two brushes: nothing
  EXPECT_EQ(bare.BrushCount(), 0);
  EXPECT_THROW(bare.Brush(0), ERangeError);
  bare.AddSolidBrush();
  bare.AddStrokeBrush();
  SetCanvas32Colors(bare, 0xFF112233u, 0xFF445566u, 3.0);
  EXPECT_EQ(bare.Brush(0).FillColor, 0xFF445566u);
  EXPECT_EQ(bare.Brush(1).FillColor, 0xFF112233u);
  EXPECT_EQ(bare.Brush(1).StrokeWidth, 3.0);
}

TEST(PaintCanvas, TextIsPlacedByItsTopLeftCorner) {
  for (int height : {-12, -18}) {
    TBitmap32 b(200, 80);
    b.Clear(0xFFFFFFFFu);
    b.Font.Height = height;
    b.Font.Color = clBlack;
    b.Textout(20, 30, QStringLiteral("HHHH"));
    const TSize ext = b.TextExtent(QStringLiteral("HHHH"));
    const auto [top, bottom, left, right] = InkBox(b);
    ASSERT_GE(bottom, 0);
    // The ink of capitals lies inside the text cell, below its top and above its bottom.
    EXPECT_GT(top, 30);
    EXPECT_LT(bottom, 30 + ext.cy);
    EXPECT_GE(left, 20);
    EXPECT_LE(right, 20 + ext.cx);
    EXPECT_NEAR(bottom - top + 1, -height * 0.73, -height * 0.15);  // cap height of the font
  }
}

TEST(PaintCanvas, TextSizesFollowEveryChangeOfTheFont) {
  // The bitmap and its canvases keep the fonts and text sizes of late: measured again and again,
  // in an order that switches name, height, weight and slant back and forth, every size is the
  // painting library's own for that font.
  struct Font {
    const char* name;
    int height;
    bool bold, italic;
  };
  const Font fonts[] = {{"VERDANA", -12, false, false}, {"VERDANA", -12, true, false}, {"VERDANA", -12, false, true},
                        {"VERDANA", -40, false, false}, {"VERDANA", 16, false, false}, {"COURIER", -12, false, false},
                        {"ARIAL", -40, true, true}};
  const QString texts[] = {QStringLiteral("Igq1"), QStringLiteral("96.3"), QStringLiteral("WWW iii"), QString()};
  TBitmap32 b(200, 50);
  std::vector<std::pair<const Font*, const QString*>> order;
  for (int round = 0; round < 2; ++round)
    for (const Font& f : fonts)
      for (const QString& t : texts) order.emplace_back(&f, &t);
  std::reverse(order.begin() + int(order.size() / 2), order.end());
  for (const auto& [f, t] : order) {
    TFont32 font;
    font.Name = QLatin1String(f->name);
    font.Height = f->height;
    font.Bold = f->bold;
    font.Italic = f->italic;
    const QFontMetrics fm(font.ToQFont(), &b.Image());
    const TSize expected{fm.horizontalAdvance(*t), fm.height()};
    b.Font = font;
    EXPECT_EQ(b.TextExtent(*t), expected)
        << f->name << ' ' << f->height << ' ' << f->bold << f->italic << ' ' << t->toStdString();
    TCanvas32 c(b);
    c.Font = font;
    EXPECT_EQ(c.TextExtent(*t), expected) << f->name << ' ' << f->height << ' ' << t->toStdString();
  }
}

TEST(PaintCanvas, RotatedTextReadsUpwardsFromItsCorner) {
  TBitmap32 b(100, 200);
  b.Clear(0xFFFFFFFFu);
  {
    TCanvas32 c(b);
    c.Font.Height = -16;
    c.TextoutRotated(40, 150, -90, QStringLiteral("Level dB"));
  }
  const auto [top, bottom, left, right] = InkBox(b);
  ASSERT_GE(bottom, 0);
  EXPECT_LE(bottom, 150);
  EXPECT_GT(bottom - top, 2 * (right - left)) << "taller than wide";
  EXPECT_GE(left, 40);
  EXPECT_LE(right, 40 + 20);
}

TEST(PaintCanvas, TextRectCentresCutsAndBreaks) {
  TBitmap32 b(300, 200);
  b.Clear(0xFFFFFFFFu);
  b.Font.Height = -12;
  const TRect r{0, 0, 60, 20};
  const TSize wide = b.TextExtent(QStringLiteral("A much too long caption & more"));
  ASSERT_GT(wide.cx, 60);
  // Word-wrapped measuring: narrower than the box, several lines.
  const TRect calc =
      b.CalcTextRect({10, 10, 110, 10}, tfWordBreak, QStringLiteral("one two three four five six seven"));
  EXPECT_EQ(calc.Left, 10);
  EXPECT_LE(calc.Width(), 100);
  EXPECT_GE(calc.Height(), 3 * b.TextHeight(QStringLiteral("x")));
  // An ampersand is a character: "&&" is twice as wide as "&".
  EXPECT_GT(b.TextWidth(QStringLiteral("&&")), b.TextWidth(QStringLiteral("&")));
  // An ellipsis keeps a too long single line inside its box.
  b.TextRect(r, tfCenter | tfVCenter | tfSingleLine | tfEndEllipsis, QStringLiteral("A much too long caption & more"));
  for (int y = 0; y < 40; ++y)
    for (int x = 60; x < 300; ++x) ASSERT_EQ(b.PixelS(x, y), 0xFFFFFFFFu) << x << "," << y;
}

// A box exactly as wide as the measured text (as controls are sized) shows the whole text: the
// ellipsis flag changes nothing then, whatever the font size.
TEST(PaintCanvas, TextAsWideAsItsBoxIsNeverCut) {
  const QString texts[] = {QStringLiteral("Previous marked entry"), QStringLiteral("http://127.0.0.1:8080"),
                           QStringLiteral("LEQ of the whole measurement"), QStringLiteral("Vorherige Überschreitung"),
                           QStringLiteral("Settings CSV Export")};
  for (int height : {-11, -12, -13, -14, -17, -18, -20}) {
    for (const QString& t : texts) {
      TBitmap32 cut(400, 40), whole(400, 40);
      for (TBitmap32* b : {&cut, &whole}) {
        b->Clear(0xFFFFFFFFu);
        b->Font.Name = QStringLiteral("VERDANA");
        b->Font.Height = height;
      }
      const TRect r{5, 5, 5 + cut.TextWidth(t), 35};
      cut.TextRect(r, tfSingleLine | tfVCenter | tfEndEllipsis, t);
      whole.TextRect(r, tfSingleLine | tfVCenter, t);
      EXPECT_EQ(cut.Image(), whole.Image()) << t.toStdString() << " at " << height;
    }
  }
}

TEST(PaintCanvas, DrawsOnAPdfPage) {
  QTemporaryDir dir;
  const QString fn = dir.filePath(QStringLiteral("page.pdf"));
  {
    QPdfWriter w(fn);
    w.setResolution(300);
    QPainter p(&w);
    auto c = CreateCanvas32(p);
    c->Font.Height = -40;
    c->Textout(100, 100, QStringLiteral("Level over time"));
    DrawSample(*c);
  }
  QFile f(fn);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray data = f.readAll();
  EXPECT_TRUE(data.startsWith("%PDF-"));
  EXPECT_GT(data.size(), 1000);
}

TEST(PaintBox32, BufferFollowsTheWidgetAndIsPaintedOnDemand) {
  TPaintBox32 pb;
  pb.resize(40, 30);
  int calls = 0;
  pb.OnPaintBuffer = [&](TPaintBox32& box) {
    ++calls;
    box.Buffer().Clear(0xFF00FF00u);
  };
  TBitmap32& buf = pb.PrepareBuffer();
  EXPECT_EQ(buf.Width(), 40);
  EXPECT_EQ(buf.Height(), 30);
  EXPECT_EQ(calls, 1);
  pb.PrepareBuffer();
  EXPECT_EQ(calls, 1);  // still valid
  pb.Invalidate();
  pb.PrepareBuffer();
  EXPECT_EQ(calls, 2);
  const QImage shot = pb.grab().toImage();
  EXPECT_EQ(shot.pixel(20, 15), 0xFF00FF00u);
}

TEST(PaintBox32, CopiesOnlyTheExposedRegionAsItStands) {
  // The buffer's pixels reach the target unchanged where the window is exposed, and nothing else
  // is touched: the target keeps its own pixels outside the region.
  TPaintBox32 pb;
  pb.resize(60, 40);
  pb.OnPaintBuffer = [](TPaintBox32& box) {
    TBitmap32& b = box.Buffer();
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) b.SetPixelS(x, y, 0xFF000000u | TColor32(x * 4 << 16 | y * 6 << 8 | 0x33));
  };
  QImage target(60, 40, QImage::Format_ARGB32_Premultiplied);
  target.fill(0xFF123456u);
  const QRegion exposed = QRegion(5, 4, 20, 10) + QRegion(40, 20, 12, 15);
  // The region keeps its place: render() puts the region's top-left corner at the offset.
  pb.render(&target, exposed.boundingRect().topLeft(), exposed);
  const TBitmap32& b = pb.Buffer();
  int inside = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      if (exposed.contains(QPoint(x, y))) {
        ++inside;
        ASSERT_EQ(target.pixel(x, y), b.PixelS(x, y)) << x << "," << y;
      } else {
        ++outside;
        ASSERT_EQ(target.pixel(x, y), 0xFF123456u) << x << "," << y;
      }
    }
  EXPECT_EQ(inside, 20 * 10 + 12 * 15);
  EXPECT_GT(outside, 0);
}
