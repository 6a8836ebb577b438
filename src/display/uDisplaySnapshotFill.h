#pragma once
// Takes one display snapshot from the program's objects: the main window's cached levels (handed
// in as a plain record, so that the displays know nothing of the main window), the value ring's
// getters, the settings measurement and the definition in force. The main window calls it once
// per paint; everything the value fields and the peak display show comes from it.
#include <cstdint>

#include "display/uDisplayValues.h"

namespace vx {

class TWertCreate;
class TDaten;
class TLevelOffsets;

// The main window's cached levels and the level meter's peak, as one paint reads them.
struct TDisplayLevels {
  double leq = 0, leqShare = 0, leqK = 0;
  std::int32_t leqKSeconds = 0;
  double maxLeq = 0, maxLeqK = 0;
  TDateTime maxLeqTime = 0, maxLeqKTime = 0;
  double leq120 = 0, leqFull = 0;
  double cPeak = 0;
};

struct TDisplaySources {
  const TDisplayLevels* levels = nullptr;  // cached levels and the level-meter peak
  TWertCreate* ring = nullptr;             // the value ring; null while there is none
  const TDaten* einstellDaten = nullptr;   // the settings measurement
  const TVXPreset* preset = nullptr;       // the definition in force
  const TLevelOffsets* offsets = nullptr;
  double percentRef = 0;  // set at every measurement start
  int blinkMode = 0;
};

TDisplaySnapshot TakeDisplaySnapshot(const TDisplaySources& src, TDateTime now, int lang);

}  // namespace vx
