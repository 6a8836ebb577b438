#pragma once
// The main window's live displays as drawing routines over the layout plan: the four value
// fields, the peak display, the level meter, the status bar, the event list, the block table,
// the event and limits box, and a composer that paints the whole display (with a copy of the
// graph bitmap) into one image. The window shows the composed image and copies to the screen
// only the areas the composer drew anew; the benchmark and the screenshots compose offscreen.
//
// uMainDisplay.cpp holds the set-up (plan, fonts, scale, colours, language) and the composer,
// uMainDisplayFields.cpp the value fields and the peak display with the pictures kept per area,
// uMainDisplayMeter.cpp the level meter, and uMainDisplayBoxes.cpp the status bar, the event list,
// the block table, the event and limits box, the clock strip, the top bar, the logo and the graph
// box with the composing of the status areas.
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

#include <functional>
#include <memory>
#include <unordered_map>

#include "common/uGr32Neu.h"
#include "display/uDisplayLayout.h"
#include "display/uDisplayTexts.h"
#include "display/uDisplayValues.h"
#include "display/uGraphView.h"
#include "display/uPeakDisplay.h"
#include "display/uSelectDisplay.h"
#include "display/uStatusAreas.h"
#include "display/uVUValues.h"
#include "display/uValueFields.h"
#include "platform/uBitmap32.h"

namespace vx {

struct TEventLine {
  TDateTime time = 0;  // local time; 0 when the text carries its own time
  QString text;
};

struct TBlockLine {
  TDateTime ende = 0;                  // local time of the block's end
  double leq = 0, leqK = 0, peak = 0;  // dB
};

// What one frame shows besides the snapshot of the results.
struct TMainDisplayFrame {
  bool running = false;
  bool searchMode = false;
  TDisplaySlots fieldSlots;
  // Level meter.
  bool inputRunning = true;
  int channelMode = 1;  // 1 one microphone, 3 measurement and reference microphone
  bool refRight = true;
  TVuChannels vu;
  double vuMarkLevel = 0;  // linear; 0 without a mark
  // Peak display: the highest calibrated peak of the measurement.
  double maxPeak = 0;
  TDateTime maxPeakTime = 0;
  bool testSignalRunning = false;  // the test-signal output runs (silent or audible)
  bool testSignalOn = false;       // it is audible
  int outLevelDb = -60;
  int arrowTag = 0;  // the level arrow under the mouse or held: 1 down, 2 up
  // Status bar and boxes.
  std::array<QString, 3> statusTexts;
  bool isAkku = false;  // the computer runs on battery: the status bar starts with its symbol
  std::vector<TEventLine> events;
  std::vector<TBlockLine> blocks;
  QString eventName, location;
  TDateTime startTime = 0;
  int timeShowMode = 1;  // the clock strip: 1 time, 2 elapsed, 3 remaining
  // The clock strip's address area: the web server's addresses (empty: none shown) and the area
  // under the mouse (1 addresses, 2 clock, 0 none).
  QString addressText;
  int ipInfoHover = 0;
  // Top bar: its buttons show while the menu bar is hidden; the button under the mouse (1..3)
  // gets the header colour; the start button shows while a start is possible.
  bool menuShown = true;
  bool canStart = false;
  int topBarHover = 0;
};

// The two areas of the clock strip (strip coordinates): the address area from the left edge to
// the address text's width plus two margins, held below the box's width less two margins and
// less the time text's height and before the clock area less a margin; the clock area from Round(width x 0.75 - margin)
// to width - margin.
struct TIpInfoAreas {
  TRect address, clock;
};
TIpInfoAreas ClockStripAreas(int width, int height, int margin, int addressTextWidth, int timeTextHeight);
// The area under a point: 2 clock, 1 addresses (only while no measurement runs), else 0.
int ClockStripHit(const TIpInfoAreas& a, int x, int y, bool running);

// Baseline of a display area for its font height: Round(top + height x g + text height of the
// number 12.39 x 0.5); g is 0.38 for the value fields and 0.5 for the peak display.
int AreaBaseline(TBitmap32& measure, const TRect& area, int fontHeight, double g);
// A text broken at its spaces into at most maxLines lines of width pixels in the bitmap's font (the
// event list's lines); a word wider than a line is broken where the line ends. The last line holds
// the rest (drawn with "…" at its end when it is still too long).
QStringList WrapText(TBitmap32& bmp, const QString& text, int width, int maxLines);

class TMainDisplay {
 public:
  TMainDisplay();

