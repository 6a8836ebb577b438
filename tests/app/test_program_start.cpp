// The program as a person starts it: the real binary under a private X server, with a settings
// store and folders of its own. It shows its windows (screenshots in both colour schemes and both
// languages), its menu carries the catalogue's captions, a second start ends at once and brings
// the first forward, a killed instance never blocks the next start, and SIGTERM ends it cleanly.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <map>
#include <memory>

#include "platform/uRegistry.h"
#include "support/ProgramRun.h"

namespace {

using vxtest::AnswerCalibrationNotice;
using vxtest::Program;
using vxtest::ReadCatalogue;
using vxtest::UserHome;
using vxtest::XServer;

const QString kShots = QStringLiteral(VEXLO_SCREENSHOT_DIR);

// The session ends (SIGTERM) while the program waits before its main window: it ends with status
// 0, never shows the main window and leaves no mark of a running measurement.
void ExpectCleanEndBeforeTheWindow(Program& p, const UserHome& home) {
  p.Signal(SIGTERM);
  ASSERT_TRUE(p.Ended(10000)) << "the program keeps running after SIGTERM";
  EXPECT_EQ(p.ExitCode(), 0);
  EXPECT_TRUE(p.WaitFor(QStringLiteral("VEXLO_FIRST_FRAME"), 10).isNull()) << "the main window was shown";
  EXPECT_FALSE(home.ReadIamRunning());
}

}  // namespace

TEST(ProgramStart, ShowsItsWindowsInBothSchemesAndLanguagesAndEndsOnSigterm) {
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  QDir().mkpath(kShots);
  const auto catalogue = ReadCatalogue();
  // The top-level menus and their catalogue ids.
  const std::map<QString, int> menuIds = {{QStringLiteral("Datei1"), 207},     {QStringLiteral("Einstellung1"), 209},
                                          {QStringLiteral("Messung1"), 221},   {QStringLiteral("DIN1590551"), 224},
                                          {QStringLiteral("Protokoll1"), 228}, {QStringLiteral("Info1"), 233}};
  struct Case {
    int layout;
    const char* lang;
    bool german;
  };
  const Case cases[] = {{1, "de_DE.UTF-8", true}, {0, "de_DE.UTF-8", true}, {1, "C", false}, {0, "C", false}};
  for (const Case& c : cases) {
    const QString name = QStringLiteral("start-%1-%2").arg(c.layout == 0 ? "light" : "dark", c.german ? "de" : "en");
    SCOPED_TRACE(name.toStdString());
    UserHome home;
    home.SetDisplayLayout(c.layout);
    const QString prefix = kShots + QLatin1Char('/') + name;
    for (const char* suffix : {"-info.png", "-main.png", "-menu.png"}) QFile::remove(prefix + QLatin1String(suffix));
    Program p(home.Env(x.Display(), QLatin1String(c.lang), prefix));
    ASSERT_TRUE(AnswerCalibrationNotice(p)) << p.Lines().join('\n').toStdString();
    ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_FIRST_FRAME"), 30000).isNull()) << p.Lines().join('\n').toStdString();
    const QString menu = p.WaitFor(QStringLiteral("VEXLO_MENU"), 15000);
    ASSERT_FALSE(menu.isNull());
    ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_READY"), 5000).isNull());
    // The menu captions are the catalogue's texts in the language of the locale.
    int checked = 0;
    for (const QString& item : menu.split(QLatin1Char('|'))) {
      const QString key = item.section(QLatin1Char('='), 0, 0), caption = item.section(QLatin1Char('='), 1);
      auto it = menuIds.find(key);
      if (it == menuIds.end()) continue;
      const auto& t = catalogue.at(it->second);
      EXPECT_EQ(caption, c.german ? t.first : t.second) << key.toStdString();
      ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(menuIds.size())) << menu.toStdString();
    // Give the menu screenshot its time, then end the program as the session end would.
    QThread::msleep(500);
    p.Signal(SIGTERM);
    ASSERT_TRUE(p.Ended(15000));
    EXPECT_EQ(p.ExitCode(), 0);
    EXPECT_FALSE(home.ReadIamRunning()) << "the run marker is cleared by a clean end";
    // The windows were drawn, in the scheme's background.
    const QImage main(prefix + QStringLiteral("-main.png"));
    ASSERT_FALSE(main.isNull());
    EXPECT_TRUE(QFile::exists(prefix + QStringLiteral("-info.png")));
    const QRgb bg = main.pixel(main.width() - 5, main.height() / 2);
    if (c.layout == 1)
      EXPECT_LT(qGray(bg), 60);
    else
      EXPECT_GT(qGray(bg), 160);
  }
}

