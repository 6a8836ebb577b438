#pragma once
// The factor by which a held value falls over n samples, e^(-n / samplesPerE), kept for the two
// sample counts asked for last: a tick or a meter frame takes the input's periods in one or two
// counts (two or three periods of 1,024 samples per 50 ms), so the exponential is computed only
// when another count turns up.
#include <cmath>
#include <cstdint>
#include <utility>

namespace vx {

class TDecayFactor {
 public:
  explicit TDecayFactor(double samplesPerE) : samplesPerE_(samplesPerE) {}

  void SetSamplesPerE(double samplesPerE) {
    samplesPerE_ = samplesPerE;
    n_[0] = n_[1] = -1;
  }
  double For(std::int32_t n) {
    if (n != n_[0]) {
      std::swap(n_[0], n_[1]);
      std::swap(f_[0], f_[1]);
      if (n != n_[0]) {
        n_[0] = n;
        f_[0] = std::exp(-static_cast<double>(n) / samplesPerE_);
      }
    }
    return f_[0];
  }

 private:
  double samplesPerE_;
  std::int32_t n_[2] = {-1, -1};
  double f_[2] = {1.0, 1.0};
};

}  // namespace vx
