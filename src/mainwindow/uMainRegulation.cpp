// The regulation chooser's round trip of the main window: the choice goes through the view as a
// value, so the sequence runs the same with the real dialog and with a test's view.
#include "common/uMainStrings.h"
#include "mainwindow/VXProMain.h"
#include "platform/uRegistry.h"

namespace vx {

bool TVXProMaster::aSelMVExecute() {
  // A definition is never exchanged under a running measurement.
  if (!presetHandler_ || GetMessungLaeuft() || statusMessung == kStatusMeasuring) return false;
  const std::int32_t lang = globals_.uiLanguage ? globals_.uiLanguage() : GetUiLanguage();
  const TVXPreset current = presetHandler_->GetPreset(kPresetCurrent);
  const std::optional<std::int32_t> id =
      view_->SelectRegulation(lang == kLangEnglish ? current.InfoE : current.InfoD, settings.LastPresetId);
  // The import may have changed the list while the dialog was open: only an id the handler has
  // now is taken, and never during a measurement started meanwhile.
  if (!id || GetMessungLaeuft()) return false;
  if (*id != kPresetUser && (*id < 0 || *id >= presetHandler_->GetPresetCount())) return false;
  presetHandler_->SetCurrent(*id);
  ApplySettings();
  // Stored at once: a power cut later keeps the choice.
  presetHandler_->SavePresetIntern(kRegistryKey);
  return true;
}

}  // namespace vx
