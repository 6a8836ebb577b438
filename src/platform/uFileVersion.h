#pragma once
// The version of the program file, compiled in from the build's project version: four 16-bit
// parts a.b.c.d packed into 64 bits, a in the highest 16 bits and d in the lowest.
#include <QString>

#include <cstdint>

namespace vx {

struct TFileVersion {
  std::uint16_t major = 0, minor = 0, release = 0, build = 0;
};

TFileVersion GetFileVersion();
std::uint64_t PackFileVersion(const TFileVersion& v);
// The four parts of a packed version joined by dots ("1.2.3.4").
QString MakeVersionString(std::uint64_t version);

}  // namespace vx
