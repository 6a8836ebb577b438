// The displays of the real program under its own X server (with and without a window manager), driven as a
// person drives them: a click on a value field opens its info window, whose "CHANGE DISPLAY"
// opens the display-value picker, which the X server then shows (read back from a picture of the
// whole screen, so a window that Qt created but the server never mapped fails); the status line
// shows the correction status and the measurement's file name; a click on the event list shows
// the measurement's events and a click on the block table its summary; the graph's switches and
// the bold captions are stored the moment they are toggled and are in force after a restart, and
// the reset of all settings resets what the screen shows.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include "support/PipeSine.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"
#include "support/WindowManager.h"

namespace {

using vxtest::Field;
using vxtest::Program;

QString Shots() {
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  return QStringLiteral(VEXLO_SCREENSHOT_DIR);
}

// The boxes of "VEXLO_LAYOUT pbTop=l,t,w,h ...".
std::map<QString, QRect> Layout(Program& p) {
  p.Send(QStringLiteral("layout"));
  std::map<QString, QRect> boxes;
  for (const QString& part : p.WaitFor(QStringLiteral("VEXLO_LAYOUT"), 5000).split(QLatin1Char(' '))) {
    const QStringList v = part.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    if (v.size() == 4)
      boxes[part.section(QLatin1Char('='), 0, 0)] = QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
  }
  return boxes;
}

// The picker's line once it is shown (or the last line after ms).
QString PickerShown(Program& p, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  QString line;
  do {
    p.Send(QStringLiteral("picker"));
    line = p.WaitFor(QStringLiteral("VEXLO_PICKER"), 5000);
    if (Field(line, QStringLiteral("shown")) == QLatin1String("1")) return line;
    QThread::msleep(100);
  } while (t.elapsed() < ms);
  return line;
}

// Pixels of exactly this colour inside r.
int CountColour(const QImage& img, const QRect& r, QRgb colour) {
  int n = 0;
  const QRect c = r.intersected(img.rect());
  for (int y = c.top(); y <= c.bottom(); ++y)
    for (int x = c.left(); x <= c.right(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
  return n;
}

// Pixels that differ from the colour at r's top left corner (the background) inside r.
int CountInk(const QImage& img, const QRect& r) {
  const QRect c = r.intersected(img.rect());
  const QRgb bg = img.pixel(c.topLeft()) & 0xFFFFFF;
  int n = 0;
  for (int y = c.top(); y <= c.bottom(); ++y)
    for (int x = c.left(); x <= c.right(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != bg) ++n;
  return n;
}

// Whether the X server reports the window as mapped and viewable.
bool Viewable(const QString& display, const QString& win) {
  QProcess x;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);
  x.setProcessEnvironment(env);
  x.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), win});
  if (!x.waitForFinished(5000)) return false;
  return QString::fromLocal8Bit(x.readAllStandardOutput()).contains(QStringLiteral("Map State: IsViewable"));
}

struct Variant {
  int scheme;  // 0 light, 1 dark
  int ppi;
  const char* screen;
  bool windowManager = false;  // the X server runs a window manager (Openbox)
};

class ProgramPicker : public ::testing::TestWithParam<Variant> {};

