#include "engine/uCalcer.h"

#include "platform/uWaitableTimer.h"

namespace vx {

TCalcer::TCalcer(ICalcHost& host, TAudioShared& audio, TCalcResults& results, TCalcClock clock)
    : core_(host, audio, results, std::move(clock)) {}

TCalcer::~TCalcer() {
  Terminate();
  WaitFor();
}

int TCalcer::MsToNextWholeSecond(TDateTime correctedNow) {
  std::int64_t ms = DateTimeToMs(correctedNow) % 1000;
  if (ms < 0) ms += 1000;
  return static_cast<int>(1000 - ms);
}

void TCalcer::Execute() {
  SetCurrentThreadName("vx-calc");
  core_.Start();
  if (!core_.Host().MainWindowExists()) return;
  try {
    TWaitableTimer timer;
    timer.SetRelative(MsToNextWholeSecond(core_.Clock().correctedNow()), kTickMs);
    while (!Terminated()) {
      if (timer.Wait(1000) != TTimerWait::Expired) continue;
      if (Terminated()) break;
      core_.Tick();
      core_.Host().ReleaseHeldCommands(kHeldPostMaxMs);
    }
    core_.Host().ReleaseHeldCommands(0);
  } catch (...) {
    // The loop is over; the main window reports it and starts a new calculation thread.
    core_.Post(ccCalcFailure, 0, false);
  }
}

}  // namespace vx
