// Feeds arbitrary bytes to the reader of measurement files.
//
// The first byte of an input chooses how the rest is handed over: bits 0-1 the load mode (0 and 1
// load everything, 2 and 3 the header only); the rest of the bytes are the file content.
#include <cstddef>
#include <cstdint>

#include "data/uOldVersions.h"
#include "data/uVXType.h"
#include "platform/uRound.h"

namespace {

void LoadOld(const char* data, std::size_t size, int mode) {
  vx::TByteReader r(data, static_cast<qsizetype>(size));
  std::int32_t version = 0;
  if (size >= 4) version = vx::TByteReader(data, 4).I32();
  vx::TOldVersionData d;
  try {
    vx::ConvertOldVersion(r, mode, version, 0x0001000000000000, d);
  } catch (const vx::ERangeError&) {
    // a negative warning level: reported as a range error, a failed load
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int mode = (data[0] & 3) <= 1 ? 1 : (data[0] & 3);
  LoadOld(reinterpret_cast<const char*>(data + 1), size - 1, mode);
  return 0;
}
