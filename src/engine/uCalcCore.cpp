#include "engine/uCalcCore.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/uCalcLimits.h"
#include "platform/uCpuFeatures.h"
#include "platform/uRound.h"

#if VX_HAVE_AVX2_PATH
#include <immintrin.h>
#endif

namespace vx {

extern const double gLeqFactor = ComputeLeqFactor();

TCalcResults& CalcResults() {
  static TCalcResults results;
  return results;
}

void TCalcHostDefaults::SetupRejected(const QString& text) { qWarning().noquote() << text; }

TCalcCore::TCalcCore(ICalcHost& host, TAudioShared& audio, TCalcResults& results, TCalcClock clock)
    : host_(host),
      audio_(audio),
      res_(results),
      clock_(std::move(clock)),
      limits_(std::make_unique<TCalcLimits>(*this)),
      power_(10.0 / ComputeLeqFactor()) {
  st_.aLeq1.assign(kSlotsMax + 1, 0.0);
  st_.aLeq2.assign(kSlotsMax + 1, 0.0);
  st_.aLeqK.assign(kSlotsMax + 1, 0.0);
  Start();
}

TCalcCore::~TCalcCore() = default;

void TCalcCore::Start() {
  st_.leqLatch1 = st_.leqLatch2 = st_.leqKLatch1 = 0;
  st_.PeakArray1.assign(kPeakArrayLength, 0.0);
  st_.PeakArray2.assign(kPeakArrayLength, 0.0);
  resetRequest_.store(true, std::memory_order_release);
  hDBFilter1_.reset();
  hDBFilter2_.reset();
  filterLive_ = false;
  st_.validSetup = false;
  limits_->DiscardPendingStop();
  limits_->ResetStates();
}

void TCalcCore::ResetCalculation(std::int64_t timeOffsetMs) {
  timeOffsetLatch_.store(timeOffsetMs, std::memory_order_release);
  resetRequest_.store(true, std::memory_order_release);
  audio_.rings.WakeReaders();  // a thread that sleeps for want of samples runs the set-up at once
}

void TCalcCore::NewOffset(std::int64_t timeOffsetMs) { InterlockedExchange(timeOffsetLatch_, timeOffsetMs); }

std::uint64_t TCalcCore::StopIt() {
  const std::uint64_t ticket = limits_->StopIt();
  audio_.rings.WakeReaders();  // a thread that sleeps for want of samples handles the stop at once
  return ticket;
}
bool TCalcCore::IsStopping() const { return limits_->IsStopping(); }

TDateTime TCalcCore::UtcNowOffset() const {
  const std::int64_t offset = TimeOffsetMs();
  TDateTime t = clock_.utcNow();
  if (offset != 0) t += static_cast<double>(offset) * kOneMillisecond;
  return t;
}

void TCalcCore::Post(int code, std::intptr_t arg, bool onlyWithPostingFlag) {
  if (onlyWithPostingFlag && !host_.PostingAllowed()) return;
  host_.PostCommand(code, arg);
}

void TCalcCore::PostHeld(int code, std::intptr_t arg) {
  if (host_.PostingAllowed()) host_.PostCommandHeld(code, arg);
}

TCalcParams TCalcParams::Read(const ICalcHost& host) {
  TCalcParams p;
  for (int i = 0; i < 3; ++i) {
    p.korr[i] = host.GetKorr(i);
    p.filter[i] = host.GetFilter(i);
    p.limitCorrected[i] = host.GetLimitCorrected(i);
    p.warnCorrected[i] = host.GetWarnCorrected(i);
  }
  p.peakSamples = host.GetPeakSamples();
  // A window too long to count would otherwise end every set-up with the range error and
  // restart the thread for ever; the set-up refuses it like any window the arrays cannot hold.
  auto window = [](auto get, bool& uncountable) {
    try {
      return get();
    } catch (const ERangeError&) {
      uncountable = true;
      return 0;
    }
  };
  p.leqSamples = window([&host] { return host.GetLeqSamples(); }, p.leqUncountable);
  p.leqKSamples = window([&host] { return host.GetSamplesLeqKurz(); }, p.leqKUncountable);
  p.useSecondIn = host.UseSecondIn();
  p.saveIntervalSec = host.GetSaveIntervalSec();
  p.messDauerMin = host.GetMessDauerMin();
  return p;
}

namespace {
// The window length that stays in use when the one asked for is refused: the last length that
// worked or, without one, the longest the arrays hold.
int KeptWindow(int& lastGood, int longest) {
  if (lastGood == 0) lastGood = longest;
  return lastGood;
}
}  // namespace

int TCalcCore::CheckedWindow(int requested, int& lastGood, int maxLen, double secondsPerUnit, const char* what,
                             std::vector<QString>& refusals) {
  if (std::abs(static_cast<long long>(requested)) <= maxLen) {
    lastGood = requested;
    return requested;
  }
  // A window longer than the arrays hold would index outside them on the first slot and end the
  // thread on every restart: refuse it and go on with the last length that worked (or, without
  // one, the longest the arrays hold).
  const int kept = KeptWindow(lastGood, requested < 0 ? -maxLen : maxLen);
  auto secs = [&](long long units) {
    return QString::number(static_cast<double>(std::abs(units)) * secondsPerUnit, 'g', 10);
  };
  refusals.push_back(QStringLiteral("%1 of %2 s is longer than the %3 s the level engine can hold; %4 s stay in use.")
                         .arg(QString::fromLatin1(what), secs(requested), secs(maxLen), secs(kept)));
  return kept;
}

void TCalcCore::Setup() {
  resetRequest_.store(false, std::memory_order_release);
  TCalcState& s = st_;
  if (!host_.MainWindowExists()) {
    s.validSetup = false;
    return;
  }
  // Parameters first, outside the results lock; window lengths the slot and peak arrays cannot
  // hold are refused here.
  params_ = TCalcParams::Read(host_);
  std::vector<QString> refusals;
  TCalcParams& p = params_;
  if (p.peakSamples > 0)
    p.peakSamples =
        CheckedWindow(p.peakSamples, lastGoodPeakSamples_, kPeakArrayLength, 1.0 / 48000, "A peak window", refusals);
  auto uncountable = [&refusals](int& lastGood, int longest, const char* what) {
    const int kept = KeptWindow(lastGood, longest);
    refusals.push_back(QStringLiteral("%1 of the settings is longer than the level engine can count; %2 s stay in use.")
                           .arg(QString::fromLatin1(what), QString::number(std::abs(kept) * 0.125, 'g', 10)));
    return kept;
  };
  if (p.leqUncountable)
    p.leqSamples = uncountable(lastGoodLeqSamples_, -kSlotsMax, "The Leq window");
  else if (p.leqSamples < 0 && p.leqSamples != -2)
    p.leqSamples = CheckedWindow(p.leqSamples, lastGoodLeqSamples_, kSlotsMax, 0.125, "A moving Leq window", refusals);
  else if (p.leqSamples != 0)
    lastGoodLeqSamples_ = p.leqSamples;
  if (p.leqKUncountable)
    p.leqKSamples = uncountable(lastGoodLeqKSamples_, kSlotsMax, "The short-term Leq window");
  else if (p.leqKSamples > 0)
    p.leqKSamples =
        CheckedWindow(p.leqKSamples, lastGoodLeqKSamples_, kSlotsMax, 0.125, "A short-term Leq window", refusals);
  SetupLocked();
  for (const QString& text : refusals) host_.SetupRejected(text);
}

void TCalcCore::SetupLocked() {
  TCalcState& s = st_;
  const TCalcParams& p = params_;
  TLockGuard lock(audio_.resultsLock);  // the set-up also clears published values

  s.validSetup = true;
  s.leqBuffer = kSlotSamples;
  s.useSecond = p.useSecondIn;
  s.doTwo = !s.useSecond && audio_.channelMode.load() == 3;

  // Peak window.
  s.maxpeakIndex = static_cast<int>(s.PeakArray1.size()) - 1;
  std::fill(s.PeakArray1.begin(), s.PeakArray1.end(), 0.0);
  std::fill(s.PeakArray2.begin(), s.PeakArray2.end(), 0.0);
  s.oldPeakVal = 0;
  for (int i = 0; i < 3; ++i) s.offsets[i] = p.korr[i];
  for (int i = 0; i < 3; ++i) res_.resOffsets[i] = s.offsets[i];
  s.peakIndex = 0;
  const int N = p.peakSamples;
  s.peakLength = N;
  res_.resPeakLength = N;
  if (N < 1) s.validSetup = false;
  s.peakVal1 = s.peakVal2 = 0;
  s.peakRemove = N >= 1 ? s.maxpeakIndex - N + 1 : 0;
  s.peakMax1 = s.peakMax2 = 0;
  res_.resPeak1 = res_.resPeak2 = 0;
  res_.resBlockPeakTime = -1;
  for (int i = 0; i < 3; ++i) s.filterId[i] = p.filter[i];

  // RMS windows.
  s.rmsDaten.assign(kRmsArrayLength, 0.0);
  s.rmsDatenP.assign(kRmsArrayLength, 0.0);
  s.rmsDatenV.assign(kRmsArrayLength, 0.0);
  s.maxRMSDatenIndex = kRmsArrayLength - 1;
  s.rmsAdd = 0;
  s.rmsOffset = kSlotSamples;
  s.maxLeqIndex = kSlotsMax;
  s.rmsRemove = s.maxRMSDatenIndex - s.rmsOffset + 1;
  res_.resRmsSlow = res_.resRmsFast = res_.resRmsSlowV = res_.resRmsPFast = res_.resRmsPSlow = 0;
  s.rmsSlow = s.rmsFast = s.rmsSlowV = s.rmsPFast = s.rmsPSlow = 0;
  s.zeroRunP = s.zeroRunL = s.zeroRunP2 = s.zeroRunL2 = 0;

  // 125-ms slots. The slot being filled starts empty too, so that no energy from before the
  // set-up reaches the first slot.
  std::fill(s.aLeq1.begin(), s.aLeq1.end(), 0.0);
  std::fill(s.aLeq2.begin(), s.aLeq2.end(), 0.0);
  std::fill(s.aLeqK.begin(), s.aLeqK.end(), 0.0);
  s.leqIndex = 0;
  s.leqWrap = false;
  s.leq125Index = 0;
  s.leqLatch = 0;
  s.leqKLatch = 0;
  s.leqLatch1 = s.leqLatch2 = 0;
  const int L = p.leqSamples;
  s.leqSamples = L;
  s.IsLeqFull = (L == -2);
  res_.resLeqLength = std::abs(L);

  const TDateTime now = UtcNowOffset();
  if (L == 0) {
    s.validSetup = false;
  } else {
    if (L < 0) {
      s.leqRemove = s.maxLeqIndex - std::abs(L) + 1;
      s.isLeqBlock = false;
    } else {
      s.leqRemove = 0;
      s.isLeqBlock = true;
    }
    limits_->SetupPeriodMode(now);

    s.leqSamplesAktuell = 0;
    s.leqSamplesTotal = 0;
    res_.resLeq = 0;
    res_.resLeqShare = 0;

    if (!hDBFilter1_) hDBFilter1_ = std::make_unique<TdBFilter>();
    if (s.doTwo && !hDBFilter2_) hDBFilter2_ = std::make_unique<TdBFilter>();

    s.leqKLatch1 = s.leqKLatch2 = 0;
    const int K = p.leqKSamples;
    s.leqKSamples = K;
    s.leqKRemove = K > 0 ? s.maxLeqIndex - K + 1 : 0;
    if (K <= 0) s.validSetup = false;
    s.leqKSamplesAktuell = 0;

    limits_->SetupThresholds();

    res_.resLeqK1 = res_.resLeqK2 = 0;
    s.leq120Latch = 0;
    res_.resLeq120 = 0;
    s.leqFullLatch = 0;
    s.leqFullSamples = 0;
    res_.resLeqFull = 0;

    limits_->SetupSaveInterval(now);
  }

  // The input starts noted before the write count is read: a start after them is seen by the
  // next tick.
  const std::uint32_t starts = audio_.rings.InputStarts();
  s.readCount = audio_.rings.GetWriteCount();
  s.lastReadPos = TSampleRings::RingPos(s.readCount);
  s.lostSamples = 0;
  lastSamplesMs_ = -1;
  gapWaitSinceMs_ = -1;
  lossRun_ = TLossRun{};
  if (hDBFilter1_ && (hDBFilter2_ || !s.doTwo)) BridgeOrRestartFilters(starts);
  s.peakFaktorImpulse = std::exp(-1.0 / 12.0);

  // Per-sample energy constants.
  const double F = gLeqFactor;
  energyScale0_ = std::pow(10.0, s.offsets[0] / F) / kSlotSamples;
  energyScale1_ = std::pow(10.0, s.offsets[1] / F) / kSlotSamples;

  limits_->SetupDone();
}

TTickOutcome TCalcCore::Tick() {
  TTickOutcome out;
  // The recording ring is asked for only after the audio side replaced or dropped it; a dropped
  // one is let go on the next tick, samples or not.
  if (const std::uint32_t v = audio_.RecordingRingVersion(); v != recVersion_) {
    recRing_ = audio_.GetRecordingRing();
    recVersion_ = v;
  }
  if (resetRequest_.load(std::memory_order_acquire)) {
    Setup();
    st_.leqSamplesAktuell = 0;
    limits_->ResetStates();
    return out;
  }
  TCalcState& s = st_;
  if (!s.validSetup) return out;

  // Sample intake, by the rings' write count: a thread that fell a whole ring behind knows how
  // many samples it missed. The input starts are read first (see SetupLocked).
  const std::uint32_t starts = audio_.rings.InputStarts();
  const std::uint64_t written = audio_.rings.GetWriteCount();
  const std::uint64_t avail = written - s.readCount;
  if (avail == 0) {
    // A stop waits for no samples: the record and block close with what came before it.
    if (limits_->IsStopping()) {
      StopWithoutSamples(out);
      PostOutcome(out);
    }
    return out;
  }
  // The first sample still in the rings: a thread that fell a whole ring behind lost the oldest.
  const std::uint64_t from = written - std::min<std::uint64_t>(avail, kSampleRingLength);
  const std::int64_t steady = clock_.steadyMs();
  const bool stopping = limits_->IsStopping();
  // The breaks the writer noted up to the newest sample (read after the write count: every break
  // before a sample it covers is among them). The tick takes every one of them: the samples
  // between two breaks are weighted from their own fresh start, those before the first with the
  // history they follow on. A break that is no longer kept lies somewhere in the samples before
  // the first kept one: they are not weighted (they count as lost), for a weighting across it
  // would read its jump as sound.
  const std::uint64_t unknownTo = CollectBreaks(from, written);
  std::uint64_t notedLost = 0;
  for (const TIntakeBreak& b : intakeBreaks_) notedLost += std::min<std::uint64_t>(b.lost, kRmsArrayLength * 3600ull);
  const std::int64_t notedMs = SamplesMs(notedLost);
  // Time that passed without samples and that no noted loss explains (measured on the steady
  // clock, so that a clock step is no gap): a calculation thread that was only late finds the
  // samples of that time in the rings.
  const std::int64_t unexplainedMs =
      lastSamplesMs_ >= 0 ? steady - lastSamplesMs_ - SamplesMs(written - s.readCount) - notedMs : 0;
  if (unexplainedMs > kInputGapMs && !stopping) {
    // A late backlog may still be being written: the tick waits while the samples catch up with
    // the time, for at most kGapSettleMs, so that sound that only came late is no gap.
    constexpr std::int64_t kCatchUpMs = 10;
    const bool firstLook = gapWaitSinceMs_ < 0;
    if (firstLook || (steady - gapWaitSinceMs_ < kGapSettleMs && unexplainedMs + kCatchUpMs < gapWaitMs_)) {
      if (firstLook) gapWaitSinceMs_ = steady;
      gapWaitMs_ = unexplainedMs;
      return out;
    }
  }
  gapWaitSinceMs_ = -1;

  // The start of the intake. Samples this thread fell a whole ring behind on are lost; samples
  // before a new input's start are the last of the input before: they are left out, as the
  // weighting cannot run on from them into the new ones.
  std::uint64_t pos = from;
  std::uint64_t startLost = from - s.readCount;
  const bool missed = startLost > 0;
  if (unknownTo > pos) {
    startLost += unknownTo - pos;
    pos = unknownTo;
  }
  const bool newInput = starts != filterStarts_;
  if (newInput) {
    const std::uint64_t at = audio_.rings.InputStartCount();
    if (at > pos) pos = std::min(at, written);
  }
  s.lostSamples += static_cast<std::int64_t>(startLost);
  size_t bi = 0;
  bool startBroke = startLost > 0;
  while (bi < intakeBreaks_.size() && intakeBreaks_[bi].at <= pos) {
    startBroke = true;
    startLost += intakeBreaks_[bi].lost;
    ++bi;
  }
  // A gap in the input: a second or more lost, as the writer noted it, or time that passed
  // without samples, or samples this thread fell a ring behind on. Time that passed without
  // samples belongs to the last noted break where there is one (the writer knew of a loss there,
  // if not of all of it); without one, to the start of the intake, when it is more than a
  // second. The records of the gap are left out; the main window is told (code 77). A shorter
  // loss only starts the weighting anew.
  const bool clockGap = unexplainedMs > kInputGapMs;
  const size_t residueAt = bi < intakeBreaks_.size() ? intakeBreaks_.size() - 1 : intakeBreaks_.size();
  const std::int64_t residueMs = std::max<std::int64_t>(unexplainedMs, 0);
  std::int64_t startGapMs = SamplesMs(startLost);
  if (residueAt == intakeBreaks_.size() && (startBroke || clockGap)) startGapMs += residueMs;
  if (missed) startGapMs = std::max<std::int64_t>(startGapMs, 1);
  // Losses close together (a backlog dropped in parts, fewer samples between them than they lost)
  // are one loss, also across ticks: it is a gap once it lost a second, told once, when no later
  // break of the intake joins it, from its first missing sample.
  if (newInput) lossRun_ = TLossRun{};
  TLossRun startRun = lossRun_;
  bool startGap = missed;
  std::int64_t startSpanMs = 0;
  if (startBroke || startGapMs > 0) {
    startRun = Joined(lossRun_, pos, startGapMs);
    const bool joins = bi < intakeBreaks_.size() && SamplesMs(intakeBreaks_[bi].at - pos) < startRun.ms;
    if (!startRun.told && !joins && startRun.ms >= kInputGapMs) startGap = true;
    if (startGap) {
      startGapMs = std::max(startGapMs, startRun.ms);
      startSpanMs = SamplesMs(pos - startRun.firstAt);
      startRun.told = true;
    }
  }
  lossRun_ = startRun;
  // The weighting starts anew after any break of the input; after a gap or a new input the peak
  // window, the held peak and the RMS windows start empty too (see BreakAt). Across a set-up the
  // time since the filters last ran tells of a gap.
  const bool brokeSince = lastSamplesMs_ < 0 ? InputBrokeSinceFiltered(starts, written, steady, notedMs)
                                             : !filterLive_ || starts != filterStarts_ || written < filterCount_;
  const bool startClear = startGap || newInput || brokeSince;
  s.peakMax1 = s.peakMax2 = 0;
  unpublished_ = 0;
  agedUnpublished_ = 0;
  bool processed = false;
  if (startBroke || startClear) {
    BreakAt(pos, written, startLost, startGap ? startGapMs : 0, startClear, out, processed, startSpanMs);
    filterStarts_ = starts;
  }
  lastSamplesMs_ = steady;
  s.readCount = pos;
  s.lastReadPos = TSampleRings::RingPos(pos);

  // The samples from break to break.
  std::uint64_t a = pos;
  while (true) {
    const bool more = bi < intakeBreaks_.size();
    const std::uint64_t b = more ? intakeBreaks_[bi].at : written;
    if (b > a && !TakeSegment(a, b, !more, steady, out)) break;  // left for the next tick
    a = std::max(a, b);
    if (!more) break;
    const size_t first = bi;
    std::uint64_t lostHere = 0;
    bool residueHere = false;
    for (; bi < intakeBreaks_.size() && intakeBreaks_[bi].at == b; ++bi) {
      lostHere += intakeBreaks_[bi].lost;
      residueHere = residueHere || bi == residueAt;
    }
    const std::int64_t hereMs = SamplesMs(lostHere) + (residueHere ? residueMs : 0);
    TLossRun run = Joined(lossRun_, b, hereMs);
    const bool joins = bi < intakeBreaks_.size() && SamplesMs(intakeBreaks_[bi].at - b) < run.ms;
    const bool gap = !run.told && !joins && run.ms >= kInputGapMs;
    if (gap && out.gapMs > 0) {
      // One gap a tick (the main window reads each gap's start when it is told): the samples from
      // this one on are the next tick's.
      bi = first;
      break;
    }
    BreakAt(b, written, lostHere, gap ? run.ms : 0, gap, out, processed, gap ? SamplesMs(b - run.firstAt) : 0);
    run.told = run.told || gap;
    lossRun_ = run;
  }
  breaksTaken_ = bi < intakeBreaks_.size() ? intakeBreaks_[bi].number : intakeBreaksEnd_;

  if (unpublished_ > 0) {
    PublishTaken(0, out, processed);
  } else if (!processed && stopping) {
    StopWithoutSamples(out);
  }
  if (processed) {
    out.processed = true;
    // The stop handled by this tick is acknowledged after the lock is released.
    limits_->AfterTick();
  }
  PostOutcome(out);
  return out;
}

TCalcCore::TLossRun TCalcCore::Joined(const TLossRun& run, std::uint64_t at, std::int64_t ms) {
  TLossRun r = run;
  if (run.ms > 0 && at >= run.lastAt && SamplesMs(at - run.lastAt) < run.ms) {
    r.ms += ms;
  } else {
    r.firstAt = at;
    r.ms = ms;
    r.told = false;
  }
  r.lastAt = at;
  return r;
}

std::int64_t TCalcCore::SamplesMs(std::uint64_t samples) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(samples, std::uint64_t{1} << 40) * 1000 / kRmsArrayLength);
}

