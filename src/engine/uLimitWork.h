#pragma once
// The calculation thread's work after the levels of a tick are published: thresholds, the three
// limit states, the maxima with their times, fixed-interval blocks, value records at the save
// interval, the planned duration, the stop request and the sums of a correction measurement.
// Everything here runs on the calculation thread inside the results lock, except the few
// operations that other threads call (they say so).
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/uCalcHost.h"
#include "engine/uCalcResults.h"
#include "engine/uWertCreate.h"
#include "platform/uSync.h"

namespace vx {

// The three clocks of one tick, taken once.
struct TTickClock {
  std::int64_t utcOffsetMs = 0;  // UTC plus the clock offset, ms since the Unix epoch
  TDateTime corrected = 0.0;     // local time plus the clock offset
  TDateTime local = 0.0;         // local time of the PC clock, without the offset

  static TTickClock At(std::int64_t utcUnixMs, std::int64_t offsetMs);
  static TTickClock SystemNow(std::int64_t offsetMs);
};

// Where the work posts its command codes. postingAllowed is the program's posting flag; codes
// that must reach the main window regardless of it ignore it.
struct TEnginePoster {
  std::function<void(int code, std::intptr_t arg)> post;
  std::function<bool()> postingAllowed;

  void Post(int code, std::intptr_t arg) const {
    if (post) post(code, arg);
  }
  void PostIfAllowed(int code, std::intptr_t arg) const {
    if (post && (!postingAllowed || postingAllowed())) post(code, arg);
  }
};

// What the level computation hands to the tick's limit work.
struct TLimitTickIn {
  double peakMax1 = 0.0;               // highest peak-window sum within this tick
  std::int32_t leqSamplesAktuell = 0;  // slots counted in the current period
  // The tick took new samples. A tick without any (a stop while the input is quiet) only closes
  // the block and the record with what the samples before it gave.
  bool samples = true;
};

// What the tick's limit work hands back. The codes 49, 47 and 48 are posted by the thread after
// it released the results lock.
struct TLimitTickOut {
  std::int32_t closedBlock = 0;  // block number to post with code 49; 0 for none
  std::int32_t recordId = 0;     // record id to post with code 47; 0 for none
  bool newMaxLeq = false;        // code 48 is due when the tick completed a slot
  bool blockRestarted = false;   // a new block began: clear the period sum and slot count
};

class TLimitWork {
 public:
  // lock: the results lock. stopAck: an event set when a stop is acknowledged and no newer stop
  // waits (for callers that wait on the event rather than on a ticket); may be null.
  TLimitWork(TCalcResults& results, TCriticalSection& lock, TEnginePoster poster, TEvent* stopAck = nullptr);
  // Local time of a UTC instant; replaced by tests and simulations with their own clock's rule.
  void SetUtcToLocal(std::function<TDateTime(TDateTime)> f) { utcToLocal_ = std::move(f); }

  // The value ring the records go to; held by shared ownership because the main thread reads it.
  void SetValueRing(std::shared_ptr<TWertCreate> ring) { ring_ = std::move(ring); }
  const std::shared_ptr<TWertCreate>& ValueRing() const { return ring_; }

  // ---- Set-up (calculation thread) ----
  // Period mode. Returns the slot at which a moving window starts removing (leqRemove); 0 in
  // fixed-interval mode. Posts code 49 with 0 in fixed-interval mode.
  std::int32_t SetupPeriod(std::int32_t leqSamples, int messDauerMin, const TTickClock& clk);
  void SetupThresholds(const ICalcHost& host);
  // The same from values read once at the set-up: limits and warnings of Leq, short-term Leq and
  // peak (corrected, in dB), the peak's level offset and the peak window's length in samples.
  void SetupThresholds(const double limitCorrected[3], const double warnCorrected[3], double peakOffset,
                       int peakSamples);
  void SetupSave(int saveIntervalSec, const TTickClock& clk);
  void SetupMaxima(const TTickClock& clk);
  // The limit states start anew (-1: no state yet), so the next tick posts all three.
  void ResetStates();
  // Discards a stop request that is still pending: a reset starts a new measurement.
  void DiscardPendingStop();

  // ---- Tick (calculation thread) ----
  // First thing inside the results lock: start or stop the correction sums and publish them.
  void KorrTickBegin();
  // Set-up: a new set-up ends a correction measurement.
  void ResetKorr() { isK_ = isKorr_ = false; }
  // Per sample, while IsKorr(): measurement channel a, c, z; reference channel when given.
  void AddKorrSample(double a, double c, double z) {
    korrLA_ += a * a;
    korrLC_ += c * c;
    korrLZ_ += z * z;
    ++korrCount_;
  }
  void AddKorrSampleV(double a, double c, double z) {
    korrLVA_ += a * a;
    korrLVC_ += c * c;
    korrLVZ_ += z * z;
  }
  bool IsKorr() const { return isKorr_; }
  // After the levels are published, inside the results lock: maxima, states, block, record.
  void Tick(const TLimitTickIn& in, const TTickClock& clk, TLimitTickOut& out);
  // After the results lock is released: acknowledges the stop handled by the last Tick.
  void AfterTick();
  // Inside the results lock, before the samples that end a gap in the input are taken: no
  // samples came from startMs to nowMs (UTC plus offset). A record already due holds the samples
  // before the gap and is produced; the records that would cover only the gap are not (the next
  // record is the first one after nowMs, or after the settleMs that follow it in which the
  // weighting settles). The gap is published for the main window.
  void InputGap(std::int64_t startMs, std::int64_t nowMs, TLimitTickOut& out, std::int64_t settleMs = 0);

