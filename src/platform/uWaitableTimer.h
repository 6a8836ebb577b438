#pragma once
// TWaitableTimer: a timer whose first expiry lies at an absolute wall-clock time and that then
// expires periodically, like the operating system's waitable timers. Expiries that nobody waited
// for coalesce into one (auto-reset). Backed by a Linux timerfd on CLOCK_REALTIME.
#include <cstdint>
#include <ctime>
#include <optional>

namespace vx {

// Milliseconds (since 1970, or a duration) as a timespec; negative values floor to whole seconds.
timespec UnixMsToTimespec(std::int64_t ms);

enum class TTimerWait { Expired, Timeout, ClockChanged };

class TWaitableTimer {
 public:
  // cancelOnClockSet: a step of the system clock ends the current wait with ClockChanged (and the
  // timer must be set again), so that timers aligned to the wall clock can re-align.
  // blockingWait: WaitNext sleeps in the read of the timer itself, one system call per expiry.
  explicit TWaitableTimer(bool cancelOnClockSet = false, bool blockingWait = false);
  ~TWaitableTimer();
  TWaitableTimer(const TWaitableTimer&) = delete;
  TWaitableTimer& operator=(const TWaitableTimer&) = delete;

  // First expiry at firstDueUnixMs (system clock, UTC ms since 1970), then every periodMs
  // (0: once). Returns false when the timer could not be set.
  bool SetAbsolute(std::int64_t firstDueUnixMs, std::int64_t periodMs);
  // First expiry dueInMs from now, then every periodMs.
  bool SetRelative(std::int64_t dueInMs, std::int64_t periodMs);
  void Cancel();
  // Waits at most timeoutMs for the next expiry.
  TTimerWait Wait(std::int64_t timeoutMs);
  // Waits without a time limit for the next expiry, a step of the clock, or until wakeFd becomes
  // readable (answered as Timeout; the caller reads wakeFd).
  TTimerWait WaitOrWake(int wakeFd);
  // Waits without a time limit for the next expiry of a timer made with blockingWait and set with
  // a period, in one system call (the read of the timer); any other timer waits as Wait(1000).
  TTimerWait WaitNext();
  // Expiries consumed by the last successful Wait (more than 1 when ticks were missed).
  std::uint64_t LastExpiryCount() const { return lastCount_; }

  // The system-clock instant (UTC ms) at which a clock running offsetMs ahead of the system clock
  // reaches its next whole second, strictly after nowUnixMs.
  static std::int64_t NextWholeSecondOfCorrectedClock(std::int64_t nowUnixMs, std::int64_t offsetMs);

 private:
  // After the descriptor polled readable: the expiry count read (Expired), a step of the clock,
  // a failure (Timeout), or nothing yet (poll again).
  std::optional<TTimerWait> ReadExpiry();

  int fd_ = -1;
  bool cancelOnSet_;
  bool blocking_;
  bool periodic_ = false;  // set with a period, and not cancelled since
  std::uint64_t lastCount_ = 0;
};

}  // namespace vx
