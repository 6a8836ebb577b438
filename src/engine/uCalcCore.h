#pragma once
// One tick of the calculation thread, callable without the thread and its timer: it takes the new
// samples from the sample rings, weights them, accumulates the level sums and publishes the
// results under the results lock. TCalcer (uCalcer.h) only schedules it every 50 ms; tests and
// benchmarks call Tick directly, with the clock injected.
//
// The limit states, maxima, blocks, value records and correction sums that follow the publishing
// live in TCalcLimits (uCalcLimits.h), which the tick calls at fixed points.
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/uVXTools.h"
#include "engine/uAudioRings.h"
#include "engine/uCalcHost.h"
#include "engine/uCalcResults.h"
#include "engine/uDBFilter.h"
#include "engine/uDecay.h"
#include "engine/uFilterPrime.h"
#include "engine/uLeqPower.h"
#include "platform/uDateTime.h"

namespace vx {

class TCalcLimits;

// The engine's clocks. correctedNow is the local clock corrected by the time-server offset;
// utcNow and localNow are the system clock; utcToLocal converts with the current time-zone rule.
struct TCalcClock {
  std::function<TDateTime()> correctedNow = [] { return CorrectedNow(); };
  std::function<TDateTime()> utcNow = [] { return NowUtc(); };
  std::function<TDateTime()> localNow = [] { return Now(); };
  std::function<TDateTime(TDateTime)> utcToLocal = [](TDateTime t) { return UtcToLocal(t); };
  // A clock that no clock step or time-server offset moves, in ms (gaps in the input).
  std::function<std::int64_t()> steadyMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
};

constexpr int kSlotsMax = 30000;          // last index of the 125-ms slot arrays
constexpr int kPeakArrayLength = 262144;  // 0x40000
constexpr int kRmsArrayLength = 48000;    // 1 s
constexpr int kSlotSamples = 6000;        // 125 ms
constexpr double kLeq120Slots = 57600.0;  // slots in 120 minutes
constexpr int kPeakFallSamples = 1200;    // 25 ms: the held peak falls by e^(-1/12) per these

// Command codes the calculation thread posts to the main window.
enum TCalcCode : int {
  ccValuesChanged = 45,  // argument 15: a tick completed at least one 125-ms slot
  ccNewMaxPeak = 46,
  ccNewValue = 47,  // argument: the value record's id
  ccNewMaxLeq = 48,
  ccBlock = 49,  // argument 0: fixed-interval set-up done; else the closed block's number
  ccDurationReached = 52,
  ccBlockLimit = 54,
  ccPeakState = 55,
  ccLeqKState = 56,
  ccLeqState = 57,
  ccCalcFailure = 72,  // argument 1: recording-ring copy failed; 0: the thread ended
  ccInputGap = 77,     // argument: length in ms of a gap in the input (start: TWertCreate::GetInputGap)
};

// The calculation thread's own fields that the level computation uses (all written only by the
// calculation thread).
struct TCalcState {
  bool IsLeqFull = false;
  bool useSecond = false;
  bool doTwo = false;
  std::array<int, 3> filterId{0, 0, 0};  // weighting of measurement 0 (Leq), 1 (LeqK), 2 (peak)

  std::vector<double> aLeq1, aLeq2, aLeqK;  // 125-ms energy slots, 0..kSlotsMax
  int maxLeqIndex = kSlotsMax;

  std::vector<double> PeakArray1, PeakArray2;  // squared peak-signal samples
  int peakIndex = 0, maxpeakIndex = kPeakArrayLength - 1, peakRemove = 0;
  double peakVal1 = 0, peakVal2 = 0;
  double peakMax1 = 0, peakMax2 = 0;  // highest peak-window sum within the current tick
  int peakLength = 0;                 // N
  double oldPeakVal = 0;
  double peakFaktorImpulse = 0.9200444146293233;   // e^(-1/12): the held peak's fall per kPeakFallSamples
  TDecayFactor peakFall{12.0 * kPeakFallSamples};  // the held peak's fall over a tick's samples

