// The level meter: sound played through a real ALSA capture device into the running meter
// thread, and the meter's rules (release, peak reset, clip counting) on samples written into
// the rings directly. Expected values come from the arithmetic of sines and exponentials.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/uCalcCore.h"
#include "engine/uVUThread.h"
#include "support/AlsaCaptureRig.h"

using namespace vx;
using namespace vxtest;

namespace {

const double F = ComputeLeqFactor();

double Sine(std::size_t i) { return 0.5 * std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 48000.0); }

// Waits until the meter has taken everything written so far and published it.
void WaitForMeter(TVuThread& vu, TAudioShared& audio) {
  const std::int32_t w = audio.rings.GetWriteIndex();
  ASSERT_TRUE(WaitFor([&] { return vu.Core().PublishedPos() == w; }));
}

struct CoreRig {
  AudioTestHost host;
  std::unique_ptr<TAudioShared> audio = std::make_unique<TAudioShared>();
  std::atomic<std::int32_t> clips{0};
  TVuCore core{host, *audio, clips};
  explicit CoreRig(int channelMode = 1, double rlz = 0.0, bool useSecond = false) {
    audio->channelMode = channelMode;
    host.rlz = rlz;
    host.useSecondIn = useSecond;
    core.CheckReset();
  }
  // Writes the same samples into both rings.
  void Write(const std::vector<double>& x) {
    audio->rings.Write(x.data(), x.data(), static_cast<std::int32_t>(x.size()));
  }
  void Write(const std::vector<double>& x, const std::vector<double>& y) {
    audio->rings.Write(x.data(), y.data(), static_cast<std::int32_t>(x.size()));
  }
};

}  // namespace

TEST(VuThread, SoundPlayedThroughAlsaReadsItsLevelAtTheMeterAndTheEngine) {
  // A 1 kHz sine of amplitude 0.5 (32-bit samples) reads RMS 0.3535534 (-9.03 dBFS) and peak 0.5
  // at the running meter thread, and the engine's unweighted Leq of the same samples agrees to
  // 0.01 dB. Then a full-scale square wave reads 1.0 and counts every sample as clipped.
  AlsaCaptureRig rig;
  rig.host.rlz = 0.0;
  ASSERT_TRUE(rig.Start(1, true, true));
  TVuThread vu(rig.host, *rig.audio);
  vu.Start();
  ASSERT_TRUE(WaitFor([&] { return rig.host.rlzReads.load() > 0; }));

  TCalcHostDefaults calcHost;
  calcHost.filters[0] = calcHost.filters[1] = calcHost.filters[2] = 4;  // Z
  TCalcResults res;
  TCalcCore calc(calcHost, *rig.audio, res);
  calc.ResetCalculation(0);
  calc.Tick();

  const std::size_t frames = 48 * TAlsaWavePath::kBlockFrames / 2;  // 49,152: 1.024 s
  rig.Play(StereoS32(frames, Sine, [](std::size_t) { return 0.0; }));
  WaitForMeter(vu, *rig.audio);
  double p1, p2, r1, r2;
  vu.getLevels(p1, p2, r1, r2);
  EXPECT_NEAR(r1, 0.5 / std::sqrt(2.0), 1e-7);
  EXPECT_NEAR(20 * std::log10(r1), -9.0309, 1e-4);
  EXPECT_NEAR(p1, 0.5, 1e-9);
  EXPECT_EQ(p2, 0.0);
  EXPECT_EQ(r2, 0.0);
  EXPECT_EQ(VuClipCount().load(), 0);

  calc.Tick();
  ASSERT_GE(calc.State().leqFullSamples, 8);
  EXPECT_NEAR(F * std::log10(res.resLeqFull), 20 * std::log10(0.5 / std::sqrt(2.0)), 0.01);

  const std::size_t squareFrames = 4 * TAlsaWavePath::kBlockFrames;
  auto square = [](std::size_t i) { return (i / 24) % 2 ? -1.0 : 1.0; };
  rig.Play(StereoS32(squareFrames, square, square));
  WaitForMeter(vu, *rig.audio);
  vu.getLevels(p1, p2, r1, r2);
  EXPECT_DOUBLE_EQ(p1, 1.0);
  EXPECT_NEAR(r1, 1.0, 1e-12);
  EXPECT_EQ(VuClipCount().load(), static_cast<std::int32_t>(squareFrames));
  vu.Terminate();
  vu.WaitFor();
  rig.Stop();
}

