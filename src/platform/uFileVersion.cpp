/*
 * Turns the version numbers the build passes in into a struct of four parts, one 64-bit number or
 * dotted text.
 */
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

QString MakeVersionString(std::uint64_t version) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg((version >> 48) & 0xFFFF)
      .arg((version >> 32) & 0xFFFF)
      .arg((version >> 16) & 0xFFFF)
      .arg(version & 0xFFFF);
}

}  // namespace vx
