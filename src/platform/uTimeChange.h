#pragma once
// TTimeChangeWatcher: tells the program that the system clock was set (stepped), like the
// system's time-change message. A thread waits on a timer of the wall clock that is cancelled by
// every step of the clock (timerfd with TFD_TIMER_CANCEL_ON_SET); each cancel runs the handler
// on the thread that created the watcher (the main thread) and arms the timer again.
#include <QObject>

#include <atomic>
#include <functional>
#include <thread>

namespace vx {

class TTimeChangeWatcher : public QObject {
 public:
  explicit TTimeChangeWatcher(std::function<void()> onChange);
  ~TTimeChangeWatcher() override;
  TTimeChangeWatcher(const TTimeChangeWatcher&) = delete;
  TTimeChangeWatcher& operator=(const TTimeChangeWatcher&) = delete;

  // Steps of the clock seen so far.
  int Changes() const { return changes_.load(); }
  bool Running() const { return running_.load(); }

 private:
  void Run();
  void RunLoop();

  std::function<void()> onChange_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::atomic<int> changes_{0};
  int wakeFd_ = -1;  // an eventfd that ends the thread's wait
  std::thread thread_;
};

}  // namespace vx
