#pragma once
// TCalcer: the calculation thread. It runs one tick of TCalcCore every 25 ms on a waitable timer
// that is first due at the next whole second of the corrected clock; everything a tick computes
// lives in TCalcCore (and the stage after publishing in TCalcLimits).
#include <memory>

#include "engine/uCalcCore.h"
#include "platform/uThread.h"

namespace vx {

class TCalcer : public TThread {
 public:
  // The thread is created suspended; Start runs it.
  TCalcer(ICalcHost& host, TAudioShared& audio = AudioShared(), TCalcResults& results = CalcResults(),
          TCalcClock clock = {});
  ~TCalcer() override;

  void ResetCalculation(std::int64_t timeOffsetMs) { core_.ResetCalculation(timeOffsetMs); }
  void NewOffset(std::int64_t timeOffsetMs) { core_.NewOffset(timeOffsetMs); }
  std::uint64_t StopIt() { return core_.StopIt(); }
  bool IsStopping() const { return core_.IsStopping(); }

  TCalcCore& Core() { return core_; }

  static constexpr int kTickMs = 25;
  // The longest a held code waits for another post to carry it: one frame of the level meter.
  static constexpr int kHeldPostMaxMs = 50;

  // Milliseconds from a corrected clock reading to its next whole second (1..1000).
  static int MsToNextWholeSecond(TDateTime correctedNow);

 protected:
  void Execute() override;

 private:
  TCalcCore core_;
};

}  // namespace vx
