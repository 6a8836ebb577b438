#pragma once
// The pink-noise test signal: the table computed once from a fixed seed, and the block fill that
// every output path uses to play it, scaled by the output gain, silent while the output is off.
#include <cstdint>
#include <vector>

#include "engine/uAudioRings.h"

namespace vx {

inline constexpr std::uint32_t kPinkNoiseSeed = 38745;
inline constexpr std::int32_t kTestSignalLength = 192000;         // 4 s at 48 kHz
inline constexpr std::int32_t kTestSignalLengthDoubled = 384000;  // 4 s at 96 kHz

// The 32-bit linear congruential generator of the noise: seed = seed * 134775813 + 1,
// returning seed / 2^32 in [0, 1).
class TNoiseRandom {
 public:
  explicit TNoiseRandom(std::uint32_t seed) : seed_(seed) {}
  double Next() {
    seed_ = seed_ * 134775813u + 1u;
    return static_cast<double>(seed_) / 4294967296.0;
  }

 private:
  std::uint32_t seed_;
};

// Fills the whole table (its size set before) with pink noise: white noise through six one-pole
// sections, the first 200 values discarded, normalised so that the largest magnitude is 1.0.
// doubled: each value is stored twice (96 kHz) and the table is low-pass filtered as a loop.
void MakePinkNoise(std::vector<double>& table, bool doubled);

// Under csPink: sizes the table (192,000 values, or 384,000 when doubled), fills it and sets the
// play position to 0. doubled: the input mode is ASIO and its 96 kHz option is on.
void MakeNoiseBuffer(TAudioShared& audio, bool doubled);

// Makes the table fit the output rate: rebuilt (as MakeNoiseBuffer) when it is empty or its
// doubling differs from doubled. Every input start calls it, so that no path plays the table made
// for the other rate (at half or twice the pitch).
void FitNoiseBuffer(TAudioShared& audio, bool doubled);

// The gain an output path plays with: the output gain when the output is on, else 0. Taken with a
// try-lock of the output-gain lock so that an output loop never waits for the main thread; when
// the lock is busy the previous gain stays.
double TakeOutputGain(TAudioShared& audio, double previous);

// Fills frames stereo frames (left = right) from the table at the play position, advancing it and
// wrapping at the table's end: Round(gain * fullScale * table value), fullScale 32,767 for
// 16-bit and 2,147,483,647 for 32-bit samples. An empty table gives silence.
void FillTestSignalS16(TAudioShared& audio, double gain, std::int16_t* out, std::int32_t frames);
void FillTestSignalS32(TAudioShared& audio, double gain, std::int32_t* out, std::int32_t frames);

}  // namespace vx
