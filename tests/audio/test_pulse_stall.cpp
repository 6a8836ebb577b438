// A capture whose reader stalls: the server keeps a bounded amount of audio for it, so that after
// the stall the reader measures the present again within a few seconds, not all the audio queued
// while it stalled; the loss is counted. A capture whose source stalls and then sends the sound it
// owes at once: a backlog of up to about two seconds is taken whole, without a seam; a longer one
// is dropped, and the samples after the drop are noted in the rings as a break with its count.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/uAudioControl.h"
#include "audio/uWasAudio.h"
#include "audio/uWasIn.h"
#include "engine/uAudioRings.h"
#include "support/AudioServers.h"
#include "support/AudioTestHost.h"
#include "support/PipeSine.h"
#include "support/Wait.h"

using namespace vx;

namespace {

const bool kServerSet = (vxtest::UseTestPulseServer(), true);

// Keeps the peak of every 10 ms of the captured audio; stalls once, when asked, for as long as
// asked. The callback runs on the main-loop thread of the client library (no std::thread of the
// test), which meanwhile reads nothing.
struct StallingReader {
  static constexpr std::uint32_t kWindow = 480;
  std::mutex m;
  std::vector<double> peaks;  // one per window of frames
  double peak = 0;
  std::uint32_t inWindow = 0;
  std::uint64_t frames = 0, resumedFrame = 0;
  std::atomic<int> stallMs{0};
  std::atomic<bool> resumed{false};

  static void Sink(void* user, const void* data, std::size_t bytes) {
    auto* self = static_cast<StallingReader*>(user);
    std::lock_guard<std::mutex> g(self->m);
    if (const int ms = self->stallMs.exchange(0); ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      self->resumedFrame = self->frames;
      self->resumed.store(true);
    }
    if (!data) return;  // a hole: no samples
    const auto* s = static_cast<const std::int16_t*>(data);
    for (std::size_t i = 0; i < bytes / 4; ++i) {  // stereo, 16 bits
      self->peak = std::max({self->peak, std::abs(s[2 * i]) / 32768.0, std::abs(s[2 * i + 1]) / 32768.0});
      ++self->frames;
      if (++self->inWindow == kWindow) {
        self->peaks.push_back(self->peak);
        self->peak = 0;
        self->inWindow = 0;
      }
    }
  }
};

}  // namespace

