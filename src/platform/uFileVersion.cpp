#include "platform/uFileVersion.h"

#ifndef VEXLO_VERSION_MAJOR
#error "the build passes the project version (VEXLO_VERSION_MAJOR ...)"
#endif

namespace vx {

TFileVersion GetFileVersion() {
  return TFileVersion{VEXLO_VERSION_MAJOR, VEXLO_VERSION_MINOR, VEXLO_VERSION_PATCH, VEXLO_VERSION_TWEAK};
}

std::uint64_t PackFileVersion(const TFileVersion& v) {
  return (std::uint64_t(v.major) << 48) | (std::uint64_t(v.minor) << 32) | (std::uint64_t(v.release) << 16) |
         std::uint64_t(v.build);
}

}  // namespace vx
