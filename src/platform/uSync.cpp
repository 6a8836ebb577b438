#include "platform/uSync.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace vx {

namespace {

long Futex(const std::atomic<std::uint32_t>* addr, int op, std::uint32_t val, const timespec* timeout) {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t), "futex word");
  return syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(addr), op, val, timeout, nullptr, 0);
}

// Threads inside any WaitChange. A change that nobody waits for needs no system call (the sample
// rings are woken after every audio period); the count is kept for all counters together.
std::atomic<std::uint32_t> gWaiters{0};

}  // namespace

void TWakeCounter::Wake() {
  // Both sides order their store before their load (sequentially consistent): either this load
  // sees the waiter, or the waiter's load sees the new value and does not sleep.
  seq_.fetch_add(1, std::memory_order_seq_cst);
  if (gWaiters.load(std::memory_order_seq_cst) != 0) Futex(&seq_, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr);
}

bool TWakeCounter::WaitChange(std::uint32_t seen, std::uint32_t timeoutMs) const {
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  end.tv_sec += timeoutMs / 1000;
  end.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (end.tv_nsec >= 1000000000L) {
    end.tv_sec += 1;
    end.tv_nsec -= 1000000000L;
  }
  gWaiters.fetch_add(1, std::memory_order_seq_cst);
  struct Leave {
    ~Leave() { gWaiters.fetch_sub(1, std::memory_order_seq_cst); }
  } leave;
  while (seq_.load(std::memory_order_seq_cst) == seen) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec left{end.tv_sec - now.tv_sec, end.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
      left.tv_sec -= 1;
      left.tv_nsec += 1000000000L;
    }
    if (left.tv_sec < 0) return false;
    Futex(&seq_, FUTEX_WAIT_PRIVATE, seen, &left);
  }
  return true;
}

}  // namespace vx
