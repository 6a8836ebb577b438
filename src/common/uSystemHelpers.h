#pragma once
// Small system services: the key filter of single-line edit fields and the cached power status.
#include <QChar>

#include <functional>

#include "platform/uPowerStatus.h"

namespace vx {

// #0 for Enter (#13) and Escape (#27); every other key unchanged.
inline QChar SuppressEnterEscape(QChar key) { return key == QChar(13) || key == QChar(27) ? QChar(0) : key; }

// The cached power status. Until the first read its system-status byte holds 16, which the
// system never reports there, so the cache counts as never read.
constexpr std::uint8_t kPowerCacheUnread = 16;
const TSystemPowerStatus& PowerStatusCache();
// Reads the status into the cache; a failed read sets the AC line status to 255 (unknown).
void ReadPowerStatus();
// True on mains power: bit 0 of the AC line status (so unknown and failed reads count as mains).
bool IsOnACPower(bool refresh);
// On battery and the battery low or critical.
bool IsBatteryLow(bool refresh);
// Replaces the reader of the system's status (tests); an empty function restores it. The cache
// returns to "never read".
void SetPowerStatusReader(std::function<bool(TSystemPowerStatus&)> reader);

}  // namespace vx
