// The calculation thread's limit work, driven tick by tick with hand-set levels and a clock of
// the test's own: thresholds, limit states, blocks, value records, planned duration, stop
// handshake and correction sums.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/uLimitWork.h"
#include "platform/uDateTime.h"
#include "support/TzGuard.h"

using namespace vx;

namespace {

const double F = 3.0 / static_cast<double>(std::log10(2.0f));
double Energy(double db) { return std::pow(10.0, db / F); }

struct Params : TCalcHostDefaults {
  double korr[3] = {0, 0, 120.0};
  int peakSamples = 48000, leqKurz = 80, leqSamples = 14400, saveSec = 60, dauer = 0;
  double limit[3] = {99.05, 0.0, 135.05};
  double warn[3] = {96.05, 0.0, 130.05};
  double GetKorr(int i) const override { return korr[i]; }
  int GetPeakSamples() const override { return peakSamples; }
  double GetLimitCorrected(int i) const override { return limit[i]; }
  double GetWarnCorrected(int i) const override { return warn[i]; }
};

// 2026-06-12 as Unix ms at h:m:s UTC.
std::int64_t At(int h, int m, int s, int ms = 0) { return 1781222400000LL + ((h * 60LL + m) * 60 + s) * 1000 + ms; }

struct Limits : ::testing::Test {
  TzGuard tz{"UTC0"};
  TCalcResults res;
  TCriticalSection lock;
  std::shared_ptr<TWertCreate> ring = std::make_shared<TWertCreate>(res, lock);
  std::vector<std::pair<int, long>> posts;
  bool flag = true;
  TLimitWork work{
      res, lock,
      TEnginePoster{[this](int c, std::intptr_t a) { posts.emplace_back(c, long(a)); }, [this] { return flag; }}};
  Params p;

  void SetUp() override { work.SetValueRing(ring); }

  void Setup(std::int64_t utcMs) {
    const TTickClock clk = TTickClock::At(utcMs, 0);
    res.resPeakLength = p.peakSamples;
    work.SetupPeriod(p.leqSamples, p.dauer, clk);
    work.SetupThresholds(p);
    work.SetupSave(p.saveSec, clk);
    work.SetupMaxima(clk);
    work.ResetStates();
  }
  TLimitTickOut Tick(std::int64_t utcMs, double peakMax1 = 0.0, int aktuell = 0) {
    TLimitTickOut out;
    TLockGuard g(lock);
    work.KorrTickBegin();
    work.Tick(TLimitTickIn{peakMax1, aktuell}, TTickClock::At(utcMs, 0), out);
    work.AfterTick();
    return out;
  }
  std::vector<long> Codes(int code) const {
    std::vector<long> v;
    for (auto& [c, a] : posts)
      if (c == code) v.push_back(a);
    return v;
  }
};

}  // namespace

TEST_F(Limits, ThresholdsScaleWithThePeakWindow) {
  struct Case {
    int n;
    double limit, warn;  // peak limit and warning in dB; the offset is 120 dB
    double expLimit, expWarn;
  } cases[] = {
      {48000, 110.0, 100.0, 0.1 * 48000, 0.01 * 48000},
      {48000, 135.05, 130.05, 0.99 * 48000, 0.8 * 48000},  // at or above full scale
      {2, 120.0, 125.0, 0.99 * 2, 0.8 * 2},
      {0, 110.0, 100.0, 0.9, 0.8},
  };
  for (const Case& c : cases) {
    p.peakSamples = c.n;
    p.limit[2] = c.limit;
    p.warn[2] = c.warn;
    work.SetupThresholds(p);
    EXPECT_NEAR(work.PeakLimit(), c.expLimit, 1e-9 * c.expLimit) << c.n << " " << c.limit;
    EXPECT_NEAR(work.PeakWarn(), c.expWarn, 1e-9 * c.expWarn) << c.n << " " << c.warn;
  }
  EXPECT_NEAR(work.LeqLimit(), Energy(99.05), 1e-9 * Energy(99.05));
  EXPECT_NEAR(work.LeqWarn(), Energy(96.05), 1e-9 * Energy(96.05));
  EXPECT_EQ(work.LeqKLimit(), 0.0);  // no limit (0 dB): any energy exceeds it
  EXPECT_EQ(res.resOffsets[2], 120.0);
}

