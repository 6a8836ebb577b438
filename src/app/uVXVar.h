#pragma once
// Shared globals through which the main window, the worker threads, the audio callbacks, the
// dialogs and the web server reach shared state. All start zeroed.
#include <atomic>
#include <cstdint>

#include "platform/uCommandBus.h"
#include "settings/uVXPreset.h"

namespace vx {

// Target of every command message; set when the main window is created.
extern std::atomic<WindowHandle> MainWindowHandle;

// Audio status word: bit 0 input running, bit 1 output running, bit 2 second channel captured.
// Changed only through its accessors (uVXTools).
extern std::atomic<std::int32_t> AudioStatus;

// The preset handler (created by the main window), the preset id the regulation chooser
// preselects, and the measurement definition in force. Main thread only.
extern TVXPresetHandler* PresetHandler;
extern std::int32_t LastPresetId;
extern TVXPreset CurrentPreset;

}  // namespace vx