  // ---- Other threads ----
  // Requests the stop and returns its ticket; WaitStopAck waits for that very request's
  // acknowledge, so a late acknowledge of an earlier stop is never taken for it.
  std::uint64_t StopIt();
  bool IsStopping() const;
  bool WaitStopAck(std::uint64_t ticket, std::uint32_t timeoutMs);
  TDateTime GetLeqHighTime();

  void StartGetKorr();
  void StopGetKorr(double& valA, double& valC, double& valZ);
  void GetKorrVgl(double& valA, double& valC, double& valZ);
  bool GetKorrVal(double& valA, double& valC, double& valZ);

  // ---- Inspection (tests, the owning thread) ----
  double LeqLimit() const { return leqLimit_; }
  double LeqWarn() const { return leqWarn_; }
  double LeqKLimit() const { return leqKLimit_; }
  double LeqKWarn() const { return leqKWarn_; }
  double PeakLimit() const { return peakLimit_; }
  double PeakWarn() const { return peakWarn_; }
  bool IsLeqBlock() const { return isLeqBlock_; }
  int BlockStepMin() const { return blockStepMin_; }
  std::int64_t NextSaveMs() const { return nextSaveMs_; }
  std::int64_t StopZeitMs() const { return stopZeitMs_; }
  std::int32_t SaveCount() const { return saveCount_; }
  std::int32_t BlockCount() const { return blockCount_; }
  const TBlockDaten7& SaveBlock() const { return Saveblock_; }
  int LeqState() const { return lastState_[0]; }
  int LeqKState() const { return lastState_[1]; }
  int PeakState() const { return lastState_[2]; }

  // The block remark for a block of soll expected slots of which valDif were missing.
  static QString BlockRemark(std::int32_t valDif, std::int32_t soll);

 private:
  void CloseBlock(const TLimitTickIn& in, const TTickClock& clk, TLimitTickOut& out);
  // stampMs > 0: the record is stamped then instead of at its due time.
  void ProduceRecord(const TTickClock& clk, TLimitTickOut& out, std::int64_t stampMs = 0);
  int StateOf(double value, double limit, double warn) const;

  TCalcResults& res_;
  TCriticalSection& lock_;
  TEnginePoster poster_;
  TEvent* stopAck_;
  std::function<TDateTime(TDateTime)> utcToLocal_;
  std::shared_ptr<TWertCreate> ring_;

  double leqLimit_ = 0.0, leqWarn_ = 0.0, leqKLimit_ = 0.0, leqKWarn_ = 0.0;
  double peakLimit_ = 0.9, peakWarn_ = 0.8;
  int lastState_[3] = {-1, -1, -1};  // Leq, LeqK, peak

  TBlockDaten7 Saveblock_;
  bool isLeqBlock_ = false;
  int blockStepMin_ = 0;
  std::int32_t blockCount_ = 0;
  std::int32_t BlockCountSoll_ = 0;
  std::int64_t nextBlockMs_ = 0;  // resNextBlockTime in ms (UTC plus offset)
  // Start of the block being built in ms (UTC plus offset): its expected slot count is measured
  // on this clock, which a change of daylight-saving time does not move.
  std::int64_t blockStartMs_ = 0;
  std::int64_t stopZeitMs_ = 0;  // end of the planned duration; 0 for none

  TSaveIT6 saveData_;
  int saveIntervalSec_ = 10;
  std::int64_t nextSaveMs_ = 0;
  std::int32_t saveCount_ = 0;
  bool unsaved_ = false;  // samples were taken since the last record

  // Correction sums of the thread and their published copies (results lock).
  double korrLA_ = 0, korrLC_ = 0, korrLZ_ = 0, korrLVA_ = 0, korrLVC_ = 0, korrLVZ_ = 0;
  std::int64_t korrCount_ = 0;
  bool isKorr_ = false;
  double kLA_ = 0, kLC_ = 0, kLZ_ = 0, kLVA_ = 0, kLVC_ = 0, kLVZ_ = 0;
  std::int64_t kCount_ = 0;
  bool isK_ = false;
  bool korrFresh_ = false;  // a start asks the next tick for fresh sums

  // Stop handshake: tickets are handed out by StopIt, the tick handles the newest one.
  std::atomic<std::uint64_t> stopRequested_{0};
  std::uint64_t stopInTick_ = 0;  // ticket the current tick handles (0: none)
  std::uint64_t stopAcked_ = 0;   // guarded by stopMutex_
  mutable std::mutex stopMutex_;
  std::condition_variable stopCv_;
};

}  // namespace vx
