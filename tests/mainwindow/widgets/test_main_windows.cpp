// The splash window, the info window and the main window's handling of the info window's
// replies, menus and graph timer, shown offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "calibration/uApplyCalibration.h"
#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "display/uMainWindowTexts.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uInfoWindowLayout.h"
#include "mainwindow/widgets/VXProMainWindow.h"
#include "mainwindow/widgets/uInfoWindow.h"
#include "mainwindow/widgets/uStartUp.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

using namespace vx;

namespace {

struct Reply {
  std::uint32_t serial;
  int value;
};

// An info window whose replies are collected.
struct InfoFixture {
  TinfoWindow w;
  std::vector<Reply> replies;
  InfoFixture(const QString& text, const QString& left, const QString& right, int timeoutMs = 0) {
    w.ApplyScale(1.0);
    w.Set_color(0xFFFFFF, 0xFF202020u, 0xFF808080u);
    w.Set_text(QStringLiteral("Header"), text, left, right, -1);
    w.Set_mess(
        [this](std::intptr_t r) {
          Reply x{};
          UnpackInfoReply(r, x.serial, x.value);
          replies.push_back(x);
        },
        timeoutMs, 7, 9);
  }
};

}  // namespace

TEST(StartUp, LogoFillsTheSplashAtTheFixedOpacity) {
  TStartUp s;
  ASSERT_TRUE(s.LogoValid());
  // 80 % of the work area's width, the design aspect ratio.
  EXPECT_EQ(s.size(), SplashClientSize(s.screen()->availableGeometry().width()));
  // The logo's own proportions are the required ones.
  QSvgRenderer r(QStringLiteral(":/vexlo/logo.svg"));
  EXPECT_NEAR(r.viewBoxF().width() / r.viewBoxF().height(), 466.34 / 85.34, 1e-6);
  const QImage img = s.RenderLogo();
  // The logo's opaque background comes out at 200 of 255.
  const QRgb centre = img.pixel(img.width() / 2, img.height() / 2);
  EXPECT_NEAR(qAlpha(centre), kSplashOpacity, 2);
  img.save(QStringLiteral(VEXLO_SCREENSHOT_DIR "/splash.png"));
}

TEST(InfoWindow, RepliesCarryTheWindowsSerialAndTheButtonValue) {
  InfoFixture f(QStringLiteral("Some text."), QStringLiteral("Left"), QStringLiteral("Right"));
  f.w.show();
  QApplication::processEvents();
  const int barWidth = f.w.Bottom()->width();
  struct Case {
    const char* what;
    int x;
    bool top;
    int expectValue;  // -1: no reply
  };
  const Case cases[] = {
      {"left button", 3, false, 7},
      {"right button", barWidth - 3, false, 9},
      {"between the buttons", barWidth / 2, false, -1},
      {"close square", f.w.Top()->width() - 3, true, 0},
      {"header elsewhere", 5, true, -1},
  };
  for (const Case& c : cases) {
    f.replies.clear();
    if (c.top)
      f.w.ClickTop(c.x);
    else
      f.w.ClickBottom(c.x);
    if (c.expectValue < 0) {
      EXPECT_TRUE(f.replies.empty()) << c.what;
    } else {
      ASSERT_EQ(f.replies.size(), 1u) << c.what;
      EXPECT_EQ(f.replies[0].value, c.expectValue) << c.what;
      EXPECT_EQ(f.replies[0].serial, f.w.Serial()) << c.what;
    }
  }
}

