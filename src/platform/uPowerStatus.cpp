#include "platform/uPowerStatus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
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

// All properties of one UPower object, read with the standard properties interface (which does
// not depend on the object's introspection data).
QVariantMap UPowerProperties(QDBusConnection& bus, const QString& path, const QString& iface) {
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UPower"), path,
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("GetAll"));
  call << iface;
  const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

bool ReadUPower(TSystemPowerStatus& status) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  const QString service = QStringLiteral("org.freedesktop.UPower");
  if (!bus.interface()->isServiceRegistered(service).value()) return false;
  const QVariantMap up = UPowerProperties(bus, QStringLiteral("/org/freedesktop/UPower"), service);
  if (!up.contains(QStringLiteral("OnBattery"))) return false;
  status = TSystemPowerStatus{};
  status.ACLineStatus = up.value(QStringLiteral("OnBattery")).toBool() ? 0 : 1;
  const QVariantMap dev = UPowerProperties(bus, QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"),
                                           QStringLiteral("org.freedesktop.UPower.Device"));
  if (!dev.value(QStringLiteral("IsPresent")).toBool()) {
    status.BatteryFlag = 128;
  } else {
    const int percent = int(dev.value(QStringLiteral("Percentage")).toDouble() + 0.5);
    const int state = dev.value(QStringLiteral("State")).toInt();  // 1 charging
    status.BatteryLifePercent = std::uint8_t(std::clamp(percent, 0, 100));
    status.BatteryFlag = BatteryFlagForPercent(percent, state == 1);
    const qint64 left = dev.value(QStringLiteral("TimeToEmpty")).toLongLong();
    if (left > 0 && left < 0xFFFFFFFFLL) status.BatteryLifeTime = std::uint32_t(left);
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
