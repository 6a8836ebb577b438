#pragma once
// TLeqGrafik: the level-over-time graph of a measurement. The object keeps what outlives one
// drawing (colours, pens, label font metrics, navigation position, block switch, the axis
// parameters of the last screen drawing) and draws the graph on the screen bitmap (DrawDirect on
// a TBitmap32) and on a page (DrawDirect on a page canvas: printed protocol and viewer).
//
// Each drawing is computed first as a plan of numbers (plot rectangle, limit marks, grid lines
// and labels, trace points, legend) and then painted; tests read the plans.
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "data/uDaten.h"
#include "display/uGrafikAxes.h"
#include "platform/uBitmap32.h"
#include "platform/uColor32.h"
#include "platform/uDateTime.h"
#include "platform/uGeometry.h"

namespace vx {

// One percent of the energy of the effective Leq limit of the recording, 0.01 * 10^(limit / 10):
// 100 % of the Leq percentage trace lies at the height of the Leq limit. The main window sets it
// at every measurement start; before that it stands for a limit of 99 dB.
extern double LimitEnergyPercent;

// Status of the last screen drawing, read by the slider under the graph.
struct TGraphStatus {
  int status = 0;     // 0 auto-scroll, 1 block mode, 2 a fixed position
  int total = 0;      // value records of the drawn measurement
  int showStart = 0;  // index of the first record drawn
  int showEnd = 0;    // showStart plus the columns the drawing could fill
  int bmSize = 0;     // width of the bitmap
  int bmLeft = 0;     // left edge of the plot (width of the dB-label column)
  friend bool operator==(const TGraphStatus&, const TGraphStatus&) = default;
};

// Dash styles of the page pens.
enum class TDashStyle { Solid, Dash, Dot, DashDot, DashDotDot };

// A page pen: colour, width and dash style.
struct TGraphPen {
  TColor32 color = clBlack32;
  double width = 1.0;
  TDashStyle dash = TDashStyle::Solid;
};

// Fixed colours of the limit marks. The Leq limit's line is the zone's amber on the dark plot and
// a dark amber on the light one, where the zone's amber vanishes (TGraphSchemeColors::leqLine).
inline constexpr TColor32 kPeakZoneColor = 0xFFFF0000u;
inline constexpr TColor32 kLeqZoneColor = 0xFFEFB118u;
inline constexpr TColor32 kLeqLineLightColor = 0xFF8A6A00u;

// Scheme colours of the screen drawing.
struct TGraphSchemeColors {
  TColor32 background = 0xFFE6E6E6u;      // whole bitmap
  TColor32 panel = 0xFFD3D3D3u;           // plot area fill
  TColor32 frame = 0xFF330099u;           // plot area outline
  bool outline = false;                   // outline drawn (dark display layout only)
  TColor text = 0x000000;                 // dB and time labels
  TColor32 leqLine = kLeqLineLightColor;  // the Leq limit's line (drawn without the zones)
};
// The colours of the scheme in force.
TGraphSchemeColors CurrentGraphSchemeColors();

// One legend entry: the line in the trace colour and the label after it.
struct TLegendEntry {
  int trace = 0;     // 0 Peak, 1 short-term Leq, 2 Leq, 3 Leq percentage (the colour ids)
  TColor color = 0;  // trace colour
  QString label;
  double lineX1 = 0, lineX2 = 0, lineY = 0;
  double textX = 0, textY = 0;  // top-left (screen) or bottom-left (page) of the label
  int row = 0;                  // 0 the lowest row of the legend
};

// The legend of the last screen drawing and the plot area it was drawn into.
struct TDrawnLegend {
  TRect plot;
  std::vector<TLegendEntry> entries;
};

// Measures the legend's labels and places them between left and right (PlaceLegend, its spacing
// scaled by sf): fills each entry's row, line ends and label x. Returns the labels' sizes, from
// which the screen and the page each set the rows' heights.
std::vector<TLabelSize> PlaceLegendEntries(std::vector<TLegendEntry>& legend, const TTextMeasure& measure, double left,
                                           double right, double sf);

// What keeps a screen legend from being read: a trace drawn without its entry (traces: the
// colour ids of the traces drawn), an entry whose label reaches outside the area or over another
// entry. measure gives a label's size as drawn. Empty when every entry is whole.
std::vector<QString> LegendFaults(const TDrawnLegend& legend, const std::vector<int>& traces,
                                  const TTextMeasure& measure);

// The screen drawing as numbers.
struct TDirectPlan {
  TRect target;
  TRect plot;        // left, top, right, bottom of the plot area
  int W = 0, H = 0;  // plot width and height
  int gap = 0, range = 0, s = 20;
  double p = 0, low = 0, q = 0;
  bool drawMark = false;
  TRect peakZone;     // empty when there is none
  TRect leqZone;      // empty when there is none
  int leqLineY = -1;  // the single Leq-limit line without zones; -1 when none
  std::vector<TDbGridLine> dbGrid;
  std::vector<TTimeGridLine> timeGrid;  // x relative to the plot's left edge
  bool block = false;
  double f = 1, g = 60;
  int G = 60;
  int i0 = 0, c = 0, r = 0;
  double o = 0;
  TDateTime startTime = 0;
  std::vector<TFloatPoint> leqK, leqP, peak, leq;
  int columns = 0;  // columns emitted
  std::vector<TLegendEntry> legend;
  // The ground under the legend, in the plot's fill, from the entries' tops to near the plot's
  // bottom: grid lines and traces pass behind it, not through the labels. Empty without entries.
  TRect legendBox;
  TColor labelText = 0;
  TColor32 gridColor = 0;
};

// The page drawing as numbers.
struct TPrintPlan {
  TFloatRect clip;
  bool fillBackground = true;  // false: a dotted border instead (white background)
  TFloatRect border;
  double w0 = 0;  // width of "140dB"
  int left = 0, W = 0;
  double top = 0, H = 0, bottom = 0;
  int gap = 0, range = 0, s = 20;
  double p = 0, low = 0;
  int yFloor = 0;
  std::vector<TDbGridLine> dbGrid;
  std::vector<TPrintTimeLine> timeGrid;  // x relative to the plot's left edge
  bool timeLabels = false;
  int timeLineTop = 0, timeLabelTop = 0;
  int leqLimitY = 0;
  bool block = false;
  double f = 1, g = 60;
  int i0 = 0, c = 0, r = 0;
  double o = 0;
  std::vector<TPoint> leqK, peak, leq;
  int columns = 0;
  std::vector<TLegendEntry> legend;
  TFloatRect frame;
};

class TLeqGrafik {
 public:
  // Label font metrics at the global display scale. measure, when given, stands in for the
  // bitmap font's text metrics (a font of fixed metrics in tests); it gets the text and the font
  // height.
  using TFontMeasure = std::function<TLabelSize(const QString& text, int fontHeight)>;
  TLeqGrafik();
  explicit TLeqGrafik(TFontMeasure measure);
  TLeqGrafik(const TLeqGrafik&) = delete;
  TLeqGrafik& operator=(const TLeqGrafik&) = delete;

