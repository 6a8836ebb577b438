// The message dialog, the zoom window, the key filter on an edit field and the full-screen
// switch, shown offscreen and answered by script.
#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStyleOptionViewItem>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "common/uMainStrings.h"
#include "common/uTasteVX.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "common/widgets/uZoomWindow.h"
#include "platform/widgets/uPaintBox32.h"

using namespace vx;

namespace {

// Runs action on the message dialog once it is shown modally.
void WhenMessageShows(std::function<void(TTMessage&)> action) {
  QTimer::singleShot(0, [action] {
    auto* dlg = dynamic_cast<TTMessage*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    action(*dlg);
  });
}

void Click(QWidget* w, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

}  // namespace

TEST(MessageDialog, LayoutAt96Dpi) {
  TTMessage dlg;
  dlg.ApplyScale(1.0);
  dlg.MyMessage(QStringLiteral("Header"), QStringLiteral("Short text"), QStringLiteral("Cancel"), QStringLiteral("-"),
                QStringLiteral("Okay"));
  EXPECT_EQ(dlg.width(), 400);
  EXPECT_EQ(dlg.Header()->geometry(), QRect(1, 1, 398, 22));
  EXPECT_TRUE(dlg.Button(0)->isVisibleTo(&dlg));
  EXPECT_FALSE(dlg.Button(1)->isVisibleTo(&dlg)) << "a one-character caption hides its button";
  EXPECT_TRUE(dlg.Button(2)->isVisibleTo(&dlg));
  EXPECT_EQ(dlg.height(), dlg.Panel()->geometry().bottom() + 1 + 1);
  EXPECT_EQ(dlg.Button(2)->geometry().right() + 1, 398 - 16);
  dlg.ApplyScale(1.5);
  EXPECT_EQ(dlg.width(), 600);
  EXPECT_EQ(dlg.Header()->geometry(), QRect(2, 2, 596, 33));
}

TEST(MessageDialog, ButtonsAndCloseSymbolGiveTheirResults) {
  struct {
    int which;
    int result;
  } cases[] = {{0, 2}, {1, 8}, {2, 4}, {3, 1}};
  for (auto c : cases) {
    WhenMessageShows([w = c.which](TTMessage& dlg) { dlg.ClickButton(w); });
    EXPECT_EQ(ShowMyMessage(QStringLiteral("Text"), QStringLiteral("Head"), QStringLiteral("Left"),
                            QStringLiteral("Centre"), QStringLiteral("Right")),
              c.result)
        << c.which;
  }
  // Real clicks: a painted button and the close square of the header.
  WhenMessageShows([](TTMessage& dlg) { Click(dlg.Button(1), QPoint(10, 10)); });
  EXPECT_EQ(ShowMyMessage(QStringLiteral("Text"), QStringLiteral("Head"), QStringLiteral("Left"),
                          QStringLiteral("Centre"), QStringLiteral("Right")),
            8);
  WhenMessageShows([](TTMessage& dlg) {
    TPaintBox32* h = dlg.Header();
    Click(h, QPoint(h->width() - 5, 5));
  });
  EXPECT_EQ(ShowMyMessageId(999, 998, 0, 0, 0), 1) << "no buttons: only the close symbol ends it";
  WhenMessageShows([](TTMessage& dlg) {
    EXPECT_EQ(dlg.HeaderText(), GetUiText(998));
    EXPECT_FALSE(dlg.Button(0)->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.Button(2)->isVisibleTo(&dlg));
    dlg.reject();  // any other end
  });
  EXPECT_EQ(ShowMyMessageId(999, 998, 0, 0, 0), 1);
}

TEST(MessageDialog, LongCaptionsWidenTheWindow) {
  TTMessage dlg;
  dlg.ApplyScale(1.0);
  const QString longCaption = QStringLiteral("A rather long caption here");
  dlg.MyMessage(QStringLiteral("H"), QStringLiteral("T"), longCaption, longCaption, longCaption);
  EXPECT_GT(dlg.width(), 400);
  for (int i = 0; i < 2; ++i) EXPECT_LE(dlg.Button(i)->geometry().right(), dlg.Button(i + 1)->geometry().left());
}

TEST(ZoomWindow, SizesToTheTextDrawsItLiterallyAndClosesOnClick) {
  SetColorScheme(0);
  TZoomWindow z;
  z.SetScale(1.0);
  z.SetInfoText(QStringLiteral("Word"), QStringLiteral("Info"));
  TBitmap32 probe(1, 1);
  probe.Font.Height = -14;  // Round(-13.75)
  const int lineHeight = probe.CalcTextRect({0, 0, 200, 20}, tfLeft, QStringLiteral("Word")).Height();
  EXPECT_GE(lineHeight, probe.TextHeight(QStringLiteral("Word")));
  EXPECT_EQ(z.ClientSize(), QSize(210, lineHeight + 10));
  EXPECT_EQ(z.windowTitle(), QStringLiteral("Info"));
  // Three lines, "&" drawn as itself: the measured width is that of the longest line with both
  // ampersands, and the surface holds every line.
  const QString text = QStringLiteral("Event: Rock & Roll && more\r\nLocation: Hall\r\nA");
  z.SetInfoText(text, QStringLiteral("Info"));
  const int lineWidth = probe.TextWidth(QStringLiteral("Event: Rock & Roll && more"));
  EXPECT_EQ(z.ClientSize().width(), std::max(200, lineWidth) + 10);
  EXPECT_EQ(z.ClientSize().height(), 3 * lineHeight + 10);
  z.show();
  TBitmap32& buf = z.PaintBox()->PrepareBuffer();
  EXPECT_EQ(buf.PixelS(buf.Width() - 1, buf.Height() - 1), Color32(ColInputBack));
  Click(z.PaintBox(), QPoint(20, 5));
  EXPECT_FALSE(z.isVisible());
}

TEST(KeyFilter, EditFieldSwallowsEnterAndEscapeOnly) {
  QLineEdit edit;
  int enters = 0;
  InstallSuppressEnterEscape(&edit, [&] { ++enters; });
  auto key = [&](int k, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(&edit, &press);
  };
  key(Qt::Key_A, QStringLiteral("a"));
  key(Qt::Key_Return, QStringLiteral("\r"));
  key(Qt::Key_Escape, QString(QChar(27)));
  key(Qt::Key_B, QStringLiteral("b"));
  EXPECT_EQ(edit.text(), QStringLiteral("ab"));
  EXPECT_EQ(enters, 1);
}

TEST(FullScreen, ToggleTwiceReturnsToANormalSizeableWindow) {
  SetFullScreen(true);  // no main window: nothing happens
  QWidget main;
  main.resize(640, 480);
  main.show();
  SetMainForm(&main);
  ToggleFullScreen();
  EXPECT_TRUE(IsFullScreen());
  EXPECT_TRUE(main.windowState() & Qt::WindowMaximized);
  ToggleFullScreen();
  EXPECT_FALSE(IsFullScreen());
  EXPECT_FALSE(main.windowState() & Qt::WindowMaximized);
  EXPECT_TRUE(main.isVisible());
  main.showMaximized();
  SetFullScreen(false);  // leaving full screen always ends in the normal state
  EXPECT_FALSE(main.windowState() & Qt::WindowMaximized);
  SetMainForm(nullptr);
}

TEST(PaintedButton, FamiliesChangeTheTagOnMouseEvents) {
  TVXButton a(nullptr, TVXButton::FamilyA), b(nullptr, TVXButton::FamilyB);
  for (TVXButton* btn : {&a, &b}) btn->resize(110, 33);
  int clicks = 0;
  a.OnAction = [&] { ++clicks; };
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&a, &enter);
  QApplication::sendEvent(&b, &enter);
  EXPECT_EQ(a.Tag, 1);
  EXPECT_EQ(b.Tag, 2);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&a, &press);
  QApplication::sendEvent(&b, &press);
  EXPECT_EQ(a.Tag, 257);
  EXPECT_EQ(b.Tag, 1);
  QMouseEvent outside(QEvent::MouseButtonRelease, QPointF(200, 5), QPointF(200, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&b, &outside);
  EXPECT_EQ(b.Tag, 0);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&a, &release);
  EXPECT_EQ(a.Tag, 1);
  EXPECT_EQ(clicks, 1);
}

