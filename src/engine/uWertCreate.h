#pragma once
// TWertCreate: the hand-over point between the calculation thread and everyone who shows, stores
// or serves levels. It keeps a ring of the last 20 value records and converts the published
// results into dB under the results lock. Also the two clock routines of the engine, which keeps
// its due times in UTC plus the time-server offset.
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/uCalcResults.h"
#include "platform/uSync.h"

namespace vx {

// The system time in UTC as a date-time value, plus offsetMs milliseconds. The offset is 64-bit
// so that any offset the time-server comparison may find is carried without a range error.
TDateTime UtcNowOffset(std::int64_t offsetMs);
// The same for a given UTC instant in milliseconds since the Unix epoch (for injected clocks).
TDateTime UtcMsOffset(std::int64_t utcUnixMs, std::int64_t offsetMs);
// Converts a UTC date-time to local time by the time-zone rule in force at that instant.
TDateTime UtcToLocalTime(TDateTime t);

class TWertCreate {
 public:
  static constexpr int kRingSize = 20;

  // results: the published results that the getters read inside lock, the results lock.
  TWertCreate(TCalcResults& results, TCriticalSection& lock);
  TWertCreate(const TWertCreate&) = delete;
  TWertCreate& operator=(const TWertCreate&) = delete;

  // Ring.
  void ResetWerteCreate();
  void AddValue();  // copies resNewValue into the next slot; caller holds the results lock
  TSaveIT6 GetSaveData(int id) const;

  // Getters (each takes the results lock).
  void GetRMS(double& rmsS, double& rmsF);
  void GetRMSP(double& rmsS, double& rmsF);
  double GetRmsSlow(bool isSecondChannel);
  void ResetRMSPeak();
  void ResetRMSPeakP();
  double GetRMSPeak();
  double GetRMSPeakP();
  double GetMaxLeq();
  TDateTime GetMaxLeqTime();
  double GetMaxLeqK();
  TDateTime GetMaxLeqKTime();
  double GetMaxPeak();
  TDateTime GetMaxPeakTime();
  void GetPeak(double& peak1, double& peak2);
  double GetCalLeqK1();
  double GetCalLeqK2();
  void GetLeqk(double& leqk, int& leqkCount);
  double GetLeq120();
  double GetLeqFull();
  void GetLeq(double& leqValue, double& leqFactor, bool resetIt = false);
  double GetErwartungLeq();
  double GetErwartungLeqK();
  TBlockDaten7 GetBlockData();
  TDateTime GetBlockStart();
  double GetCurrentBlockPeak();
  TDateTime GetCurrentBlockPeakTime();
  TDateTime GetNextBlockTimeUTC();
  TDateTime GetNextBlockTimeLocal();

  // Conversions of engine units into dB.
  static double LeqToDb(double energy);
  static double PeakToDb(double peakSum, int n, double off2);

  TCalcResults& Results() { return res_; }

 private:
  TCalcResults& res_;
  TCriticalSection& lock_;
  int aMax_ = kRingSize - 1;
  std::atomic<int> readId_{0};
  std::vector<TSaveIT6> aPegel_;
};

}  // namespace vx
