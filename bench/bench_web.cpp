// The web server under load, in a child process of its own (its CPU time and resident memory
// are read from /proc), driven over loopback by client threads with keep-alive connections:
//  1. ten admitted browsers polling a status command four times a second while ninety clients
//     without places (each from its own loopback address) poll the same: both p50/p99, the most
//     sessions ever admitted, the server's CPU share of a core and its RSS at the start and end;
//  2. raw throughput: 30 keep-alive connections asking as fast as they can (requests per second,
//     p99);
//  3. hostile requests: a 1 GiB body announced by Content-Length and one sent chunked (time to
//     the answer, RSS growth), a 200 MiB header line (RSS growth, cut off at the header limit) and
//     a slow client sending a byte a second while a browser polls (that browser's p99);
//  4. stalled requests: 50 clients from one address and 50 from ten others, each sending a header
//     line every 3 s and never ending its request (opening a new connection whenever the server
//     closes one), while an established browser polls four times a second (its p50/p99 and
//     failed polls) and 25 new clients each ask once (how many get their answer);
//  5. clients that never read: 30 connections from one address each pipeline a thousand requests
//     for a 5.8 KB reply with a 4 KiB receive buffer and read nothing (opening a new connection
//     whenever the server closes one) for 20 s, while an established browser polls and 25 new
//     clients each ask once: the browser's p50/p99 and failed polls, the new clients answered, the
//     server's CPU share and RSS.
// BENCH_WEB_SECONDS sets the polling phase's length (default 20).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/LoopbackTcp.h"
#include "../tests/support/SlowClients.h"
#include "../tests/support/SlowReaders.h"
#include "net/uWebServer.h"

