/*
 * Builds a looping noise table and plays it out as interleaved stereo blocks. The table and its
 * play position live in TAudioShared: building happens under csPink, while the block fill takes no
 * lock itself and resumes wherever the last block stopped. An output path obtains its gain first
 * and then passes it to the fill for its sample format.
 */
#include "audio/uTestSignal.h"

#include <cmath>
#include <mutex>

#include "engine/uBiQuad.h"

namespace vx {

void MakePinkNoise(std::vector<double>& table, bool doubled) {
  const std::int64_t last = static_cast<std::int64_t>(table.size()) - 1;
  TNoiseRandom rnd(kPinkNoiseSeed);
  double s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0;
  double m = 0;
  // The negative indices let the six filter states, which start at zero, settle before anything is
  // stored.
  for (std::int64_t i = -200; i <= last; ++i) {
    const double w = 2.0 * rnd.Next() - 1.0;
    s1 = 0.997 * s1 + 0.029591 * w;
    s2 = 0.987 * s2 + 0.032534 * w;
    s3 = 0.95 * s3 + 0.048056 * w;
    s4 = 0.85 * s4 + 0.090579 * w;
    s5 = 0.62 * s5 + 0.10899 * w;
    s6 = 0.25 * s6 + 0.255784 * w;
    if (i < 0) continue;
    const double value = s1 + s2 + s3 + s4 + s5 + s6;
    table[static_cast<std::size_t>(i)] = value;
    // The extra step skips the copied slot: the value made at i = 0 fills slots 0 and 1, and the
    // next one is made at i = 2.
    if (doubled && i + 1 <= last) {
      ++i;
      table[static_cast<std::size_t>(i)] = value;
    }
    m = std::max(m, std::fabs(table[static_cast<std::size_t>(i)]));
  }
  if (doubled && last >= 0) {
    uBiQuad::TBiQuad bq;
    const TParam p = bq.SetBiquad(bqLowPass, 0.25, 1.0, 0.0);
    bq.DoBiQuad(table.data(), static_cast<int>(last), p);
  }
  // An empty table leaves m at 0, so nothing is divided.
  if (m > 0) {
    for (double& v : table) v /= m;
  }
}

void MakeNoiseBuffer(TAudioShared& audio, bool doubled) {
  TLockGuard g(audio.csPink);
  audio.tadTable.assign(doubled ? kTestSignalLengthDoubled : kTestSignalLength, 0.0);
  MakePinkNoise(audio.tadTable, doubled);
  audio.tadPlayPos.store(0);
}

void FitNoiseBuffer(TAudioShared& audio, bool doubled) {
  {
    TLockGuard g(audio.csPink);
    const std::size_t want = static_cast<std::size_t>(doubled ? kTestSignalLengthDoubled : kTestSignalLength);
    // The lock ends with this block because MakeNoiseBuffer takes csPink itself.
    if (audio.tadTable.size() == want) return;
  }
  MakeNoiseBuffer(audio, doubled);
}

double TakeOutputGain(TAudioShared& audio, double previous) {
  // Off wins over a busy lock, so a previous gain can't keep sounding.
  if (!audio.outputOn.load(std::memory_order_acquire)) return 0.0;
  std::unique_lock<TCriticalSection> l(audio.outputGainLock, std::try_to_lock);
  if (!l.owns_lock()) return previous;
  return audio.outputGain;
}

namespace {

// Nothing clamps the product, so gain times table value must stay within -1 to 1. For 16 bits,
// gain 0.5 and value 1.0 give 16383.5, stored as 16384.
template <class T>
void Fill(TAudioShared& audio, double gain, double fullScale, T* out, std::int32_t frames) {
  const std::vector<double>& tad = audio.tadTable;
  const std::int32_t len = static_cast<std::int32_t>(tad.size());
  if (len == 0) {
    for (std::int32_t i = 0; i < 2 * frames; ++i) out[i] = 0;
    return;
  }
  const double g = gain * fullScale;
  std::int32_t pos = audio.tadPlayPos.load(std::memory_order_relaxed);
  if (pos < 0 || pos >= len) pos = 0;
  for (std::int32_t i = 0; i < frames; ++i) {
    // Round half to even, as the table values times the gain rarely tie.
    const T v = static_cast<T>(std::nearbyint(g * tad[static_cast<std::size_t>(pos)]));
    out[2 * i] = v;
    out[2 * i + 1] = v;
    if (++pos == len) pos = 0;
  }
  audio.tadPlayPos.store(pos, std::memory_order_relaxed);
}

}  // namespace

void FillTestSignalS16(TAudioShared& audio, double gain, std::int16_t* out, std::int32_t frames) {
  Fill(audio, gain, 32767.0, out, frames);
}

void FillTestSignalS32(TAudioShared& audio, double gain, std::int32_t* out, std::int32_t frames) {
  Fill(audio, gain, 2147483647.0, out, frames);
}

}  // namespace vx
