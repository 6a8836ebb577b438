// The correction wizard's remote control: the web text of each step, the switches the web
// interface asks, and the command codes that reach the wizard, with a fake host and timers that
// the tests fire by hand.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "calibration/uGetKorr.h"
#include "calibration/uKorrLocation.h"
#include "common/uMainStrings.h"
#include "support/KorrFakeHost.h"

using namespace vx;
using vx::test::FakeHost;
using vx::test::FakeTimer;

namespace {

// A host whose main window has web addresses and a place for the web text.
struct RemoteHost : FakeHost {
  int active = 1;
  std::shared_ptr<TKorrWebState> web = std::make_shared<TKorrWebState>();
  int NumActiveAddresses() override { return active; }
  std::shared_ptr<TKorrWebState> KorrWeb() override { return web; }
};

class Remote : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  RemoteHost host;
  std::unique_ptr<TKorrLocation> loc;
  std::vector<FakeTimer*> timers;
  std::unique_ptr<TaKorr> w;

  void SetUp() override {
    loc = std::make_unique<TKorrLocation>(dir.path());
    loc->SetOutputRunningSource([this] { return host.output; });
    host.loc = loc.get();
  }
  void Make(int mode, bool dual = false, bool ip = true) {
    timers.clear();
    w = std::make_unique<TaKorr>(host, test::FakeTimers(timers));
    w->SetMode(dual, -60, false);
    w->SetCorrMode(mode);
    w->UseIp(ip);
  }
  FakeTimer& Mess() { return *timers[0]; }
  FakeTimer& Level() { return *timers[1]; }
  void Ticks(int n) {
    for (int i = 0; i < n && Mess().active; ++i) Mess().fire();
  }
  void Ramp() {
    for (int i = 0; i < 200 && Level().active; ++i) Level().fire();
  }
  void Describe(const QString& text) {
    w->MemoChanged(text);
    w->RightClick();
  }
  // Method 1 to the immission page (state 4), with the internal noise ticked or not.
  void ToImmissionPage(bool pink, bool ip = true) {
    loc->Clear();
    Make(1, false, ip);
    ASSERT_TRUE(w->Open());
    w->RightClick();
    ASSERT_EQ(w->cIndex, 24);
    w->RightClick();
    Describe(QStringLiteral("front of house"));
    ASSERT_EQ(w->cIndex, 4);
    if (w->checkUsePink != pink) w->PinkClick();
    ASSERT_EQ(w->checkUsePink, pink);
    ASSERT_EQ(loc->GetUseTg(), pink);
  }
  // On to the level setting (state 11) at -60 dB.
  void ToLevelSetting(bool ip = true) {
    ToImmissionPage(true, ip);
    w->RightClick();
    ASSERT_EQ(w->cIndex, 11);
    ASSERT_EQ(w->seOutVol, -60);
  }
  // The levels posted to the main window (code 19) since the index.
  std::vector<long> LevelPosts(std::size_t from = 0) const {
    std::vector<long> v;
    for (std::size_t i = from; i < host.posts.size(); ++i)
      if (host.posts[i].first == kCodeTestSignalLevel) v.push_back(host.posts[i].second);
    return v;
  }
};

}  // namespace

