#pragma once
// TCalcer: the calculation thread. It runs one tick of TCalcCore every 50 ms on a waitable timer
// that is first due at the next whole second of the corrected clock; everything a tick computes
// lives in TCalcCore (and the stage after publishing in TCalcLimits). The program's level meter
// takes its frames in the same wake-up (DriveMeter). While no samples arrive it sleeps until the
// input path publishes new ones, a set-up or a meter reset is requested or the thread is ended.
#include <memory>
#include <mutex>

#include "engine/uCalcCore.h"
#include "engine/uVUThread.h"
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

  // The level meter whose frames this thread runs after each of its ticks (null: none), so that
  // one wake-up serves both; the meter's frame rate is the tick rate. The meter runs its frames
  // on its own until the first tick takes them over. Any thread may change it; once it returns,
  // this thread no longer touches the meter it replaced, which runs its frames on its own again.
  // The thread hands its meter back when it ends.
  void DriveMeter(TVuThread* meter);

  // Twenty ticks a second: the level meter's frame rate, and a divisor of the second, so that a
  // tick falls on every whole second (the value records).
  static constexpr int kTickMs = 50;
  // The longest a held code waits for another post to carry it: about one frame of the level
  // meter (a little less than a tick, so that the next tick sends on what the meter left).
  static constexpr int kHeldPostMaxMs = 45;

  // Milliseconds from a corrected clock reading to its next whole second (1..1000).
  static int MsToNextWholeSecond(TDateTime correctedNow);

 protected:
  void Execute() override;
  void TerminatedSet() override;

 private:
  // The meter's frame after a tick: the samples it took, and whether it waits for a reset.
  std::int32_t MeterFrame(bool& resetPending);

  TCalcCore core_;
  std::mutex meterMutex_;
  TVuThread* meter_ = nullptr;
  bool meterTaken_ = false;  // the meter's frames run here (it was told so)
};

}  // namespace vx
