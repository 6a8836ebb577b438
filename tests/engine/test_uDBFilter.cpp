// The weighting filters and the section designer, checked against properties that hold for any
// correct implementation: block splitting, the standard A/C curves, textbook biquad responses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "engine/uBiQuad.h"
#include "engine/uDBFilter.h"

using namespace vx;

namespace {
std::vector<double> Noise(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> v(n);
  for (auto& x : v) x = d(gen);
  return v;
}

// |H(f)| of a section at 48 kHz.
double SectionGain(const TParam& p, double fNorm) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * fNorm);
  const std::complex<double> num = p.a0 + p.a1 * z1 + p.a2 * z1 * z1;
  const std::complex<double> den = 1.0 + p.b1 * z1 + p.b2 * z1 * z1;
  return std::abs(num / den);
}

// The standard's analog design curves (IEC 61672-1, pole frequencies 20.6, 107.7, 737.9, 12194 Hz),
// normalised to 0 dB at 1 kHz.
double DesignA(double f) {
  const double f1 = 20.6, f2 = 107.7, f3 = 737.9, f4 = 12194.0, f2_ = f * f;
  return 20 * std::log10(f4 * f4 * f2_ * f2_ /
                         ((f2_ + f1 * f1) * std::sqrt(f2_ + f2 * f2) * std::sqrt(f2_ + f3 * f3) * (f2_ + f4 * f4))) +
         2.000;
}
double DesignC(double f) {
  const double f1 = 20.6, f4 = 12194.0, f2_ = f * f;
  return 20 * std::log10(f4 * f4 * f2_ / ((f2_ + f1 * f1) * (f2_ + f4 * f4))) + 0.062;
}
}  // namespace

TEST(DBFilter, OneCallOrTwoHalvesGiveIdenticalOutput) {
  const auto in = Noise(4801, 7);
  for (int split : {0, 1, 1200, 2400, 4800}) {
    TdBFilter whole, halves;
    std::vector<double> aW = in, cW(in.size()), aH = in, cH(in.size());
    whole.DoACFilterNew(aW.data(), cW.data(), static_cast<int>(in.size()));
    halves.DoACFilterNew(aH.data(), cH.data(), split);
    halves.DoACFilterNew(aH.data() + split, cH.data() + split, static_cast<int>(in.size()) - split);
    ASSERT_EQ(aW, aH) << "split at " << split;
    ASSERT_EQ(cW, cH) << "split at " << split;
  }
}

TEST(DBFilter, AnInputBesideTheOutputGivesTheOutputOfTheInPlaceRun) {
  // The engine weights its raw samples into buffers of their own, the raw ones staying its Z
  // signal; in calls of several sizes, so that a block waits across calls.
  const auto in = Noise(4801, 11);
  TdBFilter inPlace, beside;
  std::vector<double> aI = in, cI(in.size()), aB(in.size(), 7.0), cB(in.size());
  int i = 0;
  for (int k : {5, 1200, 3, 2400, 1193}) {
    inPlace.DoACFilterNew(aI.data() + i, cI.data() + i, k);
    beside.DoACFilterNew(aB.data() + i, cB.data() + i, k, in.data() + i);
    i += k;
  }
  ASSERT_EQ(i, static_cast<int>(in.size()));
  EXPECT_EQ(aI, aB);
  EXPECT_EQ(cI, cB);
}

