#include "engine/uAudioRings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/uRound.h"

namespace vx {

TSampleRings::TSampleRings() : ring1_(kSampleRingLength, 0.0), ring2_(kSampleRingLength, 0.0) {}

std::int32_t TSampleRings::BeginWrite(std::int32_t n) {
  if (n < 0 || n > kSampleRingLength) throw ERangeError("Sample block longer than the sample ring");
  // Only the writer changes the counts, so its own relaxed load is the current one.
  const std::uint64_t w = written_.load(std::memory_order_relaxed);
  // The announcement comes before every store of the block, each a release: a reader whose
  // acquire load finds one of these stores finds the announcement too (Overwritten).
  begun_.store(std::max(begun_.load(std::memory_order_relaxed), w + static_cast<std::uint64_t>(n)),
               std::memory_order_relaxed);
  return RingPos(w);
}

void TSampleRings::Write(const double* ch1, const double* ch2, std::int32_t n) {
  const std::int32_t w0 = BeginWrite(n);
  const std::int32_t first = std::min(n, kSampleRingLength - w0);
  double* r1 = ring1_.data();
  double* r2 = ring2_.data();
  for (std::int32_t i = 0; i < first; ++i) StoreSlot(r1 + w0 + i, ch1[i]);
  for (std::int32_t i = first; i < n; ++i) StoreSlot(r1 + i - first, ch1[i]);
  if (ch2) {
    for (std::int32_t i = 0; i < first; ++i) StoreSlot(r2 + w0 + i, ch2[i]);
    for (std::int32_t i = first; i < n; ++i) StoreSlot(r2 + i - first, ch2[i]);
  }
  const std::uint64_t count = written_.load(std::memory_order_relaxed) + static_cast<std::uint64_t>(n);
  written_.store(count, std::memory_order_release);
  wake_.Wake();
  // The lines the next block of the same length will write, asked for now: the ring is too long
  // to stay in the cache, and the memory fetches them while the readers work instead of when the
  // next block is stored.
  const std::int32_t w = RingPos(count);
  const std::int32_t ahead = std::min(n, kSampleRingLength - w);
  constexpr std::int32_t kLine = 64 / sizeof(double);
  for (std::int32_t i = 0; i < ahead; i += kLine) {
    __builtin_prefetch(r1 + w + i, 1);
    if (ch2) __builtin_prefetch(r2 + w + i, 1);
  }
}

void TSampleRings::PublishWriteIndex(std::int32_t index) {
  CheckIndex(index, kSampleRingLength);
  const std::uint64_t w = written_.load(std::memory_order_relaxed);
  std::uint64_t advance = static_cast<std::uint64_t>(NewSampleCount(index, RingPos(w)));
  // A whole ring announced and stored comes back to the same position.
  if (advance == 0 && begun_.load(std::memory_order_relaxed) == w + kSampleRingLength) advance = kSampleRingLength;
  const std::uint64_t count = w + advance;
  if (begun_.load(std::memory_order_relaxed) < count) begun_.store(count, std::memory_order_relaxed);
  written_.store(count, std::memory_order_release);
  wake_.Wake();
}

void TSampleRings::NoteInputBreak(std::uint64_t lost) {
  // Only the writer notes breaks: its relaxed loads are the current values. The slot's number is
  // stored last and loaded first by a reader, each of the slot's fields once more after, so that
  // a reader never takes a slot half rewritten for a later break.
  const std::uint32_t i = breaks_.load(std::memory_order_relaxed);
  TBreakSlot& slot = breakSlots_[i % kBreakHistory];
  slot.number.store(0xFFFFFFFFu, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  slot.at.store(written_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  slot.lost.store(lost, std::memory_order_relaxed);
  slot.number.store(i, std::memory_order_release);
  breaks_.store(i + 1, std::memory_order_release);
}

bool TSampleRings::InputBreakAt(std::uint32_t i, TInputBreak& b) const {
  if (i >= breaks_.load(std::memory_order_acquire)) return false;
  const TBreakSlot& slot = breakSlots_[i % kBreakHistory];
  if (slot.number.load(std::memory_order_acquire) != i) return false;
  b.at = slot.at.load(std::memory_order_relaxed);
  b.lost = slot.lost.load(std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_acquire);
  return slot.number.load(std::memory_order_relaxed) == i;
}

std::int32_t TSampleRings::NewSampleCount(std::int32_t writeIndex, std::int32_t readPos) {
  std::int32_t n = writeIndex - readPos;
  if (n < 0) n += kSampleRingLength;
  return n;
}

std::int32_t TSampleRings::Overwritten(std::uint64_t from, std::int32_t n) const {
  // Loaded after the slots' acquire loads: it is at least every announcement whose stores the
  // copy found.
  const std::uint64_t begun = begun_.load(std::memory_order_relaxed);
  if (begun <= static_cast<std::uint64_t>(kSampleRingLength)) return 0;
  // The first count whose slot the writer has not begun to store again.
  const std::uint64_t whole = begun - kSampleRingLength;
  if (whole <= from || n <= 0) return 0;
  return static_cast<std::int32_t>(std::min<std::uint64_t>(whole - from, static_cast<std::uint64_t>(n)));
}

namespace {
void CopySlots(const double* from, std::int32_t count, double* to) {
  for (std::int32_t i = 0; i < count; ++i) to[i] = TSampleRings::LoadSlot(from + i);
}
// A copy with every sample that is not a finite number as 0.
void CopyFiniteSlots(const double* from, std::int32_t count, double* to) {
  constexpr double kMax = std::numeric_limits<double>::max();
  for (std::int32_t i = 0; i < count; ++i) {
    const double x = TSampleRings::LoadSlot(from + i);
    to[i] = std::fabs(x) <= kMax ? x : 0.0;  // false for NaN too
  }
}
}  // namespace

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
  ReadWith(ring, r, dst, n, CopySlots);
}

void TSampleRings::ReadFinite(int ring, std::int32_t r, double* dst, std::int32_t n) const {
  ReadWith(ring, r, dst, n, CopyFiniteSlots);
}

std::int32_t TSampleRings::ReadAt(int ring, std::uint64_t from, double* dst, std::int32_t n, bool finite) const {
  if (finite)
    ReadWith(ring, RingPos(from), dst, n, CopyFiniteSlots);
  else
    ReadWith(ring, RingPos(from), dst, n, CopySlots);
  return Overwritten(from, n);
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