TEST_F(Limits, PeakFarBelowAFullScaleLimitIsNotReportedAsExceeded) {
  // Limit 135 dB with 120 dB at full scale: the window must reach nearly full scale.
  p.leqSamples = -2;
  Setup(At(12, 0, 0, 500));
  const double n = p.peakSamples;
  struct {
    double rms;
    long state;
  } steps[] = {{0.1, 0}, {0.9, 1}, {0.995, 2}, {0.5, 0}};
  for (auto s : steps) {
    posts.clear();
    res.resPeak1 = s.rms * s.rms * n;
    Tick(At(12, 0, 1));
    EXPECT_EQ(work.PeakState(), s.state) << s.rms;
  }
}

TEST_F(Limits, StatesNeedStrictlyMoreAndArePostedOncePerChange) {
  p.leqSamples = -2;
  p.limit[1] = 101.05;
  p.warn[1] = 98.05;
  Setup(At(12, 0, 0, 500));
  // Negative entries stand for "exactly at the threshold": -1 warning, -2 limit.
  struct {
    double leq, leqK;
    int leqState, leqKState;
  } steps[] = {
      {95.0, 95.0, 0, 0},    {-1, -1, 0, 0},  // exactly at the warning: not above
      {96.06, 98.06, 1, 1},  {-2, -2, 1, 1},  // exactly at the limit: not above
      {99.06, 101.06, 2, 2}, {99.5, 102.0, 2, 2}, {50.0, 50.0, 0, 0},
  };
  auto value = [](double db, double warn, double limit) { return db == -1 ? warn : db == -2 ? limit : Energy(db); };
  int tick = 0;
  for (auto s : steps) {
    res.resLeq = value(s.leq, work.LeqWarn(), work.LeqLimit());
    res.resLeqK1 = value(s.leqK, work.LeqKWarn(), work.LeqKLimit());
    Tick(At(12, 0, 1) + 25 * tick++);
    EXPECT_EQ(work.LeqState(), s.leqState) << s.leq;
    EXPECT_EQ(work.LeqKState(), s.leqKState) << s.leqK;
  }
  // The first tick posts every state; later only the changes.
  EXPECT_EQ(Codes(57), (std::vector<long>{0, 1, 2, 0}));
  EXPECT_EQ(Codes(56), (std::vector<long>{0, 1, 2, 0}));
  EXPECT_EQ(Codes(55), (std::vector<long>{0}));
  // Resetting the states makes the next tick post all three again.
  work.ResetStates();
  posts.clear();
  Tick(At(12, 0, 2));
  EXPECT_EQ(Codes(57).size(), 1u);
  EXPECT_EQ(Codes(56).size(), 1u);
  EXPECT_EQ(Codes(55).size(), 1u);
}

TEST_F(Limits, MaximaKeepTheirTimesAndPeakCodeFollowsThePostingFlag) {
  p.leqSamples = -2;
  Setup(At(12, 0, 0, 500));
  res.resPeak1 = 100.0;
  res.resLeq = Energy(90);
  res.resLeqK1 = Energy(93);
  TLimitTickOut out = Tick(At(12, 0, 1));
  EXPECT_TRUE(out.newMaxLeq);
  EXPECT_EQ(Codes(46).size(), 1u);
  flag = false;
  res.resPeak1 = 200.0;
  res.resLeq = Energy(80);
  out = Tick(At(12, 0, 2));
  EXPECT_FALSE(out.newMaxLeq);
  EXPECT_EQ(Codes(46).size(), 1u);  // not posted without the flag
  EXPECT_EQ(res.resMaxPeak, 200.0);
  EXPECT_NEAR(res.resMaxPeakTime, UnixMsToDateTime(At(12, 0, 2)), 1e-9);
  EXPECT_NEAR(res.resMaxLeqTime, UnixMsToDateTime(At(12, 0, 1)), 1e-9);
  EXPECT_EQ(res.resMaxLeq, Energy(90));
  EXPECT_EQ(res.resMaxLeqK, Energy(93));
}

