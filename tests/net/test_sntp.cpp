// The SNTP client against chronyd (its clock shifted by libfaketime) and against a small
// responder of the test for what faketime cannot make (negative and fractional offsets, bad
// replies, silence). Every query stays inside a network namespace of the test's own.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <thread>

#include "net/uSntpClient.h"
#include "platform/uDateTime.h"
#include "platform/uUdpSocket.h"
#include "support/ChronyServer.h"
#include "support/NetNamespace.h"

namespace vx {
namespace {

TEST(Sntp, TimeStampsAndHostText) {
  // Era 0 and era 1 (top bit clear: after 2036-02-07 06:28:16 UTC).
  EXPECT_EQ(NtpToUnixMs(2208988800u, 0), 0);
  EXPECT_EQ(NtpToUnixMs(0xFFFFFFFFu, 0x80000000u), (0xFFFFFFFFLL - 2208988800LL) * 1000 + 500);
  EXPECT_EQ(NtpToUnixMs(17u, 0), (0x100000000LL + 17 - 2208988800LL) * 1000);
  EXPECT_EQ(UnixMsToDateTime(NtpToUnixMs(17u, 0)), EncodeDateTime(2036, 2, 7, 6, 28, 33, 0));
  const std::int64_t now = 1797120000123;  // 2026-12-13
  EXPECT_EQ(
      NtpToUnixMs(static_cast<std::uint32_t>(UnixMsToNtp(now) >> 32), static_cast<std::uint32_t>(UnixMsToNtp(now))),
      now);
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  } cases[] = {{"pool.ntp.org", true, "pool.ntp.org", 123},
               {"127.0.0.1:11123", true, "127.0.0.1", 11123},
               {" localhost:1 ", true, "localhost", 1},
               {"host:0", false, "", 0},
               {"host:70000", false, "", 0},
               {"host:x", false, "", 0},
               {"", false, "", 0},
               {":123", false, "", 0}};
  for (const Case& c : cases) {
    QString h;
    std::uint16_t p = 0;
    EXPECT_EQ(SplitHostPort(QString::fromLatin1(c.text), h, p), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(h, QString::fromLatin1(c.host));
      EXPECT_EQ(p, c.port);
    }
  }
  // The RFC offset: a symmetric delay cancels out.
  EXPECT_EQ(SntpOffset(1000, 1600, 1601, 1201), 500);
  EXPECT_EQ(SntpOffset(1000, 550, 551, 1101), -500);
}

// A responder on 127.0.0.1: answers each request with what make() builds from it and the time.
class Responder {
 public:
  explicit Responder(std::function<QByteArray(const TDatagram& req)> make) : make_(std::move(make)) {
    EXPECT_TRUE(s_.Bind(0x7F000001, 0).isEmpty());
    t_ = std::thread([this] {
      while (!stop_) {
        if (!s_.WaitReadable(50)) continue;
        TDatagram d;
        if (!s_.Receive(d)) continue;
        const QByteArray r = make_(d);
        if (!r.isEmpty()) s_.SendTo(d.from, d.fromPort, r);
      }
    });
  }
  ~Responder() {
    stop_ = true;
    t_.join();
  }
  QString HostPort() const { return QStringLiteral("127.0.0.1:%1").arg(s_.LocalPort()); }

 private:
  std::function<QByteArray(const TDatagram&)> make_;
  TUdpSocket s_;
  std::atomic<bool> stop_{false};
  std::thread t_;
};

void Put64(QByteArray& r, int at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) r[at + i] = static_cast<char>(v >> (56 - 8 * i));
}

// A reply of a server whose clock is shifted by shiftMs, with one field spoiled by how.
QByteArray Reply(const QByteArray& req, std::int64_t shiftMs, const char* how) {
  QByteArray r(48, 0);
  const std::string h(how);
  int li = 0, vn = 4, mode = 4, stratum = 2;
  if (h == "li3") li = 3;
  if (h == "mode3") mode = 3;
  if (h == "v3") vn = 3;
  if (h == "stratum0") stratum = 0;
  if (h == "stratum16") stratum = 16;
  r[0] = static_cast<char>((li << 6) | (vn << 3) | mode);
  r[1] = static_cast<char>(stratum);
  r.replace(24, 8, req.mid(40, 8));  // originate = the request's transmit
  if (h == "originate") r[31] = static_cast<char>(r[31] ^ 1);
  const std::uint64_t t = UnixMsToNtp(UtcNowMs() + shiftMs);
  Put64(r, 32, t);
  if (h != "transmit0") Put64(r, 40, t);
  if (h == "short") r.chop(1);
  return r;
}

