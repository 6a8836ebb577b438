#pragma once
// The splash window: borderless, centred on the screen, 80 % of the work area wide in the logo's
// proportions; it shows the product logo with per-pixel alpha at a constant opacity of 200/255
// while the main window is being created.
#include <QWidget>

class QSvgRenderer;

namespace vx {

inline constexpr int kSplashOpacity = 200;  // of 255

class TStartUp : public QWidget {
 public:
  explicit TStartUp(QWidget* parent = nullptr);
  ~TStartUp() override;
  // The logo as it is put on the screen (client size, premultiplied alpha, opacity applied).
  QImage RenderLogo() const;
  bool LogoValid() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QSvgRenderer* logo_;
  bool reported_ = false;
};

}  // namespace vx
