// The value ring and the getters that turn the published results into dB; the engine's clock
// routines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "engine/uWertCreate.h"
#include "platform/uDateTime.h"
#include "support/TzGuard.h"

using namespace vx;

namespace {

const double F = 3.0 / static_cast<double>(std::log10(2.0f));  // Leq factor, log10(2) in single
double Energy(double db) { return std::pow(10.0, db / F); }

struct Ring : ::testing::Test {
  TCalcResults res;
  TCriticalSection lock;
  TWertCreate ring{res, lock};

  void Add(int id, double leqDb, double leqKDb, double peakSum, TDateTime stamp = 46000.5) {
    TLockGuard g(lock);
    res.resNewValue = TSaveIT6{};
    res.resNewValue.id = id;
    res.resNewValue.TimeStamp = stamp;
    res.resNewValue.leq = Energy(leqDb);
    res.resNewValue.LeqK = Energy(leqKDb);
    res.resNewValue.Peak = peakSum;
    ring.AddValue();
  }
};

}  // namespace

TEST(LeqFactor, MatchesSinglePrecisionLog) { EXPECT_NEAR(gLeqFactor, F, 1e-12); }

TEST_F(Ring, EmptyRingAnswersNotFoundAndAnEmptyNewestSlot) {
  const TSaveIT6 missing = ring.GetSaveData(5);
  EXPECT_EQ(missing.id, -1);
  EXPECT_EQ(missing.LeqK, -1.0);
  EXPECT_EQ(missing.leq, -1.0);
  const TSaveIT6 newest = ring.GetSaveData(-1);
  EXPECT_EQ(newest.id, -1);
  EXPECT_EQ(newest.leq, 0.0);
  EXPECT_EQ(newest.LeqK, 0.0);
  EXPECT_EQ(newest.Peak, 0.0);
}

TEST_F(Ring, RecordsComeBackInDbAndTheTwentyFirstOverwritesTheFirst) {
  res.resPeakLength = 48000;
  res.resOffsets[2] = 120.0;
  for (int id = 1; id <= 21; ++id) Add(id, 80.0 + id, 70.0 + id, 48000.0 * 0.01 * id, 46000.0 + id);
  EXPECT_EQ(ring.GetSaveData(1).id, -1);  // overwritten
  for (int id : {2, 13, 21}) {
    const TSaveIT6 r = ring.GetSaveData(id);
    ASSERT_EQ(r.id, id);
    EXPECT_NEAR(r.leq, 80.0 + id, 1e-9);
    EXPECT_NEAR(r.LeqK, 70.0 + id, 1e-9);
    // Peak sum of N samples at RMS sqrt(0.01 id): 10 log10(0.01 id) + offset.
    EXPECT_NEAR(r.Peak, 10.0 * std::log10(0.01 * id) + 120.0, 1e-9);
    EXPECT_DOUBLE_EQ(r.TimeStamp, 46000.0 + id);
    EXPECT_EQ(r.clipCount, 0);
  }
  EXPECT_EQ(ring.GetSaveData(-1).id, 21);
  // A reset forgets every record.
  ring.ResetWerteCreate();
  EXPECT_EQ(ring.GetSaveData(21).id, -1);
}

TEST_F(Ring, ARecordIsNeverReadHalfWritten) {
  // The calculation thread catches up after a stall at one record per tick, so the ring laps
  // quickly while the main thread looks up a record: whatever it gets must be one whole record
  // (its time stamp and level belong to its id) or "not found".
  res.resPeakLength = 48000;
  constexpr int kRecords = 200000;
  std::atomic<int> written{0};
  std::thread writer([&] {
    for (int id = 1; id <= kRecords; ++id) {
      Add(id, 40.0 + id % 100, 30.0 + id % 100, 1.0, 46000.0 + id);
      written.store(id, std::memory_order_release);
    }
  });
  int torn = 0, found = 0;
  for (int last = 0; last < kRecords;) {
    last = written.load(std::memory_order_acquire);
    for (int id = last - 19; id <= last; ++id) {
      if (id < 1) continue;
      const TSaveIT6 r = ring.GetSaveData(id);
      if (r.id == -1) continue;
      ++found;
      if (r.id != id || r.TimeStamp != 46000.0 + id || std::fabs(r.leq - (40.0 + id % 100)) > 1e-9) ++torn;
    }
  }
  writer.join();
  EXPECT_GT(found, 0);
  EXPECT_EQ(torn, 0);
}

