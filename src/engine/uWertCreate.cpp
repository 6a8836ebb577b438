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
  TLockGuard g(lock_);
  readId_.store(0, std::memory_order_release);
  for (auto& slot : aPegel_) slot.id = -1;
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

double TWertCreate::LeqToDb(double energy) {
  return energy > 0.0 ? gLeqFactor * std::log10(energy) : 0.0;
}

double TWertCreate::PeakToDb(double peakSum, int n, double off2) {
  if (peakSum > 0.0 && n > 0) return 20.0 * std::log10(std::sqrt(peakSum / n)) + off2;
  return 0.0;
}

void TWertCreate::GetRMS(double& rmsS, double& rmsF) {
  TLockGuard g(lock_);
  rmsS = res_.resRmsSlow;
  rmsF = res_.resRmsFast;
}

void TWertCreate::GetRMSP(double& rmsS, double& rmsF) {
  TLockGuard g(lock_);
  rmsS = res_.resRmsPSlow;
  rmsF = res_.resRmsPFast;
}

double TWertCreate::GetRmsSlow(bool isSecondChannel) {
  TLockGuard g(lock_);
  return isSecondChannel ? res_.resRmsSlowV : res_.resRmsSlow;
}

void TWertCreate::ResetRMSPeak() {
  TLockGuard g(lock_);
  res_.resRmsPeak = 0.0;
}

void TWertCreate::ResetRMSPeakP() {
  TLockGuard g(lock_);
  res_.resRmsPeakP = 0.0;
}

double TWertCreate::GetRMSPeak() {
  TLockGuard g(lock_);
  return res_.resRmsPeak;
}

double TWertCreate::GetRMSPeakP() {
  TLockGuard g(lock_);
  return res_.resRmsPeakP;
}

double TWertCreate::GetMaxLeq() {
  TLockGuard g(lock_);
  return LeqToDb(res_.resMaxLeq);
}

TDateTime TWertCreate::GetMaxLeqTime() {
  TLockGuard g(lock_);
  return res_.resMaxLeqTime;
}

double TWertCreate::GetMaxLeqK() {
  TLockGuard g(lock_);
  return LeqToDb(res_.resMaxLeqK);
}

TDateTime TWertCreate::GetMaxLeqKTime() {
  TLockGuard g(lock_);
  return res_.resMaxLeqKTime;
}

double TWertCreate::GetMaxPeak() {
  TLockGuard g(lock_);
  return PeakToDb(res_.resMaxPeak, res_.resPeakLength, res_.resOffsets[2]);
}

TDateTime TWertCreate::GetMaxPeakTime() {
  TLockGuard g(lock_);
  return res_.resMaxPeakTime;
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

double TWertCreate::GetCalLeqK1() {
  TLockGuard g(lock_);
  return res_.resLeqK1;
}

double TWertCreate::GetCalLeqK2() {
  TLockGuard g(lock_);
  return res_.resLeqKCount > 0 ? res_.resLeqK2 : 0.0;
}

void TWertCreate::GetLeqk(double& leqk, int& leqkCount) {
  TLockGuard g(lock_);
  leqkCount = res_.resLeqKCount;
  leqk = res_.resLeqKCount >= 1 ? LeqToDb(res_.resLeqK1) : 0.0;
}

double TWertCreate::GetLeq120() {
  TLockGuard g(lock_);
  return LeqToDb(res_.resLeq120);
}

double TWertCreate::GetLeqFull() {
  TLockGuard g(lock_);
  return LeqToDb(res_.resLeqFull);
}

void TWertCreate::GetLeq(double& leqValue, double& leqFactor, bool /*resetIt*/) {
  TLockGuard g(lock_);
  leqValue = LeqToDb(res_.resLeq);
  leqFactor = res_.resLeqShare;
}

double TWertCreate::GetErwartungLeq() {
  TLockGuard g(lock_);
  if (res_.resLeq > 1e-6 && res_.resLeqShare > 1e-10)
    return gLeqFactor * std::log10(res_.resLeq / res_.resLeqShare);
  return 0.0;
}

double TWertCreate::GetErwartungLeqK() {
  TLockGuard g(lock_);
  const double len = res_.resLeqLength;
  if (res_.resLeq > 0.0 && res_.resLeqCount > 0 && res_.resLeqK1 > 0.0 && len > 0)
    return gLeqFactor *
           std::log10(res_.resLeq + res_.resLeqK1 * (len - res_.resLeqCount) / len);
  return 0.0;
}

TBlockDaten7 TWertCreate::GetBlockData() {
  TLockGuard g(lock_);
  TBlockDaten7 b = res_.resBlock;
  b.dBCMax = PeakToDb(b.dBCMax, res_.resPeakLength, res_.resOffsets[2]);
  b.leq = LeqToDb(b.leq);
  b.leqK = LeqToDb(b.leqK);
  return b;
}

TDateTime TWertCreate::GetBlockStart() {
  TLockGuard g(lock_);
  return res_.resBlock.start;
}

double TWertCreate::GetCurrentBlockPeak() {
  TLockGuard g(lock_);
  return PeakToDb(res_.resBlockPeak, res_.resPeakLength, res_.resOffsets[2]);
}

TDateTime TWertCreate::GetCurrentBlockPeakTime() {
  TLockGuard g(lock_);
  return res_.resBlockPeakTime;
}

TDateTime TWertCreate::GetNextBlockTimeUTC() {
  TLockGuard g(lock_);
  return res_.resNextBlockTime;
}

TDateTime TWertCreate::GetNextBlockTimeLocal() { return UtcToLocalTime(GetNextBlockTimeUTC()); }

}  // namespace vx
