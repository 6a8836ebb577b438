#include "engine/uLimitWork.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

#include "platform/uRound.h"

namespace vx {

namespace {

constexpr std::int64_t kMsPerMinute = 60000;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

double EnergyOf(double db) { return db > 0.0 ? std::pow(10.0, db / gLeqFactor) : 0.0; }

}  // namespace

TTickClock TTickClock::At(std::int64_t utcUnixMs, std::int64_t offsetMs) {
  TTickClock c;
  c.utcOffsetMs = CheckedAdd<std::int64_t>(utcUnixMs, offsetMs);
  c.local = UtcToLocalTime(UnixMsToDateTime(utcUnixMs));
  c.corrected = c.local + static_cast<double>(offsetMs) / kMSecsPerDay;
  return c;
}

TTickClock TTickClock::SystemNow(std::int64_t offsetMs) { return At(UtcNowMs(), offsetMs); }

TLimitWork::TLimitWork(TCalcResults& results, TCriticalSection& lock, TEnginePoster poster, TEvent* stopAck)
    : res_(results), lock_(lock), poster_(std::move(poster)), stopAck_(stopAck), utcToLocal_(UtcToLocalTime) {}

// ---------------------------------------------------------------------------------------------
// Set-up

std::int32_t TLimitWork::SetupPeriod(std::int32_t leqSamples, int messDauerMin, const TTickClock& clk) {
  const std::int64_t now = clk.utcOffsetMs;
  Saveblock_.start = utcToLocal_(UnixMsToDateTime(now));
  if (leqSamples > 0) {
    stopZeitMs_ = 0;
    const TDateTime start = Saveblock_.start;
    Saveblock_ = TBlockDaten7{};
    Saveblock_.start = start;
    Saveblock_.id = 1;
    blockStartMs_ = now;
    // Blocks are counted in whole minutes. A period shorter than a minute would give a block
    // length of 0, which cannot advance the block time; such blocks last one minute.
    blockStepMin_ = (leqSamples / 8) / 60;
    if (blockStepMin_ < 1) blockStepMin_ = 1;
    const std::int64_t wholeMinute = now - FloorMod(now, kMsPerMinute);
    const std::int64_t m = FloorMod(FloorDiv(now, kMsPerMinute), 60);
    nextBlockMs_ = wholeMinute + (blockStepMin_ * (m / blockStepMin_ + 1) - m) * kMsPerMinute;
    res_.resNextBlockTime = UnixMsToDateTime(nextBlockMs_);
    Saveblock_.next = utcToLocal_(res_.resNextBlockTime);
    isLeqBlock_ = true;
    poster_.PostIfAllowed(49, 0);
    return 0;
  }
  const std::int32_t len = leqSamples < 0 ? -leqSamples : leqSamples;
  stopZeitMs_ = messDauerMin > 0 ? now + static_cast<std::int64_t>(messDauerMin) * kMsPerMinute : 0;
  isLeqBlock_ = false;
  return 30000 - len + 1;
}

void TLimitWork::SetupThresholds(const ICalcHost& params) {
  double limit[3], warn[3];
  for (int i = 0; i < 3; ++i) {
    limit[i] = params.GetLimitCorrected(i);
    warn[i] = params.GetWarnCorrected(i);
  }
  SetupThresholds(limit, warn, params.GetKorr(2), params.GetPeakSamples());
}

void TLimitWork::SetupThresholds(const double limitCorrected[3], const double warnCorrected[3], double peakOffset,
                                 int peakSamples) {
  leqLimit_ = EnergyOf(limitCorrected[0]);
  leqWarn_ = EnergyOf(warnCorrected[0]);
  leqKLimit_ = EnergyOf(limitCorrected[1]);
  leqKWarn_ = EnergyOf(warnCorrected[1]);

  const double off2 = peakOffset;
  res_.resOffsets[2] = off2;
  const int n = peakSamples;
  if (n < 1) {
    peakLimit_ = 0.9;
    peakWarn_ = 0.8;
    return;
  }
  // The peak values are sums of n squared samples, so every threshold scales with n; a limit at
  // or above full scale falls back to 99 % (80 % for the warning) of a full-scale window.
  const double d = limitCorrected[2] - off2;
  peakLimit_ = (d < 0.0 ? std::pow(10.0, d / 10.0) : 0.99) * n;
  const double dw = warnCorrected[2] - off2;
  peakWarn_ = (dw < 0.0 ? std::pow(10.0, dw / 10.0) : 0.8) * n;
}

void TLimitWork::SetupSave(int saveIntervalSec, const TTickClock& clk) {
  saveIntervalSec_ = saveIntervalSec < 1 ? 1 : saveIntervalSec;
  saveData_.clipCount = 0;
  saveData_.Peak = saveData_.LeqK = saveData_.leq = 0.0;
  res_.resNewValue.clipCount = 0;
  res_.resNewValue.Peak = res_.resNewValue.LeqK = res_.resNewValue.leq = 0.0;
  saveCount_ = 0;
  unsaved_ = false;

  const std::int64_t now = clk.utcOffsetMs;
  const std::int64_t wholeSecond = now - FloorMod(now, 1000);
  const std::int64_t i = saveIntervalSec_;
  if (i < 60) {
    const std::int64_t s = FloorMod(FloorDiv(now, 1000), 60);
    nextSaveMs_ = wholeSecond + (i * (s / i + 1) - s) * 1000;
  } else {
    const std::int64_t wholeMinute = now - FloorMod(now, kMsPerMinute);
    const std::int64_t k = i / 60;
    const std::int64_t m = FloorMod(FloorDiv(now, kMsPerMinute), 60);
    nextSaveMs_ = wholeMinute + (k * (m / k + 1) - m) * kMsPerMinute;
  }
}

void TLimitWork::SetupMaxima(const TTickClock& clk) {
  res_.resMaxPeak = res_.resMaxLeqK = res_.resMaxLeq = 0.0;
  res_.resMaxPeakTime = res_.resMaxLeqKTime = res_.resMaxLeqTime = clk.corrected;
  res_.resBlockPeak = 0.0;
  res_.resBlockPeakTime = -1.0;
  blockCount_ = 0;
}

void TLimitWork::ResetStates() { lastState_[0] = lastState_[1] = lastState_[2] = -1; }

void TLimitWork::DiscardPendingStop() {
  const std::uint64_t req = stopRequested_.load(std::memory_order_acquire);
  {
    std::lock_guard<std::mutex> g(stopMutex_);
    if (stopAcked_ < req) stopAcked_ = req;
  }
  stopCv_.notify_all();
  stopInTick_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Tick

void TLimitWork::KorrTickBegin() {
  // Every start begins fresh sums, also one that finds collecting still on (a measurement
  // restarted without a stop): a repeat never sums onto an aborted attempt.
  if (isK_ && (!isKorr_ || korrFresh_)) {
    korrLA_ = korrLC_ = korrLZ_ = korrLVA_ = korrLVC_ = korrLVZ_ = 0.0;
    korrCount_ = 0;
  }
  korrFresh_ = false;
  isKorr_ = isK_;
  if (isKorr_) {
    kLA_ = korrLA_;
    kLC_ = korrLC_;
    kLZ_ = korrLZ_;
    kLVA_ = korrLVA_;
    kLVC_ = korrLVC_;
    kLVZ_ = korrLVZ_;
    kCount_ = korrCount_;
  }
}

int TLimitWork::StateOf(double value, double limit, double warn) const {
  if (value > limit) return 2;
  if (value > warn) return 1;
  return 0;
}

void TLimitWork::Tick(const TLimitTickIn& in, const TTickClock& clk, TLimitTickOut& out) {
  out = TLimitTickOut{};
  {
    // The newest stop ticket that has not been acknowledged yet is handled by this tick.
    const std::uint64_t req = stopRequested_.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> g(stopMutex_);
    stopInTick_ = req > stopAcked_ ? req : 0;
  }
  const bool stopRec = stopInTick_ != 0;
  // The stop ends the measurement whose planned end was set: until the next set-up no planned
  // stop is asked for, which would reach the next measurement before its set-up.
  if (stopRec) stopZeitMs_ = 0;
  if (!in.samples) {
    // Nothing new to take into the maxima: the stop closes the block and, when samples came
    // since the last record, the record that holds them.
    if (!stopRec) return;
    if (isLeqBlock_) CloseBlock(in, clk, out);
    if (unsaved_) ProduceRecord(clk, out);
    return;
  }
  unsaved_ = true;
  const TDateTime t = clk.corrected;

  // Maxima of the measurement.
  if (res_.resPeak1 > res_.resMaxPeak) {
    res_.resMaxPeak = res_.resPeak1;
    res_.resMaxPeakTime = t;
    poster_.PostIfAllowed(46, 0);
  }
  if (res_.resLeqK1 > res_.resMaxLeqK) {
    res_.resMaxLeqK = res_.resLeqK1;
    res_.resMaxLeqKTime = t;
  }
  if (res_.resLeq > res_.resMaxLeq) {
    res_.resMaxLeq = res_.resLeq;
    res_.resMaxLeqTime = t;
    out.newMaxLeq = true;
  }

  // Maxima of the current block, on the same corrected clock as the measurement's maxima and
  // the blocks' start and end: with a time-server offset in force the window shows them side by
  // side.
  if (res_.resLeq > Saveblock_.leq) {
    Saveblock_.leq = res_.resLeq;
    if (Saveblock_.LeqHighTime < 10.0 && res_.resLeq > leqLimit_) {
      Saveblock_.LeqHighTime = t;
      poster_.Post(54, 2);
    }
  }
  if (res_.resLeqK1 > Saveblock_.leqK) {
    Saveblock_.leqK = res_.resLeqK1;
    Saveblock_.LeqKHighTime = t;
  }
  if (in.peakMax1 > Saveblock_.dBCMax) {
    Saveblock_.dBCMax = in.peakMax1;
    Saveblock_.PeakHighTime = t;
    res_.resBlockPeak = in.peakMax1;
    res_.resBlockPeakTime = Saveblock_.PeakHighTime;
  }

  // Limit states; each change is posted once.
  try {
    const int states[3] = {StateOf(res_.resLeq, leqLimit_, leqWarn_), StateOf(res_.resLeqK1, leqKLimit_, leqKWarn_),
                           StateOf(res_.resPeak1, peakLimit_, peakWarn_)};
    const int codes[3] = {57, 56, 55};
    for (int i = 0; i < 3; ++i) {
      if (states[i] != lastState_[i]) {
        lastState_[i] = states[i];
        poster_.Post(codes[i], states[i]);
      }
    }
  } catch (...) {
    // A failing post must not stop the block and record work below.
  }

  if (isLeqBlock_ && (nextBlockMs_ < clk.utcOffsetMs || stopRec)) CloseBlock(in, clk, out);

  // The record collects the highest values of its interval.
  if (res_.resLeqK1 > saveData_.LeqK) saveData_.LeqK = res_.resLeqK1;
  if (res_.resLeq > saveData_.leq) saveData_.leq = res_.resLeq;
  if (in.peakMax1 > saveData_.Peak) saveData_.Peak = in.peakMax1;

  if (clk.utcOffsetMs >= nextSaveMs_ || stopRec) {
    ProduceRecord(clk, out);
    if (stopZeitMs_ > 0 && clk.utcOffsetMs >= stopZeitMs_) poster_.Post(52, 3);
  }
}

void TLimitWork::CloseBlock(const TLimitTickIn& in, const TTickClock& clk, TLimitTickOut& out) {
  const TDateTime t = clk.corrected;
  blockCount_ = CheckedAdd<std::int32_t>(blockCount_, 1);
  res_.resBlock = Saveblock_;
  res_.resBlock.ende = t;
  res_.resBlock.clipCount = 0;
  // The block's length in slots. Start and end are shown in local time, but across a change of
  // daylight-saving time their local difference is an hour off, which would report a complete
  // block as two thirds missing; the length is therefore taken on the UTC-based clock.
  const double ms = static_cast<double>(clk.utcOffsetMs - blockStartMs_);
  BlockCountSoll_ = Round32(ms / 125.0);
  res_.resBlock.valDif = BlockCountSoll_ - in.leqSamplesAktuell;
  res_.resBlock.id = blockCount_;
  res_.resBlock.remark.Assign(BlockRemark(res_.resBlock.valDif, BlockCountSoll_));

  if (stopInTick_ != 0) return;  // on a stop the block is only published
  Saveblock_.currentCount += 1;
  Saveblock_.start = t;
  blockStartMs_ = clk.utcOffsetMs;
  Saveblock_.dBCMax = 1e-9;
  Saveblock_.leqK = Saveblock_.leq = 0.0;
  Saveblock_.LeqHighTime = Saveblock_.LeqKHighTime = 0.0;
  nextBlockMs_ += static_cast<std::int64_t>(blockStepMin_) * kMsPerMinute;
  res_.resNextBlockTime = UnixMsToDateTime(nextBlockMs_);
  // The new block ends where the one after it starts; without this every block after the first
  // would be stored and shown with the first block's end as its "next".
  Saveblock_.next = utcToLocal_(res_.resNextBlockTime);
  res_.resLeqShare = 0.0;
  res_.resLeq = 0.0;
  res_.resBlockPeak = 0.0;
  res_.resBlockPeakTime = -1.0;
  out.blockRestarted = true;
  out.closedBlock = Saveblock_.currentCount;
}

void TLimitWork::ProduceRecord(const TTickClock& clk, TLimitTickOut& out, std::int64_t stampMs) {
  res_.resNewValue = saveData_;
  // A stop's last record ends at the stop, not at a due time it did not reach (or that passed
  // while no samples came).
  const bool atStop = stopInTick_ != 0 && clk.utcOffsetMs > 0;
  if (stampMs <= 0) stampMs = atStop ? clk.utcOffsetMs : nextSaveMs_;
  res_.resNewValue.TimeStamp = utcToLocal_(UnixMsToDateTime(stampMs));
  const std::int64_t next = nextSaveMs_ + static_cast<std::int64_t>(saveIntervalSec_) * 1000;
  nextSaveMs_ = next - FloorMod(next, 1000);
  saveData_.Peak = saveData_.LeqK = saveData_.leq = 0.0;
  unsaved_ = false;
  saveCount_ = CheckedAdd<std::int32_t>(saveCount_, 1);
  res_.resNewValue.id = saveCount_;
  res_.resNewValue.valDif = 0;
  res_.resNewValue.clipCount = 0;
  if (ring_) ring_->AddValue();
  out.recordId = saveCount_;
}

void TLimitWork::InputGap(std::int64_t startMs, std::int64_t nowMs, TLimitTickOut& out, std::int64_t settleMs) {
  out = TLimitTickOut{};
  const std::int64_t intervalMs = static_cast<std::int64_t>(saveIntervalSec_) * 1000;
  // Records due within settleMs after the gap (while the weighting settles) are left out as those
  // of the gap are, and the next one holds the samples from the gap on.
  const std::int64_t until = nowMs + std::max<std::int64_t>(0, settleMs);
  // The record that holds samples from before the gap ends where they end: one due inside the
  // gap is stamped at its start. Without samples since the last record there is none to write.
  if (unsaved_ && nextSaveMs_ <= until && nextSaveMs_ - intervalMs < startMs)
    ProduceRecord(TTickClock{}, out, nextSaveMs_ > startMs ? startMs : 0);
  while (nextSaveMs_ <= until) {
    const std::int64_t next = nextSaveMs_ + intervalMs;
    nextSaveMs_ = next - FloorMod(next, 1000);
  }
  saveData_.Peak = saveData_.LeqK = saveData_.leq = 0.0;
  unsaved_ = false;
  res_.resGapStart = utcToLocal_(UnixMsToDateTime(startMs));
  res_.resGapMs = nowMs - startMs;
}

void TLimitWork::AfterTick() {
  if (stopInTick_ == 0) return;
  {
    std::lock_guard<std::mutex> g(stopMutex_);
    if (stopAcked_ < stopInTick_) stopAcked_ = stopInTick_;
    // The event answers only when no newer stop came in meanwhile; that one waits for its tick.
    if (stopAck_ && stopRequested_.load(std::memory_order_acquire) == stopAcked_) stopAck_->SetEvent();
  }
  stopInTick_ = 0;
  stopCv_.notify_all();
}

QString TLimitWork::BlockRemark(std::int32_t valDif, std::int32_t soll) {
  if (soll <= 0) return QStringLiteral("---");
  const double share = static_cast<double>(valDif) / soll;
  if (std::fabs(share) <= 0.025) return QStringLiteral("---");
  double pct = share * 100.0;
  // Three significant digits, at most one decimal, ties away from zero.
  QString num;
  const double a = std::fabs(pct);
  if (a < 100.0) {
    pct = std::round(pct * 10.0) / 10.0;
    num = QString::number(pct, 'f', 1);
  } else if (a < 1000.0) {
    num = QString::number(std::round(pct), 'f', 1);
  } else {
    const int e = static_cast<int>(std::floor(std::log10(a)));
    const double mant = std::round(pct / std::pow(10.0, e) * 100.0) / 100.0;
    num = QString::number(mant, 'g', 3) + QLatin1Char('E') + QString::number(e);
  }
  num.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
  QString text = QStringLiteral("Delta: ") + num + QLatin1Char('%');
  return text.left(100);
}

// ---------------------------------------------------------------------------------------------
// Other threads

std::uint64_t TLimitWork::StopIt() {
  std::lock_guard<std::mutex> g(stopMutex_);
  // An acknowledge still standing from an earlier stop must not answer this one.
  if (stopAck_) stopAck_->ResetEvent();
  return stopRequested_.fetch_add(1, std::memory_order_acq_rel) + 1;
}

bool TLimitWork::IsStopping() const {
  const std::uint64_t req = stopRequested_.load(std::memory_order_acquire);
  std::lock_guard<std::mutex> g(stopMutex_);
  return req > stopAcked_;
}

bool TLimitWork::WaitStopAck(std::uint64_t ticket, std::uint32_t timeoutMs) {
  std::unique_lock<std::mutex> l(stopMutex_);
  return stopCv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return stopAcked_ >= ticket; });
}

