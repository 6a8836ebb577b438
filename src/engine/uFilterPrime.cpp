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
  if (!solved) return past_.data();  // no predictor: a past of silence

  // The prediction, held within a few times the samples' own peak: the predictor is not bound
  // to be stable, and one whose poles lie on the unit circle within rounding can grow slowly over
  // thousands of steps.
  // The terms are summed as a tree: each step waits for the one before it, so the sum's depth, not
  // its count of terms, sets the time the prediction takes.
  const double lim = 4 * peak;
  static_assert(p == 8);
  for (std::int32_t i = m; i < m + kPastSamples; ++i) {
    const double* r = &rev_[static_cast<size_t>(i - p)];  // r[7] is the sample before
    const double v = ((c[0] * r[7] + c[1] * r[6]) + (c[2] * r[5] + c[3] * r[4])) +
                     ((c[4] * r[3] + c[5] * r[2]) + (c[6] * r[1] + c[7] * r[0]));
    rev_[static_cast<size_t>(i)] = std::clamp(v, -lim, lim);
  }
  // Oldest first.
  for (std::int32_t i = 0; i < kPastSamples; ++i) past_[i] = rev_[static_cast<size_t>(m + kPastSamples - 1 - i)];
  return past_.data();
}

const double* TFilterPrimer::RepeatPast(const double* first, std::int32_t n) {
  const std::int32_t m = std::clamp<std::int32_t>(n, 0, kFitSamples);
  // Lags up to two thirds of the samples: a period that fits one and a half times into them is
  // compared over a third of them at least.
  const std::int32_t maxLag = 2 * m / 3;
  if (maxLag < 2) return nullptr;
  // Prefix sums of the squares: each lag's normalisation in two look-ups.
  squares_.assign(static_cast<size_t>(m) + 1, 0.0);
  rev_.resize(static_cast<size_t>(m));
  for (std::int32_t i = 0; i < m; ++i) {
    rev_[static_cast<size_t>(i)] = std::isfinite(first[i]) ? first[i] : 0.0;
    squares_[static_cast<size_t>(i) + 1] = squares_[static_cast<size_t>(i)] + rev_[i] * rev_[i];
  }
  const double* x = rev_.data();
  const double total = squares_[static_cast<size_t>(m)];
  bool fell = false;
  double best = kPeriodicCorrelation;
  std::int32_t period = 0;
  for (std::int32_t lag = 1; lag <= maxLag; ++lag) {
    // Four sums side by side: the lags' products take a few hundred microseconds, not a few ms.
    double d0 = 0, d1 = 0, d2 = 0, d3 = 0;
    const std::int32_t len = m - lag;
    std::int32_t i = 0;
    for (; i + 4 <= len; i += 4) {
      d0 += x[i] * x[i + lag];
      d1 += x[i + 1] * x[i + 1 + lag];
      d2 += x[i + 2] * x[i + 2 + lag];
      d3 += x[i + 3] * x[i + 3 + lag];
    }
    for (; i < len; ++i) d0 += x[i] * x[i + lag];
    const double dot = (d0 + d1) + (d2 + d3);
    const double norm =
        std::sqrt(squares_[static_cast<size_t>(m - lag)] * (total - squares_[static_cast<size_t>(lag)]));
    const double r = norm > 0 ? dot / norm : 0;
    if (r < 0) fell = true;
    if (fell && r > best) {
      best = r;
      period = lag;
    }
  }
  if (period == 0) return nullptr;
  repeat_.resize(kPastSamples);
  // Oldest first: the sample `back` before first[0] is first[period - back mod period].
  for (std::int32_t i = 0; i < kPastSamples; ++i) {
    const std::int32_t back = kPastSamples - i;
    repeat_[static_cast<size_t>(i)] = x[(period - back % period) % period];
  }
  return repeat_.data();
}