TEST(InfoWindow, NoCaptionsNoButtonsAndTimeOutPostsClose) {
  InfoFixture f(QStringLiteral("Text"), QString(), QStringLiteral("x"), 30);
  EXPECT_TRUE(f.w.TimerRunning());
  f.w.ClickBottom(3);
  f.w.ClickBottom(f.w.width() - 3);
  EXPECT_TRUE(f.replies.empty());
  EXPECT_FALSE(f.w.Bottom()->isVisibleTo(&f.w));
  QElapsedTimer t;
  t.start();
  while (f.replies.empty() && t.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(f.replies.size(), 1u);
  EXPECT_EQ(f.replies[0].value, 0);
  EXPECT_FALSE(f.w.TimerRunning());
}

TEST(InfoWindow, TallTextScrollsAtEightyPercentOfTheWorkArea) {
  QString text;
  for (int i = 0; i < 400; ++i) text += QStringLiteral("Line %1\r\n").arg(i);
  InfoFixture f(text, QString(), QStringLiteral("Okay"));
  f.w.show();
  QApplication::processEvents();
  const int areaHeight = f.w.screen()->availableGeometry().height();
  EXPECT_TRUE(f.w.Layout().scroll);
  EXPECT_EQ(f.w.height(), qRound(0.8 * areaHeight));
  EXPECT_TRUE(f.w.Scroller()->isVisibleTo(&f.w));
  EXPECT_GT(f.w.Scroller()->maximum(), 0);
  f.w.Scroller()->setValue(3);
  EXPECT_GT(f.w.TopPos(), 0);
  // The text keeps its margin: the columns left of it show the background only (the frame
  // colour at x = 0).
  TBitmap32& b = f.w.Main()->PrepareBuffer();
  for (int x = 1; x < f.w.Metrics().rand; ++x)
    for (int y = 0; y < b.Height(); y += 3) ASSERT_EQ(b.Image().pixel(x, y), 0xFF202020u) << x << "," << y;
  f.w.grab().save(QStringLiteral(VEXLO_SCREENSHOT_DIR "/infowindow_scroll.png"));
}

TEST(MainWindow, StaleInfoReplyNeverClosesTheNextInfoWindow) {
  TVXProMaster logic;
  TVXProMasterWindow w(logic);
  w.ShowInfoWindow(-1, -1, QStringLiteral("First"), QStringLiteral("one"), 0, QString(), QStringLiteral("Next"), -1, 1,
                   true);
  const std::uint32_t first = w.InfoWindow()->Serial();
  w.ShowInfoWindow(-1, -1, QStringLiteral("Second"), QStringLiteral("two"), 0, QString(), QStringLiteral("Next"), -1, 1,
                   true);
  ASSERT_TRUE(w.InfoWindowExists());
  const std::uint32_t second = w.InfoWindow()->Serial();
  EXPECT_NE(first, second);
  // The first window's time-out, queued before it was replaced, arrives now.
  w.InfoButton(static_cast<std::int32_t>(PackInfoReply(first, 0)));
  EXPECT_TRUE(w.InfoWindowExists());
  w.InfoButton(static_cast<std::int32_t>(PackInfoReply(second, 0)));
  EXPECT_FALSE(w.InfoWindowExists());
}

// The info window's values 5 and 6 close it and run the correction wizard (through its menu
// action) or the verification; 0 only closes.
TEST(MainWindow, InfoButtonValuesOpenTheCorrectionWizardAndTheVerification) {
  struct Cal : ICalibration {
    int korr = 0, verify = 0;
    int aGetKorrExecute() override { return ++korr, 0; }
    void DoCalibration(bool canEdit, bool verification) override { verify += canEdit && !verification; }
  } cal;
  TVXProMaster logic;
  logic.SetCalibration(&cal);
  {
    TVXProMasterWindow w(logic);
    const struct { int value, korr, verify; } cases[] = {{0, 0, 0}, {5, 1, 0}, {6, 1, 1}};
    for (const auto& c : cases) {
      w.ShowInfoWindow(-1, -1, QStringLiteral("Info"), QStringLiteral("text"), 0, QStringLiteral("Left"),
                       QStringLiteral("Right"), -1, 1, true);
      w.InfoButton(static_cast<std::int32_t>(PackInfoReply(w.InfoWindow()->Serial(), c.value)));
      EXPECT_FALSE(w.InfoWindowExists()) << c.value;
      EXPECT_EQ(cal.korr, c.korr) << c.value;
      EXPECT_EQ(cal.verify, c.verify) << c.value;
    }
  }
  logic.SetCalibration(nullptr);
}

// The correction wizard's item follows the calibration state: without a calibration to correct
// it is disabled and shows its hint, and the info window's value 5 no longer reaches the wizard.
TEST(MainWindow, CorrectionWizardItemFollowsTheCalibrationState) {
  struct Cal : ICalibration {
    int korr = 0;
    int aGetKorrExecute() override { return ++korr, 0; }
  } cal;
  TVXProMaster logic;
  logic.SetCalibration(&cal);
  {
    TVXProMasterWindow w(logic);
    QAction* item = w.Action(QStringLiteral("aGetKorr"));
    ASSERT_NE(item, nullptr);
    const QString hint = QStringLiteral("Please calibrate the measurement mic first");
    const struct {
      bool enabled;
      QString hint;
      int korr;
    } cases[] = {{false, hint, 0}, {true, QString(), 1}};
    for (const auto& c : cases) {
      TCalActions a;
      a.getKorrEnabled = c.enabled;
      a.getKorrHint = c.hint;
      w.ApplyCalibrationActions(a);
      EXPECT_EQ(item->isEnabled(), c.enabled);
      // An empty tip shows the item's text.
      if (!c.hint.isEmpty()) {
        EXPECT_EQ(item->toolTip(), c.hint);
      }
      w.ShowInfoWindow(-1, -1, QStringLiteral("Info"), QStringLiteral("text"), 0, QStringLiteral("Left"),
                       QStringLiteral("Right"), -1, 1, true);
      w.InfoButton(static_cast<std::int32_t>(PackInfoReply(w.InfoWindow()->Serial(), 5)));
      EXPECT_EQ(cal.korr, c.korr) << c.enabled;
    }
  }
  logic.SetCalibration(nullptr);
}

TEST(MainWindow, MenuCaptionsFollowTheLanguageAndTheRunState) {
  TVXProMaster logic;
  TVXProMasterWindow w(logic);
  for (int lang : {kLangGerman, kLangEnglish}) {
    SetUiLanguage(lang);
    w.SetGuiCaptions();
    for (const char* name : {"Datei1", "Beenden1", "Einstellung1", "DIN1590551", "aMessungStarten", "aStopMessung",
                             "Protokoll1", "Info1", "Deutsch1", "English1"}) {
      ASSERT_NE(w.Action(QLatin1String(name)), nullptr) << name;
      EXPECT_EQ(w.Action(QLatin1String(name))->text(), MainWindowCaption(QLatin1String(name), lang)) << name;
    }
    EXPECT_EQ(w.Action(QStringLiteral("mDlMod_N"))->text(), GetUiTextByLang(1173, lang));
  }
  // A catalogue "&" is shown as such, not taken as the mark of a shortcut letter.
  EXPECT_EQ(w.Action(QStringLiteral("miShowCalList"))->text(), QStringLiteral("Calibration && Verification"));
  EXPECT_EQ(w.Action(QStringLiteral("miShowCalList"))->iconText(), QStringLiteral("Calibration & Verification"));
  w.SetMenuState(true);
  EXPECT_TRUE(w.Action(QStringLiteral("aMessungStarten"))->isVisible());
  // The built-in definition is in force: its start is not listed a second time.
  EXPECT_FALSE(w.Action(QStringLiteral("mmMDIN"))->isVisible());
  EXPECT_FALSE(w.Action(QStringLiteral("aStopMessung"))->isVisible());
  w.SetMenuState(false);
  EXPECT_FALSE(w.Action(QStringLiteral("aMessungStarten"))->isVisible());
  EXPECT_FALSE(w.Action(QStringLiteral("Einstellung1"))->isVisible());
  EXPECT_TRUE(w.Action(QStringLiteral("aStopMessung"))->isVisible());
  EXPECT_TRUE(w.Action(QStringLiteral("aShowProt"))->isVisible());
}

TEST(MainWindow, GraphTimerAsksForTheGraphEverySixthTick) {
  TVXProMaster logic;
  std::vector<int> codes;
  logic.SetPoster([&codes](int code, std::intptr_t) { codes.push_back(code); });
  TVXProMasterWindow w(logic);
  for (int i = 0; i < 13; ++i) w.GraphTimerTick();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 2), 2);
  EXPECT_EQ(w.GraphTicks(), 1);
}

