// Engine parameters, the level cache with its auto-raise latch, and the worker-thread group.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/uAudioRings.h"
#include "engine/uCalcResults.h"
#include "engine/uCalcer.h"
#include "mainwindow/uEngineParams.h"
#include "mainwindow/uWorkerThreads.h"
#include "platform/uRound.h"

using namespace vx;

namespace {

// F is the factor of the Leq levels, level = F * log10(energy), chosen so that a doubling of the
// energy is exactly 3 dB. F is about 9.966 and not 10, so Energy(93.0) is 2 to the power 31. Peak
// levels use a plain factor of 10 instead, so Energy must not be used to prepare them.
const double F = 3.0 / static_cast<double>(std::log10(2.0f));
double Energy(double db) { return std::pow(10.0, db / F); }

// Fixed settings for the getters. The limits and warnings carry a fraction so that a getter which
// rounds them shows up. LeqK's warning equals Leq's limit, so that one value alone does not tell
// the two apart.
struct Settings : IEngineSettings {
  // Cleared by a test to act as a settings object that is there but has no measurement behind it.
  bool exists = true;
  bool Exists() override { return exists; }
  std::int32_t GetDrawInterval() override { return 60; }
  std::int32_t GetMessDauer() override { return 150; }
  double GetRealLeqLimit() override { return 99.05; }
  double GetRealLeqKLimit() override { return 102.05; }
  double GetRealPeakLimit() override { return 135.05; }
  double GetRealLeqWarn() override { return 96.05; }
  double GetRealLeqKWarn() override { return 99.05; }
  double GetRealPeakWarn() override { return 130.05; }
};

// A parameter object with its collaborators. The lock, the offsets and the post list are declared
// before params because it is built with references to the first two and a callback that fills the
// third; members are destroyed in reverse, so all three outlive it.
struct Params : ::testing::Test {
  TCriticalSection levelLock;
  TLevelOffsets offsets;
  // Every command that params posts, as code and argument, in the order of posting. Nothing
  // handles them; the tests only read the list.
  std::vector<std::pair<int, long>> posts;
  TEngineParams params{levelLock, [this](int c, std::intptr_t a) { posts.emplace_back(c, long(a)); }, offsets};
  std::shared_ptr<Settings> settings = std::make_shared<Settings>();
  TCalcResults res;
  TCriticalSection resLock;

  void SetUp() override {
    // LAeq 30 min monitored, LAeq 5 s shown, LCpeak monitored.
    params.SetCurrentPreset({TPresetMeasurement{1, 1800, 2}, TPresetMeasurement{1, 5, 1}, TPresetMeasurement{2, 2, 2}});
  }
  // Counts only the posts with code 4, the raise. Other posts, such as the 11 that goes out when
  // maxima are taken, land in the same list and must not count.
  int Raises() const {
    int n = 0;
    for (auto& [c, a] : posts) n += c == 4;
    return n;
  }
};

}  // namespace