TEST(ProgramStart, OneInstanceAndAKilledOneNeverBlocks) {
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  UserHome home;
  const QProcessEnvironment env = home.Env(x.Display(), QStringLiteral("C"), QString());
  auto first = std::make_unique<Program>(env);
  ASSERT_TRUE(AnswerCalibrationNotice(*first));
  ASSERT_FALSE(first->WaitFor(QStringLiteral("VEXLO_READY"), 30000).isNull());
  {
    // A second start ends at once with status 0, shows nothing and brings the first forward.
    Program second(env);
    ASSERT_TRUE(second.Ended(15000));
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_TRUE(second.WaitFor(QStringLiteral("VEXLO_FIRST_FRAME"), 10).isNull());
    EXPECT_FALSE(first->WaitFor(QStringLiteral("VEXLO_RAISED"), 5000).isNull());
  }
  // A killed first instance leaves no lock behind.
  first->Signal(SIGKILL);
  ASSERT_TRUE(first->Ended(5000));
  first.reset();
  Program third(env);
  EXPECT_TRUE(AnswerCalibrationNotice(third));
  EXPECT_FALSE(third.WaitFor(QStringLiteral("VEXLO_READY"), 30000).isNull()) << third.Lines().join('\n').toStdString();
  third.Signal(SIGTERM);
  ASSERT_TRUE(third.Ended(15000));
  EXPECT_EQ(third.ExitCode(), 0);
}

TEST(ProgramStart, SessionEndWhileTheWelcomeWindowWaitsEndsCleanly) {
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  UserHome home;
  QProcessEnvironment env = home.Env(x.Display(), QStringLiteral("C"), QString());
  env.insert(QStringLiteral("VEXLO_AUTOTEST"), QStringLiteral("hold"));
  Program p(env);
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_INFO_SHOWN"), 30000).isNull());
  ExpectCleanEndBeforeTheWindow(p, home);
}

TEST(ProgramStart, SessionEndWhileAStartUpQuestionWaitsEndsCleanly) {
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  UserHome home;
  Program p(home.Env(x.Display(), QStringLiteral("C"), QString()));
  // The calibration notice waits for its answer before the main window exists.
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 30000).isNull());
  ExpectCleanEndBeforeTheWindow(p, home);
}

TEST(ProgramStart, WindowStoredOnAScreenThatIsGoneOpensOnTheScreenThatExists) {
  XServer x;  // one screen of 1280 x 800
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  UserHome home;
  home.WriteInts({{QStringLiteral("Left"), 3000},
                  {QStringLiteral("Top"), 1500},
                  {QStringLiteral("Right"), 3800},
                  {QStringLiteral("Bottom"), 2100}});
  Program p(home.Env(x.Display(), QStringLiteral("C"), QString()));
  ASSERT_TRUE(AnswerCalibrationNotice(p));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_READY"), 30000).isNull());
  p.Signal(SIGTERM);
  ASSERT_TRUE(p.Ended(15000));
  // The placement stored at the end is the one the window had: moved onto the screen, its size kept.
  const int left = home.ReadInt(QStringLiteral("Left")), top = home.ReadInt(QStringLiteral("Top"));
  const int right = home.ReadInt(QStringLiteral("Right")), bottom = home.ReadInt(QStringLiteral("Bottom"));
  EXPECT_EQ(right - left, 800);
  EXPECT_EQ(bottom - top, 600);
  EXPECT_GE(left, 0);
  EXPECT_GE(top, 0);
  EXPECT_LE(right, 1280);
  EXPECT_LE(bottom, 800);
}