TEST(DBFilter, CallsOfAnySizeGiveTheOutputOfOneCallCloseToTheExactRecursion) {
  const auto in = Noise(20000, 5);
  const int n = static_cast<int>(in.size());
  TdBFilter whole, pieces;
  std::vector<double> aW = in, cW(in.size()), aP = in, cP(in.size()), rA = in, rC = in;
  whole.DoACFilterNew(aW.data(), cW.data(), n);
  std::mt19937 gen(9);
  std::uniform_int_distribution<int> size(0, 37);
  for (int i = 0; i < n;) {
    const int k = std::min(n - i, size(gen));
    pieces.DoACFilterNew(aP.data() + i, cP.data() + i, k);
    pieces.DoAFilterDouble(rA.data() + i, k);
    pieces.DoCFilterDouble(rC.data() + i, k);
    i += k;
  }
  ASSERT_EQ(aW, aP);
  ASSERT_EQ(cW, cP);
  ASSERT_EQ(aW, rA);
  ASSERT_EQ(cW, rC);
  // The sections' recursion in long double, section by section over the whole signal.
  std::vector<long double> x(in.begin(), in.end());
  auto section = [&x](int id) {
    const TParam p = TBiQuad::InitAFilter(id).params;
    long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto& v : x) {
      const long double y = p.a0 * v + p.a1 * x1 + p.a2 * x2 - p.b1 * y1 - p.b2 * y2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = y;
      v = y;
    }
  };
  section(1);
  section(3);
  double worstC = 0, worstA = 0;
  for (int i = 0; i < n; ++i)
    worstC = std::max(worstC, std::fabs(cW[i] - static_cast<double>(x[i] * TdBFilter::kCGain)));
  section(2);
  for (int i = 0; i < n; ++i) worstA = std::max(worstA, std::fabs(aW[i] - static_cast<double>(x[i])));
  EXPECT_LT(worstC, 1e-12);
  EXPECT_LT(worstA, 1e-12);
}

TEST(DBFilter, ReferenceChannelRunsWeighAsTheMeasurementChannel) {
  // The reference channel's separate A and C runs use the same sections as the measurement
  // channel: same input, bit-identical output, also across blocks.
  const auto in = Noise(3000, 11);
  TdBFilter meas, ref;
  for (int block = 0; block < 3; ++block) {
    std::vector<double> a(in.begin() + block * 1000, in.begin() + (block + 1) * 1000), c(1000);
    std::vector<double> ra = a, rc = a;
    meas.DoACFilterNew(a.data(), c.data(), 1000);
    ref.DoAFilterDouble(ra.data(), 1000);
    ref.DoCFilterDouble(rc.data(), 1000);
    ASSERT_EQ(a, ra);
    ASSERT_EQ(c, rc);
  }
  // Without a C output the A result is the same.
  TdBFilter aOnly, both;
  std::vector<double> x = in, y = in, c(in.size());
  aOnly.DoACFilterNew(x.data(), nullptr, static_cast<int>(in.size()));
  both.DoACFilterNew(y.data(), c.data(), static_cast<int>(in.size()));
  EXPECT_EQ(x, y);
}

TEST(DBFilter, ClearFilterRestartsTheReferenceRunsAndTheMeasurementRun) {
  const auto in = Noise(500, 3);
  TdBFilter f;
  std::vector<double> first = in, again = in;
  f.DoAFilterDouble(first.data(), 500);
  f.clearFilter();
  f.DoAFilterDouble(again.data(), 500);
  EXPECT_EQ(first, again);
  // The measurement channel's A and C runs too: after a clear, the same input (here an odd
  // number of samples, leaving a block unfinished) gives the same outputs as a fresh filter.
  std::vector<double> a1 = in, c1(in.size()), a2 = in, c2(in.size());
  f.DoACFilterNew(a1.data(), c1.data(), 333);
  f.clearFilter();
  f.DoACFilterNew(a2.data(), c2.data(), 333);
  EXPECT_EQ(a1, a2);
  EXPECT_EQ(c1, c2);
}

