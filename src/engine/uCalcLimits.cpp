/*
 * Adapts the calculation thread's clock, parameters and state to the limit work object, which does
 * the actual evaluation. Set-up calls hand it the period, thresholds and save interval; each tick
 * then passes in the published peak and slot count and gets back record ids, closed blocks and new
 * maxima, which are merged into the tick's outcome. Results, lock and stop event are shared with
 * the core, so the core must outlive this object.
 */
#include "engine/uCalcLimits.h"

#include "engine/uCalcCore.h"

namespace vx {

TCalcLimits::TCalcLimits(TCalcCore& core)
    : core_(core),
      work_(core.Results(), core.Audio().resultsLock,
            TEnginePoster{[&core](int code, std::intptr_t arg) { core.Host().PostCommand(code, arg); },
                          [&core] { return core.Host().PostingAllowed(); }},
            &core.Audio().stopAckEvent) {
  work_.SetUtcToLocal([&core](TDateTime t) { return core.Clock().utcToLocal(t); });
}

// Shifts the UTC-based and local times back by backMs but passes corrected through unchanged: with
// backMs = 500 both are half a second earlier, while corrected stays as the caller took it.
TTickClock TCalcLimits::ClockAt(TDateTime utcOffset, TDateTime corrected, std::int64_t backMs) const {
  TTickClock c;
  c.utcOffsetMs = DateTimeToUnixMs(utcOffset) - backMs;
  c.corrected = corrected;
  c.local = core_.Clock().localNow() - static_cast<double>(backMs) * kOneMillisecond;
  return c;
}

void TCalcLimits::SetupPeriodMode(TDateTime nowUtcOffset) {
  const TCalcState& s = core_.State();
  work_.SetupPeriod(s.leqSamples, core_.Params().messDauerMin, ClockAt(nowUtcOffset, 0.0));
}

// The set-up reads the engine parameters once, before it takes the results lock; the thresholds
// use that reading, so the peak thresholds scale with the window length actually in use.
void TCalcLimits::SetupThresholds() {
  const TCalcParams& p = core_.Params();
  work_.SetupThresholds(p.limitCorrected, p.warnCorrected, p.korr[2], p.peakSamples);
}

void TCalcLimits::SetupSaveInterval(TDateTime nowUtcOffset) {
  work_.SetupSave(core_.Params().saveIntervalSec, ClockAt(nowUtcOffset, 0.0));
}

void TCalcLimits::SetupDone() {
  work_.ResetKorr();
  // A reset starts a new measurement: a stop that no tick handled belongs to the old one.
  work_.DiscardPendingStop();
  // The ring is optional; without one there is nothing to reset.
  if (const auto& ring = work_.ValueRing()) ring->ResetWerteCreate();
  TTickClock c;
  c.corrected = core_.Clock().correctedNow();
  work_.SetupMaxima(c);
}

void TCalcLimits::AccumulateKorr(const double* a, const double* c, const double* z, const double* a2, const double* c2,
                                 const double* z2, int n) {
  if (!work_.IsKorr()) return;
  for (int i = 0; i < n; ++i) work_.AddKorrSample(a[i], c[i], z[i]);
  // The reference channel counts only when all three of its weightings are given.
  if (a2 && c2 && z2)
    for (int i = 0; i < n; ++i) work_.AddKorrSampleV(a2[i], c2[i], z2[i]);
}

void TCalcLimits::InputGap(std::int64_t startMs, std::int64_t nowMs, TTickOutcome& out, std::int64_t settleMs) {
  TLimitTickOut lo;
  work_.InputGap(startMs, nowMs, lo, settleMs);
  // An id of 0 means no record, so one already in the outcome is kept.
  if (lo.recordId != 0) out.newRecordId = lo.recordId;
}

void TCalcLimits::AfterPublish(TDateTime t, TTickOutcome& out, std::int64_t backMs) {
  TCalcState& s = core_.State();
  TLimitTickIn in;
  in.peakMax1 = s.peakMax1;
  in.leqSamplesAktuell = s.leqSamplesAktuell;
  TLimitTickOut lo;
  work_.Tick(in, ClockAt(core_.UtcNowOffset(), t, backMs), lo);
  if (lo.blockRestarted) {
    // The new block's period starts empty.
    s.leqSamplesAktuell = 0;
    // Cleared together with the slot count, so nothing latched from the closed block carries over.
    s.leqLatch = 0;
  }
  if (lo.closedBlock != 0) out.closedBlock = lo.closedBlock;
  if (lo.recordId != 0) out.newRecordId = lo.recordId;
  // Or-ed, so a maximum flagged earlier in the same tick survives.
  out.newLeqMax = out.newLeqMax || lo.newMaxLeq;
}

void TCalcLimits::AfterPublishWithoutSamples(TDateTime t, TTickOutcome& out) {
  TCalcState& s = core_.State();
  TLimitTickIn in;
  // Tells the work that no new levels exist; peakMax1 is therefore left at its default.
  in.samples = false;
  in.leqSamplesAktuell = s.leqSamplesAktuell;
  TLimitTickOut lo;
  work_.Tick(in, ClockAt(core_.UtcNowOffset(), t), lo);
  out.closedBlock = lo.closedBlock;
  if (lo.recordId != 0) out.newRecordId = lo.recordId;
}

}  // namespace vx
