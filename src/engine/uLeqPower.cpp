#include "engine/uLeqPower.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/uCpuFeatures.h"

#if VX_HAVE_AVX2_PATH
#include <immintrin.h>
#endif

namespace vx {

TLeqPower::TLeqPower(double exponent) : e_(exponent), em1_(exponent - 1.0) {
  for (int b = 1; b < 2047; ++b) expFactor_[b] = std::exp2(static_cast<double>(b - 1023) * em1_);
  for (int j = 0; j < (1 << kMantBits); ++j) {
    // The centre of the j-th interval of [1, 2).
    const double mj = 1.0 + (j + 0.5) / (1 << kMantBits);
    mant_[2 * j] = 1.0 / mj;
    mant_[2 * j + 1] = std::pow(mj, em1_);
  }
}

namespace {
// (1 + r)^(e-1) for |r| < 2^-8: ln(1 + r) to fourth order, then exp of the small product to second
// order. Written with explicit fused multiply-adds (in software where the processor has none), so
// that the vector version below, which computes the same expression lane by lane, gives the same
// bits: left to the compiler, the products and sums would be fused in one version and not the
// other.
inline double SmallPower(double r, double em1) {
  double t = std::fma(-r, 0.25, 1.0 / 3.0);
  t = std::fma(-r, t, 0.5);
  t = std::fma(-r, t, 1.0);
  const double y = em1 * (r * t);
  return std::fma(y, std::fma(0.5, y, 1.0), 1.0);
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
  return x2 * expFactor_[biased] * mant_[2 * j + 1] * SmallPower(r, em1_);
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
// a zero square finds 0 in the exponent table and gives 0.
VX_TARGET_AVX2_FMA void TLeqPower::PowOfSquaresAvx2(const double* sig, double* out, int n) const {
  const __m256i mantMask = _mm256_set1_epi64x(0x000FFFFFFFFFFFFFll);
  const __m256i oneBits = _mm256_set1_epi64x(0x3FF0000000000000ll);
  const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5), third = _mm256_set1_pd(1.0 / 3.0),
                quarter = _mm256_set1_pd(0.25), minusOne = _mm256_set1_pd(-1.0), em1 = _mm256_set1_pd(em1_);
  const __m256d smallest = _mm256_set1_pd(std::numeric_limits<double>::min());
  const __m256d largest = _mm256_set1_pd(std::numeric_limits<double>::max());
  const __m256d zero = _mm256_setzero_pd();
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
    __m256d t = _mm256_fnmadd_pd(r, quarter, third);
    t = _mm256_fnmadd_pd(r, t, half);
    t = _mm256_fnmadd_pd(r, t, one);
    const __m256d y = _mm256_mul_pd(em1, _mm256_mul_pd(r, t));
    const __m256d ey = _mm256_fmadd_pd(y, _mm256_fmadd_pd(half, y, one), one);
    _mm256_storeu_pd(dst, _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(x2, ef), mf), ey));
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

namespace {
// lo in lanes 0..3, hi in lanes 4..7.
VX_TARGET_AVX512 inline __m512d Insert4(__m256d lo, __m256d hi) {
  const __m512d l = _mm512_castpd256_pd512(lo);
  return _mm512_mask_insertf64x4(l, 0xFF, l, hi, 1);
}
}  // namespace

// The same eight samples at a time; the samples that make no eight go through the AVX2 version.
VX_TARGET_AVX512 void TLeqPower::PowOfSquaresAvx512(const double* sig, double* out, int n) const {
  const __m512i mantMask = _mm512_set1_epi64(0x000FFFFFFFFFFFFFll);
  const __m512i oneBits = _mm512_set1_epi64(0x3FF0000000000000ll);
  const __m512d one = _mm512_set1_pd(1.0), half = _mm512_set1_pd(0.5), third = _mm512_set1_pd(1.0 / 3.0),
                quarter = _mm512_set1_pd(0.25), minusOne = _mm512_set1_pd(-1.0), em1 = _mm512_set1_pd(em1_);
  const __m512d smallest = _mm512_set1_pd(std::numeric_limits<double>::min());
  const __m512d largest = _mm512_set1_pd(std::numeric_limits<double>::max());
  const __m512d zero = _mm512_setzero_pd();
  __mmask8 odd = 0;
  // (The masked forms over all lanes are the plain operations; they name the lanes they do not
  // write, which the plain forms leave undefined.)
  constexpr __mmask8 kAll = 0xFF;
  const double* pairs = mant_.data();
  auto pairOf = [pairs](std::int64_t a, std::int64_t b) VX_TARGET_AVX512 {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(pairs + a)), _mm_load_pd(pairs + b), 1);
  };
  const int whole = n - n % 8;
  for (int i = 0; i < whole; i += 8) {
    const __m512d x = _mm512_loadu_pd(sig + i);
    const __m512d x2 = _mm512_mul_pd(x, x);
    const __m512i bits = _mm512_castpd_si512(x2);
    // Both indices by one load per square, as above.
    alignas(64) std::uint64_t top[8];
    _mm512_store_si512(top, _mm512_maskz_srli_epi64(kAll, bits, 52 - kMantBits - 1));
    auto bi = [&top](int k) { return top[k] >> (kMantBits + 1); };
    auto ji = [&top](int k) { return top[k] & (((1u << kMantBits) - 1) << 1); };
    const __m512d m = _mm512_castsi512_pd(_mm512_or_si512(_mm512_and_si512(bits, mantMask), oneBits));
    const double* e = expFactor_.data();
    const __m512d ef = _mm512_setr_pd(e[bi(0)], e[bi(1)], e[bi(2)], e[bi(3)], e[bi(4)], e[bi(5)], e[bi(6)], e[bi(7)]);
    // Lanes 0, 2, 4, 6 and 1, 3, 5, 7 of the intervals' pairs (1 / m_j low, m_j^(e-1) high).
    const __m512d pe = Insert4(pairOf(ji(0), ji(2)), pairOf(ji(4), ji(6)));
    const __m512d po = Insert4(pairOf(ji(1), ji(3)), pairOf(ji(5), ji(7)));
    const __m512d mi = _mm512_maskz_unpacklo_pd(kAll, pe, po);
    const __m512d mf = _mm512_maskz_unpackhi_pd(kAll, pe, po);
    const __m512d r = _mm512_fmadd_pd(m, mi, minusOne);
    __m512d t = _mm512_fnmadd_pd(r, quarter, third);
    t = _mm512_fnmadd_pd(r, t, half);
    t = _mm512_fnmadd_pd(r, t, one);
    const __m512d y = _mm512_mul_pd(em1, _mm512_mul_pd(r, t));
    const __m512d ey = _mm512_fmadd_pd(y, _mm512_fmadd_pd(half, y, one), one);
    _mm512_storeu_pd(out + i, _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(x2, ef), mf), ey));
    odd |= static_cast<__mmask8>(
        (_mm512_cmp_pd_mask(x2, smallest, _CMP_LT_OQ) & _mm512_cmp_pd_mask(x2, zero, _CMP_NEQ_OQ)) |
        _mm512_cmp_pd_mask(x2, largest, _CMP_GT_OQ));
  }
  if (odd != 0) [[unlikely]]
    RedoOddSquares(sig, out, whole);
  if (whole < n) PowOfSquaresAvx2(sig + whole, out + whole, n - whole);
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
