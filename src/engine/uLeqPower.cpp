#include "engine/uLeqPower.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/uCpuFeatures.h"

#if VX_HAVE_AVX2_PATH
#include <immintrin.h>
#endif

namespace vx {

TLeqPower::TLeqPower(double exponent) : e_(exponent), em1_(exponent - 1.0) {
  auto factor = [this](int biasedExp) { return std::exp2(static_cast<double>(biasedExp - 1023) * em1_); };
  for (int i = 0; i < 16; ++i) {
    expLow_[i] = std::exp2(static_cast<double>(i) * em1_);
    expMid_[i] = std::exp2(static_cast<double>(16 * i) * em1_);
    // The multiple of 16 in the near range whose bits 4-7 are i.
    const int near = kNearFrom + 16 * ((i - kNearFrom / 16) & 15);
    expNear_[i] = factor(near);
  }
  for (int i = 0; i < 8; ++i) expHigh_[i] = factor(256 * i);
  for (int k = 0; k < 2048; ++k)
    expFactor_[k] = k >= kNearFrom && k < kNearFrom + 256 ? expLow_[k & 15] * expNear_[(k >> 4) & 15]
                                                          : expLow_[k & 15] * expMid_[(k >> 4) & 15] * expHigh_[k >> 8];
  for (int j = 0; j < (1 << kMantBits); ++j) {
    // The centre of the j-th interval of [1, 2).
    const double mj = 1.0 + (j + 0.5) / (1 << kMantBits);
    mant_[2 * j] = 1.0 / mj;
    mant_[2 * j + 1] = std::pow(mj, em1_);
  }
  // (1+r)^(e-1) = sum binom(e-1, n) r^n to degree kTerms, then the terms above kDegree folded into
  // the lower ones: b_n r^n is replaced by b_n (r^n - R^n T_n(r/R) / 2^(n-1)), a polynomial of degree
  // n-2 off by at most |b_n| R^n / 2^(n-1) on |r| <= R, the largest |r| (half an interval over the
  // smallest centre).
  constexpr int kTerms = 14;
  const long double R = 1.0L / ((2 << kMantBits) + 1), a = em1_;
  std::array<long double, kTerms + 1> b{};
  b[0] = 1;
  for (int n = 1; n <= kTerms; ++n) b[n] = b[n - 1] * (a - (n - 1)) / n;
  // Chebyshev polynomials' coefficients, T_(n+1) = 2 y T_n - T_(n-1).
  std::array<std::array<long double, kTerms + 1>, kTerms + 1> t{};
  t[0][0] = 1;
  t[1][1] = 1;
  for (int n = 1; n < kTerms; ++n)
    for (int i = 0; i <= n + 1; ++i) t[n + 1][i] = (i > 0 ? 2 * t[n][i - 1] : 0) - t[n - 1][i];
  for (int n = kTerms; n > kDegree; --n) {
    for (int i = 0; i < n; ++i) b[i] -= b[n] * t[n][i] * std::pow(R, n - i) / std::ldexp(1.0L, n - 1);
    b[n] = 0;
  }
  for (int n = 0; n <= kDegree; ++n) poly_[n] = static_cast<double>(b[n]);
}

namespace {
// Horner's scheme with explicit fused multiply-adds (in software where the processor has none), so
// that the vector versions below, which compute the same expression lane by lane, give the same
// bits: left to the compiler, the products and sums would be fused in one version and not the
// other.
template <size_t N>
inline double Horner(const std::array<double, N>& c, double r) {
  double p = c[N - 1];
  for (size_t n = N - 1; n-- > 0;) p = std::fma(p, r, c[n]);
  return p;
}
}  // namespace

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
  const double r = std::fma(m, mant_[2 * j], -1.0);
  return x2 * expFactor_[biased] * mant_[2 * j + 1] * Horner(poly_, r);
}

#if VX_HAVE_AVX2_PATH
// The powers of the subnormal and infinite squares among sig[0..n), which the vector versions
// leave to Pow.
void TLeqPower::RedoOddSquares(const double* sig, double* out, int n) const {
  for (int i = 0; i < n; ++i) {
    const double x2 = sig[i] * sig[i];
    if ((x2 < std::numeric_limits<double>::min() && x2 != 0) || x2 > std::numeric_limits<double>::max())
      out[i] = Pow(x2);
  }
}

