// The main window's round trip of the options dialog, with a stand-in window whose dialog edits
// the real model and answers Apply or Cancel: what the model shows, what Apply takes back and
// stores at once, what Cancel leaves (the DMX data restored), the blackout and its end through
// the same queue, the run status and cursor on every way out, the enciphered key password, and
// where the dialog is placed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/uMainStrings.h"
#include "common/uVXCipher.h"
#include "data/uDaten.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/recording_services.h"
#include "mainwindow/uMainOptions.h"
#include "net/uDMXData.h"
#include "net/uIpHandling.h"
#include "platform/uRegistry.h"
#include "settings/uVXPOptionen.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {

struct OptionsView : test::RecView {
  using RecView::RecView;
  // The dialog: edits the model, then answers (true Apply).
  std::function<bool(TvxpOptionenLogic&)> dialog = [](TvxpOptionenLogic&) { return true; };
  std::vector<TOptionsPlace> places;
  std::vector<std::int32_t> statusWhileOpen;
  std::vector<bool> hourglass;
  TVXProMaster* m = nullptr;
  bool ExecOptionsDialog(TvxpOptionenLogic& logic, const TOptionsPlace& place) override {
    places.push_back(place);
    if (m) statusWhileOpen.push_back(m->statusMessung.load());
    return dialog(logic);
  }
  void SetHourglass(bool on) override { hourglass.push_back(on); }
  // The certificate dialog: confirms certFile and certPassword when certOk.
  bool certOk = false;
  QString certFile, certPassword;
  bool RunCertificateDialog(const TPoint&, QString& file, QString& password) override {
    if (!certOk) return false;
    file = certFile;
    password = certPassword;
    return true;
  }
};

// The network with real DMX data and a real address list.
struct OptionsNetwork : test::RecNetwork {
  using RecNetwork::RecNetwork;
  TDMXData dmx;
  bool withDmx = true;
  std::unique_ptr<TIpHandling> ips;
  bool throwOnIps = false;
  TDMXData* DMXData() const override { return withDmx ? const_cast<TDMXData*>(&dmx) : nullptr; }
  TIpHandling* IpHandling() const override {
    if (throwOnIps) throw std::runtime_error("address list failed");
    return ips.get();
  }
  bool GetDmxUseIt() override { return withDmx && dmx.GetUseIt(); }
};

struct MainOptions : ::testing::Test {
  test::TempRegistry reg;
  QTemporaryDir dir;
  test::Services s;
  OptionsView view{s.log};
  OptionsNetwork net{s.log};
  TVXProMaster m;
  std::vector<std::pair<int, std::intptr_t>> posts;
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    SetUiLanguage(kLangEnglish);
    view.m = &m;
    s.Start(m, view, dir);
    m.SetNetwork(&net);
    m.SetPoster([this](int code, std::intptr_t arg) { posts.emplace_back(code, arg); });
  }
  void TearDown() override { m.FormDestroy(); }
  // The setup-mode codes posted, in order.
  std::vector<std::intptr_t> SetupModes() const {
    std::vector<std::intptr_t> v;
    for (const auto& [code, arg] : posts)
      if (code == 513) v.push_back(arg);
    return v;
  }
  QString Stored(const QString& name) {
    reg.Reload();
    TRegistry r;
    return r.OpenKeyReadOnly(kRegistryKey) ? r.ReadString(name, QStringLiteral("<none>")) : QStringLiteral("<no key>");
  }
  bool StoredBool(const QString& name) {
    reg.Reload();
    TRegistry r;
    return r.OpenKeyReadOnly(kRegistryKey) && r.ReadBool(name, false);
  }
  double StoredFloat(const QString& name) {
    reg.Reload();
    TRegistry r;
    return r.OpenKeyReadOnly(kRegistryKey) ? r.ReadFloat(name, -1) : -2;
  }
};

}  // namespace