  // ---- colours and pens ----
  void SetLEQcolor(TColor newColor);
  void SetLEQKurzColor(TColor newColor);
  void SetLeqPColor(TColor newColor);
  void SetPeakColor(TColor newColor);
  void SetLabelColor(TColor newColor);
  void SetBackgroundColor(TColor32 newColor);
  void SetWidth(float newWidth);
  bool setLeqKurzDash(TDashStyle NewDash);
  bool setPeakDash(TDashStyle NewDash);
  TColor GetLEQColor() const { return cLEQ; }
  TColor getLEQKurzColor() const { return cLEQK; }
  TColor getLeqPColor() const { return cLEQP; }
  TColor getPEAKColor() const { return cPeak; }
  TColor GetLabelColor() const { return cLabel; }
  TColor32 GetBackgroundColor() const { return cBack32; }
  double GetWidth() const { return masterTraceWidth; }
  TColor GetColorById(int Id) const;
  void SetColorById(int Id, TColor newColor);

  // ---- navigation and mode ----
  int GetAntPos() const { return antPos.load(); }
  bool SetAntPos(int newPos);
  void AntStart();
  void AntEnd();
  void AntPlus(int points);
  void AntMinus(int points);
  void SetBlock(bool useBlock) { useLeqBlock = useBlock; }
  bool GetBlock() const { return useLeqBlock; }
  void setShowLeq(bool showIt) { showLeq = showIt; }
  void setShowLeqK(bool showIt) { showLeqk = showIt; }
  void setShowLeqP(bool showIt) { showLeqP = showIt; }
  void setshowPeak(bool showIt) { showPeak = showIt; }

  // ---- axes and state ----
  void InitFontSettings(double dpiSf);
  TDateTime GetTime(int xpos) const;
  int GetXPos(TDateTime zeit) const;
  TGraphStatus GetGraphStatus() const { return myGraphStatus; }
  int GetTraceLeftStart() const { return deltaL; }
  double GetLastXPos() const { return lastXPos < deltaL ? deltaL : lastXPos; }
  int GetLastStartId() const { return lastStartId; }
  double GetShowFactor() const { return showFactor; }
  int GetDeltaL() const { return deltaL; }
  int GetDeltaT() const { return deltaT; }
  int GetFontHeight() const { return foHi; }
  // The legend of the last screen drawing.
  TDrawnLegend LastLegend() const;
  // The time of the first drawn value, snapped down to the record interval within its hour.
  TDateTime GridAlignedStart() const;

