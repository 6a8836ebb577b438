#pragma once
// What the calculation thread publishes for other threads, and the record types it hands over.
// Everything in TCalcResults is written by the calculation thread inside the results lock and
// read by the getters of TWertCreate inside the same lock.
#include <cstdint>

#include "data/uVXType.h"
#include "platform/uDateTime.h"
#include "platform/uSync.h"

namespace vx {

// The Leq factor: 3 / log10(2) with log10(2) taken in single precision. A level L in dB is the
// energy 10^(L / F); an energy E the level F * log10(E).
constexpr double kLeqFactor = 9.96578381055691;

// Records as the engine fills them (TSaveIT6, TBlockDaten7): inside the engine the value record
// holds energies and a peak sum, the block's dBCMax is a peak sum and leq/leqK are energies;
// the getters of the value ring convert them to dB.

// The published results of the calculation thread.
struct TCalcResults {
  // Levels of the tick.
  double resLeq = 0.0;
  double resLeqShare = 0.0;
  std::int32_t resLeqLength = 0;
  std::int32_t resLeqCount = 0;
  double resLeqFull = 0.0;
  double resLeq120 = 0.0;
  double resLeqK1 = 0.0, resLeqK2 = 0.0;
  std::int32_t resLeqKCount = 0;
  double resPeak1 = 0.0, resPeak2 = 0.0;
  std::int32_t resPeakLength = 0;
  double resRmsSlow = 0.0, resRmsFast = 0.0, resRmsSlowV = 0.0;
  double resRmsPFast = 0.0, resRmsPSlow = 0.0;
  double resRmsPeak = 0.0, resRmsPeakP = 0.0;
  double resOffsets[3] = {0.0, 0.0, 0.0};

  // Maxima, blocks and value records.
  double resMaxLeq = 0.0;
  TDateTime resMaxLeqTime = 0.0;
  double resMaxLeqK = 0.0;
  TDateTime resMaxLeqKTime = 0.0;
  double resMaxPeak = 0.0;
  TDateTime resMaxPeakTime = 0.0;
  TBlockDaten7 resBlock;
  double resBlockPeak = 0.0;
  TDateTime resBlockPeakTime = -1.0;
  TDateTime resNextBlockTime = 0.0;  // UTC plus clock offset
  TSaveIT6 resNewValue;

  // Published copies of the correction sums.
  double kLA = 0.0, kLC = 0.0, kLZ = 0.0, kLVA = 0.0, kLVC = 0.0, kLVZ = 0.0;
  std::int64_t kCount = 0;
  bool isK = false;

  // The results lock.
  TCriticalSection lock;
};

// The parameters the calculation thread reads from the main window at every set-up.
class IEngineParams {
 public:
  virtual ~IEngineParams() = default;
  virtual double GetKorr(int index) = 0;
  virtual int GetPeakSamples() = 0;
  virtual int GetSamplesLeqKurz() = 0;
  virtual int GetLeqSamples() = 0;
  virtual int GetFilter(int modus) = 0;
  virtual bool UseSecondIn() = 0;
  virtual int GetSaveIntervalSec() = 0;
  virtual double GetLimitCorrected(int mId) = 0;
  virtual double GetWarnCorrected(int mId) = 0;
  virtual int GetMessDauerMin() = 0;
};

}  // namespace vx