TEST(MainWindow, EveryWakeOfTheGraphTimerAsksForTheGraphWhileIdle) {
  // The timer wakes once per redraw: each of its firings counts a whole redraw period, so the
  // idle graph is still redrawn every 300 ms.
  TVXProMaster logic;
  std::vector<int> codes;
  logic.SetPoster([&codes](int code, std::intptr_t) { codes.push_back(code); });
  TVXProMasterWindow w(logic);
  EXPECT_EQ(w.GraphTimer().interval(), 300);
  for (int firing = 1; firing <= 2; ++firing) {
    QEventLoop loop;
    const auto c = QObject::connect(&w.GraphTimer(), &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    w.EnableGraphTimer(true);
    guard.start(5000);
    loop.exec();
    QObject::disconnect(c);
    w.EnableGraphTimer(false);
    ASSERT_TRUE(guard.isActive()) << "the graph timer did not fire";
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 2), firing);
    EXPECT_EQ(w.GraphTicks(), 0);
  }
}

// While the level meter's frames arrive (code 16, every 50 ms), the idle graph's redraw rides on
// every sixth of them and its timer, set back each time, never fires on its own; without frames,
// and while the timer sleeps (a measurement runs), frames ask for nothing.
TEST(MainWindow, TheIdleGraphRidesOnTheMetersFramesWhileTheyArrive) {
  TVXProMaster logic;
  std::vector<int> codes;
  logic.SetPoster([&codes](int code, std::intptr_t) { codes.push_back(code); });
  TVXProMasterWindow w(logic);
  logic.SetView(&w);
  auto unsetView = qScopeGuard([&logic] { logic.SetView(nullptr); });
  int firings = 0;
  QObject::connect(&w.GraphTimer(), &QTimer::timeout, [&firings] { ++firings; });
  w.EnableGraphTimer(true);
  QElapsedTimer t;
  t.start();
  for (int frame = 1; frame <= 12; ++frame) {
    while (t.elapsed() < frame * 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    logic.WndProc(WM_VX_COMMAND, 16, 2);
  }
  EXPECT_EQ(firings, 0);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 2), 2);
  EXPECT_GT(w.GraphTimer().remainingTime(), 200);
  w.EnableGraphTimer(false);
  codes.clear();
  for (int frame = 0; frame < 12; ++frame) logic.WndProc(WM_VX_COMMAND, 16, 2);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 2), 0);
  EXPECT_FALSE(w.GraphTimer().isActive());
}