TEST_F(Params, GettersAndTheirNeutralValues) {
  params.SetLevelOffset(0, 120.5);
  params.SetLevelOffset(2, 133.0);
  EXPECT_EQ(params.GetKorr(0), 120.5);
  // Only the indexes 0 to 2 exist. An index outside them gives a neutral value, not an exception:
  // -1 for the offset, 4 for the filter and 0 for the limit.
  EXPECT_EQ(params.GetKorr(3), -1.0);
  EXPECT_EQ(params.GetKorr(-1), -1.0);
  EXPECT_EQ(params.GetCRef(), 133.0);
  EXPECT_EQ(params.GetFilter(0), 1);
  EXPECT_EQ(params.GetFilter(2), 2);
  EXPECT_EQ(params.GetFilter(3), 4);
  EXPECT_EQ(params.GetPeakSamples(), 2);
  // Periods are given in seconds and returned in slots of 125 ms, eight to the second: 5 s are 40
  // slots and 1800 s are 14400.
  EXPECT_EQ(params.GetSamplesLeqKurz(), 40);
  EXPECT_EQ(params.GetLeqSamples(), 14400);

  // Without a settings measurement.
  EXPECT_EQ(params.GetSaveIntervalSec(), 10);
  EXPECT_EQ(params.GetInterval(), 10);
  EXPECT_EQ(params.GetMessDauerMin(), 0);
  for (int m = 0; m < 3; ++m) {
    EXPECT_EQ(params.GetLimitCorrected(m), 0.0);
    EXPECT_EQ(params.GetWarnCorrected(m), 0.0);
  }
  params.SetSettings(settings);
  EXPECT_EQ(params.GetSaveIntervalSec(), 60);
  EXPECT_EQ(params.GetMessDauerMin(), 150);
  EXPECT_EQ(params.GetLimitCorrected(0), 99.05);
  EXPECT_EQ(params.GetLimitCorrected(2), 135.05);
  EXPECT_EQ(params.GetWarnCorrected(1), 99.05);
  EXPECT_EQ(params.GetLimitCorrected(3), 0.0);
  // Exists() is asked again at the call, so a measurement that goes away brings back the neutral
  // 10 s without another SetSettings.
  settings->exists = false;
  EXPECT_EQ(params.GetSaveIntervalSec(), 10);

  // Without a value ring.
  EXPECT_EQ(params.GetLEQCal(false), 0.0);
  EXPECT_EQ(params.GetRMSSlow(true), 0.0);
  EXPECT_EQ(params.GetLEQ10V(), 0.0);
}

TEST_F(Params, SettingsMeasurementFeedsTheParameters) {
  TDaten* current = nullptr;
  // The adapter calls the lambda at each query, so assigning current later is enough to switch the
  // values. The lambda refers to a local variable while params belongs to the fixture, so no
  // getter may be called after this body has ended.
  params.SetSettings(std::make_shared<TDatenEngineSettings>([&] { return current; }));
  EXPECT_EQ(params.GetSaveIntervalSec(), 10);  // no settings measurement yet
  EXPECT_EQ(params.GetLimitCorrected(0), 0.0);
  TDaten daten;
  daten.SetDrawInterval(30);
  daten.SetMaxLEQ(99);
  daten.SetWarnPeak(130);
  daten.SetNKS(1);
  current = &daten;
  EXPECT_EQ(params.GetSaveIntervalSec(), 30);
  EXPECT_EQ(params.GetInterval(), 30);
  EXPECT_EQ(params.GetLimitCorrected(0), daten.GetRealLeqLimit());
  EXPECT_EQ(params.GetWarnCorrected(2), daten.GetRealPeakWarn());
  EXPECT_EQ(params.GetMessDauerMin(), daten.GetMessDauer());
}

TEST_F(Params, PeriodsInSlots) {
  struct {
    std::int32_t dauer;
    // Seconds times 8, also for negative periods (-600 gives -4800), except for -2, which passes
    // through unscaled. 268435455 is the largest period that fits: times 8 it is 2147483640, just
    // under the 32-bit maximum of 2147483647.
    std::int32_t inSlots;
  } cases[] = {{-2, -2}, {-600, -4800}, {1800, 14400}, {900, 7200}, {268435455, 2147483640}};
  for (auto c : cases) {
    params.SetCurrentPreset(
        {TPresetMeasurement{1, c.dauer, 2}, TPresetMeasurement{1, c.dauer, 1}, TPresetMeasurement{2, 2, 2}});
    EXPECT_EQ(params.GetLeqSamples(), c.inSlots) << c.dauer;
  }
  // One second more gives 2147483648 slots, which no longer fits into 32 bits. Both period getters
  // must throw here and not wrap round to a negative count.
  params.SetCurrentPreset(
      {TPresetMeasurement{1, 268435456, 2}, TPresetMeasurement{1, 268435456, 1}, TPresetMeasurement{2, 2, 2}});
  EXPECT_THROW(params.GetLeqSamples(), ERangeError);
  EXPECT_THROW(params.GetSamplesLeqKurz(), ERangeError);
}

