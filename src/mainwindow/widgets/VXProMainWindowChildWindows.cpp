// The main window's child windows: the zoom window of the measurement information and the special
// events, and the picker of the value fields' displays.
#include <QScreen>

#include <algorithm>
#include <cstdio>

#include "common/uAutoTest.h"
#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uZoomWindow.h"
#include "display/widgets/uSelectDisplayForm.h"
#include "mainwindow/widgets/VXProMainWindow.h"
#include "platform/uColor32.h"
#include "platform/uRound.h"

namespace vx {

// The window is destroyed, not just hidden, so zoom_ reads as null afterwards and the next
// SetZoomWindowText builds a new one and returns true.
void TVXProMasterWindow::HideZoomWindow() {
  if (!zoom_) return;
  zoom_->hide();
  delete zoom_.data();
}

// Returns true only when this call had to create the window, so the caller can tell a new window,
// which still needs a place, from one that just got other text. Nothing is shown here;
// ShowZoomWindowInFront does that.
bool TVXProMasterWindow::SetZoomWindowText(const QString& info, const QString& header) {
  const bool created = zoom_.isNull();
  if (created) {
    auto* z = new TZoomWindow(this);
    z->setObjectName(QStringLiteral("ZoomWindow"));
    // Closing the window only hides it, so its place and text survive until HideZoomWindow deletes
    // it.
    z->setAttribute(Qt::WA_DeleteOnClose, false);
    z->SetScale(DpiScale);
    zoom_ = z;
  }
  zoom_->SetInfoText(info, header);
  return created;
}

// Without a window the result is all zeros. The frame includes the title bar, and move() places
// the frame too, so left and top can go back into MoveZoomWindow unchanged.
TWorkArea TVXProMasterWindow::ZoomWindowFrame() {
  if (!zoom_) return TWorkArea{0, 0, 0, 0};
  const QRect f = zoom_->frameGeometry();
  return TWorkArea{f.left(), f.top(), f.width(), f.height()};
}

void TVXProMasterWindow::MoveZoomWindow(int left, int top) {
  if (zoom_) zoom_->move(left, top);
}

void TVXProMasterWindow::ShowZoomWindowInFront() {
  if (!zoom_) return;
  zoom_->show();
  zoom_->raise();
  if (AutoTest()) {
    std::printf("VEXLO_ZOOM_SHOWN %s\n", zoom_->windowTitle().toUtf8().constData());
    std::fflush(stdout);
  }
}

void TVXProMasterWindow::OpenPicker(int slot, int currentId) {
  // A scale of 1.0 stands for 96 pixels per inch, so 1.25 gives 120.
  const int ppi = Round32(DpiScale * 96.0);
  // The picker is built and placed once. Later calls refresh its definition, slot and colours but
  // leave it where the user moved it.
  const bool created = !picker_;
  if (created) {
    auto* p = new TSelectDisplay(ppi, this);
    p->setObjectName(QStringLiteral("SelectDisplay"));
    p->setWindowFlags(Qt::Tool);
    p->setAttribute(Qt::WA_DeleteOnClose, false);
    picker_ = p;
  }
  picker_->SetMeHa(logic_.hMain());
  if (TDaten* e = logic_.EinstellDaten()) {
    picker_->SetDefinition(logic_.CurrentPreset(), e->GetLEQDauer(), e->GetLEQKurzDauer(),
                           e->GetLEQKLabel(GetUiLanguage() == kLangGerman ? kLangGerman : kLangEnglish));
  }
  picker_->SetCurrentId(currentId, slot);
  QPalette pal = picker_->palette();
  pal.setColor(QPalette::Window, ToQColorWin(ColBackground));
  picker_->setPalette(pal);
  picker_->setAutoFillBackground(true);
  if (created) {
    // In front of the main window, centred on it and inside the work area.
    const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
    const QRect g = frameGeometry();
    int x = g.center().x() - picker_->width() / 2, y = g.center().y() - picker_->height() / 2;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow, when the picker is wider than the area. With an area of 0 to 1919 and a picker of
    // 400, x ends at 1520 at most.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - picker_->width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - picker_->height()));
    picker_->move(x, y);
  }
  picker_->show();
  picker_->raise();
  picker_->activateWindow();
}

void TVXProMasterWindow::ClosePicker() {
  if (picker_) picker_->hide();
}

}  // namespace vx
