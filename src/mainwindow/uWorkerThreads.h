#pragma once
// The three worker threads that run for the main window's whole life: the level meter, the
// calculation thread with its value ring, and the one-second tick. Started in that order and
// stopped in the reverse one; a crashed calculation thread is replaced by StartCalcThread. The
// program's level meter takes its frames on the calculation thread's ticks (one wake-up for both).
#include <functional>
#include <memory>

#include "engine/uCalcHost.h"
#include "engine/uCalcResults.h"
#include "engine/uVUThread.h"
#include "engine/uWertCreate.h"
#include "platform/uSync.h"
#include "platform/uThread.h"

namespace vx {

class TEngineParams;

class TWorkerThreads {
 public:
  using ThreadFactory = std::function<std::unique_ptr<TThread>()>;
  // Creates the calculation thread (not started) for the given value ring.
  using CalcFactory = std::function<std::unique_ptr<TThread>(std::shared_ptr<TWertCreate>)>;

  TWorkerThreads(TEngineParams& params, TCalcResults& results, TCriticalSection& resultsLock, ThreadFactory vuThread,
                 CalcFactory calcThread, ThreadFactory updateTime);

  // The program's calculation thread for a value ring: a TCalcer that reads its parameters from
  // host and puts its records into the ring.
  static std::unique_ptr<TThread> MakeCalcer(ICalcHost& host, std::shared_ptr<TWertCreate> ring);
  // The program's level meter: a TVuThread that reads its settings from host.
  static std::unique_ptr<TThread> MakeVuThread(IVuHost& host);
  ~TWorkerThreads();
  TWorkerThreads(const TWorkerThreads&) = delete;
  TWorkerThreads& operator=(const TWorkerThreads&) = delete;

  void StartVuThread();
  void StopVuThread();
  // Stops a running calculation thread, then creates a new value ring and a new thread for it.
  // The old ring lives on for whoever still holds it; the main window's record bookkeeping
  // starts anew with the new ring.
  void StartCalcThread();
  // Never fails: whatever goes wrong, both references are cleared afterwards.
  void StopCalcThread();
  void StartUpdateTime();
  void StopUpdateTime();

  // The creation handler's and the destruction handler's order.
  void StartAll();
  void StopAll();

  TThread* hVuThread() const { return vu_.get(); }
  // The level meter when the slot holds one (null otherwise).
  TVuThread* VuThread() const { return dynamic_cast<TVuThread*>(vu_.get()); }
  TThread* hUpdateTime() const { return update_.get(); }
  TThread* CalcThread() const { return calc_.get(); }
  std::shared_ptr<TWertCreate> ValueRing() const { return ring_; }

 private:
  static void StopThread(std::unique_ptr<TThread>& t);
  // Hands the level meter to the calculation thread (on) or takes it back (off).
  void LinkMeter(bool on);

  TEngineParams& params_;
  TCalcResults& results_;
  TCriticalSection& resultsLock_;
  ThreadFactory vuFactory_, updateFactory_;
  CalcFactory calcFactory_;
  std::unique_ptr<TThread> vu_, calc_, update_;
  std::shared_ptr<TWertCreate> ring_;
};

}  // namespace vx