  std::vector<double> rmsDaten, rmsDatenV, rmsDatenP;
  int maxRMSDatenIndex = kRmsArrayLength - 1, rmsAdd = 0, rmsRemove = 0, rmsOffset = kSlotSamples;
  double rmsSlow = 0, rmsSlowV = 0, rmsFast = 0, rmsPFast = 0, rmsPSlow = 0;
  // Zero squares in a row up to the last sample of the peak and the Leq signals of both channels
  // (counted up to kRmsArrayLength): a window sum whose window holds only these is exactly 0.
  int zeroRunP = 0, zeroRunL = 0, zeroRunP2 = 0, zeroRunL2 = 0;

  double leqLatch1 = 0, leqLatch2 = 0, leqKLatch = 0;
  double leqKLatch1 = 0, leqKLatch2 = 0;
  int leqIndex = 0, leq125Index = 0;
  bool leqWrap = false;
  int leqKSamples = 0, leqKSamplesAktuell = 0, leqKRemove = 0;
  double leq120Latch = 0;
  double leqFullLatch = 0;
  int leqFullSamples = 0;
  int leqRemove = 0, leqSamples = 0, leqSamplesAktuell = 0, leqSamplesTotal = 0;
  double leqLatch = 0;
  bool validSetup = false, isLeqBlock = false;
  int leqBuffer = kSlotSamples;
  double offsets[3] = {0, 0, 0};

  std::int32_t lastReadPos = 0;  // ring position of the next sample to take
  std::uint64_t readCount = 0;   // the same as the rings' write count (TSampleRings::GetWriteCount)
  std::int64_t lostSamples = 0;  // samples the writer overwrote before this thread took them
};

// The engine parameters as one set-up reads them from the host, before it takes the results
// lock (the host's getters take locks of their own). Window lengths are the ones in use after the
// set-up's checks.
struct TCalcParams {
  double korr[3] = {0, 0, 0};  // level offsets of Leq, short-term Leq and peak
  int peakSamples = 0;
  int leqSamples = 0;
  int leqKSamples = 0;
  int filter[3] = {0, 0, 0};
  bool useSecondIn = false;
  int saveIntervalSec = 0;
  double limitCorrected[3] = {0, 0, 0};
  double warnCorrected[3] = {0, 0, 0};
  int messDauerMin = 0;
  // The Leq or short-term window of the settings was too long even to count in samples (a
  // damaged setting): the host raised a range error while converting it.
  bool leqUncountable = false;
  bool leqKUncountable = false;

  static TCalcParams Read(const ICalcHost& host);
};

// What one tick did, for the codes posted after the results lock is released.
struct TTickOutcome {
  bool processed = false;      // samples were taken and published
  bool slotCompleted = false;  // at least one 125-ms slot was completed
  bool newLeqMax = false;      // the Leq reached a new maximum (code 48)
  int closedBlock = 0;         // number of the block closed in this tick, 0 for none (code 49)
  int newRecordId = 0;         // id of the value record produced in this tick, 0 for none (code 47)
  std::int64_t gapMs = 0;      // length of the gap in the input this tick's samples end (code 77)
  bool stopHandled = false;    // a stop was handled (with or without new samples)
};

// A stretch without samples longer than this (one second) is a gap in the input.
inline constexpr std::int64_t kInputGapMs = 1000;
// Records due within this time after a gap are left out as those of the gap are: they would hold
// little or no sound of their own.
inline constexpr std::int64_t kGapRecordHoldMs = 250;
// After the weighting starts anew, the longest a tick waits for the samples to start it on.
inline constexpr std::int64_t kPrimeWaitMs = 250;
// A stretch without samples that no noted loss explains is called a gap only once the samples
// stop arriving faster than the time passes (a late backlog being written), or after this long.
inline constexpr std::int64_t kGapSettleMs = 250;
// Samples between two ticks that a set-up runs through the weighting, so that it goes on without
// a seam; when more lie in between, the weighting starts anew.
inline constexpr std::int32_t kFilterBridgeMax = 48000;

class TCalcCore {
 public:
  TCalcCore(ICalcHost& host, TAudioShared& audio = AudioShared(), TCalcResults& results = CalcResults(),
            TCalcClock clock = {});
  ~TCalcCore();
  TCalcCore(const TCalcCore&) = delete;
  TCalcCore& operator=(const TCalcCore&) = delete;

