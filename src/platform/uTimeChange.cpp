#include "platform/uTimeChange.h"

#include <QMetaObject>
#include <QPointer>

#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/uDateTime.h"
#include "platform/uWaitableTimer.h"

namespace vx {

namespace {
// The timer is armed far ahead: it exists only to be cancelled by a step of the clock.
constexpr std::int64_t kFarAheadMs = 365LL * 24 * 3600 * 1000;
}  // namespace

TTimeChangeWatcher::TTimeChangeWatcher(std::function<void()> onChange)
    : onChange_(std::move(onChange)), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  thread_ = std::thread([this] { Run(); });
}

TTimeChangeWatcher::~TTimeChangeWatcher() {
  stop_ = true;
  // The thread sleeps until the clock is stepped: the event wakes it to end.
  if (wakeFd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  if (wakeFd_ >= 0) close(wakeFd_);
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
    // Without the wake-up event the thread looks for a stop request five times a second.
    const TTimerWait w = wakeFd_ >= 0 ? timer.WaitOrWake(wakeFd_) : timer.Wait(200);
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
