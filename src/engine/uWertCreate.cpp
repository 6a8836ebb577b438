#include "engine/uWertCreate.h"

#include <cmath>

#include "platform/uRound.h"

namespace vx {

TDateTime UtcMsOffset(std::int64_t utcUnixMs, std::int64_t offsetMs) {
  // The sum stays far inside 64 bits for any clock value and any offset a time server can give;
  // an absurd offset is answered with a range error rather than a wrapped time.
  return UnixMsToDateTime(CheckedAdd<std::int64_t>(utcUnixMs, offsetMs));
}

TDateTime UtcNowOffset(std::int64_t offsetMs) { return UtcMsOffset(UtcNowMs(), offsetMs); }

TDateTime UtcToLocalTime(TDateTime t) { return UtcToLocal(t); }

TWertCreate::TWertCreate(TCalcResults& results, TCriticalSection& lock)
    : res_(results), lock_(lock), aPegel_(kRingSize) {
  ResetWerteCreate();
}

void TWertCreate::ResetWerteCreate() {
  // The requests made before the slots are cleared are answered by this reset.
  const std::uint32_t asked = resetsAsked_.load(std::memory_order_acquire);
  {
    TLockGuard g(lock_);
    readId_.store(0, std::memory_order_release);
    for (auto& slot : aPegel_) slot.id = -1;
  }
  resetsDone_.store(asked, std::memory_order_release);
}

std::uint32_t TWertCreate::AskReset() { return resetsAsked_.fetch_add(1, std::memory_order_acq_rel) + 1; }

bool TWertCreate::ResetDone(std::uint32_t asked) const {
  return static_cast<std::int32_t>(resetsDone_.load(std::memory_order_acquire) - asked) >= 0;
}

int TWertCreate::NewestId() const {
  TLockGuard g(lock_);
  return aPegel_[readId_.load(std::memory_order_acquire)].id;
}

void TWertCreate::AddValue() {
  int next = readId_.load(std::memory_order_relaxed) + 1;
  if (next > aMax_) next = 0;
  aPegel_[next] = res_.resNewValue;
  InterlockedExchange(readId_, next);
}

TSaveIT6 TWertCreate::GetSaveData(int id) const {
  // The lookup and the copy run under the results lock: the calculation thread writes the slots
  // inside it, and after a stall it produces one record per tick, so a slot can be rewritten
  // while a slow reader is still looking for it (and a reset clears every slot).
  TLockGuard g(lock_);
  int slot = -1;
  if (id < 0) {
    slot = readId_.load(std::memory_order_acquire);
  } else {
    for (int i = 0; i <= aMax_; ++i)
      if (aPegel_[i].id == id) slot = i;
  }
  TSaveIT6 out;
  if (slot < 0) {
    out.id = -1;
    out.LeqK = -1.0;
    out.leq = -1.0;
    return out;
  }
  const TSaveIT6& src = aPegel_[slot];
  out.id = src.id;
  out.valDif = src.valDif;
  out.TimeStamp = src.TimeStamp;
  out.clipCount = 0;
  out.Peak = PeakToDb(src.Peak, res_.resPeakLength, res_.resOffsets[2]);
  out.LeqK = LeqToDb(src.LeqK);
  out.leq = LeqToDb(src.leq);
  return out;
}

// The weighting filters' decaying tail after a sound ends reaches levels far below any sound
// (-2000 dB and lower) before it underflows to zero: such a level is read as no level, as digital
// silence is.
namespace {
constexpr double kNoLevelBelowDb = -200.0;
double LevelOrNone(double dB) { return dB < kNoLevelBelowDb ? 0.0 : dB; }
}  // namespace

double TWertCreate::LeqToDb(double energy) { return energy > 0.0 ? LevelOrNone(gLeqFactor * std::log10(energy)) : 0.0; }

double TWertCreate::PeakToDb(double peakSum, int n, double off2) {
  if (peakSum > 0.0 && n > 0) return LevelOrNone(20.0 * std::log10(std::sqrt(peakSum / n)) + off2);
  return 0.0;
}

TEngineSnapshot TWertCreate::Snapshot() const {
  TLockGuard g(lock_);
  const TCalcResults& r = res_;
  const int n = r.resPeakLength;
  const double off2 = r.resOffsets[2];
  TEngineSnapshot s;
  s.rmsSlow = r.resRmsSlow;
  s.rmsFast = r.resRmsFast;
  s.rmsSlowV = r.resRmsSlowV;
  s.rmsPSlow = r.resRmsPSlow;
  s.rmsPFast = r.resRmsPFast;
  s.rmsPeak = r.resRmsPeak;
  s.rmsPeakP = r.resRmsPeakP;
  s.leq = LeqToDb(r.resLeq);
  s.leqShare = r.resLeqShare;
  if (r.resLeq > 1e-6 && r.resLeqShare > 1e-10) s.erwartungLeq = gLeqFactor * std::log10(r.resLeq / r.resLeqShare);
  const double len = r.resLeqLength;
  if (r.resLeq > 0.0 && r.resLeqCount > 0 && r.resLeqK1 > 0.0 && len > 0)
    s.erwartungLeqK = gLeqFactor * std::log10(r.resLeq + r.resLeqK1 * (len - r.resLeqCount) / len);
  s.leqKCount = r.resLeqKCount;
  s.leqK = r.resLeqKCount >= 1 ? LeqToDb(r.resLeqK1) : 0.0;
  s.calLeqK1 = r.resLeqK1;
  s.calLeqK2 = r.resLeqKCount > 0 ? r.resLeqK2 : 0.0;
  s.leq120 = LeqToDb(r.resLeq120);
  s.leqFull = LeqToDb(r.resLeqFull);
  s.maxLeq = LeqToDb(r.resMaxLeq);
  s.maxLeqTime = r.resMaxLeqTime;
  s.maxLeqK = LeqToDb(r.resMaxLeqK);
  s.maxLeqKTime = r.resMaxLeqKTime;
  s.maxPeak = PeakToDb(r.resMaxPeak, n, off2);
  s.maxPeakTime = r.resMaxPeakTime;
  s.block = r.resBlock;
  s.block.dBCMax = PeakToDb(s.block.dBCMax, n, off2);
  s.block.leq = LeqToDb(s.block.leq);
  s.block.leqK = LeqToDb(s.block.leqK);
  s.currentBlockPeak = PeakToDb(r.resBlockPeak, n, off2);
  s.currentBlockPeakTime = r.resBlockPeakTime;
  s.nextBlockTimeUtc = r.resNextBlockTime;
  return s;
}

bool TWertCreate::GetInputGap(TDateTime& startLocal, double& seconds) const {
  TLockGuard g(lock_);
  if (res_.resGapMs <= 0) return false;
  startLocal = res_.resGapStart;
  seconds = static_cast<double>(res_.resGapMs) / 1000.0;
  return true;
}

void TWertCreate::ResetRMSPeak() {
  TLockGuard g(lock_);
  res_.resRmsPeak = 0.0;
}

void TWertCreate::ResetRMSPeakP() {
  TLockGuard g(lock_);
  res_.resRmsPeakP = 0.0;
}

void TWertCreate::GetPeak(double& peak1, double& peak2) {
  TLockGuard g(lock_);
  const int n = res_.resPeakLength;
  if (n < 1) {
    peak1 = 0.0;
    peak2 = 0.0;
  } else {
    peak1 = std::sqrt(res_.resPeak1 / n);
    peak2 = std::sqrt(res_.resPeak2 / n);
  }
  res_.resPeak1 = 0.0;
  res_.resPeak2 = 0.0;
}

}  // namespace vx