std::uint64_t TCalcCore::CollectBreaks(std::uint64_t from, std::uint64_t written) {
  intakeBreaks_.clear();
  std::uint64_t unknownTo = from;
  const std::uint32_t noted = audio_.rings.InputBreaks();
  std::uint32_t i = breaksTaken_;
  // Breaks no longer kept: they lie before the first one still kept.
  bool gone = noted - i > TSampleRings::kBreakHistory;
  if (gone) i = noted - TSampleRings::kBreakHistory;
  for (; i != noted; ++i) {
    TSampleRings::TInputBreak b;
    if (!audio_.rings.InputBreakAt(i, b)) {
      gone = true;  // rewritten for a later break meanwhile
      continue;
    }
    if (b.at > written) break;  // after the samples of this intake: the next tick's
    b.at = std::max(b.at, from);
    if (gone) {
      unknownTo = std::max(unknownTo, b.at);
      intakeBreaks_.clear();  // they lie among the samples not weighted
      gone = false;
    }
    intakeBreaks_.push_back(TIntakeBreak{b.at, b.lost, i});
  }
  if (gone) {
    unknownTo = written;
    intakeBreaks_.clear();
  }
  intakeBreaksEnd_ = i;
  return unknownTo;
}

void TCalcCore::BreakAt(std::uint64_t at, std::uint64_t written, std::uint64_t lost, std::int64_t gapMs, bool clear,
                        TTickOutcome& out, bool& processed, std::int64_t spanMs) {
  if (clear) {
    const std::int64_t afterMs = SamplesMs(written - at);
    // The samples before it are published at their own time: their record is due before the gap.
    if (unpublished_ > 0 && !limits_->IsStopping()) {
      PublishTaken(afterMs + gapMs + spanMs, out, processed);
      st_.peakMax1 = st_.peakMax2 = 0;  // the tick's peak from here on
    }
    ClearWindowsAtBreak();
    TLockGuard lock(audio_.resultsLock);
    if (gapMs > 0) {
      // A record due within kGapRecordHoldMs after the gap would hold little or no sound of its
      // own: it is left out as those of the gap are (the next one holds the samples from the
      // gap on).
      const std::int64_t endMs = DateTimeToUnixMs(UtcNowOffset()) - afterMs;
      limits_->InputGap(endMs - gapMs - spanMs, endMs, out, kGapRecordHoldMs);
      res_.resGapMs = gapMs;  // the time lost, without the samples that came between its parts
      out.gapMs = gapMs;
    }
    res_.resPeak1 = res_.resPeak2 = 0;
  } else {
    AgeDetectors(lost);
  }
  RestartFilters();
  // The sound before a short loss is a credible past of the samples after it where it went on
  // without a break itself; before an earlier break it jumps, and a past taken up there is no
  // sound that went on (in a storm of losses, where the search for it would also cost the most).
  constexpr std::uint64_t kBefore = TFilterPrimer::kPastSamples + 2 * TFilterPrimer::kAlignSamples;
  if (!clear && at >= lastBreakAt_ + kBefore) KeepSamplesBefore(at);
  lastBreakAt_ = at;
}

