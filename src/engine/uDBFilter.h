#pragma once
// A and C frequency weighting at 48,000 samples/s, block by block in double precision, with the
// filter state carried from one block to the next.
//
// Both weightings come from three fixed second-order sections: sections 1 and 3 give the C curve
// (times a gain), section 2 added on top gives the A curve. The measurement channel runs all three
// in one pass and takes C on the way (DoACFilterNew); the reference channel's separate A and C
// runs (DoAFilterDouble, DoCFilterDouble) use the same sections, each with its own state, so both
// channels of a correction measurement are weighted alike.
#include <cstdint>
#include <vector>

#include "engine/uBiQuad.h"

namespace vx {

// The level engine's section class: the designer of uBiQuad plus the fixed weighting sections
// (kinds 8, 9, 10 = sections 1, 2, 3).
class TBiQuad : public uBiQuad::TBiQuad {
 public:
  // The fixed section id (1, 2 or 3) with its state cleared; any other id gives all zeros.
  static TParamFull InitAFilter(int id);

 protected:
  TParam Design() override;
};

class TdBFilter {
 public:
  TdBFilter();

  // Clears the state of every weighting run.
  void clearFilter();

  // Measurement channel: A weighting in place over pInAOut, and, when pCOut is given, the C
  // weighted signal beside it. With pIn the input is read from there instead (pInAOut then only
  // receives the A weighted signal), which spares the caller a copy.
  void DoACFilterNew(double* pInAOut, double* pCOut, int Points, const double* pIn = nullptr);
  // Reference channel: A weighting in place.
  void DoAFilterDouble(double* pIn, int Points);
  // Reference channel: C weighting in place.
  void DoCFilterDouble(double* pIn, int Points);

  // The analog A and C weighting responses (linear gain) at frequency f in Hz.
  double getAValue(double f) const;
  double getCValue(double f) const;

  // Gain that turns the output of sections 1 and 3 into the C weighted signal: 10^(-0.097).
  static constexpr double kCGain = 0.79983425500702;  // 10^(-0.097)

  const double aConFull;
  const double aCon;
  const double aConRichtig;
  const double cCon;
  const double cConFull;

  TParamFull aParam1, aParam2, aParam3;  // measurement channel's sections with their state

  // Where the processor has AVX2 with FMA, the sections run in blocks of kBlock samples counted
  // from the run's start: each block's outputs come from its inputs and the state before it by
  // fixed block weights. The samples of an unfinished block wait here (their outputs are already
  // given) and the block is computed again, whole, when the next call completes it, so that every
  // sample takes the same arithmetic whatever the call sizes.
  static constexpr int kBlock = 4;
  struct TBlockRun {
    double pending[kBlock] = {};
    int count = 0;
    std::uint64_t blocks = 0;  // whole blocks done since the run's start
  };

 private:
  void RunBlocks(int kind, TParamFull& p1, TParamFull& p3, TParamFull& p2, TBlockRun& run, const double* in, double* io,
                 double* cOut, int n);
  void RunPiece(int kind, TParamFull& p1, TParamFull& p3, TParamFull& p2, TBlockRun& run, const double* in, double* io,
                double* cOut, int n);
  static void StoreState(TParamFull& p, double x1, double x2, double y1, double y2);

  TBlockRun measRun_, refARun_, refCRun_;
  std::vector<double> buf0_, buf1_, buf3_, buf2_;  // raw input and each section's output
  TParamFull refA1_, refA2_, refA3_;               // reference channel, A run
  TParamFull refC1_, refC3_;                       // reference channel, C run
  TBiQuad myBi_;
};

}  // namespace vx