  // What Execute does before its loop: stores the Leq factor, sizes the peak arrays, requests
  // the set-up, clears the filters, the set-up flag and the stop request.
  void Start();

  // One tick's work: the set-up when one is requested, else the new samples of the rings. Any
  // exception other than one of the recording-ring copy leaves the tick (the thread ends on it).
  TTickOutcome Tick();

  // Called from other threads; the work happens on the next tick.
  // The clock offset is carried in 64 bits: any offset the time-server comparison finds is valid.
  void ResetCalculation(std::int64_t timeOffsetMs);
  void NewOffset(std::int64_t timeOffsetMs);
  // Requests the stop and returns its ticket; TCalcLimits::WaitStopAck waits for that request's
  // own acknowledge.
  std::uint64_t StopIt();
  bool IsStopping() const;

  // Correction-measurement operations and the other calls that reach the limit stage.
  TCalcLimits& Limits() { return *limits_; }

  // Read access for tests, benchmarks and the limit stage.
  TCalcState& State() { return st_; }
  const TCalcState& State() const { return st_; }
  ICalcHost& Host() { return host_; }
  // The parameters of the last set-up.
  const TCalcParams& Params() const { return params_; }
  TAudioShared& Audio() { return audio_; }
  TCalcResults& Results() { return res_; }
  const TCalcClock& Clock() const { return clock_; }
  std::int64_t TimeOffsetMs() const { return timeOffsetLatch_.load(std::memory_order_acquire); }
  // The system time in UTC plus the clock offset: the base of all the engine's due times.
  TDateTime UtcNowOffset() const;
  TdBFilter* Filter1() { return hDBFilter1_.get(); }
  TdBFilter* Filter2() { return hDBFilter2_.get(); }
  bool ResetRequested() const { return resetRequest_.load(std::memory_order_acquire); }

  // Posts a code: flagged codes only while the posting flag is set.
  void Post(int code, std::intptr_t arg, bool onlyWithPostingFlag);
  // Posts a flagged code that may wait for the next post to the main window (ICalcHost).
  void PostHeld(int code, std::intptr_t arg);

