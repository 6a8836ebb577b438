#include "engine/uDBFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/uCpuFeatures.h"

#if VX_HAVE_AVX2_PATH
#include <immintrin.h>
#endif

namespace vx {

namespace {
// The three fixed weighting sections (exact decimal coefficients).
constexpr TParam kSection1{0.96525096525, -1.34730163086, 0.38205066561, -1.34730722798, 0.34905752979};
constexpr TParam kSection2{0.94696969696, -1.89393939393, 0.94696969696, -1.89387049481, 0.89515976917};
constexpr TParam kSection3{0.6466654281, -0.38362237137, -0.26304305672, -1.34730722798, 0.34905752979};

// After silence the sections' state decays into subnormal numbers and, through the rounding of
// the feedback, stays there in a small cycle instead of reaching 0. Arithmetic on subnormal
// numbers is many times slower on common processors, so a block of digital silence would cost
// some thirty times a block of sound. The state is therefore set to 0 at the end of a block where
// it has become subnormal: such a value lies more than 6000 dB below full scale.
[[gnu::always_inline]] inline double FlushSubnormal(double v) {
  return std::fabs(v) < std::numeric_limits<double>::min() ? 0.0 : v;
}

// One section step; the previous output's feedback term comes last (it is the recursive path).
struct Section {
  double a0, a1, a2, b1, b2, x1, x2, y1, y2;
  [[gnu::always_inline]] explicit Section(const TParamFull& p)
      : a0(p.params.a0),
        a1(p.params.a1),
        a2(p.params.a2),
        b1(p.params.b1),
        b2(p.params.b2),
        x1(p.da1),
        x2(p.da2),
        y1(p.db1),
        y2(p.db2) {}
  [[gnu::always_inline]] inline double Step(double x) {
    const double y = (a0 * x + a1 * x1 + a2 * x2 - b2 * y2) - b1 * y1;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
  [[gnu::always_inline]] void StoreTo(TParamFull& p) const {
    p.da1 = FlushSubnormal(x1);
    p.da2 = FlushSubnormal(x2);
    p.db1 = FlushSubnormal(y1);
    p.db2 = FlushSubnormal(y2);
    p.da0 = p.db1;
  }
};
}  // namespace

TParamFull TBiQuad::InitAFilter(int id) {
  TParamFull r;
  switch (id) {
    case 1: r.params = kSection1; break;
    case 2: r.params = kSection2; break;
    case 3: r.params = kSection3; break;
    default: break;
  }
  return r;
}

TParam TBiQuad::Design() {
  switch (art_) {
    case 8: last_ = kSection1; return last_;
    case 9: last_ = kSection2; return last_;
    case 10: last_ = kSection3; return last_;
    default: return uBiQuad::TBiQuad::Design();
  }
}

TdBFilter::TdBFilter()
    : aConFull(std::pow(10.0, 0.1) * 0.9538953512),
      aCon(std::pow(10.0, 0.0625)),
      aConRichtig(std::pow(10.0, 0.1)),
      cCon(std::pow(10.0, 0.0095)),
      cConFull(std::pow(10.0, 0.0095) * 0.47741837) {
  aParam1 = TBiQuad::InitAFilter(1);
  aParam2 = TBiQuad::InitAFilter(2);
  aParam3 = TBiQuad::InitAFilter(3);
  clearFilter();
}

void TdBFilter::clearFilter() {
  refA1_ = TBiQuad::InitAFilter(1);
  refA2_ = TBiQuad::InitAFilter(2);
  refA3_ = TBiQuad::InitAFilter(3);
  refC1_ = TBiQuad::InitAFilter(1);
  refC3_ = TBiQuad::InitAFilter(3);
}

namespace {
// The weighting loops, written once and built twice: for the baseline and, where the processor
// has them, with fused multiply-adds (each section step then rounds fewer times).
template <int kKind>  // 0: A with C beside it, 1: A only, 2: C only
[[gnu::always_inline]] inline void RunSections(TParamFull& p1, TParamFull& p3, TParamFull& p2, double* io, double* cOut,
                                               int n) {
  // The three sections run in one pass: each section sees the same inputs in the same order as
  // three passes over the block would give it, and the processor overlaps their recursions.
  Section s1(p1), s3(p3), s2(p2);
  for (int i = 0; i < n; ++i) {
    const double c = s3.Step(s1.Step(io[i]));
    if constexpr (kKind == 0) {
      cOut[i] = c * TdBFilter::kCGain;
      io[i] = s2.Step(c);
    } else if constexpr (kKind == 1) {
      io[i] = s2.Step(c);
    } else {
      io[i] = c * TdBFilter::kCGain;
    }
  }
  s1.StoreTo(p1);
  s3.StoreTo(p3);
  if constexpr (kKind != 2) s2.StoreTo(p2);
}

template <int kKind>
void RunSectionsBase(TParamFull& p1, TParamFull& p3, TParamFull& p2, double* io, double* cOut, int n) {
  RunSections<kKind>(p1, p3, p2, io, cOut, n);
}

#if VX_HAVE_AVX2_PATH
// Four outputs of a section at once: y[n..n+3] is a linear function of the inputs x[n..n+3], the
// two inputs before them and the two outputs before them. Its weights come from running the
// section's own recursion on unit values, so a block gives what four steps give (up to rounding),
// while the recursion from block to block is one step per four samples.
template <int kL>
struct BlockW {
  alignas(64) double t[kL][kL];  // t[j][i]: weight of x[n+j] in y[n+i]
  alignas(64) double gx1[kL], gx2[kL], gy1[kL], gy2[kL];
};
using Block4 = BlockW<4>;

template <int kL>
BlockW<kL> MakeBlock(const TParam& p) {
  BlockW<kL> b{};
  // The unknowns: x[n..n+L-1], x[n-1], x[n-2], y[n-1], y[n-2]; each in turn set to 1.
  for (int u = 0; u < kL + 4; ++u) {
    double x[kL + 2] = {};  // x[n-2] .. x[n+L-1]
    double y[kL + 2] = {};  // y[n-2] .. y[n+L-1]
    if (u < kL)
      x[2 + u] = 1;
    else if (u == kL)
      x[1] = 1;
    else if (u == kL + 1)
      x[0] = 1;
    else if (u == kL + 2)
      y[1] = 1;
    else
      y[0] = 1;
    for (int i = 2; i < kL + 2; ++i)
      y[i] = p.a0 * x[i] + p.a1 * x[i - 1] + p.a2 * x[i - 2] - p.b1 * y[i - 1] - p.b2 * y[i - 2];
    double* dst = u < kL ? b.t[u] : u == kL ? b.gx1 : u == kL + 1 ? b.gx2 : u == kL + 2 ? b.gy1 : b.gy2;
    for (int i = 0; i < kL; ++i) dst[i] = y[2 + i];
  }
  return b;
}

bool SameParams(const TParam& a, const TParam& b) {
  return a.a0 == b.a0 && a.a1 == b.a1 && a.a2 == b.a2 && a.b1 == b.b1 && a.b2 == b.b2;
}

// The block weights of a section: made once for the fixed sections, else for the call.
template <int kL>
const BlockW<kL>& BlockFor(const TParam& p, BlockW<kL>& scratch) {
  static const BlockW<kL> k1 = MakeBlock<kL>(kSection1), k2 = MakeBlock<kL>(kSection2), k3 = MakeBlock<kL>(kSection3);
  if (SameParams(p, kSection1)) return k1;
  if (SameParams(p, kSection2)) return k2;
  if (SameParams(p, kSection3)) return k3;
  scratch = MakeBlock<kL>(p);
  return scratch;
}

// y[n..n+3] of one section; x points to x[n] with x[n-2] and x[n-1] before it.
VX_TARGET_AVX2_FMA inline __m256d BlockStep(const Block4& b, const double* x, __m256d ym1, __m256d ym2) {
  __m256d u = _mm256_mul_pd(_mm256_load_pd(b.t[0]), _mm256_broadcast_sd(x));
  u = _mm256_fmadd_pd(_mm256_load_pd(b.t[1]), _mm256_broadcast_sd(x + 1), u);
  u = _mm256_fmadd_pd(_mm256_load_pd(b.t[2]), _mm256_broadcast_sd(x + 2), u);
  u = _mm256_fmadd_pd(_mm256_load_pd(b.t[3]), _mm256_broadcast_sd(x + 3), u);
  u = _mm256_fmadd_pd(_mm256_load_pd(b.gx1), _mm256_broadcast_sd(x - 1), u);
  u = _mm256_fmadd_pd(_mm256_load_pd(b.gx2), _mm256_broadcast_sd(x - 2), u);
  u = _mm256_fmadd_pd(_mm256_load_pd(b.gy2), ym2, u);
  return _mm256_fmadd_pd(_mm256_load_pd(b.gy1), ym1, u);
}

template <int kKind>
VX_TARGET_AVX2_FMA void RunSectionsFma(TParamFull& p1, TParamFull& p3, TParamFull& p2, double* io, double* cOut,
                                       int n) {
  Block4 sc1, sc3, sc2;
  const Block4& b1 = BlockFor<4>(p1.params, sc1);
  const Block4& b3 = BlockFor<4>(p3.params, sc3);
  const Block4& b2 = BlockFor<4>(p2.params, sc2);
  Section s1(p1), s3(p3), s2(p2);
  const __m256d cGain = _mm256_set1_pd(TdBFilter::kCGain);
  // Chunks on the stack; each buffer holds the two inputs before the chunk in front of it.
  constexpr int kChunk = 256;
  alignas(32) double in[kChunk + 4], mid[kChunk + 4], cRaw[kChunk + 4];
  int done = 0;
  while (n - done >= 4) {
    const int m = std::min(kChunk, (n - done) & ~3);
    // The chunk starts at index 2 of each buffer: [0] and [1] are the inputs before it.
    in[0] = s1.x2;
    in[1] = s1.x1;
    std::copy(io + done, io + done + m, in + 2);
    mid[0] = s3.x2;
    mid[1] = s3.x1;
    cRaw[0] = s2.x2;
    cRaw[1] = s2.x1;
    __m256d y1a = _mm256_set1_pd(s1.y1), y1b = _mm256_set1_pd(s1.y2);
    __m256d y3a = _mm256_set1_pd(s3.y1), y3b = _mm256_set1_pd(s3.y2);
    __m256d y2a = _mm256_set1_pd(s2.y1), y2b = _mm256_set1_pd(s2.y2);
    for (int i = 0; i < m; i += 4) {
      const __m256d v1 = BlockStep(b1, in + 2 + i, y1a, y1b);
      _mm256_storeu_pd(mid + 2 + i, v1);
      y1a = _mm256_permute4x64_pd(v1, 0xFF);
      y1b = _mm256_permute4x64_pd(v1, 0xAA);
      const __m256d v3 = BlockStep(b3, mid + 2 + i, y3a, y3b);
      y3a = _mm256_permute4x64_pd(v3, 0xFF);
      y3b = _mm256_permute4x64_pd(v3, 0xAA);
      if constexpr (kKind == 2) {
        _mm256_storeu_pd(io + done + i, _mm256_mul_pd(v3, cGain));
      } else {
        _mm256_storeu_pd(cRaw + 2 + i, v3);
        if constexpr (kKind == 0) _mm256_storeu_pd(cOut + done + i, _mm256_mul_pd(v3, cGain));
        const __m256d v2 = BlockStep(b2, cRaw + 2 + i, y2a, y2b);
        _mm256_storeu_pd(io + done + i, v2);  // the chunk's inputs are read from in[]
        y2a = _mm256_permute4x64_pd(v2, 0xFF);
        y2b = _mm256_permute4x64_pd(v2, 0xAA);
      }
    }
    s1.x1 = in[m + 1];
    s1.x2 = in[m];
    s1.y1 = s3.x1 = mid[m + 1];
    s1.y2 = s3.x2 = mid[m];
    s3.y1 = _mm256_cvtsd_f64(y3a);
    s3.y2 = _mm256_cvtsd_f64(y3b);
    if constexpr (kKind != 2) {
      s2.x1 = cRaw[m + 1];
      s2.x2 = cRaw[m];
      s2.y1 = io[done + m - 1];
      s2.y2 = io[done + m - 2];
    }
    done += m;
  }
  // The last samples of a block that is no multiple of four, one by one.
  for (int i = done; i < n; ++i) {
    const double c = s3.Step(s1.Step(io[i]));
    if constexpr (kKind == 0) {
      cOut[i] = c * TdBFilter::kCGain;
      io[i] = s2.Step(c);
    } else if constexpr (kKind == 1) {
      io[i] = s2.Step(c);
    } else {
      io[i] = c * TdBFilter::kCGain;
    }
  }
  s1.StoreTo(p1);
  s3.StoreTo(p3);
  if constexpr (kKind != 2) s2.StoreTo(p2);
}
#endif

template <int kKind>
void Run(TParamFull& p1, TParamFull& p3, TParamFull& p2, double* io, double* cOut, int n) {
#if VX_HAVE_AVX2_PATH
  if (CpuHasAvx2Fma()) return RunSectionsFma<kKind>(p1, p3, p2, io, cOut, n);
#endif
  RunSectionsBase<kKind>(p1, p3, p2, io, cOut, n);
}
}  // namespace

void TdBFilter::DoACFilterNew(double* pInAOut, double* pCOut, int Points) {
  if (pCOut)
    Run<0>(aParam1, aParam3, aParam2, pInAOut, pCOut, Points);
  else
    Run<1>(aParam1, aParam3, aParam2, pInAOut, nullptr, Points);
}

void TdBFilter::DoAFilterDouble(double* pIn, int Points) { Run<1>(refA1_, refA3_, refA2_, pIn, nullptr, Points); }

void TdBFilter::DoCFilterDouble(double* pIn, int Points) {
  TParamFull unused;
  Run<2>(refC1_, refC3_, unused, pIn, nullptr, Points);
}

double TdBFilter::getAValue(double f) const {
  const double F2 = f * f;
  const double den = (F2 + 424.36) * std::sqrt(F2 + 11599.29) * std::sqrt(F2 + 544496.41) * (F2 + 1.4884e8);
  if (den == 0) return 0;
  return 1.4884e8 * F2 * F2 * aConRichtig / den;
}

double TdBFilter::getCValue(double f) const {
  const double F2 = f * f;
  const double den = (F2 + 424.36) * (F2 + 1.4884e8);
  if (den == 0) return 0;
  return 1.4884e8 * F2 * cCon / den;
}

}  // namespace vx
