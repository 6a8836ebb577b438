// Contracts of the platform basics: rounding, checked integers, date values, threads, events,
// the waitable timer and the command bus (with its held commands).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/uCommandBus.h"
#include "platform/uDateTime.h"
#include "platform/uRound.h"
#include "platform/uSync.h"
#include "platform/uThread.h"
#include "platform/uWaitableTimer.h"
#include "support/EventCounter.h"

using namespace vx;

TEST(Round, TiesGoToTheEvenNeighbour) {
  struct {
    double in;
    std::int64_t out;
  } cases[] = {
      {2.5, 2},    {-27.5, -28}, {34.5, 34},
      {3.5, 4},    {-0.5, 0},    {0.5, 0},
      {1.4999, 1}, {-1.6, -2},   {1e15 + 0.5, 1000000000000000},
  };
  for (auto c : cases) EXPECT_EQ(Round(c.in), c.out) << c.in;
  EXPECT_THROW(Round(1e300), ERangeError);
  EXPECT_THROW(Round(std::nan("")), ERangeError);
  EXPECT_THROW(Round32(3e9), ERangeError);
}

TEST(CheckedIntegers, OverflowRaisesInsteadOfWrapping) {
  EXPECT_EQ(CheckedAdd<std::int32_t>(2, 3), 5);
  EXPECT_THROW(CheckedAdd<std::int32_t>(2147483647, 1), ERangeError);
  EXPECT_THROW(CheckedMul<std::int32_t>(65536, 65536), ERangeError);
  EXPECT_THROW(CheckedCast<std::int32_t>(std::int64_t{1} << 40), ERangeError);
  EXPECT_EQ(CheckedCast<std::int32_t>(std::int64_t{-5}), -5);
  EXPECT_THROW(CheckIndex(5, 5), ERangeError);
  EXPECT_THROW(CheckIndex(-1, 5), ERangeError);
  EXPECT_NO_THROW(CheckIndex(4, 5));
}

TEST(DateTime, KnownDaysAndRoundTrips) {
  EXPECT_DOUBLE_EQ(EncodeDate(2022, 7, 1), 44743.0);
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDate(1970, 1, 1), 25569.0);
  EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 12, 0, 0, 0), 36526.5);
  EXPECT_THROW(EncodeDate(2023, 2, 29), ERangeError);
  int y, m, d, h, n, s, z;
  DecodeDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 59, 999), y, m, d, h, n, s, z);
  EXPECT_EQ(std::vector<int>({y, m, d, h, n, s, z}), std::vector<int>({2024, 2, 29, 23, 59, 59, 999}));
  EXPECT_EQ(DateTimeToUnixMs(UnixMsToDateTime(1700000000123)), 1700000000123);
  EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 12)), 7);  // a Saturday
  // Times read from damaged files: no date raises a range error instead of converting garbage.
  for (double bad :
       {std::nan(""), -1e300, 1e300, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
    EXPECT_THROW(DateTimeToMs(bad), ERangeError) << bad;
  EXPECT_EQ(DateTimeToMs(-1.25), -86400000LL + 21600000LL);  // 1899-12-29 06:00
}

TEST(DateTime, LocalAndUtcFollowTheTimeZoneRule) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  // Winter: UTC+1, summer: UTC+2.
  EXPECT_NEAR(UtcToLocal(EncodeDateTime(2026, 1, 15, 12, 0, 0, 0)), EncodeDateTime(2026, 1, 15, 13, 0, 0, 0), 1e-9);
  EXPECT_NEAR(UtcToLocal(EncodeDateTime(2026, 7, 15, 12, 0, 0, 0)), EncodeDateTime(2026, 7, 15, 14, 0, 0, 0), 1e-9);
  EXPECT_NEAR(LocalToUtc(EncodeDateTime(2026, 7, 15, 14, 0, 0, 0)), EncodeDateTime(2026, 7, 15, 12, 0, 0, 0), 1e-9);
  unsetenv("TZ");
  tzset();
}

// Now keeps the zone's offset for an hour on each thread: a change of the process's zone (TZ and
// tzset) still shows at once, also between zones of the same daylight-saving rule but another
// offset, and in zones whose offset is not a whole number of hours.
TEST(DateTime, NowFollowsAChangeOfTheZoneAtOnce) {
  for (const char* zone : {"Europe/Berlin", "America/St_Johns", "Asia/Kathmandu", "UTC", "Europe/Berlin"}) {
    setenv("TZ", zone, 1);
    tzset();
    const TDateTime utc = NowUtc();
    const TDateTime local = Now();
    EXPECT_NEAR(local, UtcToLocal(utc), 2 * kOneSecond) << zone;
  }
  unsetenv("TZ");
  tzset();
}

