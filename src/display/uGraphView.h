#pragma once
// The live graph in the main window: the off-screen graph bitmap is drawn, resized and copied
// under one lock. A drawing that fails never reports while that lock is held (a report may open
// a dialog whose event loop repaints and needs the lock again): the lock is released first, the
// failure is reported once per run of failures, and the report is handed on (the window posts it
// to itself) instead of being shown from inside the drawing.
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>

#include "display/uGrafik.h"
#include "platform/uBitmap32.h"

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

// The slider under the graph: the track from xs (under the plot's left edge), the knob at the end
// of the visible window, the parts before and after the view.
struct TSliderGeometry {
  double scale = 1;    // pixels per record (at most 1)
  int trackStart = 0;  // xs
  int knobX = 0, knobY = 0;
  bool hasBefore = false;  // a line from xs to the view's start
  int viewStartX = 0;
  bool hasAfter = false;  // a line from the knob to the right end (scale < 1)
  int trackEnd = 0;
  double knobRadius = 0;
};
TSliderGeometry ComputeSlider(const TGraphStatus& nav, int clientLeft, int clientTop, int clientWidth, int clientHeight,
                              int margin);

// The first record shown after dragging the knob to mouseX: -1 when the position does not change
// (mouse at or left of the plot's left edge, or no plot), else at least 0.
int SliderDragPosition(const TGraphStatus& nav, int mouseX, int margin);

// The scale items of the graph's menu: the top of the scale may not fall below the displayed
// range, the range may not exceed the top. Return false (and change nothing) when refused.
bool SetGraphTop(int& top, int range, int newTop);
bool SetGraphRange(int& range, int top, int newRange);
// Enabled states when the submenus open: 80 dB top only with a range below 100; a range of
// 100 dB only with a top above 80.
bool GraphTop80Enabled(int range);
bool GraphRange100Enabled(int top);

// The live graph of the main window: the graph object, its off-screen bitmap and lock, the
// cursor and the trace switches. The graph is drawn into the bitmap on command 2 and only copied
// (with the cursor line) when the graph box repaints.
class TMainGraph {
 public:
  static constexpr int kCmdRedraw = 2;        // draw the graph bitmap
  static constexpr int kCmdGraphPaint = 256;  // repaint the graph box
  static constexpr int kCmdCursor = 51;       // repaint after a cursor change (argument 3)

  // post: queues a command to the main window; report: hands a failure text to the main window
  // (which shows it later, outside any drawing).
  TMainGraph(std::function<void(int code, std::intptr_t arg)> post, std::function<void(const QString&)> report);

  // Size change of the graph box: the bitmap spans the box narrowed by the margin on both sides.
  void Resize(int clientWidth, int clientHeight, int margin, TColor32 background);
  // Code 2: renders the graph of the display copy into the bitmap; posts code 256 afterwards.
  bool DrawGraphBitmap(TDaten* anzeigeDaten, int lang);
  // Repaint of the graph box: copies the bitmap at the margin and draws the cursor line.
  void PaintGraphBox(TBitmap32& box, int margin);
  // A click at x in the graph box sets the cursor time (0 outside the drawn range removes it).
  bool Click(int x, int clientWidth, int margin);
  // Trace width = line width setting x scale; posts a redraw.
  void UpdateGraphLineWidth(double dpiScale);

  TLeqGrafik hDraw;
  TBitmap32 bmGrafik;
  TRect GraphTargetRect;
  TDateTime cursorTime = -1.0;
  bool dLeq = true, dLeqk = true, dPeak = true, dLeqP = false, drawMark = false;
  int lineWidth = 2;
  TGraphRenderGuard& Guard() { return guard_; }
  // Grows whenever the bitmap's pixels may have changed: resized, cleared (Changed), or drawn
  // into a picture that differs from the one before; a drawing that gives the same pixels
  // keeps it, so the window copies the graph only when it shows something new.
  std::uint64_t Version() const { return version_; }
  void Changed() {
    ++version_;
    hashValid_ = false;
  }

 private:
  void NoteDrawn();

  std::function<void(int, std::intptr_t)> post_;
  TGraphRenderGuard guard_;
  std::uint64_t version_ = 0;
  std::size_t hash_ = 0;
  bool hashValid_ = false;
};

}  // namespace vx
