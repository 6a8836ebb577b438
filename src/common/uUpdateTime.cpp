#include "common/uUpdateTime.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/uWaitableTimer.h"

namespace vx {

namespace {

std::int64_t MsPart(std::int64_t unixMs) {
  std::int64_t r = unixMs % 1000;
  return r < 0 ? r + 1000 : r;
}

// Closes a descriptor when the scope ends.
struct FdGuard {
  int fd;
  ~FdGuard() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

TUpdateTime::TUpdateTime(WindowHandle target, const std::atomic<bool>* postingFlag)
    : target_(target), postingFlag_(postingFlag) {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw std::runtime_error("TUpdateTime: eventfd failed");
}

TUpdateTime::~TUpdateTime() {
  Terminate();
  WaitFor();
  if (wakeFd_ >= 0) close(wakeFd_);
}

void TUpdateTime::TerminatedSet() {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

std::int64_t TUpdateTime::NextWholeSecond(std::int64_t nowUnixMs) { return nowUnixMs + (1000 - MsPart(nowUnixMs)); }

void TUpdateTime::AlignTo(std::int64_t nowUnixMs) {
  // The local clock differs from UTC by whole seconds, so its millisecond part is UTC's.
  msl_.store(static_cast<std::uint16_t>(MsPart(nowUnixMs)), std::memory_order_release);
  const std::int64_t due = NextWholeSecond(nowUnixMs);
  zeitLatch_.store(UtcToLocal(UnixMsToDateTime(due)), std::memory_order_release);
  wtl_.store(due, std::memory_order_release);
}

void TUpdateTime::SyncNew() { AlignTo(UtcNowMs()); }

void TUpdateTime::Execute() {
  SetCurrentThreadName("vx-second");
  SyncNew();
  const int tfd = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
  if (tfd < 0) throw std::runtime_error("TUpdateTime: timerfd_create failed");
  FdGuard guard{tfd};

  bool held = false;  // the last tick waits for a post to carry it
  while (!Terminated()) {
    // Fire once at the due time; a step of the clock cancels the wait (ECANCELED on read).
    itimerspec timing{};
    timing.it_value = UnixMsToTimespec(wtl_.load(std::memory_order_acquire));
    if (timerfd_settime(tfd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &timing, nullptr) != 0) {
      // A due time the kernel refuses: start the series anew from the clock's now.
      SyncNew();
      timing.it_value = UnixMsToTimespec(wtl_.load(std::memory_order_acquire));
      if (timerfd_settime(tfd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &timing, nullptr) != 0)
        throw std::runtime_error("TUpdateTime: timerfd_settime failed");
    }

    pollfd fds[2] = {{tfd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    // While the last tick is held, the wait ends early enough to send it when nothing carried it.
    const int r = poll(fds, 2, held ? kCarryMs : static_cast<int>(kWaitLimitMs));
    if (Terminated()) break;
    if (r < 0) {
      if (errno == EINTR) continue;  // the same due time is armed again
      throw std::runtime_error("TUpdateTime: poll failed");
    }
    if (r == 0 && held) {
      held = false;
      ReleaseHeldCommand(target_, kTickCode);  // no-op when a post has carried it meanwhile
      continue;
    }
    if (r == 0) {
      // The timer did not fire in time (the system slept, or the thread was starved): re-align
      // to the next whole second without posting.
      SyncNew();
      continue;
    }
    if (!(fds[0].revents & POLLIN)) continue;

    std::uint64_t expiries = 0;
    const ssize_t n = read(tfd, &expiries, sizeof expiries);
    if (n < 0 && errno == ECANCELED) {
      // The clock was set: the stored due time no longer matches a whole second.
      SyncNew();
      continue;
    }
    if (n != static_cast<ssize_t>(sizeof expiries)) continue;  // spurious wake-up (EAGAIN)

    if (!Terminated() && (postingFlag_ == nullptr || postingFlag_->load(std::memory_order_acquire))) {
      if (PostCommandHeld(target_, kTickCode, kTickArg)) {
        posted_.fetch_add(1, std::memory_order_acq_rel);
        held = true;
      }
    }
    // Next second of the series. Read-modify-write of the pair is not atomic as a whole: when
    // SyncNew runs meanwhile on another thread, one of the two due times wins, either is valid.
    const std::int64_t next = wtl_.load(std::memory_order_acquire) + 1000;
    if (next + 1000 <= UtcNowMs()) {
      // More than a whole second behind (a long stall): re-align rather than post every missed
      // second at once.
      SyncNew();
      continue;
    }
    zeitLatch_.store(UtcToLocal(UnixMsToDateTime(next)), std::memory_order_release);
    wtl_.store(next, std::memory_order_release);
  }
}

}  // namespace vx
