#pragma once
// TUpdateTime: the one-second tick. A worker thread that tells the main window at each whole
// second of the PC's local clock that the clock has advanced (command code 14, argument 1), so
// that the clock display is brought up to date. It runs from the main window's creation to its
// destruction.
//
// The tick does not wake the main window's thread on its own: it is held (PostCommandHeld) and
// rides with the next post to the window, which the calculation thread sends on each of its
// 50-ms ticks while samples arrive. When nothing has carried it after kCarryMs (no samples, no
// measurement), the thread sends it itself; so the clock changes every second in either case.
//
// The thread waits on an absolute real-time timer. A step of the system clock (manual setting,
// time-server correction) cancels the wait and the series re-aligns to the next whole second of
// the new clock instead of firing every missed second at once.
#include <atomic>
#include <cstdint>

#include "platform/uCommandBus.h"
#include "platform/uDateTime.h"
#include "platform/uThread.h"

namespace vx {

class TUpdateTime : public TThread {
 public:
  static constexpr int kTickCode = 14;  // command code posted once per second
  static constexpr int kTickArg = 1;
  static constexpr std::int64_t kWaitLimitMs = 1010;  // a wait this long re-aligns the series
  // How long a held tick waits for another post to carry it before it is sent on its own: two
  // ticks of the calculation thread.
  static constexpr int kCarryMs = 100;

  // target: the window that receives the ticks. postingFlag: the tick is posted only while it is
  // set (it brackets the time in which worker threads may post); null means always.
  TUpdateTime(WindowHandle target, const std::atomic<bool>* postingFlag);
  ~TUpdateTime() override;

  // Aligns the series to the next whole second of the local clock. Called at the start of the
  // thread and by the time-server code after a clock correction; safe from any thread (the next
  // pass of the loop uses whatever due time was stored last).
  void SyncNew();

  // The next due time, UTC milliseconds since 1970, and the same instant in local time.
  std::int64_t NextDueUnixMs() const { return wtl_.load(std::memory_order_acquire); }
  TDateTime NextDueLocal() const { return zeitLatch_.load(std::memory_order_acquire); }
  // Milliseconds of the local clock at the last alignment.
  std::uint16_t AlignMs() const { return msl_.load(std::memory_order_acquire); }
  // Ticks posted so far (for diagnostics and tests).
  std::uint64_t PostedTicks() const { return posted_.load(std::memory_order_acquire); }

  // The whole second that follows nowUnixMs (strictly after it: a now of exactly .000 gives the
  // second after it), as UTC milliseconds since 1970.
  static std::int64_t NextWholeSecond(std::int64_t nowUnixMs);

 protected:
  void Execute() override;
  void TerminatedSet() override;

 private:
  void AlignTo(std::int64_t nowUnixMs);

  const WindowHandle target_;
  const std::atomic<bool>* const postingFlag_;
  // Due times are kept as UTC instants: the local value is only derived from them, so the hour
  // that repeats when daylight-saving time ends cannot make a due time ambiguous.
  std::atomic<std::int64_t> wtl_{0};
  std::atomic<std::uint16_t> msl_{0};
  std::atomic<TDateTime> zeitLatch_{0.0};
  std::atomic<std::uint64_t> posted_{0};
  int wakeFd_ = -1;  // eventfd that ends the wait at once on Terminate
};

}  // namespace vx
