#pragma once
// The main window's live displays over the program's objects: on every paint one snapshot of
// the engine's results (cached levels, value ring, settings measurement, definition in force,
// offsets) and one frame (run state, level meter, events, blocks, status texts) are taken and
// the value fields, the level meter, the peak display, the status areas and the live graph are
// composed into the display image. It answers the displays' command codes, turns clicks on the
// display into what they ask for (the info windows of a value field, the event list and the
// block table, the graph's cursor, slider and menus, the list arrows, the battery symbol) and
// publishes the painted texts for other threads. No widget here: the window hands in its buffer
// and its mouse events and opens what the results ask for.
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "display/uDisplaySnapshotFill.h"
#include "display/uGraphView.h"
#include "display/uMainDisplay.h"
#include "mainwindow/uMainServices.h"

namespace vx {

class TVXProMaster;
class TEngineParams;

// The main window's cached levels as the display snapshot reads them.
TDisplayLevels CachedDisplayLevels(TEngineParams& p);

// What a mouse event on the display asks the window to do.
struct TDisplayAction {
  enum Kind {
    None,
    Repaint,
    GraphMenu,
    TimeMenu,
    Hint,              // show hint (empty: hide the hint)
    CloseWindow,       // the top bar's close button
    ShowMenu,          // the top bar's menu button
    StartMeasurement,  // the top bar's start button (the built-in definition)
    StopMeasurement,   // the top bar's stop button
    VolumeMenu,        // the level meter's test-signal level menu (loudest-position search)
    EventMenu,         // the event list's pop-up menu
  } kind = None;
  int x = 0, y = 0;  // menus: where they open (display coordinates)
  QString hint;
};

class TMainDisplays : public IDisplays {
 public:
  // The value the value-field info window's "CHANGE DISPLAY" posts (code 21): the picker opens
  // for the field clicked last.
  static constexpr int kInfoOpenPicker = 3;

  explicit TMainDisplays(TVXProMaster& master);
  ~TMainDisplays() override;

  // ---- Sources the window sets ----
  // The running measurement's summary lines (the block table's click shows them).
  std::function<QStringList()> memoLines;
  // Screen pixels of a display point (where the info windows open); unset: the point itself.
  std::function<std::pair<int, int>(int x, int y)> toScreen;
  // Shows the report of a graph that could not be drawn; called outside the bitmap lock, once
  // per run of failures. Default: the status bar.
  std::function<void(const QString&)> showReport;
  // The window repaints these parts of the display (TMainDisplay::TPart bits).
  std::function<void(unsigned parts)> invalidate;
  // Called when a new layout needs another smallest display size than the last one.
  std::function<void(int width, int height)> minimumSizeChanged;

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
  void ApplyDisplaySwitches() override;
  void EventListChanged() override {
    display_.EventList().infoTopId = 0;
    Invalidate(TMainDisplay::kPartStatus);
  }
  void BlockTableChanged(bool reset) override {
    if (reset) display_.BlockOffset = 0;
    Invalidate(TMainDisplay::kPartStatus);
  }
  // The maxima of the summary show in the event and limits box alone.
  void SummaryChanged() override { Invalidate(TMainDisplay::kPartLimits); }
  void SetEventLimitsBoxShown(bool shown) override;
  void ForgetLiveValues() override {
    display_.ForgetHeldPeak();
    Invalidate(TMainDisplay::kPartValues | TMainDisplay::kPartPeak);
  }
  void SetPercentBase(double realLeqLimit) override;
  void SetFieldIds(const std::array<std::int32_t, 4>& ids) override;
  void ResetVuPeakLatch() override;
  void SetGraphLineWidth(std::int32_t width) override;
  void ApplyDpiScale(int pixelsPerInch) override;
  void SetGraphColors(const std::int32_t colors[5]) override;
  void GetGraphColors(std::int32_t colors[5]) override;
  void SetValueHints(bool on) override { valueHints_ = on; }
  // The value displays are planned anew at the next paint.
  void LayoutValueDisplays() override { RefreshDisplayLayout(); }
  void SetShowNoValues(bool on) override { display_.showNoVals = on; }
  bool ValueHints() const { return valueHints_; }

  // ---- Painting ----
  // Takes the snapshot and the frame of this moment.
  TDisplaySnapshot TakeSnapshot();
  TMainDisplayFrame TakeFrame();
  // The smallest display size whose layout is whole at the current density, for the texts shown.
  TClientSize MinimumClientSize();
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
  // The layout menu's bold captions; stored at once like the graph's switches.
  void ToggleBoldLabels();
  void NavAutoScroll();
  void NavStart();
  void NavEnd();
  void NavBlock();
  bool BlockItemEnabled();

  // ---- Info windows of the displays (screen coordinates) ----
  // The description of a value field's display value, with "CHANGE DISPLAY" (code 3) opening the
  // picker for that field; only while the "ShowInfo" option is on. The slot is remembered anyway.
  void ShowValueInfo(int slot, int x, int y);
  int InfoSlot() const { return infoSlot_; }
  // All events of the measurement, oldest first, at the event list's top left corner.
  void ShowEventPopup(int x, int y);
  // The measurement's summary lines at the block table's top right corner.
  void ShowBlockSummary(int x, int y);

  // ---- State the window and the tests read ----
  TMainDisplay& Display() { return display_; }
  const TMainLayoutPlan& Plan() const { return plan_; }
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
  // The level meter's levels into the frame: none while no input runs or its sound is missing.
  void TakeVuLevels(TMainDisplayFrame& f);

  // The test-signal controls: true when the event was theirs.
  enum { kMouseDown, kMouseMove, kMouseUp, kMouseLeave };
  bool PinkNoiseMouse(int event, int x, int y, bool rightButton, TDisplayAction& act);
  bool mouseHeld_ = false;

  TVXProMaster& m_;
  TMainDisplay display_;
  std::unique_ptr<TMainGraph> graph_;
  TMainLayoutPlan plan_;
  int planW_ = -1, planH_ = -1, planPpi_ = -1, planNks_ = -1, planMode_ = -1, planLang_ = -1;
  std::array<int, 4> planIds_{};
  bool planRunning_ = false;
  bool planMenu_ = true;
  TClientSize minimum_;
  bool menuShown_ = true;
  int topBarHover_ = 0;
  int ipInfoHover_ = 0;
  bool valueHints_ = true;  // the value displays show their hint
  int valueHover_ = 0;      // the value display under the pointer: 1 top, 2 middle, 0 none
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
  int infoSlot_ = 0;
  // The recording's event and block lines as last read, and what tells whether they are still
  // the same: the recording, its start, the count and the newest line (both lists only grow
  // while a recording runs, and are replaced as a whole when one is loaded or cleared).
  struct TLinesSeen {
    const void* from = nullptr;
    double start = 0;
    int count = -1;
    double newestTime = 0;
    QString newestText;
    std::array<double, 3> newestValues{};
    bool operator==(const TLinesSeen&) const = default;
  };
  TLinesSeen eventsSeen_, blocksSeen_;
  std::vector<TEventLine> events_;
  std::vector<TBlockLine> blocks_;
};

}  // namespace vx
