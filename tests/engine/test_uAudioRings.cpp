// The sample rings: one writer publishing its index, readers finding their new samples.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <thread>
#include <vector>

#include "engine/uAudioRings.h"
#include "engine/uCalcCore.h"
#include "engine/uDecay.h"
#include "platform/uRound.h"

using namespace vx;

TEST(SampleRings, NewSampleCount) {
  struct Case {
    std::int32_t w, r, n;
  } cases[] = {
      {1200, 0, 1200}, {0, 0, 0}, {500, 500, 0}, {100, 719900, 200}, {0, 719999, 1}, {719999, 0, 719999},
  };
  for (const auto& c : cases) EXPECT_EQ(TSampleRings::NewSampleCount(c.w, c.r), c.n) << c.w << " " << c.r;
}

TEST(SampleRings, WriteAndReadAcrossTheEnd) {
  auto rings = std::make_unique<TSampleRings>();
  std::vector<double> pad(kSampleRingLength - 3, 0.5);
  rings->Write(pad.data(), nullptr, static_cast<std::int32_t>(pad.size()));
  const std::int32_t r = rings->GetWriteIndex();
  EXPECT_EQ(r, kSampleRingLength - 3);
  std::vector<double> a(7), b(7);
  std::iota(a.begin(), a.end(), 1.0);
  std::iota(b.begin(), b.end(), 11.0);
  rings->Write(a.data(), b.data(), 7);
  const std::int32_t w = rings->GetWriteIndex();
  EXPECT_EQ(w, 4);
  const std::int32_t n = TSampleRings::NewSampleCount(w, r);
  ASSERT_EQ(n, 7);
  std::vector<double> got(7);
  rings->Read(1, r, got.data(), n);
  EXPECT_EQ(got, a);
  rings->Read(2, r, got.data(), n);
  EXPECT_EQ(got, b);
  // The finite read gives every sample that is not a finite number as 0, on both sides of the end.
  std::vector<double> odd{std::numeric_limits<double>::quiet_NaN(),
                          2.0,
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::infinity(),
                          -0.5,
                          std::numeric_limits<double>::max(),
                          7.0};
  auto finite = std::make_unique<TSampleRings>();
  finite->Write(pad.data(), nullptr, static_cast<std::int32_t>(pad.size()));
  finite->Write(odd.data(), nullptr, 7);
  finite->ReadFinite(1, r, got.data(), n);
  EXPECT_EQ(got, (std::vector<double>{0.0, 2.0, 0.0, 0.0, -0.5, std::numeric_limits<double>::max(), 7.0}));
  // Without a reference input ring 2 keeps what it held.
  rings->Write(a.data(), nullptr, 7);
  rings->Read(2, 4, got.data(), 7);
  EXPECT_EQ(got, std::vector<double>(7, 0.0));
  EXPECT_THROW(rings->Write(pad.data(), nullptr, kSampleRingLength + 1), ERangeError);
  EXPECT_THROW(rings->Read(1, kSampleRingLength, got.data(), 1), ERangeError);
  // A writer cannot publish a position outside the rings for the readers to follow.
  for (std::int32_t bad : {kSampleRingLength, -1}) EXPECT_THROW(rings->PublishWriteIndex(bad), ERangeError);
  EXPECT_EQ(rings->GetWriteIndex(), 11);
}

TEST(SampleRings, AReaderSeesOnlyCompleteSamples) {
  // The writer stores each block before it publishes the index that covers it; a reader that
  // follows the index never sees a sample of the old content.
  auto rings = std::make_unique<TSampleRings>();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    std::vector<double> block(480);
    for (int k = 1; k <= 1400; ++k) {  // less than one ring: no lap
      std::fill(block.begin(), block.end(), static_cast<double>(k));
      rings->Write(block.data(), nullptr, 480);
    }
    done = true;
  });
  std::int32_t r = 0;
  std::vector<double> got(kSampleRingLength);
  long long seen = 0;
  bool zeroSeen = false;
  double last = 0;
  bool ordered = true;
  while (!done || TSampleRings::NewSampleCount(rings->GetWriteIndex(), r) > 0) {
    const std::int32_t w = rings->GetWriteIndex();
    const std::int32_t n = TSampleRings::NewSampleCount(w, r);
    if (n == 0) continue;
    rings->Read(1, r, got.data(), n);
    for (int i = 0; i < n; ++i) {
      zeroSeen |= got[i] == 0.0;
      ordered &= got[i] >= last;
      last = got[i];
    }
    seen += n;
    r = w;
  }
  writer.join();
  EXPECT_FALSE(zeroSeen);
  EXPECT_TRUE(ordered);
  EXPECT_EQ(seen, 1400 * 480);
}