TEST_F(Ring, PeakWithoutLengthAndEmptyEnergiesReadZero) {
  res.resPeakLength = 0;
  Add(1, 0.0, 0.0, 5.0);  // energies of 0 dB are 0 (not above 0): no level
  const TSaveIT6 r = ring.GetSaveData(1);
  EXPECT_EQ(r.Peak, 0.0);
  EXPECT_EQ(r.leq, 0.0);
  EXPECT_EQ(r.LeqK, 0.0);
}

// The filters' tail after a sound ends decays through levels like -2000 dB before it underflows:
// a record of such a tail reads no level, as digital silence does; quiet real sound keeps its level.
TEST(LevelConversion, AFilterTailFarBelowAnySoundReadsNoLevel) {
  const struct {
    double energy, peakSum, off2;
    double leqDb, peakDb;  // 0: no level
  } rows[] = {
      {1e-230, 1e-232, 120.0, 0.0, 0.0},               // the tail of a tone 2 s after its end
      {Energy(-150.0), 1e-27, 120.0, -150.0, -150.0},  // very quiet, but sound
      {Energy(40.0), 1.0, 120.0, 40.0, 120.0},
  };
  for (const auto& r : rows) {
    EXPECT_NEAR(TWertCreate::LeqToDb(r.energy), r.leqDb, 1e-6) << r.energy;
    EXPECT_NEAR(TWertCreate::PeakToDb(r.peakSum, 1, r.off2), r.peakDb, 1e-6) << r.peakSum;
  }
}

TEST_F(Ring, GetPeakReturnsWhatCameSinceTheLastCall) {
  res.resPeakLength = 100;
  res.resPeak1 = 400.0;
  res.resPeak2 = 25.0;
  double p1, p2;
  ring.GetPeak(p1, p2);
  EXPECT_DOUBLE_EQ(p1, 2.0);
  EXPECT_DOUBLE_EQ(p2, 0.5);
  ring.GetPeak(p1, p2);
  EXPECT_EQ(p1, 0.0);
  EXPECT_EQ(p2, 0.0);
  res.resPeak1 = 1.0;
  ring.GetPeak(p1, p2);
  EXPECT_DOUBLE_EQ(p1, 0.1);
  res.resPeakLength = 0;
  res.resPeak1 = 9.0;
  ring.GetPeak(p1, p2);
  EXPECT_EQ(p1, 0.0);
}

TEST_F(Ring, LeqGettersAndProjections) {
  double leqk = 1.0;
  int count = 7;
  ring.GetLeqk(leqk, count);
  EXPECT_EQ(leqk, 0.0);
  EXPECT_EQ(count, 0);

  res.resLeqK1 = Energy(95.0);
  res.resLeqK2 = Energy(90.0);
  res.resLeqKCount = 40;
  ring.GetLeqk(leqk, count);
  EXPECT_NEAR(leqk, 95.0, 1e-9);
  EXPECT_EQ(count, 40);
  EXPECT_DOUBLE_EQ(ring.GetCalLeqK2(), Energy(90.0));

  // A third of a 30-minute period at 99 dB.
  res.resLeqLength = 14400;
  res.resLeqCount = 4800;
  res.resLeq = Energy(99.0) / 3.0;
  res.resLeqShare = 1.0 / 3.0;
  double leq, share;
  ring.GetLeq(leq, share);
  EXPECT_NEAR(leq, 99.0 - F * std::log10(3.0), 1e-9);
  EXPECT_DOUBLE_EQ(share, 1.0 / 3.0);
  EXPECT_NEAR(ring.GetErwartungLeq(), 99.0, 1e-9);
  // The short-term level held for the remaining two thirds.
  EXPECT_NEAR(ring.GetErwartungLeqK(), F * std::log10(Energy(99.0) / 3.0 + Energy(95.0) * 2.0 / 3.0), 1e-9);

  // Right after a block change the share is 0: no projection.
  res.resLeqShare = 0.0;
  EXPECT_EQ(ring.GetErwartungLeq(), 0.0);
  res.resLeqCount = 0;
  EXPECT_EQ(ring.GetErwartungLeqK(), 0.0);

  res.resLeq120 = Energy(96.0);
  res.resLeqFull = Energy(97.5);
  EXPECT_NEAR(ring.GetLeq120(), 96.0, 1e-9);
  EXPECT_NEAR(ring.GetLeqFull(), 97.5, 1e-9);
}