TEST(Sntp, RepliesOfASmallResponder) {
  ASSERT_TRUE(test::EnterOwnNetNamespace());
  struct Case {
    const char* how;
    std::int64_t shift;
    bool ok;
  } cases[] = {{"", -500, true},        {"", 100, true},        {"li3", 0, false},       {"mode3", 0, false},
               {"v3", 0, false},        {"stratum0", 0, false}, {"stratum16", 0, false}, {"originate", 0, false},
               {"transmit0", 0, false}, {"short", 0, false}};
  for (const Case& c : cases) {
    Responder r([&c](const TDatagram& req) { return Reply(req.data, c.shift, c.how); });
    const TSntpResult res = SntpQuery(r.HostPort(), 1500);
    EXPECT_EQ(res.ok, c.ok) << c.how << " " << res.error.toStdString();
    if (c.ok) {
      EXPECT_NEAR(static_cast<double>(res.offsetMs), static_cast<double>(c.shift), 30.0) << c.how;
    }
  }
  // A reply from another port of the same host is not the server's: the query waits on and
  // ends at its deadline; so does silence.
  for (const char* what : {"other port", "silence"}) {
    TUdpSocket other;
    ASSERT_TRUE(other.Bind(0x7F000001, 0).isEmpty());
    Responder r([&](const TDatagram& req) {
      if (std::string(what) == "other port") other.SendTo(req.from, req.fromPort, Reply(req.data, 0, ""));
      return QByteArray();
    });
    QElapsedTimer t;
    t.start();
    const TSntpResult res = SntpQuery(r.HostPort(), 600);
    EXPECT_FALSE(res.ok) << what;
    EXPECT_GE(t.elapsed(), 550) << what;
    EXPECT_LT(t.elapsed(), 1500) << what;
  }
  // Outside loopback (the switch is on in tests): refused before anything is sent.
  const TSntpResult refused = SntpQuery(QStringLiteral("192.0.2.1:123"), 500);
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.error.contains(QStringLiteral("refused")));
}

TEST(Sntp, ChronydWithShiftedClocks) {
  ASSERT_TRUE(test::EnterOwnNetNamespace());
  struct Case {
    const char* fake;
    std::int64_t expectMs;
    double tolerance;
  } cases[] = {{"", 0, 125}, {"+2s", 2000, 125}, {"+30d", 2592000000LL, 2000}};
  for (const Case& c : cases) {
    test::ChronyServer chrony;
    ASSERT_TRUE(chrony.Start(11123, QString::fromLatin1(c.fake))) << c.fake << chrony.Log().toStdString();
    const TSntpResult r = SntpQuery(chrony.HostPort(), 1500);
    ASSERT_TRUE(r.ok) << c.fake << " " << r.error.toStdString();
    EXPECT_NEAR(static_cast<double>(r.offsetMs), static_cast<double>(c.expectMs), c.tolerance) << c.fake;
  }
  // A server in NTP era 1: its seconds field restarts at 0 on 2036-02-07 06:28:16 UTC.
  test::ChronyServer chrony;
  ASSERT_TRUE(chrony.Start(11123, QStringLiteral("@2036-02-07 06:28:30"))) << chrony.Log().toStdString();
  const TSntpResult r = SntpQuery(chrony.HostPort(), 1500);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  // faketime's absolute time is local time; the test runs with the machine's zone.
  const std::int64_t expected = DateTimeToUnixMs(LocalToUtc(EncodeDateTime(2036, 2, 7, 6, 28, 30, 0)));
  EXPECT_NEAR(static_cast<double>(r.serverUnixMs), static_cast<double>(expected), 20000.0);
  EXPECT_GT(r.offsetMs, 9LL * 365 * 86400 * 1000);
}

}  // namespace
}  // namespace vx
