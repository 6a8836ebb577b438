// The protocol viewer of the real program under a window manager on a screen of 1600 x 1000 at 96,
// 120, 144 and 192 pixels per inch: for a new user (no stored place) and again at the place it was
// closed at, its frame lies on the screen's work area and each of its three views is whole (no
// control out of the window or over another, no caption wider than its button, the table's columns
// room). Pictures of each view are written, at 96 and 144 DPI in both colour schemes. An open
// viewer follows a change of the scheme made in the main window's menu at once: its background and
// its menu bar take the new scheme's colours.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>

#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"
#include "support/ReportFixtures.h"
#include "support/WindowManager.h"

namespace {

using vxtest::Field;
using vxtest::Program;

struct Variant {
  int ppi;
  const char* lang;
  bool bothSchemes;
};

QRect Rect(const QString& csv) {
  const QStringList v = csv.split(QLatin1Char(','));
  return v.size() == 4 ? QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt()) : QRect();
}

// The viewer's state line once it shows view `mode` whole on the work area (the window manager
// frames and places a window a moment after it is shown), or the last one after ms.
QString ViewerWhole(Program& p, int mode, int ms = 10000) {
  QString line;
  for (int waited = 0; waited < ms; waited += 150) {
    p.Send(QStringLiteral("viewer"));
    line = p.WaitFor(QStringLiteral("VEXLO_VIEWER "), 5000);
    if (Field(line, QStringLiteral("mode")).toInt() == mode && Field(line, QStringLiteral("faults")) == "-" &&
        Rect(Field(line, QStringLiteral("avail"))).contains(Rect(Field(line, QStringLiteral("frame")))))
      return line;
    QThread::msleep(150);
  }
  return line;
}

// Whether the viewer's picture shows `ground` (0xRRGGBB) in the body's margin left of the graph and
// at the menu bar's free end on the right.
bool InGround(const QImage& img, QRgb ground) {
  auto near = [&](int x, int y) {
    const QRgb c = img.pixel(x, y);
    return std::abs(qRed(c) - qRed(ground)) < 8 && std::abs(qGreen(c) - qGreen(ground)) < 8 &&
           std::abs(qBlue(c) - qBlue(ground)) < 8;
  };
  return !img.isNull() && near(6, img.height() / 2) && near(img.width() - 8, 4);
}

// The viewer's picture once it shows `ground`, or the last one after ms.
QImage ViewerInGround(Program& p, QRgb ground, const QString& file, int ms = 10000) {
  QImage img;
  for (int waited = 0; waited < ms; waited += 200) {
    img = vxtest::ShotImage(p, file);
    if (InGround(img, ground)) break;
    QThread::msleep(200);
  }
  return img;
}

class ViewerOnScreen : public ::testing::TestWithParam<Variant> {};

TEST_P(ViewerOnScreen, OpensWholeOnTheWorkAreaAtEveryDensity) {
  const Variant v = GetParam();
  vxtest::XServer x(QStringLiteral("1600x1000x24"));
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  QTemporaryDir wmHome;
  vxtest::WindowManager wm(x.Display(), wmHome.path());
  ASSERT_TRUE(wm.Announced()) << "the window manager did not start";
  vxtest::UserHome home;
  home.WriteInts({{QStringLiteral("DisplayLayout"), 0}});
  const QString measurement = home.dir.filePath(QStringLiteral("LateShow.vxm"));
  ASSERT_TRUE(vx::test::WriteF2File(measurement));
  Program p(vxtest::AtFontDpi(home.Env(x.Display(), QString::fromLatin1(v.lang), QString()), v.ppi));
  vxtest::AnswerStartupMessages(p);

  const QString dir = QStringLiteral(VEXLO_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  std::vector<std::pair<const char*, const char*>> schemes{{"light", "mDLMod_D"}};
  if (v.bothSchemes) schemes.emplace_back("dark", "mDlMod_N");
  for (const auto& [scheme, action] : schemes) {
    SCOPED_TRACE(scheme);
    vxtest::Do(p, QStringLiteral("menu ") + QLatin1String(action));
    // The second time the viewer opens at the place it was closed at.
    p.Send(QStringLiteral("menu aShowProt"));
    ASSERT_EQ(vxtest::DialogOpens(p), QStringLiteral("QFileDialog")) << p.Lines().join('\n').toStdString();
    vxtest::ChooseFile(p, measurement);
    ASSERT_EQ(p.WaitFor(QStringLiteral("VEXLO_VIEWER_LOADED "), 15000), QStringLiteral("1 ") + measurement);
    ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TProtokoll"), 10000).isNull());
    const std::pair<const char*, int> views[] = {{"Informationen1", 3}, {"Protokoll1", 2}, {"Grafik1", 1}};
    for (const auto& [item, mode] : views) {
      SCOPED_TRACE(item);
      vxtest::Do(p, QStringLiteral("viewer act ") + QLatin1String(item));
      const QString line = ViewerWhole(p, mode);
      EXPECT_EQ(Field(line, QStringLiteral("faults")), QStringLiteral("-")) << line.toStdString();
      EXPECT_TRUE(Rect(Field(line, QStringLiteral("avail"))).contains(Rect(Field(line, QStringLiteral("frame")))))
          << line.toStdString();
      vxtest::Shot(p, QStringLiteral("program_viewer_%1_%2_%3dpi.png")
                          .arg(QLatin1String(scheme), QString::number(mode), QString::number(v.ppi)));
    }
    // The other scheme chosen in the main window while the viewer is open: the viewer follows.
    const bool light = QLatin1String(scheme) == QLatin1String("light");
    vxtest::Do(p, QStringLiteral("menu ") + QLatin1String(light ? "mDlMod_N" : "mDLMod_D"));
    const QRgb ground = light ? 0x000000 : 0xE6E6E6;
    const QString file = dir + QStringLiteral("/program_viewer_%1_followed_%2dpi.png")
                                   .arg(QLatin1String(light ? "dark" : "light"), QString::number(v.ppi));
    EXPECT_TRUE(InGround(ViewerInGround(p, ground, file), ground)) << file.toStdString();
    vxtest::Do(p, QStringLiteral("viewer act Fensterschlieen1"));
    QString line;
    for (int i = 0; i < 50 && Field(line, QStringLiteral("exists")) != "0"; ++i) {
      QThread::msleep(100);
      p.Send(QStringLiteral("viewer"));
      line = p.WaitFor(QStringLiteral("VEXLO_VIEWER "), 5000);
    }
    ASSERT_EQ(Field(line, QStringLiteral("exists")), QStringLiteral("0")) << line.toStdString();
  }
  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
}

INSTANTIATE_TEST_SUITE_P(Densities, ViewerOnScreen,
                         ::testing::Values(Variant{96, "C", true}, Variant{120, "de_DE.UTF-8", false},
                                           Variant{144, "de_DE.UTF-8", true}, Variant{192, "C", false}),
                         [](const auto& info) { return std::to_string(info.param.ppi) + "dpi"; });

}  // namespace