  // Lays the displays out for a plan and sizes the fonts for the snapshot's decimals and the
  // captions of the shown ids. Also re-run when the layout (colours) or the language changes.
  void SetPlan(const TMainLayoutPlan& plan, const TDisplaySnapshot& s, const TMainDisplayFrame& f);
  // The monitor's pixels per inch: sets the shared scale and margins and, with a graph, its trace
  // width and label fonts (the window then lays itself out again, SetPlan). Returns the metrics.
  TDpiMetrics ApplyDpiScale(int ppi, TMainGraph* graph = nullptr);
  // Switches the colour scheme: layoutId 0 light, 1 dark, another value keeps the layout (so -1
  // with forceIt re-applies it). Returns true when the colours were applied; then the upper
  // fields redraw and, with post set, the clock, graph, level meter and top texts are asked to
  // repaint (codes 14, 2, 25, 257).
  bool SetDisplayColors(int layoutId, bool forceIt);
  void SetDisplayLayout(int layout);  // SetDisplayColors(layout, true)
  // Switches the user-interface language (1 German, 2 English): nothing when force is false and
  // the language is already in use; otherwise the language is set and the colours re-applied
  // (the window then sets its captions, MainWindowCaption). Returns true when applied.
  bool SetGuiCaptions(int langId, bool force);
  std::function<void(int code, std::intptr_t arg)> post;
  const TMainLayoutPlan& Plan() const { return plan_; }
  // The extents of the texts the fonts of a frame are sized by, and those of the last plan.
  TLayoutTexts LayoutTexts(const TDisplaySnapshot& s, const TMainDisplayFrame& f, int ppi) const;
  const TLayoutTexts& PlanTexts() const { return layoutTexts_; }
  // The smallest display size whose layout is whole for the texts of a frame.
  TClientSize MinimumClientSize(int ppi, bool menuShown, const TDisplaySnapshot& s, const TMainDisplayFrame& f) const;

  // The status bar repaints on this code (argument 1) after a status text changed.
  static constexpr int kCmdStatusInfo = 323;
  // Shows the newest events and blocks again (window creation, measurement start).
  void ResetEventList();

  // Forgets the upper fields' last texts so the next paint redraws them.
  void ResetBigDisplays();
  // The input stopped: the current peak no longer shows the last one the input had.
  void ForgetHeldPeak() { peak_.oldPeak = 0; }

  // Painters; each draws one paint box's buffer (sized to the box).
  // The value fields of the upper and the lower box; each returns whether it drew a field.
  bool PaintTop(TBitmap32& bmp, const TDisplaySnapshot& s, const TMainDisplayFrame& f);
  bool PaintMitte(TBitmap32& bmp, const TDisplaySnapshot& s, const TMainDisplayFrame& f);
  // Paints a value field (value, caption when withLabel, progress bar) when what it shows changed
  // since its last paint; returns whether it drew.
  bool PaintFieldIfChanged(TBitmap32& bmp, int field, int id, int valueHeight, int labelHeight, bool withLabel,
                           const TDisplaySnapshot& s, const TMainDisplayFrame& f);
  void PaintPeak(TBitmap32& bmp, const TDisplaySnapshot& s, const TMainDisplayFrame& f);
  void PaintVuScale(TBitmap32& bmp, const TMainDisplayFrame& f);
  // Returns true when the clip warning is newly latched (the window then posts code 5, arg 1).
  bool PaintVuBars(TBitmap32& bmp, const TMainDisplayFrame& f);
  void PaintStatus(TBitmap32& bmp, const TMainDisplayFrame& f);
  void PaintLogo(TBitmap32& bmp);
  // The top bar: cleared while the menu bar is shown, else its buttons (close, menu, start or
  // stop) drawn from the right.
  void PaintTopBar(TBitmap32& bmp, const TMainDisplayFrame& f);
  // The graph box: a copy of the graph bitmap at the left margin, or an empty plot frame
  // while there is none.
  void PaintGraph(TBitmap32& bmp, const TBitmap32* graph);

  // Publishes the texts of the last paint for the web interface.
  void PublishTexts(const TDisplaySnapshot& s, const TMainDisplayFrame& f);

