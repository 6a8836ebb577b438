// The main window's share of the measurement-definition editor: the dialog over the handler.
#include "common/widgets/uTMessage.h"
#include "mainwindow/widgets/VXProMainWindow.h"
#include "settings/widgets/uOptionenMessungForm.h"

namespace vx {

TMvEditResult TVXProMasterWindow::ShowDefinitionEditor(TVXPresetHandler& handler, const TVXPreset& backup) {
  TOptionenMessung dlg(handler, this);
  PlaceDialog(&dlg);
  dlg.InitUserPreset(backup);
  TMvEditResult r;
  r.ok = dlg.exec() == QDialog::Accepted;
  r.nks = dlg.NksIndex();
  r.kalStart = dlg.IsKalStart();
  r.maxHeadroom = dlg.IsMaxHeadroom();
  r.kalEnde = dlg.IsKalEnde();
  return r;
}

}  // namespace vx
