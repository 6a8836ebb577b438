/*
 * Turns the records of a measurement into a plan of pixel coordinates for the level-over-time
 * graph, and keeps what must survive between drawings. Control starts in PlanDirect: it fixes the
 * dB scale, picks the record range from the navigation position, then derives grid, traces and
 * legend from that scale. On the way it stores the axis parameters under csPos, and GetTime and
 * GetXPos later use them to convert between pixels and times, so both answer for the last planned
 * drawing. The navigation methods just change antPos and the block switch, which take effect with
 * the next plan.
 */
#include "display/uGrafik.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "common/uVxDrawCommon.h"
#include "platform/uRound.h"

namespace vx {

double LimitEnergyPercent = 0.01 * 7943282347.242815;  // 0.01 * 10^9.9: a limit of 99 dB

namespace {

// The label font's metrics through the painting layer.
TLabelSize BitmapFontMeasure(const QString& text, int fontHeight) {
  // One pixel is enough, since the bitmap just carries the font for measuring and nothing is drawn
  // on it.
  TBitmap32 scratch(1, 1);
  scratch.Font.Name = QStringLiteral("VERDANA");
  scratch.Font.Height = fontHeight;
  const TSize s = scratch.TextExtent(text);
  return {static_cast<double>(s.cx), static_cast<double>(s.cy)};
}

}  // namespace

TLeqGrafik::TLeqGrafik() : TLeqGrafik(TFontMeasure{}) {}

// measure_ is set in the initialiser list because InitFontSettings in the body already measures a
// label through it.
TLeqGrafik::TLeqGrafik(TFontMeasure measure) : measure_(std::move(measure)) {
  startIntern = TDaten::ClockNow();
  InitFontSettings(DpiScale);
}

TLabelSize TLeqGrafik::Measure(const QString& text, int fontHeight) const {
  return measure_ ? measure_(text, fontHeight) : BitmapFontMeasure(text, fontHeight);
}

TLeqGrafik::TDrawErrorReporter& TLeqGrafik::ErrorReporter() {
  // One reporter serves every graph object. As a function-local static it is constructed on first
  // use, so it can be set before any graph exists.
  static TDrawErrorReporter reporter;
  return reporter;
}

void TLeqGrafik::SetDrawErrorReporter(TDrawErrorReporter reporter) { ErrorReporter() = std::move(reporter); }

// ---- colours and pens ------------------------------------------------------------------------

void TLeqGrafik::SetLEQcolor(TColor newColor) {
  pLEQ.color = bLEQ = Color32(newColor);
  cLEQ = newColor;
}

void TLeqGrafik::SetLEQKurzColor(TColor newColor) {
  pLEQKurz.color = bLeqKurz = Color32(newColor);
  cLEQK = newColor;
}

void TLeqGrafik::SetLeqPColor(TColor newColor) {
  pLEQP.color = bLEQP = Color32(newColor);
  cLEQP = newColor;
}

void TLeqGrafik::SetPeakColor(TColor newColor) {
  pPeak.color = bPeak = Color32(newColor);
  cPeak = newColor;
}

void TLeqGrafik::SetLabelColor(TColor newColor) {
  // The grid pen follows the label colour, so grid and labels change together.
  pGitter.color = bLabel = Color32(newColor);
  cLabel = newColor;
}

void TLeqGrafik::SetBackgroundColor(TColor32 newColor) {
  bClear = Color32(WinColor(newColor));
  cBack32 = newColor;
}

void TLeqGrafik::SetWidth(float newWidth) {
  masterTraceWidth = newWidth;
  // The percentage trace, the grid and the limit line keep their own widths.
  pLEQ.width = pLEQKurz.width = pPeak.width = newWidth;
}

bool TLeqGrafik::setLeqKurzDash(TDashStyle NewDash) {
  // The result tells whether the style changed, so a caller can skip a redraw on false.
  if (pLEQKurz.dash == NewDash) return false;
  pLEQKurz.dash = NewDash;
  return true;
}

bool TLeqGrafik::setPeakDash(TDashStyle NewDash) {
  if (pPeak.dash == NewDash) return false;
  pPeak.dash = NewDash;
  return true;
}

TColor TLeqGrafik::GetColorById(int Id) const {
  switch (Id) {
    case 0: return cPeak;
    case 1: return cLEQK;
    case 2: return cLEQ;
    case 3: return cLEQP;
    // Any id outside 0 to 3 reads as the label colour, whereas SetColorById accepts 4 for it and
    // ignores other ids.
    default: return cLabel;
  }
}

void TLeqGrafik::SetColorById(int Id, TColor newColor) {
  switch (Id) {
    case 0: SetPeakColor(newColor); break;
    case 1: SetLEQKurzColor(newColor); break;
    case 2: SetLEQcolor(newColor); break;
    case 3: SetLeqPColor(newColor); break;
    case 4: SetLabelColor(newColor); break;
    default: break;
  }
}

// ---- navigation ------------------------------------------------------------------------------

bool TLeqGrafik::SetAntPos(int newPos) {
  // An unchanged position also leaves block mode as it is; a real move ends it, because block mode
  // takes its start from the last period and not from antPos.
  if (newPos == antPos.load()) return false;
  antPos.exchange(newPos);
  useLeqBlock = false;
  return true;
}

void TLeqGrafik::AntStart() {
  // -1 means follow the newest records: each plan then starts at n - W, so the view scrolls as
  // records arrive.
  antPos.exchange(-1);
  useLeqBlock = false;
}

void TLeqGrafik::AntEnd() {
  // -2 asks for the present end once. The next PlanDirect replaces it with a fixed index, so
  // unlike -1 the view then stands still.
  antPos.exchange(-2);
  useLeqBlock = false;
}

// There is no upper bound here; PlanDirect limits the start it draws from to n - W.
void TLeqGrafik::AntPlus(int points) { antPos.fetch_add(points); }

void TLeqGrafik::AntMinus(int points) {
  int v = antPos.load() - points;
  // Stopping at 0 keeps the result out of the negative range, where -1 and -2 have special
  // meanings.
  if (v <= 0) v = 0;
  antPos.exchange(v);
}

// ---- axes ------------------------------------------------------------------------------------

void TLeqGrafik::InitFontSettings(double dpiSf) {
  dpiSf_ = dpiSf > 0 ? dpiSf : 1.0;
  foHi = Round32(-9.625 * dpiSf);
  // The text stands for the widest dB label. Its width sets the column left of the plot and its
  // height the strip above, each with about one scaled pixel of room. PlanDirect reads both, so
  // this must run before a plan.
  const TLabelSize s = Measure(QStringLiteral("140 dB"), foHi);
  deltaT = Round32(s.h) + Round32(dpiSf);
  deltaL = Round32(s.w) + Round32(dpiSf);
}

TDateTime TLeqGrafik::GridAlignedStart() const {
  // Takes csPos, which is not recursive: code that already holds the lock must call
  // GraphGridAlignedStart directly, as GetTime does.
  std::lock_guard<std::mutex> l(csPos);
  return GraphGridAlignedStart(startIntern, intervalIntern);
}

TDateTime TLeqGrafik::GetTime(int xpos) const {
  std::lock_guard<std::mutex> l(csPos);
  if (!(faktorIntern > 0)) return 0;
  // faktorIntern is records per pixel. At 0.5, a position 100 pixels right of the plot's left edge
  // is record 50, and with an interval of 10 s that is 500 s after the aligned start. Positions
  // outside the plot, or a factor not yet set, give 0.
  const std::int64_t i = Round((xpos - xOffsetPoints) * faktorIntern);
  const std::int64_t limit = Round(drawRange * faktorIntern);
  if (i < 0 || i > limit) return 0;
  return AddSeconds(GraphGridAlignedStart(startIntern, intervalIntern), i * intervalIntern);
}

int TLeqGrafik::GetXPos(TDateTime zeit) const {
  // Fetched before the lock below, because GridAlignedStart locks csPos itself. Times at or before
  // the start answer -1.
  const TDateTime a = GridAlignedStart();
  if (zeit <= a) return -1;
  const std::int64_t secs = WholeSecondsBetween(a, zeit);
  std::lock_guard<std::mutex> l(csPos);
  std::int64_t r;
  // Both modes divide by the record interval; a missing interval (before the first drawing)
  // answers "not shown" instead of dividing by zero.
  if (blockIntern && drawRange > 0)
    r = blockSizeIntern < 1 || intervalIntern < 1 ? -1 : secs / intervalIntern;
  else
    r = intervalIntern < 1 ? -1 : secs / intervalIntern;
  // The inverse of GetTime: 50 records at 0.5 records per pixel lie 100 pixels right of the plot's
  // left edge. The result is not held to the right edge, so a later time can give an x beyond the
  // plot.
  if (r >= 0 && faktorIntern > 0) r = Round(r / faktorIntern) + xOffsetPoints;
  // Checked while still 64 bits wide; a far future time would otherwise not fit the int.
  if (r > std::numeric_limits<int>::max()) return -1;
  return static_cast<int>(r);
}

TDrawnLegend TLeqGrafik::LastLegend() const {
  std::lock_guard<std::mutex> l(csPos);
  return lastLegend_;
}

std::vector<QString> LegendFaults(const TDrawnLegend& legend, const std::vector<int>& traces,
                                  const TTextMeasure& measure) {
  // Collects all faults instead of stopping at the first. An entry with an empty label counts as
  // missing.
  std::vector<QString> faults;
  for (int t : traces)
    if (std::none_of(legend.entries.begin(), legend.entries.end(),
                     [t](const TLegendEntry& e) { return e.trace == t && !e.label.isEmpty(); }))
      faults.push_back(QStringLiteral("legend entry of trace %1 missing").arg(t));
  // Each entry from its line's start to its label's end.
  struct TBox {
    double l, t, r, b;
  };
  std::vector<TBox> boxes;
  const TRect& a = legend.plot;
  for (const TLegendEntry& e : legend.entries) {
    const TLabelSize s = measure ? measure(e.label) : TLabelSize{};
    const TBox b{std::min(e.lineX1, e.textX), e.textY, e.textX + s.w, e.textY + s.h};
    if (b.l < a.Left || b.r > a.Right || b.t < a.Top || b.b > a.Bottom)
      faults.push_back(QStringLiteral("legend %1 cut %2..%3 x %4..%5 outside %6..%7 x %8..%9")
                           .arg(e.label)
                           .arg(b.l)
                           .arg(b.r)
                           .arg(b.t)
                           .arg(b.b)
                           .arg(a.Left)
                           .arg(a.Right)
                           .arg(a.Top)
                           .arg(a.Bottom));
    if (e.lineX2 > e.textX) faults.push_back(QStringLiteral("legend %1 line over its label").arg(e.label));
    for (std::size_t j = 0; j < boxes.size(); ++j) {
      const TBox& o = boxes[j];
      // Strict comparisons, so boxes that just touch do not overlap: 10..50 and 50..90 are fine.
      // Each entry is compared with the earlier ones, which reports a pair once; boxes[j] belongs
      // to entries[j].
      if (b.l < o.r && o.l < b.r && b.t < o.b && o.t < b.b)
        faults.push_back(QStringLiteral("legend %1 over %2").arg(e.label, legend.entries[j].label));
    }
    boxes.push_back(b);
  }
  return faults;
}

// ---- screen drawing --------------------------------------------------------------------------

namespace {

// The points of one column, emitted into the traces.
struct TColumnMax {
  // Each value is the maximum over the records that share one pixel column, so a short peak stays
  // visible when many records fall on it.
  double peak = 0, leqK = 0, leq = 0;
};

}  // namespace

TDirectPlan TLeqGrafik::PlanDirect(TDaten& DataL, bool drawAll, bool showLeqIn, bool showLeqPIn, bool showLeqKIn,
                                   bool showPeakIn, bool drawMark, const TRect& TargetRect, int bitmapWidth, int langId,
                                   const TTextMeasure& measure) {
  TDirectPlan pl;
  pl.target = TargetRect;
  pl.drawMark = drawMark;
  const int n = DataL.GetWerteAnzahl();
  const int ant = antPos.load();
  // Both special positions begin at the end of the records; the start is pulled back to n - W
  // further down.
  int cursor = (ant == -1 || ant == -2) ? n : ant;

  // Plot area.
  pl.plot = {TargetRect.Left + deltaL, TargetRect.Top + deltaT, TargetRect.Right, TargetRect.Bottom};
  const int left = pl.plot.Left, top = pl.plot.Top, right = pl.plot.Right, bottom = pl.plot.Bottom;
  const int W = right - left, H = bottom - top;
  pl.W = W;
  pl.H = H;

  // Scale.
  pl.gap = DataL.GetGraGap();
  int stored = DataL.GetGraRange();
  // A stored range under 21 dB is replaced by 80, and the replacement is written back to the
  // measurement, so planning can change DataL.
  if (stored < 21) {
    DataL.SetGraRange(80);
    stored = 80;
  }
  pl.range = GraphDrawRange(stored);
  // p is pixels per dB and low the level at the plot's bottom. With H = 400, a range of 80 and a
  // gap of 140, p is 5 and low is 60, so 100 dB lies 200 pixels above the bottom.
  pl.p = static_cast<double>(H) / pl.range;
  pl.low = pl.gap - pl.range;
  pl.s = GraphDbGridStep(pl.range);
  const double p = pl.p, low = pl.low;
  const double leqLimit = DataL.GetMaxLEQ();
  // Pixels per percent, chosen so that 100 % reaches the height of the Leq limit: with limit 99,
  // low 60 and p 5 it is 1.95, and 100 % is 195 pixels.
  pl.q = showLeqPIn && pl.range >= 1 ? (leqLimit - low) * p / 100.0 : 0.0;
  // Levels at or below the scale's lower end are held one pixel above the bottom, so the trace
  // stays visible there.
  auto yOf = [&](double v) { return v > low ? bottom - (v - low) * p : bottom - 1.0; };

  // Axis parameters.
  int a = DataL.GetDrawInterval();
  if (a < 1) a = 60;
  // Block mode shows a single Leq period, so it needs fixed periods and gives way to the
  // whole-measurement view and to a Leq over the full duration.
  const bool block = useLeqBlock && DataL.GetIsInterval() && !drawAll && !DataL.IsLeqFull();
  const int blockSize = DataL.IsLeqFull() ? -1 : DataL.GetLEQDauer();
  {
    // GetTime and GetXPos read these fields under the same lock. The start time and the factor
    // follow in a second step, once the view is chosen.
    std::lock_guard<std::mutex> l(csPos);
    intervalIntern = a;
    blockIntern = block;
    drawRange = W;
    xOffsetPoints = left;
    blockSizeIntern = blockSize;
  }
  pl.block = block;

  // Limit marks.
  const double peakLimit = DataL.GetMaxPeak();
  const int yL = Round32(bottom - (leqLimit - low) * p);
  if (drawMark) {
    // The peak zone runs from the top down to the peak limit and the Leq zone from there to the
    // Leq limit. If the peak limit lies above the plot, yP becomes the top edge, so the Leq zone
    // begins there.
    int yP = Round32(bottom - (peakLimit - low) * p);
    if (yP > top + 1)
      pl.peakZone = {left + 1, top + 1, right - 1, yP};
    else
      yP = top + 1;
    if (yL > top + 1) pl.leqZone = {left + 1, yP, right - 1, std::min(yL, bottom)};
  } else if (top + 1 < yL && yL < bottom) {
    pl.leqLineY = yL;
  }

  // What is shown.
  double f = 1, g = 60;
  // c caps the columns to emit and i0 is the first record read; o is the distance of the first
  // column from the plot's left edge, counted in records. f is pixels per record, and the grid
  // step in seconds is a * g.
  int c = 0, i0 = 0;
  double o = 0;
  TDateTime startTime = 0;
  bool firstPoint = false;
  double firstLeq = 0;
  bool drawTraces = true;
  bool drawTimeGrid = W >= 1;  // no plot width: neither traces nor a time grid
  if (n >= 1 && right >= 11 && W >= 1) {
    if (drawAll) {
      // The whole measurement is fitted to the width. 2000 records on 500 pixels give f = 0.25 and
      // at most 500 columns; 100 records give f = 5 and one column per record.
      f = static_cast<double>(W) / n;
      g = GraphTimeGridStep(f, a);
      c = f > 1 ? n : W;
      i0 = 0;
      startTime = DataL.GetStartTime();  // the time axis starts with the measurement
    } else if (!block) {
      f = 1;
      g = 60;
      if (n < 2) {
        startTime = DataL.GetStartTime();  // a single record is no line yet: no columns
      } else if (n <= W) {
        i0 = 0;
        c = n;
        cursor = 0;
        startTime = DataL.GetStartTime();
      } else {
        // One pixel per record. With 1000 records and 600 pixels the latest possible start is 400,
        // so a position beyond it still fills the plot.
        i0 = ant == -1 ? n - W : std::min(cursor, n - W);
        if (i0 < 0) i0 = 0;
        c = W;
        startTime = DataL.GetWert(i0).TimeStamp;
      }
    } else {
      const int nb = DataL.GetNumBlocks();
      if (nb < 1) {
        TDateTime t = DataL.GetStartTime();
        int hh, mi, se, ms;
        DecodeTime(t, hh, mi, se, ms);
        t = AddSeconds(ClearMs(t), -se);
        // Before the first period has ended, the axis starts at the period boundary on the clock.
        // For 1800 s periods and a start at 10:37:20, minute 37 is rounded down to 30, so the axis
        // starts at 10:30:00.
        const int m = blockSize / 60;
        if (m >= 1) t = AddSeconds(t, static_cast<std::int64_t>((mi / m) * m - mi) * 60);
        startTime = t;
        // In that example, 440 s at a 60 s interval round up to 8, so the first record is drawn
        // eight records in.
        o = a >= 1 ? std::ceil(static_cast<double>(WholeSecondsBetween(t, DataL.GetStartTime())) / a) : 0;
        i0 = 0;
      } else {
        TBlockDaten7 last;
        DataL.GetBlock(nb - 1, last);
        int hh, mi, se, ms;
        DecodeTime(last.ende, hh, mi, se, ms);
        startTime = AddSeconds(ClearMs(last.ende), -se);
        const std::int64_t startMs = DateTimeToMs(startTime);
        i0 = -1;
        // Searched from the newest record backwards, because the wanted one is the last record not
        // later than the end of the last finished period.
        for (int i = n - 1; i >= 0; --i)
          if (DateTimeToMs(DataL.GetWert(i).TimeStamp) <= startMs) {
            i0 = i;
            break;
          }
        if (i0 < 0) i0 = 0;  // no record before the block's end: start at the first one
        o = 0;
        // The Leq at the period change becomes the first point of the trace, from which emitColumn
        // draws the drop into the new period.
        firstLeq = DataL.GetWert(i0).leq;
        firstPoint = true;
      }
      // Records per period, which fill the plot's width: 1800 s at 60 s are 30 records, so a width
      // of 600 gives f = 20.
      pl.r = Round32(blockSize / static_cast<double>(a));
      if (pl.r < 1) {
        // A period under half the record interval has no width: nothing to scale by.
        drawTraces = drawTimeGrid = false;
      } else {
        f = static_cast<double>(W) / pl.r;
        g = GraphTimeGridStep(f, a);
        c = n - i0;
        if (a * f > 20)
          g *= 0.25;
        else if (a * f > 10)
          g *= 0.5;
      }
    }
  }
  // Without records the grid starts at the current time: the start time such a measurement
  // holds may be that of an earlier run (the settings' copy after a restart of the program), and
  // the graph would show a past window without the present.
  if (startTime < 10) startTime = TDaten::ClockNow();
  if (g < 1) g = 1;
  // Doubles the step until a * g * f reaches 60: with a = 1, f = 0.25 and g = 60 it ends at 240.
  // Both guards matter, since a zero f or g would keep the product at 0 and the loop would not
  // end.
  if (f > 0)
    while (a * g * f < 60) g *= 2;
  const int G = Round32(a * g);
  {
    std::lock_guard<std::mutex> l(csPos);
    startIntern = startTime;
    // Stored as the reciprocal, records per pixel, which is what GetTime multiplies by.
    faktorIntern = f > 0 ? 1.0 / f : 1.0;
  }
  pl.f = f;
  pl.g = g;
  pl.G = G;
  pl.i0 = i0;
  pl.c = c;
  pl.o = o;
  pl.startTime = startTime;

  // dB grid.
  pl.labelText = CurrentGraphSchemeColors().text;
  pl.gridColor = Color32(cLabel);
  pl.dbGrid = DbGridLinesDirect(top, bottom, pl.gap, pl.range, p);

  // Time grid.
  if (drawTimeGrid) {
    TTimeGridInput tin;
    tin.start = startTime;
    tin.a = a;
    tin.g = g;
    tin.f = f;
    tin.W = W;
    tin.block = block;
    tin.labelLimit = std::max(1, bitmapWidth - left);
    pl.timeGrid = TimeGridLinesDirect(tin, measure);
  }

  // Traces.
  lastStartId = i0;
  if (n >= 1 && drawTraces && c > 0) {
    const double x0 = Round(o * f + left);
    // With a positive low this lies below the plot's bottom, so a drop line leaves the plot
    // instead of ending at a visible level.
    const double floorY = bottom + low * p;  // the level 0 dB
    const double targetBottom = TargetRect.Bottom;
    // The record before the view lets a drop at its left edge be recognised. Without one, -100
    // makes sure that the first value does not look like a fall.
    double prevLeq = i0 >= 1 ? DataL.GetWert(i0 - 1).leq : -100.0;
    const bool fixedPeriods = blockSize > 0;
    const std::size_t reserve = static_cast<std::size_t>(std::min(c, W + 2)) + 8;
    if (showLeqKIn) pl.leqK.reserve(reserve);
    if (showPeakIn) pl.peak.reserve(reserve);
    if (showLeqIn) pl.leq.reserve(reserve);
    if (showLeqPIn) pl.leqP.reserve(reserve);
    double lastX = -1;
    bool anyEmitted = false;
    // With a Leq duration set, a Leq below the previous column's is drawn as a restart: straight
    // down at the last x, then up to the new value. From 95 to 70 dB this gives a vertical edge
    // instead of a slope. i is the record that opened the next column, not one of this column.
    auto emitColumn = [&](int col, const TColumnMax& m, int i, bool allowStep) {
      const double x = x0 + col;
      bool stepped = false;
      if (allowStep && fixedPeriods && i > 0 && (m.leq < prevLeq || firstPoint)) {
        double dropX;
        if (firstPoint) {
          firstPoint = false;
          pl.leq.push_back({x0, bottom - (firstLeq - low) * p});
          dropX = x0;
        } else {
          dropX = anyEmitted ? lastX : x0;
        }
        pl.leq.push_back({dropX, floorY});
        if (showLeqPIn) pl.leqP.push_back({dropX, targetBottom});
        // Column 0 shares its x with the drop, so its own value is left out and the trace rises
        // with the next column.
        if (col > 0) {
          pl.leq.push_back({x, yOf(m.leq)});
          if (showLeqPIn) pl.leqP.push_back({x, targetBottom});
        }
        stepped = true;
      } else {
        pl.leq.push_back({x, yOf(m.leq)});
      }
      if (showLeqPIn && !stepped) {
        // The power divided by LimitEnergyPercent is the percentage: at a limit of 99 dB, 99 dB
        // gives 100 and 96 dB about 50. It is measured up from the target's bottom and held at the
        // bitmap's top edge.
        double yp = targetBottom - std::pow(10.0, m.leq / 10.0) / LimitEnergyPercent * pl.q;
        if (yp < 0) yp = 0;
        pl.leqP.push_back({x, yp});
      }
      pl.leqK.push_back({x, yOf(m.leqK)});
      pl.peak.push_back({x, yOf(m.peak)});
      prevLeq = m.leq;
      lastX = x;
      anyEmitted = true;
      ++pl.columns;
    };
    int curCol = 0;
    TColumnMax cur;  // the maxima start at 0 for the first column
    for (int i = i0; i < n && pl.columns < c; ++i) {
      const TSaveIT6 w = DataL.GetWert(i);
      // With f = 0.4, records 0 and 1 share column 0, records 2 and 3 column 1, and record 4 opens
      // column 2. A column is emitted when the next one opens, so its maxima are complete by then.
      const int col = Round32((i - i0) * f);
      if (col <= curCol) {
        cur.peak = std::max(cur.peak, w.Peak);
        cur.leqK = std::max(cur.leqK, w.LeqK);
        cur.leq = std::max(cur.leq, w.leq);
      } else {
        emitColumn(curCol, cur, i, true);
        curCol = col;
        cur = {w.Peak, w.LeqK, w.leq};
      }
    }
    // The last column has no successor to trigger it, so it is emitted here, without a restart
    // step.
    if (pl.columns < c) emitColumn(curCol, cur, 0, false);
    // Read before the clearing below: peak points are collected even when that trace is hidden, so
    // the last x is known in either case.
    lastXPos = pl.peak.empty() ? -1.0 : pl.peak.back().X;
    if (!showLeqIn) pl.leq.clear();
    if (!showLeqKIn) pl.leqK.clear();
    if (!showPeakIn) pl.peak.clear();
  }
  if (pl.columns == 0) lastXPos = -1.0;
  // The share of the records that fits the plot at one pixel each; -1 when the view starts at the
  // first record.
  showFactor = i0 >= 1 ? static_cast<double>(W) / n : -1.0;

  // Legend along the plot's bottom, inside it. When the plot is too narrow for one row, the
  // entries move closer and take rows above; none is left out.
  {
    const double sf = dpiSf_;
    auto addEntry = [&](int trace, TColor color, const QString& label) {
      TLegendEntry e;
      e.trace = trace;
      e.color = color;
      e.label = label;
      pl.legend.push_back(e);
    };
    // The ids match GetColorById, and the order here is the order of the entries in the legend.
    if (showLeqKIn) addEntry(1, cLEQK, DataL.GetLEQKLabel(langId));
    if (showLeqIn) addEntry(2, cLEQ, DataL.GetLEQLabel(langId));
    if (showLeqPIn) addEntry(3, cLEQP, QStringLiteral("% ") + DataL.GetLEQLabel(langId));
    if (showPeakIn) addEntry(0, cPeak, DataL.GetPeakLabel());
    const double pad = Round32(4 * sf);
    // The box keeps inset from the plot's edges (clear of its rounded corners) and margin around
    // the entries.
    const int inset = Round32(2 * sf), margin = Round32(2 * sf);
    // Must come before the heights are set, because it decides each entry's row.
    const std::vector<TLabelSize> sizes = PlaceLegendEntries(pl.legend, measure, left + pad, right - pad, sf);
    double rowH = 0;
    for (const TLabelSize& z : sizes) rowH = std::max(rowH, z.h);
    rowH += Round32(2 * sf);
    double boxTop = bottom, boxRight = left;
    for (std::size_t i = 0; i < pl.legend.size(); ++i) {
      TLegendEntry& e = pl.legend[i];
      // Rows count upwards from the bottom. With bottom 400, inset and margin 2, label height 13
      // and row height 15, row 0 starts at y 383 and row 1 at 368.
      e.textY = bottom - inset - margin - sizes[i].h - e.row * rowH;
      e.lineY = e.textY + Round32(sizes[i].h * 0.6);
      boxTop = std::min(boxTop, e.textY);
      boxRight = std::max(boxRight, e.textX + sizes[i].w);
    }
    if (!pl.legend.empty() && W > 2 * inset && H > 2 * inset) {
      pl.legendBox = {left + inset, std::max(top + inset, static_cast<int>(std::floor(boxTop)) - margin),
                      std::min(right - inset, static_cast<int>(std::ceil(boxRight)) + margin), bottom - inset};
      // Clamping to a very small plot can leave no area; an empty rectangle then stands for no
      // box.
      if (pl.legendBox.IsEmpty()) pl.legendBox = {};
    }
    std::lock_guard<std::mutex> l(csPos);
    lastLegend_ = {pl.plot, pl.legend};
  }

  // Graph status.
  myGraphStatus.status = block ? 1 : (ant == -1 ? 0 : 2);
  myGraphStatus.total = n;
  myGraphStatus.showStart = lastStartId;
  // Counts the columns the view has room for, which may exceed those emitted.
  myGraphStatus.showEnd = lastStartId + c;
  myGraphStatus.bmSize = bitmapWidth;
  myGraphStatus.bmLeft = deltaL;
  // Turns the request for the end into a fixed start: 1000 records on 600 pixels give 400, and
  // later records no longer move the view.
  if (ant == -2) antPos.exchange(std::max(0, n - W));
  return pl;
}

std::vector<TLabelSize> PlaceLegendEntries(std::vector<TLegendEntry>& legend, const TTextMeasure& measure,
                                           double left, double right, double sf) {
  std::vector<TLabelSize> sizes;
  std::vector<double> widths;
  for (const TLegendEntry& e : legend) {
    sizes.push_back(measure ? measure(e.label) : TLabelSize{});
    widths.push_back(sizes.back().w);
  }
  // Widths go in and slots come back in legend order, so places[i] belongs to legend[i]. The two
  // sets of spacings are the normal and the closer one, both scaled to the display or page.
  const std::vector<TLegendSlot> places =
      PlaceLegend(widths, left, right, {30 * sf, 5 * sf, 10 * sf}, {16 * sf, 4 * sf, 8 * sf});
  for (std::size_t i = 0; i < legend.size(); ++i) {
    legend[i].row = places[i].row;
    legend[i].lineX1 = places[i].lineX1;
    legend[i].lineX2 = places[i].lineX2;
    legend[i].textX = places[i].textX;
  }
  return sizes;
}

}  // namespace vx