// With a time-server offset in force (the server 7 s ahead) every time the window shows comes
// from the corrected clock: the block's highest peak, Leq and LeqK beside the measurement's
// maxima and the block's end.
TEST_F(Limits, BlockMaximaTimesFollowTheCorrectedClock) {
  constexpr std::int64_t kOffset = 7000;
  p.leqSamples = 7200;  // 15-minute blocks
  Setup(At(12, 7, 30));
  res.resPeak1 = 100.0;
  res.resLeq = Energy(100.0);  // above the limit
  res.resLeqK1 = Energy(101.0);
  TLimitTickOut out;
  {
    TLockGuard g(lock);
    work.KorrTickBegin();
    work.Tick(TLimitTickIn{9.0, 0}, TTickClock::At(At(12, 10, 0), kOffset), out);
    work.AfterTick();
  }
  const TDateTime corrected = UnixMsToDateTime(At(12, 10, 7));
  EXPECT_NEAR(res.resMaxPeakTime, corrected, 1e-9);
  EXPECT_NEAR(res.resBlockPeakTime, corrected, 1e-9);
  EXPECT_NEAR(work.SaveBlock().PeakHighTime, corrected, 1e-9);
  EXPECT_NEAR(work.SaveBlock().LeqHighTime, corrected, 1e-9);
  EXPECT_NEAR(work.SaveBlock().LeqKHighTime, corrected, 1e-9);
  {
    TLockGuard g(lock);
    work.KorrTickBegin();
    work.Tick(TLimitTickIn{0.0, 3500}, TTickClock::At(At(12, 15, 0, 25), kOffset), out);
    work.AfterTick();
  }
  ASSERT_EQ(out.closedBlock, 1);
  EXPECT_NEAR(res.resBlock.PeakHighTime, corrected, 1e-9);
  EXPECT_NEAR(res.resBlock.ende, UnixMsToDateTime(At(12, 15, 7, 25)), 1e-9);
}

TEST_F(Limits, SaveIntervalAlignsTheFirstRecord) {
  struct {
    int interval;
    std::int64_t start, first, second;
  } cases[] = {
      {10, At(12, 0, 7), At(12, 0, 10), At(12, 0, 20)},
      {90, At(12, 0, 7), At(12, 1, 0), At(12, 2, 30)},
      {60, At(12, 0, 59, 999), At(12, 1, 0), At(12, 2, 0)},
      {1, At(12, 0, 7, 250), At(12, 0, 8), At(12, 0, 9)},
  };
  for (auto c : cases) {
    p.saveSec = c.interval;
    p.leqSamples = -2;
    Setup(c.start);
    EXPECT_EQ(work.NextSaveMs(), c.first) << c.interval;
    EXPECT_EQ(Tick(c.first - 1).recordId, 0);
    EXPECT_EQ(Tick(c.first).recordId, 1) << c.interval;
    EXPECT_NEAR(ring->GetSaveData(1).TimeStamp, UnixMsToDateTime(c.first), 1e-9);
    EXPECT_EQ(work.NextSaveMs(), c.second) << c.interval;
  }
}

TEST_F(Limits, RecordTimeStampsAreLocalTime) {
  TzGuard cet("CET-1CEST,M3.5.0,M10.5.0/3");
  p.saveSec = 10;
  p.leqSamples = -2;
  Setup(At(12, 0, 7));
  Tick(At(12, 0, 10, 5));
  EXPECT_NEAR(ring->GetSaveData(1).TimeStamp, EncodeDateTime(2026, 6, 12, 14, 0, 10, 0), 1e-9);
}

