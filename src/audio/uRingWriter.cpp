/*
 * Copies capture blocks into the sample rings. The integer and float writers share
 * WriteInterleaved, while WritePlanar has its own loop. Both let BeforeBlock report losses first,
 * then call BeginWrite, store slot by slot and publish the new index last.
 */
#include "audio/uRingWriter.h"

namespace vx {

// Merges both kinds of loss into one break: with 100 lost frames pending and a block 50 frames
// longer than the ring, it notes 150 and returns 50.
std::int32_t TRingWriter::BeforeBlock(std::int32_t frames) {
  const std::int32_t skip = frames > kSampleRingLength ? frames - kSampleRingLength : 0;
  if (skip > 0) Lost(static_cast<std::uint64_t>(skip));
  if (lossPending_) {
    rings_.NoteInputBreak(lost_);
    lossPending_ = false;
    lost_ = 0;
  }
  return skip;
}

template <class T>
std::int32_t TRingWriter::WriteInterleaved(const T* data, std::int32_t frames, std::int32_t channels, double scale) {
  if (!data || frames <= 0 || channels <= 0) return 0;
  const std::int32_t skip = BeforeBlock(frames);
  data += static_cast<std::ptrdiff_t>(skip) * channels;
  frames -= skip;
  double* r1 = rings_.Ring1();
  double* r2 = rings_.Ring2();
  // The measurement channel's offset within a frame and the reference channel's.
  const int mOff = channels == 1 ? 0 : (measureLeft_ ? 0 : 1);
  // A mono block gives both offsets 0, so with two_ set both rings receive the same samples.
  const int rOff = channels == 1 ? 0 : (measureLeft_ ? 1 : 0);
  std::int32_t w = rings_.BeginWrite(frames);
  if (two_) {
    for (std::int32_t i = 0; i < frames; ++i) {
      const T* f = data + static_cast<std::ptrdiff_t>(i) * channels;
      TSampleRings::StoreSlot(r1 + w, static_cast<double>(f[mOff]) * scale);
      TSampleRings::StoreSlot(r2 + w, static_cast<double>(f[rOff]) * scale);
      if (++w == kSampleRingLength) w = 0;
    }
  } else {
    for (std::int32_t i = 0; i < frames; ++i) {
      TSampleRings::StoreSlot(r1 + w,
                              static_cast<double>(data[static_cast<std::ptrdiff_t>(i) * channels + mOff]) * scale);
      if (++w == kSampleRingLength) w = 0;
    }
  }
  // Published once, after the loop, so a reader that goes by the index does not take in slots
  // still being filled.
  rings_.PublishWriteIndex(w);
  return frames;
}

// 32767 becomes 1.0, but -32768 lands just beyond -1.0 (about -1.00003), as nothing here clips.
std::int32_t TRingWriter::WriteS16(const std::int16_t* data, std::int32_t frames, std::int32_t channels) {
  return WriteInterleaved(data, frames, channels, kScaleS16);
}

std::int32_t TRingWriter::WriteS32(const std::int32_t* data, std::int32_t frames, std::int32_t channels) {
  return WriteInterleaved(data, frames, channels, kScaleS32);
}

std::int32_t TRingWriter::WriteFloat(const float* data, std::int32_t frames, std::int32_t channels) {
  return WriteInterleaved(data, frames, channels, 1.0);
}

std::int32_t TRingWriter::WritePlanar(const float* meas, const float* ref, std::int32_t frames) {
  if (!meas || frames <= 0) return 0;
  const std::int32_t skip = BeforeBlock(frames);
  meas += skip;
  if (ref) ref += skip;
  frames -= skip;
  double* r1 = rings_.Ring1();
  double* r2 = rings_.Ring2();
  std::int32_t w = rings_.BeginWrite(frames);
  // Without ref, ring 2 keeps its old values at these positions, even when two_ is set.
  const bool two = two_ && ref;
  for (std::int32_t i = 0; i < frames; ++i) {
    TSampleRings::StoreSlot(r1 + w, meas[i]);
    if (two) TSampleRings::StoreSlot(r2 + w, ref[i]);
    if (++w == kSampleRingLength) w = 0;
  }
  rings_.PublishWriteIndex(w);
  return frames;
}

}  // namespace vx
