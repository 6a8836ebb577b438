// A capture whose reader stalls: the server keeps a bounded amount of audio for it, so that after
// the stall the reader measures the present again within a fraction of a second, not the audio
// queued while it stalled; the loss is counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/uWasAudio.h"
#include "support/AudioServers.h"
#include "support/PipeSine.h"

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
  // The reader stalls for four seconds; three seconds in, the level falls to a tenth.
  reader.stallMs.store(4000);
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  sine.SetAmplitude(0.05);
  for (int i = 0; i < 300 && !reader.resumed.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(reader.resumed.load());
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  was.StopIn();
  std::lock_guard<std::mutex> g(reader.m);
  // The audio delivered after the stall before the low level arrives is older than the change,
  // which happened a second before the reader resumed.
  std::size_t w = static_cast<std::size_t>(reader.resumedFrame / StallingReader::kWindow);
  const std::size_t first = w;
  while (w < reader.peaks.size() && reader.peaks[w] > 0.1) ++w;
  ASSERT_LT(w, reader.peaks.size()) << "the low level never arrived";
  const double staleSeconds = static_cast<double>(w - first) * StallingReader::kWindow / 48000.0;
  EXPECT_LT(staleSeconds, 1.5);
  // Nothing was queued for the whole stall, and what the capture itself dropped is counted.
  EXPECT_LT(static_cast<double>(reader.frames) / 48000.0, 6.0);
  EXPECT_GT(was.DroppedFrames(), 0u);
}