 private:
  void Setup();
  void SetupLocked();
  // P, L, P2, L2 as the peak and RMS windows see them; the energies come from eL (the Leq signal),
  // K (the short-term Leq signal) and eL2 (channel 2's Leq signal).
  void Accumulate(const double* P, const double* L, const double* eL, const double* K, const double* P2,
                  const double* L2, const double* eL2, int n, TTickOutcome& out);
  void ClearSilentWindows(const double* P, const double* L, const double* P2, const double* L2, int n);
  void CompleteSlot();
  void Publish(std::int32_t n, std::uint64_t aged = 0);  // n: the samples taken; aged: lost ones
  // A stop requested while no new samples came: the last record and block are completed from
  // the samples taken so far.
  void StopWithoutSamples(TTickOutcome& out);
  void PostOutcome(const TTickOutcome& out);
  // The work buffers hold at least n samples of channel 1 (and of channel 2 when two).
  void SizeWorkBuffers(std::int32_t n, bool two);
  // The weighting's continuity with the input. At a set-up: the samples since the last tick run
  // through the filters (their outputs unused) when the input went on without a break; otherwise,
  // and at every break of the input, the filters start anew from the first samples after it
  // (PrimeFilters). notedMs: the time the writer noted as lost in the samples up to `upTo`.
  bool InputBrokeSinceFiltered(std::uint32_t inputStarts, std::uint64_t upTo, std::int64_t steady,
                               std::int64_t notedMs = 0) const;
  void BridgeOrRestartFilters(std::uint32_t inputStarts);
  // The writer's breaks (TSampleRings::NoteInputBreak) this thread has not taken yet: those at or
  // before write count `upTo` are taken (any: there were some; lost: the samples they lost, as
  // far as the writer could tell), next is the write count of the first one after it (the
  // largest count when none is noted yet).
  struct TBreakScan {
    bool any = false;
    std::uint64_t lost = 0;
    std::uint64_t next = ~std::uint64_t{0};
  };
  TBreakScan TakeBreaks(std::uint64_t upTo);
  // The breaks not taken yet up to write count `written` into intakeBreaks_ (in order, none
  // before `from`), without taking them. Returns the write count up to which breaks were no
  // longer kept (the writer noted kBreakHistory more since): where in those samples they lay is
  // not known; `from` when none were lost.
  std::uint64_t CollectBreaks(std::uint64_t from, std::uint64_t written);
  // A break of the input before write count `at` (of `written` in the rings): `lost` samples went
  // missing there (0: not known), gapMs > 0 makes it a gap of that length (from spanMs of samples
  // before it on: a loss in parts), clear starts the peak and RMS windows empty (a gap, a new
  // input). The samples taken before it in this tick are published first, at their time.
  void BreakAt(std::uint64_t at, std::uint64_t written, std::uint64_t lost, std::int64_t gapMs, bool clear,
               TTickOutcome& out, bool& processed, std::int64_t spanMs = 0);
  // Weights and accumulates the samples [a, b) of the rings (their start already handled as a
  // break or not); `last`: no break is known after them. False when they are left in the rings
  // for the next tick (the weighting waits to start on more of them).
  bool TakeSegment(std::uint64_t a, std::uint64_t b, bool last, std::int64_t steady, TTickOutcome& out);
  // Publishes what the samples taken since the last publish gave and runs the limit stage, with
  // the clocks `backMs` behind the present (the time of the newest of those samples).
  void PublishTaken(std::int64_t backMs, TTickOutcome& out, bool& processed);
  // Milliseconds of that many samples.
  static std::int64_t SamplesMs(std::uint64_t samples);
  // The detectors' windows and the held peak age through `lost` samples of lost time as through
  // silence: a short loss leaves no sound in them that is older than they hold.
  void AgeDetectors(std::uint64_t lost);
  void RestartFilters();
  // The samples before write count `at` into before1_ (before2_), for the fresh start after a
  // short loss there; none where the rings no longer hold them all.
  void KeepSamplesBefore(std::uint64_t at);
  // Runs the sound predicted before the tick's first n samples (raw1_, raw2_) through the
  // filters: the first sample is then weighted as if the input had been going on before it. The
  // peak and RMS windows see the first samples as TFreshStart gives them, the first `guard` of
  // them (fewer where a later break ends them).
  void PrimeFilters(std::int32_t n, std::int32_t guard);
  // A break inside a measurement: the peak window, the held peak and the RMS windows hold sound
  // from before it and start empty, as at a set-up.
  void ClearWindowsAtBreak();
  int CheckedWindow(int requested, int& lastGood, int maxLen, double secondsPerUnit, const char* what,
                    std::vector<QString>& refusals);

  ICalcHost& host_;
  TAudioShared& audio_;
  TCalcResults& res_;
  TCalcClock clock_;
  TCalcState st_;
  TCalcParams params_;
  std::unique_ptr<TCalcLimits> limits_;
  std::unique_ptr<TdBFilter> hDBFilter1_, hDBFilter2_;

  std::atomic<bool> resetRequest_{true};
  std::atomic<std::int64_t> timeOffsetLatch_{0};

