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
  clearFilter();
}

void TdBFilter::clearFilter() {
  aParam1 = TBiQuad::InitAFilter(1);
  aParam2 = TBiQuad::InitAFilter(2);
  aParam3 = TBiQuad::InitAFilter(3);
  measRun_ = TBlockRun{};
  refA1_ = TBiQuad::InitAFilter(1);
  refA2_ = TBiQuad::InitAFilter(2);
  refA3_ = TBiQuad::InitAFilter(3);
  refC1_ = TBiQuad::InitAFilter(1);
  refC3_ = TBiQuad::InitAFilter(3);
  refARun_ = TBlockRun{};
  refCRun_ = TBlockRun{};
}

namespace {
constexpr int kBlockLen = TdBFilter::kBlock;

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
// A block is one vector of four lanes (__m256d).
static_assert(kBlockLen == 4);

// Block weights of one section for a block of four outputs y0..y3: each output is a fixed linear
// combination of the block's inputs x0..x3 (causal: yj uses x0..xj only) and of the state before
// the block (x-1, x-2, y-1, y-2). Lane j of a column holds its weight for output j.
struct BlockWeights {
  alignas(32) double in[kBlockLen][kBlockLen];  // input columns x0..x3
  alignas(32) double st[4][kBlockLen];          // state columns x-1, x-2, y-1, y-2
  explicit BlockWeights(const TParam& p) {
    // Each column is the response of the section's recursion to one unit input or unit state.
    auto response = [&p](int column, long double out[kBlockLen]) {
      long double x1 = column == kBlockLen ? 1 : 0, x2 = column == kBlockLen + 1 ? 1 : 0,
                  y1 = column == kBlockLen + 2 ? 1 : 0, y2 = column == kBlockLen + 3 ? 1 : 0;
      for (int j = 0; j < kBlockLen; ++j) {
        const long double x = j == column ? 1 : 0;
        const long double y = static_cast<long double>(p.a0) * x + static_cast<long double>(p.a1) * x1 +
                              static_cast<long double>(p.a2) * x2 - static_cast<long double>(p.b1) * y1 -
                              static_cast<long double>(p.b2) * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[j] = y;
      }
    };
    long double r[kBlockLen];
    for (int c = 0; c < kBlockLen + 4; ++c) {
      response(c, r);
      double* column = c < kBlockLen ? in[c] : st[c - kBlockLen];
      for (int j = 0; j < kBlockLen; ++j) column[j] = static_cast<double>(r[j]);
    }
  }
};

const BlockWeights& WeightsOf(int section) {
  static const BlockWeights w1(kSection1), w2(kSection2), w3(kSection3);
  return section == 1 ? w1 : section == 2 ? w2 : w3;
}

// A state value that has become subnormal is set to 0 (see FlushSubnormal), here at the start of
// every 32nd block counted from the run's start (every 128 samples), so that it happens at the
// same samples whatever the call sizes.
constexpr std::uint64_t kFlushMask = 31;
}  // namespace

// The block loops built for AVX2 with FMA (16 vector registers) and for processors with AVX-512,
// whose 32 registers hold the weights of all three sections.
namespace avx2 {
namespace {
#define VX_SECTIONS_TARGET VX_TARGET_AVX2_FMA
#include "engine/uSectionBlocks.inc"
#undef VX_SECTIONS_TARGET
}  // namespace
}  // namespace avx2
namespace avx512 {
namespace {
#define VX_SECTIONS_TARGET VX_TARGET_AVX512VL
#include "engine/uSectionBlocks.inc"
#undef VX_SECTIONS_TARGET
}  // namespace
}  // namespace avx512

namespace {
#endif

template <int kKind>
void Run(TParamFull& p1, TParamFull& p3, TParamFull& p2, double* io, double* cOut, int n) {
  RunSectionsBase<kKind>(p1, p3, p2, io, cOut, n);
}
}  // namespace

#if VX_HAVE_AVX2_PATH
namespace {
// The sections over whole blocks in the widest version the processor has (see Sections).
void RunBlockSections(int kind, const double* in, double* b1, double* b3, double* a, double* scaled, int blocks,
                      std::uint64_t firstBlock, const TParamFull& p1, const TParamFull& p3, const TParamFull& p2) {
  const bool wide = CpuHasAvx512Vl();
  auto run = kind == 2 ? (wide ? &avx512::Sections<2> : &avx2::Sections<2>)
                       : (wide ? &avx512::Sections<0> : &avx2::Sections<0>);
  run(in, b1, b3, a, scaled, TdBFilter::kCGain, blocks, firstBlock, p1, p3, p2);
}
}  // namespace
#endif