TEST(OptionsConversions, ReturnTimesAndPlaces) {
  // The return-time list both ways; a value not in the list shows and stores 1 second.
  const std::pair<double, int> times[] = {{0.25, 0}, {0.5, 1}, {1.0, 2}, {2.0, 3},  {3.0, 4},
                                          {4.0, 5},  {5.0, 6}, {0.0, 7}, {0.75, 2}, {7.0, 2}};
  for (const auto& [rlz, pos] : times) {
    EXPECT_EQ(ReturnTimePos(rlz), pos) << rlz;
    if (rlz != 0.75 && rlz != 7.0) {
      EXPECT_EQ(ReturnTimeSeconds(pos), rlz) << pos;
    }
  }
  EXPECT_EQ(ReturnTimeSeconds(-1), 1.0);
  EXPECT_EQ(ReturnTimeSeconds(8), 1.0);
  // Numbers: the signs choose the anchor.
  struct Case {
    int left, top;
    TOptionsPlace::TAnchor anchor;
    int x, y;
  };
  const Case cases[] = {{0, 0, TOptionsPlace::Centre, 0, 0},
                        {300, 200, TOptionsPlace::TopLeft, 300, 200},
                        {-900, 200, TOptionsPlace::TopRight, 900, 200},
                        {300, -700, TOptionsPlace::BottomLeft, 300, 700},
                        {-900, -700, TOptionsPlace::BottomRight, 900, 700}};
  for (const Case& c : cases) {
    const TOptionsPlace p = OptionsPlaceFromNumbers(c.left, c.top);
    EXPECT_EQ(p.anchor, c.anchor) << c.left << "," << c.top;
    EXPECT_EQ(p.left, c.x);
    EXPECT_EQ(p.top, c.y);
  }
  // Centred on the main window, half-way values to even: (991 - 590) / 2 = 200.5 gives 200.
  const TRect main{0, 0, 1000, 800};
  const TPoint centre = OptionsDialogTopLeft({}, main, 991, 781, 590, 580);
  EXPECT_EQ(centre.X, 200);
  EXPECT_EQ(centre.Y, 100);  // 100.5 to even
  // A screen position left of the primary monitor stays a top-left corner.
  const TPoint left = OptionsDialogTopLeft({TOptionsPlace::TopLeft, -1500, 40}, main, 991, 781, 590, 580);
  EXPECT_EQ(left.X, -1500);
  EXPECT_EQ(left.Y, 40);
  const TPoint right = OptionsDialogTopLeft({TOptionsPlace::TopRight, 900, 40}, main, 991, 781, 590, 580);
  EXPECT_EQ(right.X, 900 - 590);
}

TEST_F(MainOptions, RoundTripTable) {
  m.settings.RLZ = 0.75;
  m.settings.Oben = 101;  // no such display
  m.settings.Mitte = 999;
  m.settings.UntenL = 14;
  m.settings.clModePreset = 4099;
  m.settings.ipPort = 8080;
  m.settings.tsHost = QStringLiteral("127.0.0.1:12123");
  int shownRlz = -1, shownTop = -1, shownMiddle = -1, shownLowerLeft = -1, shownPreset = -1;
  view.dialog = [&](TvxpOptionenLogic& o) {
    shownRlz = o.GetReturnTimePos();
    shownTop = o.GetDisplayPos(0);
    shownMiddle = o.GetDisplayPos(1);
    shownLowerLeft = o.GetDisplayValue(2);
    shownPreset = o.GetClPreset();
    return true;
  };
  const int applied = m.applySettingsCount;
  m.ShowOptionsDialog(m.lastOptionID, 0, 0);
  EXPECT_EQ(shownRlz, 2) << "0.75 s is not in the list: 1 second";
  EXPECT_EQ(shownTop, 0) << "No Display";
  EXPECT_EQ(shownMiddle, 1);
  EXPECT_EQ(shownLowerLeft, 14);
  EXPECT_EQ(shownPreset, 4099);
  EXPECT_EQ(m.settings.RLZ, 1.0);
  EXPECT_EQ(m.settings.Oben, 0);
  EXPECT_EQ(m.settings.Mitte, 1);
  EXPECT_EQ(m.settings.UntenL, 14);
  EXPECT_EQ(m.settings.clModePreset, 4099) << "confirming without a calibration log keeps the remark bits";
  EXPECT_EQ(m.settings.ipPort, 8080);
  EXPECT_EQ(m.settings.tsHost, QStringLiteral("127.0.0.1:12123"));
  EXPECT_EQ(m.applySettingsCount, applied + 1);
  // Stored at once.
  EXPECT_EQ(StoredFloat(QStringLiteral("RLZ")), 1.0);
  EXPECT_EQ(Stored(QStringLiteral("Oben")).toInt(), 0);
  // The peak reset item follows a return time of 0.
  view.dialog = [](TvxpOptionenLogic& o) {
    o.SelectReturnTimePos(7);
    o.Select_Window(kOptPageTimeStamp);
    return true;
  };
  m.ShowOptionsDialog(m.lastOptionID, 0, 0);
  EXPECT_EQ(m.settings.RLZ, 0.0);
  EXPECT_EQ(s.log.calls.filter(QStringLiteral("ShowResetVuPeakItem")).last(),
            QStringLiteral("ShowResetVuPeakItem(true)"));
  EXPECT_EQ(m.lastOptionID, kOptPageTimeStamp);
  // The menu opens on the last confirmed page, centred.
  int page = -1;
  view.dialog = [&](TvxpOptionenLogic& o) {
    page = o.GetSelectedWindowID();
    return false;
  };
  m.ShowOptionsDialog(m.lastOptionID, 0, 0);
  EXPECT_EQ(page, kOptPageTimeStamp);
  ASSERT_EQ(view.places.size(), 3u);
  EXPECT_EQ(view.places.back().anchor, TOptionsPlace::Centre);
}

