#include "engine/uCalcLimits.h"

#include <cmath>

#include "engine/uCalcCore.h"

namespace vx {

void TCalcLimits::SetupPeriodMode(TDateTime) {}
void TCalcLimits::SetupThresholds() {}
void TCalcLimits::SetupSaveInterval(TDateTime) {}

void TCalcLimits::SetupDone() {
  isK_ = false;
  isKorr_ = false;
}

void TCalcLimits::ResetStates() {
  prevLeqState_ = -1;
  prevLeqKState_ = -1;
  prevPeakState_ = -1;
}

void TCalcLimits::AccumulateKorr(const double* a, const double* c, const double* z, const double* a2,
                                 const double* c2, const double* z2, int n) {
  if (!isKorr_) return;
  for (int i = 0; i < n; ++i) {
    korrLA_ += a[i] * a[i];
    korrLC_ += c[i] * c[i];
    korrLZ_ += z[i] * z[i];
  }
  if (a2 && c2 && z2) {
    for (int i = 0; i < n; ++i) {
      korrLVA_ += a2[i] * a2[i];
      korrLVC_ += c2[i] * c2[i];
      korrLVZ_ += z2[i] * z2[i];
    }
  }
  korrCount_ += n;
}

void TCalcLimits::BeforePublish() {
  // A correction measurement starts with the tick after the request and covers whole ticks.
  if (isK_ && !isKorr_) {
    korrLA_ = korrLC_ = korrLZ_ = korrLVA_ = korrLVC_ = korrLVZ_ = 0;
    korrCount_ = 0;
  }
  isKorr_ = isK_;
  if (isKorr_) {
    kLA_ = korrLA_;
    kLC_ = korrLC_;
    kLZ_ = korrLZ_;
    kLVA_ = korrLVA_;
    kLVC_ = korrLVC_;
    kLVZ_ = korrLVZ_;
    kCount_ = korrCount_;
  }
}

void TCalcLimits::AfterPublish(TDateTime, TTickOutcome&) {}

void TCalcLimits::StartGetKorr() {
  TLockGuard g(core_.Audio().resultsLock);
  isK_ = true;
}

namespace {
void RmsOf(double sa, double sc, double sz, int count, double& valA, double& valC, double& valZ) {
  if (count < 1) {
    valA = valC = valZ = 0;
    return;
  }
  valA = std::sqrt(sa / count);
  valC = std::sqrt(sc / count);
  valZ = std::sqrt(sz / count);
}
}  // namespace

void TCalcLimits::StopGetKorr(double& valA, double& valC, double& valZ) {
  TLockGuard g(core_.Audio().resultsLock);
  isK_ = false;
  RmsOf(kLA_, kLC_, kLZ_, kCount_, valA, valC, valZ);
}

void TCalcLimits::GetKorrVgl(double& valA, double& valC, double& valZ) {
  TLockGuard g(core_.Audio().resultsLock);
  RmsOf(kLVA_, kLVC_, kLVZ_, kCount_, valA, valC, valZ);
}

bool TCalcLimits::GetKorrVal(double& valA, double& valC, double& valZ) {
  TLockGuard g(core_.Audio().resultsLock);
  RmsOf(kLA_, kLC_, kLZ_, kCount_, valA, valC, valZ);
  return valA > 0 && valC > 0 && valZ > 0;
}

}  // namespace vx