bool TCalcCore::TakeSegment(std::uint64_t a, std::uint64_t b, bool last, std::int64_t steady, TTickOutcome& out) {
  TCalcState& s = st_;
  std::int32_t n = static_cast<std::int32_t>(b - a);
  SizeWorkBuffers(n, s.doTwo);
  // A sample that is not a finite number counts as 0: in the filters' state it would stay for
  // good and turn every weighted level into silence. Samples the writer overwrote while they
  // were copied are lost; the samples after them are taken, from a fresh start.
  std::int32_t over = 0;
  if (s.doTwo) {
    audio_.rings.ReadAt(1, a, raw1_.data(), n, true);
    over = audio_.rings.ReadAt(2, a, raw2_.data(), n, true);
  } else {
    over = audio_.rings.ReadAt(s.useSecond ? 2 : 1, a, raw1_.data(), n, true);
  }
  if (over > 0) {
    std::copy(raw1_.begin() + over, raw1_.begin() + n, raw1_.begin());
    if (s.doTwo) std::copy(raw2_.begin() + over, raw2_.begin() + n, raw2_.begin());
    n -= over;
    s.lostSamples += over;
    if (!primePending_) RestartFilters();
  }
  // The weighting starts anew on these samples: it waits, for at most kPrimeWaitMs, until the
  // rings hold enough of them to predict the sound before them from (TFilterPrimer); they stay
  // in the rings for the next tick. Samples a later break ends get no more to wait for.
  if (primePending_ && last && n > 0 && n < TFilterPrimer::kFitSamples && !limits_->IsStopping()) {
    if (primeWaitSinceMs_ < 0) primeWaitSinceMs_ = steady;
    if (steady - primeWaitSinceMs_ < kPrimeWaitMs) {
      s.readCount = a;
      s.lastReadPos = TSampleRings::RingPos(a);
      filterCount_ = a;
      return false;
    }
  }
  s.readCount = b;
  s.lastReadPos = TSampleRings::RingPos(b);
  filterCount_ = b;
  if (n <= 0) return true;
  filterFedMs_ = steady;
  // Raw measurement samples for WAV clips.
  try {
    if (recRing_) recRing_->Append(raw1_.data(), n);
  } catch (...) {
    Post(ccCalcFailure, 1, false);
  }

  // Weighting: A in place, C beside it; the raw samples are the Z signal. The reference channel
  // goes through the same sections as the measurement channel.
  if (primePending_) PrimeFilters(n, last ? TFreshStart::kGuardSamples : n);
  hDBFilter1_->DoACFilterNew(a1_.data(), c1_.data(), n, raw1_.data());
  if (s.doTwo) hDBFilter2_->DoACFilterNew(a2_.data(), c2_.data(), n, raw2_.data());

  auto pick = [](int id, const std::vector<double>& a, const std::vector<double>& c,
                 const std::vector<double>& z) -> const double* {
    return id == 1 ? a.data() : id == 2 ? c.data() : z.data();
  };
  const double* P = pick(s.filterId[2], a1_, c1_, raw1_);
  const double* L = pick(s.filterId[0], a1_, c1_, raw1_);
  const double* K = pick(s.filterId[1], a1_, c1_, raw1_);
  const double* P2 = s.doTwo ? pick(s.filterId[2], a2_, c2_, raw2_) : nullptr;
  const double* L2 = s.doTwo ? pick(s.filterId[0], a2_, c2_, raw2_) : nullptr;

  if (limits_->KorrCollecting())
    limits_->AccumulateKorr(a1_.data(), c1_.data(), raw1_.data(), s.doTwo ? a2_.data() : nullptr,
                            s.doTwo ? c2_.data() : nullptr, s.doTwo ? raw2_.data() : nullptr, n);
  // Every weighted sample counts in the energy; the peak and RMS windows see the first samples
  // after a fresh start of the weighting as the least loud of its credible pasts give them.
  const double *detP = P, *detL = L, *detP2 = P2, *detL2 = L2;
  if (fresh1_.Guarding()) {
    detP = fresh1_.ForDetectors(s.filterId[2], P, n, detP1_);
    detL = fresh1_.ForDetectors(s.filterId[0], L, n, detL1_);
    fresh1_.Advance(n);
  }
  if (s.doTwo && fresh2_.Guarding()) {
    detP2 = fresh2_.ForDetectors(s.filterId[2], P2, n, detP2_);
    detL2 = fresh2_.ForDetectors(s.filterId[0], L2, n, detL2_);
    fresh2_.Advance(n);
  }
  Accumulate(detP, detL, L, K, detP2, detL2, L2, n, out);
  unpublished_ += n;
  return true;
}