TEST_P(ProgramPicker, ValueFieldClickShowsThePickerOnTheXServerAndTheStatusLineItsTexts) {
  const Variant v = GetParam();
  const QString tag =
      QStringLiteral("%1_%2dpi%3").arg(v.scheme == 0 ? "light" : "dark").arg(v.ppi).arg(v.windowManager ? "_wm" : "");
  vxtest::Venue venue(QStringLiteral("vx_null.monitor"), QString::fromLatin1(v.screen));
  ASSERT_TRUE(venue.Up());
  QTemporaryDir wmHome;
  std::unique_ptr<vxtest::WindowManager> wm;
  if (v.windowManager) {
    wm = std::make_unique<vxtest::WindowManager>(venue.x.Display(), wmHome.path());
    ASSERT_TRUE(wm->Announced()) << "the window manager did not start";
  }
  const vxtest::UserHome& home = venue.home;
  home.WriteInts({{QStringLiteral("DisplayLayout"), v.scheme}});
  if (v.ppi > 96)
    home.WriteInts({{QStringLiteral("Left"), 0},
                    {QStringLiteral("Top"), 0},
                    {QStringLiteral("Right"), 1485},
                    {QStringLiteral("Bottom"), 1080}});
  QProcessEnvironment env = vxtest::AtFontDpi(venue.Env(), v.ppi);
  // The info windows wait for a click, as they do for a person.
  env.insert(QStringLiteral("VEXLO_AUTOTEST"), QStringLiteral("hold"));
  Program p(env);
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_INFO_SHOWN"), 30000).isNull()) << p.Lines().join('\n').toStdString();
  p.Send(QStringLiteral("infoclick right"));  // the welcome window's "Next"
  ASSERT_TRUE(vxtest::Ready(p));
  const auto cat = vxtest::ReadCatalogue();

  // The measurement runs, so the status line carries the file name at its right.
  const QString file = vxtest::StartFromMenu(p);
  ASSERT_FALSE(file.isEmpty());

  const std::map<QString, QRect> boxes = Layout(p);
  ASSERT_TRUE(boxes.count(QStringLiteral("pbTop")) && boxes.count(QStringLiteral("status")))
      << p.Lines().join('\n').toStdString();
  const QRect top = boxes.at(QStringLiteral("pbTop"));
  const QString before = Shots() + QStringLiteral("/program_picker_screen_before_") + tag + QStringLiteral(".png");
  p.Send(QStringLiteral("screen ") + before);
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SCREEN"), 5000).isNull()) << p.Lines().join('\n').toStdString();

  // The top field (slot 1): its info window names the place and offers the picker.
  p.Send(QStringLiteral("pointer %1 %2").arg(top.center().x()).arg(top.top() + top.height() / 4));
  const QString info = p.WaitFor(QStringLiteral("VEXLO_INFO_SHOWN"), 5000);
  ASSERT_FALSE(info.isNull()) << p.Lines().join('\n').toStdString();
  EXPECT_TRUE(info.startsWith(cat.at(94).second + QStringLiteral(" | "))) << info.toStdString();
  p.Send(QStringLiteral("infoclick left"));  // "CHANGE DISPLAY"
  const QString picker = PickerShown(p);
  ASSERT_EQ(Field(picker, QStringLiteral("shown")), QStringLiteral("1")) << p.Lines().join('\n').toStdString();
  EXPECT_EQ(Field(picker, QStringLiteral("slot")), QStringLiteral("1"));
  EXPECT_EQ(Field(picker, QStringLiteral("id")), QStringLiteral("2"));  // the top field's default: Leq dB
  const QRect frame(Field(picker, QStringLiteral("x")).toInt(), Field(picker, QStringLiteral("y")).toInt(),
                    Field(picker, QStringLiteral("w")).toInt(), Field(picker, QStringLiteral("h")).toInt());
  ASSERT_GT(frame.width(), 100) << picker.toStdString();
  ASSERT_GT(frame.height(), 100) << picker.toStdString();

  // The server maps it, and its pixels are on the screen: the highlighted row of "Leq dB" in the
  // accent colour across the picker's width, which the screen did not show there before.
  QElapsedTimer t;
  t.start();
  while (!Viewable(venue.x.Display(), Field(picker, QStringLiteral("win"))) && t.elapsed() < 5000) QThread::msleep(100);
  EXPECT_TRUE(Viewable(venue.x.Display(), Field(picker, QStringLiteral("win")))) << picker.toStdString();
  const QRgb accent = 0x00B1EB;
  const QString after = Shots() + QStringLiteral("/program_picker_screen_") + tag + QStringLiteral(".png");
  QImage screen;
  int gained = 0;
  for (int i = 0; i < 20 && gained < frame.width() * 8; ++i) {
    QThread::msleep(150);
    p.Send(QStringLiteral("screen ") + after);
    ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SCREEN"), 5000).isNull()) << p.Lines().join('\n').toStdString();
    screen = QImage(after);
    ASSERT_FALSE(screen.isNull());
    gained = CountColour(screen, frame, accent) - CountColour(QImage(before), frame, accent);
  }
  EXPECT_GE(gained, frame.width() * 8) << "the picker's highlighted row is not on the screen";
  screen.copy(frame).save(Shots() + QStringLiteral("/program_picker_") + tag + QStringLiteral(".png"));

  // The status line: the correction status in the centre, the file name at the right.
  const QRect status = boxes.at(QStringLiteral("status"));
  const QString shot = Shots() + QStringLiteral("/program_status_") + tag + QStringLiteral(".png");
  p.Send(QStringLiteral("shot ") + shot);
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SHOT"), 5000).isNull()) << p.Lines().join('\n').toStdString();
  QImage main(shot);
  ASSERT_FALSE(main.isNull());
  // The display box lies below the menu bar in the window's picture.
  const int menuH = main.height() - boxes.at(QStringLiteral("status")).bottom() - 1;
  const QRect line = status.translated(0, menuH);
  const QImage strip = main.copy(line);
  strip.save(shot);
  const int w = strip.width();
  EXPECT_GT(CountInk(strip, QRect(w * 3 / 8, 0, w / 4, strip.height())), 20) << "no centre text";
  EXPECT_GT(CountInk(strip, QRect(w * 3 / 4, 0, w / 4 - 2, strip.height())), 20) << "no right text";

  // The graph's popup menu (a right click on the graph) in the scheme's colours, as the X server
  // shows it: a picture to look at.
  const QRect graph = boxes.at(QStringLiteral("pbGrafik"));
  p.Send(QStringLiteral("pointer %1 %2 right").arg(graph.left() + graph.width() / 4).arg(graph.top() + 10));
  QThread::msleep(600);
  const QString menuShot = Shots() + QStringLiteral("/program_graph_menu_") + tag + QStringLiteral(".png");
  p.Send(QStringLiteral("screen ") + menuShot);
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SCREEN"), 5000).isNull()) << p.Lines().join('\n').toStdString();

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
}

