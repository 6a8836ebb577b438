// The level engine's tick, driven directly (no thread, no timer): samples go into the rings,
// Tick() computes and publishes. Expected values come from the standard's weighting curves and
// tolerances (IEC 61672-1:2013) and from the plain arithmetic of sines and energies.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/uCalcCore.h"
#include "engine/uCalcLimits.h"
#include "platform/uRound.h"

using namespace vx;

namespace {

const double F = ComputeLeqFactor();

class TestHost : public TCalcHostDefaults {
 public:
  bool PostingAllowed() const override { return posting; }
  void PostCommand(int code, std::intptr_t arg) override { posts.emplace_back(code, static_cast<int>(arg)); }
  void SetupRejected(const QString& text) override { rejected.push_back(text); }
  // A damaged setting whose window cannot even be counted in slots.
  int GetLeqSamples() const override {
    if (uncountable) throw ERangeError();
    return TCalcHostDefaults::GetLeqSamples();
  }
  int GetSamplesLeqKurz() const override {
    if (uncountable) throw ERangeError();
    return TCalcHostDefaults::GetSamplesLeqKurz();
  }
  bool uncountable = false;
  bool posting = true;
  std::vector<std::pair<int, int>> posts;
  std::vector<QString> rejected;
};

// A generator of the next sample of each channel.
using Gen = std::function<double(long long)>;

struct Rig {
  TestHost host;
  std::unique_ptr<TAudioShared> audio = std::make_unique<TAudioShared>();
  TCalcResults res;
  std::unique_ptr<TCalcCore> core;
  long long t = 0;     // samples written so far
  long long lost = 0;  // samples' time that passed without samples (a gap in the input)

  explicit Rig(int channelMode = 1) { audio->channelMode = channelMode; }
  // The engine's clocks follow the samples: 48,000 samples are one second from 10:00:00 UTC
  // (local time one hour ahead), so that due times fall where the audio says, at any speed.
  TDateTime SimUtc() const {
    return EncodeDateTime(2026, 12, 12, 10, 0, 0, 0) + static_cast<double>(t + lost) / 48000.0 * kOneSecond;
  }
  TCalcClock SimClock() {
    TCalcClock c;
    c.utcNow = [this] { return SimUtc(); };
    c.localNow = c.correctedNow = [this] { return SimUtc() + 1.0 / 24; };
    c.utcToLocal = [](TDateTime u) { return u + 1.0 / 24; };
    c.steadyMs = [this] { return (t + lost) / 48; };
    return c;
  }
  // Builds the engine and runs its set-up tick.
  void Begin() {
    core = std::make_unique<TCalcCore>(host, *audio, res, SimClock());
    Reset();
  }
  void Reset() {
    core->ResetCalculation(0);
    core->Tick();
  }
  // Writes n samples per tick for the given number of samples in all, one tick per block;
  // afterTick sees each tick's outcome.
  void Feed(const Gen& g1, const Gen& g2, long long total, int block = 1200,
            const std::function<void(const TTickOutcome&)>& afterTick = {}) {
    std::vector<double> b1(block), b2(block);
    while (total > 0) {
      const int n = static_cast<int>(std::min<long long>(block, total));
      for (int i = 0; i < n; ++i) {
        b1[i] = g1(t + i);
        b2[i] = g2 ? g2(t + i) : 0.0;
      }
      audio->rings.Write(b1.data(), g2 ? b2.data() : nullptr, n);
      t += n;
      total -= n;
      const TTickOutcome out = core->Tick();
      if (afterTick) afterTick(out);
    }
  }
  double Level(double energy) const { return energy > 0 ? F * std::log10(energy) : 0; }
};

Gen Sine(double f, double a) {
  return [=](long long n) { return a * std::sin(2 * std::numbers::pi * f * static_cast<double>(n) / 48000.0); };
}

// A sine whose period is a whole number of samples, from a table (for long runs).
Gen PeriodicSine(int periodSamples, double a) {
  auto tab = std::make_shared<std::vector<double>>(periodSamples);
  for (int i = 0; i < periodSamples; ++i) (*tab)[i] = a * std::sin(2 * std::numbers::pi * i / periodSamples);
  return [tab, periodSamples](long long n) { return (*tab)[static_cast<size_t>(n % periodSamples)]; };
}

// Design curves of IEC 61672-1 (poles 20.6, 107.7, 737.9, 12194 Hz), 0 dB at 1 kHz.
double DesignA(double f) {
  const double f1 = 20.6, f2 = 107.7, f3 = 737.9, f4 = 12194.0, q = f * f;
  return 20 * std::log10(f4 * f4 * q * q /
                         ((q + f1 * f1) * std::sqrt(q + f2 * f2) * std::sqrt(q + f3 * f3) * (q + f4 * f4))) +
         2.000;
}
double DesignC(double f) {
  const double f1 = 20.6, f4 = 12194.0, q = f * f;
  return 20 * std::log10(f4 * f4 * q / ((q + f1 * f1) * (q + f4 * f4))) + 0.062;
}

// IEC 61672-1:2013, class 1 acceptance limits (dB) at the nominal frequencies 10 Hz .. 20 kHz.
struct Tol {
  double nominal, plus, minus;  // minus < 0; -inf: no lower limit
};
constexpr double kInf = std::numeric_limits<double>::infinity();
const Tol kClass1[34] = {
    {10, 3.0, -kInf},   {12.5, 2.5, -kInf}, {16, 2.0, -4.0},     {20, 2.0, -2.0},     {25, 2.0, -1.5},
    {31.5, 1.5, -1.5},  {40, 1.0, -1.0},    {50, 1.0, -1.0},     {63, 1.0, -1.0},     {80, 1.0, -1.0},
    {100, 1.0, -1.0},   {125, 1.0, -1.0},   {160, 1.0, -1.0},    {200, 1.0, -1.0},    {250, 1.0, -1.0},
    {315, 1.0, -1.0},   {400, 1.0, -1.0},   {500, 1.0, -1.0},    {630, 1.0, -1.0},    {800, 1.0, -1.0},
    {1000, 0.7, -0.7},  {1250, 1.0, -1.0},  {1600, 1.0, -1.0},   {2000, 1.0, -1.0},   {2500, 1.0, -1.0},
    {3150, 1.0, -1.0},  {4000, 1.0, -1.0},  {5000, 1.5, -1.5},   {6300, 1.5, -2.0},   {8000, 1.5, -2.5},
    {10000, 2.0, -3.0}, {12500, 2.0, -5.0}, {16000, 2.5, -16.0}, {20000, 3.0, -kInf},
};

}  // namespace

TEST(CalcCore, WeightingOfBothChannelsMeetsClass1AndTheDesignCurves) {
  // Both channels get the same steady sine; channel 1 is read from the moving Leq, channel 2 from
  // its short-term Leq (built from its Leq-signal slots). 4 s windows after 0.5 s of settling.
  for (int weighting : {1, 2}) {
    Rig rig(3);
    rig.host.filters[0] = rig.host.filters[1] = rig.host.filters[2] = weighting;
    rig.host.leqSamples = -32;
    rig.host.leqKSamples = 32;
    rig.Begin();
    ASSERT_TRUE(rig.core->State().doTwo);
    double level1[34], level2[34];
    for (int n = -20; n <= 13; ++n) {
      const double f = 1000 * std::pow(10.0, n / 10.0);
      rig.Reset();
      rig.Feed(Sine(f, 0.5), Sine(f, 0.5), 48000 * 9 / 2, 4800);
      level1[n + 20] = rig.Level(rig.res.resLeq);
      level2[n + 20] = rig.Level(rig.res.resLeqK2);
    }
    for (int i = 0; i < 34; ++i) {
      const double f = 1000 * std::pow(10.0, (i - 20) / 10.0);
      const double design = weighting == 1 ? DesignA(f) : DesignC(f);
      for (int ch = 1; ch <= 2; ++ch) {
        const double rel = (ch == 1 ? level1[i] - level1[20] : level2[i] - level2[20]);
        const double dev = rel - design;
        SCOPED_TRACE(testing::Message() << (weighting == 1 ? "A" : "C") << " channel " << ch << " at "
                                        << kClass1[i].nominal << " Hz: deviation " << dev << " dB");
        EXPECT_LE(dev, kClass1[i].plus);
        EXPECT_GE(dev, kClass1[i].minus);
        if (f >= 19.9 && f <= 16500) {
          EXPECT_LE(std::fabs(dev), 0.25);
        }
      }
    }
  }
}

TEST(CalcCore, SineOf1kHzGivesRmsLeqAndPeak) {
  const double a = 0.3, off = 100.0;
  Rig rig;
  rig.host.filters[0] = rig.host.filters[1] = rig.host.filters[2] = 4;  // Z
  rig.host.offsets[0] = rig.host.offsets[1] = rig.host.offsets[2] = off;
  rig.host.leqSamples = -16;
  rig.host.leqKSamples = 16;
  rig.Begin();
  rig.Feed(Sine(1000, a), nullptr, 48000 * 3);
  const double rms = a / std::sqrt(2.0);
  EXPECT_NEAR(rig.res.resRmsSlow / rms, 1.0, 1e-6);
  EXPECT_NEAR(rig.res.resRmsFast / rms, 1.0, 1e-6);
  EXPECT_NEAR(rig.res.resRmsPSlow / rms, 1.0, 1e-6);
  EXPECT_NEAR(rig.res.resRmsPFast / rms, 1.0, 1e-6);
  const double expected = 20 * std::log10(rms) + off;
  EXPECT_NEAR(rig.Level(rig.res.resLeq), expected, 0.01);
  EXPECT_GT(rig.Level(rig.res.resLeq), expected);  // the Leq factor reads a sine slightly high
  EXPECT_NEAR(rig.Level(rig.res.resLeqK1), expected, 0.01);
  EXPECT_NEAR(rig.Level(rig.res.resLeqFull), expected, 0.01);
  EXPECT_EQ(rig.res.resPeakLength, 2);
  EXPECT_LE(rig.res.resPeak1, 2 * a * a);
  EXPECT_GE(rig.res.resPeak1, 0.99 * 2 * a * a);
  EXPECT_EQ(rig.res.resOffsets[2], off);
}

