// The password prompt and the measurement object's questions answered by the program's dialogs:
// a real enciphered file opened through the prompt, a wrong password answered through the
// message dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include "common/uMainStrings.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "data/uDaten.h"
#include "data/widgets/uAskPW.h"
#include "data/widgets/uDatenQuestionsUi.h"
#include "platform/widgets/uPaintBox32.h"

using namespace vx;

namespace {

template <class Dialog>
void WhenShown(std::function<void(Dialog&)> action) {
  QTimer::singleShot(0, [action] {
    auto* dlg = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    action(*dlg);
  });
}

void TypeInto(QWidget* w, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
  }
}

void PressKey(QWidget* w, int key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
}

struct QuestionsGuard {
  ~QuestionsGuard() { TDaten::SetDefaultQuestions(nullptr); }
};

}  // namespace

TEST(AskPW, FieldHidesOrShowsThePasswordAndEnterConfirms) {
  TAskPW dlg;
  EXPECT_EQ(dlg.windowTitle(), GetUiText(998));
  TypeInto(dlg.edPW, QStringLiteral("se&cret"));
  EXPECT_EQ(dlg.GetPW(), QStringLiteral("se&cret"));
  EXPECT_EQ(dlg.edPW->displayText(), QString(7, QChar(0x2022)));
  dlg.ToggleShowPassword();
  EXPECT_TRUE(dlg.ShowsPassword());
  EXPECT_EQ(dlg.edPW->displayText(), QStringLiteral("se&cret"));
  dlg.ToggleShowPassword();
  EXPECT_EQ(dlg.edPW->displayText(), QString(7, QChar(0x2022)));
  // Escape in the field neither types nor closes; Enter confirms.
  dlg.show();
  PressKey(dlg.edPW, Qt::Key_Escape, QString(QChar(27)));
  EXPECT_TRUE(dlg.isVisible());
  PressKey(dlg.edPW, Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.GetPW(), QStringLiteral("se&cret"));
}

TEST(AskPW, LayoutFollowsTheScaleAndTheFileName) {
  QTemporaryDir tmp;
  const QString fn = tmp.filePath(QStringLiteral("concert.vxm"));
  TAskPW dlg;
  dlg.ApplyScale(1.0);
  dlg.SetFileName(tmp.filePath(QStringLiteral("missing.vxm")));  // no such file: ignored
  const int m = 16;
  EXPECT_EQ(dlg.pbInfo->geometry().topLeft(), QPoint(m, m));
  EXPECT_EQ(dlg.pbInfo->width(), dlg.width() - 2 * m);
  EXPECT_EQ(dlg.edPW->x(), m);
  EXPECT_EQ(dlg.edPW->width(), (dlg.width() - 3 * m) / 2);
  EXPECT_EQ(dlg.pbCheckUsePW->x(), m + dlg.edPW->width() + m);
  EXPECT_EQ(dlg.pbCheckUsePW->height(), dlg.edPW->height());
  EXPECT_EQ(dlg.pbOk->geometry().right() + 1, dlg.width() - m);
  EXPECT_EQ(dlg.height(), dlg.pbOk->geometry().bottom() + 1 + m);
  const int w96 = dlg.width();
  dlg.ApplyScale(1.5);
  EXPECT_EQ(dlg.width(), w96 * 3 / 2);
  EXPECT_EQ(dlg.pbOk->height(), 50);
}

TEST(DatenQuestionsUi, EncipheredFileOpensThroughThePromptAfterAWrongPassword) {
  QuestionsGuard guard;
  InstallDatenQuestionsUi();
  QTemporaryDir tmp;
  const QString fn = tmp.filePath(QStringLiteral("Enciphered.vxm"));
  {
    TDaten d;
    d.SetVeranstaltung(QStringLiteral("Open air"));
    ASSERT_TRUE(d.SaveToFile(fn, QStringLiteral("pass-word")));
  }
  int prompts = 0, messages = 0;
  // First prompt: a wrong password; message 999 names the file, Repeat; second prompt: right.
  std::function<void()> step;
  step = [&] {
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* pw = dynamic_cast<TAskPW*>(modal)) {
        ++prompts;
        EXPECT_NE(pw->findChild<QLineEdit*>(), nullptr);
        pw->edPW->setText(prompts == 1 ? QStringLiteral("wrong") : QStringLiteral("pass-word"));
        pw->accept();
      } else if (auto* msg = dynamic_cast<TTMessage*>(modal)) {
        ++messages;
        EXPECT_TRUE(msg->Text().contains(QStringLiteral("Enciphered.vxm")));
        EXPECT_EQ(msg->HeaderText(), GetUiText(998));
        EXPECT_FALSE(msg->Button(1)->isVisibleTo(msg));
        msg->ClickButton(2);  // Repeat
      } else {
        step();  // not shown yet
        return;
      }
      if (prompts < 2) step();
    });
  };
  step();
  TDaten d;
  EXPECT_EQ(d.LoadFromFile(fn, kLoadAll), kLoadOk);
  EXPECT_EQ(prompts, 2);
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(d.GetVeranstaltung(), QStringLiteral("Open air"));
}

TEST(DatenQuestionsUi, CancelAndMessageAnswers) {
  TDatenQuestionsUi q;
  QTemporaryDir tmp;
  WhenShown<TAskPW>([](TAskPW& dlg) { dlg.reject(); });
  EXPECT_FALSE(q.AskPassword(tmp.filePath(QStringLiteral("x.vxm"))).has_value());
  struct {
    int button;
    bool repeat;
  } repeats[] = {{0, false}, {2, true}, {3, false}};
  for (auto r : repeats) {
    WhenShown<TTMessage>([b = r.button](TTMessage& m) { m.ClickButton(b); });
    EXPECT_EQ(q.ConfirmRepeatPassword(QStringLiteral("/a/b/file.vxm"), 1), r.repeat) << r.button;
  }
  WhenShown<TTMessage>([](TTMessage& m) {
    EXPECT_EQ(m.HeaderText(), GetUiText(101));
    EXPECT_TRUE(m.Text().contains(QStringLiteral("/a/b/old.vxm")));
    m.ClickButton(0);  // Save is the left button
  });
  EXPECT_TRUE(q.AskSaveUpdatedFile(QStringLiteral("/a/b/old.vxm")));
  WhenShown<TTMessage>([](TTMessage& m) {
    EXPECT_EQ(m.HeaderText(), QStringLiteral("bad.vxm"));
    m.ClickButton(2);  // Cancel
  });
  EXPECT_FALSE(q.AskResetInvalidFile(QStringLiteral("/a/b/bad.vxm")));
}