// The latch holds one bit per monitored measurement, 1 for index 0 and 4 for index 2, set while
// its distance to the limit is below the AeLimit of 3 dB. A raise is posted only when a bit is set
// in a latch that was 0, so the window comes up once per approach, however many measurements join
// in.
TEST_F(Params, AutoRaiseComesOnceUntilAllMonitoredMeasurementsMovedAway) {
  params.SetAeLimit(3);
  params.CheckAutoRaise(1.0, 0);
  EXPECT_EQ(Raises(), 0);  // no measurement runs
  params.SetMessungLaeuft(true);
  // Each row carries on from the latch the row before left, so their order matters. d0 and d2 are
  // the distances in dB still left to the limit, negative once it is exceeded; raises is the
  // running total, not the count of the row.
  struct {
    double d0, d2;
    int raises;
    std::uint32_t latch;
  } steps[] = {
      {10, 10, 0, 0}, {2, 10, 1, 1},  // Leq comes near: raised
      {2, 1, 1, 5},                   // peak comes near too: not again
      {10, 1, 1, 4},                  // Leq moves away, peak still near: not again
      {10, 3, 1, 0},                  // both away (3 dB is not nearer than 3)
      {10, -1, 2, 4},                 // peak above its limit: raised again
  };
  for (auto s : steps) {
    params.CheckAutoRaise(s.d0, 0);
    params.CheckAutoRaise(s.d2, 2);
    EXPECT_EQ(Raises(), s.raises) << s.d0 << " " << s.d2;
    EXPECT_EQ(params.limitOverLatch, s.latch) << s.d0 << " " << s.d2;
  }
  // The short-term Leq is not monitored: it never raises.
  params.CheckAutoRaise(-5, 1);
  EXPECT_EQ(params.limitOverLatch, 4u);
  // Unlike the getters, this call refuses an index outside 0 to 2 with an exception.
  EXPECT_THROW(params.CheckAutoRaise(0, 3), ERangeError);
}

TEST_F(Params, RefreshFillsTheCacheFromTheRing) {
  auto ring = std::make_shared<TWertCreate>(res, resLock);
  params.SetValueRing(ring);
  params.SetSettings(settings);
  // The peak fields hold a sum of squares over resPeakLength slots. The shown value is the root of
  // the mean: 0.5 / 2 = 0.25, and its root is 0.5.
  res.resPeakLength = 2;
  res.resPeak1 = 2.0 * 0.25;  // RMS 0.5
  res.resPeak2 = 2.0 * 0.01;  // RMS 0.1
  res.resLeq = Energy(93.0);
  res.resLeqShare = 0.504;
  res.resLeqK1 = Energy(97.0);
  // The seconds are cut off, not rounded: 39 / 8 = 4.875 becomes 4.
  res.resLeqKCount = 39;
  res.resLeq120 = Energy(88.0);
  res.resLeqFull = Energy(91.0);
  int repaints = 0;
  bool barSeen = false;
  // isUpdateLeqBar is true only during the repaint call, so its state has to be caught inside the
  // callback; after UpdateLevelValues it is already false again.
  params.SetRepaint([&] {
    ++repaints;
    barSeen = params.isUpdateLeqBar;
  });

  params.UpdateLevelValues(true);
  EXPECT_NEAR(params.cachedLeq, 93.0, 1e-9);
  EXPECT_DOUBLE_EQ(params.cachedLeqShare, 0.504);
  EXPECT_DOUBLE_EQ(params.GetCPeak(), 0.5);
  EXPECT_DOUBLE_EQ(params.GetCPeakV(), 0.1);
  EXPECT_NEAR(params.GetLEQ10(), 97.0, 1e-9);
  EXPECT_EQ(params.cachedLeqKSeconds, 4);  // 39 slots = 4.875 s
  EXPECT_NEAR(params.cachedLeq120, 88.0, 1e-9);
  EXPECT_NEAR(params.cachedLeqFull, 91.0, 1e-9);
  EXPECT_EQ(res.resPeak1, 0.0);  // taken by the refresh
  EXPECT_EQ(repaints, 1);
  EXPECT_TRUE(barSeen);
  EXPECT_FALSE(params.isUpdateLeqBar);

  // The bar is redrawn only if the share's whole percent changes, with the fraction cut off. From
  // 0.504 to 0.509 it stays at 50, 0.511 makes it 51, 0.519 is still 51, and 0.0 changes it again.
  // With rounding, 0.509 would already count as a change.
  struct {
    double share;
    bool changed;
  } bar[] = {{0.509, false}, {0.511, true}, {0.519, false}, {0.0, true}};
  for (auto b : bar) {
    res.resLeqShare = b.share;
    params.UpdateLevelValues(true);
    EXPECT_EQ(barSeen, b.changed) << b.share;
  }
  params.UpdateLevelValues(false);  // only a repaint
  EXPECT_EQ(repaints, 6);

  params.SetValueRing(nullptr);
  params.UpdateLevelValues(true);
  EXPECT_EQ(params.cachedLeq, 0.0);
  EXPECT_EQ(params.cachedLeqK, 0.0);
  EXPECT_EQ(params.GetCPeak(), 0.0);  // the held peaks keep their value without a ring
}