TEST(VuThread, WithoutSamplesTheMeterSleepsYetAResetSamplesAndItsEndComeAtOnce) {
  AudioTestHost host;
  auto audio = std::make_unique<TAudioShared>();
  std::atomic<std::int32_t> clips{0};
  TVuThread vu(host, *audio, clips);
  vu.Start();
  ASSERT_TRUE(WaitFor([&] { return host.rlzReads.load() == 1; }, 2000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  vu.resetLevelCalc();
  EXPECT_TRUE(WaitFor([&] { return host.rlzReads.load() == 2; }, 1000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<double> x(2400, 0.25);
  audio->rings.Write(x.data(), nullptr, 2400);
  EXPECT_TRUE(WaitFor([&] { return vu.Core().PublishedPos() == 2400; }, 1000));
  EXPECT_DOUBLE_EQ(vu.Core().Levels().peak1, 0.25);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto t0 = std::chrono::steady_clock::now();
  vu.Terminate();
  vu.WaitFor();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
}

TEST(VuThread, AfterASecondWithoutSamplesTheMeterShowsNoSignalUntilSamplesComeAgain) {
  // A stalled sound server delivers nothing: the meter holds its reading for the length of a
  // gap in the input at most, then shows no signal (and is repainted so), as the records leave
  // the gap out. The next samples are read as ever.
  CoreRig rig(3, 1.0);
  std::int64_t now = 0;
  rig.core.SetSteadyClock([&now] { return now; });
  std::vector<double> x(4800);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = Sine(i);
  rig.Write(x);
  EXPECT_EQ(rig.core.Frame(), 4800);
  const TVuLevels sound = rig.core.Levels();
  EXPECT_GT(sound.rms1, 0.3);
  EXPECT_GT(sound.peak2, 0.4);
  const int repaints = rig.host.PostCount(kCmdVuRepaint);
  now += TVuCore::kQuietMs;
  EXPECT_EQ(rig.core.Frame(), 0);
  EXPECT_EQ(rig.core.Levels().rms1, sound.rms1);
  now += 50;
  EXPECT_EQ(rig.core.Frame(), 0);
  const TVuLevels quiet = rig.core.Levels();
  EXPECT_EQ(quiet.rms1 + quiet.rms2 + quiet.peak1 + quiet.peak2, 0.0);
  EXPECT_EQ(rig.host.PostCount(kCmdVuRepaint), repaints + 1);
  now += 5000;
  EXPECT_EQ(rig.core.Frame(), 0);
  EXPECT_EQ(rig.host.PostCount(kCmdVuRepaint), repaints + 1);  // told once
  // Samples again: the RMS window starts empty, not with the sound before the gap.
  const std::vector<double> half(kVuRmsLength / 2, 0.5);
  rig.Write(half);
  now += 60;
  EXPECT_EQ(rig.core.Frame(), kVuRmsLength / 2);
  EXPECT_NEAR(rig.core.Levels().rms1, 0.5 / std::sqrt(2.0), 1e-12);
  EXPECT_DOUBLE_EQ(rig.core.Levels().peak1, 0.5);
}

TEST(VuThread, HeldPeakFallsOverTheReleaseTime) {
  // With a release time of 2 s a held peak square falls to e^-1 after 2 s of silence, and the
  // linear peak to one half after 2 s * ln 4 / 2 (2.77 s); the release time 0 holds it.
  for (double rlz : {2.0, 0.0}) {
    SCOPED_TRACE(rlz);
    CoreRig rig(1, rlz);
    rig.Write({0.0, 0.8, 0.0});
    ASSERT_EQ(rig.core.Pass(), 3);
    EXPECT_DOUBLE_EQ(rig.core.Levels().peak1, 0.8);
    rig.Write(std::vector<double>(96000, 0.0));
    rig.core.Pass();
    const double expected = rlz > 0 ? 0.64 * std::exp(-1.0) : 0.64;
    EXPECT_NEAR(rig.core.Levels().peak1 * rig.core.Levels().peak1, expected, 1e-12);
    if (rlz > 0) {
      const std::int32_t rest = static_cast<std::int32_t>(std::llround(rlz * 48000 * std::log(4.0))) - 96000;
      rig.Write(std::vector<double>(rest, 0.0));
      rig.core.Pass();
      EXPECT_NEAR(rig.core.Levels().peak1, 0.4, 1e-5);
    }
  }
}

TEST(VuThread, PeakResetTakesEffectOnlyWithoutRelease) {
  CoreRig held(1, 0.0);
  held.Write({0.9});
  held.core.Pass();
  held.core.resetPeakLatch();
  held.Write({0.1});
  held.core.Pass();
  EXPECT_DOUBLE_EQ(held.core.Levels().peak1, 0.1);

  CoreRig falling(1, 10.0);
  falling.Write({0.9});
  falling.core.Pass();
  falling.core.resetPeakLatch();
  falling.Write({0.1});
  falling.core.Pass();
  EXPECT_NEAR(falling.core.Levels().peak1, 0.9, 1e-4);
}

TEST(VuThread, ClipsAreCountedByTheirRules) {
  // Measurement input: every sample above the threshold; reference input alone: only a sample
  // whose predecessor clipped too; two channels: none.
  struct Case {
    int channelMode;
    bool useSecond;
    std::vector<double> samples;
    std::int32_t clips;
  };
  const Case cases[] = {
      {1, false, {0.995}, 1},
      {1, true, {0.995}, 0},
      {1, true, {0.995, -0.995}, 1},
      {1, true, {0.995, 0.5, 0.995, 0.995, 0.995}, 2},
      {1, false, {0.989, 0.99, -1.0}, 2},  // 0.989^2 = 0.978 stays below 0.98
      {3, false, {0.995, 1.0}, 0},
  };
  for (const Case& c : cases) {
    CoreRig rig(c.channelMode, 0.0, c.useSecond);
    rig.Write(std::vector<double>(c.samples.size(), 0.0), c.samples);  // ring 2 holds the samples
    if (!c.useSecond && c.channelMode == 1) rig.Write(c.samples);
    rig.core.Pass();
    EXPECT_EQ(rig.clips.load(), c.clips) << "case with " << c.samples.size() << " samples, mode " << c.channelMode;
  }
}

TEST(VuThread, ClipCounterStopsAtItsLargestValue) {
  // A counter near 2^31 - 1 takes more clipped samples without overflowing and the meter goes on.
  CoreRig rig(1, 0.0);
  rig.clips = std::numeric_limits<std::int32_t>::max() - 5;
  rig.Write(std::vector<double>(100, 1.0));
  EXPECT_EQ(rig.core.Pass(), 100);
  EXPECT_EQ(rig.clips.load(), std::numeric_limits<std::int32_t>::max());
  rig.Write(std::vector<double>(10, 0.5));
  EXPECT_EQ(rig.core.Pass(), 10);
  EXPECT_EQ(rig.clips.load(), std::numeric_limits<std::int32_t>::max());
  // A reset clears it.
  rig.core.resetLevelCalc();
  rig.core.CheckReset();
  EXPECT_EQ(rig.clips.load(), 0);
}

TEST(VuThread, TwoChannelsAreMeteredApart) {
  CoreRig rig(3, 0.0);
  std::vector<double> x(6000), y(6000);
  for (int i = 0; i < 6000; ++i) {
    x[i] = Sine(i);
    y[i] = 0.1 * ((i / 24) % 2 ? -1.0 : 1.0);
  }
  rig.Write(x, y);
  rig.core.Pass();
  const TVuLevels l = rig.core.Levels();
  EXPECT_NEAR(l.rms1, 0.5 / std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(l.peak1, 0.5, 1e-9);
  EXPECT_NEAR(l.rms2, 0.1, 1e-12);
  EXPECT_NEAR(l.peak2, 0.1, 1e-12);
}
