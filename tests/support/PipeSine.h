#pragma once
// A writer for the pipe sources of the test PulseAudio server.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace vxtest {

// Writes a sine into a pipe source, one amplitude per channel, paced at 48,000 frames/s (the pipe
// source takes whatever it is given at once), 10 ms at a time, until destroyed. The amplitudes can
// be scaled together while it runs.
//
// By default a writer that fell behind (the server stopped reading) catches up by writing what it
// owes at once. A writer made as a live device (LiveDevice()) does what a capture device does
// instead: the sound of the time it could not deliver is lost, and it goes on with the present,
// so that a stalled server resumes with one seam and no burst behind it.
class PipeSine {
 public:
  // A 1 kHz sine of the same amplitude on both channels.
  PipeSine(const std::string& fifo, double amplitude) : PipeSine(fifo, {1.0, 1.0}, 1000.0) { SetAmplitude(amplitude); }
  PipeSine(const std::string& fifo, std::vector<double> amplitudes, double freq)
      : amps_(std::move(amplitudes)), freq_(freq), period_(PhasePeriod(freq)) {
    fd_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd_ >= 0) thread_ = std::thread([this] { Run(); });
  }
  ~PipeSine() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // Multiplies every channel's amplitude by this factor from the next 10 ms on.
  void SetAmplitude(double scale) { scale_.store(scale); }
  // From now on, time the pipe could not take is skipped instead of written late.
  void LiveDevice() { live_.store(true); }
  // From the next 10 ms on, writes a square wave of the same frequency and amplitudes instead of
  // the sine (the sine clipped hard: +1 over the first half of each cycle, -1 over the second).
  void Square(bool on) { square_.store(on); }
  // Pauses the writer (the pipe source then delivers nothing: a capture that stalled) or lets it
  // go on; it goes on with the present, the time of the pause skipped.
  void Pause(bool on) { paused_.store(on); }
  // Stalls the writer for this long from now: it writes nothing meanwhile, then sends the sound of
  // the stall at once and goes on paced, the sine without a seam (a busy machine, or a server that
  // hiccuped). Returns at once.
  void Stall(std::chrono::milliseconds length) {
    stallUntil_.store((std::chrono::steady_clock::now() + length).time_since_epoch().count());
  }
  // The writer has no sound of the past left to send: no stall under way, nothing owed.
  bool CaughtUp() const { return caughtUp_.load(); }
  // The frames written so far with a scale other than 0 (the sound fed, not the silence).
  std::uint64_t SoundFrames() const { return soundFrames_.load(); }

 private:
  void Run() {
    const size_t ch = amps_.size();
    std::vector<std::int16_t> block(480 * ch);
    auto next = std::chrono::steady_clock::now();
    std::uint64_t k = 0;
    while (!stop_) {
      if (const auto until = stallUntil_.load(); until != 0) {
        if (std::chrono::steady_clock::now().time_since_epoch().count() < until) {
          // The time of the stall stays owed: `next` keeps its place.
          caughtUp_.store(false);
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          continue;
        }
        auto ended = until;  // a stall asked for meanwhile stays
        stallUntil_.compare_exchange_strong(ended, 0);
      }
      if (paused_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        next = std::chrono::steady_clock::now();
        continue;
      }
      const double scale = scale_.load();
      const bool square = square_.load();
      for (size_t i = 0; i < 480; ++i, ++k) {
        const double s = square
                             ? (std::fmod(freq_ * static_cast<double>(k % period_) / 48000.0, 1.0) < 0.5 ? 1.0 : -1.0)
                             : std::sin(2 * M_PI * freq_ * static_cast<double>(k % period_) / 48000.0);
        for (size_t c = 0; c < ch; ++c)
          block[i * ch + c] = static_cast<std::int16_t>(std::lround(scale * amps_[c] * 32767.0 * s));
      }
      const char* p = reinterpret_cast<const char*>(block.data());
      size_t left = block.size() * 2;
      while (left > 0 && !stop_) {
        const ssize_t w = ::write(fd_, p, left);
        if (w > 0) {
          p += w;
          left -= static_cast<size_t>(w);
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
      if (scale != 0.0 && left == 0) soundFrames_ += 480;
      next += std::chrono::milliseconds(10);
      const auto now = std::chrono::steady_clock::now();
      caughtUp_.store(next >= now);
      if (live_.load() && now - next > std::chrono::seconds(1)) {
        // The samples of the missed time are skipped, so the sine keeps the phase of the clock.
        const auto missed = std::chrono::duration_cast<std::chrono::microseconds>(now - next).count();
        k += static_cast<std::uint64_t>(missed) * 48 / 1000;
        next = now;
      }
      std::this_thread::sleep_until(next);
    }
  }
  // The whole seconds of samples (at most 100 s) after which the sine comes back to its phase: one
  // for a whole number of hertz, two for 31.5 Hz. Within them the sine has no seam.
  static std::uint64_t PhasePeriod(double freq) {
    std::uint64_t p = 48000;
    while (std::fmod(static_cast<double>(p) * freq, 48000.0) != 0.0 && p < 4800000) p += 48000;
    return p;
  }

  int fd_ = -1;
  const std::vector<double> amps_;
  const double freq_;
  const std::uint64_t period_;
  std::atomic<double> scale_{1.0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> live_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> square_{false};
  std::atomic<std::uint64_t> soundFrames_{0};
  std::atomic<std::chrono::steady_clock::rep> stallUntil_{0};  // the end of a stall; 0: none
  std::atomic<bool> caughtUp_{true};
  std::thread thread_;
};

}  // namespace vxtest
