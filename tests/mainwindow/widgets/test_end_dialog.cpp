// The end-of-measurement dialog driven as a user would: passwords typed into its fields, Done
// pressed, refusals answered in the message dialog; a whole measurement finished through the
// real dialog writes an enciphered, read-only file. Screenshots in both schemes at 96 and 144 DPI.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <vector>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "mainwindow/control_sim.h"
#include "mainwindow/widgets/uEndOfMeasurementForm.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"
#include "support/Screenshots.h"
#include "support/TempRegistry.h"
#include "support/TzGuard.h"

using namespace vx;
using namespace vxsim;

namespace {

void TypeInto(QWidget* w, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
  }
}

// Answers every message dialog that opens with its right-hand button and keeps its text.
struct MessageAnswerer {
  std::vector<QString> texts;
  std::vector<QString> headers;
  void Arm() {
    QTimer::singleShot(0, [this] {
      auto* m = dynamic_cast<TTMessage*>(QApplication::activeModalWidget());
      if (!m) {
        Arm();  // not shown yet
        return;
      }
      texts.push_back(m->Text());
      headers.push_back(m->HeaderText());
      m->ClickButton(2);
    });
  }
};

struct Posted {
  std::vector<std::pair<int, std::intptr_t>> codes;
  TEndOfMeasurement::TPost Fn() {
    return [this](int code, std::intptr_t arg) { codes.emplace_back(code, arg); };
  }
  int Count(int code) const {
    int n = 0;
    for (const auto& c : codes) n += c.first == code;
    return n;
  }
};

}  // namespace

// Passwords typed twice and Done pressed: a good one is handed on with code 295; one that differs
// in letter case, one too short to encipher with, one below the least length and a missing forced
// one are refused with a message and the dialog stays.
TEST(EndOfMeasurementDialog, DonePassesOrRefusesThePasswordWithAMessage) {
  SetUiLanguage(kLangEnglish);
  struct Case {
    const char* what;
    bool forcePW;
    int pwLength;
    QString pw, pw2;
    bool closes;
    QString messagePart;  // expected in the refusal message
  } cases[] = {
      {"five characters twice", false, 0, "Ab3#e", "Ab3#e", true, ""},
      {"no password at all", false, 0, "", "", true, ""},
      {"repetition differs in case", false, 0, "Secret", "secret", false, "do not match"},
      {"repetition differs", false, 0, "Secret", "Secrex", false, "do not match"},
      {"one character", false, 0, "x", "x", false, "at least 2 characters"},
      {"below the least length", false, 8, "abcde", "abcde", false, "at least 8 characters"},
      {"least length reached", false, 8, "abcdefgh", "abcdefgh", true, ""},
      {"forced and empty", true, 0, "", "", false, "at least 5 characters"},
      {"forced, four characters", true, 0, "abcd", "abcd", false, "at least 5 characters"},
      {"forced, five characters", true, 0, "abcde", "abcde", true, ""},
  };
  for (const Case& c : cases) {
    TMeasurementOptions o;
    o.allowPW = true;
    o.forcePW = c.forcePW;
    o.pwLength = c.pwLength;
    Posted posted;
    TEndOfMeasurement dlg(nullptr, o, posted.Fn());
    dlg.SetForceKal(false);
    dlg.show();
    EXPECT_EQ(dlg.Label1->text(), GetUiText(c.forcePW ? 1005 : 995)) << c.what;
    TypeInto(dlg.edPW, c.pw);
    TypeInto(dlg.edPW2, c.pw2);
    EXPECT_EQ(dlg.edPW->displayText(), QString(c.pw.size(), QChar(0x2022))) << c.what;
    ASSERT_TRUE(dlg.pbDone->isVisible()) << c.what;
    MessageAnswerer answers;
    if (!c.closes) answers.Arm();
    dlg.pbDone->OnAction();  // the Done button pressed
    EXPECT_EQ(posted.Count(295), c.closes ? 1 : 0) << c.what;
    if (c.closes) {
      EXPECT_TRUE(answers.texts.empty()) << c.what;
      EXPECT_EQ(dlg.GetPW(), c.pw) << c.what;
    } else {
      ASSERT_EQ(answers.texts.size(), 1u) << c.what;
      EXPECT_TRUE(answers.texts[0].contains(c.messagePart)) << c.what << ": " << answers.texts[0].toStdString();
      EXPECT_EQ(answers.headers[0], GetUiText(948)) << c.what;
      EXPECT_TRUE(dlg.isVisible()) << c.what;
    }
  }
}

