// The local address list read from the interfaces of a network namespace of the test's own
// (with a fresh sysfs), the use mask and the stored addresses, and the address strip's text,
// areas and pictures.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "display/uMainDisplay.h"
#include "net/uIpHandling.h"
#include "settings/uMainSettings.h"
#include "support/NetNamespace.h"
#include "support/TempRegistry.h"

namespace vx {
namespace {

using test::RunTool;

bool Ip(const QString& args) { return RunTool(QStringLiteral("ip"), args.split(QLatin1Char(' '))) == 0; }

// The kernel takes a link's new operational state a moment after the command that changed it:
// waits (at most 5 s) until the interface reports `state`.
bool WaitForOperState(const QString& dev, const QByteArray& state) {
  QElapsedTimer t;
  t.start();
  do {
    QFile f(QStringLiteral("/sys/class/net/%1/operstate").arg(dev));
    if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == state) return true;
    QThread::msleep(10);
  } while (t.elapsed() < 5000);
  return false;
}

TEST(IpHandling, InterfacesOfTheNamespace) {
  ASSERT_TRUE(test::EnterOwnNetNamespace(true));
  {  // Only lo: one entry, state unknown.
    TIpHandling h;
    ASSERT_EQ(h.GetNumIps(), 1);
    EXPECT_EQ(h.GetIp(0), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(h.netInfoList[0].status, 4u);
    EXPECT_EQ(h.netInfoList[0].speedK, 0u);
    EXPECT_FALSE(h.netInfoList[0].isWifi);
  }
  ASSERT_TRUE(Ip(QStringLiteral("addr add 127.0.0.2/8 dev lo")));
  {  // A second address on lo: two entries with the same info.
    TIpHandling h;
    ASSERT_EQ(h.GetNumIps(), 2);
    EXPECT_EQ(h.GetIp(1), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(h.GetInfo(0), h.GetInfo(1));
    EXPECT_TRUE(h.GetInfo(0).startsWith(QStringLiteral("lo: ")));
    EXPECT_EQ(h.GetInfo(2), QStringLiteral("Invalid Id: 2"));
    EXPECT_EQ(h.GetIp(-1), QString());
  }
  // A veth pair with TEST-NET addresses; lo down so the veth end is the only candidate.
  ASSERT_TRUE(Ip(QStringLiteral("link add vxa type veth peer name vxb")));
  ASSERT_TRUE(Ip(QStringLiteral("addr add 192.0.2.1/24 dev vxa")));
  ASSERT_TRUE(Ip(QStringLiteral("addr add 198.51.100.1/24 dev vxb")));
  ASSERT_TRUE(Ip(QStringLiteral("link set lo down")));
  ASSERT_TRUE(Ip(QStringLiteral("link set vxa up")));
  {  // Peer down: vxa is lower-layer-down, not listed; an empty list is a failure.
    TIpHandling h;
    EXPECT_EQ(h.GetNumIps(), 0);
    EXPECT_FALSE(h.FillNetList());
  }
  ASSERT_TRUE(Ip(QStringLiteral("link set vxb up")));
  ASSERT_TRUE(Ip(QStringLiteral("link set lo up")));
  ASSERT_TRUE(WaitForOperState(QStringLiteral("vxa"), "up"));
  ASSERT_TRUE(WaitForOperState(QStringLiteral("vxb"), "up"));
  {
    TIpHandling h;
    EXPECT_TRUE(h.FillNetList());
    QStringList ips;
    for (int i = 0; i < h.GetNumIps(); ++i) ips << h.GetIp(i);
    ASSERT_TRUE(ips.contains(QStringLiteral("192.0.2.1"))) << ips.join(' ').toStdString();
    ASSERT_TRUE(ips.contains(QStringLiteral("198.51.100.1")));
    for (const TnetInfo& n : h.netInfoList) {
      if (n.ipV4.startsWith(QStringLiteral("127."))) continue;
      EXPECT_EQ(n.status, 1u);
      EXPECT_EQ(n.speedK, 10000u) << n.ipV4.toStdString();
    }
  }
}

TEST(IpHandling, StatesOfTheInterface) {
  struct Case {
    const char* state;
    std::uint32_t status;
  } cases[] = {{"up", 1},         {"unknown", 4},        {"dormant", 5}, {"down", 0},
               {"notpresent", 0}, {"lowerlayerdown", 0}, {"testing", 0}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(OperStateStatus(QString::fromLatin1(c.state)), c.status) << c.state;
}

TANetInfo Addresses(int n) {
  TANetInfo l;
  for (int i = 0; i < n; ++i)
    l.push_back({QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1), "eth", false, false, 0, 1, 0});
  return l;
}

TEST(IpHandling, MaskAndStoredAddresses) {
  TIpHandling h(Addresses(34));
  h.SetUseState(5);
  EXPECT_TRUE(h.GetIpState(0));
  EXPECT_FALSE(h.GetIpState(1));
  EXPECT_TRUE(h.GetIpState(2));
  EXPECT_FALSE(h.GetIpState(32));  // no bit of its own: never enabled by the mask
  EXPECT_EQ(h.GetNumActive(), 2);
  h.SetIpState(33, true);
  EXPECT_EQ(h.GetUseState(), 5);  // and it never sets bit 1
  EXPECT_EQ(h.GetUseIpText(), QStringLiteral("10.0.0.1;10.0.0.3;10.0.0.34"));
  h.SetIpState(99, true);  // invalid: nothing
  EXPECT_EQ(h.GetNumActive(), 3);

  // The settings store keeps both; on reading, the addresses win over a mask whose positions
  // moved (an adapter was added in front).
  test::TempRegistry reg;
  TSettingsHooks hooks;
  hooks.ipListExists = true;
  TMainSettings s;
  s.UseIps = h.GetUseState();
  s.UseIpList = h.GetUseIpText();
  WriteOptions(s, 2, hooks);
  reg.Reload();
  TMainSettings back;
  ReadOptions(back, QString(), hooks);
  EXPECT_TRUE(back.UseIpListStored);
  EXPECT_EQ(back.UseIps, 5);
  TANetInfo shifted = Addresses(34);
  shifted.insert(shifted.begin(), TnetInfo{QStringLiteral("172.16.0.9"), "new", false, false, 0, 1, 0});
  TIpHandling later(shifted);
  later.SetUseIpText(back.UseIpList);
  EXPECT_FALSE(later.GetIpState(0));
  EXPECT_TRUE(later.GetIpState(1));
  EXPECT_TRUE(later.GetIpState(3));
  EXPECT_TRUE(later.GetIpState(34));
  EXPECT_EQ(later.GetNumActive(), 3);
}

TEST(IpHandling, StripText) {
  TIpHandling h(Addresses(3));
  const QString none = QStringLiteral("TCP/IP Server");
  EXPECT_EQ(IpStripText(nullptr, 80, false, false, none), QString());
  EXPECT_EQ(IpStripText(&h, 80, false, false, none), none);
  EXPECT_EQ(IpStripText(&h, 80, false, true, none), QString());
  h.SetUseState(5);
  EXPECT_EQ(IpStripText(&h, 80, false, true, none), QStringLiteral("http://10.0.0.1 \u2022 10.0.0.3"));
  EXPECT_EQ(IpStripText(&h, 8080, true, false, none), QStringLiteral("https://10.0.0.1:8080 \u2022 10.0.0.3:8080"));
  TIpHandling empty{TANetInfo{}};
  EXPECT_EQ(IpStripText(&empty, 80, false, false, none), QString());
}

TEST(IpHandling, StripAreasAndHits) {
  // 800 x 36, margin 6, text 200 wide, time text 14 high.
  const TIpInfoAreas a = ClockStripAreas(800, 36, 6, 200, 14);
  EXPECT_EQ(a.address.Right, 212);
  EXPECT_EQ(a.clock.Left, 594);
  EXPECT_EQ(a.clock.Right, 794);
  // A long text stops before the clock area.
  EXPECT_EQ(ClockStripAreas(800, 36, 6, 2000, 14).address.Right, 594 - 6);
  EXPECT_EQ(ClockStripAreas(40, 36, 6, 2000, 30).address.Right, 0);
  struct Case {
    int x;
    bool running;
    int area;
  } cases[] = {{10, false, 1},  {10, true, 0},   {211, false, 1}, {212, false, 0},
               {400, false, 0}, {600, false, 2}, {600, true, 2},  {794, false, 0}};
  for (const Case& c : cases) EXPECT_EQ(ClockStripHit(a, c.x, 10, c.running), c.area) << c.x << " " << c.running;
}

}  // namespace
}  // namespace vx
