// The end of the system session reaches the main window's logic from its Linux sources: logind's
// PrepareForShutdown (a mock logind on a private bus this test starts), SIGTERM and SIGHUP. A
// measurement that runs is stopped without a question and text 865 is logged.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include "common/uMainStrings.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/recording_services.h"
#include "platform/uSessionEnd.h"
#include "support/PrivateBus.h"

using namespace vx;
using vx::test::Services;

namespace {

using test::WaitFor;

// The main window's logic with a running measurement's stand-in.
struct Running {
  Services s;
  TVXProMaster m;
  Running() {
    s.Wire(m);
    s.measurement.running = true;
  }
  void Check() {
    EXPECT_EQ(s.measurement.events, QStringList{GetUiText(kTextSessionEndStop)});
    EXPECT_TRUE(s.log.calls.contains("StopMessung(2)"));
    EXPECT_TRUE(m.windowsEnde);
    ASSERT_FALSE(s.log.calls.isEmpty());
    EXPECT_EQ(s.log.calls.back(), "CloseMainWindow");
    // The close request that follows is granted without a question.
    s.view.messages.clear();
    EXPECT_TRUE(m.FormCloseQuery());
    EXPECT_TRUE(s.view.messages.isEmpty());
  }
};

}  // namespace

TEST(SessionEndSignals, TermAndHupEndTheSessionOnce) {
  for (int sig : {SIGTERM, SIGHUP}) {
    Running r;
    QStringList sources;
    TSessionEndWatcher w(
        [&](const QString& src) {
          sources.push_back(src);
          r.m.SystemSessionEnds(src);
        },
        QString());
    ASSERT_TRUE(w.WatchesSignals());
    EXPECT_FALSE(w.WatchesLogind());
    ASSERT_EQ(raise(sig), 0);
    ASSERT_TRUE(WaitFor([&] { return !sources.isEmpty(); }, 5000));
    ASSERT_EQ(raise(sig), 0);  // a second signal changes nothing
    WaitFor([] { return false; }, 50);
    EXPECT_EQ(sources, QStringList{sig == SIGTERM ? "SIGTERM" : "SIGHUP"});
    r.Check();
  }
  // Without a watcher the signals' dispositions are the previous ones again.
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

namespace {

// A private bus (its own dbus-daemon in a temporary folder) with a mock logind on it.
class SessionEndOnMockLogind : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bus.Error().isEmpty()) << bus.Error().toStdString(); }
  // The modes of the inhibitor locks the mock holds ("what:mode").
  QStringList Inhibitors() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
    const QDBusMessage reply = bus.Bus().call(call, QDBus::Block, 5000);
    QStringList out;
    if (reply.type() != QDBusMessage::ReplyMessage) return out;
    const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
      QString what, who, why, mode;
      uint uid = 0, pid = 0;
      arg.beginStructure();
      arg >> what >> who >> why >> mode >> uid >> pid;
      arg.endStructure();
      out.push_back(what + QLatin1Char(':') + mode);
    }
    arg.endArray();
    return out;
  }
  void EmitPrepareForShutdown(bool start) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    call << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForShutdown")
         << QStringLiteral("b") << QVariant::fromValue(QVariantList{QVariant::fromValue(QDBusVariant(start))});
    const QDBusMessage reply = bus.Bus().call(call, QDBus::Block, 5000);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  }

  test::PrivateBus bus{QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1")};
  const QString& address = bus.Address();
};

}  // namespace

TEST_F(SessionEndOnMockLogind, PrepareForShutdownStopsTheMeasurementThenLetsTheShutdownGo) {
  Running r;
  QStringList sources;
  TSessionEndWatcher w(
      [&](const QString& src) {
        sources.push_back(src);
        r.m.SystemSessionEnds(src);
      },
      address);
  ASSERT_TRUE(w.WatchesLogind()) << w.LastError().toStdString();
  EXPECT_GE(w.DelayFd(), 0);
  EXPECT_TRUE(WaitFor([&] { return Inhibitors() == QStringList{"shutdown:delay"}; }, 5000));

  EmitPrepareForShutdown(true);
  ASSERT_TRUE(WaitFor([&] { return !sources.isEmpty(); }, 10000));
  EXPECT_EQ(sources, QStringList{"logind"});
  r.Check();
  // The handlers are done: the delay lock is given back.
  EXPECT_EQ(w.DelayFd(), -1);
  EXPECT_TRUE(WaitFor([&] { return Inhibitors().isEmpty(); }, 5000));

  // A shutdown that is called off: the lock is taken again for the next one.
  EmitPrepareForShutdown(false);
  EXPECT_TRUE(WaitFor([&] { return w.DelayFd() >= 0; }, 10000));
  EXPECT_TRUE(WaitFor([&] { return Inhibitors() == QStringList{"shutdown:delay"}; }, 5000));
}