  // Parts of the display that Compose repaints; the others keep what the image shows.
  enum TPart : unsigned {
    kPartValues = 1u << 0,     // the four value fields
    kPartVu = 1u << 1,         // the level meter's bars
    kPartPeak = 1u << 2,       // the peak display
    kPartGraphBox = 1u << 3,   // the graph box
    kPartScale = 1u << 5,      // the level meter's scale and the static boxes
    kPartTopBar = 1u << 6,     // the top bar's buttons
    kPartStatusBar = 1u << 7,  // the status bar
    kPartEvents = 1u << 8,     // the event list
    kPartBlocks = 1u << 9,     // the block table
    kPartLimits = 1u << 10,    // the event and limits box
    kPartClock = 1u << 11,     // the clock strip
    kPartSlider = 1u << 12,    // the graph's navigation slider
    kPartGraph = kPartGraphBox | kPartSlider,
    kPartStatus = kPartStatusBar | kPartEvents | kPartBlocks | kPartLimits | kPartClock,
    kPartAll = 0xFFFFu,
  };
  // Paints the parts into one image of the plan's client size (all of them when the size or the
  // colour scheme changed) and publishes the texts. Parts whose picture would not change (value
  // fields with the same texts and colours, the peak display, the meter's segment colours, each
  // status area with the same texts, the graph box with the same bitmap and cursor, the slider
  // in the same state) are left as they are. Returns the parts drawn.
  unsigned Compose(TBitmap32& out, const TDisplaySnapshot& s, const TMainDisplayFrame& f, const TBitmap32* graph,
                   unsigned parts = kPartAll);
  // The rectangles (plan coordinates) that the parts paint; the whole display for unknown bits.
  std::vector<TRect> PartRects(unsigned parts) const;
  // Where the image of the last Compose differs from the one before: per part drawn, the
  // rectangle around its changed pixels (a part drawn with the same picture adds none).
  const std::vector<TRect>& ChangedRects() const { return changed_; }
  // Replace the plain bitmap copy of the graph box and the empty slider when set (the window's
  // live graph with its cursor line, the navigation slider).
  std::function<void(TBitmap32& box)> graphBoxPainter;
  std::function<void(TBitmap32& box)> sliderPainter;
  // What the two painters above would draw (the graph bitmap's version and the cursor; the
  // slider's state), when they can tell: equal keys draw the same picture, so the box is left
  // as it is. Without them the graph part is drawn whenever it is asked for.
  using TPaintKey = std::vector<std::int64_t>;
  std::function<TPaintKey()> graphBoxKey;
  std::function<TPaintKey()> sliderKey;
  // True when the last bar painting newly latched the clip warning.
  bool ClipLatched() const { return clipLatched_; }
  // The clock strip's areas of the last paint.
  const TIpInfoAreas& IpInfoRect() const { return aIpInfoRect_; }

  // The test-signal controls as last drawn (peak display coordinates); shown: they were drawn.
  const TPinkNoiseRects& PinkNoiseRects() const { return pink_; }
  bool PinkNoiseShown() const { return pinkShown_; }
  // The switch's answer for a point of the peak display: 2 on, 1 off, 0 neither.
  int PinkNoiseSwitchAnswer(int x, int y) { return sPinkNoise_.IsOn(x, y) ? 2 : sPinkNoise_.IsOff(x, y) ? 1 : 0; }

  // State the window and the tests read.
  TEventListLogic& EventList() { return events_; }
  TStatusInfo& StatusInfo() { return status_; }
  TDisplayTextsBuilder& Texts() { return texts_; }
  const TVuBars& VuBars() const { return bars_; }
  int BlockOffset = 0;
  bool showNoVals = false;
  // The event and limit box shows only its background (a settings dialog covers the set-up).
  bool eventLimitsHidden = false;
  bool isShowProgress = true;

