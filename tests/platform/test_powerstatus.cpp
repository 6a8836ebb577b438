// The power status read from a power-supply folder made by the test, the watcher that reports its
// changes, and the clock-step watcher's start and stop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <map>
#include <thread>

#include "platform/uPowerStatus.h"
#include "platform/uTimeChange.h"
#include "support/PrivateBus.h"

using namespace vx;

namespace {

// One supply: its folder name and its attribute files.
using Supply = std::map<QString, QString>;

// Rebuilds the whole folder on each call: the old tree goes first, so no supply or attribute
// survives from an earlier state. With an empty map nothing is created again, and root itself is
// then missing. Each value ends in a newline, which the reader has to strip.
void WriteSupplies(const QString& root, const std::map<QString, Supply>& supplies) {
  QDir(root).removeRecursively();
  for (const auto& [name, attrs] : supplies) {
    const QString dir = root + QLatin1Char('/') + name;
    QDir().mkpath(dir);
    for (const auto& [file, value] : attrs) {
      QFile f(dir + QLatin1Char('/') + file);
      // A failed ASSERT returns from this helper only, not from the calling test, and needs the
      // helper to return void.
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write((value + QLatin1Char('\n')).toUtf8());
    }
  }
}

using test::WaitFor;

const Supply kAcOnline{{"type", "Mains"}, {"online", "1"}};
const Supply kAcOffline{{"type", "Mains"}, {"online", "0"}};

// The level defaults to Normal so that a case can test the percentage alone; passing another level
// tests that attribute at a harmless capacity.
Supply Battery(const char* status, int capacity, const char* level = "Normal") {
  return {{"type", "Battery"}, {"status", status}, {"capacity", QString::number(capacity)}, {"capacity_level", level}};
}

}  // namespace

TEST(PowerStatus, ReadFromThePowerSupplyFolder) {
  QTemporaryDir dir;
  const QString root = dir.filePath(QStringLiteral("power_supply"));
  struct Case {
    const char* what;
    std::map<QString, Supply> supplies;
    bool onMains, low, critical;
    int percent;
  };
  // At 3 % and discharging, this battery would raise both warnings if it were counted; the Device
  // scope must keep it out, so percent stays -1.
  Supply mouse = Battery("Discharging", 3);
  mouse["scope"] = QStringLiteral("Device");
  // With the only battery marked absent, the expected result is mains power even though the AC
  // supply reads offline.
  Supply absent = Battery("Discharging", 10);
  absent["present"] = QStringLiteral("0");
  // A percent of -1 means that no battery was counted. The two warnings are separate flags: 4 %
  // sets both, 20 % only low, while the level Critical at 60 % sets critical without low.
  const std::vector<Case> cases{
      {"no supplies at all (a desktop)", {}, true, false, false, -1},
      {"mains only", {{"AC", kAcOnline}}, true, false, false, -1},
      {"on mains, charging", {{"AC", kAcOnline}, {"BAT0", Battery("Charging", 50)}}, true, false, false, 50},
      {"on battery", {{"AC", kAcOffline}, {"BAT0", Battery("Discharging", 80)}}, false, false, false, 80},
      {"on battery, low", {{"AC", kAcOffline}, {"BAT0", Battery("Discharging", 20)}}, false, true, false, 20},
      {"on battery, critical", {{"AC", kAcOffline}, {"BAT0", Battery("Discharging", 4)}}, false, true, true, 4},
      {"level says low", {{"BAT0", Battery("Discharging", 60, "Low")}}, false, true, false, 60},
      {"level says critical", {{"BAT0", Battery("Discharging", 60, "Critical")}}, false, false, true, 60},
      {"full battery, mains offline", {{"AC", kAcOffline}, {"BAT0", Battery("Full", 100)}}, false, false, false, 100},
      {"a mouse's battery is not the computer's", {{"AC", kAcOnline}, {"hid-mouse", mouse}}, true, false, false, -1},
      {"an absent battery does not count", {{"AC", kAcOffline}, {"BAT0", absent}}, true, false, false, -1},
  };
  for (const Case& c : cases) {
    WriteSupplies(root, c.supplies);
    const TPowerStatus st = ReadPowerStatus(root);
    EXPECT_EQ(st.onMains, c.onMains) << c.what;
    EXPECT_EQ(st.batteryLow, c.low) << c.what;
    EXPECT_EQ(st.batteryCritical, c.critical) << c.what;
    EXPECT_EQ(st.percent, c.percent) << c.what;
  }
  EXPECT_TRUE(ReadPowerStatus(dir.filePath(QStringLiteral("missing"))).onMains);
}

