#include "engine/uDBFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/uCpuFeatures.h"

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
// The same loop with fused multiply-adds: every sample takes the same steps whatever the block
// sizes, so the output does not depend on how the samples are split into calls.
template <int kKind>
VX_TARGET_AVX2_FMA void RunSectionsFma(TParamFull& p1, TParamFull& p3, TParamFull& p2, double* io, double* cOut,
                                       int n) {
  RunSections<kKind>(p1, p3, p2, io, cOut, n);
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