// The samples that complete an unfinished block or start one: the block is computed whole from
// the waiting samples, the new ones and zeros after them. The input is read from in (which may
// be io) before any output is written to io.
void TdBFilter::RunPiece(int kind, TParamFull& p1, TParamFull& p3, TParamFull& p2, TBlockRun& run, const double* in,
                         double* io, double* cOut, int n) {
#if VX_HAVE_AVX2_PATH
  const int total = run.count + n;
  const int blocks = (total + kBlock - 1) / kBlock, whole = total / kBlock;
  const size_t len = static_cast<size_t>(blocks) * kBlock;
  // Sections 1 and 3 write their history before their outputs (see Sections).
  for (auto* b : {&buf0_, &buf2_})
    if (b->size() < len) b->resize(len);
  for (auto* b : {&buf1_, &buf3_})
    if (b->size() < len + kBlock) b->resize(len + kBlock);
  double *b0 = buf0_.data(), *b1 = buf1_.data() + kBlock, *b3 = buf3_.data() + kBlock, *b2 = buf2_.data();
  std::copy(run.pending, run.pending + run.count, b0);
  std::copy(in, in + n, b0 + run.count);
  std::fill(b0 + total, b0 + len, 0.0);
  RunBlockSections(kind, b0, b1, b3, b2, nullptr, blocks, run.blocks, p1, p3, p2);
  const double* c = b3 + run.count;
  const double* a = b2 + run.count;
  if (kind == 2) {
    for (int i = 0; i < n; ++i) io[i] = c[i] * kCGain;
  } else {
    if (kind == 0)
      for (int i = 0; i < n; ++i) cOut[i] = c[i] * kCGain;
    std::copy(a, a + n, io);
  }
  // The state after the last whole block; the samples of the unfinished one wait.
  if (whole > 0) {
    const size_t e = static_cast<size_t>(whole) * kBlock;
    StoreState(p1, b0[e - 1], b0[e - 2], b1[e - 1], b1[e - 2]);
    StoreState(p3, b1[e - 1], b1[e - 2], b3[e - 1], b3[e - 2]);
    if (kind != 2) StoreState(p2, b3[e - 1], b3[e - 2], b2[e - 1], b2[e - 2]);
    run.blocks += static_cast<std::uint64_t>(whole);
  }
  run.count = total - whole * kBlock;
  std::copy(b0 + whole * kBlock, b0 + total, run.pending);
#else
  (void)kind, (void)p1, (void)p3, (void)p2, (void)run, (void)in, (void)io, (void)cOut, (void)n;
#endif
}

void TdBFilter::StoreState(TParamFull& p, double x1, double x2, double y1, double y2) {
  p.da1 = x1;
  p.da2 = x2;
  p.db1 = y1;
  p.db2 = y2;
  p.da0 = y1;
}

// An unfinished block is completed first; then the whole blocks run straight from the input
// into the outputs (section 3 writes the C output as it goes, section 2 the A output), with no
// copies; what remains waits as an unfinished block. Every block takes the same arithmetic
// either way.
void TdBFilter::RunBlocks(int kind, TParamFull& p1, TParamFull& p3, TParamFull& p2, TBlockRun& run, const double* in,
                          double* io, double* cOut, int n) {
#if VX_HAVE_AVX2_PATH
  if (run.count > 0) {
    const int k = std::min(n, kBlock - run.count);
    RunPiece(kind, p1, p3, p2, run, in, io, cOut, k);
    in += k;
    io += k;
    if (cOut) cOut += k;
    n -= k;
  }
  const int whole = n / kBlock;
  if (whole > 0) {
    const int m = whole * kBlock;
    for (auto* b : {&buf1_, &buf3_})
      if (b->size() < static_cast<size_t>(m + kBlock)) b->resize(m + kBlock);
    double *b1 = buf1_.data() + kBlock, *b3 = buf3_.data() + kBlock;
    // The last inputs, taken before io (which may be in) is written.
    const double x1 = in[m - 1], x2 = in[m - 2];
    RunBlockSections(kind, in, b1, b3, io, kind == 0 ? cOut : kind == 2 ? io : nullptr, whole, run.blocks, p1, p3, p2);
    StoreState(p1, x1, x2, b1[m - 1], b1[m - 2]);
    StoreState(p3, b1[m - 1], b1[m - 2], b3[m - 1], b3[m - 2]);
    if (kind != 2) StoreState(p2, b3[m - 1], b3[m - 2], io[m - 1], io[m - 2]);
    run.blocks += static_cast<std::uint64_t>(whole);
    in += m;
    io += m;
    if (cOut) cOut += m;
    n -= m;
  }
  if (n > 0) RunPiece(kind, p1, p3, p2, run, in, io, cOut, n);
#else
  (void)kind, (void)p1, (void)p3, (void)p2, (void)run, (void)in, (void)io, (void)cOut, (void)n;
#endif
}

void TdBFilter::DoACFilterNew(double* pInAOut, double* pCOut, int Points, const double* pIn) {
  if (Points <= 0) return;
  if (!pIn) pIn = pInAOut;
  if (CpuHasAvx2Fma())
    return RunBlocks(pCOut ? 0 : 1, aParam1, aParam3, aParam2, measRun_, pIn, pInAOut, pCOut, Points);
  if (pIn != pInAOut) std::copy(pIn, pIn + Points, pInAOut);
  if (pCOut)
    Run<0>(aParam1, aParam3, aParam2, pInAOut, pCOut, Points);
  else
    Run<1>(aParam1, aParam3, aParam2, pInAOut, nullptr, Points);
}

void TdBFilter::DoAFilterDouble(double* pIn, int Points) {
  if (Points <= 0) return;
  if (CpuHasAvx2Fma()) return RunBlocks(1, refA1_, refA3_, refA2_, refARun_, pIn, pIn, nullptr, Points);
  Run<1>(refA1_, refA3_, refA2_, pIn, nullptr, Points);
}

void TdBFilter::DoCFilterDouble(double* pIn, int Points) {
  if (Points <= 0) return;
  TParamFull unused;
  if (CpuHasAvx2Fma()) return RunBlocks(2, refC1_, refC3_, unused, refCRun_, pIn, pIn, nullptr, Points);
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
