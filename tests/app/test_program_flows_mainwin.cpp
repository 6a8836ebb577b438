// The main window of the real program around a measurement, driven as a person drives it:
// - keep-awake: with a logind of the test's own (python-dbusmock on a private bus that the program
//   takes for its system bus) a measurement holds a "sleep:idle" and a "shutdown" block lock, and
//   its end releases both while the program goes on running;
// - a loud sound exceeds the peak limit: the tray balloon tells it, the event list's menu shows
//   the events and the measurement information in the zoom window (pictures in both schemes at
//   96 and 144 DPI), the zoom window keeps its place, the list is emptied only when idle;
// - the keys of the main window: "M" hides and shows the menu, Ctrl+D and Ctrl+E switch the
//   language.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QThread>

#include <vector>

#include "support/PipeSine.h"
#include "support/PrivateBus.h"
#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

using vxtest::Do;
using vxtest::Field;
using vxtest::Program;
using vxtest::StartFromMenu;
using vxtest::StateWhen;

using vx::test::Inhibitor;
using vx::test::ListInhibitors;

// How many block locks of the program of the kind what the mock holds.
int Blocks(QDBusConnection& bus, const QString& what) {
  int n = 0;
  for (const Inhibitor& i : ListInhibitors(bus))
    if (i.what == what && i.mode == QLatin1String("block") && i.who == QLatin1String("Vexlo 2026")) ++n;
  return n;
}

// The main window's state line ("VEXLO_WINDOW ...").
QString WindowState(Program& p) {
  p.Send(QStringLiteral("window"));
  return p.WaitFor(QStringLiteral("VEXLO_WINDOW "), 5000);
}

// Stops the measurement from the menu and finishes it through the end dialog without the check
// after the measurement.
void StopAndFinish(Program& p) {
  p.Send(QStringLiteral("menu aStopMessung"));
  ASSERT_EQ(DialogOpens(p), QStringLiteral("TTMessage"));
  Do(p, QStringLiteral("click btnRight"));
  ASSERT_EQ(DialogOpens(p), QStringLiteral("TEndOfMeasurement"));
  Do(p, QStringLiteral("check pbNoCal 1"));
  Do(p, QStringLiteral("click pbDone"));
  ASSERT_EQ(DialogOpens(p), QStringLiteral("TTMessage"));
  Do(p, QStringLiteral("click btnLeft"));
  EXPECT_EQ(Field(StateWhen(p, false), QStringLiteral("running")), QStringLiteral("no"));
}

// Whether a line starting with key came (now or earlier) within ms.
bool Saw(Program& p, const QString& key, int ms, QString* rest = nullptr) {
  for (const QString& l : p.Lines())
    if (l.startsWith(key)) {
      if (rest) *rest = l.mid(key.size()).trimmed();
      return true;
    }
  const QString r = p.WaitFor(key, ms);
  if (rest) *rest = r;
  return !r.isNull();
}

}  // namespace

class MainWindowFlows : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(venue.Up()); }
  vxtest::Venue venue{QStringLiteral("vx_null.monitor"), QStringLiteral("1600x1000x24")};
};

TEST_F(MainWindowFlows, AMeasurementKeepsTheSystemAwakeAndItsEndLetsItSleep) {
  vx::test::PrivateBus logind(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1"));
  ASSERT_TRUE(logind.Error().isEmpty()) << logind.Error().toStdString();
  QProcessEnvironment env = venue.Env();
  env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), logind.Address());
  Program p(env);
  ASSERT_TRUE(vxtest::Ready(p));
  QDBusConnection& bus = logind.Bus();

  // Idle: the system may sleep and shut down.
  EXPECT_EQ(Blocks(bus, QStringLiteral("sleep:idle")), 0);
  EXPECT_EQ(Blocks(bus, QStringLiteral("shutdown")), 0);

  // In the quiet room the start from the menu first says that the input level is too low; the
  // person cancels, nothing starts and nothing is held.
  p.Send(QStringLiteral("menu aMessungStarten"));
  ASSERT_EQ(DialogOpens(p), QStringLiteral("TTMessage"));
  const QString question = vxtest::FrontDialog(p);
  EXPECT_TRUE(question.contains(QStringLiteral("Input level too low"))) << question.toStdString();
  Do(p, QStringLiteral("click btnRight"));
  EXPECT_EQ(Field(StateWhen(p, false), QStringLiteral("running")), QStringLiteral("no"));
  EXPECT_EQ(Blocks(bus, QStringLiteral("sleep:idle")), 0);

  StartFromMenu(p);
  EXPECT_TRUE(vx::test::WaitFor([&] { return Blocks(bus, QStringLiteral("sleep:idle")) == 1; }, 10000))
      << p.Lines().join('\n').toStdString();
  EXPECT_EQ(Blocks(bus, QStringLiteral("shutdown")), 1);
  for (const Inhibitor& i : ListInhibitors(bus)) {
    if (i.what == QLatin1String("sleep:idle")) {
      EXPECT_FALSE(i.why.isEmpty());
    }
  }

  // The end of the measurement releases both locks; the program runs on.
  StopAndFinish(p);
  EXPECT_TRUE(vx::test::WaitFor([&] { return Blocks(bus, QStringLiteral("sleep:idle")) == 0; }, 10000));
  EXPECT_TRUE(vx::test::WaitFor([&] { return Blocks(bus, QStringLiteral("shutdown")) == 0; }, 10000));
  EXPECT_EQ(Field(StateWhen(p, false), QStringLiteral("running")), QStringLiteral("no"));

  p.Signal(SIGTERM);
  ASSERT_TRUE(p.Ended(15000));
  EXPECT_EQ(p.ExitCode(), 0);
}

