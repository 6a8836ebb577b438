/*
 * Works out window sizes, hit areas and reply codes from the caller's numbers; only the serial
 * counter lasts between calls. InfoWindowMetrics supplies the scaled sizes that the layout and hit
 * tests take. InfoButtonValue takes the number InfoButtonAt returns, and PackInfoReply joins a
 * value with a window's serial.
 */
#include "mainwindow/uInfoWindowLayout.h"

#include <algorithm>
#include <atomic>

#include "platform/uRound.h"

namespace vx {

QSize SplashClientSize(int workAreaWidth) {
  const int w = Round32(0.8 * workAreaWidth);
  return QSize(w, Round32(w / 1071.0 * 201.0));
}

TInfoMetrics InfoWindowMetrics(double sf) {
  TInfoMetrics m;
  m.sf = sf;
  m.iconSize = Round32(22 * sf);
  m.bottomHeight = Round32(40 * sf);
  m.rand = Round32(15 * sf);
  m.topHeight = m.iconSize + 1;
  m.fontHeight = Round32(-13 * sf);
  m.scrollWidth = Round32(sf * 20);
  m.minWidth = Round32(sf * 250);
  return m;
}

int InfoTextWidthLimit(const TInfoMetrics& m, int maxWidth, int workAreaWidth) {
  return maxWidth < m.minWidth ? Round32(0.3 * workAreaWidth) : maxWidth;
}

TInfoLayout LayoutInfoWindow(const TInfoMetrics& m, int measuredWidth, int measuredHeight, int lineStep,
                             int workAreaHeight, bool buttonBar) {
  TInfoLayout l;
  l.textWidth = std::max(measuredWidth, m.minWidth);
  l.textHeight = std::max(measuredHeight, 0);
  const int bottom = buttonBar ? m.bottomHeight : 0;
  int h = l.textHeight + m.topHeight + m.rand + bottom;
  const int limit = Round32(0.8 * workAreaHeight);
  int w = 0;
  // Example at scale 1 with a button bar: text 400 x 1000, line step 16, work area height 1000. h
  // is 1078, above the limit of 800, so the window becomes 451 x 800, the text area 737 high and
  // scrollMax 62 - 46 + 1 = 17.
  if (h > limit) {
    l.scroll = true;
    h = limit;
    w = l.textWidth + 2 * m.rand + m.scrollWidth + 1;
  } else {
    w = l.textWidth + 2 * m.rand;
  }
  l.client = QSize(w, h);
  const int areaHeight = std::max(h - m.topHeight - bottom, 0);
  l.mainFull = QRect(0, m.topHeight, l.textWidth + 2 * m.rand, areaHeight);
  if (l.scroll) {
    // QRect::right() is the last column inside, so + 1 puts the bar directly beside the text area.
    l.scrollBar = QRect(l.mainFull.right() + 1, m.topHeight, m.scrollWidth, std::max(areaHeight - m.rand, 0));
    // A line height of 0 (no font yet) gives no scroll range rather than a division by zero.
    l.scrollMax = lineStep > 0 ? l.textHeight / lineStep - areaHeight / lineStep + 1 : 0;
  }
  return l;
}

int InfoButtonAt(const TInfoMetrics& m, int x, int barWidth, int leftCaptionWidth, int rightCaptionWidth) {
  // The left button is tested first and wins where a narrow bar makes both overlap.
  if (leftCaptionWidth > 0 && x >= 0 && x < 2 * m.rand + leftCaptionWidth) return 1;
  if (rightCaptionWidth > 0 && x < barWidth && x >= barWidth - (2 * m.rand + rightCaptionWidth)) return 2;
  return 0;
}

int InfoButtonValue(int button, int valueLeft, int valueRight) {
  // 0 is a valid value to post; only negatives mean nothing.
  const int v = button == 1 ? valueLeft : button == 2 ? valueRight : -1;
  return v < 0 ? -1 : v;
}

bool InfoCloseSquareAt(const TInfoMetrics& m, int x, int barWidth) { return x < barWidth && x >= barWidth - 22 * m.sf; }

std::uint32_t NextInfoWindowSerial() {
  static std::atomic<std::uint32_t> serial{0};
  // 15 bits keep the packed reply non-negative even in 32 bits; serials repeat after 32767
  // windows.
  std::uint32_t s = ++serial & 0x7FFF;
  if (s == 0) s = ++serial & 0x7FFF;  // 0 is never a window's serial
  return s;
}

std::intptr_t PackInfoReply(std::uint32_t serial, int value) {
  // Values are small command codes (at most 16 bits); the serial sits above them.
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(serial & 0x7FFF) << 16) |
                                    (static_cast<std::uint32_t>(value) & 0xFFFF));
}

void UnpackInfoReply(std::intptr_t arg, std::uint32_t& serial, int& value) {
  // Serial 5 with value 300 travels as 0x5012C; a packed -1 would come back as 65535.
  const auto u = static_cast<std::uint32_t>(arg);
  serial = (u >> 16) & 0x7FFF;
  value = static_cast<int>(u & 0xFFFF);
}

}  // namespace vx
