// The calculation thread: its timer alignment, that it runs the tick on samples that arrive and
// sleeps while none do, and the level meter it drives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/uCalcer.h"

using namespace vx;

namespace {
// Waits until done() holds, at most ms milliseconds; true when it held.
template <class Done>
bool WaitUntil(Done done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}
}  // namespace

TEST(Calcer, FirstTickIsDueAtTheNextWholeSecondOfTheCorrectedClock) {
  struct Case {
    int h, m, s, ms, expect;
  } cases[] = {{12, 0, 0, 0, 1000}, {12, 0, 0, 1, 999}, {12, 0, 7, 500, 500}, {23, 59, 59, 999, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(TCalcer::MsToNextWholeSecond(EncodeDateTime(2026, 12, 12, c.h, c.m, c.s, c.ms)), c.expect);
}

TEST(Calcer, ThreadRunsTheSetUpAtAWholeSecondThenMeasuresArrivingSamples) {
  TCalcHostDefaults host;
  host.filters[0] = 4;
  TAudioShared audio;
  TCalcResults res;
  std::atomic<std::int64_t> firstSetupMs{0};
  TCalcClock clock;
  clock.utcNow = [&] {
    std::int64_t zero = 0;
    firstSetupMs.compare_exchange_strong(zero, UtcNowMs());
    return NowUtc();
  };
  const std::int64_t startMs = UtcNowMs();
  TCalcer calc(host, audio, res, clock);
  calc.Start();
  std::vector<double> block(1200, 0.5);
  bool measured = false;
  for (int i = 0; i < 200 && !measured; ++i) {  // at most about 5 s
    audio.rings.Write(block.data(), nullptr, 1200);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    TLockGuard g(audio.resultsLock);
    measured = res.resRmsSlow > 0;
  }
  calc.Terminate();
  calc.WaitFor();
  EXPECT_TRUE(measured);
  EXPECT_FALSE(calc.FatalException());
  // The set-up runs in the first tick, which is not due before the next whole second.
  ASSERT_NE(firstSetupMs.load(), 0);
  EXPECT_GE(firstSetupMs.load(), startMs - startMs % 1000 + 1000);
}

TEST(Calcer, AnExceptionInTheLoopEndsTheThreadWithCode72) {
  struct FailingHost : TCalcHostDefaults {
    int GetPeakSamples() const override { throw std::runtime_error("settings unreadable"); }
    void PostCommand(int code, std::intptr_t arg) override {
      if (code == 72) failure.store(static_cast<int>(arg) + 100);
    }
    bool PostingAllowed() const override { return false; }  // code 72 goes out regardless
    mutable std::atomic<int> failure{0};
  } host;
  TAudioShared audio;
  TCalcResults res;
  TCalcer calc(host, audio, res);
  calc.Start();
  for (int i = 0; i < 300 && !calc.Finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(calc.Finished());
  EXPECT_EQ(host.failure.load(), 100);  // code 72 with argument 0
}

TEST(Calcer, WithoutSamplesTheThreadSleepsYetARequestedSetUpAndItsEndComeAtOnce) {
  struct CountingHost : TCalcHostDefaults {
    int GetPeakSamples() const override {
      setups.fetch_add(1);
      return TCalcHostDefaults::GetPeakSamples();
    }
    mutable std::atomic<int> setups{0};
  } host;
  TAudioShared audio;
  TCalcResults res;
  TCalcer calc(host, audio, res);
  calc.Start();
  // The first set-up runs at the next whole second; then no samples come and the thread sleeps.
  ASSERT_TRUE(WaitUntil([&] { return host.setups.load() == 1; }, 3000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A reset is taken by the next tick, not by a look after the long sleep.
  calc.ResetCalculation(0);
  EXPECT_TRUE(WaitUntil([&] { return host.setups.load() == 2; }, 1000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Samples wake it: they are measured.
  std::vector<double> block(4800, 0.5);
  audio.rings.Write(block.data(), nullptr, 4800);
  EXPECT_TRUE(WaitUntil(
      [&] {
        TLockGuard g(audio.resultsLock);
        return res.resRmsSlow > 0;
      },
      1000));
  // Sleeping again, it ends as soon as it is asked to.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto t0 = std::chrono::steady_clock::now();
  calc.Terminate();
  calc.WaitFor();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
  EXPECT_FALSE(calc.FatalException());
}

TEST(Calcer, TheLevelMeterTakesItsFramesOnTheCalculationThreadUntilItIsHandedBack) {
  struct SetupHost : TCalcHostDefaults {
    int GetPeakSamples() const override {
      calcThread = std::this_thread::get_id();  // the set-up runs on the calculation thread
      return TCalcHostDefaults::GetPeakSamples();
    }
    mutable std::thread::id calcThread;
  } host;
  struct MeterHost : IVuHost {
    bool UseSecondIn() const override { return false; }
    double GetRLZ() const override { return 0.0; }
    bool PostingAllowed() const override { return true; }
    void PostCommand(int code, std::intptr_t) override {
      if (code == kCmdVuRepaint) {
        std::lock_guard<std::mutex> g(m);
        frameThreads.push_back(std::this_thread::get_id());
      }
    }
    std::mutex m;
    std::vector<std::thread::id> frameThreads;
  } meterHost;
  TAudioShared audio;
  TCalcResults res;
  std::atomic<std::int32_t> clips{0};
  TVuThread vu(meterHost, audio, clips);
  auto writeAndMeter = [&](double level) {
    const std::vector<double> x(2400, level);
    audio.rings.Write(x.data(), nullptr, 2400);
    const std::int32_t w = audio.rings.GetWriteIndex();
    EXPECT_TRUE(WaitUntil([&] { return vu.Core().PublishedPos() == w; }, 5000));
    EXPECT_DOUBLE_EQ(vu.Core().Levels().peak1, level);
    std::lock_guard<std::mutex> g(meterHost.m);
    return meterHost.frameThreads.back();
  };
  {
    TCalcer calc(host, audio, res);
    calc.DriveMeter(&vu);
    vu.Start();
    calc.Start();
    // The meter runs on its own until the first tick, at the next whole second, takes it over.
    ASSERT_TRUE(WaitUntil([&] { return vu.Driven(); }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(writeAndMeter(0.25), host.calcThread);
    EXPECT_TRUE(vu.Driven());
  }
  // The calculation thread has ended: the meter runs its frames on its own again.
  EXPECT_FALSE(vu.Driven());
  EXPECT_NE(writeAndMeter(0.5), host.calcThread);
  vu.Terminate();
  vu.WaitFor();
}
