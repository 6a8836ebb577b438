#include "engine/uBiQuad.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace vx {

bool DesignBiQuad(int kind, double fc, double q, double peakGain, TParam& out) {
  const double K = std::tan(std::numbers::pi * fc);
  const double V = std::pow(10.0, std::fabs(peakGain) / 20.0);
  const double K2 = K * K;
  const double sq2 = std::numbers::sqrt2;
  TParam p;
  double n;
  switch (kind) {
    case bqLowPass:
      n = 1.0 / (1.0 + K / q + K2);
      p.a0 = K2 * n;
      p.a1 = 2.0 * p.a0;
      p.a2 = p.a0;
      p.b1 = 2.0 * (K2 - 1.0) * n;
      p.b2 = (1.0 - K / q + K2) * n;
      break;
    case bqHighPass:
      n = 1.0 / (1.0 + K / q + K2);
      p.a0 = n;
      p.a1 = -2.0 * p.a0;
      p.a2 = p.a0;
      p.b1 = 2.0 * (K2 - 1.0) * n;
      p.b2 = (1.0 - K / q + K2) * n;
      break;
    case bqBandPass:
      n = 1.0 / (1.0 + K / q + K2);
      p.a0 = K / q * n;
      p.a1 = 0.0;
      p.a2 = -p.a0;
      p.b1 = 2.0 * (K2 - 1.0) * n;
      p.b2 = (1.0 - K / q + K2) * n;
      break;
    case bqNotch:
      n = 1.0 / (1.0 + K / q + K2);
      p.a0 = (1.0 + K2) * n;
      p.a1 = 2.0 * (K2 - 1.0) * n;
      p.a2 = p.a0;
      p.b1 = p.a1;
      p.b2 = (1.0 - K / q + K2) * n;
      break;
    case bqPeak:
      if (peakGain >= 0) {
        n = 1.0 / (1.0 + K / q + K2);
        p.a0 = (1.0 + V * K / q + K2) * n;
        p.a2 = (1.0 - V * K / q + K2) * n;
        p.b2 = (1.0 - K / q + K2) * n;
      } else {
        n = 1.0 / (1.0 + V * K / q + K2);
        p.a0 = (1.0 + K / q + K2) * n;
        p.a2 = (1.0 - K / q + K2) * n;
        p.b2 = (1.0 - V * K / q + K2) * n;
      }
      p.a1 = 2.0 * (K2 - 1.0) * n;
      p.b1 = p.a1;
      break;
    case bqLowShelf: {
      const double s2v = std::sqrt(2.0 * V);
      if (peakGain >= 0) {
        n = 1.0 / (1.0 + sq2 * K + K2);
        p.a0 = (1.0 + s2v * K + V * K2) * n;
        p.a1 = 2.0 * (V * K2 - 1.0) * n;
        p.a2 = (1.0 - s2v * K + V * K2) * n;
        p.b1 = 2.0 * (K2 - 1.0) * n;
        p.b2 = (1.0 - sq2 * K + K2) * n;
      } else {
        n = 1.0 / (1.0 + s2v * K + V * K2);
        p.a0 = (1.0 + sq2 * K + K2) * n;
        p.a1 = 2.0 * (K2 - 1.0) * n;
        p.a2 = (1.0 - sq2 * K + K2) * n;
        p.b1 = 2.0 * (V * K2 - 1.0) * n;
        p.b2 = (1.0 - s2v * K + V * K2) * n;
      }
      break;
    }
    case bqHighShelf: {
      const double s2v = std::sqrt(2.0 * V);
      if (peakGain >= 0) {
        n = 1.0 / (1.0 + sq2 * K + K2);
        p.a0 = (V + s2v * K + K2) * n;
        p.a1 = 2.0 * (K2 - V) * n;
        p.a2 = (V - s2v * K + K2) * n;
        p.b1 = 2.0 * (K2 - 1.0) * n;
        p.b2 = (1.0 - sq2 * K + K2) * n;
      } else {
        n = 1.0 / (V + s2v * K + K2);
        p.a0 = (1.0 + sq2 * K + K2) * n;
        p.a1 = 2.0 * (K2 - 1.0) * n;
        p.a2 = (1.0 - sq2 * K + K2) * n;
        p.b1 = 2.0 * (K2 - V) * n;
        p.b2 = (V - s2v * K + K2) * n;
      }
      break;
    }
    case bqAllPass: {
      // The all-pass uses k = pi * fc directly (no tangent pre-warping).
      const double k = std::numbers::pi * fc;
      const double m = k * k + 1.0;
      p.a0 = (q * m - k) / (q * m + k);
      p.b2 = p.a0;
      p.a1 = 2.0 * q * (k * k - 1.0) / (q * m + k);
      p.b1 = p.a1;
      p.a2 = 1.0;
      break;
    }
    default: return false;
  }
  out = p;
  return true;
}

TParamFull RunBiQuad(double* data, int count, const TParamFull& p) {
  TParamFull r = p;
  const double a0 = p.params.a0, a1 = p.params.a1, a2 = p.params.a2, b1 = p.params.b1, b2 = p.params.b2;
  double x1 = p.da1, x2 = p.da2, y1 = p.db1, y2 = p.db2;
  for (int i = 0; i < count; ++i) {
    const double x = data[i];
    // The feedback term of the previous output comes last: it is the only one on the recursive path.
    const double y = (a0 * x + a1 * x1 + a2 * x2 - b2 * y2) - b1 * y1;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    data[i] = y;
  }
  r.da1 = x1;
  r.da2 = x2;
  r.db1 = y1;
  r.db2 = y2;
  r.da0 = y1;
  return r;
}

void LoopBiQuad(double* data, int lastIndex, const TParam& p) {
  const int count = lastIndex + 1;
  if (count <= 10) return;
  TParamFull st;
  st.params = p;
  // Warm-up over the tail so that the start continues the end.
  const int warm = count < 401 ? count : 401;
  std::vector<double> tail(data + count - warm, data + count);
  st = RunBiQuad(tail.data(), warm, st);
  std::vector<double> tmp(data, data + count);
  RunBiQuad(tmp.data(), count, st);
  for (int i = 0; i < count; ++i) data[i] = tmp[i];
}

namespace uBiQuad {

TParam TBiQuad::Design() {
  DesignBiQuad(art_, fc_, q_, peakGain_, last_);
  return last_;
}

TParam TBiQuad::SetArt(int kind) {
  art_ = kind;
  return Design();
}
TParam TBiQuad::SetQ(double q) {
  q_ = q;
  return Design();
}
TParam TBiQuad::SetFc(double fc) {
  fc_ = fc;
  return Design();
}
TParam TBiQuad::SetPeakGain(double dB) {
  peakGain_ = dB;
  return Design();
}
TParam TBiQuad::SetBiquad(int kind, double fc, double q, double peakGain) {
  art_ = kind;
  fc_ = fc;
  q_ = q;
  peakGain_ = peakGain;
  return Design();
}

}  // namespace uBiQuad
}  // namespace vx
