#include "engine/uCalcer.h"

#include "platform/uCommandBus.h"
#include "platform/uWaitableTimer.h"

namespace vx {

TCalcer::TCalcer(ICalcHost& host, TAudioShared& audio, TCalcResults& results, TCalcClock clock)
    : core_(host, audio, results, std::move(clock)) {}

TCalcer::~TCalcer() {
  Terminate();
  WaitFor();
  DriveMeter(nullptr);
}

void TCalcer::DriveMeter(TVuThread* meter) {
  std::lock_guard<std::mutex> g(meterMutex_);
  if (meter_ == meter) return;
  if (meter_ && meterTaken_) meter_->SetDriven(false);
  meter_ = meter;
  meterTaken_ = false;
}

int TCalcer::MsToNextWholeSecond(TDateTime correctedNow) {
  std::int64_t ms = DateTimeToMs(correctedNow) % 1000;
  if (ms < 0) ms += 1000;
  return static_cast<int>(1000 - ms);
}

void TCalcer::Execute() {
  SetCurrentThreadName("vx-calc");
  // The meter runs on its own again once this thread ends, whatever ends it.
  struct HandBack {
    TCalcer& c;
    ~HandBack() { c.DriveMeter(nullptr); }
  } handBack{*this};
  core_.Start();
  if (!core_.Host().MainWindowExists()) return;
  try {
    const TWakeCounter& arrivals = core_.Audio().rings.WriteWake();
    // The thread sleeps in the read of its timer: one system call per tick.
    TWaitableTimer timer(false, true);
    timer.SetRelative(MsToNextWholeSecond(core_.Clock().correctedNow()), kTickMs);
    while (!Terminated()) {
      if (timer.WaitNext() != TTimerWait::Expired) continue;
      if (Terminated()) break;
      const std::uint32_t seen = arrivals.Value();
      bool busy = false;
      {
        // What the tick and the meter's frame post reaches the main window in one wake-up.
        TPostBatch batch;
        const TTickOutcome out = core_.Tick();
        // The meter's frame follows the tick: its repaint code carries the codes the tick held.
        bool meterReset = false;
        const std::int32_t metered = MeterFrame(meterReset);
        busy = out.processed || metered > 0 || meterReset;
        core_.Host().ReleaseHeldCommands(busy ? kHeldPostMaxMs : 0);
      }
      if (busy) continue;
      // Nothing new arrived (or no set-up is valid): a tick would find nothing until the writer
      // publishes samples, a set-up or meter reset is requested or the thread is ended, so the
      // thread sleeps until one of them wakes it, then goes on with the next tick of its timer.
      if (Terminated()) break;
      core_.Audio().rings.WaitForSamples(seen);
      timer.Wait(0);  // the ticks due while it slept
    }
    core_.Host().ReleaseHeldCommands(0);
  } catch (...) {
    // The loop is over; the main window reports it and starts a new calculation thread.
    core_.Post(ccCalcFailure, 0, false);
  }
}

std::int32_t TCalcer::MeterFrame(bool& resetPending) {
  std::lock_guard<std::mutex> g(meterMutex_);
  if (!meter_) return 0;
  // The meter goes on with its own frames until the first tick takes them over (the first tick
  // waits for a whole second).
  if (!meterTaken_) {
    meter_->SetDriven(true);
    meterTaken_ = true;
  }
  const std::int32_t n = meter_->Core().Frame();
  resetPending = meter_->Core().ResetRequested();
  return n;
}

void TCalcer::TerminatedSet() { core_.Audio().rings.WakeReaders(); }

}  // namespace vx
