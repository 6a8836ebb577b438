#include "mainwindow/widgets/uStartUp.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

#include "common/uAutoTest.h"
#include "mainwindow/uInfoWindowLayout.h"

namespace vx {

TStartUp::TStartUp(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      logo_(new QSvgRenderer(QStringLiteral(":/vexlo/logo.svg"), this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowTitle(QStringLiteral("Vexlo 2026"));
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
  const QSize size = SplashClientSize(area.width());
  resize(size);
  move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
}

TStartUp::~TStartUp() = default;

bool TStartUp::LogoValid() const { return logo_->isValid(); }

QImage TStartUp::RenderLogo() const {
  // The logo is rendered opaque first and then laid on the screen at one constant opacity, so
  // that shapes lying over each other in the logo do not add up their alpha.
  QImage logo(size(), QImage::Format_ARGB32_Premultiplied);
  logo.fill(Qt::transparent);
  {
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    // The logo keeps its own proportions, centred in the window.
    const QSizeF design = logo_->viewBoxF().size();
    QSizeF fit = design.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    logo_->render(&p, QRectF(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit));
  }
  QImage img(size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setOpacity(kSplashOpacity / 255.0);
  p.drawImage(0, 0, logo);
  return img;
}

void TStartUp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(0, 0, RenderLogo());
  // With VEXLO_AUTOTEST set the first frame is reported (monotonic clock, ms) for the start-up
  // benchmark.
  if (!reported_) {
    reported_ = true;
    AutoTestReportTime("VEXLO_SPLASH_FRAME");
  }
}

}  // namespace vx
