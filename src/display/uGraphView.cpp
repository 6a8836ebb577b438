/*
 * Draws the level graph into an off-screen bitmap and copies that bitmap to the graph box, with
 * both steps serialized by the guard's lock. Resizing, or changing the line width, posts a redraw;
 * the handler's drawing then posts a paint, and the paint adds the cursor line on top of the copy.
 * A version counter moves on when the pixels change. The free functions turn graph status and
 * mouse positions into coordinates and hold no state.
 */
#include "display/uGraphView.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <exception>

#include "common/uVxDrawCommon.h"
#include "platform/uRound.h"

namespace vx {

QString TGraphRenderGuard::FailureText(const QString& what, int lang) {
  const QString head = lang == 1 ? QStringLiteral("Die Pegelgrafik konnte nicht gezeichnet werden: ")
                                 : QStringLiteral("The level graph could not be drawn: ");
  return head + what;
}

// The mutex is not recursive, so draw must not call Render or WithLock on this guard.
bool TGraphRenderGuard::Render(const std::function<QString()>& draw, int lang) {
  QString failure;
  {
    std::lock_guard<std::mutex> g(csBmG_);
    try {
      failure = draw();
    } catch (const std::exception& e) {
      failure = QString::fromLocal8Bit(e.what());
      // An empty text means success below, so an exception without a message still needs some
      // text.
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
  // With margin 10 and width 500, column 120 gives x 130; column -1 gives 9, inside the margin, so
  // no line.
  if (cursorTime > 0 && x >= margin && x <= clientWidth) return x;
  return -1;
}

TSliderGeometry ComputeSlider(const TGraphStatus& nav, int clientLeft, int clientTop, int clientWidth, int clientHeight,
                              int m) {
  TSliderGeometry g;
  const int w = nav.bmSize - nav.bmLeft;
  // With bmLeft 50, bmSize 450 and total 1600, w is 400 and the scale 0.25. With clientLeft 0 and
  // m 10 the track starts at 60, and showEnd 800 puts the knob at 260. A total of 0 never reaches
  // the division.
  g.scale = (w > 0 && nav.total > w) ? double(w) / nav.total : 1.0;
  g.trackStart = clientLeft + m + nav.bmLeft;
  g.knobX = std::min(Round32(g.trackStart + nav.showEnd * g.scale), clientLeft + m + nav.bmSize);
  g.knobY = Round32(clientTop + clientHeight / 2.0);
  g.hasBefore = nav.showStart > 0;
  g.viewStartX = Round32(g.trackStart + nav.showStart * g.scale);
  g.hasAfter = g.scale < 1;
  g.trackEnd = clientLeft + clientWidth - m;
  g.knobRadius = 0.2 * clientHeight;
  return g;
}

int SliderDragPosition(const TGraphStatus& nav, int mouseX, int m) {
  const int x = std::min(mouseX - m, nav.bmSize);
  const int d = x - nav.bmLeft;
  const int w = nav.bmSize - nav.bmLeft;
  if (nav.bmSize <= nav.bmLeft || d <= 0) return -1;
  // The knob marks the window's end, so its width is subtracted to get the start. In the example
  // above, mouseX 260 gives d 200, record 800 and start 400.
  return std::max(0, Round32(double(nav.total) * d / w) - w);
}

bool SetGraphTop(int& top, int range, int newTop) {
  if (newTop < range) return false;
  top = newTop;
  return true;
}

bool SetGraphRange(int& range, int top, int newRange) {
  if (newRange > top) return false;
  range = newRange;
  return true;
}

bool GraphTop80Enabled(int range) { return range < 100; }
bool GraphRange100Enabled(int top) { return top > 80; }

TMainGraph::TMainGraph(std::function<void(int, std::intptr_t)> post, std::function<void(const QString&)> report)
    : post_(std::move(post)), guard_(std::move(report)) {}

void TMainGraph::Resize(int clientWidth, int clientHeight, int margin, TColor32 background) {
  guard_.WithLock([&] {
    const int w = std::max(0, clientWidth - 2 * margin), h = std::max(0, clientHeight);
    bmGrafik.SetSize(w, h);
    bmGrafik.Clear(background);
    GraphTargetRect = {0, 0, w, h};
    // Dropping the stored hash makes the next drawing count as new, even if it repeats the earlier
    // picture.
    Changed();
  });
  if (post_) post_(kCmdRedraw, 0);
}

bool TMainGraph::DrawGraphBitmap(TDaten* anzeigeDaten, int lang) {
  // Leaves before the guard, so an empty bitmap is not reported as a failure and posts nothing.
  if (bmGrafik.Empty()) return false;
  const bool ok = guard_.Render(
      [&]() -> QString {
        // A failure inside the drawing is only noted here; it is reported after the lock is free.
        QString failure;
        TLeqGrafik::SetDrawErrorReporter([&failure](const QString& text) { failure = text; });
        bmGrafik.BeginUpdate();
        const bool drawn = hDraw.DrawDirect(&bmGrafik, anzeigeDaten, false, dLeq, dLeqP, dLeqk, dPeak, drawMark,
                                            GraphTargetRect, lang);
        bmGrafik.EndUpdate();
        // Runs before the result is checked, because a failed drawing may have altered pixels too.
        NoteDrawn();
        TLeqGrafik::SetDrawErrorReporter({});
        if (drawn) return QString();
        if (failure.isEmpty())
          failure = anzeigeDaten ? QStringLiteral("drawing failed") : QStringLiteral("no measurement to draw");
        return failure;
      },
      lang);
  if (post_) post_(kCmdGraphPaint, 0);
  return ok;
}

void TMainGraph::NoteDrawn() {
  const QImage& img = bmGrafik.Image();
  const std::size_t hash = qHashBits(img.constBits(), std::size_t(img.sizeInBytes()));
  if (hashValid_ && hash == hash_) return;
  hash_ = hash;
  hashValid_ = true;
  ++version_;
}

void TMainGraph::PaintGraphBox(TBitmap32& box, int margin) {
  if (bmGrafik.Empty() || box.Empty()) return;
  int x = -1;
  guard_.WithLock([&] {
    box.BeginUpdate();
    // The column is read under the same lock as the copy, so line and picture belong to the same
    // drawing.
    x = GraphCursorX(cursorTime, hDraw.GetXPos(cursorTime), margin, box.Width());
    box.Draw(margin, 0, bmGrafik);
  });
  // Drawn on the box, not on bmGrafik, so a moved cursor needs only a new copy.
  if (x >= 0) box.VertLineS(x, 0, box.Height() - 1, Col32Red);
  box.EndUpdate();
}

bool TMainGraph::Click(int x, int clientWidth, int margin) {
  const int px = x - margin;
  if (px < 0 || px > clientWidth) return false;
  cursorTime = hDraw.GetTime(px);
  if (post_) post_(kCmdCursor, 3);
  return true;
}

void TMainGraph::UpdateGraphLineWidth(double dpiScale) {
  hDraw.SetWidth(static_cast<float>(lineWidth * dpiScale));
  if (post_) post_(kCmdRedraw, 0);
}

}  // namespace vx