TEST(CalcCore, EveryRmsFallsToZeroInTheSilenceAfterATone) {
  // The running sums of the slow windows cancel to zero, or a rounding below it, once the tone
  // has left them; the slow RMS of the peak signal once kept its last value then.
  struct Case {
    double f, a;
    int filter;
  };
  for (const Case c : {Case{1000, 0.3, 4}, Case{1000, 0.3, 1}, Case{125, 0.05, 2}, Case{4000, 0.9, 4}}) {
    SCOPED_TRACE(testing::Message() << c.f << " Hz, amplitude " << c.a << ", filter " << c.filter);
    Rig rig;
    rig.host.filters[0] = rig.host.filters[1] = rig.host.filters[2] = c.filter;
    rig.host.leqSamples = -16;
    rig.host.leqKSamples = 16;
    rig.Begin();
    rig.Feed(Sine(c.f, c.a), nullptr, 48000 * 3 / 2);
    ASSERT_GT(rig.res.resRmsPSlow, 0.0);
    rig.Feed([](long long) { return 0.0; }, nullptr, 48000 * 2);
    const double tiny = 1e-6 * c.a;
    EXPECT_LE(rig.res.resRmsSlow, tiny);
    EXPECT_LE(rig.res.resRmsFast, tiny);
    EXPECT_LE(rig.res.resRmsPFast, tiny);
    EXPECT_LE(rig.res.resRmsPSlow, tiny);
  }
}

TEST(CalcCore, PerSampleEnergyMatchesTheLevelFormula) {
  // 10^((10 log10(x^2) + off) / F) / 6000 summed over one slot.
  const double off = 93.7;
  Rig rig;
  rig.host.filters[0] = rig.host.filters[1] = 4;
  rig.host.offsets[0] = rig.host.offsets[1] = off;
  rig.host.leqSamples = -1;
  rig.host.leqKSamples = 1;
  rig.Begin();
  auto g = [](long long n) { return std::sin(0.37 * static_cast<double>(n)) * 0.8 + 1e-7 * (n % 7); };
  rig.Feed(g, nullptr, 6000, 6000);
  double expected = 0;
  for (long long n = 0; n < 6000; ++n) {
    const double x = g(n);
    if (x * x > 0) expected += std::pow(10.0, (10 * std::log10(x * x) + off) / F) / 6000;
  }
  EXPECT_NEAR(rig.res.resLeq / expected, 1.0, 1e-12);
  EXPECT_NEAR(rig.res.resLeqK1 / expected, 1.0, 1e-12);
}

TEST(CalcCore, FixedPeriodAnd120MinuteLeqCountTheRestAsSilence) {
  const double a = 0.1, off = 110.0;
  Rig rig;
  rig.host.filters[0] = rig.host.filters[1] = rig.host.filters[2] = 4;
  rig.host.offsets[0] = rig.host.offsets[1] = off;
  rig.host.leqSamples = 15 * 60 * 8;  // 15 min, fixed
  rig.Begin();
  const long long minute = 48000LL * 60;
  const Gen sine = PeriodicSine(48, a);  // 1 kHz
  rig.Feed(sine, nullptr, 5 * minute, 48000);
  const double L = rig.Level(rig.res.resLeqFull);
  EXPECT_NEAR(L, 20 * std::log10(a / std::sqrt(2.0)) + off, 0.01);
  EXPECT_NEAR(rig.Level(rig.res.resLeq), L - F * std::log10(3.0), 1e-6);
  EXPECT_NEAR(rig.res.resLeqShare, 1.0 / 3.0, 1e-12);
  EXPECT_EQ(rig.res.resLeqCount, 2400);
  EXPECT_EQ(rig.res.resLeqLength, 7200);
  rig.Feed(sine, nullptr, 55 * minute, 48000);
  EXPECT_NEAR(rig.Level(rig.res.resLeq120), rig.Level(rig.res.resLeqFull) - F * std::log10(2.0), 1e-6);
  EXPECT_NEAR(rig.Level(rig.res.resLeqFull), L, 1e-6);
}

TEST(CalcCore, DigitalSilenceGivesNoLevelAndATinySampleDoes) {
  Rig rig;
  rig.host.leqSamples = -80;
  rig.Begin();
  rig.Feed([](long long) { return 0.0; }, nullptr, 48000 * 2);
  EXPECT_EQ(rig.res.resLeq, 0.0);
  EXPECT_EQ(rig.res.resLeqK1, 0.0);
  EXPECT_EQ(rig.res.resLeqFull, 0.0);
  EXPECT_EQ(rig.res.resLeq120, 0.0);
  EXPECT_EQ(rig.res.resRmsSlow, 0.0);
  EXPECT_EQ(rig.res.resPeak1, 0.0);
  EXPECT_EQ(rig.Level(rig.res.resLeq), 0.0);
  rig.Feed([](long long n) { return n % 2 ? 1e-9 : -1e-9; }, nullptr, 48000);
  EXPECT_GT(rig.res.resLeq, 0.0);
  EXPECT_TRUE(std::isfinite(rig.Level(rig.res.resLeq)));
}

TEST(CalcCore, AResetStartsEveryWindowAnewWithoutEnergyFromBefore) {
  Rig rig;
  rig.host.filters[0] = rig.host.filters[1] = rig.host.filters[2] = 4;
  rig.host.leqSamples = -8;
  rig.host.leqKSamples = 8;
  rig.Begin();
  rig.Feed(Sine(1000, 0.5), nullptr, 48000 + 3000);  // ends half-way through a slot
  ASSERT_GT(rig.res.resLeq, 0.0);
  rig.Reset();
  EXPECT_EQ(rig.res.resLeq, 0.0);
  EXPECT_EQ(rig.res.resLeqK1, 0.0);
  EXPECT_EQ(rig.res.resRmsSlow, 0.0);
  EXPECT_EQ(rig.res.resPeak1, 0.0);
  // Silence after the reset: the first slot holds nothing of the half slot before it.
  rig.Feed([](long long) { return 0.0; }, nullptr, 6000);
  EXPECT_EQ(rig.core->State().aLeq1[0], 0.0);
  EXPECT_EQ(rig.res.resLeq, 0.0);
  EXPECT_EQ(rig.res.resLeqFull, 0.0);
  EXPECT_EQ(rig.res.resLeqCount, 1);
}

TEST(CalcCore, MovingWindowFillsThenDropsOldSlots) {
  Rig rig;
  rig.host.filters[0] = rig.host.filters[1] = 4;
  rig.host.leqSamples = -80;
  rig.Begin();
  rig.Feed([](long long) { return 0.5; }, nullptr, 6000 * 40, 6000);
  const double perSlot = rig.core->State().aLeq1[0];
  ASSERT_GT(perSlot, 0);
  EXPECT_NEAR(rig.res.resLeq, perSlot * 40 / 80, perSlot * 1e-9);
  EXPECT_NEAR(rig.res.resLeqShare, 0.5, 1e-12);
  rig.Feed([](long long) { return 0.5; }, nullptr, 6000 * 40, 6000);
  EXPECT_NEAR(rig.res.resLeq, perSlot, perSlot * 1e-9);
  rig.Feed([](long long) { return 0.0; }, nullptr, 6000 * 20, 6000);
  EXPECT_NEAR(rig.res.resLeq, perSlot * 60 / 80, perSlot * 1e-9);
  EXPECT_EQ(rig.res.resLeqCount, 80);
}

TEST(CalcCore, WindowsStayExactWhereTheSlotArraysWrap) {
  // A moving 10-s Leq and the longest short-term window the slot arrays hold (30,000 slots),
  // run past the arrays' wrap (slot 30,001), against sums over the slot energies kept here. The
  // signal is a steady value per slot that changes from slot to slot, weighted Z, so that every
  // slot's energy is 10^((10 log10(x^2) + off) / F).
  const double off = 100.0;
  Rig rig;
  rig.host.filters[0] = rig.host.filters[1] = rig.host.filters[2] = 4;
  rig.host.offsets[0] = rig.host.offsets[1] = off;
  rig.host.leqSamples = -80;
  rig.host.leqKSamples = kSlotsMax;
  rig.Begin();
  ASSERT_TRUE(rig.host.rejected.empty());
  auto value = [](int slot) { return 0.02 * (1 + (slot * 5) % 13); };
  std::vector<long double> sum{0.0L};  // sum[k]: energy of the first k slots
  std::vector<double> block(kSlotSamples);
  for (int slot = 0; slot < kSlotsMax + 120; ++slot) {
    const double x = value(slot);
    std::fill(block.begin(), block.end(), x);
    rig.audio->rings.Write(block.data(), nullptr, kSlotSamples);
    rig.core->Tick();
    sum.push_back(sum.back() + std::pow(10.0L, (10 * std::log10(static_cast<long double>(x) * x) + off) / F));
    const int k = slot + 1;
    if (k < kSlotsMax - 10) continue;
    auto last = [&](int n) { return static_cast<double>(sum[k] - sum[std::max(0, k - n)]); };
    const double leq = last(80) / 80, leqK = last(kSlotsMax) / kSlotsMax;
    const double leq120 = static_cast<double>(sum[k]) / 57600, full = static_cast<double>(sum[k]) / k;
    SCOPED_TRACE(testing::Message() << "after slot " << k);
    EXPECT_NEAR(rig.res.resLeq / leq, 1.0, 1e-9);
    EXPECT_NEAR(rig.res.resLeqK1 / leqK, 1.0, 1e-9);
    EXPECT_NEAR(rig.res.resLeq120 / leq120, 1.0, 1e-9);
    EXPECT_NEAR(rig.res.resLeqFull / full, 1.0, 1e-9);
    EXPECT_EQ(rig.res.resLeqKCount, std::min(k, kSlotsMax));
    if (HasFailure()) break;
  }
}

