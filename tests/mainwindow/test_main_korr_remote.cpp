// The main window's side of the correction wizard's remote control, in the test's own network
// namespace: the wizard counts the addresses the main window's address list enables for the web
// server, and publishes into the main window's one web state.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "calibration/uGetKorr.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainKorrWizard.h"
#include "mainwindow/uMainNetwork.h"
#include "support/NetNamespace.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"

namespace vx {
namespace {

TEST(MainKorrRemote, AddressListAndWebStateOfTheMainWindow) {
  ASSERT_TRUE(test::EnterOwnNetNamespace());
  test::TempRegistry reg;
  QTemporaryDir dir;
  TVXProMaster m;
  m.SetFolderSources(test::TempFolderSources(dir));
  m.SetPoster([](int, std::intptr_t) {});
  m.SetPowerSource([] { return TPowerStatus{}; });
  ASSERT_NE(m.korrWeb, nullptr);
  TMainKorrHost host(m, nullptr, nullptr);
  EXPECT_EQ(host.KorrWeb(), m.korrWeb);
  // Without the network side and without an address list: no address.
  EXPECT_EQ(host.NumActiveAddresses(), 0);
  TMainNetwork net(m);
  EXPECT_EQ(host.NumActiveAddresses(), 0);
  net.CreateIpHandling();
  ASSERT_GE(net.IpHandling()->GetNumIps(), 1);  // lo
  net.IpHandling()->SetIpState(0, false);
  EXPECT_EQ(host.NumActiveAddresses(), 0);

  TaKorr k(host, QtKorrTimers());
  k.SetCorrMode(1);
  k.UseIp(true);  // no enabled address: remote control stays off
  EXPECT_FALSE(k.GetUseIP());
  net.IpHandling()->SetIpState(0, true);
  EXPECT_EQ(host.NumActiveAddresses(), 1);
  k.UseIp(true);
  EXPECT_TRUE(k.GetUseIP());
  EXPECT_TRUE(k.IsIpEnabled());
  m.korrWeb->Publish(k.WebSnapshot());
  EXPECT_TRUE(m.korrWeb->IsIpEnabled());
  EXPECT_EQ(m.korrWeb->GetWebString(), QStringLiteral("1;0;0;0;;"));
  // The address goes away while the wizard is open: the web may no longer drive it.
  net.IpHandling()->SetIpState(0, false);
  EXPECT_FALSE(k.IsIpEnabled());
  m.korrWeb->Clear();
  EXPECT_FALSE(m.korrWeb->GetUseIP());
}

}  // namespace
}  // namespace vx
