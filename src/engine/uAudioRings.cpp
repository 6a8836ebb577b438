#include "engine/uAudioRings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/uCpuFeatures.h"
#include "platform/uRound.h"

namespace vx {

TSampleRings::TSampleRings() : ring1_(kSampleRingLength, 0.0), ring2_(kSampleRingLength, 0.0) {}

void TSampleRings::Write(const double* ch1, const double* ch2, std::int32_t n) {
  if (n < 0 || n > kSampleRingLength) throw ERangeError("Sample block longer than the sample ring");
  std::int32_t w = GetWriteIndex();
  const std::int32_t first = std::min(n, kSampleRingLength - w);
  std::copy(ch1, ch1 + first, ring1_.data() + w);
  std::copy(ch1 + first, ch1 + n, ring1_.data());
  if (ch2) {
    std::copy(ch2, ch2 + first, ring2_.data() + w);
    std::copy(ch2 + first, ch2 + n, ring2_.data());
  }
  w += n;
  if (w >= kSampleRingLength) w -= kSampleRingLength;
  PublishWriteIndex(w);
  // The lines the next block of the same length will write, asked for now: the ring is too long
  // to stay in the cache, and the memory fetches them while the readers work instead of when the
  // next block is stored.
  const std::int32_t ahead = std::min(n, kSampleRingLength - w);
  constexpr std::int32_t kLine = 64 / sizeof(double);
  for (std::int32_t i = 0; i < ahead; i += kLine) {
    __builtin_prefetch(ring1_.data() + w + i, 1);
    if (ch2) __builtin_prefetch(ring2_.data() + w + i, 1);
  }
}

void TSampleRings::PublishWriteIndex(std::int32_t index) {
  CheckIndex(index, kSampleRingLength);
  InterlockedExchange(writeIndex_, index);
  wake_.Wake();
}

std::int32_t TSampleRings::NewSampleCount(std::int32_t writeIndex, std::int32_t readPos) {
  std::int32_t n = writeIndex - readPos;
  if (n < 0) n += kSampleRingLength;
  return n;
}

template <class Copy>
void TSampleRings::ReadWith(int ring, std::int32_t r, double* dst, std::int32_t n, Copy copy) const {
  CheckIndex(r, kSampleRingLength);
  if (n < 0 || n > kSampleRingLength) throw ERangeError("Read longer than the sample ring");
  const double* src = ring == 2 ? ring2_.data() : ring1_.data();
  const std::int32_t first = std::min(n, kSampleRingLength - r);
  copy(src + r, first, dst);
  copy(src, n - first, dst + first);
}

void TSampleRings::Read(int ring, std::int32_t r, double* dst, std::int32_t n) const {
  ReadWith(ring, r, dst, n,
           [](const double* from, std::int32_t count, double* to) { std::copy(from, from + count, to); });
}

namespace {
// A copy with every sample that is not a finite number as 0; written once, built for the baseline
// and, where the processor has it, for AVX2 (four samples per step).
[[gnu::always_inline]] inline void CopyFinite(const double* from, std::int32_t count, double* to) {
  constexpr double kMax = std::numeric_limits<double>::max();
  for (std::int32_t i = 0; i < count; ++i) to[i] = std::fabs(from[i]) <= kMax ? from[i] : 0.0;  // false for NaN too
}
void CopyFiniteBase(const double* from, std::int32_t count, double* to) { CopyFinite(from, count, to); }
#if VX_HAVE_AVX2_PATH
VX_TARGET_AVX2_FMA void CopyFiniteAvx2(const double* from, std::int32_t count, double* to) {
  CopyFinite(from, count, to);
}
#endif
}  // namespace

void TSampleRings::ReadFinite(int ring, std::int32_t r, double* dst, std::int32_t n) const {
#if VX_HAVE_AVX2_PATH
  if (CpuHasAvx2Fma()) return ReadWith(ring, r, dst, n, CopyFiniteAvx2);
#endif
  ReadWith(ring, r, dst, n, CopyFiniteBase);
}

TRecordingRing::TRecordingRing() : data_(kRecordingRingLength, 0.0) {}

void TRecordingRing::Append(const double* samples, std::int32_t n) {
  const std::int32_t len = Length();
  if (n < 1 || n >= len) return;
  std::int32_t w = GetWriteIndex();
  const std::int32_t first = std::min(n, len - w);
  std::copy(samples, samples + first, data_.data() + w);
  std::copy(samples + first, samples + n, data_.data());
  w += n;
  if (w >= len) w -= len;
  writeIndex_.exchange(w, std::memory_order_acq_rel);
}

void TAudioShared::InitRecordingRing() {
  auto ring = std::make_shared<TRecordingRing>();
  std::lock_guard<std::mutex> g(recMutex_);
  recRing_ = std::move(ring);
  recVersion_.fetch_add(1, std::memory_order_acq_rel);
}

void TAudioShared::FreeRecordingRing() {
  std::shared_ptr<TRecordingRing> old;
  std::lock_guard<std::mutex> g(recMutex_);
  old.swap(recRing_);
  recVersion_.fetch_add(1, std::memory_order_acq_rel);
}

std::shared_ptr<TRecordingRing> TAudioShared::GetRecordingRing() const {
  std::lock_guard<std::mutex> g(recMutex_);
  return recRing_;
}

TAudioShared& AudioShared() {
  static TAudioShared shared;
  return shared;
}

}  // namespace vx