const double* TFilterPrimer::AlignedPast(const double* first, std::int32_t n, const double* before, std::int32_t nb) {
  const std::int32_t m = std::min(n, kAlignSamples);
  if (!before || m <= kOrder || nb < kPastSamples + m) return nullptr;
  double ff = 0;
  for (std::int32_t i = 0; i < m; ++i) ff += first[i] * first[i];
  if (!(ff > 0) || !std::isfinite(ff)) return nullptr;
  // Running sums of the squares of before[o, o + m) for every start o.
  squares_.assign(static_cast<size_t>(nb) + 1, 0.0);
  for (std::int32_t i = 0; i < nb; ++i)
    squares_[static_cast<size_t>(i) + 1] = squares_[static_cast<size_t>(i)] + before[i] * before[i];
  double best = kPeriodicCorrelation, gain = 1;
  std::int32_t at = -1;
  for (std::int32_t o = kPastSamples; o + m <= nb; ++o) {
    const double bb = squares_[static_cast<size_t>(o + m)] - squares_[static_cast<size_t>(o)];
    if (!(bb > 0)) continue;
    double d0 = 0, d1 = 0, d2 = 0, d3 = 0;
    const double* b = before + o;
    std::int32_t i = 0;
    for (; i + 4 <= m; i += 4) {
      d0 += b[i] * first[i];
      d1 += b[i + 1] * first[i + 1];
      d2 += b[i + 2] * first[i + 2];
      d3 += b[i + 3] * first[i + 3];
    }
    for (; i < m; ++i) d0 += b[i] * first[i];
    const double dot = (d0 + d1) + (d2 + d3);
    const double r = dot / std::sqrt(bb * ff);
    if (r > best) {
      best = r;
      at = o;
      gain = dot / bb;  // the level of the first samples against that of the match
    }
  }
  if (at < 0) return nullptr;
  aligned_.resize(kPastSamples);
  for (std::int32_t i = 0; i < kPastSamples; ++i)
    aligned_[static_cast<size_t>(i)] = gain * before[at - kPastSamples + i];
  return aligned_.data();
}

void TFreshStart::Ringing(const double* past, std::int32_t len, std::int32_t guard) {
  scratch_.clearFilter();
  if (len > 0) scratch_.DoACFilterNew(workA_.data(), workC_.data(), len, past);
  scratch_.DoACFilterNew(ringA_.data(), ringC_.data(), guard, zero_.data());
}

void TFreshStart::Start(TdBFilter& filter, const double* first, std::int32_t n, const double* before, std::int32_t nb,
                        std::int32_t guard) {
  constexpr std::int32_t kPast = TFilterPrimer::kPastSamples;
  const std::int32_t kG = std::clamp<std::int32_t>(guard, 1, kGuardSamples);
  workA_.resize(kPast);
  workC_.resize(kPast);
  ringA_.resize(kGuardSamples);
  ringC_.resize(kGuardSamples);
  zero_.assign(kGuardSamples, 0.0);
  // The predicted past primes the sections; every other past is told from its ringing.
  const double* p = primer_.PredictPast(first, n);
  predicted_.assign(p, p + kPast);
  filter.DoACFilterNew(workA_.data(), workC_.data(), kPast, predicted_.data());
  Ringing(predicted_.data(), kPast, kG);
  baseA_ = ringA_;
  baseC_ = ringC_;

  diffA_.resize(static_cast<size_t>(kMaxOthers) * kGuardSamples);
  diffC_.resize(static_cast<size_t>(kMaxOthers) * kGuardSamples);
  others_ = 0;
  auto note = [&](bool rest) {
    for (std::int32_t t = 0; t < kG; ++t) {
      const auto i = static_cast<size_t>(t);
      const size_t at = i * kMaxOthers + static_cast<size_t>(others_);
      diffA_[at] = (rest ? 0.0 : ringA_[i]) - baseA_[i];
      diffC_[at] = (rest ? 0.0 : ringC_[i]) - baseC_[i];
    }
    ++others_;
  };
  note(true);
  if (const double* rep = primer_.RepeatPast(first, n)) {
    Ringing(rep, kPast, kG);
    note(false);
  }
  if (const double* aligned = primer_.AlignedPast(first, n, before, nb)) {
    Ringing(aligned, kPast, kG);
    note(false);
  }
  // A past of silence leaves the sections at rest: a cut-off past runs its last samples only.
  for (const std::int32_t onset : kOnsets) {
    Ringing(predicted_.data() + (kPast - onset), onset, kG);
    note(false);
  }
  // The least loud of all the pasts these span, for the samples given: where few samples lie
  // before the next break (a short stretch, a storm of losses) no prediction from them is
  // reliable, and this one keeps every reading at or below what the sound itself can hold.
  // Fitted on the same samples as the prediction, whatever the ticks.
  const std::int32_t m = std::min({n, kG, TFilterPrimer::kFitSamples});
  if (m > 0) {
    // The weighted first samples: their response from rest plus the predicted past's ringing.
    scratch_.clearFilter();
    scratch_.DoACFilterNew(workA_.data(), workC_.data(), m, first);
    for (std::int32_t t = 0; t < m; ++t) {
      workA_[static_cast<size_t>(t)] += baseA_[static_cast<size_t>(t)];
      workC_[static_cast<size_t>(t)] += baseC_[static_cast<size_t>(t)];
    }
    // The A weighting's three sections hold six numbers of state, the C weighting's first two four.
    LeastLoudPast(workA_.data(), m, kG, diffA_, 6);
    LeastLoudPast(workC_.data(), m, kG, diffC_, 4);
    ++others_;
  }
  pos_ = 0;
  guard_ = kG;
}