// The main thread may fall behind the engine and refresh twice before the engine's next slot:
// the second refresh finds no peak in the ring. While the last slot held sound, the peaks shown
// stay; once it was silent, no peak is silence.
TEST_F(Params, ARefreshBeforeTheNextSlotKeepsThePeaksOfASoundingSlot) {
  auto ring = std::make_shared<TWertCreate>(res, resLock);
  params.SetValueRing(ring);
  params.SetSettings(settings);
  res.resPeakLength = 2;
  struct Slot {
    double peak1, peak2, rmsPFast, rmsSlowV;
    double shown1, shown2;
  } ticks[] = {
      {2.0 * 0.25, 2.0 * 0.01, 0.3, 0.05, 0.5, 0.1},  // a slot with sound
      {0.0, 0.0, 0.3, 0.05, 0.5, 0.1},                // no slot since: the peaks stay
      {0.0, 0.0, 0.0, 0.05, 0.5, 0.1},                // the second channel still sounds
      {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},                 // a silent slot reads silence
  };
  // Each row is one refresh. The peaks are written by hand, 0 meaning that the previous refresh
  // has taken them. The two RMS values decide together: as long as one of them is not 0, both
  // shown peaks stay, and only when both are 0 do both fall to 0.
  for (const Slot& s : ticks) {
    res.resPeak1 = s.peak1;
    res.resPeak2 = s.peak2;
    res.resRmsPFast = s.rmsPFast;
    res.resRmsSlowV = s.rmsSlowV;
    params.UpdateLevelValues(true);
    EXPECT_DOUBLE_EQ(params.GetCPeak(), s.shown1) << s.peak1 << " " << s.rmsPFast;
    EXPECT_DOUBLE_EQ(params.GetCPeakV(), s.shown2) << s.peak2 << " " << s.rmsSlowV;
  }
}

TEST_F(Params, PeakNearItsLimitRaisesInDecibels) {
  auto ring = std::make_shared<TWertCreate>(res, resLock);
  params.SetValueRing(ring);
  params.SetSettings(settings);
  // The offset is the level of a mean square of 1. A mean square of 0.01 lies 20 dB lower at 117
  // dB, about 18 dB below the limit of 135.05, so nothing is raised. With 0.6 the level is 134.8
  // dB, only about 0.3 dB away and so within the 3 dB.
  params.SetLevelOffset(2, 137.0);  // full scale is 137 dB
  params.SetAeLimit(3);
  params.SetMessungLaeuft(true);
  res.resPeakLength = 2;
  res.resPeak1 = 2.0 * 0.01;  // 117 dB
  params.UpdateLevelValues(true);
  EXPECT_EQ(Raises(), 0);
  res.resPeak1 = 2.0 * 0.6;  // 137 + 10 log10(0.6) = 134.8 dB
  params.UpdateLevelValues(true);
  EXPECT_EQ(Raises(), 1);
}

