// The shutdown blocker against systemd-logind's interface: a mock logind (python-dbusmock's
// template) on a private bus that this test starts, and the paths without any bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <fcntl.h>
#include <thread>

#include "mainwindow/uBlocker.h"

using namespace vx;

namespace {

struct Inhibitor {
  QString what, who, why, mode;
};

bool WaitUntil(const std::function<bool()>& pred, int limitMs) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > limitMs) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A private bus (its own dbus-daemon in a temporary folder) with a mock logind on it.
class BlockerOnMockLogind : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    const QString socket = dir.filePath(QStringLiteral("bus"));
    address = QStringLiteral("unix:path=") + socket;
    daemon.setProgram(QStringLiteral("dbus-daemon"));
    daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                         QStringLiteral("--address=") + address});
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.start();
    ASSERT_TRUE(daemon.waitForStarted(5000)) << "dbus-daemon did not start";
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(socket); }, 10000)) << "private bus did not come up";

    // The mock talks only to the private bus: both bus addresses of its environment point there.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
    logPath = dir.filePath(QStringLiteral("logind.log"));
    mock.setProcessEnvironment(env);
    // The system's interpreter carries the dbusmock module.
    mock.setProgram(QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                       : QStringLiteral("python3"));
    mock.setArguments({QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                       QStringLiteral("logind"), QStringLiteral("--session"), QStringLiteral("-l"), logPath});
    mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock.start();
    ASSERT_TRUE(mock.waitForStarted(5000)) << "dbusmock did not start";

    connName = QStringLiteral("test-bus-%1").arg(QCoreApplication::applicationPid());
    bus.emplace(QDBusConnection::connectToBus(address, connName));
    ASSERT_TRUE(bus->isConnected()) << bus->lastError().message().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return bus->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")); },
                          20000))
        << "mock logind did not appear on the bus";
  }

  void TearDown() override {
    bus.reset();
    QDBusConnection::disconnectFromBus(connName);
    for (QProcess* p : {&mock, &daemon}) {
      if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(3000)) {
          p->kill();
          p->waitForFinished(3000);
        }
      }
    }
  }

  // The inhibitor locks the mock holds right now.
  std::vector<Inhibitor> ListInhibitors() {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                       QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("ListInhibitors"));
    const QDBusMessage reply = bus->call(call, QDBus::Block, 5000);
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

  QString Log() {
    QFile f(logPath);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  QTemporaryDir dir;
  QString address, logPath, connName;
  QProcess daemon, mock;
  std::optional<QDBusConnection> bus;
};

bool FdIsOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

}  // namespace

TEST_F(BlockerOnMockLogind, BlockTakesAShutdownLockWithTheReasonAndUnblockClosesIt) {
  TBlocker b(*bus);
  ASSERT_TRUE(b.IsAvailable());
  EXPECT_FALSE(b.UnBlock()) << "nothing registered yet";

  ASSERT_TRUE(b.BlockIt(7, QStringLiteral("You're still measuring."))) << b.LastError().toStdString();
  EXPECT_EQ(b.WinLatch(), 7);
  const int fd = b.InhibitFd();
  EXPECT_TRUE(FdIsOpen(fd));

  // The mock recorded the call with its four arguments and holds the lock.
  const QString log = Log();
  EXPECT_TRUE(log.contains(QStringLiteral("Inhibit \"shutdown\" \"Vexlo 2026\" \"You're still measuring.\" \"block\"")))
      << log.toStdString();
  auto held = ListInhibitors();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].what, QStringLiteral("shutdown"));
  EXPECT_EQ(held[0].who, QStringLiteral("Vexlo 2026"));
  EXPECT_EQ(held[0].why, QStringLiteral("You're still measuring."));
  EXPECT_EQ(held[0].mode, QStringLiteral("block"));

  // Unblocking closes our descriptor; logind sees the lock go away.
  EXPECT_TRUE(b.UnBlock());
  EXPECT_EQ(b.InhibitFd(), -1);
  EXPECT_FALSE(b.IsBlocking());
  EXPECT_EQ(b.WinLatch(), 7) << "the window stays remembered";
  EXPECT_TRUE(WaitUntil([&] { return ListInhibitors().empty(); }, 10000));
  // A second unblock has nothing to release.
  EXPECT_FALSE(b.UnBlock());
}

TEST_F(BlockerOnMockLogind, ASecondBlockReplacesTheReasonWithoutAGap) {
  TBlocker b(*bus);
  ASSERT_TRUE(b.BlockIt(3, QStringLiteral("first")));
  ASSERT_TRUE(b.BlockIt(3, QStringLiteral("second")));
  EXPECT_NE(b.InhibitFd(), -1);
  ASSERT_TRUE(WaitUntil([&] { return ListInhibitors().size() == 1; }, 10000));
  EXPECT_EQ(ListInhibitors()[0].why, QStringLiteral("second"));
  b.UnBlock();
  EXPECT_TRUE(WaitUntil([&] { return ListInhibitors().empty(); }, 10000));
}

TEST_F(BlockerOnMockLogind, DestroyingTheBlockerReleasesTheLock) {
  {
    TBlocker b(address);  // its own connection to the bus address
    ASSERT_TRUE(b.IsAvailable());
    ASSERT_TRUE(b.BlockIt(1, QStringLiteral("measuring")));
    ASSERT_EQ(ListInhibitors().size(), 1u);
  }
  EXPECT_TRUE(WaitUntil([&] { return ListInhibitors().empty(); }, 10000));
}

TEST_F(BlockerOnMockLogind, WithoutLogindOnTheBusBlockFailsButRemembersTheWindow) {
  mock.terminate();
  ASSERT_TRUE(mock.waitForFinished(5000));
  ASSERT_TRUE(WaitUntil([&] { return !bus->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")); },
                        10000));
  TBlocker b(*bus);
  ASSERT_TRUE(b.IsAvailable());
  EXPECT_FALSE(b.BlockIt(5, QStringLiteral("measuring")));
  EXPECT_FALSE(b.LastError().isEmpty());
  EXPECT_EQ(b.WinLatch(), 5);
  EXPECT_FALSE(b.IsBlocking());
  EXPECT_FALSE(b.UnBlock());
}

TEST(Blocker, WithoutABusBlockingIsNotAvailable) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString nowhere = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-such-bus"));
  // The default constructor uses the system bus named by the environment; point it nowhere, so
  // that the machine's own bus is never touched.
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", nowhere.toUtf8());
  TBlocker onSystemBus;
  TBlocker atAddress(nowhere);
  for (TBlocker* b : {&onSystemBus, &atAddress}) {
    EXPECT_FALSE(b->IsAvailable());
    EXPECT_FALSE(b->BlockIt(9, QStringLiteral("measuring")));
    EXPECT_EQ(b->WinLatch(), 0);
    EXPECT_FALSE(b->UnBlock());
    EXPECT_FALSE(b->IsBlocking());
  }
}
