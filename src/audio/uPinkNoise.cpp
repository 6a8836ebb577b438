/*
 * Sums six one-pole low-pass filters fed by the same white-noise draw, then scales the table.
 * MakeNoiseBuffer does this under csPink, and NoiseBufferIsDoubled tells the rate from the table
 * size alone.
 */
#include "audio/uPinkNoise.h"

#include <algorithm>
#include <cmath>

#include "engine/uBiQuad.h"

namespace vx {

void MakePinkNoise(std::vector<double>& table, bool doubled) {
  std::uint32_t seed = 38745;
  auto random = [&seed] {
    // The product wraps modulo 2^32, so the quotient stays below 1 and w lies in [-1, 1).
    seed = seed * 134775813u + 1u;
    return static_cast<double>(seed) / 4294967296.0;
  };
  double s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, m = 0;
  const std::int64_t last = static_cast<std::int64_t>(table.size()) - 1;
  // The 200 negative steps only run the filters, so the table does not start from their zero
  // states.
  for (std::int64_t i = -200; i <= last; ++i) {
    const double w = 2.0 * random() - 1.0;
    s1 = 0.997 * s1 + 0.029591 * w;
    s2 = 0.987 * s2 + 0.032534 * w;
    s3 = 0.95 * s3 + 0.048056 * w;
    s4 = 0.85 * s4 + 0.090579 * w;
    s5 = 0.62 * s5 + 0.10899 * w;
    s6 = 0.25 * s6 + 0.255784 * w;
    if (i < 0) continue;
    const double value = s1 + s2 + s3 + s4 + s5 + s6;
    table[static_cast<size_t>(i)] = value;
    // Advancing i here steps the filters once per pair: entries 0 and 1 share one draw.
    if (doubled && i + 1 <= last) {
      ++i;
      table[static_cast<size_t>(i)] = value;
    }
    m = std::max(m, std::fabs(table[static_cast<size_t>(i)]));
  }
  if (doubled && !table.empty()) {
    uBiQuad::TBiQuad lowPass;
    const TParam p = lowPass.SetBiquad(bqLowPass, 0.25, 1.0, 0.0);
    lowPass.DoBiQuad(table.data(), static_cast<int>(last), p);
  }
  // An empty table leaves m at 0 and skips the division.
  if (m > 0)
    for (double& v : table) v /= m;
}

void MakeNoiseBuffer(TAudioShared& shared, bool doubled) {
  TLockGuard g(shared.csPink);
  shared.tadTable.assign(static_cast<size_t>(doubled ? kNoiseTableLength96k : kNoiseTableLength48k), 0.0);
  MakePinkNoise(shared.tadTable, doubled);
  shared.tadPlayPos.store(0);
}

bool NoiseBufferIsDoubled(const TAudioShared& shared) {
  return shared.tadTable.size() == static_cast<size_t>(kNoiseTableLength96k);
}

}  // namespace vx
