#include "engine/uFilterPrime.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vx {

const double* TFilterPrimer::PredictPast(const double* first, std::int32_t n) {
  const std::int32_t m = std::clamp<std::int32_t>(n, 0, kFitSamples);
  rev_.assign(static_cast<size_t>(m) + kPastSamples, 0.0);
  past_.assign(kPastSamples, 0.0);
  if (m == 0) return past_.data();
  // The first samples, newest first: predicting this run forwards predicts the input backwards.
  double peak = 0;
  for (std::int32_t i = 0; i < m; ++i) {
    const double v = std::isfinite(first[i]) ? first[i] : 0.0;
    rev_[static_cast<size_t>(m - 1 - i)] = v;
    peak = std::max(peak, std::abs(v));
  }
  if (peak == 0) return past_.data();

  // The predictor x[t] ~ sum c[k] x[t-1-k] that fits the run best both ways (the least squares
  // of the forward and the backward prediction errors together): for a sum of steady tones
  // without noise it is exact, whatever their phase at the run's start.
  constexpr int p = kOrder;
  std::array<std::array<double, p + 1>, p> r{};  // the normal equations, right side in column p
  if (m > p) {
    for (std::int32_t t = p; t < m; ++t) {
      const double* fw = &rev_[static_cast<size_t>(t - p)];  // fw[p - 1 - k] = x[t-1-k]
      for (int i = 0; i < p; ++i) {
        const double fi = fw[p - 1 - i], bi = fw[i + 1];  // x[t-1-i]; x[t-p+1+i]
        for (int j = 0; j <= i; ++j) r[i][j] += fi * fw[p - 1 - j] + bi * fw[j + 1];
        r[i][p] += fi * rev_[static_cast<size_t>(t)] + bi * fw[0];
      }
    }
  }
  double trace = 0;
  for (int i = 0; i < p; ++i) {
    for (int j = 0; j < i; ++j) r[j][i] = r[i][j];
    trace += r[i][i];
  }
  std::array<double, p> c{};
  bool solved = m > p && trace > 0;
  if (solved) {
    // A touch of ridge keeps the system solvable where fewer than p tones make it singular.
    for (int i = 0; i < p; ++i) r[i][i] += 1e-9 * trace / p;
    // Gaussian elimination with partial pivoting.
    for (int col = 0; col < p && solved; ++col) {
      int piv = col;
      for (int i = col + 1; i < p; ++i)
        if (std::abs(r[i][col]) > std::abs(r[piv][col])) piv = i;
      if (!(std::abs(r[piv][col]) > 0)) {
        solved = false;
        break;
      }
      std::swap(r[piv], r[col]);
      for (int i = col + 1; i < p; ++i) {
        const double f = r[i][col] / r[col][col];
        for (int j = col; j <= p; ++j) r[i][j] -= f * r[col][j];
      }
    }
    for (int i = p - 1; i >= 0 && solved; --i) {
      double v = r[i][p];
      for (int j = i + 1; j < p; ++j) v -= r[i][j] * c[j];
      c[i] = v / r[i][i];
      if (!std::isfinite(c[i])) solved = false;
    }
  }
  if (!solved) c.fill(0.0);

  // The prediction, held within a few times the samples' own peak: the predictor is not bound
  // to be stable, and one whose poles lie on the unit circle within rounding can grow slowly over
  // thousands of steps.
  const double lim = 4 * peak;
  for (std::int32_t i = m; i < m + kPastSamples; ++i) {
    double v = 0;
    for (int k = 0; k < p; ++k) v += c[k] * rev_[static_cast<size_t>(i - 1 - k)];
    rev_[static_cast<size_t>(i)] = std::clamp(v, -lim, lim);
  }
  // Oldest first.
  for (std::int32_t i = 0; i < kPastSamples; ++i) past_[i] = rev_[static_cast<size_t>(m + kPastSamples - 1 - i)];
  return past_.data();
}

}  // namespace vx