TEST(CalcCore, ResultsDoNotDependOnTickSizesOrTheRingWrap) {
  auto run = [](int block, long long startAt) {
    Rig rig(3);
    rig.host.leqSamples = -8;
    rig.host.filters[2] = 2;
    // Move the write index so that the run crosses the ring's end.
    std::vector<double> pad(static_cast<size_t>(startAt), 0.0);
    if (startAt) rig.audio->rings.Write(pad.data(), pad.data(), static_cast<int>(startAt));
    rig.Begin();
    auto g = [](long long n) {
      return 0.4 * std::sin(0.05 * static_cast<double>(n)) + 0.1 * std::sin(0.9 * static_cast<double>(n));
    };
    rig.Feed(g, g, 48000 * 2 + 777, block);
    return std::vector<double>{rig.res.resLeq,     rig.res.resLeqK1,    rig.res.resLeqK2, rig.res.resRmsSlow,
                               rig.res.resRmsFast, rig.res.resRmsSlowV, rig.res.resPeak1, rig.res.resPeak2};
  };
  const auto ref = run(1200, 0);
  EXPECT_EQ(run(1000, 0), ref);
  EXPECT_EQ(run(4801, 0), ref);
  EXPECT_EQ(run(1200, kSampleRingLength - 50000), ref);
}

TEST(CalcCore, TicksOfAFewSamplesGiveTheResultsOfWholeTicks) {
  // Ticks that end anywhere within a group of four samples, with a short and a long peak window
  // and with one and two channels.
  for (int peak : {2, 3, 1680}) {
    for (int mode : {1, 3}) {
      auto run = [&](const std::vector<int>& blocks) {
        Rig rig(mode);
        rig.host.leqSamples = -8;
        rig.host.peakSamples = peak;
        rig.Begin();
        auto g = [](long long n) { return 0.3 * std::sin(0.031 * static_cast<double>(n)) + 0.01 * ((n * 7919) % 13); };
        for (int b : blocks) rig.Feed(g, mode == 3 ? Gen(g) : Gen(), 3 * 6000 + 11, b);
        return std::vector<double>{rig.res.resLeq,     rig.res.resLeqK1,   rig.res.resLeqK2,
                                   rig.res.resRmsSlow, rig.res.resRmsFast, rig.res.resRmsSlowV,
                                   rig.res.resPeak1,   rig.res.resPeak2,   rig.res.resRmsPSlow};
      };
      const auto ref = run({1200, 1200});
      SCOPED_TRACE(testing::Message() << "peak window " << peak << ", channel mode " << mode);
      EXPECT_EQ(run({1, 1200}), ref);
      EXPECT_EQ(run({7, 13}), ref);
      EXPECT_EQ(run({3, 18011}), ref);
    }
  }
}

TEST(CalcCore, HeldPeakFallsWithTheSamplesTakenWhateverTheirTicks) {
  // The peak kinds peak (2 samples) and impulse (1,680) hold a peak that falls by e^(-1/12) per
  // 25 ms of samples: after a burst and 300 ms of silence it reads e^-1 of the burst, whether the
  // silence came in ticks of 25, 50 or 100 ms. The main window takes (clears) the peak between
  // reads, as it does on every completed slot.
  for (int peak : {2, 1680}) {
    for (int block : {1200, 2400, 4800}) {
      SCOPED_TRACE(testing::Message() << "peak window " << peak << ", ticks of " << block << " samples");
      Rig rig;
      rig.host.peakSamples = peak;
      rig.host.filters[2] = 4;
      rig.Begin();
      // The burst, then silence until it has left the peak window (the peak is held meanwhile).
      rig.Feed([](long long n) { return n == 1199 ? 0.9 : 0.0; }, nullptr, 1200);
      rig.Feed([](long long) { return 0.0; }, nullptr, 4800, 4800);
      const double burst = rig.res.resPeak1;
      ASSERT_GT(burst, 0.0);
      for (int done = 0; done < 14400; done += block) {
        rig.res.resPeak1 = 0;
        rig.Feed([](long long) { return 0.0; }, nullptr, block, block);
      }
      EXPECT_NEAR(rig.res.resPeak1, burst * std::exp(-1.0), burst * 1e-12);
    }
  }
}

TEST(CalcCore, WindowSumsAreThoseOfOneAdditionPerSampleAndComeToZeroInSilence) {
  // Every window sum is a running sum: each sample adds its square and takes away the square
  // that leaves the window, one addition after the other. During a burst whose squares differ from
  // position to position (so that sums kept per position modulo 4 would not cancel each other),
  // the engine's sums must be those of that one order to the last bit, on every processor and
  // whatever the tick sizes. Such a sum keeps the rounding of its additions: after the burst it
  // would end a little above or below 0 by chance, and the peak would show a level in digital
  // silence. A window of zero squares only sums to exactly 0 from the end of the tick on.
  const double pattern[4] = {0.9, 0.05, 0.6, 0.3};
  auto burst = [&](int channel) {
    return [&pattern, channel](long long n) {
      if (n >= 48000 * 2) return 0.0;
      const double v = pattern[(n + channel) % 4] * (0.5 + 0.4 * std::sin(0.0007 * static_cast<double>(n)));
      return v * (1 + 0.3 * std::sin(0.37 * static_cast<double>(n)));
    };
  };
  struct Model {
    int peak;
    std::vector<double> sq;
    double peakSum = 0, slow = 0, fast = 0, peakMax = 0;
    long long zeros = 0;  // zero squares in a row up to the last sample
    void Add(double x) {
      const long long t = static_cast<long long>(sq.size());
      const double q = x * x;
      sq.push_back(q);
      peakSum += q - (t >= peak ? sq[static_cast<size_t>(t - peak)] : 0.0);
      slow += q - (t >= 48000 ? sq[static_cast<size_t>(t - 48000)] : 0.0);
      fast += q - (t >= 6000 ? sq[static_cast<size_t>(t - 6000)] : 0.0);
      peakMax = std::max(peakMax, peakSum);
      zeros = q == 0 ? zeros + 1 : 0;
    }
    void EndTick() {
      if (zeros >= peak) peakSum = 0;
      if (zeros >= 6000) fast = 0;
      if (zeros >= 48000) slow = 0;
    }
  };
  // Into the burst's end (every window holding sound), then on into more than a second of silence.
  const long long parts[2] = {48000 * 2 - 777, 48000 + 4321 + 777};
  for (int peak : {1, 2, 3, 5, 7, 1680}) {
    for (int mode : {1, 3}) {
      for (int block : {1200, 7, 4801}) {
        SCOPED_TRACE(testing::Message() << "peak window " << peak << ", channel mode " << mode << ", ticks of "
                                        << block);
        Rig rig(mode);
        rig.host.filters[0] = rig.host.filters[1] = rig.host.filters[2] = 4;  // Z: the sums see the samples
        rig.host.peakSamples = peak;
        rig.Begin();
        Model m1{peak, {}}, m2{peak, {}};
        long long n = 0;
        for (const long long part : parts) {
          rig.Feed(burst(0), mode == 3 ? Gen(burst(1)) : Gen(), part, block);
          for (long long left = part; left > 0; left -= block) {
            m1.peakMax = m2.peakMax = 0;  // the maximum is the tick's
            for (const long long end = n + std::min<long long>(block, left); n < end; ++n) {
              m1.Add(burst(0)(n));
              m2.Add(burst(1)(n));
            }
            m1.EndTick();
            m2.EndTick();
          }
          const bool silent = part == parts[1];
          const TCalcState& s = rig.core->State();
          EXPECT_EQ(s.peakVal1, m1.peakSum);
          EXPECT_EQ(s.peakMax1, m1.peakMax);
          EXPECT_EQ(s.rmsSlow, m1.slow);
          EXPECT_EQ(s.rmsPSlow, m1.slow);
          EXPECT_EQ(s.rmsFast, m1.fast);
          EXPECT_EQ(s.rmsPFast, m1.fast);
          EXPECT_EQ(m1.slow == 0 && m1.fast == 0 && m1.peakSum == 0 && m1.peakMax == 0, silent);
          if (mode == 3) {
            EXPECT_EQ(s.peakVal2, m2.peakSum);
            EXPECT_EQ(s.peakMax2, m2.peakMax);
            EXPECT_EQ(s.rmsSlowV, m2.slow);
            EXPECT_EQ(m2.slow == 0 && m2.peakSum == 0, silent);
          }
          // The published values come from these sums: none in the silence.
          EXPECT_EQ(rig.res.resRmsSlow, silent ? 0 : std::sqrt(m1.slow / kRmsArrayLength));
        }
      }
    }
  }
}

TEST(CalcCore, ANonFiniteSampleCountsAsZeroAndLeavesTheFiltersWorking) {
  // A NaN or infinite sample from an input path would otherwise stay in the filters' state for
  // good (they keep it across set-ups): every weighted level would read silence from then on.
  auto run = [](double bad) {
    Rig rig(3);
    rig.host.leqSamples = -8;
    rig.host.leqKSamples = 8;
    rig.audio->InitRecordingRing();
    rig.Begin();
    const Gen sine = Sine(500, 0.3);
    auto g = [&](long long n) { return n == 1000 || n == 30000 ? bad : sine(n); };
    rig.Feed(g, g, 48000 * 2);
    rig.Reset();
    rig.Feed(sine, sine, 48000);
    return std::vector<double>{
        rig.res.resLeq,      rig.res.resLeqK1, rig.res.resLeqK2, rig.res.resRmsSlow,
        rig.res.resRmsSlowV, rig.res.resPeak1, rig.res.resPeak2, rig.audio->GetRecordingRing()->Data()[1000]};
  };
  const auto ref = run(0.0);
  ASSERT_GT(ref[0], 0.0);
  EXPECT_EQ(run(std::numeric_limits<double>::quiet_NaN()), ref);
  EXPECT_EQ(run(std::numeric_limits<double>::infinity()), ref);
  EXPECT_EQ(run(-std::numeric_limits<double>::infinity()), ref);
}

