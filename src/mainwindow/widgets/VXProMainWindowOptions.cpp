// The main window's share of the options dialog: the dialog itself, placed as asked and fitted
// into the work area, and the two dialogs it opens through the main window (the certificate
// dialog of the web server and the DMX scene editor).
#include <QTimer>

#include <cstdio>

#include "common/uAutoTest.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTMessage.h"
#include "mainwindow/widgets/VXProMainWindow.h"
#include "net/widgets/uDMXSetup.h"
#include "net/widgets/uSSLManager.h"
#include "settings/widgets/uVXPOptionen.h"

namespace vx {

namespace {

// Moves a dialog with its top-left corner to `at`, kept inside the work area of its monitor.
void PlaceAt(QWidget& dlg, const TPoint& at) {
  dlg.adjustSize();
  const TPoint fit = FitToWorkArea(TRect{at.X, at.Y, at.X + dlg.width(), at.Y + dlg.height()});
  dlg.move(fit.X, fit.Y);
}

}  // namespace

bool TVXProMasterWindow::ExecOptionsDialog(TvxpOptionenLogic& logic, const TOptionsPlace& place) {
  TvxpOptionen dlg(logic, this);
  dlg.Refresh();
  // The main window's frame corner and client size decide the place; then the work area.
  const QRect frame = frameGeometry();
  const TRect mainRect{frame.left(), frame.top(), frame.left() + width(), frame.top() + height()};
  const TPoint topLeft = OptionsDialogTopLeft(place, mainRect, width(), height(), dlg.width(), dlg.height());
  const TPoint fit = FitToWorkArea(TRect{topLeft.X, topLeft.Y, topLeft.X + dlg.width(), topLeft.Y + dlg.height()});
  dlg.move(fit.X, fit.Y);
  if (AutoTest()) {
    // Test automation: pictures of every page when asked for, then the page as it was opened;
    // the dialog waits for the test's clicks.
    QTimer::singleShot(300, &dlg, [&dlg] {
      const QString prefix = AutoTestScreenshotPrefix();
      const int opened = dlg.CurrentPage();
      if (!prefix.isEmpty()) {
        for (int p = 0; p < kOptPageCount; ++p) {
          dlg.SelectPage(p);
          dlg.grab().save(prefix + QStringLiteral("-options-p%1.png").arg(p));
        }
        dlg.SelectPage(opened);
      }
      AutoTestReport("VEXLO_OPTIONS", QStringLiteral("shown page=%1").arg(opened));
    });
  }
  return dlg.exec() == QDialog::Accepted;
}

bool TVXProMasterWindow::RunCertificateDialog(const TPoint& at, QString& file, QString& password) {
  TSSLManager dlg(this);
  dlg.setObjectName(QStringLiteral("TSSLManager"));
  dlg.SetCertFileName(file);
  PlaceAt(dlg, at);
  if (dlg.exec() != TSSLManager::kResultOk) return false;
  file = dlg.GetCertFileName();
  password = dlg.GetPw();
  return true;
}

bool TVXProMasterWindow::RunDmxSceneEditor(TDMXData& dmx, int scene, const TPoint& at) {
  TDMXSetup dlg(this);
  dlg.setObjectName(QStringLiteral("TDMXSetup"));
  if (!dlg.Init(dmx, scene)) return false;
  dlg.ApplyScale(ScreenScale(this));
  PlaceAt(dlg, at);
  return dlg.exec() == QDialog::Accepted;
}

}  // namespace vx
