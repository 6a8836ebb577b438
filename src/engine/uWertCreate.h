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

// TEngineSnapshot: everything the calculation thread has published, copied at one instant under
// one hold of the results lock and converted into dB where the readers use dB. Values that belong
// together (a maximum and its time, the Leq and its elapsed share, a block and the next block
// time) therefore always come from the same tick, which separate locked getters cannot promise.
// A plain value: readers on any thread (the main window's level cache, the displays, the web
// interface) take one with TWertCreate::Snapshot() and read it without further locking.
struct TEngineSnapshot {
  // RMS values, linear: slow (1 s) and fast (125 ms) of the Leq signal, slow of channel 2's Leq
  // signal, slow and fast of the peak signal, and the highest slow ones since their last reset.
  double rmsSlow = 0, rmsFast = 0, rmsSlowV = 0, rmsPSlow = 0, rmsPFast = 0;
  double rmsPeak = 0, rmsPeakP = 0;
  // Leq of the current period in dB and its elapsed share (0..1); the levels it is expected to
  // reach by the end of the period (0 while there is nothing to expect).
  double leq = 0, leqShare = 0;
  double erwartungLeq = 0, erwartungLeqK = 0;
  // Short-term Leq in dB (0 before its first slot) and the slots its window holds so far; the
  // raw short-term energies of both channels for the calibration (channel 2: 0 before the
  // first slot).
  double leqK = 0;
  int leqKCount = 0;
  double calLeqK1 = 0, calLeqK2 = 0;
  // Leq over 120 minutes and over the whole measurement, dB.
  double leq120 = 0, leqFull = 0;
  // Maxima of the measurement in dB with their times (local time).
  double maxLeq = 0, maxLeqK = 0, maxPeak = 0;
  TDateTime maxLeqTime = 0, maxLeqKTime = 0, maxPeakTime = 0;
  // The last closed block with its levels in dB, the peak of the block under way in dB and its
  // time, and the start of the next block (UTC plus the clock offset).
  TBlockDaten7 block;
  double currentBlockPeak = 0;
  TDateTime currentBlockPeakTime = -1;
  TDateTime nextBlockTimeUtc = 0;
};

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
  // The id of the newest record in the ring; -1 while it holds none.
  int NewestId() const;

  // A measurement start asks for the ring to begin anew (the number it gets back); the
  // calculation thread's set-up clears it and answers every request made so far. Until
  // ResetDone(number) holds, what the calculation thread says of records, blocks and limits
  // belongs to the time before the start, and the ring still holds records from before it.
  std::uint32_t AskReset();
  bool ResetDone(std::uint32_t asked) const;

  // The published results at one instant (see TEngineSnapshot): one hold of the results lock.
  TEngineSnapshot Snapshot() const;

  // Single values, each from a snapshot of its own. Readers that need two or more values that
  // belong together (a maximum and its time) take one Snapshot() instead.
  void GetRMS(double& rmsS, double& rmsF) const {
    const TEngineSnapshot s = Snapshot();
    rmsS = s.rmsSlow;
    rmsF = s.rmsFast;
  }
  void GetRMSP(double& rmsS, double& rmsF) const {
    const TEngineSnapshot s = Snapshot();
    rmsS = s.rmsPSlow;
    rmsF = s.rmsPFast;
  }
  double GetRmsSlow(bool isSecondChannel) const {
    const TEngineSnapshot s = Snapshot();
    return isSecondChannel ? s.rmsSlowV : s.rmsSlow;
  }
  double GetRMSPeak() const { return Snapshot().rmsPeak; }
  double GetRMSPeakP() const { return Snapshot().rmsPeakP; }
  double GetMaxLeq() const { return Snapshot().maxLeq; }
  TDateTime GetMaxLeqTime() const { return Snapshot().maxLeqTime; }
  double GetMaxLeqK() const { return Snapshot().maxLeqK; }
  TDateTime GetMaxLeqKTime() const { return Snapshot().maxLeqKTime; }
  double GetMaxPeak() const { return Snapshot().maxPeak; }
  TDateTime GetMaxPeakTime() const { return Snapshot().maxPeakTime; }
  double GetCalLeqK1() const { return Snapshot().calLeqK1; }
  double GetCalLeqK2() const { return Snapshot().calLeqK2; }
  void GetLeqk(double& leqk, int& leqkCount) const {
    const TEngineSnapshot s = Snapshot();
    leqk = s.leqK;
    leqkCount = s.leqKCount;
  }
  double GetLeq120() const { return Snapshot().leq120; }
  double GetLeqFull() const { return Snapshot().leqFull; }
  void GetLeq(double& leqValue, double& leqFactor, bool /*resetIt*/ = false) const {
    const TEngineSnapshot s = Snapshot();
    leqValue = s.leq;
    leqFactor = s.leqShare;
  }
  double GetErwartungLeq() const { return Snapshot().erwartungLeq; }
  double GetErwartungLeqK() const { return Snapshot().erwartungLeqK; }
  TBlockDaten7 GetBlockData() const { return Snapshot().block; }
  TDateTime GetBlockStart() const { return Snapshot().block.start; }
  double GetCurrentBlockPeak() const { return Snapshot().currentBlockPeak; }
  TDateTime GetCurrentBlockPeakTime() const { return Snapshot().currentBlockPeakTime; }
  TDateTime GetNextBlockTimeUTC() const { return Snapshot().nextBlockTimeUtc; }
  TDateTime GetNextBlockTimeLocal() const { return UtcToLocalTime(GetNextBlockTimeUTC()); }
  // The last gap in the input: its start in local time and its length in seconds; false when
  // there was none since the program started.
  bool GetInputGap(TDateTime& startLocal, double& seconds) const;

  // Writers and consuming reads of the results (each takes the results lock).
  void ResetRMSPeak();
  void ResetRMSPeakP();
  // The highest peak-window RMS of each channel since the last call (linear), then clears both.
  void GetPeak(double& peak1, double& peak2);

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
  std::atomic<std::uint32_t> resetsAsked_{0};
  std::atomic<std::uint32_t> resetsDone_{0};
};

}  // namespace vx