void TFreshStart::LeastLoudPast(const double* y, std::int32_t m, std::int32_t g, std::vector<double>& diff,
                                int states) {
  // An orthonormal basis (over the first m samples) of the other pasts' differences, by modified
  // Gram-Schmidt, up to the number of states whose ringings they are; a difference that adds
  // nothing new to the basis is left out. The difference of the least loud past is the
  // projection of y onto that span, negated.
  const int kMaxBasis = std::clamp(states, 1, 8);
  const auto G = static_cast<size_t>(g);
  basis_.resize(static_cast<size_t>(kMaxBasis) * G);
  int dims = 0;
  auto dot = [m](const double* u, const double* w) {
    double d0 = 0, d1 = 0;
    std::int32_t t = 0;
    for (; t + 2 <= m; t += 2) {
      d0 += u[t] * w[t];
      d1 += u[t + 1] * w[t + 1];
    }
    for (; t < m; ++t) d0 += u[t] * w[t];
    return d0 + d1;
  };
  for (int k = 0; k < others_ && dims < kMaxBasis; ++k) {
    double* v = basis_.data() + static_cast<size_t>(dims) * G;
    for (size_t t = 0; t < G; ++t) v[t] = diff[t * kMaxOthers + static_cast<size_t>(k)];
    const double norm0 = std::sqrt(dot(v, v));
    if (!(norm0 > 0) || !std::isfinite(norm0)) continue;
    for (int j = 0; j < dims; ++j) {
      const double* q = basis_.data() + static_cast<size_t>(j) * G;
      const double c = dot(v, q);
      for (size_t t = 0; t < G; ++t) v[t] -= c * q[t];
    }
    const double norm = std::sqrt(dot(v, v));
    if (!(norm > 1e-7 * norm0)) continue;
    for (size_t t = 0; t < G; ++t) v[t] /= norm;
    ++dims;
  }
  const size_t col = static_cast<size_t>(others_);
  for (size_t t = 0; t < G; ++t) diff[t * kMaxOthers + col] = 0.0;
  for (int j = 0; j < dims; ++j) {
    const double* q = basis_.data() + static_cast<size_t>(j) * G;
    const double c = dot(y, q);
    for (size_t t = 0; t < G; ++t) diff[t * kMaxOthers + col] -= c * q[t];
  }
}

const double* TFreshStart::ForDetectors(int weighting, const double* weighted, std::int32_t n,
                                        std::vector<double>& out) const {
  if (pos_ >= guard_ || (weighting != 1 && weighting != 2) || n <= 0) return weighted;
  if (out.size() < static_cast<size_t>(n)) out.resize(static_cast<size_t>(n));
  const std::int32_t guarded = std::min(n, guard_ - pos_);
  const double* diff = (weighting == 1 ? diffA_ : diffC_).data() + static_cast<size_t>(pos_) * kMaxOthers;
  for (std::int32_t i = 0; i < guarded; ++i, diff += kMaxOthers) {
    const double y = weighted[i];
    double least = y;
    for (int k = 0; k < others_; ++k) {
      const double v = y + diff[k];
      if (std::abs(v) < std::abs(least)) least = v;
    }
    out[static_cast<size_t>(i)] = least;
  }
  std::copy(weighted + guarded, weighted + n, out.begin() + guarded);
  return out.data();
}

void TFreshStart::Advance(std::int32_t n) {
  if (n > 0) pos_ = static_cast<std::int32_t>(std::min<std::int64_t>(guard_, std::int64_t{pos_} + n));
}

}  // namespace vx