TEST(SampleRings, AReaderAWholeRingBehindIsToldWhichSamplesWereOverwritten) {
  // Every sample holds its own write count. A reader that copies the samples of counts
  // [from, from + n) learns how many at their start the writer reached again; all after them
  // are the samples of those counts.
  auto rings = std::make_unique<TSampleRings>();
  std::vector<double> block(48000);
  std::uint64_t count = 0;
  auto write = [&](std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) block[i] = static_cast<double>(count + i);
    rings->Write(block.data(), nullptr, n);
    count += n;
  };
  for (int k = 0; k < 15; ++k) write(48000);
  write(1000);
  EXPECT_EQ(rings->GetWriteCount(), kSampleRingLength + 1000u);
  EXPECT_EQ(rings->GetWriteIndex(), 1000);
  std::vector<double> got(kSampleRingLength);
  EXPECT_EQ(rings->ReadAt(1, 0, got.data(), kSampleRingLength, false), 1000);
  for (std::int32_t i = 1000; i < kSampleRingLength; ++i) ASSERT_EQ(got[i], i);
  EXPECT_EQ(rings->ReadAt(1, 1000, got.data(), kSampleRingLength, true), 0);
  for (std::int32_t i = 0; i < kSampleRingLength; ++i) ASSERT_EQ(got[i], 1000 + i);
  // A publish of a position (a writer storing slot by slot) counts on from the write count; a
  // position behind the index is a lap on.
  const std::int32_t w = rings->BeginWrite(10);
  for (std::int32_t i = 0; i < 10; ++i) TSampleRings::StoreSlot(rings->Ring1() + w + i, 0.25);
  rings->PublishWriteIndex(w + 10);
  EXPECT_EQ(rings->GetWriteCount(), kSampleRingLength + 1010u);
  rings->PublishWriteIndex(5);
  EXPECT_EQ(rings->GetWriteCount(), 2u * kSampleRingLength + 5u);
}

TEST(SampleRings, AReaderLappedWhileItCopiesTakesOnlyWholeSamples) {
  // An unpaced writer laps a reader that copies whole rings: whatever the reader keeps of a copy
  // is the samples of the counts it asked for, never a slot the writer stored again meanwhile.
  auto rings = std::make_unique<TSampleRings>();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    std::vector<double> block(480);
    std::uint64_t count = 0;
    while (!done.load()) {
      for (int i = 0; i < 480; ++i) block[i] = static_cast<double>(count + i);
      rings->Write(block.data(), nullptr, 480);
      count += 480;
    }
  });
  std::vector<double> got(kSampleRingLength);
  long long kept = 0, lost = 0, wrong = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int pass = 0; (pass < 60 || lost == 0) && std::chrono::steady_clock::now() < until; ++pass) {
    const std::uint64_t written = rings->GetWriteCount();
    const std::int32_t n = static_cast<std::int32_t>(std::min<std::uint64_t>(written, kSampleRingLength));
    const std::uint64_t from = written - n;
    const std::int32_t over = rings->ReadAt(1, from, got.data(), n, pass % 2 == 0);
    for (std::int32_t i = over; i < n; ++i) wrong += got[i] != static_cast<double>(from + i);
    kept += n - over;
    lost += over;
  }
  done = true;
  writer.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(kept, 0);
  EXPECT_GT(lost, 0) << "the writer never lapped the reader";
}