TEST_F(Limits, RecordHoldsTheHighestValuesOfItsInterval) {
  p.saveSec = 10;
  p.leqSamples = -2;
  Setup(At(12, 0, 0, 100));
  const double leq[] = {90, 95, 92};
  const double peak[] = {5, 3, 7};
  for (int i = 0; i < 3; ++i) {
    res.resLeq = Energy(leq[i]);
    res.resLeqK1 = Energy(leq[i] + 1);
    Tick(At(12, 0, 5 + i), peak[i]);
  }
  EXPECT_EQ(Tick(At(12, 0, 10)).recordId, 1);
  {
    TLockGuard g(lock);
    EXPECT_EQ(res.resNewValue.leq, Energy(95));
    EXPECT_EQ(res.resNewValue.LeqK, Energy(96));
    EXPECT_EQ(res.resNewValue.Peak, 7.0);
  }
  // After a stall, missed records follow at one per tick.
  EXPECT_EQ(Tick(At(12, 0, 45)).recordId, 2);
  EXPECT_EQ(Tick(At(12, 0, 45, 25)).recordId, 3);
  EXPECT_EQ(Tick(At(12, 0, 45, 50)).recordId, 4);
  EXPECT_EQ(Tick(At(12, 0, 45, 75)).recordId, 0);
}

TEST_F(Limits, FixedBlocksEndOnTheClockAndCarryTheirRemark) {
  p.leqSamples = 7200;  // 15 minutes
  Setup(At(12, 7, 30));
  EXPECT_EQ(Codes(49), (std::vector<long>{0}));
  EXPECT_EQ(work.BlockStepMin(), 15);
  EXPECT_NEAR(res.resNextBlockTime, UnixMsToDateTime(At(12, 15, 0)), 1e-9);
  EXPECT_NEAR(work.SaveBlock().next, UnixMsToDateTime(At(12, 15, 0)), 1e-9);

  res.resLeq = Energy(100.0);  // above the limit: code 54 once per block
  res.resLeqK1 = Energy(101.0);
  Tick(At(12, 10, 0), 9.0);
  Tick(At(12, 10, 1), 8.0);
  EXPECT_EQ(Codes(54), (std::vector<long>{2}));
  EXPECT_EQ(Tick(At(12, 15, 0)).closedBlock, 0);  // due only after the block time

  // The first block ran 7.5 minutes = 3600 slots; 100 of them (2.78 %) are missing.
  TLimitTickOut out = Tick(At(12, 15, 0, 25), 0.0, 3500);
  EXPECT_EQ(out.closedBlock, 1);
  EXPECT_TRUE(out.blockRestarted);
  TBlockDaten7 b;
  {
    TLockGuard g(lock);
    b = res.resBlock;
  }
  EXPECT_EQ(b.id, 1);
  EXPECT_EQ(b.valDif, 100);
  EXPECT_EQ(b.remark.ToString(), QStringLiteral("Delta: 2.8%"));
  EXPECT_EQ(b.leq, Energy(100.0));
  EXPECT_EQ(b.dBCMax, 9.0);
  EXPECT_NEAR(b.ende, UnixMsToDateTime(At(12, 15, 0, 25)), 1e-9);
  EXPECT_NEAR(res.resNextBlockTime, UnixMsToDateTime(At(12, 30, 0)), 1e-9);
  EXPECT_EQ(res.resLeq, 0.0);
  EXPECT_EQ(res.resBlockPeakTime, -1.0);

  // The next block: 15 minutes, 36 slots missing (0.5 %).
  res.resLeq = Energy(100.0);
  Tick(At(12, 20, 0));
  EXPECT_EQ(Codes(54), (std::vector<long>{2, 2}));
  out = Tick(At(12, 30, 0, 25), 0.0, 7164);
  EXPECT_EQ(out.closedBlock, 2);
  EXPECT_EQ(res.resBlock.remark.ToString(), QStringLiteral("---"));
  EXPECT_EQ(res.resBlock.valDif, 36);
}