TEST(PowerStatus, TheWatcherReportsChangesOnly) {
  QTemporaryDir dir;
  const QString root = dir.filePath(QStringLiteral("power_supply"));
  WriteSupplies(root, {{"AC", kAcOnline}, {"BAT0", Battery("Charging", 90)}});
  int calls = 0;
  // Polls every 10 ms. The state found at the start is the baseline and is not itself reported,
  // hence zero calls after the first wait.
  TPowerWatcher w([&] { ++calls; }, root, 10, false);
  // Nothing changes: nothing reported.
  WaitFor([] { return false; }, 100);
  EXPECT_EQ(calls, 0);
  WriteSupplies(root, {{"AC", kAcOffline}, {"BAT0", Battery("Discharging", 90)}});
  ASSERT_TRUE(WaitFor([&] { return calls == 1; }, 5000));
  EXPECT_FALSE(w.LastStatus().onMains);
  // Only the charge changes here, from 90 to 30, which is enough for a second report and already
  // counts as low.
  WriteSupplies(root, {{"AC", kAcOffline}, {"BAT0", Battery("Discharging", 30)}});
  ASSERT_TRUE(WaitFor([&] { return calls == 2; }, 5000));
  EXPECT_TRUE(w.LastStatus().batteryLow);

  // Without a period it keeps no timer: the owner's tick reads through Check.
  int tickCalls = 0;
  // The first watcher is still alive and sees the next rewrite too, so this one needs a counter of
  // its own.
  TPowerWatcher ticked([&] { ++tickCalls; }, root, 0, false);
  EXPECT_TRUE(ticked.findChildren<QTimer*>().isEmpty());
  WriteSupplies(root, {{"AC", kAcOnline}, {"BAT0", Battery("Charging", 30)}});
  WaitFor([] { return false; }, 50);
  EXPECT_EQ(tickCalls, 0);
  // Check reads and reports before it returns, so the count is tested without running the event
  // loop.
  ticked.Check();
  EXPECT_EQ(tickCalls, 1);
  EXPECT_TRUE(ticked.LastStatus().onMains);
}

TEST(TimeChange, TheWatcherRunsAndStopsWithoutASpuriousReport) {
  // Declared outside the inner block because the callback holds a reference to it and must not
  // outlive it.
  int calls = 0;
  {
    TTimeChangeWatcher w([&] { ++calls; });
    // The watcher may need a moment to start; the short wait after this gives a false report time
    // to show up.
    ASSERT_TRUE(WaitFor([&] { return w.Running(); }, 5000));
    WaitFor([] { return false; }, 50);
    EXPECT_EQ(w.Changes(), 0);
  }
  // Delivers whatever is still queued after the watcher's destruction, so a late callback would be
  // counted below.
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

TEST(PowerStatus, UPowersPropertyChangeTriggersAReadAtOnce) {
  test::PrivateBus bus(QStringLiteral("upower"), QStringLiteral("org.freedesktop.UPower"));
  ASSERT_TRUE(bus.Error().isEmpty()) << bus.Error().toStdString();
  QTemporaryDir dir;
  const QString root = dir.filePath(QStringLiteral("power_supply"));
  WriteSupplies(root, {{"AC", kAcOnline}, {"BAT0", Battery("Charging", 90)}});
  int calls = 0;
  // The folder is read only once an hour here: only UPower's signal can bring the change in time.
  TPowerWatcher w([&] { ++calls; }, root, 3600 * 1000, bus.Address());
  // Checked first, since without the subscription the wait at the end could only time out.
  ASSERT_TRUE(w.ListensToUPower());
  // The files must change before the signal is sent: a read triggered earlier would find the old
  // state, and the next poll is an hour away.
  WriteSupplies(root, {{"AC", kAcOffline}, {"BAT0", Battery("Discharging", 90)}});
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.UPower"), QStringLiteral("/org/freedesktop/UPower"),
      QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("UpdateProperties"));
  // The mock sets the property and emits the change signal.
  call << QStringLiteral("org.freedesktop.UPower") << QVariantMap{{QStringLiteral("OnBattery"), true}};
  const QDBusMessage reply = bus.Bus().call(call, QDBus::Block, 5000);
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  ASSERT_TRUE(WaitFor([&] { return calls == 1; }, 10000));
  EXPECT_FALSE(w.LastStatus().onMains);
}
