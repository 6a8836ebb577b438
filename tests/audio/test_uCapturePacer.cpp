// The pace of a capture: a device that paces itself (with the bursts and the clock error a real
// device shows) is never held; one that delivers faster than real time is held to the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio/uCapturePacer.h"

using namespace vx;

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr int kBlock = 2048;

// Runs a device that delivers one block every blockSeconds (after a first burst of burstBlocks
// at once) for seconds; the loop waits what the pacer asks. Returns the total wait asked and
// the frames read.
struct PacedRun {
  double waited = 0;
  double frames = 0;
};
PacedRun Simulate(double blockSeconds, int burstBlocks, double seconds, double slack) {
  TCapturePacer pacer(kRate, slack);
  double now = 100.0;
  pacer.Start(now);
  PacedRun r;
  int burst = burstBlocks;
  while (now < 100.0 + seconds) {
    if (burst > 0)
      --burst;
    else
      now += blockSeconds;
    const double wait = pacer.Read(kBlock, now);
    EXPECT_GE(wait, 0.0);
    r.waited += wait;
    now += wait;
    r.frames += kBlock;
  }
  return r;
}

}  // namespace

TEST(CapturePacer, PacingDevicesAreNeverHeldAndFastOnesFollowTheClock) {
  const double block = static_cast<double>(kBlock) / kRate;
  struct Case {
    const char* what;
    double blockSeconds;
    int burstBlocks;
    double slack;
    bool held;
  } cases[] = {
      {"exact clock", block, 0, 0, false},
      {"clock 100 ppm fast, an hour", block / 1.0001, 0, 0, false},
      {"clock 100 ppm slow", block * 1.0001, 0, 0, false},
      {"buffer of four blocks at the start", block, 4, 0, false},
      {"buffer of ten blocks, slack of half a second", block, 10, 0.5, false},
      {"no pace at all", 0.0, 0, 0, true},
      {"no pace at all, slack of half a second", 0.0, 0, 0.5, true},
      {"ten times real time", block / 10, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double seconds = c.held ? 60.0 : 3600.0;
    const PacedRun r = Simulate(c.blockSeconds, c.burstBlocks, seconds, c.slack);
    if (!c.held) {
      EXPECT_EQ(r.waited, 0.0);
    } else {
      // Real time within the slack and the drift allowance.
      const double delivered = r.frames / kRate;
      EXPECT_GT(r.waited, 0.0);
      EXPECT_NEAR(delivered, seconds,
                  std::max(c.slack, TCapturePacer::kSlackSeconds) + TCapturePacer::kDriftAllowance * seconds + block);
    }
  }
}

TEST(CapturePacer, AStallEarnsNoCreditBeyondTheSlack) {
  // A device that stops pacing after the capture fell behind by five seconds delivers at once
  // no more than the slack ahead of the clock, not the five seconds it lost.
  TCapturePacer pacer(kRate);
  pacer.Start(0.0);
  EXPECT_EQ(pacer.Read(kRate, 6.0), 0.0);  // one second of frames after six seconds
  double now = 6.0, waited = 0.0;
  std::int64_t frames = 0;
  while (now < 8.0) {
    const double wait = pacer.Read(kBlock, now);
    frames += kBlock;
    waited += wait;
    now += wait;
  }
  EXPECT_GT(waited, 1.0);
  EXPECT_NEAR(static_cast<double>(frames) / kRate, 2.0, TCapturePacer::kSlackSeconds * 2 + 0.05);
}

TEST(CapturePacer, AStreamWithCreditTakesABacklogUpToCreditAndSlackAndNoMore) {
  // A stream that falls behind by `late` seconds and then delivers at once, in 10-ms packets: the
  // packets read as no lead while they make up the lateness (up to the credit) and the slack (and
  // the drift allowed so far, 20 ms after ten seconds). A capture device's pacer (no credit)
  // credits no more lateness than its slack.
  struct Case {
    double credit, late;
    double taken;  // seconds of packets at once before the first one ahead of the clock
  } cases[] = {
      {2.0, 0.6, 0.6 + 0.25},  {2.0, 2.0, 2.0 + 0.25},
      {2.0, 4.0, 2.0 + 0.25},  {2.0, 30.0, 2.0 + 0.25},  // a long stall earns no more
      {0.0, 0.6, 0.25 + 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "credit " << c.credit << ", late " << c.late);
    TCapturePacer pacer(kRate, TCapturePacer::kSlackSeconds, c.credit, 0.5);
    double now = 1000.0;
    pacer.Start(now);
    // Ten steady seconds, then nothing for `late` seconds, then packets at once.
    for (int i = 0; i < 1000; ++i) {
      now += 0.01;
      ASSERT_EQ(pacer.Read(480, now), 0.0);
    }
    now += c.late;
    double taken = 0;
    while (taken < 40.0 && pacer.Read(480, now) == 0.0) taken += 0.01;
    EXPECT_NEAR(taken, c.taken + 0.02, 0.015);
  }
  // The drift allowance stops at its bound: after ten hours of an exact clock, the packets at once
  // after a stall still meet the clock after the credit, the slack and that bound.
  TCapturePacer pacer(kRate, TCapturePacer::kSlackSeconds, 2.0, 0.5);
  double now = 0.0;
  pacer.Start(now);
  for (int i = 0; i < 36000; ++i) {
    now += 1.0;
    ASSERT_EQ(pacer.Read(48000, now), 0.0);
  }
  now += 10.0;
  double taken = 0;
  while (taken < 40.0 && pacer.Read(480, now) == 0.0) taken += 0.01;
  EXPECT_NEAR(taken, 2.0 + 0.25 + 0.5, 0.015);
}

// A device held to the clock that buffered what it captured while its reader was away (a sound
// server behind a plugin): after `late` seconds without reads the backlog arrives in blocks, at
// once or in bursts of `burst` blocks 20 ms apart. Up to the credit and the slack it is taken;
// the rest is overdue, dropped in one piece, and the capture is in step again: afterwards the
// blocks of a steady device are neither held nor dropped. A device faster than real time that
// never fell behind has nothing overdue: it is held.
TEST(CapturePacer, ABacklogBeyondTheCreditIsOverdueInOnePieceAndNoMore) {
  struct Case {
    double late;
    int burst;  // blocks per burst (0: all at once)
  } cases[] = {{1.5, 0}, {3.0, 0}, {3.0, 8}, {6.0, 0}, {6.0, 3}};
  const double blockSeconds = static_cast<double>(kBlock) / kRate;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "late " << c.late << " s, bursts of " << c.burst);
    TCapturePacer pacer(kRate, TCapturePacer::kSlackSeconds, kBacklogCreditSeconds, kBacklogMaxDriftSeconds);
    double now = 500.0;
    pacer.Start(now);
    std::int64_t overdue = 0;
    for (int i = 0; i < 100; ++i) {
      now += blockSeconds;
      ASSERT_EQ(pacer.Take(kBlock, now, overdue), 0.0);
      ASSERT_EQ(overdue, 0);
    }
    now += c.late;
    // The backlog, then ten steady seconds; the pieces dropped (runs of blocks with frames
    // overdue).
    const int backlog = static_cast<int>(std::lround(c.late / blockSeconds));
    std::int64_t dropped = 0;
    int pieces = 0;
    bool inPiece = false;
    for (int i = 0; i < backlog + 235; ++i) {
      if (i >= backlog)
        now += blockSeconds;
      else if (c.burst > 0 && i % c.burst == 0)
        now += 0.02;
      const double wait = pacer.Take(kBlock, now, overdue);
      EXPECT_EQ(wait, 0.0) << "block " << i;
      dropped += overdue;
      if (overdue > 0 && !inPiece) ++pieces;
      inPiece = overdue > 0;
      if (i >= backlog + 20) {
        EXPECT_EQ(overdue, 0) << "block " << i;
      }
    }
    // Overdue: the lateness beyond the credit and the slack, and the margin below the
    // slack that the drop goes to; less what the bursts took of the clock (that came in real
    // time).
    const double bursts = c.burst > 0 ? std::ceil(static_cast<double>(backlog) / c.burst) * 0.02 : 0.0;
    const double expected = std::max(0.0, c.late - kBacklogCreditSeconds - TCapturePacer::kSlackSeconds +
                                              TCapturePacer::kBacklogEndSeconds - bursts);
    EXPECT_NEAR(static_cast<double>(dropped) / kRate, expected, 0.1);  // within about two blocks
    EXPECT_EQ(pieces, expected > 0 ? 1 : 0);
  }
  // Faster than real time from the start: held, nothing overdue.
  TCapturePacer pacer(kRate, TCapturePacer::kSlackSeconds, kBacklogCreditSeconds, kBacklogMaxDriftSeconds);
  pacer.Start(0.0);
  std::int64_t overdue = 0;
  double waited = 0;
  for (int i = 0; i < 100; ++i) {
    waited += pacer.Take(kBlock, 0.001 * i, overdue);
    EXPECT_EQ(overdue, 0);
  }
  EXPECT_GT(waited, 1.0);
}
