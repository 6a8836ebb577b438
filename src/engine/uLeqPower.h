#pragma once
// The power (x^2)^e of the per-sample Leq energy, e = 10 / F: the energy of a sample x at offset
// off, 10^((10 * log10(x^2) + off) / F), equals (x^2)^e * 10^(off / F). The engine computes it
// for every non-zero sample, so it is computed here without a general pow: with
// x^2 = m * 2^(k-1023) (1 <= m < 2, k the biased exponent) and m = m_j * (1 + r) for the centre m_j
// of the sixteenth of [1, 2) that m lies in,
//   (x^2)^e = x^2 * 2^((k-1023)*(e-1)) * m_j^(e-1) * (1+r)^(e-1).
// m_j^(e-1) and 1 / m_j come from 16-entry tables, (1+r)^(e-1) from a polynomial of degree 6 in r
// (|r| <= 1/33): the binomial series, its higher terms folded into the lower ones by Chebyshev
// economisation. The exponent's factor is a product of small tables indexed by groups of k's bits:
// for the squares of the near range (k from kNearFrom, 256 exponents: squares from 2^-239 to
// 2^17, samples of magnitude from about 1e-36 to 360), two tables of 16 for bits 0-3 and 4-7; for
// the others three, for bits 0-3, 4-7 and 8-10 (16, 16 and 8 entries). Tables this small fit in
// vector registers, so that the AVX-512 version looks them up with permutes instead of loads; Pow
// and the AVX2 version take the same products from one table per exponent. Relative error below
// 2e-15.
#include <array>
#include <cstdint>
#include <limits>

namespace vx {

class TLeqPower {
 public:
  explicit TLeqPower(double exponent);
  double Exponent() const { return e_; }

  // (x2)^e for x2 > 0; 0 for x2 <= 0.
  double Pow(double x2) const;
  // out[i] = (sig[i]^2)^e, 0 where sig[i]^2 is 0.
  void PowOfSquares(const double* sig, double* out, int n) const;

 private:
  void PowOfSquaresAvx2(const double* sig, double* out, int n) const;
  void PowOfSquaresAvx512(const double* sig, double* out, int n) const;
  void RedoOddSquares(const double* sig, double* out, int n) const;

  static constexpr int kMantBits = 4;
  static constexpr int kDegree = 6;
  static constexpr int kNearFrom = 784;  // a multiple of 16
  double e_, em1_;
  // The exponent's factors by bits 0-3, by bits 4-7 in the near range and elsewhere, by bits 8-10;
  // and their products (in that order) per biased exponent, for the versions without permutes.
  std::array<double, 16> expLow_{};
  std::array<double, 16> expNear_{};
  std::array<double, 16> expMid_{};
  std::array<double, 8> expHigh_{};
  std::array<double, 2048> expFactor_{};
  // 1 / m_j and m_j^(e - 1) side by side, so that one 16-byte load reads both (the AVX-512 version
  // separates them into its registers once per call).
  alignas(16) std::array<double, 2 << kMantBits> mant_{};
  std::array<double, kDegree + 1> poly_{};  // (1+r)^(e-1) = sum poly_[n] * r^n
};

}  // namespace vx