struct ZoomVariant {
  int ppi;
  const char* tag;
};

class MainWindowZoom : public ::testing::TestWithParam<ZoomVariant> {};

TEST_P(MainWindowZoom, LimitEventsReachTheBalloonTheEventMenuAndTheZoomWindow) {
  const ZoomVariant v = GetParam();
  vxtest::Venue venue(QStringLiteral("vx_pipe"), QStringLiteral("1920x1200x24"));
  ASSERT_TRUE(venue.Up());
  // Nearly full scale: about 4 dB above the peak limit of the built-in definition.
  vxtest::PipeSine sine(venue.room.Fifo(), 0.95);
  ASSERT_TRUE(sine.ok());
  const vxtest::UserHome& home = venue.home;
  home.WriteInts({{QStringLiteral("DisplayLayout"), 0}});
  if (v.ppi > 96)
    home.WriteInts({{QStringLiteral("Left"), 0},
                    {QStringLiteral("Top"), 0},
                    {QStringLiteral("Right"), 1485},
                    {QStringLiteral("Bottom"), 1080}});
  Program p(vxtest::AtFontDpi(venue.Env(), v.ppi));
  ASSERT_TRUE(vxtest::Ready(p));

  // Keys of the main window: "M" hides the menu and shows it again; Ctrl+D German, Ctrl+E English.
  Do(p, QStringLiteral("mainkey M"));
  EXPECT_EQ(Field(WindowState(p), QStringLiteral("menu")), QStringLiteral("0"));
  Do(p, QStringLiteral("mainkey M"));
  EXPECT_EQ(Field(WindowState(p), QStringLiteral("menu")), QStringLiteral("1"));
  Do(p, QStringLiteral("mainkey Ctrl+D"));
  EXPECT_EQ(Field(WindowState(p), QStringLiteral("lang")), QStringLiteral("1"));
  Do(p, QStringLiteral("mainkey Ctrl+E"));
  EXPECT_EQ(Field(WindowState(p), QStringLiteral("lang")), QStringLiteral("2"));
  // The space bar clears the held maxima; the window goes on.
  Do(p, QStringLiteral("mainkey Space"));

  // Nothing to show yet: no zoom window.
  EXPECT_EQ(Field(WindowState(p), QStringLiteral("zoom")), QStringLiteral("none"));

  // The start with the built-in definition: the sine is loud enough, so no question comes. The
  // measurement lies within one fixed half hour of the LAeq, whose next one would raise its limit
  // event once more.
  vxtest::ClearOfTheHalfHour(120);
  Do(p, QStringLiteral("menu mmMDIN"));
  EXPECT_EQ(Field(StateWhen(p, true), QStringLiteral("running")), QStringLiteral("yes"));
  // The exceedance is told by the tray balloon, with the event's text and time.
  QString balloon;
  ASSERT_TRUE(Saw(p, QStringLiteral("VEXLO_BALLOON"), 20000, &balloon)) << p.Lines().join('\n').toStdString();
  EXPECT_TRUE(balloon.contains(QStringLiteral("Exceed"))) << balloon.toStdString();
  // The sine exceeds both limits of the definition, LCpeak and LAeq 30 min; their events may come
  // a moment apart. The list is opened once both are in: a line that came after the zoom window
  // was placed would make it grow from its top-left corner, away from the centre it was placed on.
  const QString both = vxtest::PollUntil(
      [&p] { return WindowState(p); },
      [](const QString& s) { return Field(s, QStringLiteral("events")) == QLatin1String("2"); }, 30000);
  EXPECT_EQ(Field(both, QStringLiteral("events")), QStringLiteral("2")) << both.toStdString();

  // The event list's menu: the events in the zoom window, newest first.
  Do(p, QStringLiteral("menu mEvent"));
  QString w = WindowState(p);
  EXPECT_EQ(Field(w, QStringLiteral("zoom")), QStringLiteral("shown")) << w.toStdString();
  EXPECT_EQ(Field(w, QStringLiteral("zoomid")), QStringLiteral("3"));
  EXPECT_EQ(Field(w, QStringLiteral("zoomtitle")), QStringLiteral("Special_Events"));
  EXPECT_GE(Field(w, QStringLiteral("zoomlines")).toInt(), 1);
  EXPECT_EQ(Field(w, QStringLiteral("zoomlines")), Field(w, QStringLiteral("events")));
  // Placed on the work area's centre the first time, and that centre is kept.
  const int cx = Field(w, QStringLiteral("centrex")).toInt(), cy = Field(w, QStringLiteral("centrey")).toInt();
  EXPECT_NEAR(Field(w, QStringLiteral("zoomx")).toInt(), cx, 2) << w.toStdString();
  EXPECT_NEAR(Field(w, QStringLiteral("zoomy")).toInt(), cy, 2) << w.toStdString();

  // The event list is not emptied while the measurement runs.
  p.Send(QStringLiteral("menu ClearEvent1"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_ERR menu ClearEvent1"), 5000).isNull()) << "cleared while measuring";

  // Pictures of the zoom window in both schemes.
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  for (const auto& [item, scheme] : {std::pair{"mDLMod_D", "light"}, std::pair{"mDlMod_N", "dark"}}) {
    Do(p, QStringLiteral("menu %1").arg(QLatin1String(item)));
    Do(p, QStringLiteral("menu mEvent"));
    QThread::msleep(300);
    const QString file =
        QStringLiteral(VEXLO_SCREENSHOT_DIR "/zoom-events-%1-%2.png").arg(QLatin1String(scheme), QLatin1String(v.tag));
    p.Send(QStringLiteral("zoomshot ") + file);
    ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SHOT"), 5000).isNull());
    const QImage img(file);
    ASSERT_FALSE(img.isNull());
    // The zoom window's text surface is in the scheme's input colours: some pixels differ from
    // the background, so text is drawn.
    const QRgb bg = img.pixel(img.width() - 3, img.height() - 3);
    int ink = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) ink += img.pixel(x, y) != bg;
    EXPECT_GT(ink, 20) << file.toStdString();
  }

  // The measurement information: its start lines in the zoom window, which stays where it was.
  Do(p, QStringLiteral("menu mMessung"));
  w = WindowState(p);
  EXPECT_EQ(Field(w, QStringLiteral("zoomid")), QStringLiteral("1"));
  EXPECT_EQ(Field(w, QStringLiteral("zoomtitle")), QStringLiteral("Measurement_info"));
  EXPECT_GE(Field(w, QStringLiteral("zoomlines")).toInt(), 2);
  // (the information is shown as it was when asked for; a later line does not refresh it)
  EXPECT_LE(Field(w, QStringLiteral("zoomlines")).toInt(), Field(w, QStringLiteral("memo")).toInt());
  const QString memoShot = QStringLiteral(VEXLO_SCREENSHOT_DIR "/zoom-memo-dark-%1.png").arg(QLatin1String(v.tag));
  p.Send(QStringLiteral("zoomshot ") + memoShot);
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SHOT"), 5000).isNull());

  // After the measurement the events stay until the list is emptied; a zoom window showing them
  // then closes.
  StopAndFinish(p);
  Do(p, QStringLiteral("menu mEvent"));
  w = WindowState(p);
  EXPECT_GE(Field(w, QStringLiteral("events")).toInt(), 1) << w.toStdString();
  Do(p, QStringLiteral("menu ClearEvent1"));
  w = WindowState(p);
  EXPECT_EQ(Field(w, QStringLiteral("events")), QStringLiteral("0")) << w.toStdString();
  EXPECT_EQ(Field(w, QStringLiteral("zoom")), QStringLiteral("none"));
  EXPECT_EQ(Field(w, QStringLiteral("zoomid")), QStringLiteral("0"));

  p.Signal(SIGTERM);
  ASSERT_TRUE(p.Ended(15000));
  EXPECT_EQ(p.ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Dpi, MainWindowZoom, ::testing::Values(ZoomVariant{96, "96dpi"}, ZoomVariant{144, "144dpi"}),
                         [](const auto& info) { return std::string(info.param.tag); });
