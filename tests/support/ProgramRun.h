#pragma once
// The real program run as a person runs it: a private X server, a user with a settings store and
// folders of their own, and the program's process with its test hooks on standard output and
// its command channel on standard input.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <map>

#include "platform/uRegistry.h"
#include "support/NetNamespace.h"

namespace vxtest {

// One X server with one screen of the given size, ended by its process id.
//
// The display number is reserved with the lock file every X server writes and honours,
// /tmp/.X<n>-lock holding the holder's process id. A server that picks its own number
// (-displayfd) writes none and checks only the sockets it can see, and abstract sockets belong
// to one network namespace: servers of tests in different namespaces took the same number and
// replaced and removed each other's socket file in /tmp/.X11-unix, and a program then waited
// forever on a server that was not its own.
class XServer {
 public:
  explicit XServer(const QString& screen = QStringLiteral("1280x800x24")) {
    fdFile_ = dir_.filePath(QStringLiteral("display"));
    const int first = static_cast<int>(::getpid() % 800);
    for (int i = 0; i < 800 && number_ < 0; ++i) {
      const int n = 100 + (first + i) % 800;
      if (!Reserve(n)) continue;
      if (Start(n, screen)) {
        number_ = n;
      } else {
        vx::test::StopByPid(proc_);
        ::unlink(LockPath(n).constData());
      }
    }
  }
  ~XServer() {
    vx::test::StopByPid(proc_);
    if (number_ >= 0) ::unlink(LockPath(number_).constData());
  }
  // ":n", or empty when no server came up.
  QString Display() const { return number_ < 0 ? QString() : QStringLiteral(":%1").arg(number_); }

 private:
  static QByteArray LockPath(int n) { return "/tmp/.X" + QByteArray::number(n) + "-lock"; }
  // Takes display n's lock file, as an X server does: a file whose holder has ended is taken over.
  static bool Reserve(int n) {
    const QByteArray path = LockPath(n);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0444);
      if (fd >= 0) {
        const QByteArray pid = QByteArray::number(static_cast<int>(::getpid())).rightJustified(10, ' ') + '\n';
        const bool written = ::write(fd, pid.constData(), static_cast<size_t>(pid.size())) == pid.size();
        ::close(fd);
        if (!written) ::unlink(path.constData());
        return written;
      }
      if (errno != EEXIST) return false;
      QFile f(QString::fromLatin1(path));
      if (!f.open(QIODevice::ReadOnly)) return false;
      const int holder = f.readAll().trimmed().toInt();
      if (holder <= 0 || ::kill(holder, 0) == 0 || errno != ESRCH) return false;
      ::unlink(path.constData());
    }
    return false;
  }
  // Starts the server on display n; true once it listens (it writes the number to its display
  // file descriptor then), false when it ended first or did not come up within 15 s.
  bool Start(int n, const QString& screen) {
    QFile::remove(fdFile_);
    proc_.setProgram(QStringLiteral("bash"));
    proc_.setArguments({QStringLiteral("-c"),
                        QStringLiteral("exec Xvfb \":$2\" -displayfd 3 -screen 0 \"$1\" -nolisten tcp 3>\"$0\""),
                        fdFile_, screen, QString::number(n)});
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc_.start();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
      QFile f(fdFile_);
      if (f.open(QIODevice::ReadOnly) && !f.readAll().trimmed().isEmpty()) return true;
      if (proc_.waitForFinished(20)) return false;
    }
    return false;
  }
  QTemporaryDir dir_;
  QString fdFile_;
  int number_ = -1;  // the display number, once its server listens
  QProcess proc_;
};