TEST(CalcCore, ChannelTwoGivesTheSameSlotEnergyAsChannelOne) {
  Rig rig(3);
  rig.host.leqSamples = -8;
  rig.host.leqKSamples = 8;
  rig.Begin();
  rig.Feed(Sine(440, 0.2), Sine(440, 0.2), 48000 * 2);
  EXPECT_EQ(rig.res.resLeqK1, rig.res.resLeqK2);
  EXPECT_EQ(rig.res.resRmsSlow, rig.res.resRmsSlowV);
  EXPECT_EQ(rig.res.resPeak1, rig.res.resPeak2);
  // One channel: the same signal gives the same slot energy.
  Rig one;
  one.host.leqSamples = -8;
  one.host.leqKSamples = 8;
  one.Begin();
  one.Feed(Sine(440, 0.2), nullptr, 48000 * 2);
  EXPECT_EQ(one.res.resLeq, rig.res.resLeq);
  EXPECT_EQ(one.res.resRmsSlowV, 0.0);
}

TEST(CalcCore, SecondInputReplacesTheMeasurementInput) {
  Rig rig(3);
  rig.host.useSecondIn = true;
  rig.host.filters[2] = 4;
  rig.audio->InitRecordingRing();
  rig.Begin();
  EXPECT_FALSE(rig.core->State().doTwo);
  rig.Feed([](long long) { return 0.0; }, [](long long) { return 0.25; }, 2400);
  EXPECT_NEAR(rig.res.resRmsPFast, 0.25 * std::sqrt(2400.0 / 6000), 1e-9);
  const auto rec = rig.audio->GetRecordingRing();
  EXPECT_EQ(rec->GetWriteIndex(), 2400);
  EXPECT_EQ(rec->Data()[0], 0.25);
  EXPECT_EQ(rec->Data()[2399], 0.25);
}

TEST(CalcCore, OverlongWindowsAreRefusedAndTheLastGoodOnesKept) {
  Rig rig;
  rig.host.leqSamples = -80;
  rig.host.leqKSamples = 80;
  rig.Begin();
  rig.host.leqSamples = -30001;  // just over 62.5 min
  rig.host.leqKSamples = 40000;
  rig.Reset();
  ASSERT_EQ(rig.host.rejected.size(), 2u);
  EXPECT_EQ(rig.host.rejected[0],
            QStringLiteral("A moving Leq window of 3750.125 s is longer than the 3750 s the level engine can hold; "
                           "10 s stay in use."));
  EXPECT_TRUE(rig.host.rejected[1].startsWith(QStringLiteral("A short-term Leq window of 5000 s")));
  EXPECT_TRUE(rig.core->State().validSetup);
  EXPECT_EQ(rig.core->State().leqSamples, -80);
  EXPECT_EQ(rig.core->State().leqKSamples, 80);
  EXPECT_NO_THROW(rig.Feed(Sine(1000, 0.1), nullptr, 48000 * 2));
  EXPECT_GT(rig.res.resLeq, 0.0);

  // Without an earlier good length the longest the slot arrays hold is used.
  Rig fresh;
  fresh.host.leqSamples = -100000;
  fresh.host.leqKSamples = 30000;  // the longest accepted
  fresh.Begin();
  EXPECT_EQ(fresh.host.rejected.size(), 1u);
  EXPECT_EQ(fresh.core->State().leqSamples, -kSlotsMax);
  EXPECT_EQ(fresh.core->State().leqKSamples, kSlotsMax);
  EXPECT_GE(fresh.core->State().leqRemove, 0);
  EXPECT_GE(fresh.core->State().leqKRemove, 0);
  EXPECT_NO_THROW(fresh.Feed(Sine(1000, 0.1), nullptr, 48000));

  // A window too long even to count (the settings' conversion raises) is refused the same way
  // instead of ending every set-up with the range error.
  rig.host.rejected.clear();
  rig.host.uncountable = true;
  EXPECT_NO_THROW(rig.Reset());
  ASSERT_EQ(rig.host.rejected.size(), 2u);
  EXPECT_EQ(
      rig.host.rejected[0],
      QStringLiteral("The Leq window of the settings is longer than the level engine can count; 10 s stay in use."));
  EXPECT_TRUE(rig.core->State().validSetup);
  EXPECT_EQ(rig.core->State().leqSamples, -80);
  EXPECT_EQ(rig.core->State().leqKSamples, 80);
  EXPECT_NO_THROW(rig.Feed(Sine(1000, 0.1), nullptr, 48000));
}

TEST(CalcCore, PeakThresholdsScaleWithThePeakWindowInUse) {
  // A refused peak window keeps the last good one; the thresholds must scale with that length,
  // not with the one the settings asked for.
  Rig rig;
  rig.host.peakSamples = 2;
  rig.Begin();
  const double limit2 = rig.core->Limits().Work().PeakLimit();
  rig.host.peakSamples = kPeakArrayLength + 1;
  rig.Reset();
  ASSERT_EQ(rig.host.rejected.size(), 1u);
  EXPECT_EQ(rig.core->State().peakLength, 2);
  EXPECT_DOUBLE_EQ(rig.core->Limits().Work().PeakLimit(), limit2);
}

TEST(CalcCore, NoSamplesNoWorkAndPostsFollowTheFlag) {
  Rig rig;
  // The level codes of the tick (the limit stage posts its own state, block and record codes).
  auto levelPosts = [&rig] {
    std::vector<std::pair<int, int>> v;
    for (const auto& p : rig.host.posts)
      if (p.first == 45 || p.first == 48) v.push_back(p);
    return v;
  };
  rig.Begin();
  const auto idle = rig.core->Tick();
  EXPECT_FALSE(idle.processed);
  const std::size_t afterSetup = rig.host.posts.size();
  rig.core->StopIt();
  rig.core->Tick();
  // No samples: the stop is acknowledged at once, with no record and no other post.
  EXPECT_TRUE(rig.audio->stopAckEvent.IsSet());
  EXPECT_FALSE(rig.core->IsStopping());
  EXPECT_EQ(rig.host.posts.size(), afterSetup);
  rig.core->StopIt();
  rig.Feed([](long long) { return 0.1; }, nullptr, 1200);
  EXPECT_TRUE(rig.audio->stopAckEvent.IsSet());
  EXPECT_FALSE(rig.core->IsStopping());
  EXPECT_TRUE(levelPosts().empty());  // no slot completed yet
  rig.Feed([](long long) { return 0.1; }, nullptr, 4800);
  // The first slot is also the first Leq maximum: code 48 comes before 45.
  ASSERT_EQ(levelPosts().size(), 2u);
  EXPECT_EQ(levelPosts()[0], std::make_pair(48, 0));
  EXPECT_EQ(levelPosts()[1], std::make_pair(45, 15));
  rig.host.posting = false;
  rig.Feed([](long long) { return 0.1; }, nullptr, 6000);
  EXPECT_EQ(levelPosts().size(), 2u);
}

TEST(CalcCore, InvalidSettingsLeaveTheEngineIdle) {
  struct Case {
    int leq, leqK, peak;
  } cases[] = {{0, 80, 2}, {-80, 0, 2}, {-80, 80, 0}};
  for (const auto& c : cases) {
    Rig rig;
    rig.host.leqSamples = c.leq;
    rig.host.leqKSamples = c.leqK;
    rig.host.peakSamples = c.peak;
    rig.Begin();
    EXPECT_FALSE(rig.core->State().validSetup);
    rig.Feed(Sine(1000, 0.5), nullptr, 12000);
    EXPECT_EQ(rig.res.resRmsSlow, 0.0);
  }
}

TEST(CalcCore, CorrectionSumsOfBothChannelsAgree) {
  Rig rig(3);
  rig.Begin();
  double a, c, z;
  EXPECT_FALSE(rig.core->Limits().GetKorrVal(a, c, z));
  EXPECT_EQ(a + c + z, 0.0);
  rig.core->Limits().StartGetKorr();
  rig.Feed(Sine(63, 0.3), Sine(63, 0.3), 48000 * 2);
  ASSERT_TRUE(rig.core->Limits().GetKorrVal(a, c, z));
  double va, vc, vz;
  rig.core->Limits().GetKorrVgl(va, vc, vz);
  EXPECT_EQ(a, va);
  EXPECT_EQ(c, vc);
  EXPECT_EQ(z, vz);
  EXPECT_NEAR(z, 0.3 / std::sqrt(2.0), 1e-3);
  EXPECT_NEAR(20 * std::log10(a / z), DesignA(63), 0.3);
  EXPECT_NEAR(20 * std::log10(c / z), DesignC(63), 0.3);
  double sa, sc, sz;
  rig.core->Limits().StopGetKorr(sa, sc, sz);
  EXPECT_EQ(sa, a);
}