TEST_F(Limits, EachClosedBlockCarriesTheStartOfTheBlockAfterIt) {
  TzGuard cet("CET-1CEST,M3.5.0,M10.5.0/3");
  p.leqSamples = 7200;  // 15 minutes
  Setup(At(12, 7, 30));
  const int ends[] = {15, 30, 45};
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(Tick(At(12, ends[k], 0, 25)).closedBlock, k + 1);
    EXPECT_NEAR(res.resBlock.next, EncodeDateTime(2026, 6, 12, 14, ends[k], 0, 0), 1e-9) << k;
  }
}

TEST_F(Limits, FixedPeriodShorterThanAMinuteMakesMinuteBlocks) {
  p.leqSamples = 80;  // 10 s
  Setup(At(12, 7, 30));
  EXPECT_EQ(work.BlockStepMin(), 1);
  EXPECT_EQ(Tick(At(12, 8, 0, 25)).closedBlock, 1);
  EXPECT_EQ(Tick(At(12, 8, 30)).closedBlock, 0);
  EXPECT_EQ(Tick(At(12, 9, 0, 25)).closedBlock, 2);
}

TEST_F(Limits, ABlockAcrossADaylightSavingChangeIsMeasuredByItsRealLength) {
  // Central European time: 2026-03-29 and 2026-10-25 change at 01:00 UTC. A complete 30-minute
  // block that spans the change keeps its 14400 slots and no missing share; its start and end
  // stay in local time.
  TzGuard cet("CET-1CEST,M3.5.0,M10.5.0/3");
  struct {
    int month, day;
    int startLocalH, endLocalH;
  } cases[] = {
      {3, 29, 1, 3},   // 01:30 CET to 03:00 CEST
      {10, 25, 2, 2},  // 02:30 CEST to 02:00 CET
  };
  for (auto c : cases) {
    const std::int64_t start = DateTimeToUnixMs(EncodeDateTime(2026, c.month, c.day, 0, 30, 0, 0));
    const std::int64_t end = start + 30 * 60000LL;
    p.leqSamples = 14400;
    Setup(start);
    const TLimitTickOut out = Tick(end + 25, 0.0, 14400);
    ASSERT_EQ(out.closedBlock, 1) << c.month;
    TBlockDaten7 b;
    {
      TLockGuard g(lock);
      b = res.resBlock;
    }
    EXPECT_EQ(b.valDif, 0) << c.month;
    EXPECT_EQ(b.remark.ToString(), QStringLiteral("---")) << c.month;
    EXPECT_NEAR(b.start, EncodeDateTime(2026, c.month, c.day, c.startLocalH, 30, 0, 0), 1e-9) << c.month;
    EXPECT_NEAR(b.ende, EncodeDateTime(2026, c.month, c.day, c.endLocalH, 0, 0, 25), 1e-9) << c.month;
    // The next block lies wholly after the change: 30 minutes, 36 slots missing.
    ASSERT_EQ(Tick(end + 30 * 60000LL + 25, 0.0, 14364).closedBlock, 2) << c.month;
    EXPECT_EQ(res.resBlock.valDif, 36) << c.month;
  }
}

TEST(BlockRemark, Texts) {
  struct {
    int valDif, soll;
    const char* text;
  } cases[] = {
      {36, 7200, "---"},  {200, 7200, "Delta: 2.8%"},    {225, 7200, "Delta: 3.1%"},
      {180, 7200, "---"}, {181, 7200, "Delta: 2.5%"},    {-400, 7200, "Delta: -5.6%"},
      {5, 0, "---"},      {7200, 7200, "Delta: 100.0%"},
  };
  for (auto c : cases) EXPECT_EQ(TLimitWork::BlockRemark(c.valDif, c.soll), QString::fromLatin1(c.text)) << c.valDif;
}

