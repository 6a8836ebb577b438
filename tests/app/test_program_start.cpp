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

namespace {

const QString kShots = QStringLiteral(VEXLO_SCREENSHOT_DIR);

// One X server on a free display number (-displayfd), ended by its process id.
class XServer {
 public:
  XServer() {
    fdFile_ = dir_.filePath(QStringLiteral("display"));
    proc_.setProgram(QStringLiteral("bash"));
    proc_.setArguments({QStringLiteral("-c"),
                        QStringLiteral("exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>\"$0\""),
                        fdFile_});
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc_.start();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
      QFile f(fdFile_);
      if (f.open(QIODevice::ReadOnly)) {
        const QByteArray n = f.readAll().trimmed();
        if (!n.isEmpty()) {
          display_ = QStringLiteral(":") + QString::fromLatin1(n);
          return;
        }
      }
      QThread::msleep(20);
    }
  }
  ~XServer() {
    proc_.terminate();
    if (!proc_.waitForFinished(5000)) {
      proc_.kill();
      proc_.waitForFinished(5000);
    }
  }
  const QString& Display() const { return display_; }

 private:
  QTemporaryDir dir_;
  QString fdFile_;
  QString display_;
  QProcess proc_;
};

// The folders and settings store one user of the program has.
struct UserHome {
  QTemporaryDir dir;
  QString Reg() const { return dir.filePath(QStringLiteral("settings.reg")); }
  QProcessEnvironment Env(const QString& display, const QString& lang, const QString& shotPrefix) const {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    const QString run = dir.filePath(QStringLiteral("run"));
    QDir().mkpath(run);
    QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    e.insert(QStringLiteral("VEXLO_REGISTRY_FILE"), Reg());
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "HOME"})
      e.insert(QLatin1String(v), dir.filePath(QLatin1String(v)));
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    e.insert(QStringLiteral("DISPLAY"), display);
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    e.remove(QStringLiteral("LC_ALL"));
    e.remove(QStringLiteral("LC_MESSAGES"));
    e.insert(QStringLiteral("LANG"), lang);
    e.insert(QStringLiteral("VEXLO_AUTOTEST"), QStringLiteral("1"));
    if (!shotPrefix.isEmpty()) e.insert(QStringLiteral("VEXLO_SCREENSHOT"), shotPrefix);
    // Under AddressSanitizer the X keyboard library reads past a string's end in strndup, which
    // the strict string checks report; that check is left to the tests without an X server.
    if (e.contains(QStringLiteral("ASAN_OPTIONS")))
      e.insert(QStringLiteral("ASAN_OPTIONS"),
               e.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
    return e;
  }
  void SetDisplayLayout(int layout) const {
    vx::SetRegistryFile(Reg());
    {
      vx::TRegistry r;
      ASSERT_TRUE(r.OpenKey(QStringLiteral("Software\\Ravo Soft\\Vexlo2026"), true));
      r.WriteInteger(QStringLiteral("DisplayLayout"), layout);
    }
    vx::SetRegistryFile(QString());
  }
  void WriteInts(const std::map<QString, int>& values) const {
    vx::SetRegistryFile(Reg());
    {
      vx::TRegistry r;
      ASSERT_TRUE(r.OpenKey(QStringLiteral("Software\\Ravo Soft\\Vexlo2026"), true));
      for (const auto& [k, v] : values) r.WriteInteger(k, v);
    }
    vx::SetRegistryFile(QString());
  }
  int ReadInt(const QString& name) const {
    vx::SetRegistryFile(Reg());
    int v = -99999;
    {
      vx::TRegistry r;
      if (r.OpenKeyReadOnly(QStringLiteral("Software\\Ravo Soft\\Vexlo2026"))) v = r.ReadInteger(name, v);
    }
    vx::SetRegistryFile(QString());
    return v;
  }
  bool ReadIamRunning() const {
    vx::SetRegistryFile(Reg());
    bool v = true;
    {
      vx::TRegistry r;
      if (r.OpenKeyReadOnly(QStringLiteral("Software\\Ravo Soft\\Vexlo2026")))
        v = r.ReadBool(QStringLiteral("IamRunning"), true);
    }
    vx::SetRegistryFile(QString());
    return v;
  }
};

// The program, with its standard output collected line by line.
class Program {
 public:
  explicit Program(const QProcessEnvironment& env) {
    proc_.setProcessEnvironment(env);
    proc_.setProcessChannelMode(QProcess::SeparateChannels);
    proc_.setReadChannel(QProcess::StandardOutput);
    proc_.start(QStringLiteral(VEXLO_BINARY), {});
  }
  ~Program() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.kill();
      proc_.waitForFinished(5000);
    }
  }
  // Waits for a line starting with `key`; returns the rest of it, or a null string on time-out
  // or when the program ended.
  QString WaitFor(const QString& key, int ms) {
    QElapsedTimer t;
    t.start();
    for (;;) {
      while (proc_.canReadLine()) {
        const QString line = QString::fromUtf8(proc_.readLine()).trimmed();
        lines_ << line;
        if (line.startsWith(key)) return line.mid(key.size()).trimmed();
      }
      if (t.elapsed() > ms || proc_.state() == QProcess::NotRunning) return QString();
      proc_.waitForReadyRead(100);
    }
  }
  bool Ended(int ms) { return proc_.state() == QProcess::NotRunning || proc_.waitForFinished(ms); }
  int ExitCode() const { return proc_.exitStatus() == QProcess::NormalExit ? proc_.exitCode() : -1; }
  void Signal(int sig) { ::kill(static_cast<pid_t>(proc_.processId()), sig); }
  const QStringList& Lines() const { return lines_; }

 private:
  QProcess proc_;
  QStringList lines_;
};

// The catalogue read from its data file, independently of the program's compiled copy.
std::map<int, std::pair<QString, QString>> ReadCatalogue() {
  std::map<int, std::pair<QString, QString>> texts;
  QFile f(QStringLiteral(VEXLO_SOURCE_DIR "/resources/texts/catalogue.tsv"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).chopped(1);
    if (line.startsWith(QLatin1Char('#'))) continue;
    const QStringList cols = line.split(QLatin1Char('\t'));
    if (cols.size() >= 3) texts[cols[0].toInt()] = {cols[1], cols[2]};
  }
  return texts;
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
  p.Signal(SIGTERM);
  ASSERT_TRUE(p.Ended(10000)) << "the program keeps running after SIGTERM";
  EXPECT_EQ(p.ExitCode(), 0);
  EXPECT_TRUE(p.WaitFor(QStringLiteral("VEXLO_FIRST_FRAME"), 10).isNull()) << "the main window was shown";
  EXPECT_FALSE(home.ReadIamRunning());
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