TEST_F(Params, MaximaAreTakenWhileAMeasurementRuns) {
  auto ring = std::make_shared<TWertCreate>(res, resLock);
  params.SetValueRing(ring);
  res.resMaxLeq = Energy(98.0);
  res.resMaxLeqTime = 46000.25;
  res.resMaxLeqK = Energy(101.0);
  res.resMaxLeqKTime = 46000.5;
  res.resPeakLength = 2;
  // The maximum uses the offset stored with the results, not the one in params, which this test
  // leaves unset. The mean square is 2.0 / 2 = 1, so the level is the bare offset of 130 dB.
  res.resOffsets[2] = 130.0;
  res.resMaxPeak = 2.0;
  res.resMaxPeakTime = 46000.75;
  params.TakeMaxLeq();
  params.TakeMaxPeak();
  // Without a running measurement the takes change nothing and post nothing, although the results
  // hold maxima.
  EXPECT_EQ(params.cachedMaxLeq, 0.0);
  EXPECT_TRUE(posts.empty());

  params.SetMessungLaeuft(true);
  params.TakeMaxLeq();
  params.TakeMaxPeak();
  EXPECT_NEAR(params.cachedMaxLeq, 98.0, 1e-9);
  EXPECT_EQ(params.cachedMaxLeqTime, 46000.25);
  EXPECT_NEAR(params.cachedMaxLeqK, 101.0, 1e-9);
  EXPECT_NEAR(params.maxPeak, 130.0, 1e-9);
  EXPECT_EQ(params.maxPeakTime, 46000.75);
  EXPECT_EQ(posts, (std::vector<std::pair<int, long>>{{11, 0}}));

  params.ResetLEQKurz();  // only the shown short-term maximum
  EXPECT_EQ(params.cachedMaxLeqK, 0.0);
  EXPECT_NEAR(params.cachedMaxLeq, 98.0, 1e-9);
  // The reset clears only the cached copy. The results still hold their maximum, so the next take
  // brings 101 dB back.
  params.TakeMaxLeq();
  EXPECT_NEAR(params.cachedMaxLeqK, 101.0, 1e-9);

  params.oldIMax = 5.0;
  params.ResetLeqValues();
  EXPECT_EQ(params.maxPeak, 0.0);
  EXPECT_EQ(params.oldIMax, 0.0);
  EXPECT_EQ(params.cachedMaxLeq, 0.0);
  EXPECT_EQ(params.cachedMaxLeqK, 0.0);
  EXPECT_EQ(params.cachedLeqK, 0.0);
}

// ---------------------------------------------------------------------------------------------

