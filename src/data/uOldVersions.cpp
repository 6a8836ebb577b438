#include "data/uOldVersions.h"

#include "data/uDaten.h"

namespace vx {

// No older format is understood yet: every version is treated as unknown, which resets the
// measurement to its defaults.
int LoadOldVersion(TDaten& daten, TByteReader& /*stream*/, int /*loadMode*/, std::int32_t /*version*/) {
  daten.ClearSms();
  daten.InitValues();
  return kOldVersionNotLoaded;
}

}  // namespace vx
