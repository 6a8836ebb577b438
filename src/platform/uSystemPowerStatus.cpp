#include "platform/uSystemPowerStatus.h"

#include "platform/uPowerStatus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QVariant>

#include <algorithm>

namespace vx {

namespace {

// All properties of one UPower object, read with the standard properties interface (which does
// not depend on the object's introspection data).
QVariantMap UPowerProperties(QDBusConnection& bus, const QString& path, const QString& iface) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UPower"), path,
                                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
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
  if (percent > 66)
    flag = 1;
  else if (percent < 5)
    flag = 4 | 2;
  else if (percent < 33)
    flag = 2;
  if (charging) flag |= 8;
  return flag;
}

bool ReadPowerSupplyFolder(const QString& folder, TSystemPowerStatus& status) {
  const TPowerSupplyScan scan = ScanPowerSupplies(folder);
  if (scan.supplies == 0) return false;
  TSystemPowerStatus s;
  if (scan.mainsSeen)
    s.ACLineStatus = scan.mainsOnline ? 1 : 0;
  else if (scan.hasBattery)
    s.ACLineStatus = scan.charging ? 1 : 0;  // a battery without a mains supply listed
  if (!scan.hasBattery) {
    s.BatteryFlag = 128;
  } else {
    std::uint8_t flag = 0;
    if (scan.percent >= 0) {
      s.BatteryLifePercent = std::uint8_t(std::clamp(scan.percent, 0, 100));
      flag = BatteryFlagForPercent(scan.percent, scan.charging);
    } else if (scan.charging) {
      flag = 8;
    }
    // The battery's own warning level counts even where its charge says otherwise.
    if (scan.levelCritical)
      flag = std::uint8_t((flag & 8) | 4 | 2);
    else if (scan.levelLow)
      flag = std::uint8_t((flag & (8 | 4)) | 2);
    if (scan.percent >= 0 || scan.levelLow || scan.levelCritical) s.BatteryFlag = flag;
  }
  status = s;
  return true;
}

bool GetSystemPowerStatus(TSystemPowerStatus& status) {
  if (ReadUPower(status)) return true;
  return ReadPowerSupplyFolder(kPowerSupplyRoot, status);
}

}  // namespace vx