TDateTime TLimitWork::GetLeqHighTime() {
  TLockGuard g(lock_);
  return Saveblock_.LeqHighTime;
}

void TLimitWork::StartGetKorr() {
  TLockGuard g(lock_);
  isK_ = true;
  korrFresh_ = true;
  // Until the next tick has summed anything, the readers see no values.
  kLA_ = kLC_ = kLZ_ = kLVA_ = kLVC_ = kLVZ_ = 0.0;
  kCount_ = 0;
}

namespace {
void KorrRms(double a, double c, double z, std::int64_t count, double& valA, double& valC, double& valZ) {
  if (count < 1) {
    valA = valC = valZ = 0.0;
    return;
  }
  valA = std::sqrt(a / count);
  valC = std::sqrt(c / count);
  valZ = std::sqrt(z / count);
}
}  // namespace

void TLimitWork::StopGetKorr(double& valA, double& valC, double& valZ) {
  TLockGuard g(lock_);
  isK_ = false;
  KorrRms(kLA_, kLC_, kLZ_, kCount_, valA, valC, valZ);
}

void TLimitWork::GetKorrVgl(double& valA, double& valC, double& valZ) {
  TLockGuard g(lock_);
  KorrRms(kLVA_, kLVC_, kLVZ_, kCount_, valA, valC, valZ);
}

bool TLimitWork::GetKorrVal(double& valA, double& valC, double& valZ) {
  TLockGuard g(lock_);
  KorrRms(kLA_, kLC_, kLZ_, kCount_, valA, valC, valZ);
  return valA > 0.0 && valC > 0.0 && valZ > 0.0;
}

}  // namespace vx
