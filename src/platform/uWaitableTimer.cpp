/*
 * Drives a timerfd on the wall clock and reduces its outcomes to Expired, Timeout or ClockChanged.
 * SetAbsolute or SetRelative arms the descriptor, a wait method sleeps on it, and ReadExpiry turns
 * the read into a result or asks for another round. Wait and WaitOrWake poll before they read,
 * while WaitNext may sleep in the read itself.
 */
#include "platform/uWaitableTimer.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace vx {

timespec UnixMsToTimespec(std::int64_t ms) {
  timespec ts{};
  std::int64_t s = ms / 1000, r = ms % 1000;
  // C++ division rounds toward zero, but tv_nsec must not be negative. For -1500 ms, s = -1 and r
  // = -500 become -2 s and 500 ms.
  if (r < 0) {
    s -= 1;
    r += 1000;
  }
  ts.tv_sec = static_cast<time_t>(s);
  ts.tv_nsec = static_cast<long>(r * 1000000);
  return ts;
}

TWaitableTimer::TWaitableTimer(bool cancelOnClockSet, bool blockingWait)
    : cancelOnSet_(cancelOnClockSet), blocking_(blockingWait) {
  // A blocking descriptor is read only after poll found it readable (Wait) or when the caller
  // means to sleep in the read (WaitNext); only this object reads it.
  fd_ = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | (blockingWait ? 0 : TFD_NONBLOCK));
  // An object that exists therefore has a valid descriptor.
  if (fd_ < 0) throw std::runtime_error("timerfd_create failed");
}

TWaitableTimer::~TWaitableTimer() {
  if (fd_ >= 0) close(fd_);
}

bool TWaitableTimer::SetAbsolute(std::int64_t firstDueUnixMs, std::int64_t periodMs) {
  itimerspec timing{};
  timing.it_value = UnixMsToTimespec(firstDueUnixMs);
  // An all-zero it_value would disarm the timer, so a due time of 0 becomes one nanosecond.
  if (timing.it_value.tv_sec == 0 && timing.it_value.tv_nsec == 0) timing.it_value.tv_nsec = 1;
  timing.it_interval = UnixMsToTimespec(periodMs > 0 ? periodMs : 0);
  int flags = TFD_TIMER_ABSTIME;
  if (cancelOnSet_) flags |= TFD_TIMER_CANCEL_ON_SET;
  const bool ok = timerfd_settime(fd_, flags, &timing, nullptr) == 0;
  periodic_ = ok && periodMs > 0;
  return ok;
}

bool TWaitableTimer::SetRelative(std::int64_t dueInMs, std::int64_t periodMs) {
  itimerspec timing{};
  timing.it_value = UnixMsToTimespec(dueInMs > 0 ? dueInMs : 0);
  if (timing.it_value.tv_sec == 0 && timing.it_value.tv_nsec == 0) timing.it_value.tv_nsec = 1;
  timing.it_interval = UnixMsToTimespec(periodMs > 0 ? periodMs : 0);
  // The cancel flag works only with absolute times, so a timer set here does not report
  // ClockChanged.
  const bool ok = timerfd_settime(fd_, 0, &timing, nullptr) == 0;
  periodic_ = ok && periodMs > 0;
  return ok;
}

void TWaitableTimer::Cancel() {
  itimerspec timing{};
  timerfd_settime(fd_, 0, &timing, nullptr);
  // Clearing this sends WaitNext to the limited Wait; a blocking read of a disarmed timer would
  // not return.
  periodic_ = false;
}

std::optional<TTimerWait> TWaitableTimer::ReadExpiry() {
  std::uint64_t count = 0;
  const ssize_t n = read(fd_, &count, sizeof count);
  if (n == static_cast<ssize_t>(sizeof count)) {
    lastCount_ = count;
    return TTimerWait::Expired;
  }
  if (n < 0 && errno == ECANCELED) return TTimerWait::ClockChanged;
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return std::nullopt;
  return TTimerWait::Timeout;
}

TTimerWait TWaitableTimer::Wait(std::int64_t timeoutMs) {
  using clock = std::chrono::steady_clock;
  // The deadline uses the steady clock, so a step of the wall clock neither stretches nor shortens
  // the wait, and an interrupted poll resumes with the time left.
  const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    pollfd p{fd_, POLLIN, 0};
    const int r = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return TTimerWait::Timeout;
    }
    if (r == 0) return TTimerWait::Timeout;
    if (const std::optional<TTimerWait> w = ReadExpiry()) return *w;
  }
}

TTimerWait TWaitableTimer::WaitOrWake(int wakeFd) {
  for (;;) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int r = poll(p, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return TTimerWait::Timeout;
    }
    // The wake descriptor goes first, so a pending expiry cannot delay it; that expiry stays
    // readable for the next wait.
    if (p[1].revents) return TTimerWait::Timeout;
    if (!p[0].revents) continue;
    if (const std::optional<TTimerWait> w = ReadExpiry()) return *w;
  }
}

TTimerWait TWaitableTimer::WaitNext() {
  if (!periodic_ || !blocking_) return Wait(1000);
  for (;;) {
    if (const std::optional<TTimerWait> w = ReadExpiry()) return *w;
  }
}

std::int64_t TWaitableTimer::NextWholeSecondOfCorrectedClock(std::int64_t nowUnixMs, std::int64_t offsetMs) {
  const std::int64_t corrected = nowUnixMs + offsetMs;
  std::int64_t msPart = corrected % 1000;
  if (msPart < 0) msPart += 1000;
  // With now = 10300 and offset = 250 the corrected clock shows 10550, so 450 ms are added and the
  // result is 10750. Exactly on a second, a full 1000 ms is added.
  return nowUnixMs + (1000 - msPart);
}

}  // namespace vx
