#pragma once
// Reading measurement files of the older format versions 2 to 12.
#include <cstdint>

namespace vx {

class TDaten;
class TByteReader;

// Results of LoadOldVersion.
inline constexpr int kOldVersionLoaded = 0;       // read and converted into the measurement
inline constexpr int kOldVersionNotLoaded = 1;    // unknown version, short header, failed check

// Reads the plain (already deciphered) content of a measurement file whose first four bytes hold
// version (anything but 13) and converts it into daten. stream holds the whole file; the reader
// positions it itself. loadMode 1 reads everything, any other mode the header and its strings.
// On an unknown version the measurement is reset to its defaults and the result is
// kOldVersionNotLoaded. An error raised while reading leaves the function; TDaten::LoadFromFile
// treats it as a failed load.
int LoadOldVersion(TDaten& daten, TByteReader& stream, int loadMode, std::int32_t version);

}  // namespace vx
