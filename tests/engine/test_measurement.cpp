// A simulated measurement under the built-in DIN 15905-5 definition: 2.5 hours of 1 kHz tones at
// scheduled levels, fed tick by tick with a clock of the test's own, with a clock offset beyond
// 32 bits of milliseconds. Expected values come from the schedule alone: energy means with the
// Leq factor, the weighting sections' response at 1 kHz, and the peak hold's decay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "engine/uFilterPrime.h"
#include "measurement_sim.h"
#include "settings/uVXPreset.h"

using namespace vx;
using vxsim::MeasurementSim;
using vxsim::Segment;

namespace {

const double F = 3.0 / static_cast<double>(std::log10(2.0f));

constexpr std::int64_t kStart = 1781265600000LL;  // 2026-06-12 12:00:00 UTC on the corrected clock
constexpr std::int64_t kOffset = 5000000123LL;    // clock offset beyond 32 bits
constexpr std::int64_t kZone = 7200000LL;         // local time is UTC + 2 h
constexpr double kLeqOff = 110.0;                 // level of a sample value of 1.0, Leq and LeqK
constexpr double kPeakOff = 146.0;                // the same for the peak path

// 150 minutes: below the warning, between warning and limit, above the limit, silence.
const std::vector<Segment> kSchedule = {{0, 90.0},     {600, 93.0},  {1200, 97.0}, {1800, -1},
                                        {2400, 101.0}, {3600, 97.0}, {4500, 90.0}, {5400, -1},
                                        {6000, 99.5},  {7200, 93.0}, {8100, 101.0}};
constexpr long kRunSec = 9000;
constexpr long kTicksPerSec = 40;
constexpr long kBlockTicks = 1800 * kTicksPerSec;

double LevelAt(double sec) {
  double level = -1;
  for (const Segment& s : kSchedule)
    if (sec >= s.startSec) level = s.level;
  return level;
}

// Gain in dB at 1 kHz of the weighting sections (coefficients of the fixed A/C sections).
double SectionGainDb(bool aWeighting, double freq = 1000.0) {
  const double c[3][5] = {{0.96525096525, -1.34730163086, 0.38205066561, -1.34730722798, 0.34905752979},
                          {0.94696969696, -1.89393939393, 0.94696969696, -1.89387049481, 0.89515976917},
                          {0.6466654281, -0.38362237137, -0.26304305672, -1.34730722798, 0.34905752979}};
  const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * freq / 48000.0);
  auto h = [&](const double* s) { return (s[0] + s[1] * z + s[2] * z * z) / (1.0 + s[3] * z + s[4] * z * z); };
  std::complex<double> g = h(c[0]) * h(c[2]);
  g *= aWeighting ? h(c[1]) : std::complex<double>(std::pow(10.0, -0.097));
  return 20.0 * std::log10(std::abs(g));
}
const double gA = SectionGainDb(true);
const double gC = SectionGainDb(false);

double Energy(double levelDb) { return levelDb < 0 ? 0.0 : std::pow(10.0, levelDb / F); }
double Level(double energy) { return F * std::log10(energy); }

// Energy mean of the A-weighted schedule over [a, b) seconds.
double ScheduleLeq(double a, double b, double spreadOver) {
  double e = 0;
  for (size_t i = 0; i < kSchedule.size(); ++i) {
    const double s0 = kSchedule[i].startSec, s1 = i + 1 < kSchedule.size() ? kSchedule[i + 1].startSec : kRunSec;
    const double lo = std::max(a, s0), hi = std::min(b, s1);
    if (hi > lo && kSchedule[i].level >= 0) e += (hi - lo) * Energy(kSchedule[i].level + gA);
  }
  return Level(e / spreadOver);
}

// Peak level (dB) of a 1 kHz tone of RMS level L over a window of two samples: the sum of two
// squared samples 7.5 degrees apart reaches 1.983 to 1.991 times the squared amplitude.
double PeakLevel(double L) {
  return L - kLeqOff + 20 * std::log10(std::sqrt(2.0)) + kPeakOff + gC + 10 * std::log10(1.9872 / 2);
}

// How far the peak may rise above the steady tone's while the weighting filter settles after a
// step of the tone's amplitude.
constexpr double kSettle = 0.5;

int StateOf(double v, double limit, double warn) { return v > limit ? 2 : v > warn ? 1 : 0; }

// The states the schedule leads to at each tick, with all levels moved by bias dB. Tick k covers
// the samples of [(k-1) * 25, k * 25) ms; a 125-ms slot j completes with tick 5 (j + 1).
// The peak is held and decays by e^(-1/12) per tick.
struct Model {
  std::vector<int> leq, leqK, peak;  // index: tick
};

