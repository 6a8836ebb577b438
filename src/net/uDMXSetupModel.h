#pragma once
// The DMX scene editor's logic without a window: the selected channel and the page shown, value
// steps, the keys, the menu's values and the plan of the 10 x 8 channel grid. It edits the live
// scene of TDMXData through a reference, so every change reaches the Art-Net output at once.
#include <QString>

#include <vector>

#include "net/uDMXData.h"
#include "platform/uGeometry.h"

namespace vx {

enum class TDmxKey { Left, Right, Up, Down, C, F, Other };

struct TDmxCell {
  TRect r;
  int channel = 0;  // index 0..511
  int value = 0;
  bool selected = false;
};

struct TDmxGridPlan {
  std::vector<TDmxCell> cells;     // channels below 512 of the page shown
  std::vector<TRect> columnLines;  // borders 1..9 (x, top, x, bottom)
  std::vector<TRect> rowLines;     // borders 1..7 over the full width
};

class TDMXSetupModel {
 public:
  static constexpr int kCols = 10, kRows = 8, kShown = 80, kChannels = 512, kLastStart = 440;
  static constexpr int kMenuValues[5] = {0, 64, 128, 192, 255};

  // Takes the live scene of an edit mode (16, 17, 18 or 20) and selects channel 0.
  bool Init(TDMXData& dmx, int mode);
  int Mode() const { return myMode_; }
  // The caption: "Configure DMX: " and the scene's name, in the language in use.
  QString Caption() const;
  // The menu's header (shown while a channel is selected): "Channel n".
  QString HeaderText() const;

  // Selects a channel (0..511) and scrolls it into view; false when out of range or already
  // selected.
  bool SelectChannel(int c);
  int Selected() const { return selKanal_; }
  int StartPos() const { return disStartPos_; }
  int Value(int c) const;
  // The selected channel's value changed by step, limited to 0..255.
  void StepValue(int step);
  // A value of the menu (256 and more ignored) for the selected channel.
  void SetValue(int v);
  void ClearAll();
  // The level bar: position 0 is the top (value 255).
  int LevelBarPosition() const { return 255 - Value(selKanal_); }
  // False when the position gives the value the channel already has.
  bool SetLevelBarPosition(int pos);
  // The page bar (0..44): the first channel shown is position x 10. True when it changed.
  bool SetPagePosition(int pos);
  // The channel under a point of a grid of w x h pixels.
  int ChannelAt(int x, int y, int w, int h) const;
  bool Click(int x, int y, int w, int h) { return SelectChannel(ChannelAt(x, y, w, h)); }
  // A key with its modifiers; true when the key is consumed (the arrows).
  bool Key(TDmxKey key, bool shift, bool ctrl, bool alt);

  TDmxGridPlan Plan(int w, int h) const;

 private:
  TDmxScene* outVals_ = nullptr;
  int disStartPos_ = 0;
  int selKanal_ = -1;
  int myMode_ = 16;
};

}  // namespace vx
