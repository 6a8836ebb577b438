#pragma once
// Axis arithmetic of the level graph: time-grid and dB-grid steps, the grid lines with their
// labels, the grid-aligned start time. Plain functions without drawing, shared by the screen and
// the print drawing and read by the tests.
#include <QString>

#include <functional>
#include <vector>

#include "platform/uDateTime.h"

namespace vx {

// Width and height of a label text in the font the drawing uses.
struct TLabelSize {
  double w = 0;
  double h = 0;
};
using TTextMeasure = std::function<TLabelSize(const QString& text)>;

// The highest range in dB the graph draws; a larger stored range (up to 255 fits the header's
// byte) is drawn as this one.
inline constexpr int kMaxGraphRange = 160;

// Time-grid step in records for pixels per record f and a record interval of a seconds: one grid
// line every 1, 2, 5, 10, 15, 30, 60, 120, 240, 480, ... minutes, the first that leaves at least
// 50 pixels between lines. 60 when a <= 0; for f <= 0 (no pixels at all) the one-minute step.
double GraphTimeGridStep(double f, int a);

// dB grid step for a displayed range: 10 dB for 40 and 60, 25 dB for 120 and 140, else 20 dB.
int GraphDbGridStep(int range);

// The range the graph draws for a stored range: below 21 dB it is 80 dB (the drawing writes
// that back), above kMaxGraphRange it is kMaxGraphRange.
int GraphDrawRange(int storedRange);

// The start time snapped down to the last multiple of the interval (seconds) within its hour,
// with the milliseconds cleared.
TDateTime GraphGridAlignedStart(TDateTime start, int interval);

// t plus whole seconds, computed on milliseconds so that repeated steps do not drift.
TDateTime AddSeconds(TDateTime t, std::int64_t seconds);
// t with its milliseconds set to 0.
TDateTime ClearMs(TDateTime t);
// Whole seconds from a to b (truncated towards zero).
std::int64_t WholeSecondsBetween(TDateTime a, TDateTime b);

// One horizontal dB grid line: its y and its label ("110dB").
struct TDbGridLine {
  int y = 0;
  QString label;
};

// dB grid of the screen drawing: lines half a step below the top and then every step while above
// the bottom. The step in pixels is Round(s * p); a plot whose step would be under one pixel
// (a few pixels high, or none) has no room for a grid and gets none.
std::vector<TDbGridLine> DbGridLinesDirect(int top, int bottom, int gap, int range, double p);

// dB grid of the print drawing: the same lines, the next y being Round(y + s * p); none when
// s * p is under one pixel.
std::vector<TDbGridLine> DbGridLinesPrint(int top, int bottom, int gap, int range, double p);

// The rule that keeps the clock times along a time axis apart, fed from left to right: a label is
// written when its left edge keeps a tenth of its width clear of the right edge of the label
// written before it, and is left out otherwise, so that two times never run into one another
// ("13:0013:01"). The screen and the page drawing both place their labels by it.
class TAxisLabelSpacing {
 public:
  // lastRight: where the room for the first label begins (a label must keep clear of it too).
  explicit TAxisLabelSpacing(double lastRight) : lastRight_(lastRight) {}
  // True when a label of this width centred on x keeps clear of the last one written; it then
  // counts as written, and the next label keeps clear of its right edge.
  bool Take(double x, double width);

 private:
  double lastRight_;
};

// One vertical time grid line of the screen drawing: x relative to the plot's left edge, the
// label text, whether the label is written (it is left out where it would overlap the previous
// one) and the label's left edge relative to the plot.
struct TTimeGridLine {
  int x = 0;
  QString label;
  bool labelShown = false;
  int labelLeft = 0;
};

// The label of a time grid line: "hh:mm", and ":ss" when the seconds are not 0.
QString TimeGridLabel(TDateTime t);

// Input of the time grid of the screen drawing.
struct TTimeGridInput {
  TDateTime start = 0;  // start time of the drawing (first record or period start)
  int a = 1;            // seconds between records
  double g = 60;        // grid step in records
  double f = 1;         // pixels per record
  int W = 0;            // plot width
  bool block = false;   // block mode: the first line is the period start
  // The right edge of the room for labels, relative to the plot's left edge: a label that would
  // reach beyond it is left out rather than cut (a cut "20:5" reads as 20:05). Unlimited when 0.
  int labelLimit = 0;
};

// Time grid of the screen drawing. The grid step in seconds is G = Round(a * g). In value mode
// the first line falls on the grid time after the start, in block mode on the start itself.
std::vector<TTimeGridLine> TimeGridLinesDirect(const TTimeGridInput& in, const TTextMeasure& measure);

// One vertical time grid line of the print drawing: x relative to the plot's left edge and the
// "hh:mm" label of whole minutes; the page plan adds whether the label is written and where its
// left edge lies, relative to the plot's left edge.
struct TPrintTimeLine {
  int x = 0;
  QString label;
  bool labelShown = false;
  double labelLeft = 0;
};

// Input of the time grid of the print drawing.
struct TPrintTimeInput {
  TDateTime t0 = 0;          // time of the first shown record (see the print drawing)
  bool firstIsZero = false;  // the first shown record is record 0: one interval is taken off
  int a = 60;
  double g = 60;
  double f = 1;
  int W = 0;
  bool block = false;
  int m = 0;  // Leq period in whole minutes (block mode)
};

// First label minute, hour and the x offset e (in records) of the print time grid, then the
// lines. The label minute lands on a "round" clock time after the start (the full hour, the half
// hour, the quarters, the tens, the fives) unless block mode puts it on the period start.
std::vector<TPrintTimeLine> TimeGridLinesPrint(const TPrintTimeInput& in);

// The spacing of a legend entry: the length of its trace line, the gap between the line and the
// label, and the gap after the label before the next entry.
struct TLegendSpacing {
  double line = 30, lineGap = 5, entryGap = 10;
};

// Where a legend entry goes: its row (0 the lowest, the next one above it), the ends of its trace
// line and the left edge of its label.
struct TLegendSlot {
  int row = 0;
  double lineX1 = 0, lineX2 = 0, textX = 0;
};

// Places legend entries of these label widths from left towards right, no entry left out: all in
// one row with the full spacing when they fit; else with the compact spacing, as many to a row as
// fit and the rest in rows above. An entry alone in a row that is too short for it gets a shorter
// line. Labels start on whole pixels.
std::vector<TLegendSlot> PlaceLegend(const std::vector<double>& labelWidths, double left, double right,
                                     const TLegendSpacing& full, const TLegendSpacing& compact);

}  // namespace vx
