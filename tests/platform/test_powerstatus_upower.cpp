// The power status read from UPower: a mock UPower (python-dbusmock's template) on a private bus
// that stands in for the system bus of this test program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "platform/uSystemPowerStatus.h"
#include "support/PrivateBus.h"

using namespace vx;

using test::WaitFor;

TEST(PowerStatusUPower, OnBatteryAndTheDisplayDevice) {
  test::PrivateBus priv(QStringLiteral("upower"), QStringLiteral("org.freedesktop.UPower"),
                        {QStringLiteral("-p"), QStringLiteral("{\"OnBattery\": true}")});
  ASSERT_TRUE(priv.Error().isEmpty()) << priv.Error().toStdString();
  // The program's system bus is the private one from here on.
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", priv.Address().toUtf8());
  QDBusConnection bus = QDBusConnection::systemBus();
  ASSERT_TRUE(bus.isConnected());
  ASSERT_TRUE(
      WaitFor([&] { return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.UPower")); }, 20000))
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
}