 private:
  // The extent of a text at a font height (bold or not); the bitmap's font is left as it was.
  static TSize ExtentAt(TBitmap32& bmp, const QString& text, int height, bool bold = false);
  // A field's value (mi: what CreateMainInfo gives for its id; bar: the field has the level bar
  // at its right edge) and its caption (label).
  void DrawDisplayValue(TBitmap32& bmp, int area, const TMainInfo& mi, int fontHeight, bool bar);
  void DrawDisplayLabel(int area, TBitmap32& bmp, int id, const QString& label, int fontHeight,
                        const TDisplaySnapshot& s, bool running);
  void DrawPinkNoise(TBitmap32& bmp, const TMainDisplayFrame& f);
  // What an area shows, as numbers and texts: equal keys draw the same picture. A key is built
  // into a scratch key that keeps its capacity, so comparing costs no allocations.
  struct TAreaKey {
    std::vector<std::int64_t> numbers;
    std::vector<QString> texts;
    bool valid = false;
    void Clear() {
      numbers.clear();
      texts.clear();
      valid = true;
    }
    TAreaKey& operator<<(std::int64_t n) {
      numbers.push_back(n);
      return *this;
    }
    TAreaKey& operator<<(const QString& t) {
      texts.push_back(t);
      return *this;
    }
    bool operator==(const TAreaKey&) const = default;
  };
  // Whether the scratch key differs from the last one; then the last takes it over.
  static bool KeyChanged(TAreaKey& scratch, TAreaKey& last);
  // The pictures an area showed for its last keys. An area is drawn on its rectangle cleared to
  // the background, so a key seen again gives the same pixels: they are copied, not drawn again
  // (a value field blinking, a peak falling back to a value it showed a moment ago).
  class TAreaPictures {
   public:
    explicit TAreaPictures(std::size_t capacity) : capacity_(capacity) {}
    // Copies the picture kept for key into r of bmp; false when there is none.
    bool Restore(const TAreaKey& key, TBitmap32& bmp, const TRect& r);
    // Keeps r of bmp as the picture of key, in place of the least recently used one.
    void Store(const TAreaKey& key, const TBitmap32& bmp, const TRect& r);
    void Clear() { entries_.clear(); }

   private:
    struct TEntry {
      TAreaKey key;
      TRect rect;
      std::unique_ptr<TBitmap32> pixels;
    };
    std::size_t capacity_;
    std::vector<TEntry> entries_;  // the most recently used last
  };
  // The rectangle an area's picture covers in its bitmap: the area and a pixel around it for the
  // edges' smoothing, where that stays clear of the other areas of the bitmap.
  TRect PictureRect(const TBitmap32& bmp, int area) const;
  // Copies the picture of key into an area's picture rectangle, or clears the rectangle, draws
  // the area and keeps its picture. An area that always draws its filled box first needs only
  // the rim and the corners cleared (filledBox).
  template <class Draw>
  void PaintArea(TBitmap32& bmp, int area, TAreaPictures& pictures, const TAreaKey& key, bool filledBox, Draw&& draw);
  void ForgetPictures();
  // What one of the peak display's areas (4 current, 5 block, 6 maximum) shows.
  struct TPeakArea {
    enum Kind { kNone, kValue, kBlank } kind = kNone;
    TPeakValue value;
    int cls = 0;
    QString label;
  };
  std::array<TPeakArea, 3> PeakAreas(const TDisplaySnapshot& s, const TMainDisplayFrame& f);
  void DrawPeakArea(TBitmap32& bmp, int area, const TPeakArea& a);
  void NotePeakArea(int area, const TPeakArea& a);
  void PeakAreaKey(int area, const TPeakArea& a, TAreaKey& key) const;
  // The start of a value field's or peak area's key: scheme, fonts, scale, the area's place and
  // baseline, bold captions and the box's corner radius.
  void ValueAreaKey(int area, TAreaKey& key) const;
  // Draws the peak display's areas whose key changed, each on its own cleared rectangle (all of
  // it while the test-signal controls share it); false when nothing changed.
  bool PaintPeakAreas(TBitmap32& bmp, const TDisplaySnapshot& s, const TMainDisplayFrame& f);
  void DrawArrow(TBitmap32& bmp, const TRect& square, int direction);
  // The battery symbol ("Akku") in the text colour, centred in a square.
  void DrawBattery(TBitmap32& bmp, const TRect& square);

