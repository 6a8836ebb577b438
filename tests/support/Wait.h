#pragma once
// Waiting in a test for something another thread or process brings about.
#include <chrono>
#include <functional>
#include <thread>

namespace vxtest {

// Waits until cond holds, at most timeoutMs; true when it held.
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vxtest
