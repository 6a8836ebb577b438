/*
 * Turns keys, clicks and bar positions into a selected channel and new values in one DMX scene,
 * and works out the grid to draw. Init has to succeed first; until then Value gives 0 and SetValue
 * does nothing. Apart from ClearAll, value changes end in SetValue, and the page start moves in
 * steps of one row of 10 channels. The scene is a pointer into TDMXData, which must therefore
 * outlive its use here.
 */
#include "net/uDMXSetupModel.h"

#include <algorithm>
#include <cmath>

#include "common/uMainStrings.h"
#include "platform/uRound.h"

namespace vx {

bool TDMXSetupModel::Init(TDMXData& dmx, int mode) {
  TDmxScene* s = dmx.GetData(mode);
  // The modes are tested as well because GetData also accepts live modes. On failure the model
  // keeps the scene it had.
  if (!s || (mode != 16 && mode != 17 && mode != 18 && mode != 20)) return false;
  outVals_ = s;
  myMode_ = mode;
  // Without this, SelectChannel(0) would take channel 0 as already selected and do nothing if it
  // was selected before.
  selKanal_ = -1;
  disStartPos_ = 0;
  SelectChannel(0);
  return true;
}

QString TDMXSetupModel::Caption() const {
  int name = 899;
  switch (myMode_) {
    case 17: name = 900; break;
    case 18: name = 901; break;
    case 20: name = 892; break;
    default: break;
  }
  return GetUiText(905) + QStringLiteral(": ") + GetUiText(name);
}

QString TDMXSetupModel::HeaderText() const {
  if (selKanal_ < 0) return QString();
  return GetUiText(921).replace(QStringLiteral("%d"), QString::number(selKanal_ + 1));
}

int TDMXSetupModel::Value(int c) const {
  if (!outVals_ || c < 0 || c >= kChannels) return 0;
  return (*outVals_)[static_cast<std::size_t>(c)];
}

bool TDMXSetupModel::SelectChannel(int c) {
  if (c < 0 || c >= kChannels || c == selKanal_) return false;
  // The page then scrolls by whole rows until the channel shows. From start 0, channel 85 moves
  // the start to 10 (channels 10 to 89), and channel 511 moves it to 440, the last page.
  selKanal_ = c;
  while (c > disStartPos_ + kShown - 1) disStartPos_ += 10;
  while (c < disStartPos_ && disStartPos_ > 9) disStartPos_ -= 10;
  return true;
}

void TDMXSetupModel::SetValue(int v) {
  if (!outVals_ || selKanal_ < 0 || v < 0 || v > 255) return;
  (*outVals_)[static_cast<std::size_t>(selKanal_)] = static_cast<std::uint8_t>(v);
}

// Limited before the call, since SetValue ignores values out of range: 250 + 10 becomes 255
// instead of being dropped.
void TDMXSetupModel::StepValue(int step) { SetValue(std::clamp(Value(selKanal_) + step, 0, 255)); }

void TDMXSetupModel::ClearAll() {
  if (outVals_) outVals_->fill(0);
}

bool TDMXSetupModel::SetLevelBarPosition(int pos) {
  const int v = 255 - std::clamp(pos, 0, 255);
  if (selKanal_ < 0 || v == Value(selKanal_)) return false;
  SetValue(v);
  return true;
}

bool TDMXSetupModel::SetPagePosition(int pos) {
  // Only the page moves; the selected channel may end up outside it.
  const int start = std::clamp(pos, 0, kLastStart / 10) * 10;
  if (start == disStartPos_) return false;
  disStartPos_ = start;
  return true;
}

int TDMXSetupModel::ChannelAt(int x, int y, int w, int h) const {
  if (w <= 0 || h <= 0 || x < 0 || y < 0) return -1;
  // In a grid 500 wide, x = 120 gives 2.4 and so column 2. The minimum keeps points at or beyond
  // the far edge in the last column. On the last page the result can exceed 511, which
  // SelectChannel refuses.
  const int col = std::min(kCols - 1, static_cast<int>(std::trunc(static_cast<double>(x) / w * kCols)));
  const int row = std::min(kRows - 1, static_cast<int>(std::trunc(static_cast<double>(y) / h * kRows)));
  return disStartPos_ + row * kCols + col;
}

bool TDMXSetupModel::Key(TDmxKey key, bool shift, bool ctrl, bool alt) {
  const bool arrow = key == TDmxKey::Left || key == TDmxKey::Right || key == TDmxKey::Up || key == TDmxKey::Down;
  // With Alt or with Shift and Ctrl together nothing changes, yet the arrows still count as
  // consumed.
  if (alt || (shift && ctrl) || selKanal_ < 0) return arrow;
  const int c = selKanal_;
  const int unit = ctrl ? 100 : 10;
  switch (key) {
    case TDmxKey::Left:
      // With Shift or Ctrl the selection jumps to the nearest lower multiple of 10 or 100: Shift
      // goes from 37 to 30, then to 20. From 0 the target is negative and SelectChannel refuses
      // it.
      if (!shift && !ctrl)
        SelectChannel(c - 1);
      else
        SelectChannel(c % unit == 0 ? c - unit : c - c % unit);
      return true;
    case TDmxKey::Right:
      if (!shift && !ctrl)
        SelectChannel(c + 1);
      else
        SelectChannel(c - c % unit + unit);
      return true;
    case TDmxKey::Up: StepValue(ctrl ? 100 : shift ? 10 : 1); return true;
    case TDmxKey::Down: StepValue(ctrl ? -100 : shift ? -10 : -1); return true;
    case TDmxKey::C:
      // A step of -255 reaches 0 from any value through the limit in StepValue, as +255 below
      // reaches 255.
      if (!shift && !ctrl) StepValue(-255);
      return false;
    case TDmxKey::F:
      if (!shift && !ctrl) StepValue(255);
      return false;
    default: return false;
  }
}

TDmxGridPlan TDMXSetupModel::Plan(int w, int h) const {
  TDmxGridPlan p;
  const double cw = static_cast<double>(w) / kCols, ch = static_cast<double>(h) / kRows;
  const bool lastPage = disStartPos_ == kLastStart;
  for (int i = 1; i < kCols; ++i) {
    const int x = Round32(i * cw);
    // On the last page the eighth row holds only channels 511 and 512.
    const int bottom = lastPage && i > 2 ? Round32((kRows - 1) * ch) : h;
    p.columnLines.push_back({x, 0, x, bottom});
  }
  for (int j = 1; j < kRows; ++j) {
    const int y = Round32(j * ch);
    p.rowLines.push_back({0, y, w, y});
  }
  for (int row = 0; row < kRows; ++row)
    for (int col = 0; col < kCols; ++col) {
      const int c = disStartPos_ + row * kCols + col;
      // The last page starts at 440, so its bottom row has cells for 510 and 511 only, 72 in all.
      if (c >= kChannels) continue;
      TDmxCell cell;
      // Edges are rounded from the same products as the border lines, so neighbouring cells share
      // an edge without gaps at any size.
      cell.r = {Round32(col * cw), Round32(row * ch), Round32((col + 1) * cw), Round32((row + 1) * ch)};
      cell.channel = c;
      cell.value = Value(c);
      cell.selected = c == selKanal_;
      p.cells.push_back(cell);
    }
  return p;
}

}  // namespace vx
