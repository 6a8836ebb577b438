#include "platform/uGlyphText.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace vx {

namespace {

// The pictures of one font in one colour at one resolution.
struct TGlyphFont {
  // A character's picture and where its top-left corner lies from the pen position (whole
  // pixels); no picture for a character without ink.
  struct TGlyph {
    QImage pixels;
    int left = 0, top = 0;
  };
  static constexpr int kPhases = 4;  // pen positions per pixel, across and down
  static constexpr qsizetype kGlyphs = 2048;
  TFont32 font;
  int dpmX = 0, dpmY = 0;
  QFont qfont;
  QImage device;  // a small image of the resolution, for the metrics
  qreal ascent = 0;
  QHash<char16_t, qreal> advances;
  QHash<quint32, TGlyph> glyphs;  // character << 4 | phase across << 2 | phase down

  TGlyphFont(const TFont32& f, const QImage& image)
      : font(f),
        dpmX(image.dotsPerMeterX()),
        dpmY(image.dotsPerMeterY()),
        qfont(f.ToQFont()),
        device(1, 1, QImage::Format_ARGB32_Premultiplied) {
    device.setDotsPerMeterX(dpmX);
    device.setDotsPerMeterY(dpmY);
    ascent = QFontMetricsF(qfont, &device).ascent();
  }
  bool Matches(const TFont32& f, const QImage& image) const {
    return font == f && dpmX == image.dotsPerMeterX() && dpmY == image.dotsPerMeterY();
  }
  qreal Advance(char16_t c) {
    if (const auto it = advances.constFind(c); it != advances.constEnd()) return *it;
    const qreal a = QFontMetricsF(qfont, &device).horizontalAdvance(QChar(c));
    advances.insert(c, a);
    return a;
  }
  // The picture of c with the pen at (phaseX, phaseY) quarters of a pixel, drawn on first use.
  const TGlyph& Glyph(char16_t c, int phaseX, int phaseY, TGlyphCounts& counts) {
    const quint32 key = quint32(c) << 4 | quint32(phaseX) << 2 | quint32(phaseY);
    if (const auto it = glyphs.constFind(key); it != glyphs.constEnd()) return *it;
    if (glyphs.size() >= kGlyphs) glyphs.clear();
    TGlyph g;
    const QString text(QChar{c});
    const QRectF ink = QFontMetricsF(qfont, &device).boundingRect(text);
    if (!ink.isEmpty()) {
      // Two pixels of room on every side for the antialiased edge and the phase.
      g.left = int(std::floor(ink.left())) - 2;
      g.top = int(std::floor(ink.top())) - 2;
      const int w = int(std::ceil(ink.right())) + 3 - g.left, h = int(std::ceil(ink.bottom())) + 3 - g.top;
      g.pixels = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
      g.pixels.setDotsPerMeterX(dpmX);
      g.pixels.setDotsPerMeterY(dpmY);
      g.pixels.fill(0);
      QPainter p(&g.pixels);
      p.setRenderHint(QPainter::TextAntialiasing, true);
      p.setFont(qfont);
      p.setPen(ToQColorWin(font.Color));
      p.drawText(QPointF(double(phaseX) / kPhases - g.left, double(phaseY) / kPhases - g.top), text);
    }
    ++counts.drawn;
    return *glyphs.insert(key, std::move(g));
  }
};

struct TGlyphCache {
  static constexpr size_t kFonts = 8;
  std::vector<std::unique_ptr<TGlyphFont>> fonts;  // the most recently used last
  TGlyphCounts counts;

  TGlyphFont& Font(const TFont32& f, const QImage& image) {
    const auto it = std::find_if(fonts.begin(), fonts.end(), [&](const auto& g) { return g->Matches(f, image); });
    if (it == fonts.end()) {
      if (fonts.size() == kFonts) fonts.erase(fonts.begin());
      fonts.push_back(std::make_unique<TGlyphFont>(f, image));
    } else {
      std::rotate(it, it + 1, fonts.end());
    }
    return *fonts.back();
  }
};

TGlyphCache& Cache() {
  thread_local TGlyphCache cache;
  return cache;
}

// x times a / 255 in each of the four channels.
inline QRgb ByteMul(QRgb x, unsigned a) {
  quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
  t &= 0x00ff00ff00ff00ffULL;
  return QRgb(t) | QRgb(t >> 24);
}

// Lays the premultiplied src over dst at (x, y), clipped to dst.
void BlendOver(QImage& dst, int x, int y, const QImage& src) {
  const int x0 = std::max(0, -x), y0 = std::max(0, -y);
  const int x1 = std::min(src.width(), dst.width() - x), y1 = std::min(src.height(), dst.height() - y);
  for (int sy = y0; sy < y1; ++sy) {
    const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
    QRgb* d = reinterpret_cast<QRgb*>(dst.scanLine(sy + y)) + x;
    for (int sx = x0; sx < x1; ++sx) {
      const QRgb v = s[sx];
      const unsigned a = qAlpha(v);
      if (a == 255)
        d[sx] = v;
      else if (a != 0)
        d[sx] = v + ByteMul(d[sx], 255 - a);
    }
  }
}

// Characters that a line of text shows one by one, each with its own advance.
bool PlainLatin(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x0300; });
}

// A pen position split into whole pixels and quarter-pixel phase.
std::pair<int, int> PixelAndPhase(qreal v) {
  int whole = int(std::floor(v));
  int phase = int(std::lround((v - whole) * TGlyphFont::kPhases));
  if (phase == TGlyphFont::kPhases) ++whole, phase = 0;
  return {whole, phase};
}

}  // namespace

void TextoutGlyphs(TBitmap32& bitmap, int x, int y, const QString& text) {
  if (bitmap.Empty() || text.isEmpty()) return;
  if (!PlainLatin(text)) return bitmap.Textout(x, y, text);
  QImage& image = bitmap.Image();
  TGlyphCache& cache = Cache();
  TGlyphFont& gf = cache.Font(bitmap.Font, image);
  const auto [baseline, phaseY] = PixelAndPhase(y + gf.ascent);
  qreal pen = x;
  for (const QChar ch : text) {
    const auto [left, phaseX] = PixelAndPhase(pen);
    const TGlyphFont::TGlyph& g = gf.Glyph(ch.unicode(), phaseX, phaseY, cache.counts);
    if (!g.pixels.isNull()) BlendOver(image, left + g.left, baseline + g.top, g.pixels);
    ++cache.counts.copied;
    pen += gf.Advance(ch.unicode());
  }
}

TGlyphCounts GlyphCounts() { return Cache().counts; }

}  // namespace vx
