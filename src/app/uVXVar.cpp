#include "app/uVXVar.h"

namespace vx {

TVXPresetHandler* PresetHandler = nullptr;

}  // namespace vx
