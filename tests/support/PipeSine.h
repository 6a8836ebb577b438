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

// Writes a 1 kHz sine of an amplitude (changeable while it runs) on both channels into a pipe
// source, paced at 48,000 frames/s, 10 ms at a time.
class PipeSine {
 public:
  PipeSine(const std::string& fifo, double amplitude) : amp_(amplitude) {
    fd_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd_ >= 0) thread_ = std::thread([this] { Run(); });
  }
  ~PipeSine() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void SetAmplitude(double a) { amp_.store(a); }

 private:
  void Run() {
    std::vector<std::int16_t> block(480 * 2);
    auto next = std::chrono::steady_clock::now();
    std::uint64_t k = 0;
    while (!stop_) {
      const double a = amp_.load();
      for (size_t i = 0; i < 480; ++i, ++k) {
        const auto v = static_cast<std::int16_t>(
            std::lround(a * 32767.0 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(k % 48000) / 48000.0)));
        block[2 * i] = block[2 * i + 1] = v;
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
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  }
  int fd_ = -1;
  std::atomic<double> amp_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vxtest
