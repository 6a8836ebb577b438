// The DMX scene editor window: keys, the level bar and the menu reach the model and the live
// scene; pictures in both schemes at 96 and 144 DPI.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSlider>

#include "common/uVxDrawCommon.h"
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
    dlg.Model().SelectChannel(105);  // value 105: the level bar half full
    dlg.SyncControls();
    const QImage shot = dlg.grab().toImage();
    EXPECT_TRUE(shot.save(test::ShotPath(v.Name("dmx_setup"))));
    // The scroll bar in the scheme's colours, down its middle: the track in the input
    // background, the handle in the dimmed text colour, nothing else (no light bar on the
    // dark scheme).
    const QRect bar = dlg.gbPos->geometry();
    int trackPx = 0, handlePx = 0, otherPx = 0;
    for (int y = bar.top(); y <= bar.bottom(); ++y) {
      const QColor c = shot.pixelColor(bar.center().x(), y);
      (c == ToQColorWin(ColInputBack) ? trackPx : c == ToQColorWin(ColTextDisabled) ? handlePx : otherPx)++;
    }
    EXPECT_GT(trackPx, bar.height() / 2) << v.Name("").toStdString();
    EXPECT_GT(handlePx, 10) << v.Name("").toStdString();
    EXPECT_EQ(otherPx, 0) << v.Name("").toStdString();
    dlg.gbPos->setValue(44);
    dlg.RepaintGrid();
    EXPECT_TRUE(dlg.grab().save(test::ShotPath(v.Name("dmx_setup_last_page"))));
  }
}

}  // namespace
}  // namespace vx