// Enter in the first field moves on; the show-password box unmasks both fields until its timer
// ends; a required check keeps Done hidden until it is done or skipped, skipping asks first, and
// the buttons post the notes and the verification codes.
TEST(EndOfMeasurementDialog, FieldsCheckBoxesAndTheRequiredVerification) {
  SetUiLanguage(kLangEnglish);
  TMeasurementOptions o;
  o.allowPW = true;
  Posted posted;
  TEndOfMeasurement dlg(nullptr, o, posted.Fn());
  dlg.SetForceKal(true);
  dlg.show();
  QApplication::setActiveWindow(&dlg);
  TypeInto(dlg.edPW, QStringLiteral("pa55w"));
  EXPECT_EQ(dlg.edPW->text(), QStringLiteral("pa55w"));
  dlg.ToggleShowPassword();
  EXPECT_EQ(dlg.edPW->displayText(), QStringLiteral("pa55w"));
  EXPECT_TRUE(dlg.tPWShow->isActive());
  EXPECT_EQ(dlg.tPWShow->interval(), 3000);
  dlg.HidePasswordAgain();
  EXPECT_EQ(dlg.edPW->displayText(), QString(5, QChar(0x2022)));
  EXPECT_FALSE(dlg.CshowPW.GetIsSelected());

  EXPECT_FALSE(dlg.pbDone->isVisible());
  EXPECT_TRUE(dlg.pbNoCal->isVisible());
  EXPECT_TRUE(dlg.pbLine->isVisible());
  dlg.pbHints->OnAction();
  dlg.pbKal->OnAction();
  EXPECT_EQ(posted.codes, (std::vector<std::pair<int, std::intptr_t>>{{294, 5}, {296, 0}}));

  // skipped: Done shows; closing asks text 162, "Cancel" keeps the dialog, "Skip Check" closes
  dlg.ToggleNoCal();
  EXPECT_TRUE(dlg.pbDone->isVisible());
  TypeInto(dlg.edPW2, QStringLiteral("pa55w"));
  QTimer::singleShot(0, [] {
    auto* m = dynamic_cast<TTMessage*>(QApplication::activeModalWidget());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Text(), GetUiText(162));
    m->ClickButton(2);  // Cancel
  });
  EXPECT_FALSE(dlg.DoneClicked());
  EXPECT_EQ(posted.Count(295), 0);
  dlg.ToggleNoCal();
  EXPECT_FALSE(dlg.pbDone->isVisible());

  // a real check: 55 dB is not taken, -0.4 dB is; the box can no longer be ticked
  dlg.SetKalDone(46000.5, 55.0);
  EXPECT_FALSE(dlg.pbDone->isVisible());
  dlg.SetKalDone(46000.5, -0.4);
  EXPECT_TRUE(dlg.pbDone->isVisible());
  EXPECT_FALSE(dlg.CheckNoCal.GetIsEnabled());
  dlg.pbKal->OnAction();  // nothing more once the check is done
  EXPECT_EQ(posted.Count(296), 1);
  // Escape does not end the dialog; its close button acts as Done, the window stays until the
  // control releases it
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&dlg, &esc);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(posted.Count(295), 0);
  dlg.close();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(posted.Count(295), 1);
  EXPECT_TRUE(dlg.DoneClicked());
  EXPECT_EQ(posted.Count(295), 2);
  EXPECT_EQ(dlg.GetPW(), QStringLiteral("pa55w"));
}

namespace {

// The simulated program whose end dialog is the real window; its codes reach the control's queue.
class WindowedSim : public ControlSim {
 public:
  using ControlSim::ControlSim;
  std::shared_ptr<IEndOfMeasurementView> ShowEndOfMeasurement(bool needToKal, const TMeasurementOptions& o) override {
    view = ShowEndOfMeasurementDialog(nullptr, needToKal, o,
                                      [this](int code, std::intptr_t arg) { PostCommand(code, arg); });
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<TEndOfMeasurement*>(w); d && d->isVisible()) window = d;
    return view;
  }
  std::shared_ptr<IEndOfMeasurementView> view;
  QPointer<TEndOfMeasurement> window;
};

}  // namespace

