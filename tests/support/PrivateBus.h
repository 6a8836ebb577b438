#pragma once
// A private D-Bus daemon in a temporary folder with one python-dbusmock template on it, for tests
// that talk to logind or UPower without touching the machine's buses. Started and stopped by
// process id; both bus variables of the mock point to the private bus. The mock writes the calls
// it receives to MockLog().
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vx::test {

inline bool WaitFor(const std::function<bool()>& pred, int limitMs) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > limitMs) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class PrivateBus {
 public:
  // Starts the bus and the mock of template ("logind", "upower") owning service, with the
  // template's extra arguments (e.g. "-p" and its parameters). Check Error().
  PrivateBus(const QString& templ, const QString& service, const QStringList& extraArgs = {}) {
    if (!dir_.isValid()) {
      Fail("no temporary folder");
      return;
    }
    const QString socket = dir_.filePath(QStringLiteral("bus"));
    address_ = QStringLiteral("unix:path=") + socket;
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                          QStringLiteral("--address=") + address_});
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start();
    if (!daemon_.waitForStarted(5000)) {
      Fail("dbus-daemon did not start");
      return;
    }
    if (!WaitFor([&] { return QFile::exists(socket); }, 10000)) {
      Fail("private bus did not come up");
      return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
    mock_.setProcessEnvironment(env);
    // The system's interpreter carries the dbusmock module.
    mock_.setProgram(QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                       : QStringLiteral("python3"));
    mockLog_ = dir_.filePath(QStringLiteral("mock.log"));
    mock_.setArguments(QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                                   templ, QStringLiteral("--session"), QStringLiteral("-l"), mockLog_} +
                       extraArgs);
    mock_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock_.start();
    if (!mock_.waitForStarted(5000)) {
      Fail("dbusmock did not start");
      return;
    }
    // The socket file appears when the daemon binds it, a moment before it accepts: on a busy
    // machine the first connection can be refused, so it is tried again for a while.
    static int counter = 0;
    QElapsedTimer connecting;
    connecting.start();
    for (;;) {
      connName_ = QStringLiteral("private-bus-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
      bus_.emplace(QDBusConnection::connectToBus(address_, connName_));
      if (bus_->isConnected()) break;
      bus_.reset();
      QDBusConnection::disconnectFromBus(connName_);
      if (connecting.elapsed() > 10000) {
        connName_.clear();
        Fail("cannot connect to the private bus");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!WaitFor([&] { return bus_->interface()->isServiceRegistered(service); }, 20000)) {
      Fail("the mock did not appear on the bus");
      return;
    }
  }
  ~PrivateBus() {
    bus_.reset();
    if (!connName_.isEmpty()) QDBusConnection::disconnectFromBus(connName_);
    Stop(mock_);
    Stop(daemon_);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const QString& Error() const { return error_; }
  const QString& Address() const { return address_; }
  QDBusConnection& Bus() { return *bus_; }
  // The file the mock logs its method calls to.
  const QString& MockLog() const { return mockLog_; }
  // Ends the mock (its service leaves the bus); true once it has ended.
  bool StopMock() { return Stop(mock_); }

 private:
  void Fail(const char* what) { error_ = QString::fromLatin1(what); }
  static bool Stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return true;
    p.terminate();
    if (p.waitForFinished(3000)) return true;
    p.kill();
    return p.waitForFinished(3000);
  }

  QTemporaryDir dir_;
  QString address_, connName_, error_, mockLog_;
  QProcess daemon_, mock_;
  std::optional<QDBusConnection> bus_;
};

// One block lock that the mock logind holds.
struct Inhibitor {
  QString what, who, why, mode;
};

// The block locks the mock logind on bus holds right now.
inline std::vector<Inhibitor> ListInhibitors(QDBusConnection& bus) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  std::vector<Inhibitor> out;
  if (reply.type() != QDBusMessage::ReplyMessage) {
    ADD_FAILURE() << reply.errorMessage().toStdString();
    return out;
  }
  const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
  arg.beginArray();
  while (!arg.atEnd()) {
    Inhibitor i;
    uint uid = 0, pid = 0;
    arg.beginStructure();
    arg >> i.what >> i.who >> i.why >> i.mode >> uid >> pid;
    arg.endStructure();
    out.push_back(i);
  }
  arg.endArray();
  return out;
}

}  // namespace vx::test
