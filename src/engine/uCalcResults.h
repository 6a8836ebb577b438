#pragma once
// What the calculation thread publishes after each tick. Written only by the calculation thread
// and only inside the results lock (TAudioShared::resultsLock); every reader takes the same lock.
// Leq-type values are energies in the domain of the Leq factor F (a level L in dB is the energy
// 10^(L / F)); RMS values are linear; peak sums are sums of squares over the peak window.
#include <cmath>

#include "data/uVXType.h"
#include "platform/uDateTime.h"

namespace vx {

// The Leq factor F = 3 / log10(2) with log10(2) taken in single precision: 9.96578381055691.
inline double ComputeLeqFactor() { return 3.0 / static_cast<double>(static_cast<float>(std::log10(2.0))); }
// The program's Leq factor. A constant: the displays read it on the main thread while the
// calculation thread runs, so nobody may store it again.
extern const double gLeqFactor;

struct TCalcResults {
  // Levels of the current tick.
  double resLeq = 0;                 // energy of the current Leq period
  double resLeqShare = 0;            // elapsed share of the current period, 0..1
  int resLeqLength = 0;              // period length in 125-ms slots
  int resLeqCount = 0;               // slots counted in the current period
  double resLeqFull = 0;             // energy of the whole measurement (mean of all slots)
  double resLeq120 = 0;              // all slot energies since the set-up / 57,600
  double resLeqK1 = 0;               // short-term Leq energy, channel 1
  double resLeqK2 = 0;               // short-term Leq energy, channel 2
  int resLeqKCount = 0;              // slots the short-term window holds so far
  double resPeak1 = 0;               // highest peak-window sum of channel 1 since the last GetPeak
  double resPeak2 = 0;               // the same for channel 2
  int resPeakLength = 0;             // peak window length N in samples
  double resRmsSlow = 0;             // slow (1 s) RMS of the Leq signal
  double resRmsFast = 0;             // fast (125 ms) RMS of the Leq signal
  double resRmsSlowV = 0;            // slow RMS of channel 2's Leq signal
  double resRmsPFast = 0;            // fast RMS of the peak signal
  double resRmsPSlow = 0;            // slow RMS of the peak signal
  double resRmsPeak = 0;             // highest resRmsSlow since its last reset
  double resRmsPeakP = 0;            // highest resRmsPSlow since its last reset
  double resOffsets[3] = {0, 0, 0};  // level offsets of Leq, short-term Leq and peak

  // Maxima and the current block (filled by the limit and block stage).
  double resMaxLeq = 0;
  TDateTime resMaxLeqTime = 0;
  double resMaxLeqK = 0;
  TDateTime resMaxLeqKTime = 0;
  double resMaxPeak = 0;
  TDateTime resMaxPeakTime = 0;
  double resBlockPeak = 0;
  TDateTime resBlockPeakTime = -1;
  TDateTime resNextBlockTime = 0;  // UTC plus clock offset
  TBlockDaten7 resBlock;           // the last closed block (peak sum and energies)
  TSaveIT6 resNewValue;            // the value record just produced (energies and peak sum)
  // The last gap in the input: its start (local time) and its length in ms; 0 for none yet.
  TDateTime resGapStart = 0;
  std::int64_t resGapMs = 0;
};

// The program's one set of published results.
TCalcResults& CalcResults();

}  // namespace vx
