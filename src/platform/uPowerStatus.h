#pragma once
// The power status of the computer, like the system's power-status record: on mains power or on
// battery, and whether the battery is low or critical. Read from /sys/class/power_supply: a
// supply of type "Mains" (or "USB") that is online means mains power; a battery that is
// "Discharging" while no mains supply is online means battery operation. A computer without any
// battery counts as on mains power.
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

namespace vx {

struct TPowerStatus {
  bool onMains = true;  // the AC line status: mains power (or unknown)
  bool hasBattery = false;
  std::int32_t percent = -1;     // battery charge 0..100, -1 unknown
  bool batteryLow = false;       // capacity level "Low" or below 33 %
  bool batteryCritical = false;  // capacity level "Critical" or below 5 %
  bool operator==(const TPowerStatus&) const = default;
};

inline const QString kPowerSupplyRoot = QStringLiteral("/sys/class/power_supply");

// What one pass over a power-supply folder found, before any record is made of it. Both power
// records (TPowerStatus here, TSystemPowerStatus) are made from this one reading, so that the same
// supplies count for both: a supply of type "Mains" or "USB" is a mains supply; a battery counts
// unless it is absent ("present" 0) or belongs to a device ("scope" Device, e.g. a mouse's).
struct TPowerSupplyScan {
  int supplies = 0;  // subfolders seen, of any type
  bool mainsSeen = false;
  bool mainsOnline = false;
  bool hasBattery = false;
  bool discharging = false;    // a battery reports "Discharging"
  bool charging = false;       // a battery reports "Charging"
  std::int32_t percent = -1;   // the lowest charge of the batteries, -1 unknown
  bool levelLow = false;       // a battery's capacity_level is "Low"
  bool levelCritical = false;  // a battery's capacity_level is "Critical"
};

TPowerSupplyScan ScanPowerSupplies(const QString& root = kPowerSupplyRoot);

// Reads the status from a power-supply folder (tests pass a folder of their own).
TPowerStatus ReadPowerStatus(const QString& root = kPowerSupplyRoot);

// TPowerWatcher: tells the program that the power status changed, like the system's power
// broadcast. It reads the power-supply folder periodically and, where UPower runs on the system
// bus, also listens to its property changes; the handler runs on the creating (main) thread
// whenever the status read differs from the last one. With pollMs 0 it keeps no timer of its
// own: the owner calls Check from a tick it already has.
class TPowerWatcher : public QObject {
 public:
  TPowerWatcher(std::function<void()> onChange, const QString& root = kPowerSupplyRoot, int pollMs = 1000,
                bool useUPower = true);
  // UPower on the bus at busAddress (tests use a private bus).
  TPowerWatcher(std::function<void()> onChange, const QString& root, int pollMs, const QString& busAddress);
  ~TPowerWatcher() override;
  TPowerStatus LastStatus() const { return last_; }
  bool ListensToUPower() const { return upower_; }
  // Reads the status now; runs the handler when it changed.
  void Check();

 private:
  std::function<void()> onChange_;
  QString root_;
  TPowerStatus last_;
  bool upower_ = false;
  QObject* receiver_ = nullptr;
  QString ownConnection_;
  void StartPolling(int pollMs);
  void ListenToUPower(const QDBusConnection& bus);
};

}  // namespace vx