TEST(SampleRings, BreaksAreKeptWithTheirCountAndLossUpToTheHistory) {
  auto rings = std::make_unique<TSampleRings>();
  std::vector<double> block(100, 0.25);
  TSampleRings::TInputBreak b;
  EXPECT_EQ(rings->InputBreaks(), 0u);
  EXPECT_FALSE(rings->InputBreakAt(0, b));
  rings->Write(block.data(), nullptr, 100);
  rings->NoteInputBreak(4800);
  rings->Write(block.data(), nullptr, 100);
  ASSERT_EQ(rings->InputBreaks(), 1u);
  ASSERT_TRUE(rings->InputBreakAt(0, b));
  EXPECT_EQ(b.at, 100u);
  EXPECT_EQ(b.lost, 4800u);
  // A reader more than the history behind finds the old breaks gone, the kept ones whole.
  for (std::uint32_t i = 1; i <= TSampleRings::kBreakHistory; ++i) {
    rings->NoteInputBreak(i);
    rings->Write(block.data(), nullptr, 1);
  }
  EXPECT_EQ(rings->InputBreaks(), TSampleRings::kBreakHistory + 1);
  EXPECT_FALSE(rings->InputBreakAt(0, b));
  ASSERT_TRUE(rings->InputBreakAt(TSampleRings::kBreakHistory, b));
  EXPECT_EQ(b.lost, TSampleRings::kBreakHistory);
  EXPECT_EQ(b.at, 200u + TSampleRings::kBreakHistory - 1);
}

TEST(RecordingRing, AppendsInTwoPartsAtTheEndAndIgnoresOverlongBlocks) {
  TAudioShared audio;
  EXPECT_EQ(audio.GetRecordingRing(), nullptr);
  audio.InitRecordingRing();
  auto rec = audio.GetRecordingRing();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->Length(), kRecordingRingLength);
  std::vector<double> big(kRecordingRingLength - 2, 1.0);
  rec->Append(big.data(), static_cast<std::int32_t>(big.size()));
  EXPECT_EQ(rec->GetWriteIndex(), kRecordingRingLength - 2);
  const double five[5] = {1, 2, 3, 4, 5};
  rec->Append(five, 5);
  EXPECT_EQ(rec->GetWriteIndex(), 3);
  EXPECT_EQ(rec->Data()[kRecordingRingLength - 1], 2.0);
  EXPECT_EQ(rec->Data()[2], 5.0);
  std::vector<double> tooLong(kRecordingRingLength, 9.0);
  rec->Append(tooLong.data(), kRecordingRingLength);
  EXPECT_EQ(rec->GetWriteIndex(), 3);
  rec->Append(five, 0);
  EXPECT_EQ(rec->GetWriteIndex(), 3);
  // Freeing drops the program's reference; a reader keeps the ring it holds.
  audio.FreeRecordingRing();
  EXPECT_EQ(audio.GetRecordingRing(), nullptr);
  EXPECT_EQ(rec->Data()[2], 5.0);
}

TEST(SampleRings, AResetReaderFollowsAnInputRestartAtZero) {
  TAudioShared audio;
  TCalcHostDefaults host;
  TCalcResults res;
  TCalcCore core(host, audio, res);
  std::vector<double> block(1000, 0.1);
  audio.rings.Write(block.data(), nullptr, 1000);
  core.Tick();  // set-up: starts at the current write index
  EXPECT_EQ(core.State().lastReadPos, 1000);
  // The input restarts: write index back to 0, then the reset.
  audio.rings.PublishWriteIndex(0);
  core.ResetCalculation(0);
  core.Tick();
  EXPECT_EQ(core.State().lastReadPos, 0);
  // The weighting starts anew on the first 50 ms (2,400 samples) after the restart.
  const std::vector<double> after(2400, 0.1);
  audio.rings.Write(after.data(), nullptr, 2400);
  EXPECT_TRUE(core.Tick().processed);
  EXPECT_EQ(core.State().lastReadPos, 2400);
}

// The kept factors are the exponential of each count, whatever order the counts come in (ticks
// alternate between two period counts; a third count and a new time constant replace them).
TEST(DecayFactor, EqualsTheExponentialOfEachCountInAnyOrder) {
  TDecayFactor f(14400.0);
  for (std::int32_t n : {2048, 3072, 2048, 2048, 3072, 1200, 3072, 2048, 1})
    EXPECT_EQ(f.For(n), std::exp(-static_cast<double>(n) / 14400.0)) << n;
  f.SetSamplesPerE(0.3 * 48000.0);
  for (std::int32_t n : {2048, 3072, 2048})
    EXPECT_EQ(f.For(n), std::exp(-static_cast<double>(n) / (0.3 * 48000.0))) << n;
}
