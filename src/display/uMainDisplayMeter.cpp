// The main display's level meter: its scale with the segment frames and labels, the bars' segment
// colours (the picture's key) and the clip warning latched from the levels.
#include "display/uMainDisplay.h"

#include <algorithm>

#include "common/uGr32Neu.h"
#include "common/uMainStrings.h"
#include "common/uVXDraw.h"
#include "common/uVXTools.h"
#include "common/uVxDrawCommon.h"
#include "platform/uRound.h"

namespace vx {

// Clears the bitmap and draws the scale, so lit segments vanish until PaintVuBars runs again.
void TMainDisplay::PaintVuScale(TBitmap32& bmp, const TMainDisplayFrame& f) {
  // The segments are laid out before the empty check, so bars_ is set even when there is nothing
  // to paint on.
  bars_ = BuildVuBars(plan_.vuBarArea, f.channelMode == 3);
  if (bmp.Empty()) return;
  bmp.Clear(Col32Background);
  const TFont32 saved = bmp.Font;
  bmp.Font.Bold = true;
  const int x = Round32(6 * plan_.m.dpiScale) + plan_.vuBarArea.Right;
  const TSize c = ExtentAt(bmp, QStringLiteral("CLIP"), -25, true);
  // The label height is scaled from a trial at 25 to fit the free width and two segment pitches.
  // If CLIP measures 50 by 30, with 75 pixels free and a pitch of 18, the smaller of 1.5 and 1.2
  // gives -30. A failed measurement keeps the previous height.
  if (c.cx > 0 && c.cy > 0)
    vuLabelHeight_ = -static_cast<int>(25 * std::min(double(bmp.Width() - x) / c.cx, 2.0 * bars_.pitch / c.cy));
  bmp.Font.Height = vuLabelHeight_;
  bmp.Font.Color = ColText;
  const int hl = bmp.TextHeight(QStringLiteral("-199"));
  // Starting below zero lets a first label at the very top through.
  int lastBottom = -10;
  for (int i = 0; i < kVuSegments; ++i) {
    const TRect& seg = bars_.bar1[i];
    const QString& label = VuLabels()[i];
    if (label.size() > 1) {
      const int y = Round32(seg.Top + (seg.Height() - hl) / 2.0);
      // A label that would touch the one above is left out. With labels 20 high wanted at 0, 12
      // and 24, the middle one is dropped.
      if (y > lastBottom) {
        bmp.Textout(x, y, label);
        lastBottom = y + hl;
      }
    }
    bmp.FrameRectS(bars_.bar1[i], Col32Frame);
    if (bars_.twoBars) bmp.FrameRectS(bars_.bar2[i], Col32Frame);
  }
  // The channel letters appear only while stopped, one pitch below the last segment, and swap
  // sides with refRight.
  if (bars_.twoBars && !f.running) {
    const TRect& last = bars_.bar1[kVuSegments - 1];
    const QString left = f.refRight ? QStringLiteral("M") : QStringLiteral("R");
    const QString right = f.refRight ? QStringLiteral("R") : QStringLiteral("M");
    const int lh = bmp.TextHeight(left);
    const int y = Round32(last.Bottom + bars_.pitch + (last.Height() - lh) / 2.0);
    bmp.Textout(bars_.bar1[0].Left + (bars_.bar1[0].Width() - bmp.TextWidth(left)) / 2, y, left);
    bmp.Textout(bars_.bar2[0].Left + (bars_.bar2[0].Width() - bmp.TextWidth(right)) / 2, y, right);
  }
  bmp.Font = saved;
}

TMainDisplay::TVuKey TMainDisplay::VuKeyOf(const TMainDisplayFrame& f) const {
  TVuKey k;
  k.running = f.inputRunning;
  k.two = f.channelMode == 3;
  // Without input the levels are not read, so the key stays the same whatever the frame's levels
  // hold.
  if (!k.running) return k;
  double p1, r1, p2, r2;
  VuBarLevels(f.vu, f.refRight, p1, r1, p2, r2);
  k.bar1 = VuSegmentColors(p1, r1, f.vuMarkLevel);
  if (k.two) k.bar2 = VuSegmentColors(p2, r2, f.vuMarkLevel);
  return k;
}

// Feeds the clip warning the same levels as PaintVuBars but draws nothing, so clipping can be
// caught without a repaint.
bool TMainDisplay::LatchClip(const TMainDisplayFrame& f) {
  if (!f.inputRunning) return false;
  double p1, r1, p2, r2;
  VuBarLevels(f.vu, f.refRight, p1, r1, p2, r2);
  return clip_.Update(p1, p2, f.channelMode == 3);
}

bool TMainDisplay::PaintVuBars(TBitmap32& bmp, const TMainDisplayFrame& f) {
  if (bmp.Empty()) return false;
  const bool twoBars = f.channelMode == 3;
  // The layout follows the channel mode even if PaintVuScale has not run since it changed.
  if (bars_.twoBars != twoBars) bars_ = BuildVuBars(plan_.vuBarArea, twoBars);
  // Without a level meter the segments are drawn empty: no bar of an earlier frame stays lit.
  double p1 = 0, r1 = 0, p2 = 0, r2 = 0;
  if (f.inputRunning) VuBarLevels(f.vu, f.refRight, p1, r1, p2, r2);
  // The short circuit keeps the empty levels of a stopped input away from the clip state.
  const bool clipped = f.inputRunning && clip_.Update(p1, p2, twoBars);
  bmp.BeginUpdate();
  for (int bar = 0; bar < (twoBars ? 2 : 1); ++bar) {
    const auto colours = VuSegmentColors(bar == 0 ? p1 : p2, bar == 0 ? r1 : r2, f.vuMarkLevel);
    const auto& rects = bar == 0 ? bars_.bar1 : bars_.bar2;
    for (int i = 0; i < kVuSegments; ++i) {
      switch (colours[i]) {
        case TVuColor::Background: bmp.FillRectS(rects[i], Col32Background); break;
        case TVuColor::Red: bmp.FillRectS(rects[i], Col32Red); break;
        case TVuColor::Yellow: bmp.FillRectS(rects[i], Col32MeterYellow); break;
        case TVuColor::Green: bmp.FillRectS(rects[i], Col32MeterGreen); break;
        case TVuColor::Mark:
          // The background goes first because the next fill is translucent: laid over itself at
          // every paint, it would grow stronger each time.
          bmp.FillRectS(rects[i], Col32Background);
          bmp.FillRectTS(rects[i], SetAlpha(Col32Text, 50));
          break;
        case TVuColor::DimGreen:
          bmp.FillRectS(rects[i], Col32Background);
          bmp.FillRectTS(rects[i], SetAlpha(Col32Green, 60));
          break;
      }
    }
  }
  bmp.EndUpdate();
  return clipped;
}

}  // namespace vx