// A measurement stopped by the user ends in the real dialog: a five-character password typed
// twice and the read-only box ticked give a file that asks for that password and has no write
// bits; the window is released.
TEST(EndOfMeasurementDialog, FinishesTheMeasurementWithPasswordAndReadOnly) {
  SetUiLanguage(kLangEnglish);
  TzGuard tz("UTC");
  test::TempRegistry reg;
  QTemporaryDir root;
  WindowedSim sim(root.path(), 1777665600000LL + 17000);
  sim.SetSchedule({{0, 88.0}});
  TMeasurementOptions& o = sim.control.Options();
  o.DoFileName = true;
  o.sRecFileName = QDir(sim.user).filePath(QStringLiteral("Locked.vxm"));
  o.allowPW = true;
  o.makeReadOnly = false;
  auto p = UserPreset(60);
  p.endDirect = false;
  sim.control.SetCurrentPreset(p);

  sim.control.StartMeasurement();
  ASSERT_TRUE(sim.control.GetMessungLaeuft());
  sim.RunFor(30);
  sim.control.StopMessung(kStopUser);  // confirmed by the script
  ASSERT_TRUE(sim.control.EndDialogOpen());
  ASSERT_NE(sim.window, nullptr);
  TEndOfMeasurement& dlg = *sim.window;
  EXPECT_FALSE(dlg.GetReadOnly());
  TypeInto(dlg.edPW, QStringLiteral("Qx7!z"));
  TypeInto(dlg.edPW2, QStringLiteral("Qx7!z"));
  dlg.ToggleReadOnly();
  EXPECT_EQ(sim.view->GetReadOnly(), std::optional<bool>(true));
  ASSERT_TRUE(dlg.DoneClicked());
  sim.DispatchAll();
  EXPECT_FALSE(sim.control.IsMeasurementOpen());
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(sim.window, nullptr);  // released

  // the read-only choice reached the options the finish used
  EXPECT_TRUE(sim.control.Options().makeReadOnly);
  const QFileInfo fi(o.sRecFileName);
  EXPECT_FALSE(fi.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
  struct Pw : TDatenQuestions {
    int asked = 0;
    std::optional<QString> AskPassword(const QString&) override {
      ++asked;
      return QStringLiteral("Qx7!z");
    }
  };
  auto q = std::make_shared<Pw>();
  TDaten loaded;
  loaded.SetQuestions(q);
  ASSERT_EQ(loaded.LoadFromFile(o.sRecFileName, kLoadAll), kLoadOk);
  EXPECT_EQ(q->asked, 1);
  QFile::setPermissions(o.sRecFileName, QFile::ReadOwner | QFile::WriteOwner);
}

// Pictures of the dialog in both schemes at 96 and 144 DPI: with the password fields and a
// required check, and after a check was done.
TEST(EndOfMeasurementDialog, Screenshots) {
  SetUiLanguage(kLangEnglish);
  for (const auto& v : test::kShotVariants) {
    test::ApplyShotVariant apply(v);
    const double sf = v.ppi / 96.0;
    for (int done = 0; done < 2; ++done) {
      TMeasurementOptions o;
      o.allowPW = true;
      Posted posted;
      TEndOfMeasurement dlg(nullptr, o, posted.Fn());
      dlg.ApplyScale(sf);
      dlg.SetForceKal(true);
      TypeInto(dlg.edPW, QStringLiteral("abcde"));
      if (done) dlg.SetKalDone(46000.75, 0.3);
      const QImage shot = dlg.grab().toImage();
      const QString name = v.Name(done ? "end_dialog_checked" : "end_dialog");
      EXPECT_TRUE(shot.save(test::ShotPath(name)));
      // the background is the scheme's, the Done button shows only after the check
      EXPECT_EQ(shot.pixel(1, shot.height() / 2) & 0xFFFFFF, Col32Background & 0xFFFFFF) << name.toStdString();
      EXPECT_EQ(dlg.pbDone->isVisibleTo(&dlg), done == 1);
      EXPECT_EQ(dlg.width(), dlg.pbDone->geometry().right() + 1 + Round32(8 * sf));
    }
  }
}