void TCalcCore::PublishTaken(std::int64_t backMs, TTickOutcome& out, bool& processed) {
  {
    TLockGuard lock(audio_.resultsLock);
    limits_->BeforePublish();
    Publish(unpublished_, agedUnpublished_);
    const TDateTime t = clock_.correctedNow() - static_cast<double>(backMs) * kOneMillisecond;
    limits_->AfterPublish(t, out, backMs);
  }
  unpublished_ = 0;
  agedUnpublished_ = 0;
  processed = true;
}

void TCalcCore::AgeDetectors(std::uint64_t lost) {
  TCalcState& s = st_;
  agedUnpublished_ += lost;
  const int n = static_cast<int>(std::min<std::uint64_t>(lost, kRmsArrayLength));
  if (n <= 0) return;
  // As AccumulateRun with zero samples, without the energy: the lost time holds no energy of the
  // Leq, which counts the samples that came.
  double* pa1 = s.PeakArray1.data();
  double* pa2 = s.PeakArray2.data();
  double* rd = s.rmsDaten.data();
  double* rdV = s.rmsDatenV.data();
  double* rdP = s.rmsDatenP.data();
  constexpr int kPeakMask = kPeakArrayLength - 1;
  for (int i = 0; i < n; ++i) {
    s.peakVal1 += 0.0 - pa1[s.peakRemove];
    pa1[s.peakIndex] = 0.0;
    s.peakVal2 += 0.0 - pa2[s.peakRemove];
    pa2[s.peakIndex] = 0.0;
    s.rmsPSlow += 0.0 - rdP[s.rmsAdd];
    s.rmsPFast += 0.0 - rdP[s.rmsRemove];
    rdP[s.rmsAdd] = 0.0;
    s.rmsSlow += 0.0 - rd[s.rmsAdd];
    s.rmsFast += 0.0 - rd[s.rmsRemove];
    rd[s.rmsAdd] = 0.0;
    s.rmsSlowV += 0.0 - rdV[s.rmsAdd];
    rdV[s.rmsAdd] = 0.0;
    s.peakIndex = (s.peakIndex + 1) & kPeakMask;
    s.peakRemove = (s.peakRemove + 1) & kPeakMask;
    if (++s.rmsAdd == kRmsArrayLength) s.rmsAdd = 0;
    if (++s.rmsRemove == kRmsArrayLength) s.rmsRemove = 0;
  }
  // Windows that now hold only zeros sum to exactly 0 (see ClearSilentWindows).
  s.zeroRunP = std::min(s.zeroRunP + n, kRmsArrayLength);
  s.zeroRunL = std::min(s.zeroRunL + n, kRmsArrayLength);
  s.zeroRunP2 = std::min(s.zeroRunP2 + n, kRmsArrayLength);
  s.zeroRunL2 = std::min(s.zeroRunL2 + n, kRmsArrayLength);
  if (s.zeroRunP >= s.peakLength) s.peakVal1 = 0;
  if (s.zeroRunP >= s.rmsOffset) s.rmsPFast = 0;
  if (s.zeroRunP >= kRmsArrayLength) s.rmsPSlow = 0;
  if (s.zeroRunL >= s.rmsOffset) s.rmsFast = 0;
  if (s.zeroRunL >= kRmsArrayLength) s.rmsSlow = 0;
  if (s.zeroRunP2 >= s.peakLength) s.peakVal2 = 0;
  if (s.zeroRunL2 >= kRmsArrayLength) s.rmsSlowV = 0;
}