Model ModelStates(double bias) {
  const long ticks = kRunSec * kTicksPerSec;
  Model m;
  m.leq.assign(ticks + 2, 0);
  m.leqK.assign(ticks + 2, 0);
  m.peak.assign(ticks + 2, 0);
  const long nSlots = ticks / 5 + 1;
  std::vector<double> slotE(nSlots);
  for (long j = 0; j < nSlots; ++j) {
    const double L = LevelAt(j * 0.125);
    slotE[j] = L < 0 ? 0 : Energy(L + gA + bias);
  }
  const double leqLimit = Energy(99.05), leqWarn = Energy(95.05);
  const double peakLimit = std::pow(10.0, (135.05 - kPeakOff) / 10) * 2,
               peakWarn = std::pow(10.0, (130.05 - kPeakOff) / 10) * 2;
  double held = 0, res = 0;
  double blockSum = 0, kSum = 0;
  long blockOfSum = 0, done = 0;
  for (long k = 1; k <= ticks + 1; ++k) {
    // Slots completed by this tick.
    const long c = k / 5;
    const long block = k < 2 ? 0 : (k - 2) / kBlockTicks;
    if (block != blockOfSum) {
      blockSum = 0;
      blockOfSum = block;
    }
    while (done < c) {
      if (done >= block * 14400) blockSum += slotE[done];
      kSum += slotE[done] - (done >= 80 ? slotE[done - 80] : 0.0);
      ++done;
    }
    m.leq[k] = StateOf(blockSum / 14400, leqLimit, leqWarn);
    m.leqK[k] = StateOf(kSum / 80, leqLimit, leqWarn);
    const double L = LevelAt((k - 1) * 0.025);
    const double p = L < 0 ? 0 : 2 * std::pow(10.0, (PeakLevel(L) + bias - kPeakOff) / 10);
    // The published peak holds the highest window since the main window last took it (after
    // every tick that completed a slot), and never falls faster than the hold's decay.
    res = std::max(res, p);
    held *= std::exp(-1.0 / 12);
    if (held > res)
      res = held;
    else
      held = res;
    m.peak[k] = StateOf(res, peakLimit, peakWarn);
    if (k % 5 == 0) res = 0;
  }
  return m;
}

// The engine's state at every tick, from the state codes it posted.
std::vector<int> EngineStates(const std::vector<vxsim::StateChange>& changes, int code, long ticks) {
  std::vector<int> st(ticks + 2, -1);
  int cur = -1;
  size_t i = 0;
  std::vector<vxsim::StateChange> mine;
  for (auto& c : changes)
    if (c.code == code) mine.push_back(c);
  for (long k = 0; k <= ticks + 1; ++k) {
    while (i < mine.size() && mine[i].tick <= k) cur = mine[i++].state;
    st[k] = cur;
  }
  return st;
}

// Every tick's state must lie between the states of the schedule lowered and raised by 0.05 dB
// within one tick either side.
int EnvelopeFailures(const std::vector<int>& eng, const std::vector<int>& lo, const std::vector<int>& hi, long ticks,
                     const char* what) {
  int failures = 0;
  for (long k = 2; k < ticks; ++k) {
    const int mn = std::min({lo[k - 1], lo[k], lo[k + 1]});
    const int mx = std::max({hi[k - 1], hi[k], hi[k + 1]});
    if (eng[k] < mn || eng[k] > mx) {
      if (failures++ < 5)
        ADD_FAILURE() << what << " state " << eng[k] << " at tick " << k << " (" << k / 40.0 << " s), expected " << mn
                      << ".." << mx;
    }
  }
  return failures;
}

TDateTime LocalAt(double secSinceStart) { return UnixMsToDateTime(kStart + kZone) + secSinceStart / 86400.0; }

}  // namespace

