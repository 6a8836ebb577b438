/*
 * Supplies the calculation thread with its parameters and keeps the level cache that the main
 * window shows. Two locks divide the state: srcMutex_ guards the replaceable sources (settings,
 * preset, ring), which are handed out as copies or shared pointers, while levelLock_ guards the
 * cached levels. UpdateLevelValues pulls levels from the ring into the cache, passes each limit
 * distance to CheckAutoRaise and then repaints. Without a ring or settings the getters fall back
 * to neutral values.
 */
#include "mainwindow/uEngineParams.h"

#include <QDebug>

#include <cmath>

#include "platform/uCommandBus.h"
#include "platform/uRound.h"

namespace vx {

// The lock and the offsets are held by reference, so both must outlive this object.
TEngineParams::TEngineParams(TCriticalSection& levelLock, std::function<void(int code, std::intptr_t arg)> postToMain,
                             TLevelOffsets& offsets)
    : levelLock_(levelLock), offsets_(offsets), post_(std::move(postToMain)) {}

void TEngineParams::ReleaseHeldCommands(std::int64_t minAgeMs) {
  // The leading :: is essential: without it the name finds this member and the call recurses. With
  // no held poster, PostCommandHeld posts at once, so there is nothing to release.
  if (postHeld_) ::vx::ReleaseHeldCommands(minAgeMs);
}

void TEngineParams::SetSettings(std::shared_ptr<IEngineSettings> settings) {
  std::lock_guard<std::mutex> g(srcMutex_);
  settings_ = std::move(settings);
}

std::shared_ptr<IEngineSettings> TEngineParams::Settings() const {
  std::lock_guard<std::mutex> g(srcMutex_);
  // Exists() runs while srcMutex_ is held, and that mutex is not recursive, so an implementation
  // must not call back into a method that takes it. The returned shared pointer keeps the source
  // alive even if SetSettings replaces it meanwhile.
  if (settings_ && settings_->Exists()) return settings_;
  return nullptr;
}

void TEngineParams::SetCurrentPreset(const std::array<TPresetMeasurement, 3>& m) {
  std::lock_guard<std::mutex> g(srcMutex_);
  preset_ = m;
}

void TEngineParams::SetCurrentPreset(const TVXPreset& preset) {
  std::array<TPresetMeasurement, 3> m;
  for (int i = 0; i < 3; ++i)
    m[i] = TPresetMeasurement{preset.messungen[i].Filter, preset.messungen[i].Dauer, preset.messungen[i].Status};
  // The array is filled first and swapped in under one lock, so a reader never sees entries of two
  // definitions mixed.
  SetCurrentPreset(m);
}

TPresetMeasurement TEngineParams::PresetMeasurement(int index) const {
  CheckIndex(index, 3);
  std::lock_guard<std::mutex> g(srcMutex_);
  return preset_[index];
}

void TEngineParams::SetValueRing(std::shared_ptr<TWertCreate> ring) {
  {
    std::lock_guard<std::mutex> g(srcMutex_);
    ring_ = std::move(ring);
  }
  lastStoredRecord_.store(0);
}

std::shared_ptr<TWertCreate> TEngineParams::ValueRing() const {
  std::lock_guard<std::mutex> g(srcMutex_);
  return ring_;
}

// ---------------------------------------------------------------------------------------------
// Parameters

double TEngineParams::GetKorr(int index) const { return offsets_.GetKorr(index); }

int TEngineParams::GetPeakSamples() const { return PresetMeasurement(2).Dauer; }

// The period counts in slots of 0.125 s, eight to the second: 10 s gives 80.
int TEngineParams::GetSamplesLeqKurz() const { return CheckedMul<std::int32_t>(PresetMeasurement(1).Dauer, 8); }

int TEngineParams::GetLeqSamples() const {
  const std::int32_t d = PresetMeasurement(0).Dauer;
  // The marker must leave before the multiplication, which would turn it into -16.
  if (d == -2) return -2;  // whole measurement
  return CheckedMul<std::int32_t>(d, 8);
}

int TEngineParams::GetFilter(int modus) const {
  // An unknown index yields 4, the default of TPresetMeasurement::Filter, instead of reaching the
  // index check in PresetMeasurement.
  if (modus < 0 || modus > 2) return 4;
  return PresetMeasurement(modus).Filter;
}

bool TEngineParams::UseSecondIn() const { return useSecondIn_ ? useSecondIn_() : false; }

int TEngineParams::GetSaveIntervalSec() const {
  auto s = Settings();
  return s ? s->GetDrawInterval() : 10;
}

// Without a settings measurement the interval is the same neutral 10 s as for the thread.
int TEngineParams::GetInterval() const { return GetSaveIntervalSec(); }

double TEngineParams::GetLimitCorrected(int mId) const {
  auto s = Settings();
  if (!s) return 0.0;
  switch (mId) {
    case 0: return s->GetRealLeqLimit();
    case 1: return s->GetRealLeqKLimit();
    case 2: return s->GetRealPeakLimit();
    default: return 0.0;
  }
}

double TEngineParams::GetWarnCorrected(int mId) const {
  auto s = Settings();
  if (!s) return 0.0;
  switch (mId) {
    case 0: return s->GetRealLeqWarn();
    case 1: return s->GetRealLeqKWarn();
    case 2: return s->GetRealPeakWarn();
    default: return 0.0;
  }
}

int TEngineParams::GetMessDauerMin() const {
  auto s = Settings();
  return s ? s->GetMessDauer() : 0;
}

void TEngineParams::SetupRejected(const QString& text) {
  if (setupRejected_)
    setupRejected_(text);
  else
    qWarning().noquote() << text;
}

// ---------------------------------------------------------------------------------------------
// Getters

double TEngineParams::GetLEQCal(bool isSecondChannel) {
  auto ring = ValueRing();
  if (!ring) return 0.0;
  return isSecondChannel ? ring->GetCalLeqK2() : ring->GetCalLeqK1();
}

double TEngineParams::GetRMSSlow(bool isSecondChannel) {
  auto ring = ValueRing();
  return ring ? ring->GetRmsSlow(isSecondChannel) : 0.0;
}

double TEngineParams::GetLEQ10V() {
  auto ring = ValueRing();
  return ring ? ring->GetCalLeqK2() : 0.0;
}

double TEngineParams::GetCRef() const { return offsets_.GetCRef(); }

double TEngineParams::GetCPeak() {
  TLockGuard g(levelLock_);
  return cachedPeak1;
}

double TEngineParams::GetCPeakV() {
  TLockGuard g(levelLock_);
  return cachedPeak2;
}

double TEngineParams::GetLEQ10() {
  TLockGuard g(levelLock_);
  return cachedLeqK;
}

// ---------------------------------------------------------------------------------------------
// Cache

void TEngineParams::UpdateLevelValues(bool refresh) {
  if (refresh) {
    // Local shared pointers keep one ring and one settings source for the whole refresh, even if
    // another thread replaces them.
    auto ring = ValueRing();
    auto s = Settings();
    const double leqLimit = s ? s->GetRealLeqLimit() : 0.0;
    const double leqKLimit = s ? s->GetRealLeqKLimit() : 0.0;
    const double peakLimit = s ? s->GetRealPeakLimit() : 0.0;

    {
      TLockGuard g(levelLock_);
      if (ring) {
        ring->GetLeq(cachedLeq, cachedLeqShare, false);
      } else {
        cachedLeq = 0.0;
      }
    }
    // The distance is limit minus level, so it shrinks towards the limit and turns negative above
    // it: 99 - 97.5 = 1.5 dB.
    CheckAutoRaise(leqLimit - cachedLeq, 0);

    if (ring) {
      // The ring hands each peak out once; a read before the engine's next slot finds none. When
      // the main thread falls behind, two refreshes run back to back and the second comes before
      // that slot: while the last slot held sound, a read of no peak at all is no news, and the
      // peaks shown (and the ones the calibration wizard sums) stay, instead of reading silence.
      const TEngineSnapshot last = ring->Snapshot();
      const bool slotHeldSound = last.rmsPFast > 0.0 || last.rmsSlowV > 0.0;
      {
        TLockGuard g(levelLock_);
        double peak1 = 0.0, peak2 = 0.0;
        ring->GetPeak(peak1, peak2);
        // Zeros are accepted only when the last slot was silent too; one channel with a peak is
        // enough to take both values.
        if (peak1 > 0.0 || peak2 > 0.0 || !slotHeldSound) {
          cachedPeak1 = peak1;
          cachedPeak2 = peak2;
        }
      }
      // The held peak is a linear RMS over the peak window; the distance to the limit is
      // taken in dB, with the peak measurement's level offset.
      const double peakDb = cachedPeak1 > 0.0 ? 20.0 * std::log10(cachedPeak1) + GetKorr(2) : 0.0;
      // A held peak of 0.1 with an offset of 120 dB gives -20 + 120 = 100 dB. Zero is mapped to 0
      // dB beforehand, as its logarithm would be minus infinity.
      CheckAutoRaise(peakLimit - peakDb, 2);
    }

    {
      TLockGuard g(levelLock_);
      int count = 0;
      if (ring)
        ring->GetLeqk(cachedLeqK, count);
      else
        cachedLeqK = 0.0;
    }
    CheckAutoRaise(leqKLimit - cachedLeqK, 1);

    if (ring) {
      int count = 0;
      ring->GetLeqk(cachedLeqK, count);
      // Whole seconds, rounded down: 20 slots * 0.125 = 2.5 gives 2.
      cachedLeqKSeconds = static_cast<std::int32_t>(Trunc(count * 0.125));
      cachedLeq120 = ring->GetLeq120();
      cachedLeqFull = ring->GetLeqFull();
    } else {
      cachedLeqK = 0.0;
      cachedLeqKSeconds = 0;
      cachedLeq120 = 0.0;
      cachedLeqFull = 0.0;
    }

    // The bar is redrawn only when its whole percent changes: 0.561 and 0.567 both give 56. The
    // initial -1 lets a first share of 0 count as a change.
    const std::int32_t p = static_cast<std::int32_t>(Trunc(cachedLeqShare * 100.0));
    isUpdateLeqBar = p != lastLeqBarVal;
    if (isUpdateLeqBar) lastLeqBarVal = p;
  }
  if (repaint_) repaint_();
  // The flag is valid only during the repaint callback above, so a display has to read it there.
  isUpdateLeqBar = false;
}

void TEngineParams::CheckAutoRaise(double distance, int mId) {
  CheckIndex(mId, 3);
  if (PresetMeasurement(mId).Status != 2) return;
  const std::uint32_t mask = 1u << mId;
  // The comparison is strict: with an aeLimit_ of 3 and a limit of 99, a level of 96 does not
  // raise the window but 96.5 does. A stopped measurement takes the other branch and clears the
  // bit, so the next one can raise again.
  if (GetMessungLaeuft() && distance < aeLimit_.load()) {
    // Every measurement near its limit keeps its bit, so the window comes forward once and
    // again only after all of them have moved away.
    if (limitOverLatch == 0 && post_) post_(4, 0);
    limitOverLatch |= mask;
  } else {
    limitOverLatch &= ~mask;
  }
}

void TEngineParams::TakeMaxPeak() {
  if (!GetMessungLaeuft()) return;
  auto ring = ValueRing();
  if (!ring) return;
  // One snapshot supplies both fields, so the time belongs to the peak it is stored with.
  const TEngineSnapshot snap = ring->Snapshot();
  maxPeak = snap.maxPeak;
  maxPeakTime = snap.maxPeakTime;
}

void TEngineParams::TakeMaxLeq() {
  if (!GetMessungLaeuft()) return;
  auto ring = ValueRing();
  if (!ring) return;
  // Each maximum with its own time, both from one tick.
  const TEngineSnapshot snap = ring->Snapshot();
  cachedMaxLeqTime = snap.maxLeqTime;
  cachedMaxLeq = snap.maxLeq;
  cachedMaxLeqKTime = snap.maxLeqKTime;
  cachedMaxLeqK = snap.maxLeqK;
  // Posted last, so that the cache already holds the new maxima when code 11 is handled.
  if (post_) post_(11, 0);
}

void TEngineParams::ResetLeqValues() {
  TLockGuard g(levelLock_);
  maxPeak = 0.0;
  oldIMax = 0.0;
  cachedLeqK = 0.0;
  cachedMaxLeq = 0.0;
  cachedMaxLeqK = 0.0;
}

void TEngineParams::ClearLiveLevels() {
  TLockGuard g(levelLock_);
  cachedLeqK = 0.0;
  cachedLeqKSeconds = 0;
  cachedPeak1 = cachedPeak2 = 0.0;
  // While a measurement runs, its overall Leq values stay on display although the input has
  // stopped; the lock is released on this return as well.
  if (GetMessungLaeuft()) return;
  cachedLeq = cachedLeqShare = 0.0;
  cachedLeq120 = cachedLeqFull = 0.0;
}

void TEngineParams::ResetFindPeakMax(bool isFindPeak) {
  if (!isFindPeak) return;
  auto ring = ValueRing();
  if (!ring) return;
  ring->ResetRMSPeak();
  ring->ResetRMSPeakP();
}

}  // namespace vx
