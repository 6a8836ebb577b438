#pragma once
// TThread: a worker thread with an Execute loop, a terminate request and a wait for its end.
// Threads are created suspended and run only after Start. A derived class must stop its thread
// (Terminate + WaitFor) in its own destructor, before its members go away.
#include <atomic>
#include <exception>
#include <string>
#include <thread>

namespace vx {

// Names the calling thread as the system's tools show it (at most 15 characters are kept).
void SetCurrentThreadName(const char* name);

class TThread {
 public:
  TThread() = default;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;
  virtual ~TThread();

  void Start();      // runs Execute on a new thread; a second call does nothing
  void Terminate();  // asks Execute to end; returns at once
  bool Terminated() const { return terminated_.load(std::memory_order_acquire); }
  void WaitFor();  // blocks until Execute has returned (at once when never started)
  bool Started() const { return started_; }
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  // The exception that ended Execute, if any (as the framework keeps it for the owner).
  std::exception_ptr FatalException() const { return fatal_; }

 protected:
  virtual void Execute() = 0;
  // Called by Terminate after the flag is set, so that a thread waiting on something of its own
  // can wake up at once. Default: nothing.
  virtual void TerminatedSet() {}

 private:
  void Run();
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  bool started_ = false;
  std::exception_ptr fatal_;
};

}  // namespace vx
