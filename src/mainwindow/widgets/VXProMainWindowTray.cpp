// The main window's tray icon: its two pictures (the program's and the warning), the balloon
// that tells of a measurement's events and blinks the icon, and the click that brings the window
// back.
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <cmath>
#include <cstdio>

#include "common/uAutoTest.h"
#include "common/uMainStrings.h"
#include "mainwindow/widgets/VXProMainWindow.h"

namespace vx {

// ---------------------------------------------------------------------------------------------
// Tray icon

void TVXProMasterWindow::BuildTrayIcons() {
  const int n = std::max(16, style()->pixelMetric(QStyle::PM_SmallIconSize));
  iconTask_[0] = QIcon(QIcon(QStringLiteral(":/vexlo/vexlo.svg")).pixmap(n, n));
  QImage warn(n, n, QImage::Format_ARGB32_Premultiplied);
  warn.fill(Qt::transparent);
  {
    QPainter p(&warn);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tri;
    const double base = n / std::sqrt(2.0) + 2;
    tri.moveTo(n * 0.5, 3);
    tri.lineTo(n - 3, base);
    tri.lineTo(3, base);
    tri.closeSubpath();
    p.fillPath(tri, QColor::fromRgba(0xFFFFFF00u));
    QPen pen(QColor::fromRgba(0xFFFF0000u), 3);
    pen.setJoinStyle(Qt::RoundJoin);
    p.strokePath(tri, pen);
  }
  iconTask_[1] = QIcon(QPixmap::fromImage(warn));
  tray_->setIcon(iconTask_[0]);
  QObject::connect(tray_, &QSystemTrayIcon::messageClicked, this, [this] { tIconBalloonClick(); });
  QObject::connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger) tIconBalloonClick();
  });
}

void TVXProMasterWindow::ShowTrayBalloon(const QString& text, const QString& hint) {
  if (AutoTest()) {
    QString line = text;
    line.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    std::printf("VEXLO_BALLOON %s\n", line.toUtf8().constData());
    std::fflush(stdout);
  }
  tray_->hide();
  if (!hint.isEmpty()) tray_->setToolTip(hint);
  tray_->show();
  // The icon blinks where a system tray shows it; without one the timer would wake for nothing.
  if (QSystemTrayIcon::isSystemTrayAvailable()) trayAnimation_.start();
  tray_->showMessage(GetUiText(kTextCaption), text, iconTask_[1]);
}

void TVXProMasterWindow::tIconBalloonClick() {
  trayAnimation_.stop();
  tray_->hide();
  if (isMinimized()) showNormal();
  showMaximized();
  raise();
  if (isEnabled()) activateWindow();
  QCoreApplication::processEvents();
}

void TVXProMasterWindow::HideTrayIcon() {
  trayAnimation_.stop();
  tray_->hide();
}

}  // namespace vx
