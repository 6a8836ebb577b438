#pragma once
// The power supply of the machine in the layout of the system power-status record: read from
// UPower over the system bus where it runs, else from /sys/class/power_supply.
#include <QString>

#include <cstdint>

namespace vx {

struct TSystemPowerStatus {
  std::uint8_t ACLineStatus = 255;        // 0 offline, 1 online, 255 unknown
  std::uint8_t BatteryFlag = 255;         // 1 high, 2 low, 4 critical, 8 charging, 128 no battery
  std::uint8_t BatteryLifePercent = 255;  // 0..100, 255 unknown
  std::uint8_t SystemStatusFlag = 0;
  std::uint32_t BatteryLifeTime = 0xFFFFFFFFu;      // seconds left, all bits set when unknown
  std::uint32_t BatteryFullLifeTime = 0xFFFFFFFFu;  // seconds on a full charge, or unknown
};

// Battery flags from a charge: above 66 % high, below 33 % low, below 5 % critical.
std::uint8_t BatteryFlagForPercent(int percent, bool charging);

// Reads the power-supply class folder (one subfolder per supply with "type", "online",
// "capacity", "status" files), with the same reading as ReadPowerStatus: a device's battery
// (a mouse's) does not count, and a capacity_level of Low or Critical sets those flags.
// False when the folder holds no supply at all.
bool ReadPowerSupplyFolder(const QString& folder, TSystemPowerStatus& status);
// UPower first (when its service is on the system bus), then /sys/class/power_supply.
bool GetSystemPowerStatus(TSystemPowerStatus& status);

}  // namespace vx
