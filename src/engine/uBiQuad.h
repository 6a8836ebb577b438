#pragma once
// Second-order (biquad) sections: the coefficient record, the designer of the classic section
// kinds, and the runners that filter a block with state carried from block to block.
//
// A section computes y[n] = a0*x[n] + a1*x[n-1] + a2*x[n-2] - b1*y[n-1] - b2*y[n-2].
//
// This unit also holds the older section class that the pink-noise generator uses; the level
// engine's class with the fixed weighting sections is TBiQuad in uDBFilter.h.

namespace vx {

struct TParam {
  double a0 = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0;
};

// A section with its state: da1, da2 the last two inputs, db1, db2 the last two outputs, da0 the
// last output.
struct TParamFull {
  TParam params;
  double da0 = 0, da1 = 0, da2 = 0, db1 = 0, db2 = 0;
};

// Section kinds of the designer.
enum TBiQuadKind : int {
  bqLowPass = 0,
  bqHighPass = 1,
  bqBandPass = 2,
  bqNotch = 3,
  bqPeak = 4,
  bqLowShelf = 5,
  bqHighShelf = 6,
  bqAllPass = 7,
};

// Designs kinds 0..7 for the normalised frequency fc = f / fs, quality q and gain peakGain (dB)
// into out. Any other kind leaves out unchanged and returns false.
bool DesignBiQuad(int kind, double fc, double q, double peakGain, TParam& out);

// Runs a section in place over count values, starting from the state in p, and returns the
// coefficients with the new state; store the result back to continue with the next block.
TParamFull RunBiQuad(double* data, int count, const TParamFull& p);

// Filters a whole array data[0..lastIndex] so that it continues smoothly when played as a loop:
// a warm-up over the last 401 values (outputs discarded) sets the state, then the whole array is
// filtered. Arrays of 10 values or fewer are left unchanged.
void LoopBiQuad(double* data, int lastIndex, const TParam& p);

namespace uBiQuad {

// The older section class (kinds 0..7 only), used by the pink-noise generator.
class TBiQuad {
 public:
  TBiQuad() = default;
  virtual ~TBiQuad() = default;

  TParam SetArt(int kind);
  TParam SetQ(double q);
  TParam SetFc(double fc);
  TParam SetPeakGain(double dB);
  TParam SetBiquad(int kind, double fc, double q, double peakGain);

  TParamFull DoBiQuad(double* data, int count, const TParamFull& param) { return RunBiQuad(data, count, param); }
  void DoBiQuad(double* data, int lastIndex, const TParam& param) { LoopBiQuad(data, lastIndex, param); }
  double Process(double x) const { return x; }

  int art() const { return art_; }
  double Fc() const { return fc_; }
  double Q() const { return q_; }
  double peakGain() const { return peakGain_; }

 protected:
  virtual TParam Design();

  int art_ = 0;
  double fc_ = 0.5;
  double q_ = 0.70710678118654752440;
  double peakGain_ = 0;
  double z1_ = 0, z2_ = 0;
  TParam last_;
};

}  // namespace uBiQuad
}  // namespace vx
