#pragma once
// The clock times along the top of a drawn graph as a reader sees them, read from the pixels: the
// first band of rows below a given one that carries ink (the height of the digits), and in it the
// labels, each a group of inked columns whose glyphs lie closer together than 0.4 times the band's
// height (the blank between two characters of one time is narrower, about a fifth of an em, a
// blank that tells two times apart is wider).
// Two times that run into each other ("13:0013:01") read as one label twice as wide as the rest.
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vx::test {

struct TInkLabel {
  int left = 0, right = 0;  // first and last inked column
  int Width() const { return right - left + 1; }
};

struct TAxisLabelInk {
  int top = -1, bottom = -1;  // the band's first and last row; -1 when no ink was found
  std::vector<TInkLabel> labels;
  int BandHeight() const { return top < 0 ? 0 : bottom - top + 1; }
};

// ground: the colour the labels stand on. A pixel is ink when it differs from the ground by more
// than 60 in a channel; near-black pixels (a frame's lines, never a grey label's) are not, and
// columns within two pixels of one are left out.
inline TAxisLabelInk ReadAxisLabelInk(const QImage& image, int fromRow, QRgb ground) {
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  auto ink = [&](int x, int y) {
    const QRgb p = img.pixel(x, y);
    if (std::max({qRed(p), qGreen(p), qBlue(p)}) < 0x50) return false;
    return std::abs(qRed(p) - qRed(ground)) > 60 || std::abs(qGreen(p) - qGreen(ground)) > 60 ||
           std::abs(qBlue(p) - qBlue(ground)) > 60;
  };
  auto dark = [&](int x, int y) {
    const QRgb p = img.pixel(x, y);
    return std::max({qRed(p), qGreen(p), qBlue(p)}) < 0x50;
  };
  TAxisLabelInk out;
  const int W = img.width();
  // Columns with a frame's line in them, over the rows looked at.
  std::vector<bool> skip(W, false);
  const int lastRow = std::min(img.height() - 1, fromRow + img.height() / 3);
  for (int x = 0; x < W; ++x)
    for (int y = fromRow; y <= lastRow; ++y)
      if (dark(x, y)) {
        for (int k = std::max(0, x - 2); k <= std::min(W - 1, x + 2); ++k) skip[k] = true;
        break;
      }
  auto rowInk = [&](int y) {
    for (int x = 0; x < W; ++x)
      if (!skip[x] && ink(x, y)) return true;
    return false;
  };
  for (int y = std::max(0, fromRow); y <= lastRow; ++y) {
    if (rowInk(y)) {
      if (out.top < 0) out.top = y;
      out.bottom = y;
    } else if (out.top >= 0) {
      break;
    }
  }
  if (out.top < 0) return out;
  int lastInk = -1000;
  for (int x = 0; x < W; ++x) {
    if (skip[x]) continue;
    bool any = false;
    for (int y = out.top; y <= out.bottom && !any; ++y) any = ink(x, y);
    if (!any) continue;
    if (!out.labels.empty() && (x - lastInk - 1) * 5 < out.BandHeight() * 2)
      out.labels.back().right = x;
    else
      out.labels.push_back({x, x});
    lastInk = x;
  }
  return out;
}

// What is wrong with the labels read: fewer than two, or one wider than five and a half times the
// band's height ("hh:mm" is under four times as wide as its digits are high, two run together
// near eight times). Specks narrower than the band is high (a dot of a line) are not labels.
inline QString AxisLabelFault(const TAxisLabelInk& ink) {
  const int h = ink.BandHeight();
  int found = 0;
  for (const TInkLabel& l : ink.labels) {
    if (l.Width() < h) continue;
    ++found;
    if (l.Width() * 2 > h * 11)
      return QStringLiteral("label at x %1..%2 is %3 px wide, its digits %4 px high")
          .arg(l.left)
          .arg(l.right)
          .arg(l.Width())
          .arg(h);
  }
  if (found < 2) return QStringLiteral("%1 labels found in rows %2..%3").arg(found).arg(ink.top).arg(ink.bottom);
  return QString();
}

}  // namespace vx::test
