#include "engine/uLeqPower.h"

#include <cmath>
#include <cstring>

namespace vx {

TLeqPower::TLeqPower(double exponent) : e_(exponent), em1_(exponent - 1.0) {
  for (int b = 1; b < 2047; ++b) expFactor_[b] = std::exp2(static_cast<double>(b - 1023) * em1_);
  for (int j = 0; j < (1 << kMantBits); ++j) {
    // The centre of the j-th interval of [1, 2).
    const double mj = 1.0 + (j + 0.5) / (1 << kMantBits);
    mantFactor_[j] = std::pow(mj, em1_);
    mantInv_[j] = 1.0 / mj;
  }
}

double TLeqPower::Pow(double x2) const {
  if (!(x2 > 0)) return 0.0;
  std::uint64_t bits;
  std::memcpy(&bits, &x2, sizeof bits);
  const int biased = static_cast<int>(bits >> 52);
  if (biased == 0 || biased >= 2047) return std::pow(x2, e_);  // subnormal or infinite
  const int j = static_cast<int>((bits >> (52 - kMantBits)) & ((1u << kMantBits) - 1));
  const std::uint64_t mBits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
  double m;
  std::memcpy(&m, &mBits, sizeof m);
  const double r = m * mantInv_[j] - 1.0;
  // ln(1 + r) to fourth order, then exp of the small product to second order.
  const double ln1r = r * (1.0 - r * (0.5 - r * (1.0 / 3.0 - r * 0.25)));
  const double y = em1_ * ln1r;
  const double ey = 1.0 + y * (1.0 + 0.5 * y);
  return x2 * expFactor_[biased] * mantFactor_[j] * ey;
}

void TLeqPower::PowOfSquares(const double* sig, double* out, int n) const {
  for (int i = 0; i < n; ++i) out[i] = Pow(sig[i] * sig[i]);
}

}  // namespace vx