TEST_F(Limits, StopPublishesThePartialBlockAndOneRecordThenAcknowledges) {
  p.leqSamples = 7200;
  Setup(At(12, 7, 30));
  res.resLeq = Energy(90.0);
  Tick(At(12, 7, 45));
  const std::uint64_t ticket = work.StopIt();
  EXPECT_TRUE(work.IsStopping());
  EXPECT_FALSE(work.WaitStopAck(ticket, 0));
  posts.clear();
  TLimitTickOut out = Tick(At(12, 7, 45, 25), 0.0, 120);
  EXPECT_EQ(out.closedBlock, 0);  // no new block, no code 49
  EXPECT_FALSE(out.blockRestarted);
  EXPECT_EQ(out.recordId, 1);
  EXPECT_EQ(res.resBlock.id, 1);
  EXPECT_EQ(res.resBlock.leq, Energy(90.0));
  EXPECT_TRUE(work.WaitStopAck(ticket, 0));
  EXPECT_FALSE(work.IsStopping());
}

TEST_F(Limits, ALateAcknowledgeDoesNotAnswerTheNextStop) {
  p.leqSamples = -2;
  Setup(At(12, 0, 0));
  // First measurement: no samples flow, the stop waits in vain.
  const std::uint64_t first = work.StopIt();
  EXPECT_FALSE(work.WaitStopAck(first, 5));
  // Samples come back: the late tick acknowledges the first stop.
  Tick(At(12, 0, 1));
  EXPECT_TRUE(work.WaitStopAck(first, 0));
  // The next stop must wait for its own tick.
  const std::uint64_t second = work.StopIt();
  EXPECT_FALSE(work.WaitStopAck(second, 5));
  std::thread ticker([&] { Tick(At(12, 0, 2)); });
  EXPECT_TRUE(work.WaitStopAck(second, 2000));
  ticker.join();
}

TEST_F(Limits, TheAcknowledgeEventAnswersOnlyTheNewestStop) {
  TEvent ack;
  TLimitWork w(res, lock, TEnginePoster{}, &ack);
  auto tick = [&](std::int64_t ms) {
    TLimitTickOut out;
    {
      TLockGuard g(lock);
      w.Tick(TLimitTickIn{}, TTickClock::At(ms, 0), out);
    }
    w.AfterTick();
  };
  TTickClock c = TTickClock::At(At(12, 0, 0), 0);
  w.SetupPeriod(-2, 0, c);
  w.SetupSave(60, c);
  w.StopIt();
  EXPECT_FALSE(ack.IsSet());  // no samples: no acknowledge
  tick(At(12, 0, 1));         // late, after the stop action gave up waiting
  EXPECT_TRUE(ack.IsSet());
  const std::uint64_t second = w.StopIt();
  EXPECT_FALSE(ack.IsSet());  // the late acknowledge does not answer the next stop
  tick(At(12, 0, 2));
  EXPECT_TRUE(ack.IsSet());
  EXPECT_TRUE(w.WaitStopAck(second, 0));
}

TEST_F(Limits, ResetDiscardsAStopThatWasNeverHandled) {
  p.leqSamples = -2;
  Setup(At(12, 0, 0));
  const std::uint64_t stale = work.StopIt();
  work.DiscardPendingStop();  // the set-up of the next measurement
  EXPECT_TRUE(work.WaitStopAck(stale, 0));
  EXPECT_FALSE(work.IsStopping());
  // The new measurement's first tick is a regular one: no record before its due time.
  EXPECT_EQ(Tick(At(12, 0, 1)).recordId, 0);
}

