#include "app/uVXVar.h"

namespace vx {

TVXPresetHandler* PresetHandler = nullptr;
std::int32_t LastPresetId = 0;
TVXPreset CurrentPreset;

}  // namespace vx
