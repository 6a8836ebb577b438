// The main window of the real program under a window manager at 96, 120, 144 and 192 pixels per
// inch on a screen of 1600 x 1000 and at 96 on one of 1280 x 720, for a new user and for one
// whose window size was stored under another density: the window comes back with the size it had
// on the screen, stays on the screen, and its layout is whole (no value field, peak box or meter
// smaller than its text, no text below the size that is read at a glance, the peak display clear
// of the logo), also when the person drags the window smaller than it allows; the calibration
// wizard fits on the screen. The screenshots of each variant are written in both colour schemes.
// After a restart the live graph shows the time now, and the percentage field is the dose.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>

#include "data/uDaten.h"
#include "platform/uDateTime.h"
#include "platform/uRound.h"
#include "support/PipeSine.h"
#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"
#include "support/WindowManager.h"

namespace {

using vxtest::Field;
using vxtest::Program;

struct Variant {
  int ppi;
  int screenW, screenH;
  // The window size the user's settings hold and the density it was stored under (0: a settings
  // file of a version that stored none, read as 96); width 0: a new user.
  int storedW, storedH, storedPpi;
  const char* lang;
  const char* tag;
};

QSize Size(const QString& wxh) {
  const QStringList v = wxh.split(QLatin1Char('x'));
  return v.size() == 2 ? QSize(v[0].toInt(), v[1].toInt()) : QSize();
}
QRect Rect(const QString& csv) {
  const QStringList v = csv.split(QLatin1Char(','));
  return v.size() == 4 ? QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt()) : QRect();
}

// Reads the layout's rectangles and text sizes and checks that every text fits its box; the
// summary line ("AREAS faults=... min=WxH display=WxH ...").
QString CheckAreas(Program& p, const QString& when) {
  SCOPED_TRACE(when.toStdString());
  p.Send(QStringLiteral("areas"));
  for (int i = 0; i < 7; ++i) {
    const QString a = p.WaitFor(QStringLiteral("VEXLO_AREA %1 ").arg(i), 5000);
    const QRect r = Rect(Field(a, QStringLiteral("rect")));
    const QSize value = Size(Field(a, QStringLiteral("value")));
    const QSize caption = Size(Field(a, QStringLiteral("caption")));
    EXPECT_FALSE(r.isEmpty()) << a.toStdString();
    EXPECT_LE(value.width(), r.width()) << a.toStdString();
    EXPECT_LE(value.height(), r.height()) << a.toStdString();
    EXPECT_LE(caption.width(), r.width()) << a.toStdString();
    EXPECT_LE(caption.height(), r.height()) << a.toStdString();
  }
  const QString meter = p.WaitFor(QStringLiteral("VEXLO_METER"), 5000);
  const QSize scale = Size(Field(meter, QStringLiteral("scale")));
  // A scale label stands beside its segment and may reach half a pitch into the next one.
  EXPECT_LE(scale.height(), 2 * Field(meter, QStringLiteral("pitch")).toInt() + 1) << meter.toStdString();
  EXPECT_LE(scale.width(), Field(meter, QStringLiteral("room")).toInt()) << meter.toStdString();
  // The event list shows two lines, the limits box all of its lines, the block table its header
  // and two rows.
  const QString boxes = p.WaitFor(QStringLiteral("VEXLO_BOXES"), 5000);
  for (const char* box : {"events", "limits", "blocks"}) {
    const QStringList hn = Field(boxes, QLatin1String(box)).split(QLatin1Char('/'));
    EXPECT_EQ(hn.size(), 2) << boxes.toStdString();
    if (hn.size() != 2) continue;
    EXPECT_GE(hn[0].toInt(), hn[1].toInt()) << box << ": " << boxes.toStdString();
    EXPECT_GT(hn[1].toInt(), 0) << boxes.toStdString();
  }
  const QString areas = p.WaitFor(QStringLiteral("VEXLO_AREAS"), 5000);
  EXPECT_EQ(Field(areas, QStringLiteral("faults")), QStringLiteral("0")) << areas.toStdString();
  return areas;
}