// Four samples at a time. A square that is subnormal or infinite is redone by Pow afterwards;
// a zero square gives 0.
VX_TARGET_AVX2_FMA void TLeqPower::PowOfSquaresAvx2(const double* sig, double* out, int n) const {
  const __m256i mantMask = _mm256_set1_epi64x(0x000FFFFFFFFFFFFFll);
  const __m256i oneBits = _mm256_set1_epi64x(0x3FF0000000000000ll);
  const __m256d minusOne = _mm256_set1_pd(-1.0);
  const __m256d smallest = _mm256_set1_pd(std::numeric_limits<double>::min());
  const __m256d largest = _mm256_set1_pd(std::numeric_limits<double>::max());
  const __m256d zero = _mm256_setzero_pd();
  __m256d c[kDegree + 1];
  for (int d = 0; d <= kDegree; ++d) c[d] = _mm256_set1_pd(poly_[d]);
  __m256d odd = zero;
  auto four = [&](const double* src, double* dst) VX_TARGET_AVX2_FMA {
    const __m256d x = _mm256_loadu_pd(src);
    const __m256d x2 = _mm256_mul_pd(x, x);
    const __m256i bits = _mm256_castpd_si256(x2);
    const __m256d m = _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, mantMask), oneBits));
    // The table entries by plain loads: cheaper than gathers on common processors. Each square's
    // biased exponent and, below it, twice its interval's number (the index of its pair) come in
    // one word: one load gives both indices.
    alignas(32) std::uint64_t top[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(top), _mm256_srli_epi64(bits, 52 - kMantBits - 1));
    auto bi = [&top](int k) { return top[k] >> (kMantBits + 1); };
    auto ji = [&top](int k) { return top[k] & (((1u << kMantBits) - 1) << 1); };
    const __m256d ef = _mm256_setr_pd(expFactor_[bi(0)], expFactor_[bi(1)], expFactor_[bi(2)], expFactor_[bi(3)]);
    // Lanes 0 and 2, 1 and 3 of the interval's pairs; their low halves are 1 / m_j, the high m_j^(e-1).
    const double* pairs = mant_.data();
    const __m256d p02 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(pairs + ji(0))), _mm_load_pd(pairs + ji(2)), 1);
    const __m256d p13 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(pairs + ji(1))), _mm_load_pd(pairs + ji(3)), 1);
    const __m256d mi = _mm256_unpacklo_pd(p02, p13);
    const __m256d mf = _mm256_unpackhi_pd(p02, p13);
    const __m256d r = _mm256_fmadd_pd(m, mi, minusOne);
    __m256d p = c[kDegree];
    for (int d = kDegree - 1; d >= 0; --d) p = _mm256_fmadd_pd(p, r, c[d]);
    _mm256_storeu_pd(dst, _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(x2, ef), mf), p));
    odd = _mm256_or_pd(
        odd, _mm256_or_pd(_mm256_and_pd(_mm256_cmp_pd(x2, smallest, _CMP_LT_OQ), _mm256_cmp_pd(x2, zero, _CMP_NEQ_OQ)),
                          _mm256_cmp_pd(x2, largest, _CMP_GT_OQ)));
  };
  int i = 0;
  for (; i + 4 <= n; i += 4) four(sig + i, out + i);
  if (i < n) {
    alignas(32) double pad[4] = {0, 0, 0, 0}, padOut[4];
    std::copy(sig + i, sig + n, pad);
    four(pad, padOut);
    std::copy(padOut, padOut + (n - i), out + i);
  }
  if (_mm256_movemask_pd(odd) != 0) [[unlikely]]
    RedoOddSquares(sig, out, n);
}

