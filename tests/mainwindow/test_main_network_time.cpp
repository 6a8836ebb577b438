// The time-server comparison of the main window's logic against chronyd in the test's own
// network namespace: the offset applied without holding the window, switched off at once, the
// check events of a measurement, the host test that reports only.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <limits>

#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "data/uDaten.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainNetwork.h"
#include "platform/uDateTime.h"
#include "platform/uUdpSocket.h"
#include "support/ChronyServer.h"
#include "support/NetNamespace.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"

namespace vx {
namespace {

constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();

bool SpinUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

TEST(MainNetworkTime, OffsetChecksAndHostTest) {
  ASSERT_TRUE(test::EnterOwnNetNamespace());
  test::TempRegistry reg;
  QTemporaryDir dir;
  TVXProMaster m;
  m.SetFolderSources(test::TempFolderSources(dir));
  m.SetPoster([](int, std::intptr_t) {});
  m.SetPowerSource([] { return TPowerStatus{}; });
  TMainNetwork net(m);
  m.FormCreate();
  ASSERT_NE(m.MessDaten(), nullptr);
  std::int64_t applied = kNone;
  net.onOffsetApplied = [&applied](std::int64_t o) { applied = o; };
  m.settings.syncWebTime = true;

  for (const auto& [fake, expected, tolerance] :
       {std::tuple{"+2s", std::int64_t{2000}, 125.0}, std::tuple{"+30d", std::int64_t{2592000000LL}, 2000.0}}) {
    test::ChronyServer chrony;
    ASSERT_TRUE(chrony.Start(11123, QString::fromLatin1(fake))) << chrony.Log().toStdString();
    net.SetTimeServerHost(chrony.HostPort());
    applied = kNone;
    QElapsedTimer t;
    t.start();
    net.SwitchTimeSync();
    EXPECT_LT(t.elapsed(), 200);  // the query runs on a worker
    ASSERT_TRUE(SpinUntil([&] { return applied != kNone; }, 3000)) << fake;
    EXPECT_NEAR(static_cast<double>(applied), static_cast<double>(expected), tolerance) << fake;
    EXPECT_EQ(GetTimeOffset(), applied);
    EXPECT_NEAR((CorrectedNow() - Now()) * kMSecsPerDay, static_cast<double>(applied), 50.0);
  }
  // Switched off: the plain clock at once.
  m.settings.syncWebTime = false;
  net.SwitchTimeSync();
  EXPECT_EQ(GetTimeOffset(), 0);

  test::ChronyServer chrony;
  ASSERT_TRUE(chrony.Start(11123)) << chrony.Log().toStdString();
  TDaten& d = *m.MessDaten();
  // The check at the end of a measurement: the server's time stamp, or "not available" with
  // the host that was asked.
  net.SetTimeServerHost(chrony.HostPort());
  net.LogTimeServerCheckAt(false);
  ASSERT_GE(d.GetSmsCount(), 1);
  EXPECT_TRUE(
      d.GetSms(d.GetSmsCount() - 1)
          .meldung.startsWith(GetUiText(1202).replace(QStringLiteral("%s"), chrony.HostPort()) + QLatin1Char(' ')))
      << d.GetSms(d.GetSmsCount() - 1).meldung.toStdString();
  const QString wrong = QStringLiteral("127.0.0.1:9");
  net.SetTimeServerHost(wrong);
  net.LogTimeServerCheckAt(false);
  EXPECT_EQ(d.GetSms(d.GetSmsCount() - 1).meldung, GetUiText(1201).replace(QStringLiteral("%s"), wrong));

  // A silent server at the start of a measurement does not hold the window.
  TUdpSocket silent;
  ASSERT_TRUE(silent.Bind(0x7F000001, 0).isEmpty());
  net.SetTimeServerHost(QStringLiteral("127.0.0.1:%1").arg(silent.LocalPort()));
  QElapsedTimer t;
  t.start();
  net.LogTimeServerCheckAt(true);
  EXPECT_LT(t.elapsed(), 200);
  // So does the time sync of the start: the offset in force stays.
  SetTimeOffset(777);
  m.settings.syncWebTime = true;
  applied = kNone;
  t.restart();
  net.SwitchTimeSync();
  EXPECT_LT(t.elapsed(), 200);
  SpinUntil([&] { return !net.TimeSyncPending(); }, 3000);
  EXPECT_FALSE(net.TimeSyncPending());
  EXPECT_EQ(applied, kNone);
  EXPECT_EQ(GetTimeOffset(), 777);

  // The host test of the options reports the time and applies nothing.
  const TDateTime server = net.CheckTsHost(chrony.HostPort());
  EXPECT_NEAR((server - Now()) * kSecsPerDay, 0.0, 2.0);
  EXPECT_EQ(GetTimeOffset(), 777);
  EXPECT_EQ(net.CheckTsHost(wrong), 0.0);
  SetTimeOffset(0);
  m.FormDestroy();
}

}  // namespace
}  // namespace vx