TEST(MainWindow, TrayIconBlinksOnlyWhereASystemTrayShowsIt) {
  TVXProMaster logic;
  TVXProMasterWindow w(logic);
  w.ShowTrayBalloon(QStringLiteral("Exceed"));
  EXPECT_EQ(w.TrayAnimation().isActive(), QSystemTrayIcon::isSystemTrayAvailable());
  w.HideTrayIcon();
  EXPECT_FALSE(w.TrayAnimation().isActive());
}

TEST(MainWindow, TrayWarningImageIsTheYellowTriangle) {
  TVXProMaster logic;
  TVXProMasterWindow w(logic);
  const QImage img = w.TrayImage(1).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(img.isNull());
  const int n = img.width();
  // A yellow filling inside a red outline; the corners outside the triangle stay transparent.
  int yellow = 0, red = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const QRgb c = img.pixel(x, y);
      if (qAlpha(c) == 255 && qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 0) ++yellow;
      if (qAlpha(c) == 255 && qRed(c) == 255 && qGreen(c) == 0 && qBlue(c) == 0) ++red;
    }
  EXPECT_GT(yellow, 0);
  EXPECT_GT(red, yellow);
  EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(img.pixel(n - 1, 0)), 0);
}

TEST(MainWindow, ScreenshotsInBothSchemesAt96And144Dpi) {
  SetUiLanguage(kLangGerman);
  for (int ppi : {96, 144}) {
    for (int layout : {0, 1}) {
      TVXProMaster logic;
      TVXProMasterWindow w(logic);
      w.ApplyDpiScale(ppi);
      w.ApplyColors(layout);
      w.SetGuiCaptions();
      w.resize(ppi == 96 ? 1100 : 1600, ppi == 96 ? 720 : 1060);
      w.show();
      w.ShowInfoWindow(-1, -1, QStringLiteral("Info"), GetUiText(568), 0, QString(), GetUiText(562), -1, 1, true);
      QApplication::processEvents();
      ASSERT_TRUE(w.InfoWindowExists());
      // The info window scales with the monitor.
      EXPECT_EQ(w.InfoWindow()->Metrics().rand, Round32(15 * ppi / 96.0));
      const QImage img = w.grab().toImage();
      // The display area is cleared in the scheme's background.
      const QRgb bg = img.pixel(img.width() - 3, img.height() / 2);
      EXPECT_EQ(bg & 0xFFFFFFu, Col32Background & 0xFFFFFFu) << ppi << " " << layout;
      const QString name =
          QStringLiteral(VEXLO_SCREENSHOT_DIR "/mainwindow-%1-%2dpi").arg(layout ? "dark" : "light").arg(ppi);
      img.save(name + QStringLiteral(".png"));
      w.InfoWindow()->grab().save(name + QStringLiteral("-info.png"));
      w.CloseInfoWindow();
    }
  }
}