TEST_F(Remote, WebTextOfTheSteps) {
  // The immission page: the test-signal box ticked, unticked, disabled (no output).
  ToImmissionPage(true);
  EXPECT_EQ(w->GetWebString(), QStringLiteral("4;0;0;0;ON;"));
  w->PinkClick();
  EXPECT_EQ(w->GetWebString(), QStringLiteral("4;0;0;0;OFF;"));
  host.output = false;
  ToImmissionPage(false);
  EXPECT_EQ(w->GetWebString(), QStringLiteral("4;0;0;0;NONE;"));
  host.output = true;

  // Field by field, every kind of step; factors in tenths, ties to even.
  Make(1);
  ASSERT_TRUE(w->Open());
  struct Case {
    int state;
    double a, c, z;
    int mEnd, mCount;
    QString expect;
  };
  w->memo = QStringLiteral("gate; north");
  w->seOutVol = -37;
  w->wla = -62;
  w->wlc = -40;
  w->wlf = -25;
  loc->SetDauer(45);
  const std::vector<Case> cases{
      {26, 0, 0, 0, 300, 180, QStringLiteral("26;-62;-40;-25;12;")},
      {26, 0, 0, 0, 300, 189, QStringLiteral("26;-62;-40;-25;12;")},
      {8, 1, 1, 1, 300, 0, QStringLiteral("8;-62;-40;-25;30;")},
      {5, 0, 0, 0, 300, 0, QStringLiteral("5;0;0;0;30;")},
      {5, 0, 0, 0, 300, 299, QStringLiteral("5;0;0;0;1;")},
      {35, 0, 0, 0, 150, 140, QStringLiteral("35;0;0;0;1;")},
      {10, -5.84, 0.25, -0.75, 0, 0, QStringLiteral("10;-58;2;-8;")},
      {28, 1.35, 12, -0.05, 0, 0, QStringLiteral("28;14;120;0;")},
      {1, 0, 0, 0, 0, 0, QStringLiteral("1;0;0;0;gate; north;")},
      {6, 0, 0, 0, 0, 0, QStringLiteral("6;0;0;0;gate; north;")},
      {32, 0, 0, 0, 0, 0, QStringLiteral("32;0;0;0;gate; north;")},
      {24, 0, 0, 0, 0, 0, QStringLiteral("24;0;0;0;Duration 45s;")},
      {2, -1, -2, -3, 0, 0, QStringLiteral("2;-10;-20;-30;")},
  };
  for (const Case& c : cases) {
    w->cIndex = c.state;
    w->klA = c.a, w->klC = c.c, w->klZ = c.z;
    w->messEnd = c.mEnd, w->messCount = c.mCount;
    EXPECT_EQ(w->GetWebString(), c.expect) << "state " << c.state;
  }
}

TEST_F(Remote, LevelSettingSendsTheInputLevelOrNoSignal) {
  ToLevelSetting();
  w->klC = -1.26;
  w->klZ = 0.04;
  struct Case {
    double rms;
    int first;
  };
  const std::vector<Case> cases{
      {0.1, -20},
      {1.0, 0},
      {1e-5, -100},
      {0.0316, -30},
      {0.5, -6},
      {2.0, 0},  // above full scale stays at full scale
      {0.0, kKorrWebNoSignal},
      {9e-6, kKorrWebNoSignal},
      {std::nan(""), kKorrWebNoSignal},
  };
  for (const Case& c : cases) {
    host.rmsM = c.rms;
    EXPECT_EQ(w->GetWebString(), QStringLiteral("11;%1;-13;0;-60dB;").arg(c.first)) << "rms " << c.rms;
  }
  // Silence is never read as a level near full scale from the factor.
  host.rmsM = 0;
  w->klA = -0.01;
  EXPECT_TRUE(w->GetWebString().startsWith(QStringLiteral("11;-100;")));
}

TEST_F(Remote, LocationListTextsWithFiftyCharacterCuts) {
  const QString l60 = QString(60, QLatin1Char('x'));
  const QString l48 = QStringLiteral("front of house, left of the tent by the gate 48c");
  ASSERT_EQ(l48.size(), 48);
  // Locations as (A, C, Z) levels: the loudest of each weighting is decisive.
  struct LocIn {
    double a, c, z;
    QString text;
  };
  struct Case {
    std::vector<LocIn> locs;
    QString expect;
  };
  const QString s = QStringLiteral(" \u00a7 ");
  const std::vector<Case> cases{
      {{{-1, -1, -1, l60}}, l60.left(50)},
      {{{-1, -1, -9, l48}, {-9, -9, -1, QStringLiteral("bar")}},
       (QStringLiteral("A, C: ") + l48).left(50) + s + QStringLiteral("Z:   bar")},
      {{{-1, -9, -1, l48}, {-9, -1, -9, l60}},
       (QStringLiteral("A, Z: ") + l48).left(50) + s + (QStringLiteral("C:   ") + l60).left(50)},
      {{{-1, -9, -9, QStringLiteral("stage")}, {-9, -1, -1, l48}},
       QStringLiteral("A:   stage") + s + (QStringLiteral("C, Z: ") + l48).left(50)},
      {{{-1, -9, -9, QStringLiteral("one")}, {-9, -1, -9, l48}, {-9, -9, -1, l60}},
       QStringLiteral("A: one") + s + (QStringLiteral("C: ") + l48).left(50) + s +
           (QStringLiteral("Z: ") + l60).left(50)},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    loc->Clear();
    for (const LocIn& l : cases[i].locs) loc->Add(l.a, l.c, l.z, 46000.0, l.a, l.c, l.z, l.text);
    Make(1);
    w->cIndex = 30;
    const QString got = w->GetWebString();
    EXPECT_EQ(got, QStringLiteral("30;0;0;0;") + cases[i].expect) << "case " << i;
  }
  // Without a store the list's text is empty.
  host.loc = nullptr;
  Make(1);
  w->cIndex = 30;
  EXPECT_EQ(w->GetWebString(), QStringLiteral("30;0;0;0;"));
}

