#include "display/uPeakDisplay.h"

#include <cmath>

#include "common/uMainStrings.h"
#include "display/uDisplayValues.h"

namespace vx {

int PeakColorClass(double v, double warn, double limit) {
  if (v < 1.0) return 0;
  if (v > limit) return 3;
  if (v > warn) return 2;
  return 1;
}

TPeakValue TPeakDisplayLogic::CurrentPeak(double p, double corr, int nks) {
  if (p > 0)
    oldPeak = p;
  else
    p = oldPeak;
  TPeakValue r;
  if (corr > 0) {
    r.value = p > 0 ? corr + 20.0 * std::log10(p) : 0.0;
    r.text = r.value > 0 ? FormatFixed(r.value, nks) : NoValueText();
  } else {
    r.value = 0;
    r.text = QStringLiteral("CAL");
  }
  return r;
}

TPeakValue TPeakDisplayLogic::BlockPeak(double b, int nks) { return {b, b > 0 ? FormatFixed(b, nks) : NoValueText()}; }

TPeakValue TPeakDisplayLogic::MaxPeak(double m, int nks) { return {m, m > 0 ? FormatFixed(m, nks) : NoValueText()}; }

}  // namespace vx
