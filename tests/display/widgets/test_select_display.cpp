// The display-value picker window: its list and description painted offscreen, keys and the
// choice posted to the main window, fonts scaled from creation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>

#include <vector>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "display/widgets/uSelectDisplayForm.h"
#include "platform/uRound.h"

using namespace vx;

TEST(SelectDisplayWindow, PaintsKeysAndPostsTheChoice) {
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  for (int ppi : {96, 144}) {
    for (int layout : {0, 1}) {
      SetColorScheme(layout);
      DisplayLayout = layout;
      SetUiLanguage(layout == 0 ? kLangGerman : kLangEnglish);
      QObject mainWindow;
      std::vector<std::intptr_t> got;
      const WindowHandle h = RegisterWindow(&mainWindow, [&](unsigned, std::intptr_t w, std::intptr_t l) {
        if (w == kCmdDisplayChosen) got.push_back(l);
      });
      TSelectDisplay picker(ppi);
      picker.SetMeHa(h);
      picker.resize(ppi == 96 ? 560 : 840, picker.Logic().ClientHeight());
      picker.SetCurrentId(3, 3);
      picker.show();
      QApplication::processEvents();
      EXPECT_LT(picker.Logic().FontHeight(), 0);
      EXPECT_GT(picker.Logic().YStep(), 0);
      TBitmap32& list = picker.pbTop->PrepareBuffer();
      // Row 2 ("Leq percentage") is highlighted over the whole width.
      const int y = 10 + 2 * picker.Logic().YStep() + 1;
      EXPECT_EQ(list.PixelS(list.Width() - 3, y), Col32Highlight);
      EXPECT_EQ(list.PixelS(list.Width() - 3, 10 + 4 * picker.Logic().YStep() + 1), Col32Background);
      TBitmap32& bottom = picker.pbBottom->PrepareBuffer();
      // Window image: list, gap and description with the buttons.
      TBitmap32 shot(list.Width(), list.Height() + 8 + bottom.Height());
      shot.Clear(Col32Background);
      shot.Draw(0, 0, list);
      shot.Draw(0, list.Height() + 8, bottom);
      EXPECT_TRUE(shot.SaveToFile(QStringLiteral("%1/select_display_%2_%3dpi.png")
                                      .arg(QStringLiteral(VEXLO_SCREENSHOT_DIR),
                                           layout == 0 ? QStringLiteral("light_de") : QStringLiteral("dark_en"))
                                      .arg(ppi)));
      QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
      QApplication::sendEvent(&picker, &down);
      EXPECT_EQ(picker.GetCurrentId(), 12);
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(&picker, &enter);
      QApplication::processEvents();
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0], (3 << 16) + 12);
      UnregisterWindow(h);
    }
  }
  SetUiLanguage(kLangEnglish);
}

// The picker sizes itself: its paint boxes ask for no size, and a window shown without a width
// is never mapped by an X server. Shown as the main window shows it (no resize), it is as high
// as its rows and description need and wide enough for the widest row and the buttons.
TEST(SelectDisplayWindow, ShownWithoutAResizeItHasItsOwnSize) {
  for (int ppi : {96, 144}) {
    TSelectDisplay picker(ppi);
    picker.setWindowFlags(Qt::Tool);
    picker.SetCurrentId(2, 1);
    picker.show();
    QApplication::processEvents();
    EXPECT_FALSE(picker.testAttribute(Qt::WA_OutsideWSRange)) << ppi;
    EXPECT_EQ(picker.height(), picker.Logic().ClientHeight()) << ppi;
    EXPECT_GE(picker.width(), Round32(560 * ppi / 96.0)) << ppi;
    // Every row fits: the widest one, bold, with the text's left margin on both sides.
    TBitmap32 measure(4, 4);
    measure.Font.Height = picker.Logic().FontHeight();
    measure.Font.Bold = true;
    for (const TPickerRow& r : kPickerRows_) EXPECT_LE(measure.TextWidth(GetUiText(r.textId)) + 20, picker.width());
    // The buttons (150 design pixels wide at the right) leave the description its 70 % of the width.
    EXPECT_LE(Round32(picker.width() * 0.7), picker.width() - Round32(156 * ppi / 96.0));
  }
}
