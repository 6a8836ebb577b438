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
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

namespace vx {

// Seconds on the monotonic clock, the time base the pacer is fed with.
inline double MonotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class TCapturePacer {
 public:
  static constexpr double kSlackSeconds = 0.25;     // about six capture blocks
  static constexpr double kDriftAllowance = 0.002;  // 2000 ppm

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
  }

  // Counts frames just read at the time now; returns the seconds to wait before the next read
  // (0 when the device is not ahead of the clock).
  double Read(std::int64_t frames, double now) {
    frames_ += frames;
    const double expected = static_cast<double>(frames_) / rate_;
    double elapsed = now - base_;
    if (elapsed - expected > credit_) {
      base_ += elapsed - expected - credit_;
      elapsed = now - base_;
    }
    const double ahead = expected - elapsed;
    const double allowed = slack_ + std::min(kDriftAllowance * elapsed, maxDrift_);
    return ahead > allowed ? ahead - allowed : 0.0;
  }

 private:
  std::uint32_t rate_;
  double slack_;
  double credit_;
  double maxDrift_;
  double base_ = 0;
  std::int64_t frames_ = 0;
};

}  // namespace vx
