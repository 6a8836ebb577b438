#pragma once
// A relay between the test PulseAudio server's null sink and its stereo pipe source: it records
// the sink's monitor (where the program plays its test signal) with the server's own recorder
// and writes it into the pipe source, the left channel through a gain and the right one through a
// gain and, when asked, a first-order low-pass. So the program hears its own signal on two
// "microphones" whose difference the test knows. The recorder is stopped by its process id.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vxtest {

class PulseRelay {
 public:
  struct Channel {
    double gainDb = 0.0;
    double lowPassHz = 0.0;  // 0: flat
  };
  PulseRelay(const std::string& fifo, Channel left, Channel right) {
    SetChannel(0, left);
    SetChannel(1, right);
    int p[2];
    if (::pipe(p) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, p[1], 1);
    posix_spawn_file_actions_addclose(&fa, p[0]);
    const char* argv[] = {"parec",          "--raw",        "-d",           "vx_null.monitor",
                          "--format=s16le", "--rate=48000", "--channels=2", "--latency-msec=10",
                          nullptr};
    if (posix_spawnp(&pid_, "parec", &fa, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(p[1]);
    in_ = p[0];
    out_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (pid_ > 0 && out_ >= 0) thread_ = std::thread([this] { Run(); });
  }
  ~PulseRelay() {
    stop_ = true;
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int st = 0;
      ::waitpid(pid_, &st, 0);
    }
    if (thread_.joinable()) thread_.join();
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
  }
  PulseRelay(const PulseRelay&) = delete;
  PulseRelay& operator=(const PulseRelay&) = delete;
  bool ok() const { return pid_ > 0 && out_ >= 0; }
  // Takes effect from the next block (10 ms).
  void SetChannel(int ch, Channel c) {
    gain_[ch].store(std::pow(10.0, c.gainDb / 20.0));
    // The bilinear transform of a first-order low-pass: y = b (x + x1) + a y1.
    const double k = c.lowPassHz > 0 ? std::tan(M_PI * c.lowPassHz / 48000.0) : 0.0;
    b_[ch].store(c.lowPassHz > 0 ? k / (1.0 + k) : 0.0);
    a_[ch].store(c.lowPassHz > 0 ? (1.0 - k) / (1.0 + k) : 0.0);
    flat_[ch].store(c.lowPassHz <= 0);
  }

 private:
  void Run() {
    std::vector<std::int16_t> block(480 * 2);
    double y[2] = {0, 0}, x1 = 0;
    while (!stop_) {
      // One block of the monitor (both channels carry the test signal).
      char* p = reinterpret_cast<char*>(block.data());
      std::size_t want = block.size() * 2;
      while (want > 0 && !stop_) {
        const ssize_t r = ::read(in_, p, want);
        if (r <= 0) return;
        p += r;
        want -= static_cast<std::size_t>(r);
      }
      const double g[2] = {gain_[0].load(), gain_[1].load()};
      const double b[2] = {b_[0].load(), b_[1].load()}, a[2] = {a_[0].load(), a_[1].load()};
      const bool flat[2] = {flat_[0].load(), flat_[1].load()};
      for (std::size_t i = 0; i < 480; ++i) {
        const double x = block[2 * i];
        for (int c = 0; c < 2; ++c) {
          y[c] = flat[c] ? x : b[c] * (x + x1) + a[c] * y[c];
          block[2 * i + c] = static_cast<std::int16_t>(std::lround(std::clamp(g[c] * y[c], -32768.0, 32767.0)));
        }
        x1 = x;
      }
      const char* q = reinterpret_cast<const char*>(block.data());
      std::size_t left = block.size() * 2;
      while (left > 0 && !stop_) {
        const ssize_t w = ::write(out_, q, left);
        if (w > 0) {
          q += w;
          left -= static_cast<std::size_t>(w);
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    }
  }
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::atomic<double> gain_[2], b_[2], a_[2];
  std::atomic<bool> flat_[2];
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vxtest