TEST(CalcCore, AGapInTheInputMakesNoRecordsOfItsOwnAndIsPostedWithItsLength) {
  // A steady tone, then the input stops for a while (a stalled sound server), then goes on.
  struct Case {
    double gapSeconds;
    bool isGap;
  };
  for (const Case c : {Case{0.6, false}, Case{1.6, true}, Case{5.0, true}}) {
    SCOPED_TRACE(c.gapSeconds);
    Rig rig;
    rig.host.saveIntervalSec = 1;
    rig.host.leqKSamples = 8;  // a short-term Leq of one second: steady after the first
    rig.Begin();
    auto ring = std::make_shared<TWertCreate>(rig.res, rig.audio->resultsLock);
    rig.core->Limits().SetValueRing(ring);
    const Gen tone = Sine(1000, 0.5);
    rig.Feed(tone, nullptr, 48000 * 4);
    const TDateTime gapStart = rig.SimUtc() + 1.0 / 24;
    rig.lost += static_cast<long long>(c.gapSeconds * 48000);
    const TDateTime gapEnd = rig.SimUtc() + 1.0 / 24;
    rig.Feed(tone, nullptr, 48000 * 4);

    std::vector<int> gaps, ids;
    for (const auto& [code, arg] : rig.host.posts) {
      if (code == ccInputGap) gaps.push_back(arg);
      if (code == ccNewValue) ids.push_back(arg);
    }
    if (c.isGap) {
      ASSERT_EQ(gaps.size(), 1u);
      EXPECT_NEAR(gaps[0], c.gapSeconds * 1000, 30);
      TDateTime start = 0;
      double seconds = 0;
      ASSERT_TRUE(ring->GetInputGap(start, seconds));
      EXPECT_NEAR((start - gapStart) / kOneSecond, 0.0, 0.03);
      EXPECT_NEAR(seconds, c.gapSeconds, 0.03);
    } else {
      EXPECT_TRUE(gaps.empty());
    }
    // Records come one per second of sound, none for a second of the gap; each reads the tone.
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), static_cast<int>(ids.size()));
    EXPECT_EQ(static_cast<int>(ids.size()), 8);
    const int first = std::max(0, static_cast<int>(ids.size()) - TWertCreate::kRingSize);
    for (int k = first + 1; k < static_cast<int>(ids.size()); ++k) {
      const TSaveIT6 w = ring->GetSaveData(ids[k]);
      ASSERT_EQ(w.id, ids[k]);
      const bool inside = w.TimeStamp > gapStart + kOneSecond && w.TimeStamp < gapEnd;
      if (c.isGap) {
        EXPECT_FALSE(inside) << "record " << w.id << " stands for a second without samples";
      }
      EXPECT_NEAR(w.LeqK, ring->GetSaveData(ids[k - 1]).LeqK, 0.05) << "record " << w.id;
    }
  }
}

namespace {
// The energy of one slot of an unweighted 1 kHz sine: the mean of 10^(10 log10(x^2) / F) over a
// period (48 samples), with no level offset.
double ToneSlotEnergy(double a) {
  double e = 0;
  for (int i = 0; i < 48; ++i) {
    const double x = a * std::sin(2 * std::numbers::pi * i / 48);
    if (x != 0) e += std::pow(10.0, 10 * std::log10(x * x) / F);
  }
  return e / 48;
}
}  // namespace

TEST(CalcCore, AStopWhileTheInputIsQuietClosesTheLastRecordAndBlockAtOnce) {
  // A tone for 30.5 s, then the input delivers nothing for a while (a stalled server, a paused
  // writer), then the stop. The first tick after the request acknowledges it without waiting
  // for samples; the last record holds the half second since the record before it, stamped at
  // the stop, and the block the tone's Leq: the energy of the slots taken over the period's length.
  struct Case {
    double pause;  // seconds without samples before the stop; 0: the stop comes with samples
    int leqSamples;
  };
  const Case cases[] = {{0.0, 1800 * 8},  {1.5, 1800 * 8},  {3.0, 1800 * 8},  {10.0, 1800 * 8},
                        {0.0, -1800 * 8}, {1.5, -1800 * 8}, {10.0, -1800 * 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pause " << c.pause << " s, period " << c.leqSamples);
    Rig rig;
    rig.host.saveIntervalSec = 1;
    rig.host.leqSamples = c.leqSamples;
    rig.host.filters[0] = rig.host.filters[1] = rig.host.filters[2] = 4;  // Z: the sine's own level
    rig.Begin();
    auto ring = std::make_shared<TWertCreate>(rig.res, rig.audio->resultsLock);
    rig.core->Limits().SetValueRing(ring);
    const Gen tone = Sine(1000, 0.5);
    rig.Feed(tone, nullptr, 48000 * 30 + 24000);
    auto records = [&rig] {
      std::vector<int> ids;
      for (const auto& [code, arg] : rig.host.posts)
        if (code == ccNewValue) ids.push_back(arg);
      return ids;
    };
    const std::vector<int> before = records();
    ASSERT_EQ(before.size(), 30u);
    rig.lost += static_cast<long long>(c.pause * 48000);
    rig.core->StopIt();
    if (c.pause > 0)
      rig.core->Tick();
    else
      rig.Feed(tone, nullptr, 1200);
    EXPECT_TRUE(rig.audio->stopAckEvent.IsSet());
    EXPECT_FALSE(rig.core->IsStopping());
    const std::vector<int> after = records();
    ASSERT_EQ(after.size(), 31u);
    const TSaveIT6 last = ring->GetSaveData(after.back());
    const TSaveIT6 prev = ring->GetSaveData(before.back());
    // It is stamped at the stop: the samples' time after the record before it.
    EXPECT_NEAR((last.TimeStamp - prev.TimeStamp) * 86400.0, c.pause > 0 ? 0.5 + c.pause : 0.525, 0.002);
    // The slots taken, each holding the tone's energy, over the period's 14,400.
    const int slotsTaken = rig.core->State().leqSamplesTotal;
    EXPECT_EQ(slotsTaken, (c.pause > 0 ? 48000 * 30 + 24000 : 48000 * 30 + 25200) / 6000);
    const double expected = rig.Level(ToneSlotEnergy(0.5) * slotsTaken / (1800 * 8));
    EXPECT_NEAR(last.leq, expected, 0.05);
    EXPECT_NEAR(last.LeqK, prev.LeqK, 0.01);
    EXPECT_NEAR(last.Peak, prev.Peak, 0.05);
    EXPECT_NE(last.Peak, 0.0);
    if (c.leqSamples > 0) {
      const TBlockDaten7 block = ring->GetBlockData();
      EXPECT_NEAR(block.leq, expected, 0.05);
      EXPECT_NEAR(block.leqK, last.LeqK, 0.01);
      EXPECT_NEAR(block.dBCMax, last.Peak, 0.05);
      EXPECT_GT(block.ende, block.start);
    }
    // A second stop without samples since finds nothing to record.
    rig.core->StopIt();
    rig.core->Tick();
    EXPECT_FALSE(rig.core->IsStopping());
    EXPECT_EQ(records().size(), 31u);
  }
}

TEST(CalcCore, AMeasurementStartedWhileTheInputIsQuietHoldsNothingOfTheSoundBefore) {
  // A calibrator's tone, then the input goes quiet, the measurement starts (the set-up), and
  // digital silence comes: the weighting's history of the tone is no sample of the measurement,
  // so every record of it reads no level.
  Rig rig;
  rig.host.saveIntervalSec = 1;
  rig.Begin();
  auto ring = std::make_shared<TWertCreate>(rig.res, rig.audio->resultsLock);
  rig.core->Limits().SetValueRing(ring);
  rig.Feed(Sine(1000, 0.9), nullptr, 48000 * 2 + 17);
  rig.lost += 48000 * 2;
  rig.Reset();
  rig.host.posts.clear();
  rig.Feed([](long long) { return 0.0; }, nullptr, 48000 * 3, 480);
  int records = 0;
  for (const auto& [code, arg] : rig.host.posts) {
    if (code != ccNewValue) continue;
    ++records;
    const TSaveIT6 w = ring->GetSaveData(arg);
    EXPECT_EQ(w.Peak, 0.0) << "record " << arg;
    EXPECT_EQ(w.LeqK, 0.0) << "record " << arg;
    EXPECT_EQ(w.leq, 0.0) << "record " << arg;
  }
  EXPECT_GE(records, 2);
}

TEST(CalcCore, AfterAStartInRunningSoundOrABreakOfTheInputTheRecordsHoldTheWeightedSoundAfterIt) {
  // A loud tone of 31.5 Hz, where the C weighting's sections ring longest, ends at its crest after
  // 2 s; then a measurement starts while it plays on, or the input breaks and a quiet tone follows.
  // The first record after that reads the C-weighted peak of the sound after it in steady state
  // (C(31.5 Hz) of the design curve): nothing of the weighting's start from rest, nothing of the
  // sound before. A set-up that follows samples no tick took weights them first, without a seam.
  // The program's very first samples, wherever in the tone's cycle they begin, read the same.
  enum Event { kStart, kGap, kNewInput, kFirstInput };
  struct Case {
    const char* what;
    Event event;
    double after;  // amplitude after the event
    double phase;  // of the tone at the input's first sample (first input only)
  };
  const double loud = 0.5;
  const Gen before = [loud](long long n) {
    return loud * std::cos(2 * std::numbers::pi * 31.5 * static_cast<double>(n) / 48000.0);
  };
  for (const Case c :
       {Case{"start while the tone plays", kStart, loud, 0}, Case{"gap of 2 s", kGap, 0.005, 0},
        Case{"new input without a gap", kNewInput, 0.005, 0}, Case{"first input at the crest", kFirstInput, loud, 0},
        Case{"first input rising", kFirstInput, loud, -1.2},
        Case{"first input at a zero crossing", kFirstInput, loud, 0.5 * std::numbers::pi},
        Case{"first input past the trough", kFirstInput, loud, 4.0}}) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.host.saveIntervalSec = 1;
    rig.Begin();
    auto ring = std::make_shared<TWertCreate>(rig.res, rig.audio->resultsLock);
    rig.core->Limits().SetValueRing(ring);
    if (c.event != kFirstInput) rig.Feed(before, nullptr, 48000 * 2);
    const Gen after =
        c.event == kStart        ? before
        : c.event == kFirstInput ? Gen([&c](long long n) {
            return c.after * std::cos(2 * std::numbers::pi * 31.5 * static_cast<double>(n) / 48000.0 + c.phase);
          })
                                 : Sine(31.5, c.after);
    if (c.event == kStart) {
      std::vector<double> unread(500);
      for (int i = 0; i < 500; ++i) unread[i] = before(rig.t + i);
      rig.audio->rings.Write(unread.data(), nullptr, 500);
      rig.t += 500;
      rig.Reset();
    } else if (c.event == kGap) {
      rig.lost += 48000 * 2;
    } else if (c.event == kNewInput) {
      rig.audio->rings.NoteInputStart();
    }
    rig.host.posts.clear();
    rig.Feed(after, nullptr, 48000 / 2);
    // The RMS windows hold the sound after the event only.
    EXPECT_LE(rig.res.resRmsSlow, c.after / std::sqrt(2.0));
    rig.Feed(after, nullptr, 48000 * 3);
    std::vector<TSaveIT6> records;
    for (const auto& [code, arg] : rig.host.posts)
      if (code == ccNewValue) records.push_back(ring->GetSaveData(arg));
    ASSERT_GE(records.size(), 3u);
    const double steady = 20 * std::log10(c.after) + DesignC(31.5);
    for (const TSaveIT6& w : records) EXPECT_NEAR(w.Peak, steady, 0.02) << "record " << w.id;
  }
}

