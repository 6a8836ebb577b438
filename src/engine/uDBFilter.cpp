#include "engine/uDBFilter.h"

#include <cmath>
#include <limits>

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
inline double FlushSubnormal(double v) { return std::fabs(v) < std::numeric_limits<double>::min() ? 0.0 : v; }

// One section step; the previous output's feedback term comes last (it is the recursive path).
struct Section {
  double a0, a1, a2, b1, b2, x1, x2, y1, y2;
  explicit Section(const TParamFull& p)
      : a0(p.params.a0),
        a1(p.params.a1),
        a2(p.params.a2),
        b1(p.params.b1),
        b2(p.params.b2),
        x1(p.da1),
        x2(p.da2),
        y1(p.db1),
        y2(p.db2) {}
  inline double Step(double x) {
    const double y = (a0 * x + a1 * x1 + a2 * x2 - b2 * y2) - b1 * y1;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
  void StoreTo(TParamFull& p) const {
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

void TdBFilter::DoACFilterNew(double* pInAOut, double* pCOut, int Points) {
  // The three sections run in one pass: each section sees the same inputs in the same order as
  // three passes over the block would give it, and the processor overlaps their recursions.
  Section s1(aParam1), s3(aParam3), s2(aParam2);
  if (pCOut) {
    for (int i = 0; i < Points; ++i) {
      const double c = s3.Step(s1.Step(pInAOut[i]));
      pCOut[i] = c * kCGain;
      pInAOut[i] = s2.Step(c);
    }
  } else {
    for (int i = 0; i < Points; ++i) pInAOut[i] = s2.Step(s3.Step(s1.Step(pInAOut[i])));
  }
  s1.StoreTo(aParam1);
  s3.StoreTo(aParam3);
  s2.StoreTo(aParam2);
}

void TdBFilter::DoAFilterDouble(double* pIn, int Points) {
  Section s1(refA1_), s3(refA3_), s2(refA2_);
  for (int i = 0; i < Points; ++i) pIn[i] = s2.Step(s3.Step(s1.Step(pIn[i])));
  s1.StoreTo(refA1_);
  s3.StoreTo(refA3_);
  s2.StoreTo(refA2_);
}

void TdBFilter::DoCFilterDouble(double* pIn, int Points) {
  Section s1(refC1_), s3(refC3_);
  for (int i = 0; i < Points; ++i) pIn[i] = s3.Step(s1.Step(pIn[i])) * kCGain;
  s1.StoreTo(refC1_);
  s3.StoreTo(refC3_);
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
