#include "display/uGraphView.h"

#include <exception>

namespace vx {

QString TGraphRenderGuard::FailureText(const QString& what, int lang) {
  const QString head = lang == 1 ? QStringLiteral("Die Pegelgrafik konnte nicht gezeichnet werden: ")
                                 : QStringLiteral("The level graph could not be drawn: ");
  return head + what;
}

bool TGraphRenderGuard::Render(const std::function<QString()>& draw, int lang) {
  QString failure;
  {
    std::lock_guard<std::mutex> g(csBmG_);
    try {
      failure = draw();
    } catch (const std::exception& e) {
      failure = QString::fromLocal8Bit(e.what());
      if (failure.isEmpty()) failure = QStringLiteral("?");
    } catch (...) {
      failure = QStringLiteral("?");
    }
  }
  // The lock is released here: whatever the report does may repaint the graph.
  if (failure.isEmpty()) {
    reported_ = false;
    return true;
  }
  if (!reported_) {
    reported_ = true;
    if (report_) report_(FailureText(failure, lang));
  }
  return false;
}

void TGraphRenderGuard::WithLock(const std::function<void()>& f) {
  std::lock_guard<std::mutex> g(csBmG_);
  f();
}

int GraphCursorX(double cursorTime, int cursorX, int margin, int clientWidth) {
  const int x = cursorX + margin;
  if (cursorTime > 0 && x >= margin && x <= clientWidth) return x;
  return -1;
}

}  // namespace vx