TEST(CalcCore, SamplesOverwrittenBeforeTheThreadTookThemAreAGapInTheInput) {
  // The engine falls 20 s behind a 15-s ring: the 5 s the writer overwrote are a gap (code 77)
  // and records none; the 15 s kept are taken.
  Rig rig;
  rig.host.saveIntervalSec = 1;
  rig.host.filters[0] = rig.host.filters[1] = rig.host.filters[2] = 4;
  rig.Begin();
  auto ring = std::make_shared<TWertCreate>(rig.res, rig.audio->resultsLock);
  rig.core->Limits().SetValueRing(ring);
  const Gen tone = Sine(1000, 0.5);
  rig.Feed(tone, nullptr, 48000 * 3);
  std::vector<double> block(48000);
  for (int s = 0; s < 20; ++s) {
    for (int i = 0; i < 48000; ++i) block[i] = tone(rig.t + i);
    rig.audio->rings.Write(block.data(), nullptr, 48000);
    rig.t += 48000;
  }
  const TTickOutcome out = rig.core->Tick();
  EXPECT_TRUE(out.processed);
  EXPECT_NEAR(static_cast<double>(out.gapMs), 5000.0, 30.0);
  EXPECT_EQ(rig.core->State().lostSamples, 5 * 48000);
  int gaps = 0;
  for (const auto& [code, arg] : rig.host.posts) gaps += code == ccInputGap;
  EXPECT_EQ(gaps, 1);
  // The samples kept are the tone's: the short-term Leq reads it.
  EXPECT_NEAR(rig.Level(rig.res.resLeqK1), rig.Level(ToneSlotEnergy(0.5)), 0.01);
}

namespace {
// Runs the scipy reference of the fresh-start tests: it writes each sound's samples into dir and
// prints a row of scipy's readings per sound. False (with the script's errors printed) when it
// fails.
bool FreshStartReference(const QTemporaryDir& dir, QStringList& rows) {
  QProcess py;
  py.start(QStringLiteral("/usr/bin/python3"),
           {QStringLiteral(VEXLO_TEST_DIR "/engine/fresh_start_ref.py"), dir.path(), QString::number(F, 'g', 17)});
  if (!py.waitForFinished(180000) || py.exitCode() != 0) {
    ADD_FAILURE() << py.readAllStandardError().toStdString();
    return false;
  }
  rows = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return true;
}
}  // namespace

TEST(CalcCore, AtAFreshStartOfTheWeightingNoLevelReadsAboveWhatTheSoundHolds) {
  // The weighting starts anew at the first input and after a gap, from a guess at the sound before
  // it. Whatever the sound (square waves, bass hits the start falls just after, a low tone that
  // decays from the first sample, half a cycle, noise, steady tones at any phase), the C peak and
  // the highest fast A RMS of the first two seconds read no more than scipy reads on the same
  // sections: the settled weighting's reading where the sound went on before, the reading from rest
  // where it begins with the input. Sound that went on reads its settled levels, and the Leq of
  // the first second of a steady sound its steady Leq. The first input comes in ticks of 1200
  // samples, the sound after the gap in ticks of 480.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList rows;
  ASSERT_TRUE(FreshStartReference(dir, rows));
  ASSERT_GE(rows.size(), 20);
  constexpr long long kSpan = 2 * 48000;
  for (const QString& line : rows) {
    const QStringList f = line.split(QLatin1Char('\t'));
    ASSERT_EQ(f.size(), 7) << line.toStdString();
    const QString name = f[1];
    const bool going = f[2] == QLatin1String("1");
    const double refPeak = f[3].toDouble(), refLeq = f[6].toDouble();
    std::vector<double> x(kSpan);
    std::ifstream in((dir.path() + QLatin1Char('/') + f[0] + QStringLiteral(".f64")).toStdString(), std::ios::binary);
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(x.data()), kSpan * sizeof(double))) << name.toStdString();
    const bool steady = name.startsWith(QLatin1String("square")) || name.startsWith(QLatin1String("tone")) ||
                        name.startsWith(QLatin1String("noise"));
    double firstInputPeakDb = 0;
    for (const bool afterGap : {false, true}) {
      SCOPED_TRACE(
          (name + (afterGap ? QStringLiteral(", after a gap") : QStringLiteral(", first input"))).toStdString());
      const int block = afterGap ? 480 : 1200;
      const double refLaf = f[afterGap ? 5 : 4].toDouble();
      Rig rig;
      rig.Begin();
      if (afterGap) {
        rig.Feed(Sine(440, 0.3), nullptr, 48000, block);
        rig.lost += 2 * 48000;
      }
      const long long t0 = rig.t;
      double peak = 0, fast = 0;
      rig.Feed([&](long long n) { return x[static_cast<size_t>(n - t0)]; }, nullptr, kSpan, block,
               [&](const TTickOutcome& out) {
                 if (!out.processed) return;
                 peak = std::max(peak, rig.core->State().peakMax1);
                 fast = std::max(fast, rig.res.resRmsFast);
               });
      const double peakDb = 10 * std::log10(peak / 2), lafDb = 20 * std::log10(fast);
      EXPECT_LE(peakDb, refPeak + 0.3);
      EXPECT_LE(lafDb, refLaf + 0.3);
      // The same samples after the start, in ticks of another size: the same peak.
      if (afterGap) {
        EXPECT_NEAR(peakDb, firstInputPeakDb, 1e-9);
      }
      firstInputPeakDb = peakDb;
      if (going) {
        EXPECT_GE(peakDb, refPeak - 0.1);
        EXPECT_GE(lafDb, refLaf - 0.1);
      }
      if (steady && !afterGap) {
        double first = 0;
        for (int slot = 0; slot < 8; ++slot) first += rig.core->State().aLeq1[static_cast<size_t>(slot)];
        EXPECT_NEAR(F * std::log10(first / 8), refLeq, 0.1);
      }
    }
  }
}

namespace {
// A loss the writer noted: before the fed sample `at` (counted from the first sample of the
// sound), `lost` samples of the sound went missing (0: the writer could not tell how many; the
// sound then goes on without a jump).
struct Loss {
  long long at, lost;
  long long skipped;  // samples of the sound skipped there
};

// Feeds x in ticks of `block` samples; at each loss the writer notes the break, skips the lost
// samples of the sound (a jump of its phase) and writes on, as the sound servers' paths do. The
// clock runs on over the lost samples. A few ticks without new samples follow, for the samples a
// break left in the rings.
void FeedWithLosses(Rig& rig, const std::vector<double>& x, const std::vector<Loss>& losses, int block,
                    const std::function<void(const TTickOutcome&)>& afterTick) {
  size_t src = 0, next = 0;
  long long fed = 0;
  while (src < x.size()) {
    int left = block;
    while (left > 0 && src < x.size()) {
      if (next < losses.size() && losses[next].at == fed) {
        rig.audio->rings.NoteInputBreak(static_cast<std::uint64_t>(losses[next].lost));
        src += static_cast<size_t>(losses[next].skipped);
        rig.lost += losses[next].skipped;
        ++next;
        continue;
      }
      const long long until = next < losses.size() ? losses[next].at : fed + left;
      const int n = static_cast<int>(std::min<long long>({left, until - fed, static_cast<long long>(x.size() - src)}));
      rig.audio->rings.Write(x.data() + src, nullptr, n);
      src += static_cast<size_t>(n);
      fed += n;
      rig.t += n;
      left -= n;
    }
    afterTick(rig.core->Tick());
  }
  for (int k = 0; k < 4; ++k) afterTick(rig.core->Tick());
}
}  // namespace