void TCalcCore::SizeWorkBuffers(std::int32_t n, bool two) {
  if (raw1_.size() < static_cast<size_t>(n)) {
    raw1_.resize(n);
    a1_.resize(n);
    c1_.resize(n);
  }
  if (two && raw2_.size() < static_cast<size_t>(n)) {
    raw2_.resize(n);
    a2_.resize(n);
    c2_.resize(n);
  }
}

bool TCalcCore::InputBrokeSinceFiltered(std::uint32_t inputStarts, std::uint64_t upTo, std::int64_t steady,
                                        std::int64_t notedMs) const {
  if (!filterLive_ || inputStarts != filterStarts_ || upTo < filterCount_) return true;
  // Samples held since the filters last ran and the losses noted in them, against the time that
  // passed: more than a second without samples is a gap.
  const std::int64_t heldMs = SamplesMs(upTo - filterCount_);
  return filterFedMs_ >= 0 && steady - filterFedMs_ - heldMs - notedMs > kInputGapMs;
}

void TCalcCore::BridgeOrRestartFilters(std::uint32_t inputStarts) {
  TCalcState& s = st_;
  const int ring = s.useSecond ? 2 : 1;
  const std::uint64_t upTo = s.readCount;
  const std::int64_t steady = clock_.steadyMs();
  // Filters still waiting for the samples to start on have weighted nothing to run on from; a
  // break the writer noted since the samples they weighted leaves nothing to bridge.
  const bool brokeBetween = TakeBreaks(upTo).any;
  bool restart = primePending_ || brokeBetween || InputBrokeSinceFiltered(inputStarts, upTo, steady) ||
                 ring != filterRing_ || (s.doTwo && !filterTwo_) ||
                 upTo - filterCount_ > static_cast<std::uint64_t>(kFilterBridgeMax);
  if (!restart && upTo > filterCount_) {
    // The samples since the last tick go through the sections only: the measurement starts with
    // the samples after the set-up, weighted as if the input had never been interrupted.
    const auto n = static_cast<std::int32_t>(upTo - filterCount_);
    SizeWorkBuffers(n, s.doTwo);
    std::int32_t over = audio_.rings.ReadAt(ring, filterCount_, raw1_.data(), n, true);
    if (s.doTwo) over = std::max(over, audio_.rings.ReadAt(2, filterCount_, raw2_.data(), n, true));
    if (over > 0) {
      restart = true;
    } else {
      hDBFilter1_->DoACFilterNew(a1_.data(), c1_.data(), n, raw1_.data());
      if (s.doTwo) hDBFilter2_->DoACFilterNew(a2_.data(), c2_.data(), n, raw2_.data());
      fresh1_.Advance(n);
      fresh2_.Advance(n);
      filterFedMs_ = steady;
    }
  }
  if (restart) RestartFilters();
  filterStarts_ = inputStarts;
  filterRing_ = ring;
  filterTwo_ = s.doTwo;
  filterCount_ = upTo;
}

TCalcCore::TBreakScan TCalcCore::TakeBreaks(std::uint64_t upTo) {
  TBreakScan scan;
  const std::uint32_t noted = audio_.rings.InputBreaks();
  while (breaksTaken_ != noted) {
    TSampleRings::TInputBreak b;
    // A break no longer kept (this thread is kBreakHistory breaks behind) lies somewhere in the
    // samples not yet taken: the weighting starts anew on them, which is never too late.
    if (audio_.rings.InputBreakAt(breaksTaken_, b) && b.at > upTo) {
      scan.next = b.at;
      break;
    }
    scan.any = true;
    scan.lost += b.lost;
    ++breaksTaken_;
  }
  return scan;
}

void TCalcCore::KeepSamplesBefore(std::uint64_t at) {
  constexpr std::int32_t kBefore = TFilterPrimer::kPastSamples + 2 * TFilterPrimer::kAlignSamples;
  if (at < static_cast<std::uint64_t>(kBefore)) return;
  const std::uint64_t from = at - kBefore;
  before1_.resize(kBefore);
  std::int32_t over = audio_.rings.ReadAt(st_.doTwo || !st_.useSecond ? 1 : 2, from, before1_.data(), kBefore, true);
  if (st_.doTwo) {
    before2_.resize(kBefore);
    over = std::max(over, audio_.rings.ReadAt(2, from, before2_.data(), kBefore, true));
  }
  if (over > 0) {
    before1_.clear();
    before2_.clear();
  }
}

void TCalcCore::RestartFilters() {
  before1_.clear();
  before2_.clear();
  if (hDBFilter1_) hDBFilter1_->clearFilter();
  if (hDBFilter2_) hDBFilter2_->clearFilter();
  fresh1_.End();
  fresh2_.End();
  primePending_ = true;
  primeWaitSinceMs_ = -1;
  filterLive_ = true;
}

void TCalcCore::PrimeFilters(std::int32_t n, std::int32_t guard) {
  // The predicted past runs through the sections with its outputs unused; every sample the input
  // delivered is then weighted and counts.
  fresh1_.Start(*hDBFilter1_, raw1_.data(), n, before1_.data(), static_cast<std::int32_t>(before1_.size()), guard);
  if (st_.doTwo && hDBFilter2_)
    fresh2_.Start(*hDBFilter2_, raw2_.data(), n, before2_.data(), static_cast<std::int32_t>(before2_.size()), guard);
  before1_.clear();
  before2_.clear();
  primePending_ = false;
  primeWaitSinceMs_ = -1;
}

void TCalcCore::ClearWindowsAtBreak() {
  TCalcState& s = st_;
  std::fill(s.PeakArray1.begin(), s.PeakArray1.end(), 0.0);
  std::fill(s.PeakArray2.begin(), s.PeakArray2.end(), 0.0);
  s.peakVal1 = s.peakVal2 = 0;
  s.oldPeakVal = 0;
  std::fill(s.rmsDaten.begin(), s.rmsDaten.end(), 0.0);
  std::fill(s.rmsDatenP.begin(), s.rmsDatenP.end(), 0.0);
  std::fill(s.rmsDatenV.begin(), s.rmsDatenV.end(), 0.0);
  s.rmsSlow = s.rmsFast = s.rmsSlowV = s.rmsPFast = s.rmsPSlow = 0;
  s.zeroRunP = s.zeroRunL = s.zeroRunP2 = s.zeroRunL2 = 0;
}

