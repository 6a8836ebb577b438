/*
 * Keeps a guarded pointer to the main window for the full-screen switch and the dialogs, and
 * answers questions about a screen's scale and work area. Full screen is not stored: it is read
 * from the window's frameless flag. Once the window is destroyed the pointer reads as null and the
 * switch does nothing.
 */
#include "common/widgets/uMainForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "platform/uGeometry.h"

namespace vx {

namespace {
QPointer<QWidget> gMainForm;
}

void SetMainForm(QWidget* mainForm) { gMainForm = mainForm; }
QWidget* MainForm() { return gMainForm.data(); }

bool IsFullScreen() { return gMainForm && gMainForm->windowFlags().testFlag(Qt::FramelessWindowHint); }

void SetFullScreen(bool on) {
  QWidget* w = gMainForm.data();
  if (!w) return;
  const bool visible = w->isVisible();
  if (on) {
    if (w->windowState() != Qt::WindowNoState) w->setWindowState(Qt::WindowNoState);
    w->setWindowFlag(Qt::FramelessWindowHint, true);
    w->setWindowState(Qt::WindowMaximized);
  } else {
    w->setWindowFlag(Qt::FramelessWindowHint, false);
    w->setWindowState(Qt::WindowNoState);
  }
  // Changing the flags hides a shown window; show it again in its new state.
  if (visible) w->show();
}

void ToggleFullScreen() {
  if (!gMainForm) return;
  SetFullScreen(!IsFullScreen());
}

double ScreenScale(const QWidget* widget) {
  const QScreen* s = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
  return s ? s->logicalDotsPerInch() / 96.0 : 1.0;
}

void FollowScreenScale(QWidget* dialog, bool& hooked, std::function<void(double)> apply) {
  if (hooked || !dialog || !dialog->windowHandle()) return;
  hooked = true;
  // The dialog as context ends the connection with it. A screen of 144 dots per inch gives 1.5.
  QObject::connect(dialog->windowHandle(), &QWindow::screenChanged, dialog, [apply = std::move(apply)](QScreen* s) {
    if (s) apply(s->logicalDotsPerInch() / 96.0);
  });
}

void CloseModalDialogsFromNowOn(QWidget* owner) {
  auto* timer = new QTimer(owner);
  // Closes one dialog per call, the active modal one, so nested dialogs go one after another, 50
  // ms apart.
  auto closeOne = [] {
    if (QWidget* m = QApplication::activeModalWidget()) m->close();
  };
  QObject::connect(timer, &QTimer::timeout, owner, closeOne);
  timer->start(50);
  closeOne();
}

TRect WorkAreaAt(int x, int y) {
  QScreen* s = QGuiApplication::screenAt(QPoint(x, y));
  if (!s) s = QGuiApplication::primaryScreen();
  if (!s) return {0, 0, 1920, 1080};
  return TRect::FromQRect(s->availableGeometry());
}

}  // namespace vx
