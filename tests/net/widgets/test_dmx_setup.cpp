// The DMX scene editor window: keys, the level bar and the menu reach the model and the live
// scene; pictures in both schemes at 96 and 144 DPI.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSlider>

#include "net/widgets/uDMXSetup.h"
#include "platform/widgets/uPaintBox32.h"
#include "support/Screenshots.h"

namespace vx {
namespace {

void Press(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, key, mods);
  QCoreApplication::sendEvent(&w, &e);
}

TEST(DMXSetup, KeysBarsAndMenuEditTheLiveScene) {
  TDMXData dmx;
  TDMXSetup dlg;
  ASSERT_TRUE(dlg.Init(dmx, 18));
  TDmxScene& over = *dmx.GetData(2);
  Press(dlg, Qt::Key_F);
  EXPECT_EQ(over[0], 255);
  EXPECT_EQ(dlg.gbDMX->value(), 255);
  Press(dlg, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(dlg.Model().Selected(), 100);
  EXPECT_EQ(dlg.gbPos->value(), 3);  // channel 101 in view: the page starts at 30
  dlg.gbDMX->setValue(40);
  EXPECT_EQ(over[100], 40);
  dlg.ChooseMenuValue(2);
  EXPECT_EQ(over[100], 128);
  EXPECT_EQ(dlg.gbDMX->value(), 128);
  dlg.gbPos->setValue(44);
  EXPECT_EQ(dlg.Model().StartPos(), 440);
}

TEST(DMXSetup, Pictures) {
  for (const test::ShotVariant& v : test::kShotVariants) {
    test::ApplyShotVariant apply(v);
    TDMXData dmx;
    for (int c = 0; c < 512; c += 7)
      (*dmx.GetData(0))[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c % 256);
    TDMXSetup dlg;
    ASSERT_TRUE(dlg.Init(dmx, 16));
    dlg.ApplyScale(v.ppi / 96.0);
    dlg.Model().SelectChannel(23);
    dlg.RepaintGrid();
    EXPECT_TRUE(dlg.grab().save(test::ShotPath(v.Name("dmx_setup"))));
    dlg.gbPos->setValue(44);
    dlg.RepaintGrid();
    EXPECT_TRUE(dlg.grab().save(test::ShotPath(v.Name("dmx_setup_last_page"))));
  }
}

}  // namespace
}  // namespace vx