TEST(Measurement, TwoAndAHalfHoursUnderTheBuiltInDefinition) {
  TVXPreset din = DinPreset();
  ASSERT_EQ(din.messungen[0].Dauer, 1800);
  MeasurementSim sim(kSchedule, kStart, kOffset, kZone, kLeqOff, kPeakOff, din);
  sim.Settings().dauer = 150;  // a fixed-interval measurement has no planned end in the engine
  sim.Begin();
  EXPECT_EQ(sim.lastBlockCode, 0);  // fixed-interval set-up
  sim.RunTo(kRunSec);
  const long ticks = sim.TickIndex();
  ASSERT_EQ(ticks, kRunSec * kTicksPerSec);

  // One value record per minute, stamped with the end of its minute in local time.
  ASSERT_EQ(sim.records.size(), 150u);
  for (int k = 1; k <= 150; ++k) {
    const TSaveIT6& r = sim.records[k - 1];
    ASSERT_EQ(r.id, k);
    EXPECT_NEAR(r.TimeStamp, LocalAt(k * 60.0), 1e-8) << k;
    // A steady minute holds the tone's peak; the minute of a change may hold the weighting
    // filter's settling after the step (a few tenths of a dB above, or a decaying tail).
    const double L = LevelAt((k - 1) * 60.0), before = k > 1 ? LevelAt((k - 2) * 60.0) : -1;
    if (L == before) {
      if (L < 0)
        EXPECT_EQ(r.Peak, 0.0) << k;
      else
        EXPECT_NEAR(r.Peak, PeakLevel(L), 0.05) << k;
    } else if (L < 0) {
      EXPECT_LT(r.Peak, PeakLevel(before) - 10.0) << k;
    } else {
      EXPECT_GE(r.Peak, PeakLevel(L) - 0.05) << k;
      EXPECT_LE(r.Peak, std::max(PeakLevel(L), before < 0 ? 0.0 : PeakLevel(before)) + kSettle) << k;
    }
  }

  // Limit and warning states follow the schedule within one tick.
  const Model lo = ModelStates(-0.05), hi = ModelStates(0.05), nominal = ModelStates(0.0);
  struct {
    int code;
    const std::vector<int>* lo;
    const std::vector<int>* hi;
    const std::vector<int>* nom;
    const char* what;
  } kinds[] = {
      {57, &lo.leq, &hi.leq, &nominal.leq, "Leq"},
      {56, &lo.leqK, &hi.leqK, &nominal.leqK, "LeqK"},
      {55, &lo.peak, &hi.peak, &nominal.peak, "peak"},
  };
  for (auto& kind : kinds) {
    const std::vector<int> eng = EngineStates(sim.changes, kind.code, ticks);
    // The weighting starts once 50 ms of samples are there to start it on: the tick that
    // completes them posts the state.
    constexpr long kFirst = TFilterPrimer::kFitSamples / MeasurementSim::kTickSamples;
    EXPECT_EQ(eng[kFirst], (*kind.nom)[kFirst]) << kind.what;
    EXPECT_EQ(EnvelopeFailures(eng, *kind.lo, *kind.hi, ticks, kind.what), 0) << kind.what;
    int engChanges = 0, nomChanges = 0;
    for (long k = kFirst + 1; k <= ticks; ++k) {
      engChanges += eng[k] != eng[k - 1];
      nomChanges += (*kind.nom)[k] != (*kind.nom)[k - 1];
    }
    EXPECT_EQ(engChanges, nomChanges) << kind.what;
  }

  // Blocks at every full 30 minutes. The fifth closes with the tick after 150:00.
  sim.Step();
  ASSERT_EQ(sim.blocks.size(), 5u);
  for (int b = 0; b < 5; ++b) {
    const TBlockDaten7& blk = sim.blocks[b];
    EXPECT_EQ(blk.id, b + 1);
    EXPECT_NEAR(blk.leq, ScheduleLeq(b * 1800.0, (b + 1) * 1800.0, 1800.0), 0.05) << b;
    EXPECT_NEAR(blk.start, b == 0 ? LocalAt(0) : LocalAt(b * 1800.0 + 0.025), 1e-8) << b;
    EXPECT_NEAR(blk.ende, LocalAt((b + 1) * 1800.0 + 0.025), 1e-8) << b;
    EXPECT_EQ(blk.valDif, 0) << b;
    EXPECT_EQ(blk.remark.ToString(), QStringLiteral("---")) << b;
    double loud = -1;
    for (double s = b * 1800.0; s < (b + 1) * 1800.0; s += 60) loud = std::max(loud, LevelAt(s));
    EXPECT_GE(blk.dBCMax, PeakLevel(loud) - 0.05) << b;
    EXPECT_LE(blk.dBCMax, PeakLevel(loud) + kSettle) << b;
  }
  EXPECT_NEAR(sim.blocks[0].next, LocalAt(1800.0), 1e-8);
  EXPECT_EQ(sim.lastBlockCode, 5);

  // Maxima with their times: the Leq peaks at the end of the second block, the short-term Leq
  // and the peak in one of the 101 dB stretches.
  TWertCreate& ring = sim.Ring();
  EXPECT_NEAR(ring.GetMaxLeq(), ScheduleLeq(1800, 3600, 1800), 0.05);
  EXPECT_NEAR(ring.GetMaxLeqTime(), LocalAt(3600.0), 1.5 * 0.025 / 86400);
  EXPECT_NEAR(ring.GetMaxLeqK(), 101.0 + gA, 0.05);
  EXPECT_GE(ring.GetMaxPeak(), PeakLevel(101.0) - 0.05);
  EXPECT_LE(ring.GetMaxPeak(), PeakLevel(101.0) + kSettle);
  auto inLoudStretch = [](TDateTime t, double settleSec) {
    return (t >= LocalAt(2400 + settleSec) && t <= LocalAt(3600 + 0.025)) ||
           (t >= LocalAt(8100 + settleSec) && t <= LocalAt(9000 + 0.025));
  };
  EXPECT_TRUE(inLoudStretch(ring.GetMaxLeqKTime(), 10.0 - 0.15));
  EXPECT_TRUE(inLoudStretch(ring.GetMaxPeakTime(), 0.0));
  // The main window's cache took the same maxima.
  EXPECT_DOUBLE_EQ(sim.Params().cachedMaxLeq, ring.GetMaxLeq());
  EXPECT_DOUBLE_EQ(sim.Params().cachedMaxLeqK, ring.GetMaxLeqK());
  EXPECT_DOUBLE_EQ(sim.Params().maxPeak, ring.GetMaxPeak());
  // Each taking of the maxima posts its notice, handled in the same round.
  EXPECT_GT(sim.maxLeqTakes, 0);
  EXPECT_EQ(sim.maxLeqNotices, sim.maxLeqTakes);

  // The 120-minute Leq: all energy since the start spread over 120 minutes.
  EXPECT_NEAR(ring.GetLeq120(), ScheduleLeq(0, kRunSec, 7200.0), 0.05);

  // Fixed intervals: no planned end from the engine; the run ends by the stop.
  EXPECT_TRUE(sim.durationTicks.empty());
  const std::uint64_t ticket = sim.Core().StopIt();
  sim.Step();
  EXPECT_TRUE(sim.Core().Limits().WaitStopAck(ticket, 0));
  ASSERT_EQ(sim.records.size(), 151u);  // the last record with what was collected
  EXPECT_EQ(sim.blocks.size(), 5u);     // the partial block is published, not announced
  const TBlockDaten7 last = ring.GetBlockData();
  EXPECT_EQ(last.id, 6);
  EXPECT_NEAR(last.start, LocalAt(kRunSec + 0.025), 1e-8);
}