TEST(DBFilter, SilenceAfterSoundComesToExactlyZero) {
  // Left alone, the sections' feedback keeps a decayed state cycling among subnormal numbers,
  // which makes every later block of silence many times slower to filter. Each run must end up
  // with a state of exactly 0, so that silence gives zeros (and no subnormal output).
  TdBFilter f;
  std::vector<double> a(1200), c(1200), ra(1200), rc(1200);
  auto block = [&](double amp) {
    for (int i = 0; i < 1200; ++i) a[i] = amp * std::sin(2.0 * std::numbers::pi * i / 48.0);
    ra = a;
    rc = a;
    f.DoACFilterNew(a.data(), c.data(), 1200);
    f.DoAFilterDouble(ra.data(), 1200);
    f.DoCFilterDouble(rc.data(), 1200);
  };
  for (int k = 0; k < 20; ++k) block(0.5);
  for (int k = 0; k < 400; ++k) block(0.0);  // 10 s of silence: far longer than the slowest decay
  for (const TParamFull* s : {&f.aParam1, &f.aParam2, &f.aParam3})
    EXPECT_TRUE(s->da1 == 0.0 && s->da2 == 0.0 && s->db1 == 0.0 && s->db2 == 0.0)
        << s->da1 << " " << s->da2 << " " << s->db1 << " " << s->db2;
  block(0.0);
  for (const std::vector<double>* v : {&a, &c, &ra, &rc}) EXPECT_EQ(std::count(v->begin(), v->end(), 0.0), 1200);
  // Sound after the silence is weighted as from a fresh filter.
  TdBFilter fresh;
  std::vector<double> x(1200), y(1200);
  for (int i = 0; i < 1200; ++i) x[i] = 0.25 * std::sin(2.0 * std::numbers::pi * i / 37.0);
  y = x;
  a = x;
  f.DoACFilterNew(a.data(), nullptr, 1200);
  fresh.DoACFilterNew(y.data(), nullptr, 1200);
  EXPECT_EQ(a, y);
}

TEST(DBFilter, FixedSectionsFollowTheStandardCurves) {
  // Frequency response of the sections (no signal run): A = 1*3*2, C = 1*3 times the C gain.
  const TParam s1 = TBiQuad::InitAFilter(1).params, s2 = TBiQuad::InitAFilter(2).params,
               s3 = TBiQuad::InitAFilter(3).params;
  auto a = [&](double f) {
    return 20 * std::log10(SectionGain(s1, f / 48000) * SectionGain(s3, f / 48000) * SectionGain(s2, f / 48000));
  };
  auto c = [&](double f) {
    return 20 * std::log10(SectionGain(s1, f / 48000) * SectionGain(s3, f / 48000) * TdBFilter::kCGain);
  };
  EXPECT_NEAR(a(1000), 0.0, 0.01);
  EXPECT_NEAR(c(1000), 0.0, 0.01);
  for (int n = -17; n <= 12; ++n) {  // 20 Hz .. 16 kHz
    const double f = 1000 * std::pow(10.0, n / 10.0);
    EXPECT_NEAR(a(f) - a(1000), DesignA(f), 0.25) << f;
    EXPECT_NEAR(c(f) - c(1000), DesignC(f), 0.25) << f;
  }
}

TEST(DBFilter, AnalogResponseFunctions) {
  TdBFilter f;
  // The A response carries +2 dB (aConRichtig), so it reads 0 dB at 1 kHz like the design curve.
  for (double hz : {31.5, 100.0, 1000.0, 4000.0, 10000.0})
    EXPECT_NEAR(20 * std::log10(f.getAValue(hz)), DesignA(hz), 0.02) << hz;
  // The C response's shape relative to 1 kHz.
  const double c1k = 20 * std::log10(f.getCValue(1000));
  for (double hz : {31.5, 100.0, 4000.0, 10000.0})
    EXPECT_NEAR(20 * std::log10(f.getCValue(hz)) - c1k, DesignC(hz), 0.02) << hz;
  EXPECT_EQ(f.getAValue(0), 0.0);
  EXPECT_NEAR(f.aConRichtig, 1.25893, 1e-5);
  EXPECT_NEAR(f.aCon, 1.15478, 1e-5);
  EXPECT_NEAR(f.cCon, 1.02212, 1e-5);
  EXPECT_NEAR(f.aConFull, 1.20088, 1e-5);
}

