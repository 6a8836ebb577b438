#pragma once
// The one way an input path writes the sample rings from its capture loop or callback: converts a
// block of the device's samples to doubles at full scale 1.0, puts the measurement channel into
// ring 1 and, with two microphones, the reference channel into ring 2 at the same positions,
// then publishes the new write index. Real-time safe: no lock, no allocation.
#include <cstdint>

#include "engine/uAudioRings.h"

namespace vx {

// Scales of the integer formats: the largest positive value converts to exactly 1.0.
inline constexpr double kScaleS16 = 1.0 / 32767.0;
inline constexpr double kScaleS32 = 1.0 / 2147483647.0;

class TRingWriter {
 public:
  explicit TRingWriter(TSampleRings& rings) : rings_(rings) {}

  // Set before the capture starts. channelMode 3: measurement and reference microphone, else one
  // microphone. measureLeft: the measurement microphone is on the left (first) channel; with one
  // microphone that channel is taken.
  void Configure(std::int32_t channelMode, bool measureLeft) {
    two_ = channelMode == 3;
    measureLeft_ = measureLeft;
    lossPending_ = false;
    lost_ = 0;
  }
  bool TwoChannels() const { return two_; }

  // The input lost samples (a hole, a dropped backlog, an overrun): frames of them, 0 when not
  // known. The next write notes the break in the rings before its samples, with all the frames
  // lost since the write before it. Called on the writing thread; real-time safe.
  void Lost(std::uint64_t frames) {
    lossPending_ = true;
    lost_ += frames;
  }

  // Interleaved frames of `channels` channels (1 or more; with one channel it is the
  // measurement channel whatever the side). Returns the frames written.
  std::int32_t WriteS16(const std::int16_t* data, std::int32_t frames, std::int32_t channels = 2);
  std::int32_t WriteS32(const std::int32_t* data, std::int32_t frames, std::int32_t channels = 2);
  std::int32_t WriteFloat(const float* data, std::int32_t frames, std::int32_t channels = 2);
  // Planar blocks already at full scale 1.0 (JACK ports): the measurement channel and the
  // reference channel (null: none). Sides are the caller's choice.
  std::int32_t WritePlanar(const float* meas, const float* ref, std::int32_t frames);
  // A block longer than the rings keeps only its last kSampleRingLength frames: the frames
  // before them are skipped and noted as lost. Every write returns the frames written.

 private:
  // Before a block of `frames`: notes a pending loss, and the frames skipped of a block longer
  // than the rings. Returns the frames skipped at the block's start.
  std::int32_t BeforeBlock(std::int32_t frames);
  template <class T>
  std::int32_t WriteInterleaved(const T* data, std::int32_t frames, std::int32_t channels, double scale);

  TSampleRings& rings_;
  bool two_ = false;
  bool measureLeft_ = true;
  bool lossPending_ = false;
  std::uint64_t lost_ = 0;
};

}  // namespace vx
