#pragma once
// The pink-noise test signal: a table computed once from a fixed seed, so that every run plays
// the same signal, and rebuilt whenever the rate of the output changes (each value twice, low-
// pass filtered, for 96,000 samples/s).
#include <cstdint>
#include <vector>

#include "engine/uAudioRings.h"

namespace vx {

constexpr std::int32_t kNoiseTableLength48k = 192000;   // 4 s at 48,000 samples/s
constexpr std::int32_t kNoiseTableLength96k = 384000;   // 4 s at 96,000 samples/s

// Fills the whole table (its size set before): pink noise normalised to a largest magnitude of
// 1.0; with doubled each value is stored twice and the table low-pass filtered at a quarter of the
// rate.
void MakePinkNoise(std::vector<double>& table, bool doubled);

// Under csPink: sizes the test-signal table for the output rate (192,000 values, or 384,000 when
// doubled), fills it and sets the play position to 0.
void MakeNoiseBuffer(TAudioShared& shared, bool doubled);

// The table in use is the one for the rate: true when it holds the values for 96,000 samples/s.
bool NoiseBufferIsDoubled(const TAudioShared& shared);

}  // namespace vx