  // Per-sample energy: 10^((10*log10(x^2) + off) / F) / 6000 = (x^2)^(10/F) * 10^(off/F) / 6000.
  TLeqPower power_;
  double energyScale0_ = 0, energyScale1_ = 0;

  // The last window lengths the slot arrays could hold (0: none yet).
  int lastGoodLeqSamples_ = 0, lastGoodLeqKSamples_ = 0, lastGoodPeakSamples_ = 0;

  // When the last samples were taken (on the steady clock, ms); -1 before the first samples after
  // a set-up.
  std::int64_t lastSamplesMs_ = -1;

  // The filters' history: valid (filterLive_) for the samples up to the rings' write count
  // filterCount_, of ring filterRing_ (and of ring 2 in filter 2 when filterTwo_), after the
  // rings had noted filterStarts_ input starts; samples last went through them at filterFedMs_
  // on the steady clock (-1: never). primePending_: they start anew on the next samples taken,
  // which they have been waiting for since primeWaitSinceMs_ (-1: not yet).
  bool filterLive_ = false;
  bool filterTwo_ = false;
  int filterRing_ = 1;
  std::uint64_t filterCount_ = 0;
  std::uint32_t filterStarts_ = 0;
  std::uint32_t breaksTaken_ = 0;  // the rings' breaks (TSampleRings::InputBreaks) taken so far
  // The breaks of the present intake (CollectBreaks), and the number of the one after them.
  struct TIntakeBreak {
    std::uint64_t at = 0, lost = 0;
    std::uint32_t number = 0;  // TSampleRings::InputBreakAt's
  };
  std::vector<TIntakeBreak> intakeBreaks_;
  std::uint64_t lastBreakAt_ = 0;  // the write count of the last break taken
  // Losses close together taken as one (see Tick): from the break at write count firstAt to the
  // one at lastAt, ms lost in all, told as a gap or not yet.
  struct TLossRun {
    std::uint64_t firstAt = 0, lastAt = 0;
    std::int64_t ms = 0;
    bool told = false;
  };
  TLossRun lossRun_;
  // The run after a loss of ms at write count `at`: the same run when fewer samples lie between
  // it and the run's last loss than the run lost, else a new one.
  static TLossRun Joined(const TLossRun& run, std::uint64_t at, std::int64_t ms);
  std::uint32_t intakeBreaksEnd_ = 0;
  // Samples weighted in this tick since its last publish, and lost samples the held peak fell by.
  std::int32_t unpublished_ = 0;
  std::uint64_t agedUnpublished_ = 0;
  // Time without samples that no noted loss explains: the tick waits (at most kGapSettleMs, since
  // gapWaitSinceMs_) while samples still arrive faster than the time passes, as a backlog written
  // in parts does, before it calls the time a gap; gapWaitMs_: that time at its last look.
  std::int64_t gapWaitSinceMs_ = -1;
  std::int64_t gapWaitMs_ = 0;
  std::int64_t filterFedMs_ = -1;
  bool primePending_ = true;
  std::int64_t primeWaitSinceMs_ = -1;
  TFreshStart fresh1_, fresh2_;
  // After a short loss of samples: the samples before it (of each channel), for the fresh start's
  // past that takes the sound up across the loss (TFreshStart::Start); empty otherwise.
  std::vector<double> before1_, before2_;

  // The recording ring as last asked for, and the version it had then (see
  // TAudioShared::RecordingRingVersion).
  std::shared_ptr<TRecordingRing> recRing_;
  std::uint32_t recVersion_ = ~0u;

  // Work buffers, kept between ticks.
  std::vector<double> raw1_, raw2_, a1_, c1_, a2_, c2_, eL_, eK_, eL2_;
  std::vector<double> detP1_, detL1_, detP2_, detL2_;  // the detectors' copies after a fresh start
};

}  // namespace vx
