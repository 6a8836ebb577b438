#pragma once
// The live graph in the main window: the off-screen graph bitmap is drawn, resized and copied
// under one lock. A drawing that fails never reports while that lock is held (a report may open
// a dialog whose event loop repaints and needs the lock again): the lock is released first, the
// failure is reported once per run of failures, and the report is handed on (the window posts it
// to itself) instead of being shown from inside the drawing.
#include <QString>

#include <functional>
#include <mutex>

namespace vx {

class TGraphRenderGuard {
 public:
  // report receives the text of a failure, outside the lock, once until a drawing succeeds again.
  explicit TGraphRenderGuard(std::function<void(const QString&)> report) : report_(std::move(report)) {}

  // Runs draw under the bitmap lock. draw returns an empty text on success, otherwise what failed;
  // an exception it throws counts as a failure with its message. Returns true on success.
  bool Render(const std::function<QString()>& draw, int lang = 2);
  // Runs f under the bitmap lock (copying and resizing the bitmap).
  void WithLock(const std::function<void()>& f);
  std::mutex& Lock() { return csBmG_; }
  bool Failing() const { return reported_; }

  // The text of a failure report in a language (1 German, 2 English).
  static QString FailureText(const QString& what, int lang);

 private:
  std::mutex csBmG_;
  std::function<void(const QString&)> report_;
  bool reported_ = false;
};

// The x of the cursor line in the graph paint box, or -1 when no line is drawn: cursorX is the
// graph's column of the cursor time (bitmap coordinates), m the left margin of the bitmap.
int GraphCursorX(double cursorTime, int cursorX, int margin, int clientWidth);

}  // namespace vx