TEST_F(Remote, IpSwitchesAndCode301) {
  struct Case {
    int mode;
    bool ticked;
    int addresses;
    bool enabled;
  };
  const std::vector<Case> cases{
      {1, true, 1, true},  {3, true, 2, true},  {1, false, 1, false}, {1, true, 0, false},
      {2, true, 1, false}, {4, true, 1, false}, {5, true, 1, false},
  };
  for (const Case& c : cases) {
    host.active = 1;
    host.posts.clear();
    Make(c.mode, c.mode == 3, c.ticked);
    host.active = c.addresses;  // an address may go away while the wizard is open
    ASSERT_TRUE(w->Open());
    EXPECT_EQ(w->GetUseIP(), c.ticked);
    EXPECT_EQ(w->IsIpEnabled(), c.enabled) << "mode " << c.mode << " ticked " << c.ticked << " n " << c.addresses;
    const auto snap = w->WebSnapshot();
    EXPECT_EQ(snap->ipEnabled, c.enabled);
    EXPECT_EQ(snap->useIp, c.ticked);
    EXPECT_EQ(snap->webString, w->GetWebString());
    // The method page tells the main window whether the web may drive the wizard.
    std::vector<long> remote;
    for (auto [code, arg] : host.posts)
      if (code == kCodeKorrRemote) remote.push_back(arg);
    ASSERT_FALSE(remote.empty());
    EXPECT_EQ(remote.back(), c.ticked && c.addresses > 0 ? 1 : 0);
  }
  // The published state hands the getters to other threads; nothing while no wizard is open.
  TKorrWebState st;
  EXPECT_FALSE(st.IsIpEnabled());
  EXPECT_TRUE(st.GetWebString().isEmpty());
  st.Publish(w->WebSnapshot());
  EXPECT_EQ(st.GetWebString(), w->GetWebString());
  st.Clear();
  EXPECT_EQ(st.Read(), nullptr);
}