TEST_F(Limits, PlannedDurationEndsWithTheRecords) {
  p.leqSamples = -4800;
  p.dauer = 2;
  p.saveSec = 30;
  Setup(At(12, 0, 0, 500));
  EXPECT_EQ(work.StopZeitMs(), At(12, 2, 0, 500));
  for (std::int64_t t = At(12, 0, 1); t <= At(12, 3, 0); t += 1000) Tick(t);
  // Records at 0:30, 1:00, 1:30, 2:00, 2:30, 3:00; the duration ended at 2:00.5.
  EXPECT_EQ(Codes(47).size(), 0u);  // the thread posts 47 itself
  EXPECT_EQ(work.SaveCount(), 6);
  EXPECT_EQ(Codes(52), (std::vector<long>{3, 3}));
  // The stop ends the requests: the records the thread goes on making ask for no stop, which
  // would reach the next measurement before its set-up.
  work.StopIt();
  for (std::int64_t t = At(12, 3, 1); t <= At(12, 5, 0); t += 1000) Tick(t);
  EXPECT_EQ(Codes(52), (std::vector<long>{3, 3}));
}

TEST_F(Limits, CorrectionSumsCoverWholeTicksAfterTheStart) {
  p.leqSamples = -2;
  Setup(At(12, 0, 0));
  double a, c, z;
  EXPECT_FALSE(work.GetKorrVal(a, c, z));
  EXPECT_EQ(a + c + z, 0.0);
  work.StartGetKorr();
  EXPECT_FALSE(work.IsKorr());  // collecting starts with the next tick
  Tick(At(12, 0, 1));
  ASSERT_TRUE(work.IsKorr());
  for (int i = 0; i < 100; ++i) {
    work.AddKorrSample(0.5, 0.25, (i % 2) ? 1.0 : -1.0);
    work.AddKorrSampleV(0.1, 0.2, 0.3);
  }
  Tick(At(12, 0, 2));
  EXPECT_TRUE(work.GetKorrVal(a, c, z));
  EXPECT_DOUBLE_EQ(a, 0.5);
  EXPECT_DOUBLE_EQ(c, 0.25);
  EXPECT_DOUBLE_EQ(z, 1.0);
  work.GetKorrVgl(a, c, z);
  EXPECT_NEAR(a, 0.1, 1e-12);
  EXPECT_NEAR(c, 0.2, 1e-12);
  EXPECT_NEAR(z, 0.3, 1e-12);
  work.StopGetKorr(a, c, z);
  EXPECT_DOUBLE_EQ(a, 0.5);
  Tick(At(12, 0, 3));
  EXPECT_FALSE(work.IsKorr());
  // A new start clears the sums.
  work.StartGetKorr();
  Tick(At(12, 0, 4));
  Tick(At(12, 0, 5));
  EXPECT_FALSE(work.GetKorrVal(a, c, z));
}

// A correction measurement restarted without a stop (an error, Back, Cancel) holds only the
// samples summed after the restart, not the aborted attempt nor the silence in between.
TEST_F(Limits, RestartedCorrectionMeasurementHoldsOnlyItsOwnSamples) {
  p.leqSamples = -2;
  Setup(At(12, 0, 0));
  auto feed = [this](double v, int n) {
    for (int i = 0; i < n; ++i) {
      work.AddKorrSample(v, v, v);
      work.AddKorrSampleV(v, v, v);
    }
  };
  double a, c, z;
  work.StartGetKorr();
  Tick(At(12, 0, 1));
  feed(1.0, 100);
  Tick(At(12, 0, 2));
  feed(0.0, 100);  // silence while the wizard shows its error
  Tick(At(12, 0, 3));
  work.StartGetKorr();                     // repeat: no StopGetKorr before it
  EXPECT_FALSE(work.GetKorrVal(a, c, z));  // nothing of the old attempt is visible
  EXPECT_EQ(a + c + z, 0.0);
  feed(1.0, 50);  // samples of the tick that is still running belong to nobody
  Tick(At(12, 0, 4));
  feed(0.1, 100);
  Tick(At(12, 0, 5));
  ASSERT_TRUE(work.GetKorrVal(a, c, z));
  EXPECT_NEAR(a, 0.1, 1e-12);
  EXPECT_NEAR(z, 0.1, 1e-12);
  work.GetKorrVgl(a, c, z);
  EXPECT_NEAR(c, 0.1, 1e-12);
  work.StopGetKorr(a, c, z);
  EXPECT_NEAR(a, 0.1, 1e-12);
}