TEST(Measurement, PlannedDurationEndsAMovingWindowRun) {
  TVXPreset def = DinPreset();
  def.messungen[0].Dauer = -1800;  // LAeq over a moving 30-minute window
  MeasurementSim sim({{0, 97.0}, {60, 101.0}}, kStart + 7000, kOffset, kZone, kLeqOff, kPeakOff, def);
  sim.Settings().dauer = 3;
  sim.Begin();
  // The stand-in main window stops at the first code 52.
  while (sim.durationTicks.empty() && sim.TickIndex() < 10 * 60 * kTicksPerSec) sim.Step();
  // Records at 12:01, 12:02, 12:03; the duration ends at 12:03:07, so the fourth record at
  // 12:04 carries the code.
  ASSERT_EQ(sim.durationTicks.size(), 1u);
  EXPECT_EQ(sim.durationTicks[0], (240 - 7) * kTicksPerSec);
  ASSERT_EQ(sim.records.size(), 4u);
  EXPECT_NEAR(sim.records[3].TimeStamp, UnixMsToDateTime(kStart + 240000 + kZone), 1e-8);
  EXPECT_TRUE(sim.blocks.empty());
  const std::uint64_t ticket = sim.Core().StopIt();
  sim.Step();
  EXPECT_TRUE(sim.Core().Limits().WaitStopAck(ticket, 0));
  EXPECT_EQ(sim.records.size(), 5u);
  // The moving window holds the 233 s so far: 60 s at 97 dB and 173 s at 101 dB; the rest of
  // its 30 minutes counts as silence.
  double leq, share;
  sim.Ring().GetLeq(leq, share);
  EXPECT_NEAR(leq, Level((60 * Energy(97 + gA) + 173 * Energy(101 + gA)) / 1800.0), 0.05);
}

