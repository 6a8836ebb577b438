// The DMX scene editor's logic: selection and paging, keys, value steps and menu values on the
// live scene, Cancel through the backup, and the grid plan.
#include <gtest/gtest.h>

#include "common/uMainStrings.h"
#include "net/uDMXSetupModel.h"

namespace vx {
namespace {

TEST(DMXSetupModel, KeysSelectAndStep) {
  TDMXData dmx;
  TDMXSetupModel m;
  EXPECT_FALSE(m.Init(dmx, 3));
  ASSERT_TRUE(m.Init(dmx, 17));
  EXPECT_EQ(m.Selected(), 0);
  EXPECT_EQ(m.Caption(), GetUiText(905) + QStringLiteral(": ") + GetUiText(900));
  struct Case {
    int from;
    TDmxKey key;
    bool shift, ctrl, alt;
    int channel;  // selected afterwards
    bool consumed;
  } cases[] = {
      {5, TDmxKey::Right, false, false, false, 6, true},    {5, TDmxKey::Left, false, false, false, 4, true},
      {0, TDmxKey::Left, false, false, false, 0, true},     {511, TDmxKey::Right, false, false, false, 511, true},
      {15, TDmxKey::Left, true, false, false, 10, true},    {10, TDmxKey::Left, true, false, false, 0, true},
      {15, TDmxKey::Right, true, false, false, 20, true},   {20, TDmxKey::Right, true, false, false, 30, true},
      {450, TDmxKey::Right, false, true, false, 500, true}, {500, TDmxKey::Right, false, true, false, 500, true},
      {150, TDmxKey::Left, false, true, false, 100, true},  {100, TDmxKey::Left, false, true, false, 0, true},
      {50, TDmxKey::Left, false, true, false, 0, true},     {50, TDmxKey::Right, true, true, false, 50, true},
      {50, TDmxKey::Right, false, false, true, 50, true},   {50, TDmxKey::C, false, false, false, 50, false},
  };
  for (const Case& c : cases) {
    m.SelectChannel(c.from);
    EXPECT_EQ(m.Key(c.key, c.shift, c.ctrl, c.alt), c.consumed);
    EXPECT_EQ(m.Selected(), c.channel) << c.from << " key " << static_cast<int>(c.key) << c.shift << c.ctrl << c.alt;
    EXPECT_GE(m.Selected(), m.StartPos());
    EXPECT_LT(m.Selected(), m.StartPos() + 80);
  }
  TDmxScene& warn = *dmx.GetData(1);
  m.SelectChannel(7);
  struct Step {
    TDmxKey key;
    bool shift, ctrl;
    int value;
  } steps[] = {{TDmxKey::F, false, false, 255},   {TDmxKey::Up, false, false, 255},   {TDmxKey::Down, true, false, 245},
               {TDmxKey::Down, false, true, 145}, {TDmxKey::Down, false, false, 144}, {TDmxKey::F, true, false, 144},
               {TDmxKey::C, false, false, 0},     {TDmxKey::Down, false, false, 0},   {TDmxKey::Up, false, true, 100}};
  for (const Step& s : steps) {
    m.Key(s.key, s.shift, s.ctrl, false);
    EXPECT_EQ(warn[7], s.value) << static_cast<int>(s.key);  // the live scene itself
  }
  // The menu's 50 % sets 128 and the level bar (top 255) stands at 127; 256 is ignored.
  m.SetValue(TDMXSetupModel::kMenuValues[2]);
  EXPECT_EQ(warn[7], 128);
  EXPECT_EQ(m.LevelBarPosition(), 127);
  m.SetValue(256);
  EXPECT_EQ(warn[7], 128);
  EXPECT_FALSE(m.SetLevelBarPosition(127));
  EXPECT_TRUE(m.SetLevelBarPosition(0));
  EXPECT_EQ(warn[7], 255);
  EXPECT_EQ(m.HeaderText(), GetUiText(921).replace(QStringLiteral("%d"), QStringLiteral("8")));
}

TEST(DMXSetupModel, PagingGridAndCancel) {
  TDMXData dmx;
  (*dmx.GetData(0))[3] = 9;
  dmx.BackItUp(1);  // as the options page does before the editor opens
  TDMXSetupModel m;
  ASSERT_TRUE(m.Init(dmx, 16));
  // The page bar at its end shows channels 441..512; the cells after 512 stay empty.
  EXPECT_TRUE(m.SetPagePosition(44));
  EXPECT_FALSE(m.SetPagePosition(50));
  EXPECT_EQ(m.StartPos(), 440);
  const TDmxGridPlan last = m.Plan(500, 320);
  ASSERT_EQ(last.cells.size(), 72u);
  EXPECT_EQ(last.cells.back().channel, 511);
  EXPECT_EQ(last.cells.back().r.Top, 280);
  ASSERT_EQ(last.columnLines.size(), 9u);
  EXPECT_EQ(last.columnLines[1].Bottom, 320);  // border 2 runs the full height
  EXPECT_EQ(last.columnLines[2].Bottom, 280);  // border 3 stops above the eighth row
  EXPECT_EQ(m.ChannelAt(499, 319, 500, 320), 519);
  EXPECT_FALSE(m.Click(499, 319, 500, 320));  // no channel 520
  EXPECT_TRUE(m.Click(60, 290, 500, 320));
  EXPECT_EQ(m.Selected(), 511);
  // Selecting scrolls into view; the page follows in steps of ten.
  EXPECT_TRUE(m.SelectChannel(5));
  EXPECT_EQ(m.StartPos(), 0);
  EXPECT_TRUE(m.SelectChannel(95));
  EXPECT_EQ(m.StartPos(), 20);
  const TDmxGridPlan p = m.Plan(500, 320);
  EXPECT_EQ(p.cells.size(), 80u);
  EXPECT_EQ(p.columnLines[5].Bottom, 320);
  EXPECT_EQ(std::count_if(p.cells.begin(), p.cells.end(), [](const TDmxCell& c) { return c.selected; }), 1);
  // Edits, then Cancel: the backup puts the scene back into the same storage.
  m.StepValue(50);
  m.ClearAll();
  EXPECT_EQ((*dmx.GetData(0))[3], 0);
  dmx.RestoreBackUp(1);
  EXPECT_EQ((*dmx.GetData(0))[3], 9);
  EXPECT_EQ((*dmx.GetData(0))[95], 0);
  EXPECT_EQ(m.Value(3), 9);
}

}  // namespace
}  // namespace vx
