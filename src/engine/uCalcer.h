#pragma once
// TCalcer: the calculation thread. It runs one tick of TCalcCore every 50 ms on a waitable timer
// that is first due at the next whole second of the corrected clock; everything a tick computes
// lives in TCalcCore (and the stage after publishing in TCalcLimits). While no samples arrive it
// sleeps until the input path publishes new ones, a set-up is requested or the thread is ended.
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

  // Twenty ticks a second: the level meter's frame rate, and a divisor of the second, so that a
  // tick falls on every whole second (the value records).
  static constexpr int kTickMs = 50;
  // The longest a held code waits for another post to carry it: about one frame of the level
  // meter (a little less than a tick, so that the next tick sends on what the meter left).
  static constexpr int kHeldPostMaxMs = 45;
  // The longest sleep without samples before the thread looks again on its own.
  static constexpr std::uint32_t kIdleWaitMs = 5000;

  // Milliseconds from a corrected clock reading to its next whole second (1..1000).
  static int MsToNextWholeSecond(TDateTime correctedNow);

 protected:
  void Execute() override;
  void TerminatedSet() override;

 private:
  TCalcCore core_;
};

}  // namespace vx
