// The regulation chooser shown by the main window.
#include "common/widgets/uTMessage.h"
#include "mainwindow/widgets/VXProMainWindow.h"
#include "settings/widgets/uSelectMVForm.h"

namespace vx {

// Blocks in a modal chooser and hands back the selected preset's id, or nullopt when the dialog
// ends without being accepted.
std::optional<std::int32_t> TVXProMasterWindow::SelectRegulation(const QString& preselectName,
                                                                 std::int32_t lastPresetId) {
  // Lives on the stack, so the id is read before it goes.
  TSelectMV dlg(this, logic_.PresetHandler(), lastPresetId);
  PlaceDialog(&dlg);
  dlg.SetCurrentPresetByName(preselectName);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.GetPresetId();
}

}  // namespace vx