INSTANTIATE_TEST_SUITE_P(SchemesAndDpi, ProgramPicker,
                         ::testing::Values(Variant{0, 96, "1280x800x24"}, Variant{1, 96, "1280x800x24"},
                                           Variant{0, 144, "1920x1200x24"}, Variant{1, 144, "1920x1200x24"},
                                           Variant{0, 96, "1280x800x24", true}),
                         [](const auto& info) {
                           return std::string(info.param.scheme == 0 ? "light" : "dark") + "_" +
                                  std::to_string(info.param.ppi) + "dpi" +
                                  (info.param.windowManager ? "_windowmanager" : "");
                         });

// The graph's trace switch, its limit zones and the bold captions: each is in the settings store
// the moment it is toggled (the program is then killed, so nothing is written at its end), and
// the next start shows them.
TEST(ProgramDisplaySwitches, StoredWhenToggledAndInForceAfterARestart) {
  vxtest::Venue venue;
  ASSERT_TRUE(venue.Up());
  const vxtest::UserHome& home = venue.home;
  home.WriteInts({{QStringLiteral("DisplayLayout"), 0}});
  const QString firstShot = Shots() + QStringLiteral("/program_switches_default.png");
  const QString secondShot = Shots() + QStringLiteral("/program_switches_restarted.png");
  std::map<QString, QRect> boxes;
  {
    Program p(venue.Env());
    ASSERT_TRUE(vxtest::Ready(p));
    p.Send(QStringLiteral("switches"));
    EXPECT_EQ(p.WaitFor(QStringLiteral("VEXLO_SWITCHES"), 5000).toStdString(),
              "dLeq=1 dLeqk=1 dPeak=1 dLeqP=0 drawMark=0 bold=0");
    boxes = Layout(p);
    QThread::msleep(500);
    p.Send(QStringLiteral("shot ") + firstShot);
    ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SHOT"), 5000).isNull());
    for (const char* item : {"skLeq", "skLeqP", "cbDrawMark", "mmLBoldLabel"})
      vxtest::Do(p, QStringLiteral("menu ") + QLatin1String(item));
    p.Send(QStringLiteral("switches"));
    EXPECT_EQ(p.WaitFor(QStringLiteral("VEXLO_SWITCHES"), 5000).toStdString(),
              "dLeq=0 dLeqk=1 dPeak=1 dLeqP=1 drawMark=1 bold=1");
    p.Signal(SIGKILL);
    ASSERT_TRUE(p.Ended(10000));
  }
  EXPECT_FALSE(home.ReadBool(QStringLiteral("dLeq"), true));
  EXPECT_TRUE(home.ReadBool(QStringLiteral("dLeqP"), false));
  EXPECT_TRUE(home.ReadBool(QStringLiteral("DrawMark"), false));
  EXPECT_TRUE(home.ReadBool(QStringLiteral("BoldLabel"), false));
  // The kill left the program's run marker; it is cleared as a clean end would have cleared it.
  home.Write([](vx::TRegistry& r) { r.WriteBool(QStringLiteral("IamRunning"), false); });
  {
    Program p(venue.Env());
    ASSERT_TRUE(vxtest::Ready(p));
    p.Send(QStringLiteral("switches"));
    EXPECT_EQ(p.WaitFor(QStringLiteral("VEXLO_SWITCHES"), 5000).toStdString(),
              "dLeq=0 dLeqk=1 dPeak=1 dLeqP=1 drawMark=1 bold=1")
        << p.Lines().join('\n').toStdString();
    QThread::msleep(500);
    p.Send(QStringLiteral("shot ") + secondShot);
    ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SHOT"), 5000).isNull());
    // "Reset All Settings", answered with "Reset": the traces and the captions are back to their
    // defaults on the screen at once; the limit zones are an option and stay.
    vxtest::Do(p, QStringLiteral("menu miResetAll"));
    ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 10000).isNull())
        << p.Lines().join('\n').toStdString();
    vxtest::Do(p, QStringLiteral("click btnLeft"));
    p.Send(QStringLiteral("switches"));
    EXPECT_EQ(p.WaitFor(QStringLiteral("VEXLO_SWITCHES"), 5000).toStdString(),
              "dLeq=1 dLeqk=1 dPeak=1 dLeqP=0 drawMark=1 bold=0");
    p.Signal(SIGTERM);
    EXPECT_TRUE(p.Ended(20000));
  }
  // Seen on the screen: the graph draws its limit zones and the captions of the value fields are
  // bold, so both areas look different after the restart.
  const QImage a(firstShot), b(secondShot);
  ASSERT_FALSE(a.isNull() || b.isNull());
  ASSERT_EQ(a.size(), b.size());
  const int menuH = a.height() - boxes.at(QStringLiteral("status")).bottom() - 1;
  auto differing = [&](const QRect& r) {
    int n = 0;
    const QRect c = r.translated(0, menuH).intersected(a.rect());
    for (int y = c.top(); y <= c.bottom(); ++y)
      for (int x = c.left(); x <= c.right(); ++x)
        if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
  };
  EXPECT_GT(differing(boxes.at(QStringLiteral("pbGrafik"))), 500) << "the limit zones are not drawn";
  EXPECT_GT(differing(boxes.at(QStringLiteral("pbTop"))), 50) << "the captions are not bold";
}