void TCalcCore::StopWithoutSamples(TTickOutcome& out) {
  {
    TLockGuard lock(audio_.resultsLock);
    TTickOutcome stop;
    limits_->AfterPublishWithoutSamples(clock_.correctedNow(), stop);
    if (stop.closedBlock != 0) out.closedBlock = stop.closedBlock;
    if (stop.newRecordId != 0) out.newRecordId = stop.newRecordId;
  }
  out.stopHandled = true;
  limits_->AfterTick();
}

void TCalcCore::PostOutcome(const TTickOutcome& out) {
  if (out.closedBlock != 0) Post(ccBlock, out.closedBlock, true);
  if (out.newRecordId != 0) Post(ccNewValue, out.newRecordId, true);
  if (out.gapMs > 0) Post(ccInputGap, static_cast<std::intptr_t>(out.gapMs), true);
  // A completed slot only asks for the new values to be shown: the codes ride with the level
  // meter's next repaint instead of waking the main thread once more.
  if (out.slotCompleted) {
    if (out.newLeqMax) PostHeld(ccNewMaxLeq, 0);
    PostHeld(ccValuesChanged, 15);
  }
}

namespace {
// The per-sample work over samples [from, to) of the tick, specialised on the channel count. The
// energy powers (x^2)^(10/F) of the Leq, LeqK and channel-2 Leq signals come precomputed (0 for a
// zero sample, which then adds nothing). Each running sum adds the difference of the new and the
// leaving square, so that only one addition lies on its chain from sample to sample.
template <bool kTwo>
void AccumulateRun(TCalcState& s, const double* P, const double* L, const double* P2, const double* L2,
                   const double* eL, const double* eK, const double* eL2, int from, int to, double c0, double c1) {
  double* pa1 = s.PeakArray1.data();
  double* pa2 = s.PeakArray2.data();
  double* rd = s.rmsDaten.data();
  double* rdV = s.rmsDatenV.data();
  double* rdP = s.rmsDatenP.data();
  int peakIndex = s.peakIndex, peakRemove = s.peakRemove, rmsAdd = s.rmsAdd, rmsRemove = s.rmsRemove;
  double peakVal1 = s.peakVal1, peakVal2 = s.peakVal2, peakMax1 = s.peakMax1, peakMax2 = s.peakMax2;
  double rmsPSlow = s.rmsPSlow, rmsPFast = s.rmsPFast, rmsSlow = s.rmsSlow, rmsFast = s.rmsFast, rmsSlowV = s.rmsSlowV;
  double leqLatch1 = s.leqLatch1, leqLatch2 = s.leqLatch2, leqKLatch1 = s.leqKLatch1;
  constexpr int kPeakMask = kPeakArrayLength - 1;
  for (int i = from; i < to; ++i) {
    const double p2 = P[i] * P[i];
    peakVal1 += p2 - pa1[peakRemove];
    pa1[peakIndex] = p2;
    double v2 = 0;
    if constexpr (kTwo) {
      const double pp = P2[i] * P2[i];
      peakVal2 += pp - pa2[peakRemove];
      pa2[peakIndex] = pp;
      peakMax2 = std::max(peakMax2, peakVal2);
      v2 = L2[i] * L2[i];
    }
    rmsPSlow += p2 - rdP[rmsAdd];
    rmsPFast += p2 - rdP[rmsRemove];
    rdP[rmsAdd] = p2;
    peakIndex = (peakIndex + 1) & kPeakMask;
    peakRemove = (peakRemove + 1) & kPeakMask;
    peakMax1 = std::max(peakMax1, peakVal1);

    const double l2 = L[i] * L[i];
    leqLatch1 += eL[i] * c0;
    rmsSlow += l2 - rd[rmsAdd];
    rmsFast += l2 - rd[rmsRemove];
    rd[rmsAdd] = l2;
    // With one channel the reference window holds zeros from the set-up on and its sum stays 0.
    if constexpr (kTwo) {
      rmsSlowV += v2 - rdV[rmsAdd];
      rdV[rmsAdd] = v2;
    }
    if (++rmsAdd == kRmsArrayLength) rmsAdd = 0;
    if (++rmsRemove == kRmsArrayLength) rmsRemove = 0;

    if constexpr (kTwo) leqLatch2 += eL2[i] * c0;
    leqKLatch1 += eK[i] * c1;
  }
  s.peakIndex = peakIndex;
  s.peakRemove = peakRemove;
  s.rmsAdd = rmsAdd;
  s.rmsRemove = rmsRemove;
  s.peakVal1 = peakVal1;
  s.peakVal2 = peakVal2;
  s.peakMax1 = peakMax1;
  s.peakMax2 = peakMax2;
  s.rmsPSlow = rmsPSlow;
  s.rmsPFast = rmsPFast;
  s.rmsSlow = rmsSlow;
  s.rmsFast = rmsFast;
  s.rmsSlowV = rmsSlowV;
  s.leqLatch1 = leqLatch1;
  s.leqLatch2 = leqLatch2;
  s.leqKLatch1 = leqKLatch1;
}

#if VX_HAVE_AVX2_PATH
struct LaneRunArgs {
  const double *P, *L, *P2, *L2, *eL, *eK, *eL2;
  double c0, c1;
};

// The work of AccumulateRun four samples at a time, with the same results to the last bit: the
// squares, differences and energy terms of four samples are formed side by side (a product, then
// a difference or a sum: no fused multiply-add), then turned so that one vector holds one
// sample's terms of four different sums, and the sums take them one sample after the other.
// Each running sum thus adds the same terms in the same order as AccumulateRun: a sum kept as
// partial sums per position would keep another rounding, and a window whose samples have all
// left would not come back to the baseline's value.
using V = __m256d;

VX_TARGET_AVX2_FMA inline void Transpose(V& r0, V& r1, V& r2, V& r3) {
  const V t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
  const V t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
  r0 = _mm256_permute2f128_pd(t0, t2, 0x20);
  r1 = _mm256_permute2f128_pd(t1, t3, 0x20);
  r2 = _mm256_permute2f128_pd(t0, t2, 0x31);
  r3 = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// The squares leaving a peak window of kShort (1..3) samples: the last ones of the previous four
// (prev) and the first ones of these four (sq); a longer window reads them from its ring.
template <int kShort>
VX_TARGET_AVX2_FMA inline V Leaving(const double* ring, V prev, V sq) {
  if constexpr (kShort == 0) return _mm256_loadu_pd(ring);
  const V mid = _mm256_permute2f128_pd(prev, sq, 0x21);               // prev2 prev3 sq0 sq1
  if constexpr (kShort == 1) return _mm256_shuffle_pd(mid, sq, 0x5);  // prev3 sq0 sq1 sq2
  if constexpr (kShort == 2) return mid;
  return _mm256_shuffle_pd(prev, mid, 0x5);  // prev1 prev2 prev3 sq0
}

// One sample's terms added to the sums side by side (see FourSteps), with the peaks' maxima.
template <bool kTwo>
VX_TARGET_AVX2_FMA inline void SumStep(V& a, V& b, V& c, V& maxA, V& maxB, V ta, V tb, V tc) {
  a = _mm256_add_pd(a, ta);
  b = _mm256_add_pd(b, tb);
  maxA = _mm256_max_pd(maxA, a);
  if constexpr (kTwo) {
    maxB = _mm256_max_pd(maxB, b);
    c = _mm256_add_pd(c, tc);
  }
}

// blocks whole fours from sample i on; no ring index wraps within them, and a short peak window
// finds the four squares before them in its ring.
template <bool kTwo, int kShort>
VX_TARGET_AVX2_FMA void FourSteps(TCalcState& s, const LaneRunArgs& r, int i, int blocks) {
  const V c0 = _mm256_set1_pd(r.c0), c1 = _mm256_set1_pd(r.c1), zero = _mm256_setzero_pd();
  double *pa1 = s.PeakArray1.data() + s.peakIndex, *pr1 = s.PeakArray1.data() + s.peakRemove;
  double *pa2 = s.PeakArray2.data() + s.peakIndex, *pr2 = s.PeakArray2.data() + s.peakRemove;
  double *rdP = s.rmsDatenP.data() + s.rmsAdd, *rd = s.rmsDaten.data() + s.rmsAdd, *rdV = s.rmsDatenV.data() + s.rmsAdd;
  const double *rmP = s.rmsDatenP.data() + s.rmsRemove, *rm = s.rmsDaten.data() + s.rmsRemove;
  V prev1 = zero, prev2 = zero;
  if constexpr (kShort != 0) {
    prev1 = _mm256_loadu_pd(pa1 - 4);
    if constexpr (kTwo) prev2 = _mm256_loadu_pd(pa2 - 4);
  }
  // The sums side by side: a = (peak 1, slow RMS of the peak signal, fast RMS of the peak
  // signal, slow RMS), b = (fast RMS, slot energy, short-term slot energy, peak 2), c = (slow RMS
  // of channel 2, slot energy of channel 2, -, -).
  V a = _mm256_setr_pd(s.peakVal1, s.rmsPSlow, s.rmsPFast, s.rmsSlow);
  V b = _mm256_setr_pd(s.rmsFast, s.leqLatch1, s.leqKLatch1, s.peakVal2);
  V c = _mm256_setr_pd(s.rmsSlowV, s.leqLatch2, 0.0, 0.0);
  V maxA = _mm256_set1_pd(s.peakMax1), maxB = _mm256_set1_pd(s.peakMax2);
  for (int k = 0; k < blocks; ++k, i += 4) {
    const int o = 4 * k;
    const V pv = _mm256_loadu_pd(r.P + i);
    const V p2 = _mm256_mul_pd(pv, pv);
    V a0 = _mm256_sub_pd(p2, Leaving<kShort>(pr1 + o, prev1, p2));
    // A short window takes its leaving squares from the vectors (its ring is written at the end).
    if constexpr (kShort == 0) _mm256_storeu_pd(pa1 + o, p2);
    prev1 = p2;
    V a1 = _mm256_sub_pd(p2, _mm256_loadu_pd(rdP + o));
    V a2 = _mm256_sub_pd(p2, _mm256_loadu_pd(rmP + o));
    _mm256_storeu_pd(rdP + o, p2);
    const V lv = _mm256_loadu_pd(r.L + i);
    const V l2 = _mm256_mul_pd(lv, lv);
    V a3 = _mm256_sub_pd(l2, _mm256_loadu_pd(rd + o));
    V b0 = _mm256_sub_pd(l2, _mm256_loadu_pd(rm + o));
    _mm256_storeu_pd(rd + o, l2);
    V b1 = _mm256_mul_pd(_mm256_loadu_pd(r.eL + i), c0);
    V b2 = _mm256_mul_pd(_mm256_loadu_pd(r.eK + i), c1);
    V b3 = zero, c0t = zero, c1t = zero, c2t = zero, c3t = zero;
    if constexpr (kTwo) {
      const V qv = _mm256_loadu_pd(r.P2 + i);
      const V pp = _mm256_mul_pd(qv, qv);
      b3 = _mm256_sub_pd(pp, Leaving<kShort>(pr2 + o, prev2, pp));
      if constexpr (kShort == 0) _mm256_storeu_pd(pa2 + o, pp);
      prev2 = pp;
      const V w = _mm256_loadu_pd(r.L2 + i);
      const V v2 = _mm256_mul_pd(w, w);
      c0t = _mm256_sub_pd(v2, _mm256_loadu_pd(rdV + o));
      _mm256_storeu_pd(rdV + o, v2);
      c1t = _mm256_mul_pd(_mm256_loadu_pd(r.eL2 + i), c0);
    }
    Transpose(a0, a1, a2, a3);
    Transpose(b0, b1, b2, b3);
    if constexpr (kTwo) Transpose(c0t, c1t, c2t, c3t);
    // Sample by sample: each lane is one running sum.
    SumStep<kTwo>(a, b, c, maxA, maxB, a0, b0, c0t);
    SumStep<kTwo>(a, b, c, maxA, maxB, a1, b1, c1t);
    SumStep<kTwo>(a, b, c, maxA, maxB, a2, b2, c2t);
    SumStep<kTwo>(a, b, c, maxA, maxB, a3, b3, c3t);
  }
  // A short window's ring needs only its last four squares: all that later samples read from it.
  if constexpr (kShort != 0) {
    _mm256_storeu_pd(pa1 + 4 * blocks - 4, prev1);
    if constexpr (kTwo) _mm256_storeu_pd(pa2 + 4 * blocks - 4, prev2);
  }
  alignas(32) double va[4], vb[4], vc[4], ma[4], mb[4];
  _mm256_store_pd(va, a);
  _mm256_store_pd(vb, b);
  _mm256_store_pd(vc, c);
  _mm256_store_pd(ma, maxA);
  _mm256_store_pd(mb, maxB);
  s.peakVal1 = va[0];
  s.rmsPSlow = va[1];
  s.rmsPFast = va[2];
  s.rmsSlow = va[3];
  s.rmsFast = vb[0];
  s.leqLatch1 = vb[1];
  s.leqKLatch1 = vb[2];
  s.peakMax1 = ma[0];
  if constexpr (kTwo) {
    s.peakVal2 = vb[3];
    s.peakMax2 = mb[3];
    s.rmsSlowV = vc[0];
    s.leqLatch2 = vc[1];
  }
  const int n = 4 * blocks;
  s.peakIndex = (s.peakIndex + n) & (kPeakArrayLength - 1);
  s.peakRemove = (s.peakRemove + n) & (kPeakArrayLength - 1);
  s.rmsAdd += n;
  if (s.rmsAdd == kRmsArrayLength) s.rmsAdd = 0;
  s.rmsRemove += n;
  if (s.rmsRemove == kRmsArrayLength) s.rmsRemove = 0;
}

// A stretch is at most one slot (6,000 samples) long, so the squares leaving the RMS windows were
// all written before it. Samples where a ring index wraps within four go through AccumulateRun.
template <bool kTwo>
void AccumulateFours(TCalcState& s, const double* P, const double* L, const double* P2, const double* L2,
                     const double* eL, const double* eK, const double* eL2, int from, int to, double c0, double c1) {
  const LaneRunArgs r{P, L, P2, L2, eL, eK, eL2, c0, c1};
  const int shortPeak = s.peakLength >= 1 && s.peakLength < 4 ? s.peakLength : 0;
  int i = from;
  while (i < to) {
    int blocks = (to - i) / 4;
    blocks = std::min(blocks, (kPeakArrayLength - s.peakIndex) / 4);
    blocks = std::min(blocks, (kPeakArrayLength - s.peakRemove) / 4);
    blocks = std::min(blocks, (kRmsArrayLength - s.rmsAdd) / 4);
    blocks = std::min(blocks, (kRmsArrayLength - s.rmsRemove) / 4);
    if (shortPeak != 0 && s.peakIndex < 4) blocks = 0;
    if (blocks > 0) {
      switch (shortPeak) {
        case 1: FourSteps<kTwo, 1>(s, r, i, blocks); break;
        case 2: FourSteps<kTwo, 2>(s, r, i, blocks); break;
        case 3: FourSteps<kTwo, 3>(s, r, i, blocks); break;
        default: FourSteps<kTwo, 0>(s, r, i, blocks); break;
      }
      i += 4 * blocks;
    } else {
      AccumulateRun<kTwo>(s, P, L, P2, L2, eL, eK, eL2, i, i + 1, c0, c1);
      ++i;
    }
  }
}
#endif
}  // namespace

void TCalcCore::Accumulate(const double* P, const double* L, const double* eL, const double* K, const double* P2,
                           const double* L2, const double* eL2, int n, TTickOutcome& out) {
  TCalcState& s = st_;
  // Energy powers first: independent from sample to sample, so they overlap freely.
  if (eL_.size() < static_cast<size_t>(n)) {
    eL_.resize(n);
    eK_.resize(n);
    eL2_.resize(n);
  }
  power_.PowOfSquares(eL, eL_.data(), n);
  const double* eK = eL_.data();
  if (K != eL) {
    power_.PowOfSquares(K, eK_.data(), n);
    eK = eK_.data();
  }
  if (s.doTwo) power_.PowOfSquares(eL2, eL2_.data(), n);
  auto run = s.doTwo ? &AccumulateRun<true> : &AccumulateRun<false>;
#if VX_HAVE_AVX2_PATH
  if (CpuHasAvx2Fma()) run = s.doTwo ? &AccumulateFours<true> : &AccumulateFours<false>;
#endif
  // The samples run in stretches that end where a 125-ms slot is complete.
  int i = 0;
  while (i < n) {
    const int to = std::min(n, i + (s.leqBuffer - s.leq125Index));
    run(s, P, L, P2, L2, eL_.data(), eK, eL2_.data(), i, to, energyScale0_, energyScale1_);
    s.leq125Index += to - i;
    i = to;
    if (s.leq125Index >= s.leqBuffer) {
      CompleteSlot();
      out.slotCompleted = true;
    }
  }
  ClearSilentWindows(P, L, P2, L2, n);
}

namespace {
// The zero squares in a row at the end of x[0, n), following the run of `before` when all are 0;
// counted up to kRmsArrayLength, the longest window.
int ZeroRunAfter(const double* x, int n, int before) {
  int i = n;
  while (i > 0 && x[i - 1] * x[i - 1] == 0) --i;
  return std::min(i == 0 ? before + n : n - i, kRmsArrayLength);
}
}  // namespace

// Each running sum adds the new square and takes away the leaving one, so that after loud sound
// it keeps the rounding of those additions: a small positive or negative rest, which in digital
// silence would show as a level (or as none) by chance. A window that holds only zero squares
// sums to exactly 0, so its sum is set to that at the end of the tick; every sum otherwise keeps
// its value to the bit.
void TCalcCore::ClearSilentWindows(const double* P, const double* L, const double* P2, const double* L2, int n) {
  TCalcState& s = st_;
  s.zeroRunP = ZeroRunAfter(P, n, s.zeroRunP);
  s.zeroRunL = ZeroRunAfter(L, n, s.zeroRunL);
  if (s.zeroRunP >= s.peakLength) s.peakVal1 = 0;
  if (s.zeroRunP >= s.rmsOffset) s.rmsPFast = 0;
  if (s.zeroRunP >= kRmsArrayLength) s.rmsPSlow = 0;
  if (s.zeroRunL >= s.rmsOffset) s.rmsFast = 0;
  if (s.zeroRunL >= kRmsArrayLength) s.rmsSlow = 0;
  if (!s.doTwo) return;
  s.zeroRunP2 = ZeroRunAfter(P2, n, s.zeroRunP2);
  s.zeroRunL2 = ZeroRunAfter(L2, n, s.zeroRunL2);
  if (s.zeroRunP2 >= s.peakLength) s.peakVal2 = 0;
  if (s.zeroRunL2 >= kRmsArrayLength) s.rmsSlowV = 0;
}

void TCalcCore::CompleteSlot() {
  TCalcState& s = st_;
  s.aLeq1[s.leqIndex] = s.leqLatch1;
  if (s.leqSamples >= 0) {
    s.leqLatch += s.leqLatch1;
  } else {
    s.leqLatch = s.leqLatch - s.aLeq1[s.leqRemove] + s.leqLatch1;
    if (++s.leqRemove > s.maxLeqIndex) s.leqRemove = 0;
  }
  if (s.leqSamplesAktuell < std::abs(s.leqSamples)) ++s.leqSamplesAktuell;
  ++s.leqSamplesTotal;
  if (s.doTwo) s.aLeq2[s.leqIndex] = s.leqLatch2;
  s.aLeqK[s.leqIndex] = s.leqKLatch1;
  s.leqKLatch = s.leqKLatch + s.aLeqK[s.leqIndex] - s.aLeqK[s.leqKRemove];
  if (s.doTwo) s.leqKLatch2 = s.leqKLatch2 + s.leqLatch2 - s.aLeq2[s.leqKRemove];
  if (s.leqKSamplesAktuell < s.leqKSamples) ++s.leqKSamplesAktuell;
  if (++s.leqKRemove > s.maxLeqIndex) s.leqKRemove = 0;
  if (++s.leqIndex > s.maxLeqIndex) {
    s.leqIndex = 0;
    s.leqWrap = true;
  }
  s.leq120Latch += s.leqLatch1;
  if (s.leqFullSamples < 1) {
    s.leqFullLatch = s.leqLatch1;
    s.leqFullSamples = 1;
  } else {
    s.leqFullLatch = s.leqFullLatch / (s.leqFullSamples + 1) * s.leqFullSamples;
    ++s.leqFullSamples;
    s.leqFullLatch += s.leqLatch1 / s.leqFullSamples;
  }
  s.leqLatch1 = s.leqLatch2 = s.leqKLatch1 = 0;
  s.leq125Index = 0;
}

void TCalcCore::Publish(std::int32_t taken, std::uint64_t aged) {
  TCalcState& s = st_;
  TCalcResults& r = res_;
  r.resRmsSlowV = s.rmsSlowV > 0 ? std::sqrt(s.rmsSlowV / kRmsArrayLength) : 0;
  r.resRmsSlow = s.rmsSlow > 0 ? std::sqrt(s.rmsSlow / kRmsArrayLength) : 0;
  r.resRmsPeak = std::max(r.resRmsPeak, r.resRmsSlow);
  r.resRmsFast = s.rmsFast > 0 ? std::sqrt(s.rmsFast / kSlotSamples) : 0;
  r.resRmsPFast = s.rmsPFast > 0 ? std::sqrt(s.rmsPFast / kSlotSamples) : 0;
  // Like every other RMS: a running sum that cancels to zero (or a rounding below it) after a
  // tone is silence, not a reason to keep the last value.
  r.resRmsPSlow = s.rmsPSlow > 0 ? std::sqrt(s.rmsPSlow / kRmsArrayLength) : 0;
  r.resRmsPeakP = std::max(r.resRmsPeakP, r.resRmsPSlow);
  r.resPeak1 = std::max(r.resPeak1, s.peakMax1);
  r.resPeak2 = std::max(r.resPeak2, s.peakMax2);
  // A held peak of the kinds peak and impulse decays by e^(-1/12) per 25 ms of samples (1,200)
  // until a higher one replaces it: the same fall per second whatever the samples per tick.
  // Lost samples of a short loss count as samples of silence.
  if (s.peakLength == 2 || s.peakLength == 1680) {
    const std::int32_t n = taken + static_cast<std::int32_t>(std::min<std::uint64_t>(aged, kRmsArrayLength));
    s.oldPeakVal *= n == kPeakFallSamples ? s.peakFaktorImpulse : s.peakFall.For(n);
    if (s.oldPeakVal > r.resPeak1)
      r.resPeak1 = s.oldPeakVal;
    else
      s.oldPeakVal = r.resPeak1;
  }
  if (s.leqKSamples < 1) {
    r.resLeqK1 = r.resLeqK2 = 0;
  } else {
    r.resLeqK1 = s.leqKLatch / s.leqKSamples;
    r.resLeqK2 = s.leqKLatch2 / s.leqKSamples;
  }
  r.resLeqKCount = s.leqKSamplesAktuell;
  r.resLeq120 = s.leq120Latch / kLeq120Slots;
  if (s.leqFullSamples >= 1) r.resLeqFull = s.leqFullLatch;
  if (s.IsLeqFull) {
    r.resLeq = r.resLeqFull;
    r.resLeqShare = 1.0;
  } else {
    const int len = std::abs(s.leqSamples);
    r.resLeq = len < 1 ? 0 : s.leqLatch / len;
    r.resLeqShare = len < 1 ? 0 : std::fabs(static_cast<double>(s.leqSamplesAktuell) / s.leqSamples);
  }
  r.resLeqCount = s.leqSamplesAktuell;
}

}  // namespace vx