// The frame of the front window (the main window when no dialog is open) lies on the screen; the
// window manager frames a window a moment after it is shown.
QRect FrameOnScreen(Program& p) {
  QString f;
  QRect frame, screen;
  for (int i = 0; i < 20; ++i) {
    p.Send(QStringLiteral("frame"));
    f = p.WaitFor(QStringLiteral("VEXLO_FRAME"), 5000);
    frame = QRect(Field(f, QStringLiteral("x")).toInt(), Field(f, QStringLiteral("y")).toInt(),
                  Field(f, QStringLiteral("w")).toInt(), Field(f, QStringLiteral("h")).toInt());
    screen = Rect(Field(f, QStringLiteral("screen")));
    if (screen.contains(frame)) break;
    QThread::msleep(150);
  }
  EXPECT_TRUE(screen.contains(frame)) << f.toStdString();
  return frame;
}

// Closes the dialogs in front of the main window.
void CloseAll(Program& p) {
  for (int i = 0; i < 8; ++i) {
    p.Send(QStringLiteral("closeall"));
    if (p.WaitFor(QStringLiteral("VEXLO_CLOSEDALL"), 10000).toInt() == 0) break;
    QThread::msleep(400);
  }
}

void ShotAt(Program& p, const QString& file) { EXPECT_FALSE(vxtest::ShotImage(p, file).isNull()) << file.toStdString(); }

class ProgramLayout : public ::testing::TestWithParam<Variant> {};

