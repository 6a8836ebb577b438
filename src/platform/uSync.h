#pragma once
// Synchronisation objects of the program: events, critical sections and atomic exchange.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vx {

enum class TWaitResult { wrSignaled, wrTimeout };

constexpr std::uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

// An event that is set by one thread and waited for by another. An auto-reset event releases one
// waiter and clears itself; a manual-reset event stays set until ResetEvent.
class TEvent {
 public:
  explicit TEvent(bool manualReset = false, bool initialState = false) : manual_(manualReset), set_(initialState) {}
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent() {
    {
      std::lock_guard<std::mutex> g(m_);
      set_ = true;
    }
    if (manual_)
      cv_.notify_all();
    else
      cv_.notify_one();
  }
  void ResetEvent() {
    std::lock_guard<std::mutex> g(m_);
    set_ = false;
  }
  // Waits until the event is set or timeoutMs passed (INFINITE_WAIT waits without limit).
  TWaitResult WaitFor(std::uint32_t timeoutMs) {
    std::unique_lock<std::mutex> l(m_);
    auto ready = [this] { return set_; };
    if (timeoutMs == INFINITE_WAIT) {
      cv_.wait(l, ready);
    } else if (!cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), ready)) {
      return TWaitResult::wrTimeout;
    }
    if (!manual_) set_ = false;
    return TWaitResult::wrSignaled;
  }
  bool IsSet() {
    std::lock_guard<std::mutex> g(m_);
    return set_;
  }

 private:
  const bool manual_;
  bool set_;
  std::mutex m_;
  std::condition_variable cv_;
};

// A critical section: a lock the owning thread may take again (re-entrant).
class TCriticalSection {
 public:
  void Acquire() { m_.lock(); }
  void Release() { m_.unlock(); }
  void Enter() { m_.lock(); }
  void Leave() { m_.unlock(); }
  bool TryEnter() { return m_.try_lock(); }
  // Lockable, for std::lock_guard and std::scoped_lock.
  void lock() { m_.lock(); }
  void unlock() { m_.unlock(); }
  bool try_lock() { return m_.try_lock(); }

 private:
  std::recursive_mutex m_;
};

using TLockGuard = std::lock_guard<TCriticalSection>;

// A counter that a writer advances to wake every thread waiting for news, without a lock: Wake
// never blocks (an atomic increment and a futex wake), so audio callbacks and capture loops may
// call it. A waiter remembers Value() and waits until it changes.
class TWakeCounter {
 public:
  std::uint32_t Value() const { return seq_.load(std::memory_order_acquire); }
  void Wake();
  // Waits until the value differs from seen or timeoutMs passed; true when it changed.
  bool WaitChange(std::uint32_t seen, std::uint32_t timeoutMs) const;

 private:
  std::atomic<std::uint32_t> seq_{0};
};

// InterlockedExchange: stores a new value and returns the previous one.
template <class T>
T InterlockedExchange(std::atomic<T>& target, T value) {
  return target.exchange(value, std::memory_order_acq_rel);
}

}  // namespace vx