  // ---- screen drawing ----
  // Draws the graph into TargetRect of buffer; false when buffer or DataL is missing or the
  // drawing failed.
  bool DrawDirect(TBitmap32* buffer, TDaten* DataL, bool drawAll, bool showLeq, bool showLeqP, bool showLeqK,
                  bool showPeak, bool drawMark, const TRect& TargetRect, int langId);
  // The same with drawAll off and the trace switches kept in the object.
  bool DrawDirect(TBitmap32* buffer, TDaten* DataL, bool drawMark, const TRect& TargetRect, int langId);
  // The screen drawing's numbers; writes the axis fields, the status and the navigation position
  // as the drawing does. measure gives the labels' size in the bitmap font.
  TDirectPlan PlanDirect(TDaten& DataL, bool drawAll, bool showLeq, bool showLeqP, bool showLeqK, bool showPeak,
                         bool drawMark, const TRect& TargetRect, int bitmapWidth, int langId,
                         const TTextMeasure& measure);
  // Paints a plan onto the bitmap.
  void PaintDirect(TBitmap32& buffer, const TDirectPlan& plan, const TGraphSchemeColors& colors) const;

  // ---- page drawing (printed protocol and viewer) ----
  // Draws the graph into the clip bounds of the page canvas (its painter's clip rectangle, or
  // the whole window when it does not clip). False when another page drawing of this object
  // runs, when GR or DataL is missing, or when drawing failed.
  bool DrawDirect(TCanvas32* GR, TDaten* DataL, bool drawAll, bool showLeq, bool showLeqK, bool showPeak,
                  bool highSpeed, bool useAnt, double dpiSf, int langId);
  // The page drawing's numbers for a clip rectangle; measure gives the labels' size in the
  // 7-point label font. Writes what the page drawing writes (xOffsetPoints, showFactor, the
  // navigation position in value mode).
  TPrintPlan PlanPrint(TDaten& DataL, const TFloatRect& clip, bool drawAll, bool showLeq, bool showLeqK, bool showPeak,
                       bool useAnt, double dpiSf, int langId, const TTextMeasure& measure);
  void PaintPrint(TCanvas32& GR, const TPrintPlan& plan, bool highSpeed, double dpiSf, bool showLeq, bool showLeqK,
                  bool showPeak);

  // What an exception during a screen drawing reports (the main window shows a message when no
  // measurement runs); nothing when unset.
  using TDrawErrorReporter = std::function<void(const QString& errorText)>;
  static void SetDrawErrorReporter(TDrawErrorReporter reporter);

 private:
  static TDrawErrorReporter& ErrorReporter();
  TLabelSize Measure(const QString& text, int fontHeight) const;

  TGraphStatus myGraphStatus;
  double lastXPos = -1.0;
  std::atomic<int> oneDraw{0};
  std::atomic<int> antPos{-1};
  bool useLeqBlock = false;

  // page pens and brushes
  TColor32 bClear = Color32(0x800000);
  TColor32 bLabel = Color32(0x00FFFF);
  TGraphPen pBlackSolid{clBlack32, 1.0, TDashStyle::Solid};
  TGraphPen pLEQ{Color32(0x00FF00), 1.0, TDashStyle::Solid};
  TColor32 bLEQ = Color32(0x00FF00);
  TGraphPen pLEQKurz{Color32(0x0000FF), 1.0, TDashStyle::Solid};
  TColor32 bLeqKurz = Color32(0x0000FF);
  TGraphPen pLEQP{Color32(0x008000), 1.0, TDashStyle::Solid};
  TColor32 bLEQP = Color32(0x008000);
  TGraphPen pPeak{Color32(0xFFFFFF), 1.0, TDashStyle::Solid};
  TColor32 bPeak = Color32(0xFFFFFF);
  TGraphPen pGitter{Color32(0x00FF00), 1.0, TDashStyle::Dot};
  // The Leq limit's line in an opaque dark red: the red at part strength it once was (pink) does
  // not stand out against a white page (2.3 : 1), this one does (6.5 : 1), and it stays apart from
  // a peak trace in full red.
  TGraphPen pmaxLEQ{Color32(0x0000C0), 1.0, TDashStyle::Solid};

  TColor cLabel = 0, cLEQ = 0, cLEQK = 0, cPeak = 0, cLEQP = 0;
  TColor32 cBack32 = 0;
  float masterTraceWidth = 1.0f;

  // axis parameters of the last screen drawing, guarded by csPos
  mutable std::mutex csPos;
  TDateTime startIntern = 0;
  int drawRange = 0;
  bool blockIntern = false;
  int intervalIntern = 0;
  int blockSizeIntern = 0;
  int xOffsetPoints = 0;
  double faktorIntern = 0;

  int deltaL = 0;
  int deltaT = 0;
  int foHi = -10;
  double dpiSf_ = 1.0;       // the display scale of the label font
  TDrawnLegend lastLegend_;  // guarded by csPos
  bool showLeq = true, showLeqk = true, showLeqP = false, showPeak = true;
  int lastStartId = 0;
  double showFactor = -1.0;

  TFontMeasure measure_;
};

}  // namespace vx