TEST_F(Ring, MaximaAndBlockComeBackInDb) {
  res.resPeakLength = 2;
  res.resOffsets[2] = 130.0;
  res.resMaxPeak = 2.0;  // RMS 1.0 over 2 samples: the offset itself
  res.resMaxLeq = Energy(101.0);
  res.resMaxLeqK = Energy(104.0);
  EXPECT_NEAR(ring.GetMaxPeak(), 130.0, 1e-9);
  EXPECT_NEAR(ring.GetMaxLeq(), 101.0, 1e-9);
  EXPECT_NEAR(ring.GetMaxLeqK(), 104.0, 1e-9);

  res.resBlock.dBCMax = 0.02;  // RMS 0.1: -20 dB
  res.resBlock.leq = Energy(98.0);
  res.resBlock.leqK = Energy(100.0);
  res.resBlock.remark.Assign(QStringLiteral("---"));
  const TBlockDaten7 b = ring.GetBlockData();
  EXPECT_NEAR(b.dBCMax, 110.0, 1e-9);
  EXPECT_NEAR(b.leq, 98.0, 1e-9);
  EXPECT_NEAR(b.leqK, 100.0, 1e-9);
  EXPECT_EQ(b.remark.ToString(), QStringLiteral("---"));

  res.resBlockPeak = 0.0;
  EXPECT_EQ(ring.GetCurrentBlockPeak(), 0.0);
}

TEST(EngineClock, OffsetBeyond32BitsIsCarried) {
  const std::int64_t utc = 1781265600000;        // 2026-06-12 12:00:00 UTC
  const std::int64_t bigOffset = 5'000'000'000;  // about 58 days
  EXPECT_NO_THROW(UtcMsOffset(utc, bigOffset));
  EXPECT_NEAR((UtcMsOffset(utc, bigOffset) - UtcMsOffset(utc, 0)) * 86400000.0, 5e9, 1e-2);
  EXPECT_NEAR((UtcMsOffset(utc, -bigOffset) - UtcMsOffset(utc, 0)) * 86400000.0, -5e9, 1e-2);
  // The system clock plus an offset lies where the offset puts it.
  const TDateTime a = NowUtc();
  const TDateTime b = UtcNowOffset(3'000'000'000);
  EXPECT_NEAR((b - a) * 86400.0, 3'000'000.0, 5.0);
}

TEST(EngineClock, UtcToLocalFollowsDaylightSavingTime) {
  TzGuard tz("CET-1CEST,M3.5.0,M10.5.0/3");
  struct {
    TDateTime utc, local;
  } cases[] = {
      {EncodeDateTime(2026, 1, 15, 12, 0, 0, 0), EncodeDateTime(2026, 1, 15, 13, 0, 0, 0)},
      {EncodeDateTime(2026, 7, 1, 12, 0, 0, 0), EncodeDateTime(2026, 7, 1, 14, 0, 0, 0)},
      // The change in spring: 00:59:59 UTC is still winter time, 01:00 UTC summer time.
      {EncodeDateTime(2026, 3, 29, 0, 59, 59, 0), EncodeDateTime(2026, 3, 29, 1, 59, 59, 0)},
      {EncodeDateTime(2026, 3, 29, 1, 0, 0, 0), EncodeDateTime(2026, 3, 29, 3, 0, 0, 0)},
  };
  for (auto c : cases) EXPECT_NEAR(UtcToLocalTime(c.utc), c.local, 1e-9) << c.utc;
}
