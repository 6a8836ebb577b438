// The per-sample energy power against the library's pow, over the whole range of squares.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/uCalcResults.h"
#include "engine/uLeqPower.h"

using namespace vx;

TEST(LeqPower, MatchesPowWithin1e13Relative) {
  const double e = 10.0 / ComputeLeqFactor();
  const TLeqPower p(e);
  std::mt19937_64 gen(1);
  std::uniform_real_distribution<double> expo(-300.0, 10.0), mant(1.0, 10.0);
  double worst = 0;
  for (int i = 0; i < 200000; ++i) {
    const double x2 = mant(gen) * std::pow(10.0, expo(gen));
    const double rel = std::fabs(p.Pow(x2) / std::pow(x2, e) - 1.0);
    worst = std::max(worst, rel);
  }
  EXPECT_LT(worst, 1e-13);
  // Interval edges of the table and exact powers of two.
  for (double x2 : {1.0, 2.0, 0.5, 1.00390625, 1.0 - 1e-16, 1.99999999999, 1e-300, 4.9e-310, 1e300}) {
    EXPECT_NEAR(p.Pow(x2) / std::pow(x2, e), 1.0, 1e-13) << x2;
  }
  EXPECT_EQ(p.Pow(0.0), 0.0);
  EXPECT_EQ(p.Pow(-1.0), 0.0);
  EXPECT_EQ(p.Pow(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST(LeqPower, EnergyOfASampleIsTheLevelFormula) {
  // 10^((10 log10(x^2) + off) / F) = (x^2)^(10/F) * 10^(off/F).
  const double F = ComputeLeqFactor();
  EXPECT_NEAR(F, 9.96578381055691, 1e-13);
  const TLeqPower p(10.0 / F);
  for (double x : {1e-6, 0.001, 0.3, 1.0}) {
    for (double off : {0.0, 94.0, 137.5}) {
      const double direct = std::pow(10.0, (10 * std::log10(x * x) + off) / F);
      EXPECT_NEAR(p.Pow(x * x) * std::pow(10.0, off / F) / direct, 1.0, 1e-12) << x << " " << off;
    }
  }
  double sq[3] = {0.5, 0.0, -0.25}, out[3];
  p.PowOfSquares(sq, out, 3);
  EXPECT_EQ(out[1], 0.0);
  EXPECT_EQ(out[0], p.Pow(0.25));
  EXPECT_EQ(out[2], p.Pow(0.0625));
}

TEST(LeqPower, EveryPowerOfABlockIsPowsToTheLastBit) {
  // The engine takes its powers a block at a time (four at a time where the processor has AVX2
  // with FMA), in blocks that begin wherever a tick begins: each power must be Pow's own value,
  // whatever its neighbours (zero, subnormal and infinite squares take another way) and wherever
  // the block ends, or a level would depend on the tick sizes.
  const TLeqPower p(10.0 / ComputeLeqFactor());
  std::mt19937_64 gen(3);
  std::uniform_real_distribution<double> expo(-160.0, 5.0), mant(1.0, 10.0);
  std::vector<double> sig(4003);
  for (double& v : sig) v = (gen() & 1 ? -1 : 1) * std::sqrt(mant(gen) * std::pow(10.0, expo(gen)));
  // Besides zero, subnormal and infinite squares: squares on both sides of both ends of the range
  // of common levels (2^-239 to 2^17), where the exponent's factor is formed another way, and far
  // beyond it.
  const double special[] = {0.0,     1e-155,  1.4e-154, 1e200, 1.0,   std::sqrt(2.0), 0.25,
                            1.0e-36, 1.1e-36, 362.0,    362.5, 1e100, 1e-100};
  for (size_t k = 0; k < std::size(special); ++k) sig[5 * k + 1] = special[k];
  for (int from : {0, 1, 2, 3}) {
    std::vector<double> out(sig.size() - from);
    p.PowOfSquares(sig.data() + from, out.data(), static_cast<int>(out.size()));
    for (size_t i = 0; i < out.size(); ++i) {
      const double x2 = sig[i + from] * sig[i + from];
      ASSERT_EQ(out[i], p.Pow(x2)) << "square " << x2 << " at " << i << " of a block from " << from;
    }
  }
}
