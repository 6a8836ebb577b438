#pragma once
// Hostile clients for the web server's tests and benchmark: each opens a connection to
// 127.0.0.1:port from its loopback source address, sends a request line and then one header line
// every few seconds, never the empty line that ends the request. When the server closes the
// connection the client opens a new one at once. One thread serves the clients of each Start
// (poll over their sockets); Stop ends them all.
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

  // `perAddress` clients from each of `sources` (host order), all served by one thread.
  void Start(int port, const std::vector<std::uint32_t>& sources, int perAddress,
             std::chrono::milliseconds lineEvery = std::chrono::milliseconds(3000)) {
    std::vector<std::uint32_t> from;
    for (const std::uint32_t a : sources)
      for (int i = 0; i < perAddress; ++i) from.push_back(a);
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
  using Clock = std::chrono::steady_clock;
  struct Client {
    std::uint32_t from = 0;
    int fd = -1;
    Clock::time_point due;  // the next connection attempt, or the next header line
  };

  static bool Send(int fd, const std::string& s) {
    return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
  }
  void Cut(Client& c, Clock::time_point now) {
    ::close(c.fd);
    c.fd = -1;
    c.due = now;  // a new connection at once
    cut_.fetch_add(1);
  }
  // One pass over the clients: connects those without a connection, sends a header line to those
  // whose line is due.
  void Step(int port, std::vector<Client>& clients, std::chrono::milliseconds lineEvery, int& line) {
    for (Client& c : clients) {
      const auto now = Clock::now();
      if (now < c.due) continue;
      if (c.fd < 0) {
        c.fd = ConnectLoopback(port, c.from);
        if (c.fd < 0) {
          c.due = now + std::chrono::milliseconds(20);
          continue;
        }
        opened_.fetch_add(1);
        if (!Send(c.fd, "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n")) {
          Cut(c, now);
          continue;
        }
      } else if (!Send(c.fd, "X-Slow-" + std::to_string(++line) + ": aaaaaaaaaaaaaaaa\r\n")) {
        Cut(c, now);
        continue;
      }
      c.due = now + lineEvery;
    }
  }
  void Run(int port, const std::vector<std::uint32_t>& from, std::chrono::milliseconds lineEvery) {
    std::vector<Client> clients;
    for (const std::uint32_t a : from) clients.push_back({a, -1, Clock::now()});
    int line = 0;
    std::vector<pollfd> polled;
    std::vector<Client*> owner;
    char buf[2048];
    while (!stop_.load()) {
      Step(port, clients, lineEvery, line);
      // What the server sends is read and dropped; a connection it closed is opened again.
      polled.clear();
      owner.clear();
      for (Client& c : clients)
        if (c.fd >= 0) {
          polled.push_back({c.fd, POLLIN, 0});
          owner.push_back(&c);
        }
      if (polled.empty() || ::poll(polled.data(), polled.size(), 20) <= 0) {
        if (polled.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      for (std::size_t i = 0; i < polled.size(); ++i)
        if (polled[i].revents != 0 && ::recv(polled[i].fd, buf, sizeof buf, MSG_DONTWAIT) <= 0)
          Cut(*owner[i], Clock::now());
    }
    for (Client& c : clients)
      if (c.fd >= 0) ::close(c.fd);
  }

  std::atomic<bool> stop_{false};
  std::atomic<long> opened_{0}, cut_{0};
  std::vector<std::thread> threads_;
};

}  // namespace vx::test
