// The correction wizard's window driven as the web drives it: command codes posted to the
// window's own command target (303 next, 302 the middle button, 307 the test signal, 306 and 19
// the level, 305 cancel), with the web text read from the published state after each step.
// Only the two location texts are typed into the memo, as the operator does at the laptop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include "calibration/uGetKorr.h"
#include "calibration/uKorrLocation.h"
#include "calibration/widgets/uGetKorrForm.h"
#include "platform/uCommandBus.h"
#include "support/KorrFakeHost.h"

using namespace vx;

namespace {

struct RemoteHost : test::FakeHost {
  int active = 1;
  std::shared_ptr<TKorrWebState> web = std::make_shared<TKorrWebState>();
  int NumActiveAddresses() override { return active; }
  std::shared_ptr<TKorrWebState> KorrWeb() override { return web; }
};

struct Rig {
  QTemporaryDir dir;
  RemoteHost host;
  std::unique_ptr<TKorrLocation> loc;
  std::vector<test::FakeTimer*> timers;
  std::unique_ptr<TaKorr> k;
  std::unique_ptr<TaKorrForm> form;
  Rig() {
    loc = std::make_unique<TKorrLocation>(dir.path());
    loc->SetOutputRunningSource([this] { return host.output; });
    loc->SetUseTg(true);
    host.loc = loc.get();
    k = std::make_unique<TaKorr>(host, test::FakeTimers(timers));
    k->SetMode(false, -60, false);
    k->SetCorrMode(1);
    k->UseIp(true);
    form = std::make_unique<TaKorrForm>(nullptr, *k);
    EXPECT_TRUE(k->Open());
  }
  test::FakeTimer& Mess() { return *timers[0]; }
  test::FakeTimer& Level() { return *timers[1]; }
  // Posts a code as the web server's thread does and lets the main thread handle it.
  void Post(int code, std::intptr_t arg) {
    ASSERT_TRUE(PostCommand(form->Handle(), code, arg));
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
  QString Web() const { return host.web->GetWebString(); }
  void Ramp() {
    for (int i = 0; i < 200 && Level().active; ++i) Level().fire();
  }
  void Ticks(int n) {
    for (int i = 0; i < n && Mess().active; ++i) Mess().fire();
  }
};

}  // namespace

TEST(KorrWizardRemote, PostedCodesDriveTheWizardAndTheWebTextFollows) {
  Rig r;
  r.host.rmsM = 0.1;
  EXPECT_TRUE(r.host.web->IsIpEnabled());
  EXPECT_TRUE(r.host.web->GetUseIP());
  EXPECT_EQ(r.Web(), QStringLiteral("2;0;0;0;"));
  r.Post(kCodeKorrRight, 1);
  EXPECT_EQ(r.Web(), QStringLiteral("24;0;0;0;Duration 15s;"));
  r.Post(kCodeKorrMiddle, 1);  // no middle button on the configuration page
  EXPECT_EQ(r.k->cIndex, 24);
  r.Post(kCodeKorrRight, 1);
  EXPECT_EQ(r.Web(), QStringLiteral("1;0;0;0;;"));
  r.Post(kCodeKorrRight, 1);  // the memo is still empty: the right button is hidden
  EXPECT_EQ(r.k->cIndex, 1);
  r.form->editMemo->setPlainText(QStringLiteral("front of house"));
  EXPECT_EQ(r.Web(), QStringLiteral("1;0;0;0;front of house;"));
  r.Post(kCodeKorrRight, 1);
  EXPECT_EQ(r.Web(), QStringLiteral("4;0;0;0;ON;"));
  r.Post(kCodeKorrPink, 0);
  EXPECT_EQ(r.Web(), QStringLiteral("4;0;0;0;OFF;"));
  EXPECT_FALSE(r.loc->GetUseTg());
  r.Post(kCodeKorrPink, 1);
  EXPECT_EQ(r.Web(), QStringLiteral("4;0;0;0;ON;"));
  r.Post(kCodeKorrStep, 45);  // no level setting on the immission page
  EXPECT_FALSE(r.Level().active);
  r.Post(kCodeKorrRight, 1);
  EXPECT_EQ(r.Web(), QStringLiteral("11;-20;0;0;-60dB;"));
  r.Post(kCodeKorrStep, 45);
  r.Ramp();
  EXPECT_EQ(r.Web(), QStringLiteral("11;-20;0;0;-45dB;"));
  EXPECT_EQ(r.form->seOutVol->value(), -45);
  r.Post(kCodeKorrStep, 1);
  r.Ramp();
  EXPECT_EQ(r.Web(), QStringLiteral("11;-20;0;0;-44dB;"));
  r.Post(kCodeKorrLevel, -40);
  r.Ramp();
  EXPECT_EQ(r.Web(), QStringLiteral("11;-20;0;0;-40dB;"));
  r.host.rmsM = 0;  // the signal fails: no signal, not a level
  r.Post(kCodeKorrFileBox, 0);
  EXPECT_EQ(r.Web(), QStringLiteral("11;-100;0;0;-40dB;"));
  r.host.rmsM = 0.1;
  r.Post(kCodeKorrMiddle, 1);  // back to the immission page
  EXPECT_EQ(r.Web(), QStringLiteral("4;0;0;0;ON;"));
  r.Post(kCodeKorrRight, 1);
  r.Post(kCodeKorrRight, 1);
  EXPECT_EQ(r.k->cIndex, 5);
  r.Mess().fire();  // the level is found: 15 s from now
  EXPECT_EQ(r.Web(), QStringLiteral("5;0;0;0;15;"));
  r.Post(kCodeKorrMiddle, 1);  // ignored while measuring
  r.Post(kCodeKorrRight, 1);
  EXPECT_EQ(r.k->cIndex, 5);
  r.host.stops = {{0.2, 0.2, 0.2}};
  r.Ticks(200);
  EXPECT_EQ(r.k->cIndex, 16);
  r.Post(kCodeKorrRight, 1);
  EXPECT_EQ(r.Web(), QStringLiteral("30;0;0;0;front of house"));
  r.Post(kCodeKorrRight, 1);
  EXPECT_EQ(r.k->cIndex, 6);
  r.form->editMemo->setPlainText(QStringLiteral("mixing desk"));
  EXPECT_EQ(r.Web(), QStringLiteral("6;0;0;0;mixing desk;"));
  r.Post(kCodeKorrRight, 1);
  EXPECT_EQ(r.k->cIndex, 7);
  r.Post(kCodeKorrMiddle, 1);  // no middle button: no way round the reference
  EXPECT_EQ(r.k->cIndex, 7);
  r.Post(kCodeKorrRight, 1);  // the test signal ramps up to the stored level first
  r.Ramp();
  ASSERT_EQ(r.k->cIndex, 8);
  r.host.valM = {0.4, 0.4, 0.4};
  r.Mess().fire();
  r.Ticks(2);
  EXPECT_EQ(r.Web(), QStringLiteral("8;-60;-60;-60;15;"));
  r.Post(kCodeKorrMiddle, 1);  // the measuring position's way back to the list
  EXPECT_EQ(r.k->cIndex, 30);
  EXPECT_FALSE(r.Mess().active);
  r.Post(kCodeKorrCancel, 1);
  EXPECT_EQ(r.k->ModalResult(), 2);
  r.form.reset();
  EXPECT_EQ(r.host.web->Read(), nullptr);
  EXPECT_TRUE(r.Web().isEmpty());
}
