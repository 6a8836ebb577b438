/*
 * Asks a time server for its time over UDP and works out how far the local clock is off. The
 * blocking query splits the host text, resolves it, sends one request and waits for a matching
 * reply; the other two entry points run that query on a detached thread. One waits for the result
 * with a time limit, the other posts it to the owner's thread. Both share a small
 * reference-counted block with their thread, so either side may finish first.
 */
#include "net/uSntpClient.h"

#include <QByteArray>
#include <QMetaObject>
#include <QRandomGenerator>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "platform/uDateTime.h"
#include "platform/uNetGuard.h"
#include "platform/uUdpSocket.h"

namespace vx {

namespace {
constexpr std::int64_t kNtpToUnixSeconds = 2208988800LL;  // 1900-01-01 to 1970-01-01
constexpr std::uint8_t kVersion = 4;

// Goes through unsigned char because a plain char may be signed, and a byte such as 0x83 would
// spread its sign over the higher bits. The caller must have checked that four bytes exist at this
// position.
std::uint32_t Be32(const QByteArray& d, int at) {
  auto b = [&d](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(d[i])); };
  return (b(at) << 24) | (b(at + 1) << 16) | (b(at + 2) << 8) | b(at + 3);
}
std::uint64_t Be64(const QByteArray& d, int at) {
  return (static_cast<std::uint64_t>(Be32(d, at)) << 32) | Be32(d, at + 4);
}
std::int64_t NtpStampToUnixMs(std::uint64_t v) {
  return NtpToUnixMs(static_cast<std::uint32_t>(v >> 32), static_cast<std::uint32_t>(v));
}
}  // namespace

// Surrounding blanks are dropped: " ntp:1230 " gives "ntp" and 1230, while "ntp:0" fails. Both
// outputs are written even on failure, so use them only after true.
bool SplitHostPort(const QString& text, QString& host, std::uint16_t& port) {
  const QString t = text.trimmed();
  port = 123;
  host = t;
  const int colon = t.lastIndexOf(QLatin1Char(':'));
  if (colon >= 0 && t.indexOf(QLatin1Char(':')) == colon) {  // one colon: host:port (no IPv6 text)
    bool ok = false;
    const int p = t.mid(colon + 1).toInt(&ok);
    if (!ok || p < 1 || p > 65535) return false;
    port = static_cast<std::uint16_t>(p);
    host = t.left(colon);
  }
  return !host.isEmpty();
}

std::int64_t NtpToUnixMs(std::uint32_t seconds, std::uint32_t fraction) {
  std::int64_t s = static_cast<std::int64_t>(seconds);
  if ((seconds & 0x80000000u) == 0) s += 0x100000000LL;  // era 1
  // Rounds to the nearest millisecond: 0x80000000 gives 500. A fraction close to 1 gives 1000,
  // which the sum below carries into the next second.
  const std::int64_t ms = static_cast<std::int64_t>((static_cast<std::uint64_t>(fraction) * 1000u + 0x80000000u) >> 32);
  return (s - kNtpToUnixSeconds) * 1000 + ms;
}

// Expects a time from 1970 on, since a negative one would leave a negative remainder. 1500 gives
// 2208988801 seconds and the fraction 0x80000000.
std::uint64_t UnixMsToNtp(std::int64_t unixMs) {
  const std::int64_t s = unixMs / 1000 + kNtpToUnixSeconds;
  const std::int64_t ms = unixMs % 1000;
  const std::uint64_t frac = (static_cast<std::uint64_t>(ms) << 32) / 1000u;
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(s)) << 32) | frac;
}

// Returns an empty text on success and otherwise the reason; t2 and t3 are written only on
// success. The length test must come first, as the fields read below reach up to byte 47.
QString CheckSntpReply(const QByteArray& r, std::uint64_t sentNtp, std::int64_t& t2, std::int64_t& t3) {
  if (r.size() < 48) return QStringLiteral("reply too short");
  const auto b0 = static_cast<unsigned char>(r[0]);
  // A first byte of 0x24 splits into leap 0, version 4 and mode 4.
  const int li = b0 >> 6, vn = (b0 >> 3) & 7, mode = b0 & 7;
  const int stratum = static_cast<unsigned char>(r[1]);
  if (mode != 4) return QStringLiteral("not a server reply");
  if (vn != kVersion) return QStringLiteral("other version");
  if (li == 3) return QStringLiteral("server not synchronised");
  if (stratum < 1 || stratum > 15) return QStringLiteral("stratum %1").arg(stratum);
  const std::uint64_t originate = Be64(r, 24), receive = Be64(r, 32), transmit = Be64(r, 40);
  if (transmit == 0) return QStringLiteral("no transmit time");
  if (originate != sentNtp) return QStringLiteral("reply to another request");
  t2 = NtpStampToUnixMs(receive);
  t3 = NtpStampToUnixMs(transmit);
  return QString();
}

