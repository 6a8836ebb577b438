// Capture packets of the PulseAudio path into the rings: holes are counted and never measured,
// 16-bit and 32-bit samples at the full scales of their formats, channels assigned by the side.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "audio/uRingWriter.h"
#include "audio/uWasIn.h"
#include "engine/uAudioRings.h"

using namespace vx;

TEST(WasPackets, HolesAreDroppedAndCounted) {
  auto rings = std::make_unique<TSampleRings>();
  TRingWriter writer(*rings);
  writer.Configure(1, true);
  std::atomic<std::uint64_t> holes{0};
  const std::int16_t pcm[4] = {32767, 1, -32767, 2};
  // Each hole is a break of the input, noted before the samples after it with the frames lost;
  // holes in a row are one break.
  struct Case {
    const void* data;
    std::size_t bytes;
    std::int32_t bits, channels;
    std::int32_t written;
    std::uint64_t holes;
    std::int32_t index;
    std::uint32_t breaks;
    TSampleRings::TInputBreak last;
  } cases[] = {
      {nullptr, 4096, 16, 2, 0, 1024, 0, 0, {}},  // a hole of 1024 stereo frames: nothing written
      {pcm, 8, 16, 2, 2, 1024, 2, 1, {0, 1024}},
      {nullptr, 960, 32, 1, 0, 1024 + 240, 2, 1, {0, 1024}},
      {nullptr, 480, 32, 1, 0, 1024 + 360, 2, 1, {0, 1024}},
      {pcm, 8, 16, 1, 4, 1024 + 360, 6, 2, {2, 360}},
      {pcm, 8, 16, 1, 4, 1024 + 360, 10, 2, {2, 360}},  // no break of its own
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WasWritePacket(writer, c.data, c.bytes, c.bits, c.channels, holes), c.written);
    EXPECT_EQ(holes.load(), c.holes);
    EXPECT_EQ(rings->GetWriteIndex(), c.index);
    ASSERT_EQ(rings->InputBreaks(), c.breaks);
    if (c.breaks > 0) {
      TSampleRings::TInputBreak b;
      ASSERT_TRUE(rings->InputBreakAt(c.breaks - 1, b));
      EXPECT_EQ(b.at, c.last.at);
      EXPECT_EQ(b.lost, c.last.lost);
    }
  }
  EXPECT_DOUBLE_EQ(rings->Ring1()[0], 1.0);
  EXPECT_DOUBLE_EQ(rings->Ring1()[1], -1.0);
  EXPECT_DOUBLE_EQ(rings->Ring1()[3], 1.0 / 32767.0);
}

TEST(WasPackets, ABlockLongerThanTheRingsKeepsItsLastFramesAfterABreak) {
  // Frame k holds the value k (mono 32-bit): what the rings keep tells which frames were skipped.
  auto rings = std::make_unique<TSampleRings>();
  TRingWriter writer(*rings);
  writer.Configure(1, true);
  const std::int32_t frames = kSampleRingLength + 100;
  std::vector<std::int32_t> pcm(static_cast<std::size_t>(frames));
  for (std::int32_t k = 0; k < frames; ++k) pcm[static_cast<std::size_t>(k)] = k;
  std::atomic<std::uint64_t> holes{0};
  EXPECT_EQ(WasWritePacket(writer, pcm.data(), pcm.size() * 4, 32, 1, holes), kSampleRingLength);
  ASSERT_EQ(rings->InputBreaks(), 1u);
  TSampleRings::TInputBreak b;
  ASSERT_TRUE(rings->InputBreakAt(0, b));
  EXPECT_EQ(b.at, 0u);
  EXPECT_EQ(b.lost, 100u);
  EXPECT_EQ(rings->GetWriteCount(), static_cast<std::uint64_t>(kSampleRingLength));
  EXPECT_DOUBLE_EQ(rings->Ring1()[0], 100 * kScaleS32);
  EXPECT_DOUBLE_EQ(rings->Ring1()[kSampleRingLength - 1], (frames - 1) * kScaleS32);
}

TEST(WasPackets, ThirtyTwoBitSamplesAndTheSides) {
  // 24-bit devices are read as 32-bit samples: the most negative 24-bit value (bytes 00 00 80)
  // arrives as 0x80000000 and reads -1.0000000004656613.
  const std::int32_t pcm[4] = {INT32_MIN, 1073741824, 2147483647, -1073741824};
  struct Case {
    int channelMode;
    bool measureLeft;
    double r1a, r1b, r2a;
  } cases[] = {
      {1, true, -1.0000000004656613, 1.0, 0},
      {1, false, 1073741824 / 2147483647.0, -1073741824 / 2147483647.0, 0},
      {3, true, -1.0000000004656613, 1.0, 1073741824 / 2147483647.0},
      {3, false, 1073741824 / 2147483647.0, -1073741824 / 2147483647.0, -1.0000000004656613},
  };
  for (const auto& c : cases) {
    auto rings = std::make_unique<TSampleRings>();
    TRingWriter writer(*rings);
    writer.Configure(c.channelMode, c.measureLeft);
    std::atomic<std::uint64_t> holes{0};
    EXPECT_EQ(WasWritePacket(writer, pcm, sizeof(pcm), 32, 2, holes), 2);
    EXPECT_DOUBLE_EQ(rings->Ring1()[0], c.r1a);
    EXPECT_DOUBLE_EQ(rings->Ring1()[1], c.r1b);
    if (c.channelMode == 3) {
      EXPECT_DOUBLE_EQ(rings->Ring2()[0], c.r2a);
    }
  }
}
