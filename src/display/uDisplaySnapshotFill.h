#pragma once
// Takes one display snapshot from the program's objects: the main window's cached levels, the
// value ring's getters, the settings measurement and the definition in force. The main window
// calls it once per paint; everything the value fields and the peak display show comes from it.
#include "display/uDisplayValues.h"

namespace vx {

class TEngineParams;
class TWertCreate;
class TDaten;
class TLevelOffsets;

struct TDisplaySources {
  TEngineParams* params = nullptr;        // cached levels and the level-meter peak
  TWertCreate* ring = nullptr;            // the value ring; null while there is none
  const TDaten* einstellDaten = nullptr;  // the settings measurement
  const TVXPreset* preset = nullptr;      // the definition in force
  const TLevelOffsets* offsets = nullptr;
  double percentRef = 0;  // set at every measurement start
  int blinkMode = 0;
};

TDisplaySnapshot TakeDisplaySnapshot(const TDisplaySources& src, TDateTime now, int lang);

}  // namespace vx
