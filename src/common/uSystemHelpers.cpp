#include "common/uSystemHelpers.h"

namespace vx {

namespace {
TSystemPowerStatus UnreadCache() {
  TSystemPowerStatus s;
  s.SystemStatusFlag = kPowerCacheUnread;
  return s;
}
TSystemPowerStatus gCache = UnreadCache();
std::function<bool(TSystemPowerStatus&)> gReader;
}  // namespace

const TSystemPowerStatus& PowerStatusCache() { return gCache; }

void ReadPowerStatus() {
  TSystemPowerStatus s;
  const bool ok = gReader ? gReader(s) : GetSystemPowerStatus(s);
  if (ok) {
    gCache = s;
    if (gCache.SystemStatusFlag == kPowerCacheUnread) gCache.SystemStatusFlag = 0;
  } else {
    // The record is left as it was apart from the line status, as the system's call does.
    gCache.ACLineStatus = 255;
  }
}

bool IsOnACPower(bool refresh) {
  if (refresh || gCache.SystemStatusFlag == kPowerCacheUnread) ReadPowerStatus();
  return (gCache.ACLineStatus & 1) != 0;
}

bool IsBatteryLow(bool refresh) {
  if (IsOnACPower(refresh)) return false;
  return (gCache.BatteryFlag & (2 | 4)) != 0;
}

void SetPowerStatusReader(std::function<bool(TSystemPowerStatus&)> reader) {
  gReader = std::move(reader);
  gCache = UnreadCache();
}

}  // namespace vx