TEST_F(Remote, LevelCodesRampOnlyWhereTheFieldIsInUse) {
  // Code 306: one dB up at the top stays, 45 ramps to -45 one step at a time.
  ToLevelSetting();
  w->LevelFieldSet(0);
  ASSERT_EQ(w->seOutVol, 0);
  w->RemoteCommand(kCodeKorrStep, 1);
  EXPECT_FALSE(Level().active);
  EXPECT_EQ(w->seOutVol, 0);
  std::size_t from = host.posts.size();
  w->RemoteCommand(kCodeKorrStep, 45);
  EXPECT_EQ(w->seOutVol, 0) << "no jump";
  EXPECT_TRUE(Level().active);
  Ramp();
  EXPECT_EQ(w->seOutVol, -45);
  std::vector<long> lv = LevelPosts(from);
  ASSERT_EQ(lv.size(), 45u);
  for (std::size_t i = 0; i < lv.size(); ++i) EXPECT_EQ(lv[i], -1 - long(i));
  w->RemoteCommand(kCodeKorrStep, 0);
  Ramp();
  EXPECT_EQ(w->seOutVol, -46);
  w->RemoteCommand(kCodeKorrStep, 1);
  Ramp();
  EXPECT_EQ(w->seOutVol, -45);
  EXPECT_EQ(w->GetWebString(), QStringLiteral("11;-20;0;0;-45dB;"));
  // Beyond the field's range: held at -60; at -60 one down stays; other arguments do nothing.
  w->RemoteCommand(kCodeKorrStep, 99);
  Ramp();
  EXPECT_EQ(w->seOutVol, -60);
  w->RemoteCommand(kCodeKorrStep, 0);
  EXPECT_FALSE(Level().active);
  w->RemoteCommand(kCodeKorrStep, -3);
  EXPECT_FALSE(Level().active);
  // Code 19 ramps to the level; the current target does nothing.
  from = host.posts.size();
  w->RemoteCommand(kCodeKorrLevel, -25);
  EXPECT_EQ(w->seOutVol, -60);
  Ramp();
  EXPECT_EQ(w->seOutVol, -25);
  EXPECT_EQ(LevelPosts(from).size(), 35u);
  w->RemoteCommand(kCodeKorrLevel, -25);
  EXPECT_FALSE(Level().active);
  EXPECT_EQ(w->cIndex, 11);

  // Where they do nothing: another state, no remote control, a disabled field.
  struct Case {
    const char* what;
    std::function<void()> setUp;
  };
  const std::vector<Case> cases{
      {"state 4", [&] { ToImmissionPage(true); }},
      {"no remote control", [&] { ToLevelSetting(false); }},
      {"no address",
       [&] {
         ToLevelSetting();
         host.active = 0;
       }},
      {"disabled field",
       [&] {
         ToLevelSetting();
         w->levelEnabled = false;
       }},
      {"state 7",
       [&] {
         ToLevelSetting();
         w->cIndex = 7;
       }},
  };
  for (const Case& c : cases) {
    host.active = 1;
    c.setUp();
    const int before = w->seOutVol;
    from = host.posts.size();
    for (auto [code, arg] : std::vector<std::pair<int, int>>{
             {kCodeKorrStep, 1}, {kCodeKorrStep, 45}, {kCodeKorrStep, 0}, {kCodeKorrLevel, -30}}) {
      w->RemoteCommand(code, arg);
      Ramp();
    }
    EXPECT_EQ(w->seOutVol, before) << c.what;
    EXPECT_FALSE(Level().active) << c.what;
    EXPECT_TRUE(LevelPosts(from).empty()) << c.what;
  }
}

TEST_F(Remote, ButtonAndSignalCodes) {
  // 307 on the immission page sets the box as a click would; elsewhere nothing.
  ToImmissionPage(true);
  w->RemoteCommand(kCodeKorrPink, 0);
  EXPECT_FALSE(w->checkUsePink);
  EXPECT_FALSE(loc->GetUseTg());
  EXPECT_FALSE(w->aRectVisible[5]);
  EXPECT_EQ(w->GetWebString(), QStringLiteral("4;0;0;0;OFF;"));
  w->RemoteCommand(kCodeKorrPink, 1);
  EXPECT_TRUE(w->checkUsePink);
  EXPECT_TRUE(loc->GetUseTg());
  EXPECT_TRUE(w->aRectVisible[5]);
  w->RemoteCommand(kCodeKorrPink, 5);
  EXPECT_TRUE(w->checkUsePink);
  w->pinkEnabled = false;  // a disabled box keeps its tick
  w->RemoteCommand(kCodeKorrPink, 0);
  EXPECT_TRUE(w->checkUsePink);
  for (int state : {2, 5, 11, 24, 30}) {
    ToImmissionPage(true);
    w->cIndex = state;
    w->RemoteCommand(kCodeKorrPink, 0);
    EXPECT_TRUE(w->checkUsePink) << "state " << state;
    EXPECT_TRUE(loc->GetUseTg()) << "state " << state;
  }

  // 303: the right button's action only while it is shown.
  ToImmissionPage(false);
  w->RemoteCommand(kCodeKorrRight, 1);
  ASSERT_EQ(w->cIndex, 5);
  ASSERT_FALSE(w->rightShown);
  w->RemoteCommand(kCodeKorrRight, 1);
  EXPECT_EQ(w->cIndex, 5);
  EXPECT_TRUE(Mess().active);

  // 305 and 259 cancel as the left button's Cancel; nothing acts after the end.
  for (int code : {kCodeKorrCancel, kCodeKorrVolumeChanged}) {
    ToImmissionPage(false);
    w->RemoteCommand(kCodeKorrRight, 1);
    ASSERT_TRUE(Mess().active);
    host.sends.clear();
    w->RemoteCommand(code, 1);
    EXPECT_EQ(w->ModalResult(), 2);
    EXPECT_FALSE(Mess().active);
    EXPECT_FALSE(host.summing);
    ASSERT_FALSE(host.sends.empty());
    EXPECT_EQ(host.sends.back(), std::make_pair(kCodeTestSignalLevel, long(kTestSignalSilent)));
    const int state = w->cIndex;
    w->RemoteCommand(kCodeKorrRight, 1);
    w->RemoteCommand(kCodeKorrMiddle, 1);
    EXPECT_EQ(w->cIndex, state);
    EXPECT_EQ(host.sends.size(), 1u);
  }
}