namespace {
class CountingThread : public TThread {
 public:
  ~CountingThread() override {
    Terminate();
    WaitFor();
  }
  std::atomic<int> loops{0};
  TEvent wake;

 protected:
  void Execute() override {
    while (!Terminated()) {
      loops++;
      wake.WaitFor(1000);
    }
  }
  void TerminatedSet() override { wake.SetEvent(); }
};
}  // namespace

TEST(Thread, RunsOnlyAfterStartAndEndsOnTerminate) {
  CountingThread t;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(t.loops.load(), 0);
  t.Start();
  while (t.loops.load() == 0) std::this_thread::yield();
  t.Terminate();
  t.WaitFor();
  EXPECT_TRUE(t.Finished());
}

TEST(Event, AutoResetReleasesOneWaitAndTimesOut) {
  TEvent e;
  EXPECT_EQ(e.WaitFor(10), TWaitResult::wrTimeout);
  e.SetEvent();
  EXPECT_EQ(e.WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(e.WaitFor(0), TWaitResult::wrTimeout);
  TEvent manual(true);
  manual.SetEvent();
  EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled);
}

TEST(WaitableTimer, FirstExpiryAtTheNextWholeSecondOfTheCorrectedClock) {
  for (std::int64_t offset : {0LL, 250LL, -1730LL}) {
    const std::int64_t now = UtcNowMs();
    const std::int64_t due = TWaitableTimer::NextWholeSecondOfCorrectedClock(now, offset);
    EXPECT_GT(due, now);
    EXPECT_LE(due - now, 1000);
    EXPECT_EQ((due + offset) % 1000, 0);
    TWaitableTimer t;
    ASSERT_TRUE(t.SetAbsolute(due, 25));
    ASSERT_EQ(t.Wait(2000), TTimerWait::Expired);
    const std::int64_t woke = UtcNowMs();
    EXPECT_GE(woke, due);
    EXPECT_LT(woke - due, 500);  // generous: scheduling on a loaded two-core machine
    // Then periodic: the next expiry follows.
    EXPECT_EQ(t.Wait(1000), TTimerWait::Expired);
  }
}

TEST(WaitableTimer, WaitTimesOutWhenNotDue) {
  TWaitableTimer t;
  ASSERT_TRUE(t.SetRelative(5000, 0));
  EXPECT_EQ(t.Wait(20), TTimerWait::Timeout);
}

// A periodic thread's timer sleeps in its read (WaitNext) yet still answers a wait of 0 at once,
// as a thread that slept elsewhere uses it to skip the expiries it missed.
TEST(WaitableTimer, BlockingTimerWaitsForEachExpiryAndStillPollsWithoutWaiting) {
  TWaitableTimer t(false, true);
  EXPECT_EQ(t.WaitNext(), TTimerWait::Timeout);  // not set: no endless sleep
  ASSERT_TRUE(t.SetRelative(30, 30));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(t.WaitNext(), TTimerWait::Expired);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(89));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(t.Wait(0), TTimerWait::Expired);  // the expiries missed meanwhile, in one
  EXPECT_GE(t.LastExpiryCount(), 2u);
  ASSERT_TRUE(t.SetRelative(5000, 5000));
  EXPECT_EQ(t.Wait(0), TTimerWait::Timeout);
  EXPECT_EQ(t.Wait(20), TTimerWait::Timeout);
}

TEST(CommandBus, PostsFromSeveralThreadsArriveInOrderPerSender) {
  QObject window;
  std::vector<std::pair<int, std::intptr_t>> got;
  const WindowHandle h = RegisterWindow(&window, [&](unsigned msg, std::intptr_t w, std::intptr_t l) {
    ASSERT_EQ(msg, WM_VX_COMMAND);
    got.emplace_back(static_cast<int>(w), l);
  });
  constexpr int kThreads = 4, kPosts = 500;
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([=] {
      for (int i = 0; i < kPosts; ++i) ASSERT_TRUE(PostCommand(h, t, i));
    });
  for (auto& t : ts) t.join();
  QElapsedTimer el;
  el.start();
  while (got.size() < kThreads * kPosts && el.elapsed() < 5000) QCoreApplication::processEvents();
  ASSERT_EQ(got.size(), static_cast<size_t>(kThreads * kPosts));
  std::vector<std::intptr_t> last(kThreads, -1);
  for (auto [sender, seq] : got) {
    EXPECT_EQ(seq, last[sender] + 1);
    last[sender] = seq;
  }
  UnregisterWindow(h);
}

