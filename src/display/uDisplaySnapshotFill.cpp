/*
 * Gathers into one TDisplaySnapshot value what CreateMainInfo and DisplayValueLabel later read, so
 * that one paint works on a single set of numbers instead of asking the live objects again. The
 * source pointers are tested one by one, and a null one leaves its fields at the snapshot's
 * defaults. The caller passes in the time, which makes clock fields and captions agree within a
 * paint.
 */
#include "display/uDisplaySnapshotFill.h"

#include "calibration/uApplyCalibration.h"
#include "data/uDaten.h"
#include "engine/uWertCreate.h"

namespace vx {

TDisplaySnapshot TakeDisplaySnapshot(const TDisplaySources& src, TDateTime now, int lang) {
  TDisplaySnapshot s;
  s.now = now;
  s.lang = lang;
  s.blinkMode = src.blinkMode;
  // Zero or less keeps the constructor's reference for 99 dB, because the dose percentage divides
  // by this value.
  if (src.percentRef > 0) s.percentRef = src.percentRef;
  if (src.preset) s.preset = *src.preset;
  if (const TDisplayLevels* p = src.levels) {
    s.leq = p->leq;
    s.leqShare = p->leqShare;
    s.leqK = p->leqK;
    s.leqKSeconds = p->leqKSeconds;
    s.maxLeq = p->maxLeq;
    s.maxLeqK = p->maxLeqK;
    s.maxLeqTime = p->maxLeqTime;
    s.maxLeqKTime = p->maxLeqKTime;
    s.leq120 = p->leq120;
    s.leqFull = p->leqFull;
    s.cPeak = p->cPeak;
  }
  if (src.offsets) {
    s.peakCorrection = src.offsets->GetKorr(2);
    s.rmsOffset = src.offsets->GetRmsOffset();
  }
  if (src.ring) {
    TWertCreate& r = *src.ring;
    // Without this flag CreateMainInfo leaves the placeholder in every field, even the clock.
    s.hasResults = true;
    s.erwartungLeq = r.GetErwartungLeq();
    s.erwartungLeqK = r.GetErwartungLeqK();
    // The slow value is the first argument and the fast one the second, here and in GetRMSP.
    r.GetRMS(s.rmsSlow, s.rmsFast);
    r.GetRMSP(s.rmsPSlow, s.rmsPFast);
    s.rmsPeak = r.GetRMSPeak();
    s.rmsPeakP = r.GetRMSPeakP();
    s.currentBlockPeak = r.GetCurrentBlockPeak();
    s.currentBlockPeakTime = r.GetCurrentBlockPeakTime();
    s.maxPeak = r.GetMaxPeak();
    s.maxPeakTime = r.GetMaxPeakTime();
  }
  if (const TDaten* d = src.einstellDaten) {
    s.nks = d->GetNKS();
    s.realLeqLimit = d->GetRealLeqLimit();
    s.realLeqWarn = d->GetRealLeqWarn();
    s.realLeqKLimit = d->GetRealLeqKLimit();
    s.realLeqKWarn = d->GetRealLeqKWarn();
    s.realPeakLimit = d->GetRealPeakLimit();
    s.realPeakWarn = d->GetRealPeakWarn();
    s.warnLeq = d->GetWarnLEQ();
    s.leqDauer = d->GetLEQDauer();
    s.leqKDauer = d->GetLEQKurzDauer();
    s.messDauer = d->GetMessDauer();
    s.isInterval = d->GetIsInterval();
    s.leqFullMode = d->IsLeqFull();
    s.leqKLabel = d->GetLEQKLabel(lang);
  }
  return s;
}

}  // namespace vx