TEST(BiQuad, FixedSectionsAndUnknownIds) {
  const TParamFull s2 = TBiQuad::InitAFilter(2);
  EXPECT_EQ(s2.params.a0, 0.94696969696);
  EXPECT_EQ(s2.params.b2, 0.89515976917);
  EXPECT_EQ(s2.da1, 0.0);
  const TParamFull none = TBiQuad::InitAFilter(4);
  EXPECT_EQ(none.params.a0, 0.0);
  EXPECT_EQ(none.params.b1, 0.0);
  TBiQuad bq;
  EXPECT_EQ(bq.SetArt(10).a1, -0.38362237137);
  // The older class knows no fixed sections: kind 8 leaves the last design unchanged.
  uBiQuad::TBiQuad old;
  const TParam lp = old.SetBiquad(bqLowPass, 0.1, std::numbers::sqrt2 / 2, 0);
  const TParam same = old.SetArt(8);
  EXPECT_EQ(same.a0, lp.a0);
  EXPECT_EQ(same.b2, lp.b2);
}

TEST(BiQuad, DesignsHaveTheirTextbookResponses) {
  const double fc = 1000.0 / 48000, q = std::numbers::sqrt2 / 2;
  struct Case {
    int kind;
    double gainDb;
    double fAt;
    double expectDb;
  } cases[] = {
      {bqLowPass, 0, 1e-6, 0.0},    {bqLowPass, 0, fc, -3.0103},   {bqHighPass, 0, 0.49, 0.0},
      {bqHighPass, 0, fc, -3.0103}, {bqBandPass, 0, fc, 0.0},      {bqPeak, 6, fc, 6.0},
      {bqPeak, -6, fc, -6.0},       {bqLowShelf, 6, 1e-6, 6.0},    {bqLowShelf, -6, 1e-6, -6.0},
      {bqHighShelf, 6, 0.49, 6.0},  {bqHighShelf, -6, 0.49, -6.0}, {bqAllPass, 0, 0.2, 0.0},
  };
  for (const auto& c : cases) {
    TParam p;
    ASSERT_TRUE(DesignBiQuad(c.kind, fc, q, c.gainDb, p));
    EXPECT_NEAR(20 * std::log10(SectionGain(p, c.fAt)), c.expectDb, 0.05) << "kind " << c.kind;
  }
  TParam notch;
  ASSERT_TRUE(DesignBiQuad(bqNotch, fc, q, 0, notch));
  EXPECT_LT(SectionGain(notch, fc), 1e-9);
  TParam untouched{1, 2, 3, 4, 5};
  EXPECT_FALSE(DesignBiQuad(11, fc, q, 0, untouched));
  EXPECT_EQ(untouched.a2, 3.0);
}

TEST(BiQuad, RunCarriesStateAndLoopFilteringContinuesSmoothly) {
  TParam lp;
  DesignBiQuad(bqLowPass, 0.05, 0.7, 0, lp);
  const auto in = Noise(1000, 5);
  TParamFull st;
  st.params = lp;
  std::vector<double> whole = in, parts = in;
  RunBiQuad(whole.data(), 1000, st);
  TParamFull s2 = RunBiQuad(parts.data(), 300, st);
  s2 = RunBiQuad(parts.data() + 300, 700, s2);
  EXPECT_EQ(whole, parts);
  EXPECT_EQ(s2.db1, whole[999]);
  EXPECT_EQ(s2.da1, in[999]);
  EXPECT_EQ(s2.da2, in[998]);

  // Ten values or fewer are left as they are.
  std::vector<double> small(10, 1.0);
  LoopBiQuad(small.data(), 9, lp);
  EXPECT_EQ(small, std::vector<double>(10, 1.0));
  // A looped block, filtered, starts where its own filtered tail would continue: filtering the
  // block twice in a row gives (almost) the loop-filtered block the second time.
  std::vector<double> loop = in;
  LoopBiQuad(loop.data(), 999, lp);
  std::vector<double> twice(in);
  twice.insert(twice.end(), in.begin(), in.end());
  TParamFull z;
  z.params = lp;
  RunBiQuad(twice.data(), 2000, z);
  for (int i = 0; i < 1000; ++i) ASSERT_NEAR(loop[i], twice[1000 + i], 1e-9) << i;
}