TEST_F(MainOptions, CancelChangesNothingAndRestoresTheDmxAddress) {
  net.dmx.SetIp(QStringLiteral("127.0.0.5"));
  net.dmx.SetNode(3);
  net.dmx.SetUseIt(true);
  m.settings.Oben = 2;
  m.settings.RLZ = 3.0;
  const TMainSettings before = m.settings;
  const int applied = m.applySettingsCount;
  view.dialog = [&](TvxpOptionenLogic& o) {
    // The DMX page edits the live data at once.
    net.dmx.SetIp(QStringLiteral("127.0.0.9"));
    net.dmx.SetNode(7);
    o.SelectDisplayPos(0, 0);
    o.SelectReturnTimePos(0);
    return false;
  };
  m.ShowOptionsDialog(0, 0, 0);
  EXPECT_EQ(net.dmx.GetIp(), QStringLiteral("127.0.0.5"));
  EXPECT_EQ(net.dmx.GetNode(), 3);
  EXPECT_EQ(m.settings.Oben, before.Oben);
  EXPECT_EQ(m.settings.RLZ, before.RLZ);
  EXPECT_EQ(m.applySettingsCount, applied);
  // Blackout while open, normal output afterwards through the same queue, then the top displays.
  EXPECT_EQ(SetupModes(), (std::vector<std::intptr_t>{255, -1}));
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(posts.back(), (std::pair<int, std::intptr_t>{257, 3}));
  EXPECT_TRUE(s.log.calls.contains(QStringLiteral("StartArtNet")));
  // Apply keeps the live edits.
  view.dialog = [&](TvxpOptionenLogic&) {
    net.dmx.SetNode(9);
    return true;
  };
  m.ShowOptionsDialog(0, 0, 0);
  EXPECT_EQ(net.dmx.GetNode(), 9);
}

TEST_F(MainOptions, StatusAndCursorWhileOpenAndAfter) {
  m.settings.bLogoOnStop = false;
  m.statusMessung = kStatusIdle;
  view.dialog = [](TvxpOptionenLogic& o) {
    o.ClickLogoOnStop();
    return true;
  };
  view.hourglass.clear();
  m.ShowOptionsDialog(kOptPageCommunication, 0, 0);
  EXPECT_EQ(view.statusWhileOpen.back(), kStatusLogo);
  EXPECT_TRUE(m.settings.bLogoOnStop);
  EXPECT_EQ(m.statusMessung.load(), kStatusLogo) << "idle status with the logo";
  // The logo option is in the store right after Apply (a power cut keeps it).
  EXPECT_TRUE(StoredBool(QStringLiteral("bLogoOnStop")));
  EXPECT_EQ(view.hourglass, (std::vector<bool>{true, false}));
}

TEST_F(MainOptions, AnExceptionLeavesStatusCursorSetupModeAndDmxAsBefore) {
  net.dmx.SetNode(4);
  m.statusMessung = kStatusIdle;
  m.settings.bLogoOnStop = true;
  view.dialog = [&](TvxpOptionenLogic&) -> bool {
    net.dmx.SetNode(11);
    throw std::runtime_error("dialog failed");
  };
  EXPECT_THROW(m.ShowOptionsDialog(0, 0, 0), std::runtime_error);
  EXPECT_EQ(m.statusMessung.load(), kStatusIdle);
  ASSERT_FALSE(view.hourglass.empty());
  EXPECT_FALSE(view.hourglass.back());
  EXPECT_EQ(SetupModes(), (std::vector<std::intptr_t>{255, -1}));
  EXPECT_EQ(net.dmx.GetNode(), 4);
  EXPECT_EQ(m.OpenOptions(), nullptr);
  // Failing while filling (the hourglass still on) ends the same way.
  view.hourglass.clear();
  posts.clear();
  net.throwOnIps = true;
  EXPECT_THROW(m.ShowOptionsDialog(0, 0, 0), std::runtime_error);
  EXPECT_EQ(m.statusMessung.load(), kStatusIdle);
  EXPECT_EQ(view.hourglass, (std::vector<bool>{true, false}));
  EXPECT_EQ(SetupModes(), (std::vector<std::intptr_t>{255, -1}));
  EXPECT_EQ(net.dmx.GetNode(), 4);
  // Without DMX data there is no blackout to end.
  posts.clear();
  net.withDmx = false;
  EXPECT_THROW(m.ShowOptionsDialog(0, 0, 0), std::runtime_error);
  EXPECT_TRUE(SetupModes().empty());
}

