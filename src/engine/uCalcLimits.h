#pragma once
// The stage of a tick that follows the published levels: limit and warning states, maxima of the
// measurement and of the current block, fixed-interval blocks, value records at the save
// interval, the planned duration, and the sums of a correction measurement. The tick calls it at
// fixed points (see TCalcCore); everything it does inside a tick runs under the results lock,
// except AccumulateKorr, which runs with the per-sample work.
//
// So far it keeps the correction sums; the limit states, maxima, blocks and value records are
// still to come behind the same calls.
#include <atomic>

#include "platform/uDateTime.h"

namespace vx {

class TCalcCore;
struct TTickOutcome;

class TCalcLimits {
 public:
  explicit TCalcLimits(TCalcCore& core) : core_(core) {}

  // Set-up, in the order the set-up calls them.
  void SetupPeriodMode(TDateTime nowUtcOffset);   // after the period length is known
  void SetupThresholds();                         // after the short-term window is known
  void SetupSaveInterval(TDateTime nowUtcOffset);  // first due time of a value record
  void SetupDone();                               // value ring reset, maxima cleared
  // The previous limit states of Leq, LeqK and peak become "no state yet" (thread start and
  // after every set-up).
  void ResetStates();

  // Per tick. AccumulateKorr adds the squares of the measurement channel's A, C and Z samples
  // (and of the reference channel's, when given) while a correction measurement collects.
  bool KorrCollecting() const { return isKorr_; }
  void AccumulateKorr(const double* a, const double* c, const double* z, const double* a2, const double* c2,
                      const double* z2, int n);
  void BeforePublish();  // first thing inside the results lock
  // After the levels are published, with t = the corrected clock taken once.
  void AfterPublish(TDateTime t, TTickOutcome& out);

  // Correction measurement, called from other threads (each takes the results lock).
  void StartGetKorr();
  void StopGetKorr(double& valA, double& valC, double& valZ);
  void GetKorrVgl(double& valA, double& valC, double& valZ);
  bool GetKorrVal(double& valA, double& valC, double& valZ);

 private:
  TCalcCore& core_;
  int prevLeqState_ = -1, prevLeqKState_ = -1, prevPeakState_ = -1;

  // Correction sums being collected (thread's own) and their published copies (results lock).
  double korrLA_ = 0, korrLC_ = 0, korrLZ_ = 0, korrLVA_ = 0, korrLVC_ = 0, korrLVZ_ = 0;
  int korrCount_ = 0;
  bool isKorr_ = false;
  double kLA_ = 0, kLC_ = 0, kLZ_ = 0, kLVA_ = 0, kLVC_ = 0, kLVZ_ = 0;
  int kCount_ = 0;
  bool isK_ = false;
};

}  // namespace vx