TEST(CalcCore, AfterSamplesLostTheWeightingStartsAnewAndNoLevelReadsAboveWhatTheSoundHolds) {
  // The sound server dropped a backlog, an overrun or an xrun lost samples: the samples after the
  // loss jump in the sound's phase. The writer notes the break; the weighting must start anew
  // there, or it reads the jump as sound (a 31.5 Hz tone's C peak 8 dB high, a false limit
  // event). Whatever the sound and wherever the losses fall (at the first sample of the sound,
  // inside a tick, two in one tick, at a tick's border), the C peak, the highest fast A RMS, every
  // record's peak and the limit state read no more than scipy reads on the same sections for the
  // sound going on without a loss; a steady tone reads its settled peak.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList rows;
  ASSERT_TRUE(FreshStartReference(dir, rows));
  const QStringList shapes = {QStringLiteral("tone 31.5 Hz phase 0.0"),
                              QStringLiteral("tone 125 Hz phase 0.4"),
                              QStringLiteral("square 100 Hz phase 0.3"),
                              QStringLiteral("bass hits, start 2 ms after one"),
                              QStringLiteral("31.5 Hz decaying 20 ms from the first sample, phase 0.75"),
                              QStringLiteral("noise")};
  struct Pattern {
    const char* what;
    bool after;  // the input ran before the sound (a quiet tone), else the sound is its first input
    std::vector<Loss> losses;
  };
  const Pattern patterns[] = {
      {"at the sound's first sample after another, count unknown", true, {{0, 0, 0}}},
      {"inside a tick", false, {{36000 + 337, 2000, 2000}}},
      {"two in one tick", false, {{48000 + 100, 700, 700}, {48000 + 900, 1500, 1500}}},
      {"at a tick's border", false, {{60000, 5000, 5000}}},
      {"three, the first at the start", true, {{0, 3000, 3000}, {24000 + 611, 0, 950}, {72000, 47999, 4000}}},
  };
  constexpr long long kSpan = 2 * 48000;
  int found = 0;
  for (const QString& line : rows) {
    const QStringList f = line.split(QLatin1Char('\t'));
    ASSERT_EQ(f.size(), 7) << line.toStdString();
    if (!shapes.contains(f[1])) continue;
    ++found;
    const double refPeak = f[3].toDouble(), refLaf = f[4].toDouble();
    std::vector<double> x(kSpan);
    std::ifstream in((dir.path() + QLatin1Char('/') + f[0] + QStringLiteral(".f64")).toStdString(), std::ios::binary);
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(x.data()), kSpan * sizeof(double))) << f[1].toStdString();
    for (const Pattern& p : patterns) {
      SCOPED_TRACE((f[1] + QStringLiteral(", lost ") + QLatin1String(p.what)).toStdString());
      Rig rig;
      rig.host.saveIntervalSec = 1;
      rig.host.limits[2] = refPeak + 0.3;  // the peak limit just above what the sound holds
      rig.host.warnings[2] = refPeak - 10;
      rig.Begin();
      auto ring = std::make_shared<TWertCreate>(rig.res, rig.audio->resultsLock);
      rig.core->Limits().SetValueRing(ring);
      if (p.after) rig.Feed(Sine(440, 1e-4), nullptr, 48000);
      rig.host.posts.clear();
      double peak = 0, fast = 0;
      FeedWithLosses(rig, x, p.losses, 1200, [&](const TTickOutcome& out) {
        if (!out.processed) return;
        peak = std::max(peak, rig.core->State().peakMax1);
        fast = std::max(fast, rig.res.resRmsFast);
      });
      const double peakDb = 10 * std::log10(peak / 2), lafDb = 20 * std::log10(fast);
      EXPECT_LE(peakDb, refPeak + 0.3);
      EXPECT_LE(lafDb, refLaf + 0.3);
      if (f[1].startsWith(QLatin1String("tone"))) {
        EXPECT_GE(peakDb, refPeak - 0.1);
      }
      int records = 0;
      for (const auto& [code, arg] : rig.host.posts) {
        EXPECT_FALSE(code == ccPeakState && arg == 2) << "a limit event";
        EXPECT_NE(code, ccInputGap) << "losses shorter than a second are no gap";
        if (code != ccNewValue) continue;
        ++records;
        const TSaveIT6 w = ring->GetSaveData(arg);
        if (w.Peak != 0) {  // 0: no level
          EXPECT_LE(w.Peak, refPeak + 0.3) << "record " << w.id;
        }
      }
      EXPECT_GE(records, 1);
    }
  }
  EXPECT_EQ(found, shapes.size());
}

TEST(CalcCore, ALossOfASecondOrMoreIsAGapInTheInputAndAShorterOneIsNot) {
  // A steady tone; the writer loses samples once and notes how many. A second or more is a gap:
  // posted once with its length (also where the time without samples passed meanwhile), its
  // records left out; less only starts the weighting anew.
  struct Case {
    double seconds;
    bool timePasses;  // the clock ran on over the lost samples
    bool isGap;
  };
  for (const Case c : {Case{0.5, true, false}, Case{0.99, false, false}, Case{1.0, false, true}, Case{2.5, false, true},
                       Case{2.5, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s lost, time passes " << c.timePasses);
    Rig rig;
    rig.host.saveIntervalSec = 1;
    rig.host.filters[0] = rig.host.filters[1] = rig.host.filters[2] = 2;
    rig.Begin();
    auto ring = std::make_shared<TWertCreate>(rig.res, rig.audio->resultsLock);
    rig.core->Limits().SetValueRing(ring);
    const Gen tone = Sine(31.5, 0.5);
    rig.Feed(tone, nullptr, 48000 * 3);
    const auto lost = static_cast<long long>(c.seconds * 48000);
    rig.audio->rings.NoteInputBreak(static_cast<std::uint64_t>(lost));
    if (c.timePasses) rig.lost += lost;
    rig.Feed([&](long long n) { return tone(n + lost + 700); }, nullptr, 48000 * 3);
    std::vector<int> gaps;
    const double steady = 20 * std::log10(0.5) + DesignC(31.5);
    for (const auto& [code, arg] : rig.host.posts) {
      if (code == ccInputGap) gaps.push_back(arg);
      if (code == ccNewValue) {
        EXPECT_LE(ring->GetSaveData(arg).Peak, steady + 0.3) << "record " << arg;
      }
    }
    if (c.isGap) {
      ASSERT_EQ(gaps.size(), 1u);
      EXPECT_NEAR(gaps[0], c.seconds * 1000, 30);
    } else {
      EXPECT_TRUE(gaps.empty());
    }
  }
}

namespace {
// The scipy reference's rows of the named sounds, each with its two seconds of samples.
struct RefSound {
  QString name;
  double peak = 0, laf = 0, leq = 0;  // LCpeak, LAF at ticks of 1200, Leq of the first second
  std::vector<double> x;
};
std::vector<RefSound> LoadReference(const QTemporaryDir& dir, const QStringList& names) {
  QStringList rows;
  std::vector<RefSound> sounds;
  if (!FreshStartReference(dir, rows)) return sounds;
  for (const QString& line : rows) {
    const QStringList f = line.split(QLatin1Char('\t'));
    if (f.size() != 7 || !names.contains(f[1])) continue;
    RefSound r{f[1], f[3].toDouble(), f[4].toDouble(), f[6].toDouble(), std::vector<double>(2 * 48000)};
    std::ifstream in((dir.path() + QLatin1Char('/') + f[0] + QStringLiteral(".f64")).toStdString(), std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(r.x.data()), static_cast<std::streamsize>(r.x.size() * sizeof(double))))
      continue;
    sounds.push_back(std::move(r));
  }
  EXPECT_EQ(sounds.size(), static_cast<size_t>(names.size()));
  return sounds;
}

// The posted codes of a kind, in order.
std::vector<int> Posted(const Rig& rig, int code) {
  std::vector<int> args;
  for (const auto& [c, arg] : rig.host.posts)
    if (c == code) args.push_back(arg);
  return args;
}
}  // namespace

TEST(CalcCore, EveryLossOfAStormIsTakenInItsTickAndNoLevelReadsAboveTheSoundThatWentOn) {
  // An overloaded server loses a millisecond every 12.5 ms (every loss noted), with ticks as the
  // calculation thread makes them, with 80 losses between two ticks, and with more losses between
  // two ticks than the rings keep (where they lay in the oldest samples is then not known). Every
  // tick takes all its samples, each stretch between two losses weighted from its own fresh start:
  // the C peak, the highest fast and slow A RMS, the Leq, every record and the limit state read no
  // more than scipy reads on the same sections for the sound going on without a loss, no tick
  // leaves more samples for later than a fresh start waits for, and no gap is told.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto sounds = LoadReference(dir, {QStringLiteral("tone 31.5 Hz phase 0.0"), QStringLiteral("noise"),
                                          QStringLiteral("bass hits, start 0 ms after one")});
  struct Pattern {
    const char* what;
    int block;           // samples written per tick
    long long every;     // samples from one loss to the next
    long long lostEach;  // samples lost at each
  };
  const Pattern patterns[] = {{"a storm, ticks of 25 ms", 1200, 600, 48},
                              {"80 losses between two ticks", 48000, 600, 48},
                              {"more losses between two ticks than the rings keep", 96000, 150, 8}};
  for (const RefSound& snd : sounds) {
    for (const Pattern& p : patterns) {
      SCOPED_TRACE((snd.name + QStringLiteral(", ") + QLatin1String(p.what)).toStdString());
      std::vector<Loss> losses;
      for (long long at = p.every; at < static_cast<long long>(snd.x.size()) - 2 * p.every; at += p.every)
        losses.push_back(Loss{at, p.lostEach, p.lostEach});
      Rig rig;
      rig.host.saveIntervalSec = 1;
      rig.host.limits[2] = snd.peak + 0.3;
      rig.host.warnings[2] = snd.peak - 10;
      rig.Begin();
      auto ring = std::make_shared<TWertCreate>(rig.res, rig.audio->resultsLock);
      rig.core->Limits().SetValueRing(ring);
      rig.host.posts.clear();
      double peak = 0, fast = 0, slow = 0;
      std::uint64_t behind = 0;
      FeedWithLosses(rig, snd.x, losses, p.block, [&](const TTickOutcome& out) {
        behind = std::max(behind, rig.audio->rings.GetWriteCount() - rig.core->State().readCount);
        if (!out.processed) return;
        peak = std::max(peak, rig.core->State().peakMax1);
        fast = std::max(fast, rig.res.resRmsFast);
        slow = std::max(slow, rig.res.resRmsSlow);
      });
      EXPECT_LT(behind, static_cast<std::uint64_t>(TFilterPrimer::kFitSamples));
      EXPECT_LE(10 * std::log10(peak / 2), snd.peak + 0.3);
      EXPECT_LE(20 * std::log10(fast), snd.laf + 0.3);
      // A 1-s window's mean is a mean of eight 125-ms windows that end at ticks of 1200.
      EXPECT_LE(20 * std::log10(slow), snd.laf + 0.3);
      if (!snd.name.startsWith(QLatin1String("bass"))) {
        // The steady sounds' Leq over every slot taken.
        const TCalcState& s = rig.core->State();
        double e = 0;
        for (int k = 0; k < s.leqIndex; ++k) e += s.aLeq1[static_cast<size_t>(k)];
        ASSERT_GT(s.leqIndex, 8);
        EXPECT_LE(F * std::log10(e / s.leqIndex), snd.leq + 0.3);
      }
      for (const auto& [code, arg] : rig.host.posts) {
        EXPECT_FALSE(code == ccPeakState && arg == 2) << "a limit event";
        if (code == ccNewValue) {
          EXPECT_LE(ring->GetSaveData(arg).Peak, snd.peak + 0.3) << "record " << arg;
        }
      }
      EXPECT_TRUE(Posted(rig, ccInputGap).empty());
      EXPECT_GE(Posted(rig, ccNewValue).size(), 1u);
    }
  }
}