TEST_P(ProgramLayout, StaysWholeAndOnTheScreenAtEveryDensity) {
  const Variant v = GetParam();
  vxtest::Venue venue(QStringLiteral("vx_null.monitor"), QStringLiteral("%1x%2x24").arg(v.screenW).arg(v.screenH));
  ASSERT_TRUE(venue.Up());
  QTemporaryDir wmHome;
  vxtest::WindowManager wm(venue.x.Display(), wmHome.path());
  ASSERT_TRUE(wm.Announced()) << "the window manager did not start";
  const vxtest::UserHome& home = venue.home;
  home.WriteInts({{QStringLiteral("DisplayLayout"), 0}});
  if (v.storedW > 0) {
    home.WriteInts({{QStringLiteral("Left"), 0},
                    {QStringLiteral("Top"), 0},
                    {QStringLiteral("Right"), v.storedW},
                    {QStringLiteral("Bottom"), v.storedH}});
    if (v.storedPpi > 0) home.WriteInts({{QStringLiteral("WindowDpi"), v.storedPpi}});
  }
  Program p(vxtest::AtFontDpi(venue.Env(QString::fromLatin1(v.lang)), v.ppi));
  ASSERT_TRUE(vxtest::Ready(p));
  const QString dpi = p.Ask(QStringLiteral("dpi"), QStringLiteral("VEXLO_DPI"));
  ASSERT_DOUBLE_EQ(Field(dpi, QStringLiteral("scale")).toDouble(), v.ppi / 96.0) << dpi.toStdString();

  // A size stored under another density covers the same share of the screen as it did, as far
  // as the screen holds it.
  const QRect frame = FrameOnScreen(p);
  if (v.storedW > 0) {
    const double f = v.ppi / double(v.storedPpi > 0 ? v.storedPpi : 96);
    const QSize shown = Size(Field(p.Ask(QStringLiteral("dpi"), QStringLiteral("VEXLO_DPI")), QStringLiteral("size")));
    const QSize decoration = frame.size() - shown;
    const int w = std::min(vx::Round32(v.storedW * f), v.screenW - decoration.width());
    const int h = std::min(vx::Round32(v.storedH * f), v.screenH - decoration.height());
    EXPECT_NEAR(shown.width(), w, 2) << frame.width() << "x" << frame.height();
    EXPECT_NEAR(shown.height(), h, 2) << frame.width() << "x" << frame.height();
  }

  const QString dir = QStringLiteral(VEXLO_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  // The calibration wizard fits on the screen.
  vxtest::Do(p, QStringLiteral("menu aPegel"));
  ASSERT_TRUE(vxtest::FrontDialog(p).startsWith(QStringLiteral("TKalibrierung")))
      << p.Lines().join('\n').toStdString();
  QThread::msleep(300);
  FrameOnScreen(p);
  ShotAt(p, QStringLiteral("%1/program_layout_%2_calibration_%3dpi.png").arg(dir, QLatin1String(v.tag)).arg(v.ppi));
  CloseAll(p);

  // A measurement runs: the lower fields' captions carry the period's progress.
  ASSERT_FALSE(vxtest::StartFromMenu(p).isEmpty());
  for (const auto& [scheme, action] : {std::pair{"light", "mDLMod_D"}, std::pair{"dark", "mDlMod_N"}}) {
    vxtest::Do(p, QStringLiteral("menu ") + QLatin1String(action));
    QThread::msleep(300);
    CheckAreas(p, QLatin1String(scheme));
    ShotAt(p, QStringLiteral("%1/program_layout_%2_%3_%4dpi.png")
                .arg(dir, QLatin1String(v.tag), QLatin1String(scheme))
                .arg(v.ppi));
  }

  // Dragged far smaller than it allows, the window keeps to its smallest size, which is whole,
  // and stays on the screen.
  p.Send(QStringLiteral("resize 300 200"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OK resize"), 5000).isNull());
  QThread::msleep(500);
  const QString least = CheckAreas(p, QStringLiteral("smallest"));
  const QSize min = Size(Field(least, QStringLiteral("min")));
  const QSize display = Size(Field(least, QStringLiteral("display")));
  EXPECT_GE(display.width(), min.width()) << least.toStdString();
  EXPECT_GE(display.height(), min.height()) << least.toStdString();
  FrameOnScreen(p);
  ShotAt(p, QStringLiteral("%1/program_layout_%2_smallest_%3dpi.png").arg(dir, QLatin1String(v.tag)).arg(v.ppi));

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
}

// The graph's window holds the time now: "GRAPH first=<day> last=<day> now=<day> records=<n>".
void ExpectGraphShowsNow(Program& p, const char* when) {
  SCOPED_TRACE(when);
  p.Send(QStringLiteral("graph"));
  const QString g = p.WaitFor(QStringLiteral("VEXLO_GRAPH"), 5000);
  const double first = Field(g, QStringLiteral("first")).toDouble();
  const double last = Field(g, QStringLiteral("last")).toDouble();
  const double now = Field(g, QStringLiteral("now")).toDouble();
  const double minute = 1.0 / 1440;
  EXPECT_LE(first, now + minute) << g.toStdString();
  EXPECT_GE(last, now - minute) << g.toStdString();
}

// A user who measured yesterday starts the program again: the live graph shows the time now, not
// a window of yesterday's start. During the next measurement of a loud sine, the lower left
// field's percentage is the share of the limit's dose the period has taken so far, as the levels
// of the engine give it, and its caption calls it the dose beside the time elapsed.
TEST(ProgramLayoutGraph, AfterARestartTheGraphShowsNowAndThePercentageIsTheDose) {
  vxtest::Venue venue(QStringLiteral("vx_pipe"));
  ASSERT_TRUE(venue.Up());
  vxtest::PipeSine sine(venue.room.Fifo(), 0.5);
  ASSERT_TRUE(sine.ok());
  {
    // The settings measurement as the program keeps it after yesterday's measurement.
    const QString file = QDir(venue.home.BasePath()).filePath(QStringLiteral("Default.vxm"));
    vx::TDaten d;
    ASSERT_EQ(d.LoadFromFile(file, vx::kLoadAll), vx::kLoadOk);
    d.SetStartTime(vx::Now() - 1.0);
    ASSERT_TRUE(d.SaveToFile(file, QString()));
  }
  Program p(venue.Env());
  ASSERT_TRUE(vxtest::Ready(p));
  QThread::msleep(700);  // the idle graph redraws every 300 ms
  ExpectGraphShowsNow(p, "idle after the start");

  ASSERT_FALSE(vxtest::StartFromMenu(p).isEmpty());
  // The lower left field (area 2) against the period Leq the same paint shows in its field (with
  // one decimal): P = 10^((Leq - limit) / 10) in percent, for the effective limit of 99 dB and its
  // margin.
  auto percent = [](double leq, double limit) { return 100.0 * std::pow(10.0, (leq - limit) / 10.0); };
  bool checked = false;
  for (int i = 0; i < 60 && !checked; ++i) {
    QThread::msleep(250);
    p.Send(QStringLiteral("texts"));
    QStringList dose;
    double leq = -1, half = 0.5;
    for (int a = 0; a < 4; ++a) {
      const QStringList cols = p.WaitFor(QStringLiteral("VEXLO_TEXT %1 ").arg(a), 5000).split(QLatin1Char('\t'));
      if (cols.size() < 3) continue;
      if (a == 2) dose = cols;
      if (cols[2].startsWith(QStringLiteral("LAeq30min"))) {
        const QString t = cols[1].section(QLatin1Char(';'), 0, 0);
        leq = t.toDouble();
        // Half a unit of the field's last decimal.
        const int at = static_cast<int>(t.indexOf(QLatin1Char('.')));
        half = 0.5 * std::pow(10.0, at < 0 ? 0 : -(t.size() - at - 1));
      }
    }
    if (dose.size() < 3 || leq <= 0) continue;
    const QString value = dose[1].section(QLatin1Char(';'), 0, 0);
    if (!value.endsWith(QLatin1Char('%')) || value.startsWith(QLatin1Char('>'))) continue;
    const double shown = value.chopped(1).toDouble();
    EXPECT_GE(shown, std::floor(percent(leq - half, 99.1)) - 1) << value.toStdString() << " at " << leq;
    EXPECT_LE(shown, std::ceil(percent(leq + half, 99.0)) + 1) << value.toStdString() << " at " << leq;
    EXPECT_TRUE(dose[2].startsWith(QStringLiteral("Dose LAeq30min"))) << dose[2].toStdString();
    EXPECT_TRUE(dose[2].contains(QStringLiteral(", elapsed: "))) << dose[2].toStdString();
    checked = true;
  }
  EXPECT_TRUE(checked) << p.Lines().join('\n').toStdString();
  ExpectGraphShowsNow(p, "measuring");

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
}

INSTANTIATE_TEST_SUITE_P(
    DensitiesAndScreens, ProgramLayout,
    ::testing::Values(Variant{96, 1600, 1000, 0, 0, 0, "C", "fresh_en"},
                      Variant{96, 1600, 1000, 1485, 1080, 144, "de_DE.UTF-8", "stored144_de"},
                      Variant{120, 1600, 1000, 0, 0, 0, "C", "fresh_en"},
                      Variant{120, 1600, 1000, 990, 720, 0, "de_DE.UTF-8", "stored96_de"},
                      Variant{144, 1600, 1000, 0, 0, 0, "de_DE.UTF-8", "fresh_de"},
                      Variant{144, 1600, 1000, 990, 720, 0, "C", "stored96_en"},
                      Variant{192, 1600, 1000, 0, 0, 0, "C", "fresh_en"},
                      Variant{192, 1600, 1000, 990, 720, 96, "de_DE.UTF-8", "stored96_de"},
                      Variant{96, 1280, 720, 0, 0, 0, "C", "fresh_en_1280x720"},
                      Variant{96, 1280, 720, 1485, 1080, 144, "de_DE.UTF-8", "stored144_de_1280x720"}),
    [](const auto& info) { return std::string(info.param.tag) + "_" + std::to_string(info.param.ppi) + "dpi"; });

}  // namespace
