// The power status read from UPower: a mock UPower (python-dbusmock's template) on a private bus
// that stands in for the system bus of this test program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/uPowerStatus.h"

using namespace vx;

namespace {

bool WaitUntil(const std::function<bool()>& cond, int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cond();
}

void Stop(QProcess& p) {
  if (p.state() == QProcess::NotRunning) return;
  p.terminate();
  if (!p.waitForFinished(3000)) {
    p.kill();
    p.waitForFinished(3000);
  }
}

}  // namespace

TEST(PowerStatusUPower, OnBatteryAndTheDisplayDevice) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString socket = dir.filePath(QStringLiteral("bus"));
  const QString address = QStringLiteral("unix:path=") + socket;
  QProcess daemon, mock;
  daemon.setProgram(QStringLiteral("dbus-daemon"));
  daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--address=") + address});
  daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  daemon.start();
  ASSERT_TRUE(daemon.waitForStarted(5000)) << "dbus-daemon did not start";
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(socket); }, 10000));
  // The program's system bus is the private one from here on.
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
  mock.setProcessEnvironment(env);
  mock.setProgram(QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                     : QStringLiteral("python3"));
  mock.setArguments({QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                     QStringLiteral("upower"), QStringLiteral("-p"), QStringLiteral("{\"OnBattery\": true}")});
  mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  mock.start();
  ASSERT_TRUE(mock.waitForStarted(5000));
  QDBusConnection bus = QDBusConnection::systemBus();
  ASSERT_TRUE(bus.isConnected());
  ASSERT_TRUE(WaitUntil([&] { return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.UPower")); },
                        20000))
      << "mock UPower did not appear";

  TSystemPowerStatus s;
  ASSERT_TRUE(GetSystemPowerStatus(s));
  EXPECT_EQ(s.ACLineStatus, 0);
  EXPECT_EQ(s.BatteryFlag, 128) << "no battery present yet";

  // A discharging battery at 20 %: low.
  QDBusMessage setup = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.UPower"), QStringLiteral("/org/freedesktop/UPower"),
      QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("SetupDisplayDevice"));
  setup << 2u << 2u << 20.0 << 10.0 << 50.0 << 5.0 << qint64(3600) << qint64(0) << true << QStringLiteral("battery")
        << 1u;
  const QDBusMessage reply = bus.call(setup, QDBus::Block, 5000);
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  ASSERT_TRUE(GetSystemPowerStatus(s));
  EXPECT_EQ(s.ACLineStatus, 0);
  EXPECT_EQ(s.BatteryLifePercent, 20);
  EXPECT_EQ(s.BatteryFlag, 2);
  EXPECT_EQ(s.BatteryLifeTime, 3600u);

  Stop(mock);
  Stop(daemon);
}
