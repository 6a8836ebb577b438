#include "platform/uPowerStatus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QVariant>

#include <algorithm>

namespace vx {

namespace {

QString ReadLine(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(f.readLine()).trimmed();
}

bool ReadUPower(TSystemPowerStatus& status) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  const QString service = QStringLiteral("org.freedesktop.UPower");
  if (!bus.interface()->isServiceRegistered(service).value()) return false;
  QDBusInterface up(service, QStringLiteral("/org/freedesktop/UPower"), service, bus);
  up.setTimeout(500);
  const QVariant onBattery = up.property("OnBattery");
  if (!onBattery.isValid()) return false;
  status = TSystemPowerStatus{};
  status.ACLineStatus = onBattery.toBool() ? 0 : 1;
  QDBusInterface dev(service, QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"),
                     QStringLiteral("org.freedesktop.UPower.Device"), bus);
  dev.setTimeout(500);
  const QVariant present = dev.property("IsPresent");
  if (present.isValid() && !present.toBool()) {
    status.BatteryFlag = 128;
  } else if (present.isValid()) {
    const int percent = int(dev.property("Percentage").toDouble() + 0.5);
    const int state = dev.property("State").toInt();  // 1 charging
    status.BatteryLifePercent = std::uint8_t(std::clamp(percent, 0, 100));
    status.BatteryFlag = BatteryFlagForPercent(percent, state == 1);
    const qint64 left = dev.property("TimeToEmpty").toLongLong();
    if (left > 0) status.BatteryLifeTime = std::uint32_t(left);
  }
  return true;
}

}  // namespace

std::uint8_t BatteryFlagForPercent(int percent, bool charging) {
  std::uint8_t flag = 0;
  if (percent > 66) flag = 1;
  else if (percent < 5) flag = 4 | 2;
  else if (percent < 33) flag = 2;
  if (charging) flag |= 8;
  return flag;
}

bool ReadPowerSupplyFolder(const QString& folder, TSystemPowerStatus& status) {
  const QDir dir(folder);
  const QStringList supplies = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  if (supplies.isEmpty()) return false;
  TSystemPowerStatus s;
  bool mains = false, mainsOnline = false, battery = false;
  int capacity = -1;
  bool charging = false;
  for (const QString& name : supplies) {
    const QString base = dir.filePath(name) + QLatin1Char('/');
    const QString type = ReadLine(base + QStringLiteral("type"));
    if (type == QLatin1String("Mains")) {
      mains = true;
      mainsOnline |= ReadLine(base + QStringLiteral("online")) == QLatin1String("1");
    } else if (type == QLatin1String("Battery")) {
      if (ReadLine(base + QStringLiteral("present")) == QLatin1String("0")) continue;
      battery = true;
      bool ok = false;
      const int c = ReadLine(base + QStringLiteral("capacity")).toInt(&ok);
      if (ok) capacity = std::max(capacity, c);
      charging |= ReadLine(base + QStringLiteral("status")) == QLatin1String("Charging");
    }
  }
  if (mains) s.ACLineStatus = mainsOnline ? 1 : 0;
  else if (battery) s.ACLineStatus = charging ? 1 : 0;  // a battery without a mains supply listed
  if (!battery) {
    s.BatteryFlag = 128;
  } else if (capacity >= 0) {
    s.BatteryLifePercent = std::uint8_t(std::clamp(capacity, 0, 100));
    s.BatteryFlag = BatteryFlagForPercent(capacity, charging);
  }
  status = s;
  return true;
}

bool GetSystemPowerStatus(TSystemPowerStatus& status) {
  if (ReadUPower(status)) return true;
  return ReadPowerSupplyFolder(QStringLiteral("/sys/class/power_supply"), status);
}

}  // namespace vx
