/*
 * Runs the main window's drawn surface: it gathers what the engine, the recording and the settings
 * hold into a snapshot and a frame, has them laid out and composed into a bitmap, and turns mouse
 * input into changes or actions. Setters and mouse handlers change state and call Invalidate with
 * part flags; Paint later takes fresh data, computes a new layout if something it depends on
 * changed, and composes the parts asked for. The layout kept from the last paint, plan_, is also
 * the base of the mouse hit tests, so a Paint must come before clicks can land. Setting planW_ to
 * -1 is the way to force a new layout. Graph changes are mostly announced by posting the graph's
 * redraw code, and the graph itself may be absent at any time.
 */
#include "mainwindow/uMainDisplays.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "calibration/uApplyCalibration.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "common/uVxDrawCommon.h"
#include "display/uGrafik.h"
#include "display/uMainWindowTexts.h"
#include "engine/uAudioRings.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainTestSignal.h"
#include "mainwindow/uMainWeb.h"
#include "platform/uRound.h"
#include "settings/uVXPOptionen.h"

namespace vx {

namespace {

// Left and top belong to the rectangle, right and bottom do not, so two adjoining areas never both
// claim a point. A rectangle of zero width or height contains no point, which PaintSlider uses to
// switch the slider knob off.
bool Inside(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

// Blocks the table shows at most (the newest ones; older blocks are reached by scrolling).
constexpr int kMaxBlockLines = 500;
// "Click to reset max value latch".
constexpr int kTextResetMaxLatch = 1119;

}  // namespace

// The callbacks installed here capture this and test graph_ each time they run, because the graph
// is created and freed independently of the display. The two painters fill their boxes; the two
// keys list what those painters depend on, so equal keys stand for an equal picture.
TMainDisplays::TMainDisplays(TVXProMaster& master) : m_(master) {
  display_.post = [this](int code, std::intptr_t arg) { Post(code, arg); };
  display_.graphBoxPainter = [this](TBitmap32& box) {
    if (!graph_) {
      display_.PaintGraph(box, nullptr);
      return;
    }
    // The master's cursor time leads and is copied into the graph before it paints. Code that
    // moves the graph's own cursor must therefore write the time back to the master, as MouseDown
    // does.
    graph_->cursorTime = m_.cursorTime;
    graph_->PaintGraphBox(box, plan_.m.buttonMargin);
  };
  display_.sliderPainter = [this](TBitmap32& box) { PaintSlider(box); };
  // What the two painters above draw: the graph bitmap's version and the cursor's column; the
  // slider's hover, drag and navigation state.
  display_.graphBoxKey = [this]() -> TMainDisplay::TPaintKey {
    // A key with one element differs from the five-element key below, so creating or freeing the
    // graph always changes the key.
    if (!graph_) return {0};
    int x = -1;
    const int w = plan_.pbGrafik.Width();
    // The key holds the cursor's column and not its time: a cursor time that still falls on the
    // same column leaves this element unchanged.
    graph_->Guard().WithLock(
        [&] { x = GraphCursorX(m_.cursorTime, graph_->hDraw.GetXPos(m_.cursorTime), plan_.m.buttonMargin, w); });
    return {1, std::int64_t(graph_->Version()), x, graph_->bmGrafik.Width(), graph_->bmGrafik.Height()};
  };
  display_.sliderKey = [this]() -> TMainDisplay::TPaintKey {
    // The scale goes into the integer key in thousandths, so 1.25 becomes 1250 and small scale
    // steps remain distinct.
    TMainDisplay::TPaintKey k{sliderHover_, sliderDragging_, Round32(plan_.m.dpiScale * 1000)};
    // Without a graph or a running measurement PaintSlider draws only the icon, so the three
    // elements above are enough. Otherwise the navigation state is added, and the longer key also
    // marks the moment the slider bar appears.
    if (!graph_ || !m_.GetMessungLaeuft()) return k;
    const TGraphStatus nav = graph_->hDraw.GetGraphStatus();
    k.insert(k.end(), {1, nav.status, nav.total, nav.showStart, nav.showEnd, nav.bmSize, nav.bmLeft});
    return k;
  };
}

TMainDisplays::~TMainDisplays() = default;

void TMainDisplays::Post(int code, std::intptr_t arg) { m_.Post(code, arg); }

// The parts are flags and can be combined with |. Nothing is painted here; without a receiver the
// request is simply dropped.
void TMainDisplays::Invalidate(unsigned parts) {
  if (invalidate) invalidate(parts);
}

// The event list, the status line and the clock strip share one part and are repainted together. A
// value outside the listed ones ends at the last line and repaints everything.
unsigned TMainDisplays::PartsOf(TMainBox box) {
  switch (box) {
    case TMainBox::pbGrafik: return TMainDisplay::kPartGraph;
    case TMainBox::pbVU: return TMainDisplay::kPartVu;
    case TMainBox::pbPeakDisplay: return TMainDisplay::kPartPeak;
    case TMainBox::pbInfoMessung:
    case TMainBox::pbStatus:
    case TMainBox::pbIpInfo: return TMainDisplay::kPartStatus;
  }
  return TMainDisplay::kPartAll;
}

// ---------------------------------------------------------------------------------------------
// Graph

void TMainDisplays::CreateGraph() {
  // A graph that already exists is kept with its switches and colours, so repeated calls change
  // nothing.
  if (graph_) return;
  graph_ = std::make_unique<TMainGraph>([this](int code, std::intptr_t arg) { Post(code, arg); },
                                        [this](const QString& text) {
                                          if (showReport)
                                            showReport(text);
                                          else
                                            m_.View().SetStatusText(text);
                                        });
  graph_->hDraw.SetBackgroundColor(Col32Background);
  graph_->hDraw.InitFontSettings(DpiScale);
  // The trace switches exist twice, in the settings and in the graph. They start out equal here,
  // and ToggleTrace, ToggleDrawMark and ApplyDisplaySwitches have to keep both in step.
  graph_->dLeq = m_.settings.dLeq;
  graph_->dLeqk = m_.settings.dLeqk;
  graph_->dPeak = m_.settings.dPeak;
  graph_->dLeqP = m_.settings.dLeqP;
  graph_->drawMark = m_.settings.drawMark;
  graph_->lineWidth = m_.settings.lineWidth;
  graph_->UpdateGraphLineWidth(DpiScale);
  planW_ = -1;  // the bitmap gets its size at the next paint
}

void TMainDisplays::FreeGraph() { graph_.reset(); }

void TMainDisplays::FreeGraphBitmap() {
  // Only the pixels go; the graph object keeps its switches and view. Paint gives the empty bitmap
  // a size again when it next computes a layout, for example when a measurement starts or stops.
  if (graph_)
    graph_->Guard().WithLock([this] {
      graph_->bmGrafik.SetSize(0, 0);
      graph_->Changed();
    });
}

void TMainDisplays::DrawGraphBitmap() {
  // An empty bitmap means that no layout has sized it yet or that it was freed, so there is
  // nothing to draw into.
  if (!graph_ || graph_->bmGrafik.Empty()) return;
  graph_->DrawGraphBitmap(m_.AnzeigeDaten(), GetUiLanguage());
}

void TMainDisplays::SetGraphLineWidth(std::int32_t width) {
  if (!graph_) return;
  graph_->lineWidth = width;
  graph_->UpdateGraphLineWidth(DpiScale);
}

// The order of the settings: Leq, LeqP, Label, Peak, LEQKurz; the graph's ids: 0 Peak,
// 1 short-term Leq, 2 Leq, 3 Leq percentage, 4 labels.
namespace {
// The index is the position in the settings and the value is the graph's id. colors[3], the Peak
// colour, therefore goes to id 0 and colors[4] to id 1. Reading and writing use the same table, so
// colours that are read and set again end up in their old places.
constexpr int kGraphColourIds[5] = {2, 3, 4, 0, 1};
}

void TMainDisplays::SetGraphColors(const std::int32_t colors[5]) {
  if (!graph_) return;
  for (int i = 0; i < 5; ++i) graph_->hDraw.SetColorById(kGraphColourIds[i], static_cast<TColor>(colors[i]));
  Post(TMainGraph::kCmdRedraw, 0);
}

void TMainDisplays::GetGraphColors(std::int32_t colors[5]) {
  // Without a graph the caller's array is left untouched, so the caller has to fill it with usable
  // values beforehand.
  if (!graph_) return;
  for (int i = 0; i < 5; ++i) colors[i] = static_cast<std::int32_t>(graph_->hDraw.GetColorById(kGraphColourIds[i]));
}

// ---------------------------------------------------------------------------------------------
// Codes

void TMainDisplays::DrawVuScale(std::int32_t) { Invalidate(TMainDisplay::kPartScale | TMainDisplay::kPartVu); }

void TMainDisplays::SetEventLimitsBoxShown(bool shown) {
  display_.eventLimitsHidden = !shown;
  Invalidate(TMainDisplay::kPartStatus);
}

// The values change with every completed slot of the calculation (8 times a second); the status
// areas have codes of their own (status texts, clock tick, event and limits box).
void TMainDisplays::RepaintValues(std::int32_t arg) {
  // Argument 4 asks for the whole window; with any other argument only the value fields and the
  // peak display are repainted.
  Invalidate(arg == 4 ? unsigned(TMainDisplay::kPartAll) : TMainDisplay::kPartValues | TMainDisplay::kPartPeak);
}

void TMainDisplays::ResetTopTexts(std::int32_t) {
  display_.ResetBigDisplays();
  Post(45, 5);
}

// The order Oben, Mitte, UntenL, UntenR is the one DisplayChosen and SetFieldIds write back. The
// mouse code counts the same four fields from 1, so slot 3 is ids[2].
TDisplaySlots TMainDisplays::Slots() const {
  TDisplaySlots s;
  s.ids = {m_.settings.Oben, m_.settings.Mitte, m_.settings.UntenL, m_.settings.UntenR};
  return s;
}

void TMainDisplays::DisplayChosen(std::int32_t arg) {
  // The choice is applied to a copy, and the settings change only when it is accepted. The vx::
  // below is needed because this method's own name hides the free function.
  TDisplaySlots s = Slots();
  if (!vx::DisplayChosen(arg, s)) return;
  m_.settings.Oben = s.ids[0];
  m_.settings.Mitte = s.ids[1];
  m_.settings.UntenL = s.ids[2];
  m_.settings.UntenR = s.ids[3];
  display_.ResetBigDisplays();
  planW_ = -1;  // the captions' fonts follow the chosen values
  Invalidate(TMainDisplay::kPartAll);
}

// The info windows of the peak display's lower two areas, at the mouse cursor, closing after
// five seconds.
void TMainDisplays::ShowMaxPeakHint() {
  if (!m_.GetMessungLaeuft()) return;
  const TDisplaySnapshot s = TakeSnapshot();
  int x = -1, y = -1;
  m_.View().MousePosition(x, y);
  TEngineParams& p = m_.EngineParams();
  m_.View().ShowInfoWindow(x, y, GetUiText(301), MaxPeakHintText(p.maxPeak, p.maxPeakTime, s.nks, s.lang), 5000,
                           QString(), GetUiText(19), -1, 1, true);
}

void TMainDisplays::ShowBlockPeakHint() {
  // The block peak belongs to the value ring, so besides a running measurement a ring must exist.
  // Value and time come from the snapshot, while ShowMaxPeakHint reads its maximum directly from
  // the engine's parameters.
  if (!m_.GetMessungLaeuft() || !m_.EngineParams().ValueRing()) return;
  const TDisplaySnapshot s = TakeSnapshot();
  int x = -1, y = -1;
  m_.View().MousePosition(x, y);
  m_.View().ShowInfoWindow(
      x, y, GetUiText(304),
      BlockPeakHintText(s.currentBlockPeak, s.currentBlockPeakTime, s.nks, DisplayValueLabel(17, true, s)), 5000,
      QString(), GetUiText(19), -1, 1, true);
}

void TMainDisplays::RefreshCaptions(std::int32_t lang) {
  // Other language codes are ignored, and the captions keep the language they have.
  if (lang != kLangGerman && lang != kLangEnglish) return;
  display_.SetGuiCaptions(lang, true);
  planW_ = -1;
  // The texts that other parts write in the language: the sound label, a running measurement's
  // status line, the calibration and correction status.
  m_.Audio().UpdateSoundLabel();
  m_.Measurement().RefreshRunStatus();
  m_.Calibration().CheckCalibrationState();
  m_.Calibration().ShowCorrectionStatus();
  Invalidate(TMainDisplay::kPartAll);
}

void TMainDisplays::RefreshDisplayLayout() {
  // Paint returns early for widths of zero or less, so -1 never equals a width it works with. The
  // next paint must compute a new layout, and the short path for the level meter is closed until
  // then.
  planW_ = -1;
  Invalidate(TMainDisplay::kPartAll);
}

void TMainDisplays::SetDisplayColors(std::int32_t layout, bool forceIt) {
  if (!display_.SetDisplayColors(layout, forceIt)) return;
  if (graph_) {
    graph_->hDraw.SetBackgroundColor(Col32Background);
    // The bitmap still holds pixels in the old background colour. It is cleared under the graph's
    // guard, which also takes the traces away until the graph is drawn into it again.
    graph_->Guard().WithLock([this] {
      graph_->bmGrafik.Clear(Col32Background);
      graph_->Changed();
    });
  }
  Invalidate(TMainDisplay::kPartAll);
}

void TMainDisplays::ResetVuPeakLatch() {
  TWorkerThreads* w = m_.WorkerThreads();
  // The worker threads and the meter's thread may both be absent; then there is no latch to reset.
  // The reset itself runs under the level lock.
  TVuThread* t = w ? w->VuThread() : nullptr;
  if (!t) return;
  std::lock_guard<TCriticalSection> g(m_.LevelLock());
  t->resetPeakLatch();
}

void TMainDisplays::ApplyDpiScale(int pixelsPerInch) {
  display_.ApplyDpiScale(pixelsPerInch, graph_.get());
  planW_ = -1;
  Invalidate(TMainDisplay::kPartAll);
}

// ---------------------------------------------------------------------------------------------
// Snapshot and frame

void TMainDisplays::SetPercentBase(double realLeqLimit) {
  // This reference holds until a measurement starts with a recording present; TakeSnapshot then
  // derives it again from that recording's limit.
  percentRef_ = PercentReference(realLeqLimit);
  LimitEnergyPercent = percentRef_;
  Invalidate(TMainDisplay::kPartAll);
}

void TMainDisplays::SetFieldIds(const std::array<std::int32_t, 4>& ids) {
  // Equal ids cause no repaint. A change needs no reset of planW_, because Paint compares the
  // shown ids with those of its layout.
  if (ids == Slots().ids) return;
  m_.settings.Oben = ids[0];
  m_.settings.Mitte = ids[1];
  m_.settings.UntenL = ids[2];
  m_.settings.UntenR = ids[3];
  Invalidate(TMainDisplay::kPartAll);
}

// Apart from the C peak, which comes from a call, these are the results the engine's parameters
// already hold; nothing is calculated here.
TDisplayLevels CachedDisplayLevels(TEngineParams& p) {
  TDisplayLevels l;
  l.leq = p.cachedLeq;
  l.leqShare = p.cachedLeqShare;
  l.leqK = p.cachedLeqK;
  l.leqKSeconds = p.cachedLeqKSeconds;
  l.maxLeq = p.cachedMaxLeq;
  l.maxLeqK = p.cachedMaxLeqK;
  l.maxLeqTime = p.cachedMaxLeqTime;
  l.maxLeqKTime = p.cachedMaxLeqKTime;
  l.leq120 = p.cachedLeq120;
  l.leqFull = p.cachedLeqFull;
  l.cPeak = p.GetCPeak();
  return l;
}

TClientSize TMainDisplays::MinimumClientSize() {
  // The scale is turned into pixels per inch as in Paint, so 1.5 gives 144. The result is kept in
  // minimum_, so that Paint calls minimumSizeChanged only for a size that differs from the one
  // answered here.
  const TClientSize least =
      display_.MinimumClientSize(Round32(DpiScale * 96.0), menuShown_, TakeSnapshot(), TakeFrame());
  minimum_ = least;
  return least;
}

TDisplaySnapshot TMainDisplays::TakeSnapshot() {
  const bool running = m_.GetMessungLaeuft();
  // The percentage reference follows the recording's limit at each measurement start.
  if (running && !wasRunning_ && m_.MessDaten()) percentRef_ = PercentReference(m_.MessDaten()->GetRealLeqLimit());
  // The start of a measurement is seen as the step from not running to running between two
  // snapshots. All callers share this flag, so the first snapshot after the start, whoever takes
  // it, sets the percentage reference.
  wasRunning_ = running;
  // The sources hold plain pointers to the locals below. Levels, ring and preset must therefore
  // live until TakeDisplaySnapshot has returned; the shared pointer keeps the ring alive even if
  // the engine lets go of it meanwhile.
  TDisplaySources src;
  const TDisplayLevels levels = CachedDisplayLevels(m_.EngineParams());
  src.levels = &levels;
  const std::shared_ptr<TWertCreate> ring = m_.EngineParams().ValueRing();
  src.ring = ring.get();
  src.einstellDaten = m_.EinstellDaten();
  // This is a copy, so the weightings and lengths put in for the wizard below never reach the
  // preset that is in use.
  TVXPreset preset = m_.CurrentPreset();
  // While the correction wizard measures, the short-term Leq and the peak path run with the
  // wizard's weightings and lengths (the C-weighted 125-ms level in place of the peak): the
  // captions name what the fields show.
  if (m_.settings.korrOn)
    for (std::size_t i = 0; i < preset.messungen.size(); ++i) {
      const TPresetMeasurement e = m_.EngineParams().PresetMeasurement(static_cast<int>(i));
      preset.messungen[i].Filter = e.Filter;
      preset.messungen[i].Dauer = e.Dauer;
    }
  src.preset = &preset;
  src.offsets = &LevelOffsets();
  src.percentRef = percentRef_;
  src.blinkMode = m_.settings.BlinkMode;
  TDisplaySnapshot s =
      TakeDisplaySnapshot(src, CorrectedNow(), GetUiLanguage() == kLangGerman ? kLangGerman : kLangEnglish);
  // The engine's running levels are the last ones of the samples that came: none while the sound
  // is missing (its results, the maxima and blocks, stay).
  if (m_.Audio().SoundMissing()) s.rmsSlow = s.rmsFast = s.rmsPSlow = s.rmsPFast = 0.0;
  return s;
}

bool TMainDisplays::RefRight() const {
  // The answer is false for one combination only, InputAssign 3 with VUAssign 1. For every other
  // input assignment the VU assignment is not looked at.
  if (m_.settings.InputAssign != 3) return true;
  return m_.settings.VUAssign != 1;
}

// Only inputRunning and the four levels are written, which lets Paint refresh them in an older
// frame. inputRunning tells that the meter's thread exists; the levels can still be zero then,
// because the input has stopped or its sound is missing.
void TMainDisplays::TakeVuLevels(TMainDisplayFrame& f) {
  TWorkerThreads* w = m_.WorkerThreads();
  TVuThread* vu = w ? w->VuThread() : nullptr;
  f.inputRunning = vu != nullptr;
  f.vu = {};
  // The meter's last levels are no sound that arrives: its bars go out at once, whenever its own
  // reset comes.
  if (vu && IsInputRunning() && !m_.Audio().SoundMissing()) vu->getLevels(f.vu.peak1, f.vu.peak2, f.vu.rms1, f.vu.rms2);
}

TMainDisplayFrame TMainDisplays::TakeFrame() {
  TMainDisplayFrame f;
  f.running = m_.GetMessungLaeuft();
  f.searchMode = m_.statusMessung == kStatusFindPeakSilent || m_.statusMessung == kStatusFindPeakAudible;
  f.fieldSlots = Slots();
  // The frame knows two modes only: 3 stays 3, and every other input assignment counts as 1.
  f.channelMode = m_.settings.InputAssign == 3 ? 3 : 1;
  f.refRight = RefRight();
  TakeVuLevels(f);
  // The mark is a linear level obtained from decibels as 10^(dB/20): a minimum of 60 dB gives
  // 1000, and 6 dB more roughly doubles it. Without the correction or the settings data the frame
  // keeps its initial value.
  if (m_.settings.korrOn && m_.EinstellDaten())
    f.vuMarkLevel = std::pow(10.0, m_.EinstellDaten()->GetMinKorrSpl() / 20.0);
  TEngineParams& p = m_.EngineParams();
  f.maxPeak = p.maxPeak;
  f.maxPeakTime = p.maxPeakTime;
  f.testSignalRunning = IsOutputRunning();
  f.testSignalOn = AudioShared().outputOn.load();
  f.outLevelDb = m_.Audio().OutLevelDB();
  if (TMainTestSignal* t = m_.Audio().TestSignal()) f.arrowTag = t->Tag();
  f.statusTexts = {display_.StatusInfo().Text(0), display_.StatusInfo().Text(1), display_.StatusInfo().Text(2)};
  // The display's own first status text comes before the general StatusText, which fills in only
  // when that one is empty. The missing-sound text below replaces both.
  if (f.statusTexts[0].isEmpty()) f.statusTexts[0] = StatusText;
  // While no sound of the input arrives, the status line says so first.
  if (const QString noSound = m_.Audio().NoSoundText(); !noSound.isEmpty()) f.statusTexts[0] = noSound;
  // The special events of the recording, oldest first (the list shows the newest on top); read
  // again only when the recording, its count or its newest event changed.
  if (const TDaten* mess = m_.MessDaten()) {
    // The recording's address, its event count and its newest event together stand for the whole
    // list. A frame without news thus reads one event instead of all of them; with no events the
    // newest fields keep their initial values.
    TLinesSeen seen;
    seen.from = mess;
    seen.count = mess->GetSmsCount();
    if (seen.count > 0) {
      const TSMS e = mess->GetSms(seen.count - 1);
      seen.newestTime = e.zeitpunkt;
      seen.newestText = e.meldung;
    }
    if (!(seen == eventsSeen_)) {
      events_.clear();
      events_.reserve(seen.count);
      for (int i = 0; i < seen.count; ++i) {
        const TSMS e = mess->GetSms(i);
        events_.push_back({e.zeitpunkt, e.meldung});
      }
      eventsSeen_ = std::move(seen);
    }
    f.events = events_;
  } else {
    // Forgetting the key makes the next recording be read afresh, even if it is created at the
    // address of the last one.
    eventsSeen_ = {};
  }
  f.isAkku = m_.isAkku;
  // Event name and location come from the running recording, and otherwise from the settings data
  // that the next measurement will use.
  const TDaten* shown = f.running ? m_.MessDaten() : m_.EinstellDaten();
  if (TDaten* mess = m_.MessDaten(); mess && f.running) {
    // The newest blocks, read again only when a block was added or the recording changed.
    f.startTime = mess->GetStartTime();
    // The start time belongs to the key because a new measurement may reuse the same recording
    // object. Address and block count alone could then look unchanged.
    TLinesSeen seen;
    seen.from = mess;
    seen.start = f.startTime;
    seen.count = mess->GetNumBlocks();
    TBlockDaten7 b;
    if (seen.count > 0 && mess->GetBlock(seen.count - 1, b)) {
      seen.newestTime = b.ende;
      seen.newestValues = {b.leq, b.leqK, b.dBCMax};
    }
    if (!(seen == blocksSeen_)) {
      blocks_.clear();
      // Only the newest kMaxBlockLines blocks are read. With 1200 blocks the loop runs from 700 to
      // 1199, with 20 blocks from 0; a block that cannot be read is left out of the table.
      for (int i = std::max(0, seen.count - kMaxBlockLines); i < seen.count; ++i)
        if (mess->GetBlock(i, b)) blocks_.push_back({b.ende, b.leq, b.leqK, b.dBCMax});
      blocksSeen_ = std::move(seen);
    }
    f.blocks = blocks_;
  }
  if (shown) {
    f.eventName = shown->GetVeranstaltung();
    f.location = shown->GetLocationText();
  }
  f.timeShowMode = m_.settings.timeShowMode;
  f.menuShown = menuShown_;
  f.canStart = CanStartMeasurement();
  f.topBarHover = topBarHover_;
  f.addressText = m_.Network().AddressStripText(f.running);
  f.ipInfoHover = ipInfoHover_;
  return f;
}

// ---------------------------------------------------------------------------------------------
// Painting

unsigned TMainDisplays::Paint(TBitmap32& out, int w, int h, unsigned parts) {
  // A window without an area paints nothing, and its size never reaches the layout. The return
  // value otherwise is what Compose reports as painted, which can be more than the caller asked
  // for.
  if (w <= 0 || h <= 0) return 0;
  const int ppi = Round32(DpiScale * 96.0);
  // The level meter repaints every 50 ms: it needs the meter's levels only.
  if (parts == TMainDisplay::kPartVu && haveLast_ && w == planW_ && h == planH_ && ppi == planPpi_ &&
      ++peakCounter_ <= 3) {
    // This path takes no new snapshot and refreshes only the meter's levels in the last frame. The
    // counter is tested last in the condition above, so it counts only repaints that would
    // qualify: 1, 2 and 3 pass here, and the fourth goes the full way, where the peak display
    // joins it. At 50 ms per repaint the peak display thus follows about every 200 ms.
    TakeVuLevels(lastFrame_);
    const unsigned painted = display_.Compose(out, lastSnapshot_, lastFrame_, nullptr, parts);
    if (display_.ClipLatched()) Post(5, 1);
    return painted;
  }
  const TDisplaySnapshot s = TakeSnapshot();
  const TMainDisplayFrame f = TakeFrame();
  // During the loudest-position search the fields can show other values than the chosen ones. The
  // layout follows the ids that are shown, so starting or ending the search can bring a new layout
  // without any change of the settings.
  const std::array<int, 4> ids = ShownFieldIds(f.fieldSlots, f.searchMode);
  if (w != planW_ || h != planH_ || ppi != planPpi_ || s.nks != planNks_ || f.channelMode != planMode_ ||
      s.lang != planLang_ || ids != planIds_ || f.running != planRunning_ || menuShown_ != planMenu_) {
    // This must be worked out before the next line overwrites the old size. The graph bitmap is
    // resized for a new size or scale only, not for a new language or new field ids.
    const bool resized = w != planW_ || h != planH_ || ppi != planPpi_;
    planW_ = w, planH_ = h, planPpi_ = ppi, planNks_ = s.nks, planMode_ = f.channelMode, planLang_ = s.lang;
    planIds_ = ids;
    planRunning_ = f.running;
    planMenu_ = menuShown_;
    plan_ = ComputeMainLayout(w, h, ppi, menuShown_, display_.LayoutTexts(s, f, ppi));
    display_.SetPlan(plan_, s, f);
    // The window keeps to the smallest size whose layout is whole for what it shows now.
    const TClientSize least = vx::MinimumClientSize(ppi, menuShown_, display_.PlanTexts());
    // The size is stored before the receiver is called. If the receiver resizes the window and a
    // paint follows from that, the same minimum is not reported a second time.
    if ((least.width != minimum_.width || least.height != minimum_.height) && minimumSizeChanged) {
      minimum_ = least;
      minimumSizeChanged(least.width, least.height);
    }
    // In a new layout any area may have moved, so repainting only the requested parts would leave
    // old pixels behind.
    parts = TMainDisplay::kPartAll;
    // A bitmap that has pixels and still fits is kept with its traces. One that is empty, because
    // the graph is new or its bitmap was freed, gets its size here even if the window has not
    // changed.
    if (graph_ && (resized || graph_->bmGrafik.Empty())) {
      graph_->hDraw.InitFontSettings(plan_.m.dpiScale);
      graph_->Resize(plan_.pbGrafik.Width(), plan_.pbGrafik.Height(), plan_.m.buttonMargin, Col32Background);
    }
  }
  // The start button follows the calibration check.
  if (f.canStart != lastCanStart_) {
    lastCanStart_ = f.canStart;
    parts |= TMainDisplay::kPartTopBar;
  }
  // The peak display follows every fourth repaint of the level meter.
  if ((parts & TMainDisplay::kPartVu) && peakCounter_ > 3) {
    peakCounter_ = 0;
    parts |= TMainDisplay::kPartPeak;
  }
  // Snapshot and frame are kept for the meter's short path above, which composes from them until
  // the next full paint.
  lastSnapshot_ = s;
  lastFrame_ = f;
  haveLast_ = true;
  const unsigned painted = display_.Compose(out, s, f, graph_ ? &graph_->bmGrafik : nullptr, parts);
  if (display_.ClipLatched()) Post(5, 1);
  // The texts just published reach the web pages at once.
  if (parts & (TMainDisplay::kPartValues | TMainDisplay::kPartPeak | TMainDisplay::kPartStatus))
    m_.Web().PublishIfServed();
  return painted;
}

// All coordinates here are relative to the slider box. MouseDown subtracts the box's corner before
// it compares a click with the knob.
void TMainDisplays::PaintSlider(TBitmap32& box) {
  if (box.Empty()) return;
  box.Clear(Col32Background);
  const int m = plan_.m.buttonMargin;
  const int hgt = box.Height();
  const double sc = plan_.m.dpiScale;
  // The settings icon in its square at the left: a cog of eight teeth.
  const TRect sq{m, 0, m + hgt, hgt};
  if (sliderHover_) box.FillRectS(sq, Col32Header);
  {
    // The cog is 22 pixels wide at scale 1 and 33 at scale 1.5. Its teeth reach from 0.36 to 0.5
    // of that width, measured from the centre, so from about 8 to 11 pixels at scale 1.
    const int side = Round32(22 * sc);
    const double cx = sq.Left + sq.Width() * 0.5, cy = sq.Top + sq.Height() * 0.5;
    auto canvas = CreateCanvas32(box);
    SetCanvas32Colors(*canvas, Col32Text, Col32Text, std::max(1.0, 2 * sc));
    canvas->Brush(1).Visible = false;
    for (int i = 0; i < 8; ++i) {
      // The teeth stand 45 degrees apart. Each spans about 13 degrees to either side at its foot
      // and 0.7 of that at its tip, which makes it taper outwards.
      const double a = i * M_PI / 4, da = M_PI / 14;
      const double r1 = side * 0.36, r2 = side * 0.5;
      canvas->Polygon({{cx + r1 * std::cos(a - da), cy + r1 * std::sin(a - da)},
                       {cx + r2 * std::cos(a - da * 0.7), cy + r2 * std::sin(a - da * 0.7)},
                       {cx + r2 * std::cos(a + da * 0.7), cy + r2 * std::sin(a + da * 0.7)},
                       {cx + r1 * std::cos(a + da), cy + r1 * std::sin(a + da)}});
    }
    // The disc is slightly larger than the radius where the teeth begin, 0.38 against 0.36, so no
    // gap shows between them. The smaller circle after it is filled in the colour behind the icon
    // and looks like a hole.
    canvas->Circle({cx, cy}, side * 0.38);
    canvas->Brush(0).FillColor = sliderHover_ ? Col32Header : Col32Background;
    canvas->Circle({cx, cy}, side * 0.16);
  }
  if (!graph_ || !m_.GetMessungLaeuft()) {
    // Without a slider bar the knob's rectangle is emptied; otherwise a click on the place where
    // it was last drawn could still start a drag.
    sliderKnob_ = {};
    return;
  }
  const TGraphStatus nav = graph_->hDraw.GetGraphStatus();
  const TSliderGeometry g = ComputeSlider(nav, 0, 0, box.Width(), hgt, m);
  const int lw = std::max(1, Round32(sc));
  auto line = [&](int x0, int x1, TColor32 c) {
    // Pieces of no length or with swapped ends are skipped. The rest is centred on the knob's
    // height: with a thickness of 3 and knobY 20 it covers rows 19 to 21.
    if (x1 <= x0) return;
    box.FillRectS({x0, g.knobY - lw / 2, x1, g.knobY - lw / 2 + lw}, c);
  };
  // The bar has up to three pieces: the recording before the view in the contrast colour, the view
  // up to the knob highlighted, and what follows the knob in the contrast colour again. With
  // nothing before the view the highlighted piece begins at the track's start.
  int from = g.trackStart;
  if (g.hasBefore) {
    line(g.trackStart, g.viewStartX, Col32Contrast);
    from = g.viewStartX;
  }
  line(from, g.knobX, Col32Highlight);
  if (g.hasAfter) line(g.knobX, g.trackEnd, Col32Contrast);
  const double r = g.knobRadius, x = g.knobX, y = g.knobY;
  auto canvas = CreateCanvas32(box);
  SetCanvas32Colors(*canvas, sliderDragging_ ? Col32Highlight : Col32Background, Col32Highlight, lw);
  // The knob's shape tells the navigation status: a triangle pointing right for 0, a square for 1
  // and a circle for the others. While it is dragged it is filled instead of outlined.
  switch (nav.status) {
    case 0:
      canvas->Polygon({{x + r - r * std::sqrt(2.0), y - r}, {x + r, y}, {x + r - r * std::sqrt(2.0), y + r}});
      break;
    case 1: canvas->Polygon({{x - r, y - r}, {x + r, y - r}, {x + r, y + r}, {x - r, y + r}}); break;
    default: canvas->Circle({x, y}, r); break;
  }
  // The extra pixel makes up for Inside leaving out the right and bottom edge. A knob at x 50 with
  // radius 6 gives 44 to 57, so columns 44 to 56 can be grabbed.
  sliderKnob_ = {std::max(0, Round32(x - r)), std::max(0, Round32(y - r)), Round32(x + r) + 1, Round32(y + r) + 1};
}

// ---------------------------------------------------------------------------------------------
// Mouse

bool TMainDisplays::CanStartMeasurement() { return !m_.GetMessungLaeuft() && m_.Calibration().StartAllowed(); }

void TMainDisplays::SetMenuShown(bool shown) {
  if (shown == menuShown_) return;
  menuShown_ = shown;
  // The menu takes the top bar's place, and TopBarButtonUnder finds no button while it is shown.
  // An old highlight would otherwise survive until the mouse moves again.
  topBarHover_ = 0;
  Invalidate(TMainDisplay::kPartAll);
}

// The top bar button under the point, when the bar shows it (0: none).
int TMainDisplays::TopBarButtonUnder(int x, int y) {
  // The test uses the layout of the last paint, so it matches what the user sees. A button that
  // the bar does not show at the moment answers 0, just like a point beside the buttons.
  const TMainLayoutPlan& p = plan_;
  if (menuShown_ || !Inside(p.topBar, x, y)) return 0;
  const int b = TopBarButtonAt(x, p.topBar.Width(), p.topBar.Height(), p.m.buttonMargin, p.m.dpiScale);
  return TopBarButtonShown(b, m_.GetMessungLaeuft(), CanStartMeasurement()) ? b : 0;
}

void TMainDisplays::SetStatusInfo(int slot, const QString& text) {
  if (display_.StatusInfo().Set(text, slot)) Invalidate(TMainDisplay::kPartStatus);
}

int TMainDisplays::IpInfoAreaAt(int x, int y) const {
  // MouseDown takes 1 as the address area and 2 as the clock area; a point outside the strip gives
  // 0.
  const TRect& r = plan_.pbIpInfo;
  if (!Inside(r, x, y)) return 0;
  // The clock area follows from the strip's size alone; the address area from the last paint.
  TIpInfoAreas a = display_.IpInfoRect();
  a.clock = ClockStripAreas(r.Width(), r.Height(), plan_.m.buttonMargin, 0, 0).clock;
  return ClockStripHit(a, x - r.Left, y - r.Top, m_.GetMessungLaeuft());
}

// The action has room for one kind, and a later one replaces an earlier one. A hint without text
// takes the visible hint away; the repaint it may displace was already requested through
// Invalidate.
TDisplayAction TMainDisplays::MouseLeave() {
  TDisplayAction act;
  PinkNoiseMouse(kMouseLeave, 0, 0, false, act);
  if (ipInfoHover_ != 0) {
    ipInfoHover_ = 0;
    Invalidate(TMainDisplay::kPartStatus);
    act.kind = TDisplayAction::Repaint;
  }
  if (topBarHover_ != 0) {
    topBarHover_ = 0;
    Invalidate(TMainDisplay::kPartTopBar);
    act.kind = TDisplayAction::Hint;
  }
  if (valueHover_ != 0) {
    valueHover_ = 0;
    act.kind = TDisplayAction::Hint;
  }
  return act;
}

TDisplayAction TMainDisplays::MouseDown(int x, int y, bool rightButton) {
  TDisplayAction act;
  // The test-signal controls lie on top of other areas during the search and get the first look.
  // After them each area that contains the point ends with a return, so one click is handled by
  // one area. What concerns the window, such as menus, closing or starting, is handed back in act
  // and not carried out here.
  if (PinkNoiseMouse(kMouseDown, x, y, rightButton, act)) return act;
  const TMainLayoutPlan& p = plan_;
  if (Inside(p.topBar, x, y)) {
    if (rightButton) return act;
    switch (TopBarButtonUnder(x, y)) {
      case 3: act.kind = TDisplayAction::CloseWindow; break;
      case 2: act.kind = TDisplayAction::ShowMenu; break;
      case 1:
        act.kind = m_.GetMessungLaeuft() ? TDisplayAction::StopMeasurement : TDisplayAction::StartMeasurement;
        break;
      default: break;
    }
    return act;
  }
  if (Inside(p.pbTop, x, y) || Inside(p.pbMitte, x, y)) {
    const bool upper = Inside(p.pbTop, x, y);
    const bool search = m_.statusMessung == kStatusFindPeakSilent || m_.statusMessung == kStatusFindPeakAudible;
    // A right click never opens the value info. On the upper display it has no effect at all while
    // a measurement runs.
    if (rightButton) {
      // The held maxima of the loudest-position search start again.
      if (!upper || !m_.GetMessungLaeuft()) {
        m_.EngineParams().ResetFindPeakMax(search);
        if (search) {
          display_.ResetBigDisplays();
          Invalidate(TMainDisplay::kPartValues);
          act.kind = TDisplayAction::Repaint;
        }
      }
      return act;
    }
    // The point is first made relative to its display. Slots count from 1, with 3 and 4 in the
    // lower row; a result below 1 means that no field was hit.
    const int slot = upper ? UpperFieldSlotAt(y - p.pbTop.Top, p.pbTop.Height())
                           : LowerFieldSlotAt(x - p.pbMitte.Left, y - p.pbMitte.Top, p.areas[2], p.areas[3]);
    if (slot < 1) return act;
    if (search && slot >= 3) {
      // In the search the lower fields show the distance to the held slow-RMS maxima: a click
      // starts the maximum of its weighting again (Leq weighting left, peak weighting right).
      if (const std::shared_ptr<TWertCreate> ring = m_.EngineParams().ValueRing()) {
        if (slot == 3)
          ring->ResetRMSPeak();
        else
          ring->ResetRMSPeakP();
      }
      Invalidate(TMainDisplay::kPartValues);
      act.kind = TDisplayAction::Repaint;
      return act;
    }
    const auto [sx, sy] = toScreen ? toScreen(x, y) : std::pair<int, int>{x, y};
    ShowValueInfo(slot, sx, sy);
    return act;
  }
  if (Inside(p.pbGrafik, x, y)) {
    if (rightButton) {
      act.kind = TDisplayAction::GraphMenu;
      act.x = x, act.y = y;
      return act;
    }
    if (graph_ && graph_->Click(x - p.pbGrafik.Left, p.pbGrafik.Width(), p.m.buttonMargin)) {
      // The graph painter copies the master's time into the graph before each paint, so without
      // this line the next paint would put the cursor back where it was.
      m_.cursorTime = graph_->cursorTime;
      act.kind = TDisplayAction::Repaint;
    }
    return act;
  }
  if (Inside(p.pbSliderG, x, y)) {
    if (rightButton) {
      act.kind = TDisplayAction::GraphMenu;
      act.x = x, act.y = y;
      return act;
    }
    const int sx = x - p.pbSliderG.Left, sy = y - p.pbSliderG.Top;
    // A drag starts only on the knob as it was last drawn. A press on the settings icon has no
    // effect yet; MouseUp opens its menu.
    sliderDragging_ = Inside(sliderKnob_, sx, sy);
    Invalidate(TMainDisplay::kPartGraph);
    return act;
  }
  if (Inside(p.pbPeakDisplay, x, y)) {
    // While a measurement runs (not in the loudest-position search) the lower two areas tell
    // their value and time in an info window.
    const bool search = m_.statusMessung == kStatusFindPeakSilent || m_.statusMessung == kStatusFindPeakAudible;
    const int px = x - p.pbPeakDisplay.Left, py = y - p.pbPeakDisplay.Top;
    // The two areas lie one below the other, so the left and right edge of areas[5] serve for
    // both. Their coordinates are relative to the peak display, hence px and py.
    if (rightButton || search || !m_.GetMessungLaeuft() || px < p.areas[5].Left || px > p.areas[5].Right) return act;
    if (py >= p.areas[5].Top && py < p.areas[5].Bottom)
      Post(32, 0);
    else if (py >= p.areas[6].Top && py < p.areas[6].Bottom)
      Post(32, 1);
    return act;
  }
  if (Inside(p.pbIpInfo, x, y)) {
    // The address area (only while no measurement runs): the left button shows the web
    // server's information while it runs, and otherwise opens the options on their
    // communication page with its top-left corner at the strip's; the right button opens that
    // page centred on the window, also while the server runs. The clock area opens the time-mode
    // menu at its left edge, or with the left button during a measurement switches between the
    // time and the elapsed time.
    const int area = IpInfoAreaAt(x, y);
    if (area == 1 && !m_.GetMessungLaeuft()) {
      if (!rightButton && m_.Network().WebServerRunning()) {
        m_.Network().ShowServerInfo();
      } else if (!rightButton) {
        const auto [sx, sy] =
            toScreen ? toScreen(p.pbIpInfo.Left, p.pbIpInfo.Top) : std::pair<int, int>{p.pbIpInfo.Left, p.pbIpInfo.Top};
        m_.ShowOptionsDialog(kOptPageCommunication, TOptionsPlace{TOptionsPlace::TopLeft, sx, sy});
      } else {
        m_.ShowOptionsDialog(kOptPageCommunication, 0, 0);
      }
      return act;
    }
    if (area != 2) return act;
    if (!rightButton && m_.GetMessungLaeuft()) {
      // 2 becomes 1 and everything else becomes 2, so a first click from any other mode also leads
      // to 2.
      m_.settings.timeShowMode = m_.settings.timeShowMode == 2 ? 1 : 2;
      Invalidate(TMainDisplay::kPartStatus);
      act.kind = TDisplayAction::Repaint;
      return act;
    }
    act.kind = TDisplayAction::TimeMenu;
    act.x =
        p.pbIpInfo.Left + ClockStripAreas(p.pbIpInfo.Width(), p.pbIpInfo.Height(), p.m.buttonMargin, 0, 0).clock.Left;
    act.y = y;
    return act;
  }
  const int icon = p.m.iconSize;
  if (Inside(p.pbInfoMessung, x, y)) {
    if (rightButton) {
      act.kind = TDisplayAction::EventMenu;
      act.x = x, act.y = y;
      return act;
    }
    if (x >= p.pbInfoMessung.Right - icon) {
      const bool top = y - p.pbInfoMessung.Top < p.pbInfoMessung.Height() / 2;
      const int arrow = display_.EventList().ArrowAt(top);
      // ArrowAt gives 0 when no arrow is there to click. The click then falls through and opens
      // the event window like a click on the rest of the list.
      if (arrow != 0) {
        if (display_.EventList().ClickArrow(arrow)) {
          Invalidate(TMainDisplay::kPartStatus);
          act.kind = TDisplayAction::Repaint;
        }
        return act;
      }
    }
    // Any other click: all events in the info window, at the list's top left corner.
    const auto [sx, sy] = toScreen ? toScreen(p.pbInfoMessung.Left, p.pbInfoMessung.Top)
                                   : std::pair<int, int>{p.pbInfoMessung.Left, p.pbInfoMessung.Top};
    ShowEventPopup(sx, sy);
    return act;
  }
  if (Inside(p.pbMInfo, x, y)) {
    if (rightButton) return act;
    if (x >= p.pbMInfo.Right - icon) {
      const bool top = y - p.pbMInfo.Top < p.pbMInfo.Height() / 2;
      // The scroll range uses the same limit as the block table in TakeFrame: with 1200 recorded
      // blocks it is 500, so scrolling cannot go beyond the lines that are loaded.
      const int blocks = m_.MessDaten() ? std::min(m_.MessDaten()->GetNumBlocks(), kMaxBlockLines) : 0;
      if (MoveBlockOffset(display_.BlockOffset, top ? -1 : 1, blocks)) {
        Invalidate(TMainDisplay::kPartStatus);
        act.kind = TDisplayAction::Repaint;
      }
      return act;
    }
    const auto [sx, sy] =
        toScreen ? toScreen(p.pbMInfo.Right, p.pbMInfo.Top) : std::pair<int, int>{p.pbMInfo.Right, p.pbMInfo.Top};
    ShowBlockSummary(sx, sy);
    return act;
  }
  if (Inside(p.status, x, y) && !rightButton && m_.isAkku) {
    // The battery symbol: the power state is checked again.
    const int m = p.areas[0].Left;
    const int sx = x - p.status.Left;
    // The symbol takes a square at the start of the status line, as wide as the line is high;
    // clicks further right are ignored.
    if (sx >= m && sx <= m + p.status.Height()) {
      m_.CheckPowerSupply();
      Invalidate(TMainDisplay::kPartStatus);
      act.kind = TDisplayAction::Repaint;
    }
    return act;
  }
  return act;
}

TDisplayAction TMainDisplays::MouseMove(int x, int y) {
  TDisplayAction act;
  if (PinkNoiseMouse(kMouseMove, x, y, false, act)) return act;
  const TMainLayoutPlan& p = plan_;
  // Moving onto another top bar button shows its hint; leaving the buttons hides it.
  if (const int b = TopBarButtonUnder(x, y); b != topBarHover_) {
    topBarHover_ = b;
    Invalidate(TMainDisplay::kPartTopBar);
    act.kind = TDisplayAction::Hint;
    act.x = x, act.y = y;
    const bool running = m_.GetMessungLaeuft();
    if (b == 3)
      act.hint = GetUiText(1178);
    else if (b == 2)
      act.hint = GetUiText(1179);
    else if (b == 1)
      act.hint = GetUiText(running ? 227 : 225);
  }
  // The top and the middle value display hint that a click shows details, while the hints are on.
  if (const int box = Inside(p.pbTop, x, y) ? 1 : Inside(p.pbMitte, x, y) ? 2 : 0; box != valueHover_) {
    valueHover_ = box;
    // A top bar hint from the same move has precedence. Leaving the displays passes even with the
    // hints switched off, so that a hint still on screen is taken away.
    if (act.kind == TDisplayAction::None && (valueHints_ || box == 0)) {
      act.kind = TDisplayAction::Hint;
      act.x = x, act.y = y;
      // During the loudest-position search a click on the middle display resets its held maximum.
      if (box == 2 && m_.Calibration().IsFindPeak())
        act.hint = GetUiText(kTextResetMaxLatch);
      else if (box != 0)
        act.hint = GetUiLanguage() == kLangGerman ? QStringLiteral("Für Infos auf die Anzeige klicken")
                                                  : QStringLiteral("Click the display for information");
    }
  }
  if (const int area = IpInfoAreaAt(x, y); area != ipInfoHover_) {
    ipInfoHover_ = area;
    Invalidate(TMainDisplay::kPartStatus);
    // A hint found above keeps its place in act. The repaint is not lost, since Invalidate has
    // already asked for it.
    if (act.kind == TDisplayAction::None) act.kind = TDisplayAction::Repaint;
  }
  const int sx = x - p.pbSliderG.Left;
  const int m = p.m.buttonMargin;
  const bool overIcon = Inside(p.pbSliderG, x, y) && sx >= m && sx <= m + p.pbSliderG.Height();
  if (overIcon != sliderHover_) {
    sliderHover_ = overIcon;
    Invalidate(TMainDisplay::kPartGraph);
  }
  // Only the horizontal position counts here, so the drag goes on when the mouse slips above or
  // below the slider. Over the icon the view stands still.
  if (!overIcon && sliderDragging_ && graph_) {
    const int pos = SliderDragPosition(graph_->hDraw.GetGraphStatus(), sx, m);
    // A negative position means that there is nothing to move to. It must not reach SetAntPos,
    // where NavEnd uses -2 to ask for the end.
    if (pos >= 0 && graph_->hDraw.SetAntPos(pos)) Post(TMainGraph::kCmdRedraw, 0);
  }
  return act;
}

TDisplayAction TMainDisplays::MouseUp(int x, int y, bool rightButton) {
  TDisplayAction act;
  PinkNoiseMouse(kMouseUp, x, y, rightButton, act);
  const TMainLayoutPlan& p = plan_;
  const bool wasDragging = sliderDragging_;
  // The drag ends wherever the button is released, also outside the slider.
  sliderDragging_ = false;
  if (wasDragging) Invalidate(TMainDisplay::kPartGraph);
  const int sx = x - p.pbSliderG.Left;
  const int m = p.m.buttonMargin;
  if (!rightButton && Inside(p.pbSliderG, x, y) && sx >= m && sx <= m + p.pbSliderG.Height()) {
    // The menu opens on the release and at the icon's corner, not at the mouse, so it appears in
    // the same place each time.
    act.kind = TDisplayAction::GraphMenu;
    act.x = p.pbSliderG.Left + m;
    act.y = p.pbSliderG.Top;
  }
  return act;
}

TDisplayAction TMainDisplays::DoubleClick(int x, int y) {
  TDisplayAction act;
  if (Inside(plan_.pbVU, x, y)) {
    ResetVuPeakLatch();
  } else if (Inside(plan_.pbSliderG, x, y)) {
    NavAutoScroll();
  }
  return act;
}

// ---------------------------------------------------------------------------------------------
// Info windows

void TMainDisplays::ShowValueInfo(int slot, int x, int y) {
  if (slot < 1 || slot > 4) return;
  // The slot is remembered before the setting is tested, so it is up to date even when the info
  // windows are switched off.
  infoSlot_ = slot;
  if (!m_.settings.bShowWindowInfo) return;
  const bool search = m_.statusMessung == kStatusFindPeakSilent || m_.statusMessung == kStatusFindPeakAudible;
  // Slots run from 1 and the array from 0. During the search the window explains the value shown
  // there, which may not be the one chosen in the settings.
  const int id = ShownFieldIds(Slots(), search)[slot - 1];
  const int lang = GetUiLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  const TDaten* e = m_.EinstellDaten();
  // Without settings data the durations 1800 and 10 and an empty label are used in the text.
  const QString text = GetDisplayValueInfo(id, m_.CurrentPreset(), lang, e ? e->GetLEQDauer() : 1800,
                                           e ? e->GetLEQKurzDauer() : 10, e ? e->GetLEQKLabel(lang) : QString());
  static constexpr int kPlaceText[4] = {94, 93, 90, 91};
  m_.View().ShowInfoWindowCodes(x, y, GetUiText(kPlaceText[slot - 1]), text, 5000, search ? QString() : GetUiText(92),
                                kInfoOpenPicker, GetUiText(19), 0, 0, -1, 1, true);
}

void TMainDisplays::ShowEventPopup(int x, int y) {
  const TDaten* mess = m_.MessDaten();
  // Without a recording or without events no window opens. The events are read from the recording
  // itself here, not from the list that TakeFrame keeps.
  if (!mess || mess->GetSmsCount() < 1) return;
  std::vector<TEventLine> events;
  for (int i = 0; i < mess->GetSmsCount(); ++i) {
    const TSMS e = mess->GetSms(i);
    events.push_back({e.zeitpunkt, e.meldung});
  }
  m_.View().ShowInfoWindowCodes(x, y, GetUiText(861), EventPopupText(events), 15000, QString(), 0, GetUiText(19), 0, 0,
                                -1, 2, true);
}

void TMainDisplays::ShowBlockSummary(int x, int y) {
  // Lines from the memoLines callback take the place of the master's own; with no lines at all no
  // window opens.
  const QStringList lines = memoLines ? memoLines() : m_.mMemoLines;
  if (lines.isEmpty()) return;
  const TDaten* e = m_.EinstellDaten();
  m_.View().ShowInfoWindowCodes(x, y, e ? e->GetVeranstaltung() : QString(), lines.join(QStringLiteral("\r\n")), 15000,
                                QString(), 0, GetUiText(19), 0, 0, -1, 2, true);
}

// ---------------------------------------------------------------------------------------------
// Graph menu

bool TMainDisplays::SetGraphTopItem(int top) {
  TDaten* e = m_.EinstellDaten();
  if (!e) return false;
  // SetGraphTop works on this local copy and gets the current range along with it. If it refuses
  // the value, none of the data objects has been changed yet.
  int cur = e->GetGraGap();
  if (!SetGraphTop(cur, e->GetGraRange(), top)) return false;
  e->SetGraGap(cur);
  // The settings data is changed first, then the running recording and the displayed data get its
  // value so that all agree. Either pointer may be null, and if both point to one object it just
  // receives the same value twice.
  for (TDaten* d : {m_.MessDaten(), m_.AnzeigeDaten()})
    if (d) d->SetGraGap(e->GetGraGap());
  Post(TMainGraph::kCmdRedraw, 0);
  return true;
}

bool TMainDisplays::SetGraphRangeItem(int range) {
  TDaten* e = m_.EinstellDaten();
  if (!e) return false;
  // The counterpart of SetGraphTopItem with the roles exchanged: the range changes and the current
  // top value is passed along.
  int cur = e->GetGraRange();
  if (!SetGraphRange(cur, e->GetGraGap(), range)) return false;
  e->SetGraRange(cur);
  for (TDaten* d : {m_.MessDaten(), m_.AnzeigeDaten()})
    if (d) d->SetGraRange(e->GetGraRange());
  Post(TMainGraph::kCmdRedraw, 0);
  return true;
}

void TMainDisplays::ToggleTrace(int which) {
  if (!graph_) return;
  TDaten* mess = m_.MessDaten();
  switch (which) {
    case 0:
      // The graph's switch is the one that is flipped; the settings and then the running recording
      // take over its new value. A setting that had drifted apart from the graph is brought back
      // in line this way.
      graph_->dLeq = m_.settings.dLeq = !graph_->dLeq;
      if (mess) mess->SetShowLeq(graph_->dLeq);
      break;
    case 1:
      graph_->dLeqk = m_.settings.dLeqk = !graph_->dLeqk;
      if (mess) mess->SetShowLeqK(graph_->dLeqk);
      break;
    case 2:
      graph_->dPeak = m_.settings.dPeak = !graph_->dPeak;
      if (mess) mess->SetShowPeak(graph_->dPeak);
      break;
    // Every other number toggles the percentage trace. Unlike the three above, this switch is not
    // passed on to the recording.
    default: graph_->dLeqP = m_.settings.dLeqP = !graph_->dLeqP; break;
  }
  WriteDisplaySwitches(m_.settings);
  Post(TMainGraph::kCmdRedraw, 0);
}

void TMainDisplays::ToggleDrawMark() {
  if (!graph_) return;
  graph_->drawMark = m_.settings.drawMark = !graph_->drawMark;
  WriteDisplaySwitches(m_.settings);
  Post(TMainGraph::kCmdRedraw, 0);
}

void TMainDisplays::ToggleBoldLabels() {
  // The state to flip is the one the drawing uses, not the stored setting. ApplyDisplaySwitches
  // then carries the new setting to the display and forces a new layout, since bold captions take
  // different room.
  m_.settings.BoldLabel = !GetBoldLabels();
  WriteDisplaySwitches(m_.settings);
  ApplyDisplaySwitches();
}

// Settings are the source here and graph and display follow, the opposite direction of
// ToggleTrace. Call it after the settings have been changed as a whole; without a graph the traces
// are picked up later in CreateGraph.
void TMainDisplays::ApplyDisplaySwitches() {
  const TMainSettings& st = m_.settings;
  SetBoldLabels(st.BoldLabel);
  display_.isShowProgress = st.isShowProgress;
  if (graph_) {
    graph_->dLeq = st.dLeq;
    graph_->dLeqk = st.dLeqk;
    graph_->dPeak = st.dPeak;
    graph_->dLeqP = st.dLeqP;
    graph_->drawMark = st.drawMark;
    Post(TMainGraph::kCmdRedraw, 0);
  }
  display_.ResetBigDisplays();
  planW_ = -1;  // the captions' fonts follow the bold switch
  Invalidate(TMainDisplay::kPartAll);
}

void TMainDisplays::NavAutoScroll() {
  if (!graph_) return;
  graph_->hDraw.AntStart();
  Post(TMainGraph::kCmdRedraw, 0);
}

void TMainDisplays::NavStart() {
  // A redraw is posted only when SetAntPos answers true; the same goes for NavEnd and for dragging
  // the knob.
  if (graph_ && graph_->hDraw.SetAntPos(0)) Post(TMainGraph::kCmdRedraw, 0);
}

void TMainDisplays::NavEnd() {
  if (graph_ && graph_->hDraw.SetAntPos(-2)) Post(TMainGraph::kCmdRedraw, 0);
}

void TMainDisplays::NavBlock() {
  if (!graph_) return;
  graph_->hDraw.SetBlock(!graph_->hDraw.GetBlock());
  Post(TMainGraph::kCmdRedraw, 0);
}

// The order of the tests matters: the recording is asked for its interval mode only after it is
// known to exist.
bool TMainDisplays::BlockItemEnabled() {
  return m_.GetMessungLaeuft() && m_.MessDaten() && m_.MessDaten()->GetIsInterval();
}

// ---------------------------------------------------------------------------------------------
// The test-signal controls of the loudest-position search (peak display) and the level menu of
// the level meter

bool TMainDisplays::PinkNoiseMouse(int event, int x, int y, bool rightButton, TDisplayAction& act) {
  // The button's state is kept up to date before any of the returns below. It is therefore right
  // even if the test signal or the search appears while the button is held. The result tells the
  // caller whether the event is used up.
  if (event == kMouseDown && !rightButton) mouseHeld_ = true;
  if (event == kMouseUp || event == kMouseLeave) mouseHeld_ = false;
  TMainTestSignal* t = m_.Audio().TestSignal();
  if (!t) return false;
  const bool search = m_.statusMessung == kStatusFindPeakSilent || m_.statusMessung == kStatusFindPeakAudible;
  const TMainLayoutPlan& p = plan_;
  // This comes before the test for the search, so a held arrow stops repeating even if the search
  // ended in the meantime. The answer is false because the release and the leaving still concern
  // the other areas.
  if (event == kMouseLeave || event == kMouseUp) {
    // The release ends a held arrow's repeat; the press already stepped the level and switched.
    t->MouseUp();
    if (event == kMouseLeave && t->SetHover(0)) Invalidate(TMainDisplay::kPartPeak);
    return false;
  }
  if (!search) return false;
  if (event == kMouseDown && rightButton && Inside(p.pbVU, x, y)) {
    act.kind = TDisplayAction::VolumeMenu;
    act.x = x, act.y = y;
    return true;
  }
  if (!Inside(p.pbPeakDisplay, x, y) || !display_.PinkNoiseShown()) {
    // Moving off the controls takes the arrow's highlight away; a repaint is requested only if one
    // was set.
    if (event == kMouseMove && t->SetHover(0)) Invalidate(TMainDisplay::kPartPeak);
    return false;
  }
  const int px = x - p.pbPeakDisplay.Left, py = y - p.pbPeakDisplay.Top;
  const TPinkNoiseRects& r = display_.PinkNoiseRects();
  if (event == kMouseDown) {
    // A right click on the peak display is swallowed while the controls are shown, so it has no
    // effect there.
    if (rightButton) return true;
    t->PinkNoiseMouse(r, display_.PinkNoiseSwitchAnswer(px, py), px, py, true);
    Invalidate(TMainDisplay::kPartPeak);
    return true;
  }
  // Moving: with the button held the controls follow (the wedge); otherwise the arrow under the
  // mouse is highlighted.
  if (mouseHeld_) {
    t->PinkNoiseMouse(r, display_.PinkNoiseSwitchAnswer(px, py), px, py, true);
    return true;
  }
  // Each arrow is a square at one end of the strip, as wide as the strip is high. A strip from 10
  // to 110 with height 20 has one arrow from 10 to 30 and the other from 90 to 110; between them
  // nothing is highlighted.
  const TRect down{r.arrow.Left, r.arrow.Top, r.arrow.Left + r.arrow.Height(), r.arrow.Bottom};
  const TRect up{r.arrow.Right - r.arrow.Height(), r.arrow.Top, r.arrow.Right, r.arrow.Bottom};
  const int hover = Inside(down, px, py) ? 1 : Inside(up, px, py) ? 2 : 0;
  if (t->SetHover(hover)) Invalidate(TMainDisplay::kPartPeak);
  return true;
}

}  // namespace vx
