#pragma once
// What the input most likely held before its first samples, so that the weighting can start on a
// run of samples as if the sound had been going on before it; and how the level detectors see
// those first samples, whose weighting rests on that guess.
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
//
// That past is a guess, and for much real sound a wrong one: a decaying bass hit predicted
// backwards grows, eight coefficients cannot carry a square wave's harmonics. A wrong state hands
// its own ringing to the first weighted samples, which the peak and the maxima would then read
// as sound (TFreshStart).
#include <cstdint>
#include <iterator>
#include <vector>

#include "engine/uDBFilter.h"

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

  // The same stretch for a sound that repeats itself: the first samples' period (the lag of the
  // highest correlation beyond its first fall below zero, at least kPeriodicCorrelation), repeated
  // backwards. nullptr where the first samples hold no such period (noise, a low tone whose cycle
  // does not fit one and a half times into them, a decay).
  static constexpr double kPeriodicCorrelation = 0.98;
  const double* RepeatPast(const double* first, std::int32_t n);

  // The same stretch after a loss of samples, for a sound that went on across it: the samples
  // before the loss (before[0..nb), oldest first) at the point whose following samples take up the
  // first samples' course (the highest correlation, at least kPeriodicCorrelation, over the first
  // kAlignSamples of them), so that a periodic sound, also one whose period does not fit twice into
  // the first samples, continues into them without a seam. nullptr where no point matches so well
  // (noise, a changed sound) or too few samples lie before it.
  static constexpr std::int32_t kAlignSamples = 1200;
  const double* AlignedPast(const double* first, std::int32_t n, const double* before, std::int32_t nb);

 private:
  std::vector<double> rev_, past_, repeat_, squares_, aligned_;
};

// A fresh start of the weighting: the sections start from the predicted past (TFilterPrimer),
// which shapes the weighted signal, and with it the energy, of the first samples. The peak and
// RMS detectors see, for the first kGuardSamples after it, each sample as the least loud of the
// weightings from every credible past: the predicted one, rest (the sound begins with the input),
// the repeated period, the predicted past cut off a few ms to 50 ms before the input (a hit or a
// note that began shortly before it) and, after a short loss of samples, the sound before the loss
// taken up where the samples after it go on. A level so never reads above what the sound holds,
// whichever of these it was; once the sections' memory of the past has faded (after 100 ms every
// past gives the same weighted sample to within 1e-4), the detectors see the weighted signal itself.
//
// Each past's weighting differs from the predicted one's by the difference of their ringings with
// no input (the sections are linear), computed once at the start; afterwards the detectors' copy
// of a sample costs a few comparisons, in the guarded samples only, whatever the tick sizes.
class TFreshStart {
 public:
  static constexpr std::int32_t kGuardSamples = 4800;
  // Starts of the cut-off pasts, in samples before the input's first sample (1 ms to 50 ms).
  static constexpr std::int32_t kOnsets[] = {48, 96, 144, 192, 288, 384, 576, 768, 1200, 2400};
  static constexpr int kMaxOthers = 4 + static_cast<int>(std::size(kOnsets));

  // Runs the past predicted before first[0..n) (n > 0) through `filter` (cleared by the caller)
  // and notes the other pasts' differences; the guard starts with the next sample weighted.
  // After a loss of samples, before[0..nb) are the samples before it (oldest first): the sound
  // before the loss taken up where the first samples go on is one more credible past
  // (TFilterPrimer::AlignedPast). `guard` (1..kGuardSamples): the samples the detectors weigh, fewer
  // where a later break starts the weighting anew before kGuardSamples (only those are worked out).
  void Start(TdBFilter& filter, const double* first, std::int32_t n, const double* before = nullptr,
             std::int32_t nb = 0, std::int32_t guard = kGuardSamples);
  // No guard (the filters start anew, or a set-up has made them bridge samples unread).
  void End() { pos_ = guard_ = 0; }
  bool Guarding() const { return pos_ < guard_; }
  // The next n weighted samples: the detectors' copy of `weighted` (weighting 1 for A, 2 for C,
  // any other for the unweighted signal) in out[0..n), returned; `weighted` itself where no guarded
  // sample lies among them. Advance(n) moves on past them once every signal of them is copied.
  const double* ForDetectors(int weighting, const double* weighted, std::int32_t n, std::vector<double>& out) const;
  void Advance(std::int32_t n);

 private:
  // The ringing with no input after `past` (len samples, oldest first) into ringA_/ringC_.
  void Ringing(const double* past, std::int32_t len, std::int32_t guard);
  // One more past: of the sections' states the other pasts' ringings span, the one that weights
  // y[0..m) (the weighted first samples) with the least energy; its difference from the predicted
  // past into column others_ of diff, for the first g samples. states: the sections' state count.
  void LeastLoudPast(const double* y, std::int32_t m, std::int32_t g, std::vector<double>& diff, int states);

  TFilterPrimer primer_;
  TdBFilter scratch_;
  std::vector<double> predicted_, workA_, workC_, ringA_, ringC_, baseA_, baseC_, zero_, basis_;
  int others_ = 0;
  std::vector<double> diffA_, diffC_;  // per guarded sample, the others_ differences side by side
  std::int32_t pos_ = 0;               // guarded samples gone by
  std::int32_t guard_ = 0;             // samples guarded since the last start
};

}  // namespace vx