TEST(ComboStyle, ItemsFollowSchemeAndScale) {
  for (int scheme : {0, 1}) {
    SetColorScheme(scheme);
    TBitmap32 b(200, 21);
    {
      TCanvas32 c(b);
      c.Font.Height = -14;
      DrawComboItem(c, QStringLiteral("Item"), {0, 0, 200, 21}, true, true);
    }
    EXPECT_EQ(b.PixelS(199, 0), Color32(WinColor(Col32Highlight)));
    EXPECT_EQ(b.PixelS(2, 10), Color32(WinColor(Col32Highlight))) << "text starts at 2 % of the width";
    {
      TCanvas32 c(b);
      c.Font.Height = -14;
      DrawComboItem(c, QStringLiteral("Item"), {0, 0, 200, 21}, false, false);
    }
    EXPECT_EQ(b.PixelS(199, 0), Color32(ColInputBack));
    bool disabledInk = false;
    for (int x = 4; x < 60; ++x)
      for (int y = 0; y < 21; ++y) disabledInk |= b.PixelS(x, y) == Color32(ColInputTextDisabled);
    EXPECT_TRUE(disabledInk);
  }
  SetColorScheme(0);
  for (double scale : {1.0, 1.5}) {
    QComboBox combo;
    combo.addItems({QStringLiteral("one"), QStringLiteral("two")});
    StyleComboBox(scale, &combo);
    EXPECT_EQ(combo.font().pixelSize(), scale == 1.0 ? 14 : 21);  // -13.75 and -20.625
    QStyleOptionViewItem opt;
    EXPECT_EQ(combo.itemDelegate()->sizeHint(opt, combo.model()->index(0, 0)).height(), scale == 1.0 ? 21 : 32);
  }
}

TEST(MemoStyle, ColoursFontAndTextInOneUpdate) {
  SetColorScheme(1);
  QPlainTextEdit memo;
  StyleMemo(&memo, 1.5);
  EXPECT_EQ(memo.palette().color(QPalette::Base), ToQColorWin(ColInputBack));
  EXPECT_EQ(memo.palette().color(QPalette::Text), ToQColorWin(ColInputText));
  EXPECT_EQ(memo.font().pixelSize(), 19);  // -18.5625
  SetMemoText(&memo, QStringLiteral("first line\r\nsecond & third"));
  EXPECT_EQ(memo.document()->blockCount(), 2);
  EXPECT_EQ(memo.document()->findBlockByNumber(1).text(), QStringLiteral("second & third"));
  EXPECT_TRUE(memo.updatesEnabled());
  QLineEdit edit(QStringLiteral("abcde"));
  EXPECT_FALSE(IsTextLongerThanFive(&edit));
  edit.setText(QStringLiteral("abcdef"));
  EXPECT_TRUE(IsTextLongerThanFive(&edit));
  EXPECT_FALSE(IsTextLongerThanFive(static_cast<QLineEdit*>(nullptr)));
  SetColorScheme(0);
}
