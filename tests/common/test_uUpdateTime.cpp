// The one-second tick: alignment to whole seconds, posting of code 14 only while the posting
// flag is set, and a prompt end on a stop request.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "common/uUpdateTime.h"
#include "platform/uCommandBus.h"
#include "platform/uDateTime.h"
#include "support/EventCounter.h"

using namespace vx;

namespace {

struct Tick {
  unsigned msg;
  std::intptr_t code, arg;
  std::int64_t receivedUnixMs;
};

// A registered window that records every message it receives.
class TickWindow {
 public:
  TickWindow() {
    handle = RegisterWindow(&object, [this](unsigned msg, std::intptr_t w, std::intptr_t l) {
      ticks.push_back({msg, w, l, UtcNowMs()});
    });
  }
  ~TickWindow() { UnregisterWindow(handle); }
  // Handles posted messages until pred holds or limitMs passed; returns whether pred held.
  bool PumpUntil(const std::function<bool()>& pred, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
      if (t.elapsed() > limitMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
  }
  QObject object;
  WindowHandle handle = 0;
  std::vector<Tick> ticks;
};

}  // namespace

TEST(UpdateTime, NextWholeSecondLiesStrictlyAfterNow) {
  const std::int64_t noon = DateTimeToUnixMs(EncodeDateTime(2026, 12, 12, 12, 0, 0, 0));
  struct {
    std::int64_t now, due;
  } cases[] = {
      {noon + 300, noon + 1000},  // started at 12:00:00.300: first tick at 12:00:01.000
      {noon, noon + 1000},        // exactly on a second: the following one
      {noon + 999, noon + 1000},
      {noon + 1, noon + 1000},
      {-1, 0},  // before 1970 the millisecond part still counts forwards
  };
  for (auto c : cases) EXPECT_EQ(TUpdateTime::NextWholeSecond(c.now), c.due) << c.now;
}

TEST(UpdateTime, SyncNewAlignsToTheNextWholeSecondOfTheLocalClock) {
  TUpdateTime t(0, nullptr);
  const std::int64_t before = UtcNowMs();
  t.SyncNew();
  const std::int64_t after = UtcNowMs();
  const std::int64_t due = t.NextDueUnixMs();
  EXPECT_EQ(due % 1000, 0);
  EXPECT_GT(due, before);
  EXPECT_LE(due, after + 1000);
  EXPECT_LT(t.AlignMs(), 1000);
  // The local due time is the same instant, on a whole second of the local clock.
  EXPECT_EQ(DateTimeToUnixMs(t.NextDueLocal()), DateTimeToUnixMs(UtcToLocal(UnixMsToDateTime(due))));
  int h, m, s, ms;
  DecodeTime(t.NextDueLocal(), h, m, s, ms);
  EXPECT_EQ(ms, 0);
}

TEST(UpdateTime, PostsCode14AtWholeSecondsWhileThePostingFlagIsSet) {
  TickWindow w;
  std::atomic<bool> posting{true};
  const std::int64_t start = UtcNowMs();
  auto t = std::make_unique<TUpdateTime>(w.handle, &posting);
  t->Start();
  ASSERT_TRUE(w.PumpUntil([&] { return w.ticks.size() >= 3; }, 8000));
  t->Terminate();
  t->WaitFor();
  w.PumpFor(50);
  for (const Tick& k : w.ticks) {
    EXPECT_EQ(k.msg, WM_VX_COMMAND);
    EXPECT_EQ(k.code, 14);
    EXPECT_EQ(k.arg, 1);
  }
  // A tick is never early: the first one arrives at or after the whole second following the start.
  EXPECT_GE(w.ticks.front().receivedUnixMs, TUpdateTime::NextWholeSecond(start));
  // The third tick needs at least two further seconds of the series.
  EXPECT_GE(w.ticks[2].receivedUnixMs, TUpdateTime::NextWholeSecond(start) + 2000);
  EXPECT_EQ(t->PostedTicks(), w.ticks.size());
  EXPECT_EQ(t->NextDueUnixMs() % 1000, 0);
}

using vx::test::EventCounter;

// While another thread posts to the window (as the calculation thread does on each of its ticks),
// the tick wakes nobody itself: it arrives in front of such a post, in its event. Once nothing
// posts, it comes on its own, soon after its second.
TEST(UpdateTime, TheTickRidesWithTheWindowsOtherPostsAndComesAloneWhenNoneFollow) {
  TickWindow w;
  EventCounter counter;
  QCoreApplication::instance()->installEventFilter(&counter);
  std::atomic<bool> posting{true}, carrying{true};
  std::atomic<int> carriers{0};
  std::thread carrier([&] {
    while (carrying) {
      if (PostCommand(w.handle, 16, 2)) ++carriers;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  auto t = std::make_unique<TUpdateTime>(w.handle, &posting);
  t->Start();
  auto clockTicks = [&w] {
    return std::count_if(w.ticks.begin(), w.ticks.end(), [](const Tick& k) { return k.code == 14; });
  };
  const bool two = w.PumpUntil([&] { return clockTicks() >= 2; }, 5000);
  carrying = false;
  carrier.join();
  w.PumpFor(50);
  ASSERT_TRUE(two);
  // A machine that holds the posting thread back for longer than the tick waits for a carrier
  // lets one tick come on its own (seen under ThreadSanitizer); more than one is a fault.
  EXPECT_LE(counter.events, carriers.load() + 1);
  EXPECT_GE(counter.events, carriers.load());
  for (std::size_t i = 0; i < w.ticks.size(); ++i) {
    if (w.ticks[i].code != 14) continue;
    ASSERT_LT(i + 1, w.ticks.size());
    EXPECT_EQ(w.ticks[i + 1].code, 16) << "the tick rides in front of a post";
  }

  // Nothing posts any more: the next tick comes on its own, well before the second after it.
  w.ticks.clear();
  ASSERT_TRUE(w.PumpUntil([&] { return clockTicks() >= 1; }, 3000));
  EXPECT_LT(w.ticks.front().receivedUnixMs % 1000, 500);
  t->Terminate();
  t->WaitFor();
  QCoreApplication::instance()->removeEventFilter(&counter);
}

TEST(UpdateTime, KeepsRunningWithoutPostingWhileTheFlagIsClear) {
  TickWindow w;
  std::atomic<bool> posting{false};
  TUpdateTime t(w.handle, &posting);
  t.Start();
  // Wait until the series has advanced by two seconds: the timer runs, nothing is posted.
  ASSERT_TRUE(w.PumpUntil([&] { return t.NextDueUnixMs() != 0; }, 2000));
  const std::int64_t firstDue = t.NextDueUnixMs();
  ASSERT_NE(firstDue, 0);
  ASSERT_TRUE(w.PumpUntil([&] { return t.NextDueUnixMs() >= firstDue + 2000; }, 8000));
  EXPECT_TRUE(w.ticks.empty());
  EXPECT_EQ(t.PostedTicks(), 0u);

  posting = true;
  EXPECT_TRUE(w.PumpUntil([&] { return !w.ticks.empty(); }, 5000));
}

TEST(UpdateTime, StopRequestEndsTheWaitAtOnce) {
  TickWindow w;
  std::atomic<bool> posting{true};
  TUpdateTime t(w.handle, &posting);
  t.Start();
  ASSERT_TRUE(w.PumpUntil([&] { return !w.ticks.empty(); }, 5000));
  // Just after a tick the next one is about a second away; the stop must not wait for it.
  QElapsedTimer e;
  e.start();
  t.Terminate();
  t.WaitFor();
  EXPECT_LT(e.elapsed(), 500);
  EXPECT_TRUE(t.Finished());
  EXPECT_FALSE(t.FatalException());
}

TEST(UpdateTime, TicksToAClosedWindowAreDropped) {
  auto w = std::make_unique<TickWindow>();
  const WindowHandle gone = w->handle;
  w.reset();
  std::atomic<bool> posting{true};
  TUpdateTime t(gone, &posting);
  t.Start();
  TickWindow pump;  // only to handle events while waiting
  ASSERT_TRUE(pump.PumpUntil([&] { return t.NextDueUnixMs() != 0; }, 2000));
  const std::int64_t firstDue = t.NextDueUnixMs();
  pump.PumpUntil([&] { return t.NextDueUnixMs() >= firstDue + 1000; }, 5000);
  EXPECT_GE(t.NextDueUnixMs(), firstDue + 1000);
  EXPECT_EQ(t.PostedTicks(), 0u);
  EXPECT_FALSE(t.FatalException());
}
