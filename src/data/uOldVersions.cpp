#include "data/uOldVersions.h"

namespace vx {

// No older format is understood yet: every version is reported as not loaded.
int LoadOldVersion(TDaten& /*daten*/, TByteReader& /*stream*/, int /*loadMode*/, std::int32_t /*version*/) {
  return kOldVersionNotLoaded;
}

}  // namespace vx
