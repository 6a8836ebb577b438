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

#include <fcntl.h>
#include <chrono>
#include <thread>

#include "mainwindow/uBlocker.h"
#include "support/PrivateBus.h"

using namespace vx;

namespace {

using test::WaitFor;
using vx::test::Inhibitor;

// A private bus (its own dbus-daemon in a temporary folder) with a mock logind on it.
class BlockerOnMockLogind : public ::testing::Test {
 protected:
  void SetUp() override {
    priv.emplace(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1"));
    ASSERT_TRUE(priv->Error().isEmpty()) << priv->Error().toStdString();
    address = priv->Address();
    bus = &priv->Bus();
  }

  void TearDown() override {
    bus = nullptr;
    priv.reset();
  }

  // The inhibitor locks the mock holds right now.
  std::vector<Inhibitor> ListInhibitors() { return vx::test::ListInhibitors(*bus); }

  QString Log() {
    QFile f(priv->MockLog());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  std::optional<test::PrivateBus> priv;
  QString address;
  QDBusConnection* bus = nullptr;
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
  EXPECT_TRUE(WaitFor([&] { return ListInhibitors().empty(); }, 10000));
  // A second unblock has nothing to release.
  EXPECT_FALSE(b.UnBlock());
}

TEST_F(BlockerOnMockLogind, ASecondBlockReplacesTheReasonWithoutAGap) {
  TBlocker b(*bus);
  ASSERT_TRUE(b.BlockIt(3, QStringLiteral("first")));
  ASSERT_TRUE(b.BlockIt(3, QStringLiteral("second")));
  EXPECT_NE(b.InhibitFd(), -1);
  ASSERT_TRUE(WaitFor([&] { return ListInhibitors().size() == 1; }, 10000));
  EXPECT_EQ(ListInhibitors()[0].why, QStringLiteral("second"));
  b.UnBlock();
  EXPECT_TRUE(WaitFor([&] { return ListInhibitors().empty(); }, 10000));
}

TEST_F(BlockerOnMockLogind, DestroyingTheBlockerReleasesTheLock) {
  {
    TBlocker b(address);  // its own connection to the bus address
    ASSERT_TRUE(b.IsAvailable());
    ASSERT_TRUE(b.BlockIt(1, QStringLiteral("measuring")));
    ASSERT_EQ(ListInhibitors().size(), 1u);
  }
  EXPECT_TRUE(WaitFor([&] { return ListInhibitors().empty(); }, 10000));
}

TEST_F(BlockerOnMockLogind, WithoutLogindOnTheBusBlockFailsButRemembersTheWindow) {
  ASSERT_TRUE(priv->StopMock());
  ASSERT_TRUE(
      WaitFor([&] { return !bus->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")); }, 10000));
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
