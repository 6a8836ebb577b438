#pragma once
// The SNTP client (RFC 4330) of the time-server comparison. One query: a 48-byte client request
// (version 4, mode 3) to the server, one reply checked in full (at least 48 bytes, from the
// queried address and port, mode 4, the same version, stratum 1..15, leap indicator not 3, a
// transmit time, the originate time equal to our transmit time), the offset computed as RFC 4330
// says, ((T2 - T1) + (T3 - T4)) / 2, in 64-bit milliseconds. NTP time stamps whose top bit is
// clear belong to era 1 (from 2036-02-07 06:28:16 UTC).
//
// SntpQuery blocks (at most its deadline, the host-name lookup aside): run it on a worker.
// TSntpWorker runs it on a thread of its own and hands the result to a callback on the thread
// that owns the worker's receiver object.
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vx {

struct TSntpResult {
  bool ok = false;
  bool noSocket = false;  // the client could not even send (bad host text, no socket)
  QString error;
  std::int64_t offsetMs = 0;      // server minus local clock
  std::int64_t serverUnixMs = 0;  // the server's transmit time
};

// "host" or "host:port" (default port 123); false for an empty host or a bad port.
bool SplitHostPort(const QString& text, QString& host, std::uint16_t& port);
// NTP seconds and fraction to Unix milliseconds, with the era rule above.
std::int64_t NtpToUnixMs(std::uint32_t seconds, std::uint32_t fraction);
// Unix milliseconds to the NTP 32.32 format (the era dropped, as on the wire).
std::uint64_t UnixMsToNtp(std::int64_t unixMs);
// Checks a reply to a request whose transmit field was sentNtp; on success fills the server's
// receive and transmit times (Unix ms).
QString CheckSntpReply(const QByteArray& reply, std::uint64_t sentNtp, std::int64_t& t2, std::int64_t& t3);
// The RFC 4330 offset of the four times (Unix ms).
inline std::int64_t SntpOffset(std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4) {
  return ((t2 - t1) + (t3 - t4)) / 2;
}

// One query with a total deadline in milliseconds.
TSntpResult SntpQuery(const QString& hostPort, int deadlineMs);
// The same on a thread of its own, waited for at most the deadline (a host-name lookup that
// hangs cannot hold the caller longer).
TSntpResult SntpQueryWithin(const QString& hostPort, int deadlineMs);

class TSntpWorker {
 public:
  TSntpWorker();
  ~TSntpWorker();  // a query still running delivers nothing afterwards
  TSntpWorker(const TSntpWorker&) = delete;
  TSntpWorker& operator=(const TSntpWorker&) = delete;
  // Starts a query on a thread of its own; done runs later on the owner's thread.
  void Start(const QString& hostPort, int deadlineMs, std::function<void(const TSntpResult&)> done);

 private:
  struct Shared {
    std::mutex lock;
    QObject* receiver = nullptr;  // cleared, under the lock, before the receiver goes
  };
  std::unique_ptr<QObject> receiver_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace vx
