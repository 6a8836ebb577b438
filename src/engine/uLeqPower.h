#pragma once
// The power (x^2)^e of the per-sample Leq energy, e = 10 / F: the energy of a sample x at offset
// off, 10^((10 * log10(x^2) + off) / F), equals (x^2)^e * 10^(off / F). The engine computes it
// for every non-zero sample, so it is computed here without a general pow: with
// x^2 = m * 2^k (1 <= m < 2) and m = m_j * (1 + r) for the nearest of 128 table points m_j,
// (x^2)^e = x^2 * 2^(k*(e-1)) * m_j^(e-1) * (1+r)^(e-1), the first two factors from tables, the
// last from a short series (|r| < 2^-8, so |(e-1) * ln(1+r)| < 2e-5). Relative error below 1e-14.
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

  static constexpr int kMantBits = 7;
  double e_, em1_;
  std::array<double, 2048> expFactor_{};  // 2^((k - 1023) * (e - 1)) per biased exponent
  // 1 / m_j and m_j^(e - 1) side by side, so that one 16-byte load reads both.
  alignas(16) std::array<double, 2 << kMantBits> mant_{};
};

}  // namespace vx