TEST_F(MainOptions, CertificateFileAndPassword) {
  const QString cert = dir.filePath(QStringLiteral("server.pfx"));
  {
    QFile f(cert);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  m.settings.theCertFile = cert;
  m.settings.doSSL = true;
  m.settings.theKeyName = EncryptKeyPassword(QStringLiteral("old-secret"));
  const QString oldKey = m.settings.theKeyName;
  // Confirmed without a password dialog: HTTPS stays, the old password stays.
  m.ShowOptionsDialog(kOptPageCommunication, 0, 0);
  EXPECT_TRUE(m.settings.doSSL);
  EXPECT_EQ(m.settings.theKeyName, oldKey);
  // The file deleted while the dialog is open: HTTPS off whatever the box shows.
  view.dialog = [&](TvxpOptionenLogic& o) {
    EXPECT_TRUE(o.GetShowSSL());
    QFile::remove(cert);
    return true;
  };
  m.ShowOptionsDialog(kOptPageCommunication, 0, 0);
  EXPECT_FALSE(m.settings.doSSL);
  EXPECT_FALSE(StoredBool(QStringLiteral("UseSSL")));
  // Passwords the certificate dialog confirmed are stored enciphered, whatever their length,
  // and in the store at once.
  for (const QString& pw : {QStringLiteral("abcd"), QStringLiteral("ab"), QStringLiteral("a longer password")}) {
    view.certOk = true;
    view.certFile = cert;
    view.certPassword = pw;
    view.dialog = [](TvxpOptionenLogic& o) {
      o.ClickSsl(o.sslCheckRight + 5, TPoint{10, 10});  // right of the box: the certificate dialog
      EXPECT_TRUE(o.SslPasswordConfirmed());
      return true;
    };
    m.ShowOptionsDialog(kOptPageCommunication, 0, 0);
    EXPECT_EQ(DecryptKeyPassword(m.settings.theKeyName), pw);
    EXPECT_EQ(Stored(QStringLiteral("KeyData")), m.settings.theKeyName) << pw.toStdString();
    if (pw.size() == 4) {
      EXPECT_EQ(m.settings.theKeyName.size(), 12) << "8 cipher bytes in Base64";
    }
  }
  // Not confirmed: the old one stays.
  const QString kept = m.settings.theKeyName;
  view.certOk = false;
  view.dialog = [](TvxpOptionenLogic& o) {
    o.ClickSsl(o.sslCheckRight + 5, TPoint{10, 10});  // the certificate dialog, cancelled
    EXPECT_FALSE(o.SslPasswordConfirmed());
    return true;
  };
  m.ShowOptionsDialog(kOptPageCommunication, 0, 0);
  EXPECT_EQ(m.settings.theKeyName, kept);
}

TEST_F(MainOptions, AddressesAndDefaultFile) {
  TANetInfo list(2);
  list[0].ipV4 = QStringLiteral("127.0.0.1");
  list[1].ipV4 = QStringLiteral("127.0.0.2");
  net.ips = std::make_unique<TIpHandling>(list);
  net.ips->SetIpState(0, true);
  std::vector<TOptionLocalIp> shown;
  view.dialog = [&](TvxpOptionenLogic& o) {
    shown = o.LocalIps();
    o.ClickIpRow(1.0, 1.0);  // the first row: off
    return true;
  };
  m.ShowOptionsDialog(kOptPageCommunication, 0, 0);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].active);
  EXPECT_FALSE(shown[1].active);
  EXPECT_FALSE(net.ips->GetIpState(0));
  // The default measurement file: written on Apply; a failure is told.
  const QString file = m.folders.defaultDatenDatei;
  EXPECT_TRUE(QFile::exists(file));
  QFile::remove(file);
  ASSERT_TRUE(QDir().mkpath(file));  // a folder in its place: it cannot be written
  view.dialog = [](TvxpOptionenLogic&) { return true; };
  m.ShowOptionsDialog(0, 0, 0);
  EXPECT_EQ(s.log.Count(QStringLiteral("ShowMyMessage(%1)").arg(GetUiText(kTextCaption))), 1);
  QDir(file).removeRecursively();
}

TEST_F(MainOptions, NothingOpensDuringAMeasurement) {
  s.measurement.running = true;
  m.ShowOptionsDialog(0, 0, 0);
  EXPECT_TRUE(view.places.empty());
  EXPECT_TRUE(posts.empty());
}