// The folders and settings store one user of the program has.
struct UserHome {
  QTemporaryDir dir;
  QString Reg() const { return dir.filePath(QStringLiteral("settings.reg")); }
  // The program's base folder (default measurement, backups) and the user's folder.
  QString BasePath() const { return dir.filePath(QStringLiteral("XDG_DATA_HOME/Vexlo_2026")); }
  QString UserPath() const { return dir.filePath(QStringLiteral("HOME/Documents/Vexlo_2026")); }
  QProcessEnvironment Env(const QString& display, const QString& lang, const QString& shotPrefix) const {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    const QString run = dir.filePath(QStringLiteral("run"));
    QDir().mkpath(run);
    QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    e.insert(QStringLiteral("VEXLO_REGISTRY_FILE"), Reg());
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "HOME"})
      e.insert(QLatin1String(v), dir.filePath(QLatin1String(v)));
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    // No session bus: left unset, the D-Bus library would start one through dbus-launch on the
    // test's X server for every program, a process outside the test's control that the program
    // waits for while its window is built. The program itself uses only the system bus; a test
    // that needs a session bus sets its own address after this.
    e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
             QStringLiteral("unix:path=") + run + QStringLiteral("/no-bus"));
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
  // Writes into the program's key of the settings store.
  void Write(const std::function<void(vx::TRegistry&)>& f) const {
    vx::SetRegistryFile(Reg());
    {
      vx::TRegistry r;
      EXPECT_TRUE(r.OpenKey(QStringLiteral("Software\\Ravo Soft\\Vexlo2026"), true));
      f(r);
    }
    vx::SetRegistryFile(QString());
  }
  bool ReadBool(const QString& name, bool dflt) const {
    vx::SetRegistryFile(Reg());
    bool v = dflt;
    {
      vx::TRegistry r;
      if (r.OpenKeyReadOnly(QStringLiteral("Software\\Ravo Soft\\Vexlo2026"))) v = r.ReadBool(name, dflt);
    }
    vx::SetRegistryFile(QString());
    return v;
  }
  QString ReadString(const QString& name) const {
    vx::SetRegistryFile(Reg());
    QString v;
    {
      vx::TRegistry r;
      if (r.OpenKeyReadOnly(QStringLiteral("Software\\Ravo Soft\\Vexlo2026"))) v = r.ReadString(name, QString());
    }
    vx::SetRegistryFile(QString());
    return v;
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
  // Reads what the program writes for ms (kept in Lines()), so that its writes never wait for
  // the test.
  void ReadFor(int ms) {
    QElapsedTimer t;
    t.start();
    for (;;) {
      while (proc_.canReadLine()) lines_ << QString::fromUtf8(proc_.readLine()).trimmed();
      const qint64 left = ms - t.elapsed();
      if (left <= 0 || proc_.state() == QProcess::NotRunning) return;
      proc_.waitForReadyRead(static_cast<int>(left));
    }
  }
  bool Ended(int ms) { return proc_.state() == QProcess::NotRunning || proc_.waitForFinished(ms); }
  int ExitCode() const { return proc_.exitStatus() == QProcess::NormalExit ? proc_.exitCode() : -1; }
  // The program's process id (0 once it has ended).
  qint64 Pid() const { return proc_.processId(); }
  // Never to process 0 (the test's own group) once the program has ended.
  void Signal(int sig) {
    if (proc_.processId() > 0) ::kill(static_cast<pid_t>(proc_.processId()), sig);
  }
  // One command line to the program's command channel.
  void Send(const QString& line) {
    proc_.write((line + QLatin1Char('\n')).toUtf8());
    proc_.waitForBytesWritten(1000);
  }
  // Sends a command and waits for its answer, the line starting with `key`; the rest of that line.
  QString Ask(const QString& command, const QString& key, int ms = 5000) {
    Send(command);
    return WaitFor(key, ms);
  }
  const QStringList& Lines() const { return lines_; }
  // What the program wrote to its standard error so far.
  QString ErrorOutput() {
    errors_ += QString::fromUtf8(proc_.readAllStandardError());
    return errors_;
  }
  // What the program wrote to its standard error so far, and, while it runs, every thread's
  // stack as gdb reads it (empty without gdb): what a test prints when the program stays silent.
  QString Diagnosis() {
    QString d = QStringLiteral("standard error:\n") + ErrorOutput();
    if (proc_.state() == QProcess::Running) {
      QProcess gdb;
      gdb.start(QStringLiteral("gdb"),
                {QStringLiteral("-p"), QString::number(proc_.processId()), QStringLiteral("-batch"),
                 QStringLiteral("-ex"), QStringLiteral("thread apply all bt 30")});
      if (gdb.waitForStarted(5000) && gdb.waitForFinished(60000))
        d += QStringLiteral("\nstacks:\n") + QString::fromUtf8(gdb.readAllStandardOutput());
    }
    // The X server the program talks to (a program that waits for its answer stays silent): the
    // test's own server (a child of the test, as this shell is), its state and stack, the sockets
    // that listen on its display (which process holds each), and the processes around it.
    const QString display = proc_.processEnvironment().value(QStringLiteral("DISPLAY"));
    if (display.startsWith(QLatin1Char(':'))) {
      QProcess sh;
      sh.setProcessChannelMode(QProcess::MergedChannels);
      sh.start(QStringLiteral("bash"),
               {QStringLiteral("-c"),
                QStringLiteral("n=${1%%.*}; pid=$(pgrep -P $PPID -x Xvfb | head -1); "
                               "echo \"X server :$n, this test's process $pid\"; "
                               "ps -o pid,stat,wchan:32,etime,args -p \"$pid\"; "
                               "ps -eo pid,ppid,pgid,stat,etime,args | grep -E 'Xvfb|dbus|vexlo' | grep -v grep; "
                               "ls -la /tmp/.X11-unix/; ss -xlp | grep -E 'X11-unix/X$n( |$)'; "
                               "gdb -p \"$pid\" -batch -ex 'bt 20' 2>/dev/null | grep '^#'"),
                QStringLiteral("x"), display.mid(1)});
      if (sh.waitForStarted(5000) && sh.waitForFinished(60000))
        d += QStringLiteral("\nX server:\n") + QString::fromUtf8(sh.readAllStandardOutput());
    }
    return d;
  }

 private:
  QProcess proc_;
  QStringList lines_;
  QString errors_;
};

// Whether the program's window became ready within ms; when not, what the program wrote.
inline ::testing::AssertionResult Ready(Program& p, int ms = 30000) {
  if (!p.WaitFor(QStringLiteral("VEXLO_READY"), ms).isNull()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the window was not ready; the program's output:\n"
                                       << p.Lines().join('\n').toStdString();
}

// The state line of the dialog in front: its class, then its fields ("none" when no dialog is open).
inline QString FrontDialog(Program& p) { return p.Ask(QStringLiteral("modal"), QStringLiteral("VEXLO_MODAL ")); }

// The catalogue read from its data file, independently of the program's compiled copy.
inline std::map<int, std::pair<QString, QString>> ReadCatalogue() {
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

// A user without a valid calibration is told so at start (catalogue text 105, in either language)
// in a message the start-up waits on: answered with its button, as a person does. False when no
// such message came within ms.
inline bool AnswerCalibrationNotice(Program& p, int ms = 60000) {
  if (p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), ms).isNull()) {
    ADD_FAILURE() << "no calibration notice; the program's output:\n"
                  << p.Lines().join('\n').toStdString() << '\n'
                  << p.Diagnosis().toStdString();
    return false;
  }
  const QString text = FrontDialog(p);
  const auto& t = ReadCatalogue().at(105);
  EXPECT_TRUE(text.contains(t.first) || text.contains(t.second)) << text.toStdString();
  p.Send(QStringLiteral("click btnRight"));
  return true;
}

}  // namespace vxtest