TEST(PulseStall, AfterAStalledReaderTheCaptureFollowsThePresent) {
  vxtest::PipeSine sine(vxtest::PulseDir() + "/source.fifo", 0.5);
  ASSERT_TRUE(sine.ok());
  TWasAudio was;
  ASSERT_TRUE(was.Init(nullptr));
  StallingReader reader;
  ASSERT_EQ(was.Init_Capture(QStringLiteral("vx_pipe"), &StallingReader::Sink, &reader), 0);
  ASSERT_EQ(was.Start_Capture(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // The reader stalls for eight seconds, longer than the server keeps for it; seven seconds in,
  // the level falls to a tenth.
  reader.stallMs.store(8000);
  std::this_thread::sleep_for(std::chrono::milliseconds(7000));
  sine.SetAmplitude(0.05);
  for (int i = 0; i < 300 && !reader.resumed.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(reader.resumed.load());
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  was.StopIn();
  std::lock_guard<std::mutex> g(reader.m);
  // The audio delivered after the stall before the low level arrives is older than the change,
  // which happened a second before the reader resumed: at most the backlog the capture takes
  // whole (about two seconds and a quarter, and the drift it allows, half a second at most).
  std::size_t w = static_cast<std::size_t>(reader.resumedFrame / StallingReader::kWindow);
  const std::size_t first = w;
  while (w < reader.peaks.size() && reader.peaks[w] > 0.1) ++w;
  ASSERT_LT(w, reader.peaks.size()) << "the low level never arrived";
  const double staleSeconds = static_cast<double>(w - first) * StallingReader::kWindow / 48000.0;
  EXPECT_LT(staleSeconds, 3.25);
  // Nothing was queued for the whole stall (one second before it, two after), and what the
  // capture itself dropped is counted.
  EXPECT_LT(static_cast<double>(reader.frames) / 48000.0, 7.0);
  EXPECT_GT(was.DroppedFrames(), 0u);
}

namespace {

// The samples of ring 1 written from count `from` on.
std::vector<double> SamplesSince(const TSampleRings& rings, std::uint64_t from) {
  std::vector<double> v(static_cast<std::size_t>(rings.GetWriteCount() - from));
  EXPECT_EQ(rings.ReadAt(1, from, v.data(), static_cast<std::int32_t>(v.size()), false), 0);
  return v;
}

// Where a 1-kHz sine (48 samples a cycle) has a seam between counts from and to: the first count
// whose sample differs from the one a cycle before by more than the 16-bit rounding; 0 for none.
std::uint64_t SeamIn(const std::vector<double>& s, std::uint64_t base, std::uint64_t from, std::uint64_t to) {
  for (std::uint64_t c = from + 48; c < to; ++c)
    if (std::abs(s[c - base] - s[c - base - 48]) > 1.5 / 32767.0) return c;
  return 0;
}

}  // namespace

TEST(PulseStall, ABacklogUpToTwoSecondsIsTakenWholeALongerOneIsDroppedAndNotedAsABreak) {
  // The pipe source's writer stalls and then sends the sound it owes at once, the sine without a
  // seam. What reaches the rings from a second before the stall on: the sine without a seam, or,
  // when the backlog was dropped, a seam only where the rings note a break, and those breaks
  // count all the frames the capture dropped.
  struct Case {
    int stallMs;
    bool dropped;
  } cases[] = {{600, false}, {1800, false}, {3500, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stall of " << c.stallMs << " ms");
    auto shared = std::make_unique<TAudioShared>();
    vxtest::AudioTestHost host;
    TWasPath path(host, *shared);
    ASSERT_TRUE(path.Available());
    vxtest::PipeSine sine(vxtest::PulseDir() + "/source.fifo", 0.5);
    ASSERT_TRUE(sine.ok());
    TAudioSettings s;
    s.IOMode = ioWas;
    s.wasIn = QStringLiteral("vx_pipe");
    TAudioStartArgs args;
    args.channelMode = 1;
    ASSERT_TRUE(path.StartInput(s, args)) << path.ErrorText().toStdString();
    const auto captured = [&](std::uint64_t n) {
      return vxtest::WaitFor([&] { return path.CapturedFrames() >= n; }, 10000);
    };
    ASSERT_TRUE(captured(96000));
    const std::uint64_t from = shared->rings.GetWriteCount() - 48000;
    const std::uint64_t dropped0 = path.DroppedFrames();
    const std::uint32_t breaks0 = shared->rings.InputBreaks();
    sine.Stall(std::chrono::milliseconds(c.stallMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(c.stallMs + 50));
    ASSERT_TRUE(vxtest::WaitFor([&] { return sine.CaughtUp(); }, 10000));
    // The writer has sent all it owed; what is still on its way to the capture comes within the
    // next second, and a second of the present after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(captured(path.CapturedFrames() + 48000));
    path.StopInput(true);

    const std::vector<double> v = SamplesSince(shared->rings, from);
    const std::uint64_t end = from + v.size();
    const std::uint64_t dropped = path.DroppedFrames() - dropped0;
    std::vector<TSampleRings::TInputBreak> breaks;
    for (std::uint32_t i = breaks0; i < shared->rings.InputBreaks(); ++i) {
      TSampleRings::TInputBreak b;
      ASSERT_TRUE(shared->rings.InputBreakAt(i, b));
      breaks.push_back(b);
    }
    if (!c.dropped) {
      EXPECT_EQ(dropped, 0u);
      EXPECT_TRUE(breaks.empty());
      EXPECT_EQ(SeamIn(v, from, from, end), 0u);
      // All the sound of the stall came: the second before it, the stall, the second after.
      EXPECT_GE(static_cast<double>(v.size()) / 48000.0, 2.0 + c.stallMs / 1000.0 - 0.05);
      continue;
    }
    EXPECT_GT(dropped, 0u);
    ASSERT_FALSE(breaks.empty());
    std::uint64_t lost = 0, segment = from;
    for (const auto& b : breaks) {
      lost += b.lost;
      EXPECT_EQ(SeamIn(v, from, segment, b.at), 0u) << "a seam before the break at " << b.at;
      segment = b.at;
    }
    EXPECT_EQ(SeamIn(v, from, segment, end), 0u) << "a seam after the last break";
    EXPECT_EQ(lost, dropped);
    // The backlog was taken up to about two seconds before it was dropped.
    EXPECT_GE(static_cast<double>(breaks.front().at - from) / 48000.0, 1.0 + 2.0);
  }
}
