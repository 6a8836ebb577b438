#pragma once
// What the input most likely held before its first samples, so that the weighting can start on a
// run of samples as if the sound had been going on before it.
//
// The weighting's sections carry the sound of the last ~100 ms in their state. Where that sound
// is not known (the program's first input, a new input, the samples after a gap) a state of rest
// makes the weighted signal start with the sections' own decaying response to the onset: a steady
// 31.5 Hz tone then reads up to 3 dB too high in its C-weighted peak for ~50 ms. Running a mirrored
// copy of the first samples through the sections first is no better (the mirror's bend at the seam
// rings the same way). Instead the sound before the first sample is predicted from the first
// samples themselves, backwards in time, by a short linear prediction fitted to them (forward and
// backward least squares): a steady tone or a blend of a few continues into its past as it was,
// noise fades out. The predicted stretch goes through the sections with
// its outputs unused; it is long enough for their onset response to have died away, so the first
// real sample is weighted from a state that held that past.
#include <cstdint>
#include <vector>

namespace vx {

class TFilterPrimer {
 public:
  // Samples the prediction is fitted on: the first this many (50 ms: more than a cycle and a half
  // of the lowest band's tone; a steady 31.5 Hz tone's C-weighted peak then comes within 0.05 dB),
  // fewer only where no more came. Always the same count, so that the weighting does not depend
  // on how the samples were split into ticks.
  static constexpr std::int32_t kFitSamples = 2400;
  // The order of the predictor, and the length of the predicted stretch (125 ms: the onset
  // response of the sections is then below 1e-5).
  static constexpr int kOrder = 8;
  static constexpr std::int32_t kPastSamples = 6000;

  // Predicts the kPastSamples samples before first[0] from first[0..n) (n > 0), oldest first.
  // Returns them (all 0 when the samples are all 0 or not finite). The buffer is kept between calls.
  const double* PredictPast(const double* first, std::int32_t n);

 private:
  std::vector<double> rev_, past_;
};

}  // namespace vx