  // What the status areas show, each computed once per frame: the picture follows from it, the
  // font, the scheme and the size alone, so an area whose key is unchanged is not drawn again.
  struct TEventListContent {
    int lineHeight = 0;
    TEventListView view;
    QStringList lines;  // the shown events' texts, in the order drawn
  };
  struct TBlockTableContent {
    bool shown = false;  // fixed intervals and at least one block
    int rowHeight = 0, offset = 0;
    bool up = false, down = false;
    std::array<QString, 3> headers;
    std::array<int, 3> status{};
    QStringList cells;  // per row: the time, then per shown column its text and "r" when red
  };
  struct TLimitsBoxContent {
    std::array<int, 3> status{};
    std::array<QString, 3> definition, limit, maxValue, maxTime;
    std::array<int, 3> fill{};  // 0 none, 1 green, 2 yellow, 3 red
  };
  TEventListContent EventListContent(TBitmap32& bmp, const TMainDisplayFrame& f);
  TBlockTableContent BlockTableContent(TBitmap32& bmp, const TDisplaySnapshot& s, const TMainDisplayFrame& f);
  TLimitsBoxContent LimitsBoxContent(const TDisplaySnapshot& s, const TMainDisplayFrame& f) const;
  QString ClockText(const TDisplaySnapshot& s, const TMainDisplayFrame& f) const;
  // The time of day of t in the locale's long format. The texts are kept: the event list, the
  // block table and the limits box show the same times again on every repaint.
  const QString& TimeText(TDateTime t) const;
  mutable std::unordered_map<TDateTime, QString> timeTexts_;
  void DrawEventList(TBitmap32& bmp, const TEventListContent& c);
  void DrawBlockTable(TBitmap32& bmp, const TBlockTableContent& c);
  void DrawEventLimitsBox(TBitmap32& bmp, const TMainDisplayFrame& f, const TLimitsBoxContent& c);
  void DrawClockStrip(TBitmap32& bmp, const TMainDisplayFrame& f, const QString& text);
  // The part of every area's key that the frame does not hold: scheme, font, scale, margin.
  void AddAreaKey(TAreaKey& key) const;
  // The event list's line height and the block table's row height in the box font, measured
  // once per font.
  struct TBoxRows {
    int fontHeight = 0;
    QString fontName;
    bool italic = false;
    int eventLine = 0, blockRow = 0;
  };
  const TBoxRows& BoxRows(TBitmap32& bmp);
  TBoxRows boxRows_;
  // Copies a part's buffer (or the rectangle within of it) into the composed image at its place,
  // only its changed pixels unless all is set, and notes the rectangle that changed.
  void Put(TBitmap32& out, const TBitmap32& b, const TRect& at, bool all, const TRect* within = nullptr);
  std::vector<TRect> changed_;
  // Draws the status areas asked for whose key changed (all of them with force); returns the
  // areas drawn.
  unsigned ComposeStatus(TBitmap32& out, const TDisplaySnapshot& s, const TMainDisplayFrame& f, unsigned asked,
                         bool force);

  // The level meter's picture: the colour of every segment of both bars.
  struct TVuKey {
    bool running = false, two = false;
    std::array<TVuColor, kVuSegments> bar1{}, bar2{};
    bool operator==(const TVuKey&) const = default;
  };
  TVuKey VuKeyOf(const TMainDisplayFrame& f) const;
  // Latches the clip warning for the frame's levels without drawing; true when newly latched.
  bool LatchClip(const TMainDisplayFrame& f);

  TMainLayoutPlan plan_;
  TLayoutTexts layoutTexts_;
  TVuKey vuKey_;
  bool vuKeyValid_ = false;
  TBlinkPhase blink_;
  TFieldCache fieldCache_[4];             // per value field: what its picture shows
  std::array<TAreaKey, 3> peakAreaKeys_;  // of the peak areas' last paint
  bool peakByArea_ = false;               // the peak display shows its three areas alone (no test-signal controls)
  std::array<TAreaPictures, 4> fieldPictures_{TAreaPictures(2), TAreaPictures(2), TAreaPictures(2), TAreaPictures(2)};
  std::array<TAreaPictures, 3> peakPictures_{TAreaPictures(8), TAreaPictures(2), TAreaPictures(2)};
  TAreaKey fieldKey_;
  // Keys of the status areas' last paint (status bar, events, blocks, limits, clock strip).
  std::array<TAreaKey, 5> statusKeys_;
  TAreaKey scratchKey_;
  TAreaKey graphBoxKey_, sliderKey_;  // of the graph box's and the slider's last paint
  TDisplayTextsBuilder texts_;
  TPeakDisplayLogic peak_;
  TEventListLogic events_;
  TStatusInfo status_;
  TVuClipLatch clip_;
  TVuBars bars_;
  TSchalterH sPinkNoise_;
  TPinkNoiseRects pink_;
  bool pinkShown_ = false;
  int vuLabelHeight_ = -12;
  bool clipLatched_ = false;
  // Buffers of the composer, one per paint box, and the layout they were cleared in.
  TIpInfoAreas aIpInfoRect_;
  int composedLayout_ = -1;
  TBitmap32 bTop_, bMitte_, bPeak_, bVu_, bStatus_, bEvents_, bBlocks_, bRunten_, bLogo_, bClock_, bGraph_, bSlider_,
      bTopBar_;
};

}  // namespace vx
