#include "app/uVXVar.h"

namespace vx {

std::atomic<WindowHandle> MainWindowHandle{0};
std::atomic<std::int32_t> AudioStatus{0};

TVXPresetHandler* PresetHandler = nullptr;
std::int32_t LastPresetId = 0;
TVXPreset CurrentPreset;

}  // namespace vx