// A click on the event list shows the measurement's events, a click on the block table its
// summary, each in the info window.
TEST(ProgramDisplayPopups, EventListAndBlockTableOpenTheirInfoWindows) {
  vxtest::Venue venue(QStringLiteral("vx_pipe"));
  ASSERT_TRUE(venue.Up());
  // Near full scale: with the calibration at 140 dB the peak passes the built-in 135 dB(C).
  vxtest::PipeSine sine(venue.room.Fifo(), 0.9);
  ASSERT_TRUE(sine.ok());
  Program p(venue.Env());
  ASSERT_TRUE(vxtest::Ready(p));
  vxtest::StartFromMenu(p);
  const auto cat = vxtest::ReadCatalogue();
  const std::map<QString, QRect> boxes = Layout(p);
  const QRect list = boxes.at(QStringLiteral("pbInfoMessung"));
  // The exceeded peak becomes an event of the measurement; the list's click shows it with its date.
  QString info;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 15000) {
    p.Send(QStringLiteral("pointer %1 %2").arg(list.left() + list.width() / 3).arg(list.center().y()));
    info = p.WaitFor(QStringLiteral("VEXLO_INFO_SHOWN"), 1500);
    if (!info.isNull()) break;
  }
  ASSERT_FALSE(info.isNull()) << p.Lines().join('\n').toStdString();
  EXPECT_TRUE(info.startsWith(cat.at(861).second + QStringLiteral(" | "))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral(": ") + cat.at(896).second)) << info.toStdString();
  EXPECT_TRUE(info.contains(QDate::currentDate().toString(QStringLiteral("yyyy")))) << info.toStdString();

  const QRect table = boxes.at(QStringLiteral("pbMInfo"));
  p.Send(QStringLiteral("pointer %1 %2").arg(table.left() + table.width() / 3).arg(table.center().y()));
  const QString summary = p.WaitFor(QStringLiteral("VEXLO_INFO_SHOWN"), 5000);
  ASSERT_FALSE(summary.isNull()) << p.Lines().join('\n').toStdString();
  EXPECT_TRUE(summary.contains(QStringLiteral("***"))) << summary.toStdString();

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
}

}  // namespace
