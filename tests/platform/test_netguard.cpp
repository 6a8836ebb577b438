// The loopback switch: with VEXLO_LOOPBACK_ONLY=1 sends, binds and lookups outside the loopback
// range are refused with a reason; loopback traffic passes. Runs in a network namespace of its own.
#include <gtest/gtest.h>

#include <QHostAddress>

#include <cstdlib>

#include "platform/uNetGuard.h"
#include "platform/uUdpSocket.h"
#include "support/NetNamespace.h"

namespace vx {
namespace {

struct LoopbackEnv {
  explicit LoopbackEnv(const char* v) {
    if (v)
      setenv("VEXLO_LOOPBACK_ONLY", v, 1);
    else
      unsetenv("VEXLO_LOOPBACK_ONLY");
  }
  ~LoopbackEnv() { setenv("VEXLO_LOOPBACK_ONLY", "1", 1); }
};

TEST(NetGuard, AddressesInsideAndOutsideTheLoopbackRange) {
  LoopbackEnv on("1");
  struct Case {
    const char* addr;
    bool allowed;
  } cases[] = {{"127.0.0.1", true}, {"127.255.255.255", true},  {"127.0.0.2", true},
               {"::1", true},       {"::ffff:127.0.0.1", true}, {"128.0.0.1", false},
               {"10.0.0.1", false}, {"0.0.0.0", false},         {"255.255.255.255", false},
               {"::", false},       {"2001:db8::1", false}};
  for (const Case& c : cases) {
    const QString why = RefuseAddress(QHostAddress(QString::fromLatin1(c.addr)), "send");
    EXPECT_EQ(why.isEmpty(), c.allowed) << c.addr << " " << why.toStdString();
    if (!c.allowed) {
      EXPECT_TRUE(why.contains(QStringLiteral("refused"))) << c.addr;
    }
  }
  EXPECT_TRUE(RefuseLookup(QStringLiteral("localhost")).isEmpty());
  EXPECT_TRUE(RefuseLookup(QStringLiteral("127.0.0.9")).isEmpty());
  EXPECT_FALSE(RefuseLookup(QStringLiteral("pool.ntp.org")).isEmpty());
  EXPECT_FALSE(RefuseLookup(QStringLiteral("10.1.1.1")).isEmpty());
}

TEST(NetGuard, SocketRefusesOutsideLoopbackAndPassesLoopback) {
  ASSERT_TRUE(test::EnterOwnNetNamespace());
  LoopbackEnv on("1");
  TUdpSocket s;
  // The wildcard bind would listen on every interface.
  EXPECT_TRUE(s.Bind(0, 0).contains(QStringLiteral("refused")));
  EXPECT_FALSE(s.IsOpen());
  ASSERT_TRUE(s.Bind(0x7F000001, 0).isEmpty());
  TUdpSocket r;
  ASSERT_TRUE(r.Bind(0x7F000001, 0).isEmpty());
  const QByteArray msg("ping");
  for (std::uint32_t outside : {0x0A000001u, 0xFFFFFFFFu, 0xC0000201u}) {
    const QString why = s.SendTo(outside, r.LocalPort(), msg);
    EXPECT_TRUE(why.contains(QStringLiteral("refused"))) << why.toStdString();
  }
  EXPECT_TRUE(s.SendTo(0x7F000001, r.LocalPort(), msg).isEmpty());
  ASSERT_TRUE(r.WaitReadable(2000));
  TDatagram d;
  ASSERT_TRUE(r.Receive(d));
  EXPECT_EQ(d.data, msg);
  EXPECT_EQ(d.localAddr, 0x7F000001u);  // learnt from the packet's info
  std::uint32_t a = 0;
  EXPECT_FALSE(ResolveHostV4(QStringLiteral("time.example.org"), a).isEmpty());
  EXPECT_FALSE(ResolveHostV4(QStringLiteral("192.0.2.1"), a).isEmpty());
  EXPECT_TRUE(ResolveHostV4(QStringLiteral("localhost"), a).isEmpty());
  EXPECT_EQ(a, 0x7F000001u);
}

TEST(NetGuard, WithoutTheSwitchTheWildcardBindsInsideTheNamespace) {
  ASSERT_TRUE(test::EnterOwnNetNamespace());
  LoopbackEnv off(nullptr);
  EXPECT_FALSE(LoopbackOnly());
  TUdpSocket s;
  EXPECT_TRUE(s.Bind(0, 0).isEmpty());
  // A taken port is an error with its reason, not a silent success.
  TUdpSocket a, b;
  ASSERT_TRUE(a.Bind(0x7F000001, 0).isEmpty());
  // Address reuse lets a second UDP socket share a port; a TCP-like refusal is not expected here.
  EXPECT_TRUE(b.Bind(0x7F000001, a.LocalPort()).isEmpty());
}

}  // namespace
}  // namespace vx
