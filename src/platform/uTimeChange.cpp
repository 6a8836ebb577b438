#include "platform/uTimeChange.h"

#include <QMetaObject>
#include <QPointer>

#include "platform/uDateTime.h"
#include "platform/uWaitableTimer.h"

namespace vx {

namespace {
// The timer is armed far ahead: it exists only to be cancelled by a step of the clock.
constexpr std::int64_t kFarAheadMs = 365LL * 24 * 3600 * 1000;
constexpr std::int64_t kWaitSliceMs = 200;  // how soon the thread notices a stop request
}  // namespace

TTimeChangeWatcher::TTimeChangeWatcher(std::function<void()> onChange) : onChange_(std::move(onChange)) {
  thread_ = std::thread([this] { Run(); });
}

TTimeChangeWatcher::~TTimeChangeWatcher() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void TTimeChangeWatcher::Run() {
  try {
    RunLoop();
  } catch (...) {
    // No timer of the wall clock: clock steps go unnoticed, the program goes on.
  }
  running_ = false;
}

void TTimeChangeWatcher::RunLoop() {
  TWaitableTimer timer(true);
  auto arm = [&] { return timer.SetAbsolute(UtcNowMs() + kFarAheadMs, 0); };
  if (!arm()) return;
  running_ = true;
  QPointer<TTimeChangeWatcher> self(this);
  while (!stop_) {
    const TTimerWait w = timer.Wait(kWaitSliceMs);
    if (w == TTimerWait::ClockChanged) {
      ++changes_;
      arm();
      QMetaObject::invokeMethod(
          this,
          [self] {
            if (self && self->onChange_) self->onChange_();
          },
          Qt::QueuedConnection);
    } else if (w == TTimerWait::Expired) {
      arm();
    }
  }
}

}  // namespace vx