namespace {

// The lines are written by several threads, so access goes through the mutex while any of them may
// still run.
struct Log {
  std::mutex m;
  std::vector<std::string> lines;
  void Add(std::string s) {
    std::lock_guard<std::mutex> g(m);
    lines.push_back(std::move(s));
  }
};

// A thread that only records its start and its end, so that the order of the log shows what the
// group did.
class FakeThread : public TThread {
 public:
  FakeThread(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  // The thread has to end here and not in the base destructor: Execute still uses log_ and name_,
  // and name_ is destroyed before the base destructor runs.
  ~FakeThread() override {
    Terminate();
    WaitFor();
  }

 protected:
  void Execute() override {
    log_.Add("run " + name_);
    while (!Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    log_.Add("end " + name_);
  }

 private:
  Log& log_;
  std::string name_;
};

}  // namespace

TEST_F(Params, WorkerThreadsStartAndStopAsAGroup) {
  Log log;
  std::vector<std::shared_ptr<TWertCreate>> ringsGiven;
  // Waits until the log holds n lines, for about two seconds at least. It counts lines, not
  // running threads, and on a timeout it just returns, leaving the failure to the checks that
  // follow.
  auto waitRunning = [&](size_t n) {
    for (int i = 0; i < 2000; ++i) {
      {
        std::lock_guard<std::mutex> g(log.m);
        if (log.lines.size() >= n) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  {
    TWorkerThreads threads(
        params, res, resLock, [&] { return std::make_unique<FakeThread>(log, "vu"); },
        [&](std::shared_ptr<TWertCreate> ring) {
          ringsGiven.push_back(ring);
          return std::make_unique<FakeThread>(log, "calc");
        },
        [&] { return std::make_unique<FakeThread>(log, "tick"); });
    threads.StartVuThread();
    waitRunning(1);
    threads.StartCalcThread();
    waitRunning(2);
    threads.StartUpdateTime();
    waitRunning(3);
    ASSERT_EQ(ringsGiven.size(), 1u);
    EXPECT_EQ(params.ValueRing(), ringsGiven[0]);
    EXPECT_EQ(threads.ValueRing(), ringsGiven[0]);

    // A restart replaces thread and ring; a reader that still holds the old ring keeps it, and
    // the record bookkeeping starts again with the new ring's ids.
    std::shared_ptr<TWertCreate> held = params.ValueRing();
    params.SetLastStoredRecord(57);
    threads.StartCalcThread();
    // Five lines: three starts, the end of the old calculation thread and the start of the new
    // one.
    waitRunning(5);
    ASSERT_EQ(ringsGiven.size(), 2u);
    EXPECT_NE(ringsGiven[1], ringsGiven[0]);
    EXPECT_EQ(params.ValueRing(), ringsGiven[1]);
    EXPECT_EQ(params.LastStoredRecord(), 0);
    EXPECT_EQ(held->GetSaveData(-1).id, -1);  // still a valid object
    ringsGiven.clear();
    held.reset();

    threads.StopUpdateTime();
    threads.StopCalcThread();
    EXPECT_EQ(params.ValueRing(), nullptr);
    EXPECT_EQ(threads.CalcThread(), nullptr);
    threads.StopVuThread();
    EXPECT_EQ(threads.hVuThread(), nullptr);
  }
  // The first "end calc" stands before the second "run calc": a restart waits for the old thread
  // to end before the new one runs, so two calculation threads never work on the results at once.
  const std::vector<std::string> expected = {"run vu",   "run calc", "run tick", "end calc",
                                             "run calc", "end tick", "end calc", "end vu"};
  EXPECT_EQ(log.lines, expected);
}

TEST_F(Params, WorkerThreadsStopAllInReverseOrder) {
  Log log;
  {
    TWorkerThreads threads(
        params, res, resLock, [&] { return std::make_unique<FakeThread>(log, "vu"); },
        [&](std::shared_ptr<TWertCreate>) { return std::make_unique<FakeThread>(log, "calc"); },
        [&] { return std::make_unique<FakeThread>(log, "tick"); });
    // The three starts follow each other without waiting, so their "run" lines may come in any
    // order. That is why only the lines after the third are compared below.
    threads.StartAll();
    for (int i = 0; i < 2000; ++i) {
      {
        std::lock_guard<std::mutex> g(log.m);
        if (log.lines.size() >= 3) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    threads.StopAll();
    threads.StopAll();  // a second stop finds nothing to stop
  }
  ASSERT_EQ(log.lines.size(), 6u);
  EXPECT_EQ((std::vector<std::string>(log.lines.begin() + 3, log.lines.end())),
            (std::vector<std::string>{"end tick", "end calc", "end vu"}));
}

TEST_F(Params, TheProgramsCalculationThreadFillsTheGroupsRing) {
  // The real calculation thread on the program's shared audio state: its set-up resets the ring
  // it was given, and it stops with the group.
  params.SetSettings(settings);
  {
    TLockGuard g(AudioShared().resultsLock);
    // -7 is a marker that the set-up overwrites with 2. It is written before the start, as
    // otherwise it could replace the value already published.
    CalcResults().resPeakLength = -7;  // the set-up publishes the definition's peak length
  }
  // Only the calculation thread is started here, so the other two factories can stay empty.
  TWorkerThreads threads(
      params, CalcResults(), AudioShared().resultsLock, nullptr,
      [this](std::shared_ptr<TWertCreate> ring) { return TWorkerThreads::MakeCalcer(params, ring); }, nullptr);
  threads.StartCalcThread();
  auto ring = params.ValueRing();
  ASSERT_NE(ring, nullptr);
  auto calcer = dynamic_cast<TCalcer*>(threads.CalcThread());
  ASSERT_NE(calcer, nullptr);
  // Polls for about five seconds, then asks once more, so the caller gets the final state and not
  // just a timeout.
  auto waitFor = [](auto done) {
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  // The set-up empties the ring, so the record below may only be added once it has finished.
  ASSERT_TRUE(waitFor([] {
    TLockGuard g(AudioShared().resultsLock);
    return CalcResults().resPeakLength == 2;
  }));
  {
    // Record 99 is filled in and added within one hold of the lock, so that the calculation thread
    // cannot publish its own value in between.
    TLockGuard g(AudioShared().resultsLock);
    CalcResults().resNewValue = TSaveIT6{};
    CalcResults().resNewValue.id = 99;
    ring->AddValue();
  }
  ASSERT_EQ(ring->GetSaveData(99).id, 99);
  // The reset is carried out by the calculation thread, so its effect has to be waited for. It
  // shows when record 99 is gone and the lookup gives an id of -1.
  calcer->ResetCalculation(5'000'000'000LL);  // an offset beyond 32 bits is fine
  EXPECT_TRUE(waitFor([&] { return ring->GetSaveData(99).id == -1; }));
  EXPECT_FALSE(calcer->Finished());  // the set-up did not end the thread
  // The group owns the thread, so calcer must not be used after this call.
  threads.StopCalcThread();
  EXPECT_EQ(threads.CalcThread(), nullptr);
}

TEST_F(Params, TakenMaximaAlwaysPairAValueWithItsOwnTime) {
  // The calculation thread publishes a new maximum and its time inside one hold of the results
  // lock; the main window must never take the value of one tick with the time of another.
  auto ring = std::make_shared<TWertCreate>(res, resLock);
  params.SetValueRing(ring);
  params.SetMessungLaeuft(true);
  // Each value encodes its tick, so that a reader can work the tick out of the value and compare
  // it with the time: a Leq of 47 dB belongs to time 7, and a peak of 10 log10(7) dB gives 7 again
  // as 10 to the power of level / 10.
  auto publish = [this](int tick) {
    TLockGuard g(resLock);
    res.resMaxLeq = Energy(40.0 + tick);
    res.resMaxLeqTime = tick;
    res.resMaxLeqK = Energy(40.0 + tick);
    res.resMaxLeqKTime = tick;
    res.resMaxPeak = 2.0 * tick;  // 10 log10(tick) dB with a peak window of 2 and no offset
    res.resPeakLength = 2;
    res.resMaxPeakTime = tick;
  };
  // The first maxima must be in place before the loop starts, or a take could find values that
  // belong to no tick.
  publish(60);
  std::atomic<bool> stop{false};
  std::thread calc([&] {
    // The ticks run from 1 to 60 and start again, so the maxima also fall. Tick 0 is left out
    // because its peak would have no finite level.
    for (int tick = 1; !stop.load(); tick = tick % 60 + 1) publish(tick);
  });
  int torn = 0;
  for (int i = 0; i < 100000 && torn == 0; ++i) {
    params.TakeMaxLeq();
    params.TakeMaxPeak();
    // Each value is compared only with its own time. Leq and peak are taken by separate calls and
    // may come from different ticks.
    torn += std::lround(params.cachedMaxLeq - 40.0) != std::lround(params.cachedMaxLeqTime);
    torn += std::lround(params.cachedMaxLeqK - 40.0) != std::lround(params.cachedMaxLeqKTime);
    torn += std::lround(std::pow(10.0, params.maxPeak / 10.0)) != std::lround(params.maxPeakTime);
  }
  // The thread is stopped and joined before anything is checked, since a std::thread destroyed
  // while still joinable ends the program.
  stop.store(true);
  calc.join();
  EXPECT_EQ(torn, 0);
  // One snapshot carries the same pairs.
  const TEngineSnapshot s = ring->Snapshot();
  EXPECT_EQ(std::lround(s.maxLeq - 40.0), std::lround(s.maxLeqTime));
  // The results no longer change after the join, so two separate reads have to agree.
  EXPECT_NEAR(s.maxLeq, ring->GetMaxLeq(), 1e-9);
}
