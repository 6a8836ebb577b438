#pragma once
// The main window's live displays over the program's objects: on every paint one snapshot of
// the engine's results (cached levels, value ring, settings measurement, definition in force,
// offsets) and one frame (run state, level meter, events, blocks, status texts) are taken and
// the value fields, the level meter, the peak display, the status areas and the live graph are
// composed into the display image. It answers the displays' command codes, turns clicks on the
// display into what they ask for (the picker for a value field, the graph's cursor, slider and
// menus, the list arrows) and publishes the painted texts for other threads. No widget here:
// the window hands in its buffer and its mouse events and opens what the results ask for.
#include <QString>

#include <functional>
#include <memory>

#include "display/uDisplaySnapshotFill.h"
#include "display/uGraphView.h"
#include "display/uMainDisplay.h"
#include "mainwindow/uMainServices.h"

namespace vx {

class TVXProMaster;

// What a mouse event on the display asks the window to do.
struct TDisplayAction {
  enum Kind {
    None,
    Repaint,
    OpenPicker,
    GraphMenu,
    TimeMenu,
    Hint,              // show hint (empty: hide the hint)
    CloseWindow,       // the top bar's close button
    ShowMenu,          // the top bar's menu button
    StartMeasurement,  // the top bar's start button (the built-in definition)
    StopMeasurement,   // the top bar's stop button
  } kind = None;
  int slot = 0;       // OpenPicker: value field 1..4
  int currentId = 0;  // OpenPicker: the id the field shows
  int x = 0, y = 0;   // menus: where they open (display coordinates)
  QString hint;
};

class TMainDisplays : public IDisplays {
 public:
  explicit TMainDisplays(TVXProMaster& master);
  ~TMainDisplays() override;

  // ---- Sources the window sets ----
  // The event lines of the measurement control, newest first ("time: text").
  std::function<QStringList()> eventLines;
  // Shows the report of a graph that could not be drawn; called outside the bitmap lock, once
  // per run of failures. Default: the status bar.
  std::function<void(const QString&)> showReport;
  // The window repaints these parts of the display (TMainDisplay::TPart bits).
  std::function<void(unsigned parts)> invalidate;
  // Where the mouse cursor is (screen pixels), for the peak hints; (-1, -1) centres them.
  std::function<std::pair<int, int>()> cursorPos;

  // ---- IDisplays ----
  void CreateGraph() override;
  void FreeGraph() override;
  bool GraphExists() override { return graph_ != nullptr; }
  void CreateGraphBitmap() override {}
  void FreeGraphBitmap() override;
  void DrawGraphBitmap() override;
  void DrawVuScale(std::int32_t arg) override;
  void RepaintValues(std::int32_t arg) override;
  void ResetTopTexts(std::int32_t arg) override;
  void DisplayChosen(std::int32_t arg) override;
  void ShowBlockPeakHint() override;
  void SetStatusInfo(int slot, const QString& text) override;
  void ShowMaxPeakHint() override;
  void RefreshCaptions(std::int32_t lang) override;
  void RefreshDisplayLayout() override;
  void SetDisplayColors(std::int32_t layout, bool forceIt) override;
  void ResetEventList() override { display_.ResetEventList(); }
  void ResetVuPeakLatch() override;
  void SetGraphLineWidth(std::int32_t width) override;
  void ApplyDpiScale(int pixelsPerInch) override;
  void SetGraphColors(const std::int32_t colors[5]) override;
  void GetGraphColors(std::int32_t colors[5]) override;

  // ---- Painting ----
  // Takes the snapshot and the frame of this moment.
  TDisplaySnapshot TakeSnapshot();
  TMainDisplayFrame TakeFrame();
  // Paints the parts (all of them after a size or scheme change) into out for a display of
  // w x h pixels at the current DpiScale. Returns the parts painted.
  unsigned Paint(TBitmap32& out, int w, int h, unsigned parts = TMainDisplay::kPartAll);
  // Parts a repaint order of the main window's boxes stands for.
  static unsigned PartsOf(TMainBox box);

  // ---- Mouse (display coordinates) ----
  TDisplayAction MouseDown(int x, int y, bool rightButton);
  TDisplayAction MouseMove(int x, int y);
  TDisplayAction MouseUp(int x, int y, bool rightButton);
  TDisplayAction DoubleClick(int x, int y);
  TDisplayAction MouseLeave();

  // ---- Top bar ----
  // The window shows or hides its menu bar: the top bar is 10 design pixels high with the menu and
  // 30 without it, when it carries the buttons that replace the menu.
  void SetMenuShown(bool shown);
  bool MenuShown() const { return menuShown_; }
  // A start is possible: no measurement runs and the calibration check allows one.
  bool CanStartMeasurement();
  int TopBarHover() const { return topBarHover_; }
  // The clock strip's area under the mouse: 1 addresses, 2 clock, 0 none.
  int IpInfoHover() const { return ipInfoHover_; }

  // ---- Graph menu items (each redraws when something changed) ----
  bool SetGraphTopItem(int top);      // false when refused (below the range)
  bool SetGraphRangeItem(int range);  // false when refused (above the top)
  void ToggleTrace(int which);        // 0 Leq, 1 short-term Leq, 2 Peak, 3 Leq percentage
  void ToggleDrawMark();
  void NavAutoScroll();
  void NavStart();
  void NavEnd();
  void NavBlock();
  bool BlockItemEnabled();

  // ---- State the window and the tests read ----
  TMainDisplay& Display() { return display_; }
  TMainGraph* Graph() { return graph_.get(); }
  TDisplaySlots Slots() const;
  double PercentRef() const { return percentRef_; }
  bool SliderHover() const { return sliderHover_; }
  // The texts of the last paint (any thread).
  static std::shared_ptr<const TDisplayTexts> PublishedTexts() { return DisplayTextsHub().Current(); }

 private:
  void Post(int code, std::intptr_t arg);
  void Invalidate(unsigned parts);
  void PaintSlider(TBitmap32& box);
  int TopBarButtonUnder(int x, int y);
  bool RefRight() const;

  TVXProMaster& m_;
  TMainDisplay display_;
  std::unique_ptr<TMainGraph> graph_;
  TMainLayoutPlan plan_;
  int planW_ = -1, planH_ = -1, planPpi_ = -1, planNks_ = -1, planMode_ = -1, planLang_ = -1;
  std::array<int, 4> planIds_{};
  bool planRunning_ = false;
  bool planMenu_ = true;
  bool menuShown_ = true;
  int topBarHover_ = 0;
  int ipInfoHover_ = 0;
  int IpInfoAreaAt(int x, int y) const;
  bool lastCanStart_ = false;
  double percentRef_ = PercentReference(99.0);
  bool wasRunning_ = false;
  bool sliderHover_ = false, sliderDragging_ = false;
  TRect sliderKnob_;
  // The snapshot and frame of the last paint: the level meter's own repaint only renews the
  // meter's levels.
  TDisplaySnapshot lastSnapshot_;
  TMainDisplayFrame lastFrame_;
  bool haveLast_ = false;
  int peakCounter_ = 0;
};

}  // namespace vx
