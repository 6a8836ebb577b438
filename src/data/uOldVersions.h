#pragma once
// Reading measurement files of the older format versions 2 to 12.
#include <cstdint>
#include <vector>

#include "data/uVXType.h"

namespace vx {

class TDaten;
class TByteReader;

// Results of LoadOldVersion.
inline constexpr int kOldVersionLoaded = 0;     // read and converted into the measurement
inline constexpr int kOldVersionNotLoaded = 1;  // unknown version, short header, failed check

// Reads the plain (already deciphered) content of a measurement file whose first four bytes hold
// version (anything but 13) and converts it into daten. stream holds the whole file; the reader
// positions it itself. loadMode 1 reads everything, any other mode the header and its strings.
// On an unknown version the measurement is reset to its defaults and the result is
// kOldVersionNotLoaded; a fixed header cut short leaves it as it was (apart from its messages),
// also with kOldVersionNotLoaded. A file whose counts do not fit its size raises EStreamReadError
// after resetting the measurement, as does any other error while reading; TDaten::LoadFromFile
// treats it as a damaged file. The conversion holds the write side of the object's DataSync.
int LoadOldVersion(TDaten& daten, TByteReader& stream, int loadMode, std::int32_t version);

// ---- the conversion itself, on plain records ------------------------------------------------------

// What the conversion of an older file came to.
enum class TOldVersionOutcome {
  Converted,       // header (and in load mode 1 the lists) converted
  UnknownVersion,  // not one of 2, 3, 4, 5, 7, 8, 9, 10, 11, 12: reset the measurement
  ShortHeader,     // the file ends within its fixed header: the measurement stays as it was
  Rejected,        // version 3's own check of its block count failed: reset the measurement
  Damaged,         // a count or a record beyond the bytes present: reset, and the load fails
};

// The parts of a measurement that a conversion fills.
struct TOldVersionData {
  TsaveItHeader13 header;  // in: the header before the load; out: the converted header
  std::vector<TBlockDaten7> blocks;
  std::vector<TSaveIT6> values;
  std::vector<TSMS> sms;
  bool blocksKept = false;  // the block list is to stay as it was (version 2 read without records)
};

// Converts the file in stream (positioned by the function itself) into data. Fields of the header
// that the version does not supply keep the value they had on entry. Counts are checked against
// the bytes that remain before any list is sized or any record is read. programVersion is the
// running program's version, which versions 2 to 4 receive. A negative warning level of versions
// 5 to 12, which the unsigned LeqK warning cannot take, raises ERangeError.
TOldVersionOutcome ConvertOldVersion(TByteReader& stream, int loadMode, std::int32_t version,
                                     std::int64_t programVersion, TOldVersionData& data);

}  // namespace vx
