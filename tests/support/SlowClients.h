#pragma once
// Hostile clients for the web server's tests and benchmark: each opens a connection to
// 127.0.0.1:port from its loopback source address, sends a request line and then one header line
// every few seconds, never the empty line that ends the request. When the server closes the
// connection the client opens a new one at once. One thread per client; Stop ends them all.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackTcp.h"

namespace vx::test {

class SlowClients {
 public:
  SlowClients() = default;
  SlowClients(const SlowClients&) = delete;
  SlowClients& operator=(const SlowClients&) = delete;
  ~SlowClients() { Stop(); }

  // `perAddress` clients from each of `sources` (host order).
  void Start(int port, const std::vector<std::uint32_t>& sources, int perAddress,
             std::chrono::milliseconds lineEvery = std::chrono::milliseconds(3000)) {
    for (const std::uint32_t from : sources)
      for (int i = 0; i < perAddress; ++i)
        threads_.emplace_back([this, port, from, lineEvery] { Run(port, from, lineEvery); });
  }
  void Stop() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
  // Connections opened, and how many of them the server closed.
  long Opened() const { return opened_.load(); }
  long Cut() const { return cut_.load(); }

 private:
  static bool Send(int fd, const std::string& s) {
    return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
  }
  // Whether the server closed `fd` within `ms` (what it sends is read and dropped).
  bool ClosedWithin(int fd, std::chrono::milliseconds ms) {
    const auto end = std::chrono::steady_clock::now() + ms;
    char buf[2048];
    while (!stop_.load() && std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0 && ::recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0) return true;
    }
    return false;
  }
  void Run(int port, std::uint32_t from, std::chrono::milliseconds lineEvery) {
    int line = 0;
    while (!stop_.load()) {
      const int fd = ConnectLoopback(port, from);
      if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      opened_.fetch_add(1);
      bool closed = !Send(fd, "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n");
      while (!closed && !stop_.load()) {
        closed = ClosedWithin(fd, lineEvery) ||
                 (!stop_.load() && !Send(fd, "X-Slow-" + std::to_string(++line) + ": aaaaaaaaaaaaaaaa\r\n"));
      }
      if (closed) cut_.fetch_add(1);
      ::close(fd);
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<long> opened_{0}, cut_{0};
  std::vector<std::thread> threads_;
};

}  // namespace vx::test