TEST_F(Remote, MiddleCodeActsOnlyWhereTheMiddleButtonDoes) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
    int after;
    bool stillMeasuring;
  };
  const std::vector<Case> cases{
      {"method page",
       [&] {
         Make(1);
         ASSERT_TRUE(w->Open());
       },
       2, false},
      {"configuration",
       [&] {
         Make(1);
         ASSERT_TRUE(w->Open());
         w->RightClick();
       },
       24, false},
      {"immission page", [&] { ToImmissionPage(false); }, 4, false},
      {"immission measurement",
       [&] {
         ToImmissionPage(false);
         w->RightClick();
         Mess().fire();
       },
       5, true},
      {"level setting: back", [&] { ToLevelSetting(); }, 4, false},
      {"measuring-position page without a reference",
       [&] {
         ToImmissionPage(false);
         w->RightClick();
         host.stops = {{0.2, 0.2, 0.2}};
         Ticks(200);
         w->RightClick();  // the location list
         w->RightClick();
         Describe(QStringLiteral("mixing desk"));
         ASSERT_EQ(w->cIndex, 7);
       },
       7, false},
      {"measuring position: back to the list",
       [&] {
         ToImmissionPage(false);
         w->RightClick();
         host.stops = {{0.2, 0.2, 0.2}};
         Ticks(200);
         w->RightClick();
         w->RightClick();
         Describe(QStringLiteral("mixing desk"));
         w->RightClick();
         ASSERT_EQ(w->cIndex, 8);
         Mess().fire();
       },
       30, false},
      {"location list: add a location",
       [&] {
         ToImmissionPage(false);
         w->RightClick();
         host.stops = {{0.2, 0.2, 0.2}};
         Ticks(200);
         w->RightClick();
         ASSERT_EQ(w->cIndex, 30);
       },
       32, false},
      {"input-level error before the button shows",
       [&] {
         ToImmissionPage(false);
         host.rmsM = 0;
         w->RightClick();
         Ticks(40);
         ASSERT_EQ(w->cIndex, 9);
       },
       9, false},
      {"input-level error after the button shows",
       [&] {
         ToImmissionPage(false);
         host.rmsM = 0;
         w->RightClick();
         Ticks(40);
         timers[2]->fire();
         ASSERT_TRUE(w->middleShown);
       },
       4, false},
  };
  for (const Case& c : cases) {
    host.rmsM = 0.1;
    loc->Clear();
    c.setUp();
    w->RemoteCommand(kCodeKorrMiddle, 1);
    EXPECT_EQ(w->cIndex, c.after) << c.what;
    EXPECT_EQ(Mess().active, c.stillMeasuring) << c.what;
    EXPECT_EQ(host.summing, c.stillMeasuring) << c.what;
  }
}
