// The main window's share of the settings dialogs: the basic-settings dialog.
#include <QTimer>

#include <cstdio>

#include "common/uAutoTest.h"
#include "common/widgets/uTMessage.h"
#include "mainwindow/widgets/VXProMainWindow.h"
#include "settings/widgets/uGrundeinstellung.h"

namespace vx {

bool TVXProMasterWindow::ExecBasicSettings(TBasicSettings& values, bool atStartup) {
  TGrundeinstellung dlg(this);
  dlg.SetValues(values);
  PlaceDialog(&dlg);
  // Test automation: the first start's dialog shows for a moment and is applied as it stands,
  // so that the program never waits for a person there; opened from the menu it waits for the
  // test's clicks.
  if (atStartup && AutoTest()) {
    QTimer::singleShot(300, &dlg, [&dlg] {
      const QString prefix = AutoTestScreenshotPrefix();
      if (!prefix.isEmpty()) dlg.grab().save(prefix + QStringLiteral("-basicsettings.png"));
      std::printf("VEXLO_BASIC_SETTINGS apply\n");
      std::fflush(stdout);
      dlg.accept();
    });
  }
  if (dlg.exec() != QDialog::Accepted) return false;
  values = dlg.Values();
  return true;
}

}  // namespace vx
