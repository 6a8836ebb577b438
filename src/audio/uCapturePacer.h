#pragma once
// Holds a capture to the sample clock when its device delivers faster than real time. Some
// capture devices (ALSA's "null" among them) return every read at once, so that a capture loop
// without a pace would read millions of frames a second and burn a core; a device that paces
// itself is never held back.
//
// The pacer compares the frames read with the time elapsed on a monotonic clock. It lets the
// frames run ahead of the clock by a fixed slack (a device's buffer delivered in one go) plus a
// drift allowance far above any real sample clock's error, and asks for a wait only beyond that.
// Frames that fall behind the clock (an overrun, a slow device) earn no credit past the slack,
// so that a device that stops pacing later is held at once, not after it has caught up.
//
// A stream that cannot be held (a sound server's packets) uses the pacer to tell a backlog: audio
// that arrived late and then all at once. Such a stream is given a credit: the lateness that a
// later burst may make up before it counts as ahead of the clock, so that a backlog of up to
// credit + slack seconds reads as no lead at all. Its drift allowance may be bounded, so that the
// largest backlog taken does not grow with the hours a capture runs.
//
// A device that can be held but buffers what it captured while its reader was away (a sound
// server behind an ALSA plugin) delivers such a backlog too. Read with Take, the frames of a
// backlog beyond the credit are told apart from frames faster than real time: frames ahead of
// the clock that make up lateness the pacer forgot (beyond its credit) are overdue, old sound of
// the time the credit no longer covers. The caller drops them, the loss noted, instead of
// waiting for them: held, they would keep the capture behind real time for good.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vx {

// The lateness a backlog may make up and still be taken whole: a backlog -- audio that reaches
// the reader late and then at once, because the server, its source or this reader stalled -- of
// up to this (plus the pacer's slack) loses nothing, and the hiccups of a busy machine or server
// last well under that. A longer backlog is audio of a stall that the measurement has already
// counted as a gap in its input (after a second without samples); measured now it would be placed
// seconds from where it belongs, so the part beyond is dropped and the loss noted as a break.
inline constexpr double kBacklogCreditSeconds = 2.0;
// The drift allowance of a backlog's pacer stops here, so that the largest backlog taken stays
// near the credit however long the capture runs (a source clock 100 ppm fast reaches it after
// about two hours and costs one drop).
inline constexpr double kBacklogMaxDriftSeconds = 0.5;

// Seconds on the monotonic clock, the time base the pacer is fed with.
inline double MonotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class TCapturePacer {
 public:
  static constexpr double kSlackSeconds = 0.25;     // about six capture blocks
  static constexpr double kDriftAllowance = 0.002;  // 2000 ppm
  // A backlog beyond the credit is dropped down to this much below the slack.
  static constexpr double kBacklogEndSeconds = 0.1;

  // slack: seconds the frames may run ahead of the clock (at least kSlackSeconds). credit: seconds
  // the frames may fall behind the clock and still make up later (at least the slack). maxDrift:
  // the largest drift allowance in seconds (none by default: it grows with the time elapsed).
  explicit TCapturePacer(std::uint32_t rate, double slack = kSlackSeconds, double credit = 0.0,
                         double maxDrift = std::numeric_limits<double>::infinity())
      : rate_(rate),
        slack_(slack > kSlackSeconds ? slack : kSlackSeconds),
        credit_(credit > slack_ ? credit : slack_),
        maxDrift_(maxDrift) {}
  double Slack() const { return slack_; }
  double Credit() const { return credit_; }

  // Starts the count at the time now (seconds on a monotonic clock).
  void Start(double now) {
    base_ = now;
    frames_ = 0;
    owed_ = 0;
    dropping_ = false;
  }

  // Counts frames just read at the time now; returns the seconds to wait before the next read
  // (0 when the device is not ahead of the clock).
  double Read(std::int64_t frames, double now) {
    std::int64_t overdue = 0;
    return Count(frames, now, false, overdue);
  }
  // The same, and the frames at the start of those read that are overdue (a backlog beyond the
  // credit): they count as frames of the time past, not as a lead; the caller drops them. The
  // wait returned is for frames faster than real time only.
  double Take(std::int64_t frames, double now, std::int64_t& overdue) { return Count(frames, now, true, overdue); }

 private:
  double Count(std::int64_t frames, double now, bool dropOverdue, std::int64_t& overdue) {
    overdue = 0;
    frames_ += frames;
    const double expected = static_cast<double>(frames_) / rate_;
    double elapsed = now - base_;
    if (elapsed - expected > credit_) {
      owed_ += elapsed - expected - credit_;
      base_ += elapsed - expected - credit_;
      elapsed = now - base_;
    }
    double ahead = expected - elapsed;
    const double allowed = slack_ + std::min(kDriftAllowance * elapsed, maxDrift_);
    // Frames that lead the clock by more than the slack after lateness was forgotten begin a
    // backlog beyond the credit. It is dropped down to a little below the slack, and on as long
    // as the frames read lead that mark by half a read or more (a backlog comes faster than real
    // time, at once or in bursts): one loss, however it arrives. Frames that come in real time
    // end it, and nothing is owed any more.
    if (dropOverdue && owed_ > 0 && (dropping_ || ahead > allowed)) {
      const double mark = allowed - kBacklogEndSeconds;
      const double lead = ahead - mark;
      if (lead > 0 && (!dropping_ || lead >= 0.5 * static_cast<double>(frames) / rate_)) {
        overdue = std::min<std::int64_t>(frames, static_cast<std::int64_t>(std::ceil(std::min(lead, owed_) * rate_)));
        // The frames dropped count as frames of the time past.
        const double seconds = static_cast<double>(overdue) / rate_;
        owed_ = std::max(0.0, owed_ - seconds);
        base_ -= seconds;
        elapsed = now - base_;
        ahead = expected - elapsed;
        dropping_ = owed_ > 0;
      } else {
        dropping_ = false;
        owed_ = 0;
      }
    }
    return ahead > allowed ? ahead - allowed : 0.0;
  }

  std::uint32_t rate_;
  double slack_;
  double credit_;
  double maxDrift_;
  double base_ = 0;
  std::int64_t frames_ = 0;
  double owed_ = 0;        // lateness beyond the credit, forgotten by moving the clock's base on
  bool dropping_ = false;  // a backlog beyond the credit is being dropped
};

}  // namespace vx