namespace {

using Clock = std::chrono::steady_clock;
std::atomic<long> closed{0};

class BenchHost : public vx::IWebServerHost {
 public:
  bool WebPostingAllowed() override { return true; }
  void WebSessionsChanged() override {}
  std::string TooManyClientsPage() override {
    return vx::TooManyClientsPageHtml("There are too many clients connected. Only 10 clients at a time.");
  }
  vx::TWebReply WebGet(std::string_view target) override {
    vx::TWebReply r = Status();
    // The size of the style sheet.
    if (target == "/vxStyle.css") r.body.assign(5825, 'v');
    return r;
  }
  vx::TWebReply WebPost(std::string_view) override { return Status(); }
  static vx::TWebReply Status() {
    vx::TWebReply r;
    r.contentType = "text/plain; charset=utf-8";
    r.cacheControl = "no-store";
    r.body = "1|0|LAeq 30 min|97.3|dB(A)|LCpeak|121.4|dB(C)|LAF|88.2|dB(A)|LAS|86.9|dB(A)|12:34:56|00:12:34";
    return r;
  }
};

bool SendAll(int fd, const std::string& s) {
  std::size_t off = 0;
  while (off < s.size()) {
    const ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads one answer (headers and Content-Length body); its status, 0 on a closed connection.
int ReadAnswer(int fd, std::string& cookie, int timeoutMs = 10000) {
  std::string buf;
  char tmp[8192];
  std::size_t headEnd = std::string::npos, need = 0;
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (headEnd == std::string::npos) {
      headEnd = buf.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        const std::size_t cl = buf.find("Content-Length: ");
        need = headEnd + 4 + (cl != std::string::npos ? std::strtoul(buf.c_str() + cl + 16, nullptr, 10) : 0);
      }
    }
    if (headEnd != std::string::npos && buf.size() >= need) break;
    pollfd p{fd, POLLIN, 0};
    const int left =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (left <= 0 || ::poll(&p, 1, left) <= 0) return 0;
    const ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
    if (n <= 0) return 0;
    buf.append(tmp, static_cast<std::size_t>(n));
  }
  const std::size_t c = buf.find("Set-Cookie: VEXLO=");
  if (c != std::string::npos && c < headEnd) cookie = buf.substr(c + 18, 32);
  return std::atoi(buf.c_str() + 9);
}

std::string Request(const std::string& method, const std::string& cookie) {
  std::string r = method + " /js/GETSTATUS HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: gzip, deflate\r\n";
  if (!cookie.empty()) r += "Cookie: VEXLO=" + cookie + "\r\n";
  if (method == "POST") r += "Content-Length: 0\r\n";
  return r + "\r\n";
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

struct ProcStat {
  double cpuSeconds = 0;
  long rssKb = 0;
};

ProcStat ReadProc(pid_t pid) {
  ProcStat s;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  std::istringstream rest(line.substr(close + 2));
  std::string f;
  for (int i = 3; i <= 15; ++i) {
    rest >> f;
    if (i == 14) s.cpuSeconds += std::stod(f) / static_cast<double>(sysconf(_SC_CLK_TCK));
    if (i == 15) s.cpuSeconds += std::stod(f) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) s.rssKb = std::atol(line.c_str() + 6);
  return s;
}

// A polling client: a request every `periodMs` on one keep-alive connection (reconnecting when the
// server closes it); latencies in ms.
void Poll(int port, std::uint32_t from, int periodMs, std::atomic<bool>& stop, std::vector<double>& lat,
          std::atomic<int>& statusSeen, int wantStatus) {
  std::string cookie;
  int fd = -1;
  auto next = Clock::now();
  while (!stop.load()) {
    if (fd < 0) fd = vx::test::ConnectLoopback(port, from);
    if (fd < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    const auto t0 = Clock::now();
    const int status = SendAll(fd, Request(cookie.empty() ? "GET" : "POST", cookie)) ? ReadAnswer(fd, cookie) : 0;
    if (status == 0) {
      // Closed without an answer (beyond the connection limit): tried again at the next poll.
      ::close(fd);
      fd = -1;
      closed.fetch_add(1);
      next += std::chrono::milliseconds(periodMs);
      std::this_thread::sleep_until(next);
      continue;
    }
    if (status != 200) {
      // The server closes the connection after its too-many-clients page.
      ::close(fd);
      fd = -1;
    }
    lat.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (status == wantStatus) statusSeen.fetch_add(1);
    next += std::chrono::milliseconds(periodMs);
    std::this_thread::sleep_until(next);
  }
  if (fd >= 0) ::close(fd);
}

void PhasePolling(int port, pid_t server, int seconds, vx::TWebServer* /*unused*/) {
  std::atomic<bool> stop{false};
  std::vector<std::vector<double>> lat(100);
  std::atomic<int> ok{0}, refused{0};
  std::vector<std::thread> th;
  // The ten browsers first, so that they hold the places.
  for (int i = 0; i < 10; ++i) {
    th.emplace_back(Poll, port, 0x7F000001u + 0x100u * static_cast<std::uint32_t>(i + 1), 250, std::ref(stop),
                    std::ref(lat[static_cast<std::size_t>(i)]), std::ref(ok), 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const ProcStat before = ReadProc(server);
  const auto t0 = Clock::now();
  for (int i = 10; i < 100; ++i)
    th.emplace_back(Poll, port, 0x7F000001u + 0x100u * static_cast<std::uint32_t>(i + 1), 250, std::ref(stop),
                    std::ref(lat[static_cast<std::size_t>(i)]), std::ref(refused), 403);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const ProcStat after = ReadProc(server);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  stop = true;
  for (auto& t : th) t.join();
  std::vector<double> a, r;
  for (int i = 0; i < 10; ++i)
    a.insert(a.end(), lat[static_cast<std::size_t>(i)].begin(), lat[static_cast<std::size_t>(i)].end());
  for (int i = 10; i < 100; ++i)
    r.insert(r.end(), lat[static_cast<std::size_t>(i)].begin(), lat[static_cast<std::size_t>(i)].end());
  std::printf(
      "polling %d s: admitted %zu answers (200: %d) p50 %.2f ms p99 %.2f ms; refused %zu answers (403: %d) "
      "p50 %.2f ms p99 %.2f ms\n",
      seconds, a.size(), ok.load(), Percentile(a, 0.5), Percentile(a, 0.99), r.size(), refused.load(),
      Percentile(r, 0.5), Percentile(r, 0.99));
  std::printf("  connections closed without an answer (limit of %d): %ld\n", vx::TWebServer::kMaxConnections,
              closed.exchange(0));
  std::printf("  server CPU %.2f %% of a core, RSS %ld -> %ld KiB\n",
              100.0 * (after.cpuSeconds - before.cpuSeconds) / wall, before.rssKb, after.rssKb);
}

void PhaseThroughput(int port) {
  std::atomic<bool> stop{false};
  std::vector<std::vector<double>> lat(30);
  std::vector<std::thread> th;
  std::atomic<long> count{0};
  for (int i = 0; i < 30; ++i)
    th.emplace_back([&, i] {
      // One session per connection, from an address of its own, confirmed before the clock runs.
      const std::uint32_t from = 0x7F010001u + static_cast<std::uint32_t>(i);
      int fd = vx::test::ConnectLoopback(port, from);
      std::string cookie;
      SendAll(fd, Request("GET", cookie));
      ReadAnswer(fd, cookie);
      while (!stop.load()) {
        const auto t0 = Clock::now();
        if (!SendAll(fd, Request("POST", cookie)) || ReadAnswer(fd, cookie) == 0) {
          ::close(fd);
          fd = vx::test::ConnectLoopback(port, from);
          continue;
        }
        lat[static_cast<std::size_t>(i)].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        count.fetch_add(1);
      }
      ::close(fd);
    });
  std::this_thread::sleep_for(std::chrono::seconds(5));
  stop = true;
  for (auto& t : th) t.join();
  std::vector<double> all;
  for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
  std::printf(
      "throughput: 30 keep-alive connections %.0f req/s, p50 %.2f ms p99 %.2f ms (admitted and refused mixed)\n",
      static_cast<double>(count.load()) / 5.0, Percentile(all, 0.5), Percentile(all, 0.99));
}

void PhaseHostile(int port, pid_t server) {
  std::string cookie;
  // 1 GiB announced by Content-Length, then chunked: the answer comes before the body.
  for (const char* kind : {"length", "chunked"}) {
    const ProcStat before = ReadProc(server);
    const int fd = vx::test::ConnectLoopback(port, 0x7F020001u);
    std::string head = "POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    head +=
        std::strcmp(kind, "length") == 0 ? "Content-Length: 1073741824\r\n\r\n" : "Transfer-Encoding: chunked\r\n\r\n";
    const auto t0 = Clock::now();
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
      std::string chunk(1 << 16, 'x');
      if (std::strcmp(kind, "chunked") == 0) chunk = "10000\r\n" + chunk + "\r\n";
      SendAll(fd, head);
      for (long sent = 0; sent < (1L << 30) && !stop.load(); sent += 1 << 16)
        if (!SendAll(fd, chunk)) break;
    });
    const int status = ReadAnswer(fd, cookie, 5000);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    stop = true;
    ::shutdown(fd, SHUT_RDWR);
    feeder.join();
    ::close(fd);
    const ProcStat after = ReadProc(server);
    std::printf("1 GiB body (%s): %d after %.1f ms, RSS growth %ld KiB\n", kind, status, ms,
                after.rssKb - before.rssKb);
  }
  {
    // A 200 MiB header line: cut off at the header limit.
    const ProcStat before = ReadProc(server);
    const int fd = vx::test::ConnectLoopback(port, 0x7F020002u);
    SendAll(fd, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: ");
    const std::string part(1 << 16, 'h');
    long sent = 0;
    const auto t0 = Clock::now();
    while (sent < 200L * 1024 * 1024 && SendAll(fd, part)) sent += 1 << 16;
    const int status = ReadAnswer(fd, cookie, 2000);
    const ProcStat after = ReadProc(server);
    std::printf("200 MiB header line: %d after %ld KiB sent (%.1f ms), RSS growth %ld KiB\n", status, sent / 1024,
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), after.rssKb - before.rssKb);
    ::close(fd);
  }
  {
    // 25 slow clients (a byte a second) while one browser polls.
    std::atomic<bool> stop{false};
    std::vector<std::thread> slow;
    for (int i = 0; i < 25; ++i)
      slow.emplace_back([&, i] {
        int fd = vx::test::ConnectLoopback(port, 0x7F030001u + static_cast<std::uint32_t>(i));
        const std::string req =
            "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n\r\n";
        std::size_t k = 0;
        while (!stop.load()) {
          if (fd < 0 || ::send(fd, req.data() + k % req.size(), 1, MSG_NOSIGNAL) != 1) {
            if (fd >= 0) ::close(fd);
            fd = vx::test::ConnectLoopback(port, 0x7F030001u + static_cast<std::uint32_t>(i));
          }
          ++k;
          std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        if (fd >= 0) ::close(fd);
      });
    std::vector<double> lat;
    std::atomic<int> ok{0};
    std::thread browser(Poll, port, 0x7F040001u, 250, std::ref(stop), std::ref(lat), std::ref(ok), 200);
    std::this_thread::sleep_for(std::chrono::seconds(15));
    stop = true;
    browser.join();
    for (auto& t : slow) t.join();
    std::printf("25 slow clients for 15 s: browser %zu answers (200: %d) p99 %.2f ms\n", lat.size(), ok.load(),
                Percentile(lat, 0.99));
  }
}

// 25 new clients, one after the other `pauseMs` apart, each from an address of its own (counted
// from `firstAddress`) with a connection and a request of its own: how many got their answer; the
// time each took is added to `times` (ms).
int NewClients(int port, std::uint32_t firstAddress, int pauseMs, std::vector<double>& times) {
  int answered = 0;
  for (int i = 0; i < 25; ++i) {
    std::string cookie;
    const auto t0 = Clock::now();
    const int fd = vx::test::ConnectLoopback(port, firstAddress + static_cast<std::uint32_t>(i));
    if (fd >= 0 && SendAll(fd, Request("GET", cookie)) && ReadAnswer(fd, cookie, 5000) != 0) ++answered;
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  return answered;
}

// Stalled requests from one address and from ten, while an established browser polls and new
// clients ask once each.
void PhaseStalled(int port) {
  vx::test::SlowClients slow;
  std::vector<std::uint32_t> ten;
  for (std::uint32_t i = 1; i <= 10; ++i) ten.push_back(0x7F050000u + i);
  std::vector<double> lat;
  std::atomic<int> ok{0};
  std::atomic<bool> stop{false};
  // The browser's session exists before the clients stall.
  std::thread browser(Poll, port, 0x7F060001u, 250, std::ref(stop), std::ref(lat), std::ref(ok), 200);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long closedBefore = closed.load();
  const auto start = Clock::now();
  slow.Start(port, {0x7F050100u}, 50);
  slow.Start(port, ten, 5);
  std::this_thread::sleep_for(std::chrono::seconds(4));
  std::vector<double> fresh;
  const int answered = NewClients(port, 0x7F070001u, 400, fresh);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  stop = true;
  browser.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  slow.Stop();
  std::printf(
      "100 stalled clients (50 from one address, 50 from ten) for %.0f s: browser %zu answers (200: %d) p50 %.2f ms "
      "p99 %.2f ms, polls closed without an answer %ld; new clients answered %d of 25 (p50 %.2f ms, max %.2f ms); "
      "stalled connections opened %ld, closed by the server %ld\n",
      seconds, lat.size(), ok.load(), Percentile(lat, 0.5), Percentile(lat, 0.99), closed.load() - closedBefore,
      answered, Percentile(fresh, 0.5), Percentile(fresh, 1.0), slow.Opened(), slow.Cut());
}

// Clients that never read their replies, while an established browser polls and new clients ask
// once each.
void PhaseSlowReaders(int port, pid_t server) {
  std::vector<double> lat;
  std::atomic<int> ok{0};
  std::atomic<bool> stop{false};
  std::thread browser(Poll, port, 0x7F080001u, 250, std::ref(stop), std::ref(lat), std::ref(ok), 200);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long closedBefore = closed.load();
  const ProcStat before = ReadProc(server);
  const auto start = Clock::now();
  vx::test::SlowReaders readers;
  readers.Start(port, 0x7F090001u, 30, false, "/vxStyle.css");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::vector<double> fresh;
  const int answered = NewClients(port, 0x7F0A0001u, 700, fresh);
  std::this_thread::sleep_until(start + std::chrono::seconds(20));
  const ProcStat after = ReadProc(server);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  stop = true;
  browser.join();
  readers.Stop();
  std::printf(
      "30 clients that never read for %.0f s: browser %zu answers (200: %d) p50 %.2f ms p99 %.2f ms, polls closed "
      "without an answer %ld; new clients answered %d of 25 (p50 %.2f ms, max %.2f ms); reading-nothing connections "
      "opened %ld, refused %ld, cut off %ld; server CPU %.2f %% of a core, RSS %ld -> %ld KiB\n",
      seconds, lat.size(), ok.load(), Percentile(lat, 0.5), Percentile(lat, 0.99), closed.load() - closedBefore,
      answered, Percentile(fresh, 0.5), Percentile(fresh, 1.0), readers.Opened(), readers.Refused(), readers.Cut(),
      100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds, before.rssKb, after.rssKb);
}

}  // namespace

int main() {
  const int seconds = std::getenv("BENCH_WEB_SECONDS") ? std::atoi(std::getenv("BENCH_WEB_SECONDS")) : 20;
  // A free port, then the server in a child process.
  const int port = vx::test::FreeTcpPort();
  int ready[2];
  if (::pipe(ready) != 0) return 1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    BenchHost host;
    vx::TWebServer server(host);
    const std::string why = server.Start({"127.0.0.1"}, port, nullptr);
    const char c = why.empty() ? '1' : '0';
    if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
    (void)::write(ready[1], &c, 1);
    ::pause();
    _exit(0);
  }
  ::close(ready[1]);
  char c = '0';
  if (::read(ready[0], &c, 1) != 1 || c != '1') return 1;
  std::printf("bench_web: server pid %d on 127.0.0.1:%d\n", static_cast<int>(child), port);
  PhasePolling(port, child, seconds, nullptr);
  PhaseThroughput(port);
  PhaseHostile(port, child);
  PhaseStalled(port);
  PhaseSlowReaders(port, child);
  ::kill(child, SIGTERM);
  ::waitpid(child, nullptr, 0);
  return 0;
}