// The same eight samples at a time, with the tables in registers: a permute of two registers looks
// up a 16-entry table by the low four bits of each lane's index, whatever the bits above them.
VX_TARGET_AVX512 void TLeqPower::PowOfSquaresAvx512(const double* sig, double* out, int n) const {
  const __m512i mantMask = _mm512_set1_epi64(0x000FFFFFFFFFFFFFll);
  const __m512i oneBits = _mm512_set1_epi64(0x3FF0000000000000ll);
  const __m512i nearFrom = _mm512_set1_epi64(static_cast<long long>(kNearFrom) << 52);
  const __m512i nearSpan = _mm512_set1_epi64(256ll << 52);
  const __m512i smallestBits = _mm512_set1_epi64(0x0010000000000000ll);
  const __m512i oddFrom = _mm512_set1_epi64(0x7FF0000000000000ll - 0x0010000000000000ll);
  const __m512d minusOne = _mm512_set1_pd(-1.0);
  auto table = [](const double* t) VX_TARGET_AVX512 { return std::pair{_mm512_loadu_pd(t), _mm512_loadu_pd(t + 8)}; };
  // The pairs' first halves (1 / m_j) and second halves (m_j^(e-1)), eight entries per register.
  const __m512i evens = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
  const __m512i odds = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
  const auto [pairs0, pairs1] = table(mant_.data());
  const auto [pairs2, pairs3] = table(mant_.data() + 16);
  const __m512d invLo = _mm512_permutex2var_pd(pairs0, evens, pairs1),
                invHi = _mm512_permutex2var_pd(pairs2, evens, pairs3);
  const __m512d powLo = _mm512_permutex2var_pd(pairs0, odds, pairs1),
                powHi = _mm512_permutex2var_pd(pairs2, odds, pairs3);
  const auto [lowLo, lowHi] = table(expLow_.data());
  const auto [nearLo, nearHi] = table(expNear_.data());
  const auto [midLo, midHi] = table(expMid_.data());
  const __m512d high = _mm512_loadu_pd(expHigh_.data());
  __m512d c[kDegree + 1];
  for (int d = 0; d <= kDegree; ++d) c[d] = _mm512_set1_pd(poly_[d]);
  __mmask8 odd = 0;
  // (The masked forms over all lanes are the plain operations; they name the lanes they do not
  // write, which the plain forms leave undefined.)
  constexpr __mmask8 kAll = 0xFF;
  auto eight = [&](const __m512d x) VX_TARGET_AVX512 {
    const __m512d x2 = _mm512_mul_pd(x, x);
    const __m512i bits = _mm512_castpd_si512(x2);
    const __m512d m = _mm512_castsi512_pd(_mm512_ternarylogic_epi64(bits, mantMask, oneBits, 0xEA));  // a & b | c
    const __m512i j = _mm512_maskz_srli_epi64(kAll, bits, 52 - kMantBits);
    const __m512d mi = _mm512_permutex2var_pd(invLo, j, invHi);
    const __m512d mf = _mm512_permutex2var_pd(powLo, j, powHi);
    const __m512d e0 = _mm512_permutex2var_pd(lowLo, _mm512_maskz_srli_epi64(kAll, bits, 52), lowHi);
    const __m512i k4 = _mm512_maskz_srli_epi64(kAll, bits, 56);
    __m512d ef = _mm512_mul_pd(e0, _mm512_permutex2var_pd(nearLo, k4, nearHi));
    // Non-zero squares outside the near range take the three factors, and those among them that
    // are subnormal or infinite (at or past oddFrom once the smallest normal is taken off) Pow.
    const __mmask8 far = _mm512_mask_cmp_epu64_mask(_mm512_test_epi64_mask(bits, bits),
                                                    _mm512_sub_epi64(bits, nearFrom), nearSpan, _MM_CMPINT_NLT);
    if (far != 0) [[unlikely]] {
      const __m512d e1 = _mm512_permutex2var_pd(midLo, k4, midHi);
      const __m512d e2 = _mm512_maskz_permutexvar_pd(kAll, _mm512_maskz_srli_epi64(kAll, bits, 60), high);
      ef = _mm512_mask_mov_pd(ef, far, _mm512_mul_pd(_mm512_mul_pd(e0, e1), e2));
      odd |= _mm512_mask_cmp_epu64_mask(far, _mm512_sub_epi64(bits, smallestBits), oddFrom, _MM_CMPINT_NLT);
    }
    const __m512d r = _mm512_fmadd_pd(m, mi, minusOne);
    __m512d p = c[kDegree];
    for (int d = kDegree - 1; d >= 0; --d) p = _mm512_fmadd_pd(p, r, c[d]);
    return _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(x2, ef), mf), p);
  };
  const int whole = n - n % 8;
  for (int i = 0; i < whole; i += 8) _mm512_storeu_pd(out + i, eight(_mm512_loadu_pd(sig + i)));
  if (whole < n) {
    const __mmask8 rest = static_cast<__mmask8>((1u << (n - whole)) - 1);
    _mm512_mask_storeu_pd(out + whole, rest, eight(_mm512_maskz_loadu_pd(rest, sig + whole)));
  }
  if (odd != 0) [[unlikely]]
    RedoOddSquares(sig, out, n);
}

#endif

void TLeqPower::PowOfSquares(const double* sig, double* out, int n) const {
#if VX_HAVE_AVX2_PATH
  if (CpuHasAvx512()) return PowOfSquaresAvx512(sig, out, n);
  if (CpuHasAvx2Fma()) return PowOfSquaresAvx2(sig, out, n);
#endif
  for (int i = 0; i < n; ++i) out[i] = Pow(sig[i] * sig[i]);
}

}  // namespace vx
