/*
 * Runs a blocking call on a detached thread and lets the caller wait only up to a limit; one
 * mutex-guarded state settles whether the result came in time or late.
 */
#include "audio/uBoundedCall.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/uThread.h"

namespace vx {

namespace {

struct TCallState {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  bool late = false;
  int result = 0;
};

}  // namespace

bool CallWithin(std::function<int()> call, int& result, const char* threadName, std::function<void()> givenUp,
                std::function<void()> lateReturn, std::chrono::milliseconds limit) {
  // The detached thread can outlive this frame, so it holds its own reference to the state and
  // owns the moved-in callbacks.
  auto st = std::make_shared<TCallState>();
  std::thread([st, threadName, call = std::move(call), lateReturn = std::move(lateReturn)] {
    SetCurrentThreadName(threadName);
    const int r = call();
    bool late = false;
    {
      std::lock_guard<std::mutex> g(st->m);
      st->result = r;
      st->done = true;
      late = st->late;
    }
    st->cv.notify_all();
    if (late && lateReturn) lateReturn();
  }).detach();
  std::unique_lock<std::mutex> lk(st->m);
  // The predicate covers a call that finished before the wait began, as well as spurious wakeups.
  if (st->cv.wait_for(lk, limit, [&] { return st->done; })) {
    result = st->result;
    return true;
  }
  // Still under the lock: the call, when it returns, sees itself late only after givenUp.
  st->late = true;
  if (givenUp) givenUp();
  return false;
}

}  // namespace vx