TEST(CommandBus, PostToAClosedWindowIsDropped) {
  int calls = 0;
  auto* window = new QObject;
  const WindowHandle h = RegisterWindow(window, [&](unsigned, std::intptr_t, std::intptr_t) { ++calls; });
  ASSERT_TRUE(PostCommand(h, 1, 0));  // queued while open
  delete window;                      // closed before the queue is served
  EXPECT_FALSE(PostCommand(h, 2, 0));
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
  UnregisterWindow(h);
  EXPECT_FALSE(PostCommand(h, 3, 0));
}

// A held command wakes nobody: it reaches the window in front of the next post to it, once, with
// the newest argument of its code; on its own it leaves only once it is old enough; a closed
// window's held commands are dropped.
TEST(CommandBus, HeldCommandsRideWithTheNextPostOrLeaveWhenOldEnough) {
  auto* window = new QObject;
  std::vector<std::pair<int, std::intptr_t>> got;
  const WindowHandle h = RegisterWindow(window, [&](unsigned msg, std::intptr_t w, std::intptr_t l) {
    ASSERT_EQ(msg, WM_VX_COMMAND);
    got.emplace_back(static_cast<int>(w), l);
  });
  using Got = std::vector<std::pair<int, std::intptr_t>>;

  ASSERT_TRUE(PostCommandHeld(h, 45, 1));
  ASSERT_TRUE(PostCommandHeld(h, 48, 0));
  ASSERT_TRUE(PostCommandHeld(h, 45, 2));  // takes the place of the first one
  QCoreApplication::processEvents();
  EXPECT_TRUE(got.empty());
  ASSERT_TRUE(PostCommand(h, 16, 2));
  QCoreApplication::processEvents();
  EXPECT_EQ(got, (Got{{45, 2}, {48, 0}, {16, 2}}));

  got.clear();
  ASSERT_TRUE(PostCommandHeld(h, 45, 3));
  ReleaseHeldCommands(60000);  // not that old yet
  QCoreApplication::processEvents();
  EXPECT_TRUE(got.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ReleaseHeldCommands(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(got, (Got{{45, 3}}));

  // a post from another thread carries what this one held, in front of its own
  got.clear();
  ASSERT_TRUE(PostCommandHeld(h, 45, 4));
  std::thread([h] { EXPECT_TRUE(PostCommand(h, 16, 2)); }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(got, (Got{{45, 4}, {16, 2}}));

  got.clear();
  ASSERT_TRUE(PostCommandHeld(h, 45, 5));
  delete window;
  UnregisterWindow(h);
  EXPECT_FALSE(PostCommandHeld(h, 45, 6));
  ReleaseHeldCommands(0);
  QCoreApplication::processEvents();
  EXPECT_TRUE(got.empty());
}

using vx::test::EventCounter;

// What a thread posts while a batch is open on it (held commands it carries or releases too)
// waits for the batch's end and then arrives in its order, in one event while it fits one.
TEST(CommandBus, PostsOfABatchArriveTogetherWhenItEnds) {
  QObject window;
  std::vector<std::pair<int, std::intptr_t>> got;
  const WindowHandle h = RegisterWindow(
      &window, [&](unsigned, std::intptr_t w, std::intptr_t l) { got.emplace_back(static_cast<int>(w), l); });
  using Got = std::vector<std::pair<int, std::intptr_t>>;
  EventCounter counter;
  QCoreApplication::instance()->installEventFilter(&counter);

  std::atomic<int> step{0};
  std::thread worker([&] {
    TPostBatch batch;
    EXPECT_TRUE(PostCommand(h, 47, 1));
    EXPECT_TRUE(PostCommandHeld(h, 45, 15));
    EXPECT_TRUE(PostCommand(h, 16, 2));  // carries 45
    EXPECT_TRUE(PostCommandHeld(h, 48, 0));
    {
      TPostBatch inner;                    // a batch inside a batch ends with the outer one
      EXPECT_TRUE(PostCommand(h, 49, 3));  // carries 48
    }
    EXPECT_TRUE(PostCommandHeld(h, 46, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ReleaseHeldCommands(1);  // 46
    step = 1;
    while (step != 2) std::this_thread::yield();
  });
  while (step != 1) std::this_thread::yield();
  QCoreApplication::processEvents();
  EXPECT_TRUE(got.empty());
  step = 2;
  worker.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(got, (Got{{47, 1}, {45, 15}, {16, 2}, {48, 0}, {49, 3}, {46, 0}}));
  EXPECT_EQ(counter.events, 1);

  // More than one event holds: all of them still arrive, in order.
  got.clear();
  std::thread([h] {
    TPostBatch batch;
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(PostCommand(h, 100 + i, i));
  }).join();
  QCoreApplication::processEvents();
  ASSERT_EQ(got.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(got[i], (std::pair<int, std::intptr_t>{100 + i, i}));

  QCoreApplication::instance()->removeEventFilter(&counter);
  UnregisterWindow(h);
}