// Three equal 30-minute blocks at 90, 100 and 95 dB(A): each block's Leq is its own level and the
// whole measurement's Leq is their energy mean with the Leq factor, 96.745 dB (a factor of exactly
// 10 would give 96.740). The tone is set below each level by the A-weighting's gain at 1 kHz; the
// weighting sections leave all three blocks the same few thousandths of a dB above their level,
// so the whole Leq is held against the mean of the blocks the engine gave.
TEST(Measurement, WholeMeasurementLeqIsTheEnergyMeanOfItsBlocks) {
  const double levels[3] = {90.0, 100.0, 95.0};
  MeasurementSim sim({{0, levels[0] - gA}, {1800, levels[1] - gA}, {3600, levels[2] - gA}}, kStart, kOffset, kZone,
                     kLeqOff, kPeakOff, DinPreset());
  sim.Settings().dauer = 90;
  sim.Begin();
  sim.RunTo(5400);
  const double whole = sim.Ring().GetLeqFull();
  sim.Step();  // the third block closes with the tick after 90:00
  ASSERT_EQ(sim.blocks.size(), 3u);
  double eF = 0, e10 = 0;
  for (int b = 0; b < 3; ++b) {
    EXPECT_NEAR(sim.blocks[b].leq, levels[b], 0.01) << b;
    EXPECT_NEAR(sim.blocks[b].leq - levels[b], sim.blocks[0].leq - levels[0], 1e-5) << b;
    eF += Energy(sim.blocks[b].leq) / 3;
    e10 += std::pow(10.0, sim.blocks[b].leq / 10) / 3;
  }
  EXPECT_NEAR(whole, Level(eF), 1e-4);
  EXPECT_GT(whole - 10 * std::log10(e10), 0.004);  // the factor is F, not 10
  EXPECT_NEAR(whole, 96.745 + (sim.blocks[0].leq - levels[0]), 0.0005);
  // The figures themselves.
  EXPECT_NEAR(F, 9.96578381, 1e-8);
  EXPECT_NEAR(Level((Energy(90.0) + Energy(100.0) + Energy(95.0)) / 3.0), 96.745, 0.0005);
  EXPECT_NEAR(10.0 * std::log10((1e9 + 1e10 + std::pow(10.0, 9.5)) / 3.0), 96.740, 0.0005);
}

// A 31.5 Hz tone whose C peak reads 134 dB, under the definition's 135 dB limit, captured through
// a sound server that drops its backlog every few tenths of a second (the writer notes each loss):
// the phase of the tone jumps there. Every record, the maximum and the limit state read the tone
// (its peak from the sections' response at 31.5 Hz, within 0.3 dB), never the jumps; the whole
// measurement's Leq is the tone's.
TEST(Measurement, SamplesLostEveryFewTenthsOfASecondReadNoPeakAndNoLimitEventOfTheirOwn) {
  constexpr double kFreq = 31.5;
  const double peak = 134.0;
  const double amp = std::pow(10.0, (peak - kPeakOff - SectionGainDb(false, kFreq)) / 20.0);
  MeasurementSim sim({{0, -1}}, kStart, kOffset, kZone, kLeqOff, kPeakOff, DinPreset());
  sim.Settings().dauer = 3;
  sim.sound = [amp](long long n) {
    return amp * std::cos(2.0 * std::numbers::pi * kFreq * static_cast<double>(n) / 48000.0);
  };
  std::mt19937 rng(77);
  for (long k = 3; k < 120 * kTicksPerSec; k += 4 + static_cast<long>(rng() % 10))
    sim.losses.push_back({k, static_cast<int>(rng() % 1200), 100 + static_cast<long long>(rng() % 6000)});
  sim.Begin();
  sim.RunTo(120);
  ASSERT_GT(sim.SoundSamplesLost(), 48000);
  ASSERT_EQ(sim.records.size(), 2u);
  for (const TSaveIT6& r : sim.records) {
    EXPECT_LE(r.Peak, peak + 0.3) << "record " << r.id;
    EXPECT_GE(r.Peak, peak - 0.1) << "record " << r.id;
  }
  EXPECT_LE(sim.Ring().GetMaxPeak(), peak + 0.3);
  for (const vxsim::StateChange& c : sim.changes) EXPECT_FALSE(c.code == 55 && c.state == 2) << "tick " << c.tick;
  // The Leq of the A-weighted tone: the mean of the per-sample energies over its cycles.
  const double aw = amp * std::pow(10.0, SectionGainDb(true, kFreq) / 20.0);
  double e = 0;
  for (int i = 0; i < 48000 * 2; ++i) {
    const double x = aw * std::cos(2.0 * std::numbers::pi * kFreq * i / 48000.0);
    e += std::pow(x * x, 10.0 / F) / (48000 * 2);
  }
  EXPECT_NEAR(sim.Ring().GetLeqFull(), Level(e) + kLeqOff, 0.3);
}