TEST(CalcCore, ALossOfASecondOrMoreThatArrivesInOneTickWithTheSamplesBeforeItIsOneGapWhereTheSamplesAreMissing) {
  // Half a second of sound, then the samples before a loss, the loss and the samples after it reach the
  // rings between two ticks (a server that stalled, dropped part of its backlog and sent the
  // rest). The writer noted the loss with its count, without one, with too small a count (the
  // server discarded more than it said), or in parts with a few samples between them. Exactly one gap is told, of the
  // time lost (within 0.1 s), from the first missing sample; no record is stamped inside it and none holds no samples
  // (all its levels 0); the samples before it are weighted with their history, not started anew as after a gap, so
  // nothing reads above what scipy reads for the sound going on. A backlog that only came late, written in two parts
  // with a tick between them, is no gap at all.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto sounds = LoadReference(dir, {QStringLiteral("square 80 Hz phase 0.0"), QStringLiteral("noise")});
  struct Case {
    double lostSeconds;    // 0: none, a late backlog
    double notedShare;     // the share of the loss the writer noted (0: count not known)
    double beforeSeconds;  // samples before the loss in the same tick
    int parts = 1;         // the loss in parts, 0.1 s of samples between them (a backlog dropped in parts)
  };
  const Case cases[] = {{1.0, 1.0, 0.3}, {1.5, 1.0, 0.3}, {3.0, 1.0, 0.05},   {1.5, 0.0, 0.3}, {3.0, 0.0, 0.3},
                        {1.5, 0.5, 0.3}, {3.0, 0.6, 0.2}, {1.2, 1.0, 0.3, 3}, {0.0, 0.0, 0.15}};
  for (const RefSound& snd : sounds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << snd.name.toStdString() << ", " << c.lostSeconds << " s lost in " << c.parts
                                      << ", noted " << c.notedShare << ", " << c.beforeSeconds << " s before it");
      Rig rig;
      rig.host.saveIntervalSec = 1;
      rig.Begin();
      auto ring = std::make_shared<TWertCreate>(rig.res, rig.audio->resultsLock);
      rig.core->Limits().SetValueRing(ring);
      const std::vector<double>& x = snd.x;
      size_t src = 0;
      auto gen = [&](long long) { return x[src++]; };
      // Ticks of 1300 samples: a record is due between two ticks, not at one.
      rig.Feed(gen, nullptr, 24000, 1300);
      const auto before = static_cast<long long>(c.beforeSeconds * 48000);
      const auto lost = static_cast<long long>(c.lostSeconds * 48000);
      auto write = [&](long long n) {
        rig.audio->rings.Write(x.data() + src, nullptr, static_cast<std::int32_t>(n));
        src += static_cast<size_t>(n);
        rig.t += n;
      };
      TDateTime gapStart = 0, gapEnd = 0;
      if (lost > 0) {
        // The samples before the loss, the loss, the samples after it, and no tick between them.
        write(before);
        gapStart = rig.SimUtc() + 1.0 / 24;
        for (int k = 0; k < c.parts; ++k) {
          if (k > 0) write(4800);
          const long long part = lost / c.parts;
          rig.audio->rings.NoteInputBreak(static_cast<std::uint64_t>(c.notedShare * static_cast<double>(part)));
          rig.lost += part;
          src += 500;  // the sound's phase jumps
        }
        gapEnd = rig.SimUtc() + 1.0 / 24;
        write(9600);
        rig.core->Tick();
      } else {
        // Sound that only came late: 1.2 s without samples, then all of them, in two parts.
        const long long late = 1.2 * 48000;
        rig.lost += late - before;
        write(before);
        rig.core->Tick();
        const auto rest = late - before;
        rig.lost -= rest;
        write(rest);
        rig.core->Tick();
      }
      rig.Feed(gen, nullptr, static_cast<long long>(x.size() - src), 1200);

      const std::vector<int> gaps = Posted(rig, ccInputGap);
      if (lost > 0) {
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_NEAR(gaps[0], c.lostSeconds * 1000, 100);
        TDateTime start = 0;
        double seconds = 0;
        ASSERT_TRUE(ring->GetInputGap(start, seconds));
        EXPECT_NEAR((start - gapStart) / kOneSecond, 0.0, 0.1);
        EXPECT_NEAR(seconds, c.lostSeconds, 0.1);
      } else {
        EXPECT_TRUE(gaps.empty());
      }
      double peak = -1e9;
      for (const int id : Posted(rig, ccNewValue)) {
        const TSaveIT6 w = ring->GetSaveData(id);
        ASSERT_EQ(w.id, id);
        EXPECT_FALSE(w.Peak == 0 && w.LeqK == 0 && w.leq == 0) << "record " << id << " holds no samples";
        if (lost > 0) {
          EXPECT_FALSE(w.TimeStamp > gapStart + kOneMillisecond && w.TimeStamp < gapEnd)
              << "record " << id << " stamped inside the gap";
        }
        peak = std::max(peak, w.Peak);
      }
      EXPECT_LE(peak, snd.peak + 0.3);
      EXPECT_LE(10 * std::log10(rig.res.resMaxPeak / 2), snd.peak + 0.3);
    }
  }
}

TEST(CalcCore, TheFastAndSlowWindowsAgeThroughAShortLossAsThroughSilence) {
  // A loud tone (unweighted), then a loss shorter than a second, then 50 ms of a quiet tone: the
  // lost time passes through the fast (125 ms) and slow (1 s) windows as silence, so they hold
  // only the loud tone's samples that came within their length before the present.
  for (const long long lost : {4800LL, 24000LL, 47520LL}) {
    SCOPED_TRACE(lost);
    Rig rig;
    rig.host.filters[0] = rig.host.filters[1] = rig.host.filters[2] = 4;
    rig.Begin();
    const double loud = 0.5, quiet = 1e-3;
    rig.Feed(Sine(1000, loud), nullptr, 2 * 48000);
    rig.audio->rings.NoteInputBreak(static_cast<std::uint64_t>(lost));
    rig.lost += lost;
    rig.Feed(Sine(1000, quiet), nullptr, 2400, 2400);
    // Mean squares: the tone's a^2/2 over the samples of it the window holds.
    auto level = [](double loudSamples, double quietSamples, double window) {
      return 10 * std::log10((0.125 * loudSamples + 0.5e-6 * quietSamples) / window);
    };
    const double slowLoud = std::max(0.0, 48000.0 - static_cast<double>(lost) - 2400);
    EXPECT_NEAR(20 * std::log10(rig.res.resRmsSlow), level(slowLoud, 2400, 48000), 0.05);
    const double fastLoud = std::max(0.0, 6000.0 - static_cast<double>(lost) - 2400);
    EXPECT_NEAR(20 * std::log10(rig.res.resRmsFast), level(fastLoud, 2400, 6000), 0.05);
  }
}

TEST(CalcCore, AFreshStartOnAShortStretchOrAfterAShortLossInNoiseReadsNoMoreThanTheSound) {
  // The weighting starts anew on stretches that a later break ends soon after (a first input of
  // 240 or 480 samples, 60 breaks 24 samples apart) and after short losses in noise: the samples
  // are too few to predict the sound before them from. No tick's C peak or fast A RMS and no
  // record reads more than scipy reads on the same sections for the sound going on.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto sounds = LoadReference(
      dir, {QStringLiteral("square 160 Hz phase 0.0"), QStringLiteral("noise"), QStringLiteral("pink noise")});
  struct Pattern {
    const char* what;
    std::vector<Loss> losses;
  };
  std::vector<Loss> close, spread;
  for (int k = 0; k < 60; ++k) close.push_back(Loss{24000 + 24 * k, 10, 10});
  for (int k = 0; k < 30; ++k) spread.push_back(Loss{6000 + 2900 * k + 37 * (k % 7), 480, 480});
  const Pattern patterns[] = {{"a first input of 240 samples", {{240, 100, 100}}},
                              {"a first input of 480 samples", {{480, 0, 100}}},
                              {"60 breaks 24 samples apart", close},
                              {"30 short losses", spread}};
  for (const RefSound& snd : sounds) {
    for (const Pattern& p : patterns) {
      SCOPED_TRACE((snd.name + QStringLiteral(", ") + QLatin1String(p.what)).toStdString());
      Rig rig;
      rig.host.saveIntervalSec = 1;
      rig.Begin();
      auto ring = std::make_shared<TWertCreate>(rig.res, rig.audio->resultsLock);
      rig.core->Limits().SetValueRing(ring);
      double peak = 0, fast = 0;
      FeedWithLosses(rig, snd.x, p.losses, 480, [&](const TTickOutcome& out) {
        if (!out.processed) return;
        peak = std::max(peak, rig.core->State().peakMax1);
        fast = std::max(fast, rig.res.resRmsFast);
      });
      EXPECT_LE(10 * std::log10(peak / 2), snd.peak + 0.3);
      EXPECT_LE(20 * std::log10(fast), snd.laf + 0.3);
      for (const int id : Posted(rig, ccNewValue)) {
        EXPECT_LE(ring->GetSaveData(id).Peak, snd.peak + 0.3) << "record " << id;
      }
    }
  }
}