TSntpResult SntpQuery(const QString& hostPort, int deadlineMs) {
  using Clock = std::chrono::steady_clock;
  // The steady clock keeps the deadline right when the system time is changed meanwhile. The
  // lookup uses up part of this time but isn't cut short by it.
  const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
  TSntpResult res;
  QString host;
  std::uint16_t port = 0;
  if (!SplitHostPort(hostPort, host, port)) {
    res.error = QStringLiteral("invalid time server %1").arg(hostPort);
    res.noSocket = true;
    return res;
  }
  std::uint32_t addr = 0;
  if (QString why = ResolveHostV4(host, addr); !why.isEmpty()) {
    res.error = why;
    return res;
  }
  TUdpSocket s;
  // Port 0 lets the system choose a free local port.
  if (QString why = s.Bind(LoopbackOnly() ? 0x7F000001u : 0u, 0); !why.isEmpty()) {
    res.error = why;
    res.noSocket = true;
    return res;
  }
  QByteArray req(48, 0);
  req[0] = static_cast<char>((0 << 6) | (kVersion << 3) | 3);
  const std::int64_t t1 = UtcNowMs();
  // The transmit field carries T1; its low bits differ per request, so a stale reply never fits.
  const std::uint64_t sent = UnixMsToNtp(t1) | (QRandomGenerator::global()->generate() & 0x3FFu);
  for (int i = 0; i < 8; ++i) req[40 + i] = static_cast<char>(sent >> (56 - 8 * i));
  if (QString why = s.SendTo(addr, port, req); !why.isEmpty()) {
    res.error = why;
    return res;
  }
  // Each pass waits only for the time left, so stray datagrams can't extend the deadline. An
  // unusable reply from the server asked ends the query at once.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !s.WaitReadable(static_cast<int>(left))) {
      res.error = QStringLiteral("no answer from %1").arg(hostPort);
      return res;
    }
    TDatagram d;
    if (!s.Receive(d)) continue;
    // Taken before the checks, so that their duration doesn't enter the offset.
    const std::int64_t t4 = UtcNowMs();
    if (d.from != addr || d.fromPort != port) continue;  // not from the server asked
    std::int64_t t2 = 0, t3 = 0;
    const QString why = CheckSntpReply(d.data, sent, t2, t3);
    if (!why.isEmpty()) {
      res.error = why;
      return res;
    }
    res.ok = true;
    // With T1 1000, T2 1600, T3 1610 and T4 1030 the offset is (600 + 580) / 2 = 590 ms.
    res.offsetMs = SntpOffset(t1, t2, t3, t4);
    res.serverUnixMs = t3;
    return res;
  }
}

TSntpResult SntpQueryWithin(const QString& hostPort, int deadlineMs) {
  struct Wait {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    TSntpResult r;
  };
  // Held by the thread and the caller together, because after a timeout the thread still writes
  // its result here.
  auto w = std::make_shared<Wait>();
  std::thread([w, hostPort, deadlineMs] {
    TSntpResult r = SntpQuery(hostPort, deadlineMs);
    std::lock_guard<std::mutex> g(w->m);
    w->r = std::move(r);
    w->done = true;
    w->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> g(w->m);
  // The extra 100 ms let the query's own timeout error arrive first. The condition also covers a
  // thread that finished before the wait began.
  if (!w->cv.wait_for(g, std::chrono::milliseconds(deadlineMs + 100), [&w] { return w->done; })) {
    TSntpResult r;
    r.error = QStringLiteral("no answer from %1 in time").arg(hostPort);
    return r;
  }
  return w->r;
}

// The receiver belongs to the thread that constructs the worker; that thread needs a running event
// loop for results to arrive.
TSntpWorker::TSntpWorker() : receiver_(std::make_unique<QObject>()), shared_(std::make_shared<Shared>()) {
  shared_->receiver = receiver_.get();
}

// Doesn't wait for running queries. The pointer is cleared before the members are destroyed, and
// calls already queued vanish with the receiver.
TSntpWorker::~TSntpWorker() {
  std::lock_guard<std::mutex> g(shared_->lock);
  shared_->receiver = nullptr;
}

void TSntpWorker::Start(const QString& hostPort, int deadlineMs, std::function<void(const TSntpResult&)> done) {
  std::thread([shared = shared_, hostPort, deadlineMs, done = std::move(done)]() mutable {
    const TSntpResult r = SntpQuery(hostPort, deadlineMs);
    // Held while posting, so the destructor can't remove the receiver between the test and the
    // call. The query itself runs without the lock, and queuing keeps done from running under it.
    std::lock_guard<std::mutex> g(shared->lock);
    if (QObject* to = shared->receiver)
      QMetaObject::invokeMethod(
          to, [done = std::move(done), r] { done(r); }, Qt::QueuedConnection);
  }).detach();
}

}  // namespace vx
