#pragma once
// Shared globals through which the main window, the worker threads, the audio callbacks, the
// dialogs and the web server reach shared state. All start zeroed. A global that code below the
// program entry reads lives in the lowest layer that owns its type and is only named here:
// MainWindowHandle beside the command bus (platform/uCommandBus.h), the audio status word
// AudioStatus beside its accessors (common/uVXTools.h).
#include <atomic>
#include <cstdint>

#include "common/uVXTools.h"
#include "platform/uCommandBus.h"
#include "settings/uVXPreset.h"

namespace vx {

// The preset handler (created by the main window). Main thread only. The preset id that the
// regulation chooser preselects is the setting LastPresetId, the definition in force is the
// main window's CurrentPreset(): they have no copies here.
extern TVXPresetHandler* PresetHandler;

}  // namespace vx
