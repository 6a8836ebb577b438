#pragma once
// The stage of a tick that follows the published levels: limit and warning states, maxima of the
// measurement and of the current block, fixed-interval blocks, value records at the save
// interval, the planned duration, the stop request and the sums of a correction measurement.
// The tick calls it at fixed points (see TCalcCore); everything it does inside a tick runs under
// the results lock, except AccumulateKorr, which runs with the per-sample work, and AfterTick,
// which runs after the lock is released. The work itself is TLimitWork; this stage feeds it the
// calculation thread's clock, parameters and state.
#include <cstdint>
#include <memory>

#include "engine/uLimitWork.h"
#include "platform/uDateTime.h"

namespace vx {

class TCalcCore;
struct TTickOutcome;

class TCalcLimits {
 public:
  explicit TCalcLimits(TCalcCore& core);

  // The value ring the records go to (shared with the main window).
  void SetValueRing(std::shared_ptr<TWertCreate> ring) { work_.SetValueRing(std::move(ring)); }

  // Set-up, in the order the set-up calls them.
  void SetupPeriodMode(TDateTime nowUtcOffset);    // after the period length is known
  void SetupThresholds();                          // after the short-term window is known
  void SetupSaveInterval(TDateTime nowUtcOffset);  // first due time of a value record
  void SetupDone();                                // value ring reset, maxima cleared
  // The previous limit states of Leq, LeqK and peak become "no state yet" (thread start and
  // after every set-up).
  void ResetStates() { work_.ResetStates(); }

  // Per tick. AccumulateKorr adds the squares of the measurement channel's A, C and Z samples
  // (and of the reference channel's, when given) while a correction measurement collects.
  bool KorrCollecting() const { return work_.IsKorr(); }
  void AccumulateKorr(const double* a, const double* c, const double* z, const double* a2, const double* c2,
                      const double* z2, int n);
  void BeforePublish() { work_.KorrTickBegin(); }  // first thing inside the results lock
  // After the levels are published, with t = the corrected clock taken once; backMs: the samples
  // published are that much older than the present (the tick's samples before a gap), and the due
  // times are taken at their time.
  void AfterPublish(TDateTime t, TTickOutcome& out, std::int64_t backMs = 0);
  // A tick that took no samples but handles a stop (inside the results lock): the block and the
  // record close with what the samples before it gave.
  void AfterPublishWithoutSamples(TDateTime t, TTickOutcome& out);
  // Before the samples that end a gap in the input are taken (inside the results lock).
  void InputGap(std::int64_t startMs, std::int64_t nowMs, TTickOutcome& out, std::int64_t settleMs = 0);
  // After the results lock is released: acknowledges a stop handled by this tick.
  void AfterTick() { work_.AfterTick(); }

  // Stop request (other threads).
  std::uint64_t StopIt() { return work_.StopIt(); }
  bool IsStopping() const { return work_.IsStopping(); }
  bool WaitStopAck(std::uint64_t ticket, std::uint32_t timeoutMs) { return work_.WaitStopAck(ticket, timeoutMs); }
  void DiscardPendingStop() { work_.DiscardPendingStop(); }
  TDateTime GetLeqHighTime() { return work_.GetLeqHighTime(); }

  // Correction measurement, called from other threads (each takes the results lock).
  void StartGetKorr() { work_.StartGetKorr(); }
  void StopGetKorr(double& valA, double& valC, double& valZ) { work_.StopGetKorr(valA, valC, valZ); }
  void GetKorrVgl(double& valA, double& valC, double& valZ) { work_.GetKorrVgl(valA, valC, valZ); }
  bool GetKorrVal(double& valA, double& valC, double& valZ) { return work_.GetKorrVal(valA, valC, valZ); }

  TLimitWork& Work() { return work_; }

 private:
  TTickClock ClockAt(TDateTime utcOffset, TDateTime corrected, std::int64_t backMs = 0) const;

  TCalcCore& core_;
  TLimitWork work_;
};

}  // namespace vx
