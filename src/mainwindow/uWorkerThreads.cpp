/*
 * Owns the three worker threads and the value ring, and keeps the links between them valid. The
 * calculation thread fills the ring, which the engine parameters share, and it drives the level
 * meter through a plain pointer, so the meter is linked after both exist and unlinked before it is
 * destroyed.
 */
#include "mainwindow/uWorkerThreads.h"

#include "engine/uCalcLimits.h"
#include "engine/uCalcer.h"
#include "mainwindow/uEngineParams.h"

namespace vx {

TWorkerThreads::TWorkerThreads(TEngineParams& params, TCalcResults& results, TCriticalSection& resultsLock,
                               ThreadFactory vuThread, CalcFactory calcThread, ThreadFactory updateTime)
    : params_(params),
      results_(results),
      resultsLock_(resultsLock),
      vuFactory_(std::move(vuThread)),
      updateFactory_(std::move(updateTime)),
      calcFactory_(std::move(calcThread)) {}

TWorkerThreads::~TWorkerThreads() { StopAll(); }

std::unique_ptr<TThread> TWorkerThreads::MakeCalcer(ICalcHost& host, std::shared_ptr<TWertCreate> ring) {
  auto calcer = std::make_unique<TCalcer>(host);
  calcer->Core().Limits().SetValueRing(std::move(ring));
  return calcer;
}

std::unique_ptr<TThread> TWorkerThreads::MakeVuThread(IVuHost& host) { return std::make_unique<TVuThread>(host); }

void TWorkerThreads::LinkMeter(bool on) {
  // Does nothing when the slot is empty or a factory supplied another kind of thread.
  if (auto* calc = dynamic_cast<TCalcer*>(calc_.get())) calc->DriveMeter(on ? VuThread() : nullptr);
}

// The object is destroyed only after its thread has ended. An empty slot is accepted, so the
// destructor can follow an explicit StopAll.
void TWorkerThreads::StopThread(std::unique_ptr<TThread>& t) {
  if (!t) return;
  t->Terminate();
  t->WaitFor();
  t.reset();
}

void TWorkerThreads::StartVuThread() {
  if (vu_ || !vuFactory_) return;
  vu_ = vuFactory_();
  if (vu_) vu_->Start();
  // Needed here as well as in StartCalcThread, because the meter may be started again while the
  // calculation thread already runs.
  LinkMeter(true);
}

void TWorkerThreads::StopVuThread() {
  // Must come first: otherwise the calculation thread could still drive a destroyed meter.
  LinkMeter(false);
  StopThread(vu_);
}

void TWorkerThreads::StartCalcThread() {
  StopCalcThread();
  // The value ring exists before the thread that fills it.
  ring_ = std::make_shared<TWertCreate>(results_, resultsLock_);
  params_.SetValueRing(ring_);
  if (!calcFactory_) return;
  calc_ = calcFactory_(ring_);
  // Linked before the start, so the meter is in place from the thread's first tick.
  LinkMeter(true);
  if (calc_) calc_->Start();
}

void TWorkerThreads::StopCalcThread() {
  try {
    StopThread(calc_);
  } catch (...) {
    // Dropped: a new thread must always be startable.
  }
  // Clears the slot even when the stop above threw before its own reset.
  calc_.reset();
  ring_.reset();
  params_.SetValueRing(nullptr);
}

void TWorkerThreads::StartUpdateTime() {
  if (update_ || !updateFactory_) return;
  update_ = updateFactory_();
  if (update_) update_->Start();
}

void TWorkerThreads::StopUpdateTime() { StopThread(update_); }

void TWorkerThreads::StartAll() {
  StartVuThread();
  StartCalcThread();
  StartUpdateTime();
}

void TWorkerThreads::StopAll() {
  StopUpdateTime();
  StopCalcThread();
  StopVuThread();
}

}  // namespace vx
