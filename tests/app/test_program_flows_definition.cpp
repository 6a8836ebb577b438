// The measurement-definition editor in the running program: reached from its menu item, an edit
// confirmed with OK is in force at once and stored in the default measurement file and the
// settings store before the program ends.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include "data/uDaten.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"
#include "support/Screenshots.h"

namespace {

using vxtest::Do;
using vxtest::Field;
using vxtest::PrepareUser;
using vxtest::Program;
using vxtest::QuietRoom;
using vxtest::UserHome;
using vxtest::XServer;

}  // namespace

TEST(ProgramDefinition, EditorFromItsMenuItemStoresTheEdit) {
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  QuietRoom room;
  ASSERT_TRUE(room.Ok()) << "PulseAudio did not start";
  UserHome home;
  PrepareUser(home, home.dir.filePath(QStringLiteral("out")));
  QProcessEnvironment e = home.Env(x.Display(), QStringLiteral("C"), QString());
  e.insert(QStringLiteral("PULSE_SERVER"), room.Server());
  Program p(e);
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_READY"), 30000).isNull()) << p.Lines().join('\n').toStdString();

  p.Send(QStringLiteral("menu aEditMv"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OK menu aEditMv"), 5000).isNull()) << p.Lines().join('\n').toStdString();
  p.Send(QStringLiteral("modal"));
  const QString front = p.WaitFor(QStringLiteral("VEXLO_MODAL "), 5000);
  ASSERT_TRUE(front.startsWith(QStringLiteral("OptionenMessung modal=1 Edit measurement definition")))
      << front.toStdString();
  Do(p, QStringLiteral("value seARot 104"));
  Do(p, QStringLiteral("value seAGelb 104"));  // the limit moves above it: 105
  Do(p, QStringLiteral("value cbNKS 1"));
  Do(p, QStringLiteral("set edInfo Stage/Left"));
  const QString shot = vx::test::ShotPath(QStringLiteral("mv_editor_program.png"));
  p.Send(QStringLiteral("shot ") + shot);
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SHOT "), 5000).isNull());
  Do(p, QStringLiteral("click pbOk"));
  p.Send(QStringLiteral("modal"));
  EXPECT_EQ(p.WaitFor(QStringLiteral("VEXLO_MODAL "), 5000), QStringLiteral("none"));

  // in force at once
  p.Send(QStringLiteral("presets"));
  const QString presets = p.WaitFor(QStringLiteral("VEXLO_PRESETS "), 5000);
  EXPECT_EQ(Field(presets, QStringLiteral("max")), QStringLiteral("105")) << presets.toStdString();
  EXPECT_EQ(Field(presets, QStringLiteral("warn")), QStringLiteral("104"));
  EXPECT_EQ(Field(presets, QStringLiteral("current")), QStringLiteral("Stage/Left"));
  // on disk while the program still runs
  vx::TDaten d;
  ASSERT_EQ(d.LoadFromFile(QDir(home.BasePath()).filePath(QStringLiteral("Default.vxm")), vx::kLoadHeaderPlain),
            vx::kLoadOk);
  EXPECT_EQ(d.GetMaxLEQ(), 105);
  EXPECT_EQ(d.GetNKS(), 1);
  // the settings store as written (105.0 as a little-endian double)
  QFile reg(home.Reg());
  ASSERT_TRUE(reg.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(reg.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("\"UserinfoE\"=\"Stage/Left\""))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\"User1Ro\"=hex:00,00,00,00,00,40,5a,40"))) << text.toStdString();
}
