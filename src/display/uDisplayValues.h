#pragma once
// The catalogue of display values: for every display-value id, which result of the level engine
// it shows, the value text, the unit, the caption and the colour class against the warning and
// limit levels. Pure logic over one snapshot of the engine's results (TDisplaySnapshot), so the
// value fields, the peak display, the web texts and the tests all read the same numbers.
#include <QString>

#include <array>
#include <cstdint>

#include "platform/uDateTime.h"
#include "settings/uVXPreset.h"

namespace vx {

// One display value as shown.
struct TMainInfo {
  QString mainText;      // the value as shown; "---" without a valid value; empty for id 0
  QString unitText;      // " dB", "dB", " dB(A)" ... or empty
  int brushId = 0;       // colour class 0..5
  double roughVal = -1;  // the number that decides the colour class, rounded to the shown precision
};

// Colour classes.
enum : int {
  kBrushNeutral = 0,
  kBrushNormal = 1,
  kBrushWarning = 2,
  kBrushLimit = 3,
  kBrushNearLimitBlink = 4,
  kBrushLimitBlink = 5,
};

// Everything the display values read, taken at one moment by the main window (cached results,
// the value ring's getters, the settings measurement and the definition in force). Levels in dB
// unless the name says linear. Plain data: the painters and tests fill it as they like.
struct TDisplaySnapshot {
  bool hasResults = false;  // the value ring exists

  // Cached results of the main window.
  double leq = 0, leqShare = 0, leqK = 0;
  std::int32_t leqKSeconds = 0;
  double maxLeq = 0, maxLeqK = 0;
  TDateTime maxLeqTime = 0;   // local time
  TDateTime maxLeqKTime = 0;  // local time; 0 while not set
  double leq120 = 0, leqFull = 0;

  // Value ring.
  double erwartungLeq = 0, erwartungLeqK = 0;  // projections of the period, dB
  double rmsFast = 0, rmsSlow = 0;             // linear, Leq weighting
  double rmsPFast = 0, rmsPSlow = 0;           // linear, peak weighting
  double rmsPeak = 0, rmsPeakP = 0;            // held slow-RMS maxima, linear
  double currentBlockPeak = 0;                 // dB
  TDateTime currentBlockPeakTime = 0;          // local time
  double maxPeak = 0;                          // dB
  TDateTime maxPeakTime = 0;                   // local time

  // Level meter side.
  double cPeak = 0;           // last peak of the measurement channel, linear
  double peakCorrection = 0;  // correction of the peak weighting; > 0: the peak path is calibrated
  double rmsOffset = 0;       // calibration offset of the RMS values, dB
  double percentRef = 0;      // 0.01 x 10^(limit/10) of the recording; see PercentReference

  // Settings measurement.
  int nks = 1;
  double realLeqLimit = 99.05, realLeqWarn = 95.05;
  double realLeqKLimit = 99.05, realLeqKWarn = 95.05;
  double realPeakLimit = 135.05, realPeakWarn = 130.05;
  std::int32_t warnLeq = 95;     // whole-dB Leq warning level
  std::int32_t leqDauer = 1800;  // Leq duration of the settings measurement, s
  std::int32_t leqKDauer = 10;   // short-term Leq duration, s
  std::int32_t messDauer = 0;    // planned duration, minutes
  bool isInterval = true;        // fixed Leq periods
  bool leqFullMode = false;      // Leq over the whole measurement
  QString leqKLabel;             // the settings measurement's short-term Leq label

  // Definition in force and options.
  TVXPreset preset;
  int blinkMode = 0;
  TDateTime now = 0;  // local time of the snapshot
  int lang = 2;       // 1 German, 2 English

  TDisplaySnapshot();
};

// The percentage reference for a recording's effective Leq limit: 0.01 x 10^(limit / 10).
double PercentReference(double realLeqLimit);

// Colour class of v against warn and limit with the blink setting (bit 0x10: blink above the
// limit; low four bits: near-limit band in whole dB).
int CalcBrushId(double warn, double limit, double v, int blinkMode);
// Classes 4 and 5 resolved by the blink phase 0..5: phases 0 to 2 show the colour, 3 to 5 neutral.
int ResolveBlink(int brushId, int blinkPhase);

// A number with nks decimals in fixed-point form and the locale's decimal separator.
QString FormatFixed(double v, int nks);
// The value rounded to nks decimals, ties to even.
double RoundToNks(double v, int nks);

TMainInfo CreateMainInfo(int id, bool running, const TDisplaySnapshot& s);
QString DisplayValueLabel(int id, bool running, const TDisplaySnapshot& s);

// Ids whose value is computed only while a measurement runs.
bool DisplayValueNeedsRun(int id);

// Time text of a number of seconds: hours without bound (two digits at least), minutes and
// seconds two-digit. Negative seconds count as 0.
QString SecondsToTimeText(std::int64_t seconds);
// Elapsed time of a running measurement; "00:00:00" otherwise. A start later than now (a clock
// stepped back) counts as 0 seconds.
QString GetElapsedTimeText(bool running, TDateTime startTime, TDateTime now);
// Remaining time: "---" without a planned end (messDauerMin <= 0); while running the planned
// time minus the elapsed seconds, not below 0; otherwise the planned time.
QString GetRemainingTimeText(bool running, std::int32_t messDauerMin, TDateTime startTime, TDateTime now);
// Whole seconds from start to now, not below 0.
std::int64_t ElapsedSeconds(TDateTime startTime, TDateTime now);

}  // namespace vx
