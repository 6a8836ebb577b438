#pragma once
// Hostile clients for the web server's tests and benchmark that never read: each opens a
// connection to 127.0.0.1:port from its loopback source address with a 4 KiB receive buffer
// (over TLS when asked, reading only the handshake), sends about a thousand pipelined GET
// requests at once and then reads nothing. When the server closes the connection (seen as a
// hang-up or reset, still without reading) the client opens a new one 50 ms later. One thread
// serves the clients of each Start (poll over their sockets); Stop ends them all.
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackClient.h"

namespace vx::test {

class SlowReaders {
 public:
  SlowReaders() = default;
  SlowReaders(const SlowReaders&) = delete;
  SlowReaders& operator=(const SlowReaders&) = delete;
  ~SlowReaders() { Stop(); }

  // `count` clients from `from` (host order) asking for `path`.
  void Start(int port, std::uint32_t from, int count, bool tls, const std::string& path, int pipelined = 1000) {
    std::string requests;
    for (int i = 0; i < pipelined; ++i) requests += "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    threads_.emplace_back([this, port, from, count, tls, requests] { Run(port, from, count, tls, requests); });
  }
  void Stop() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
  // Connections that sent their requests; how many of them the server closed at once (within
  // half a second: refused), and how many later (cut off after holding a place).
  long Opened() const { return opened_.load(); }
  long Refused() const { return refused_.load(); }
  long Cut() const { return cut_.load(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Client {
    std::unique_ptr<LoopbackClient> conn = std::make_unique<LoopbackClient>();
    bool open = false;
    Clock::time_point due;     // the next connection attempt
    Clock::time_point opened;  // when the connection was opened
  };

  void Run(int port, std::uint32_t from, int count, bool tls, const std::string& requests) {
    std::vector<Client> clients(static_cast<std::size_t>(count));
    std::vector<pollfd> polled;
    std::vector<Client*> owner;
    while (!stop_.load()) {
      for (Client& c : clients) {
        if (c.open || Clock::now() < c.due) continue;
        // A refused connection, or one that takes none of the requests, is tried again later.
        c.due = Clock::now() + std::chrono::milliseconds(50);
        if (!c.conn->Open(port, tls, from, 4096, 2000) || c.conn->SendWhatFits(requests) == 0) continue;
        c.open = true;
        c.opened = Clock::now();
        opened_.fetch_add(1);
      }
      polled.clear();
      owner.clear();
      for (Client& c : clients)
        if (c.open) {
          polled.push_back({c.conn->Fd(), POLLRDHUP, 0});
          owner.push_back(&c);
        }
      if (polled.empty() || ::poll(polled.data(), polled.size(), 20) <= 0) {
        if (polled.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      for (std::size_t i = 0; i < polled.size(); ++i)
        if (polled[i].revents != 0) {
          Client& c = *owner[i];
          c.conn->Close();
          c.open = false;
          const auto now = Clock::now();
          c.due = now + std::chrono::milliseconds(50);
          (now - c.opened < std::chrono::milliseconds(500) ? refused_ : cut_).fetch_add(1);
        }
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<long> opened_{0}, refused_{0}, cut_{0};
  std::vector<std::thread> threads_;
};

}  // namespace vx::test
