// The measurement-definition editor in the running program: reached from its menu item, an edit
// confirmed with OK is in force at once and stored in the default measurement file and the
// settings store before the program ends.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include "data/uDaten.h"
#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

using vxtest::Do;
using vxtest::Field;
using vxtest::Program;

}  // namespace

TEST(ProgramDefinition, EditorFromItsMenuItemStoresTheEdit) {
  vxtest::Venue venue;
  ASSERT_TRUE(venue.Up());
  Program p(venue.Env());
  ASSERT_TRUE(vxtest::Ready(p));

  p.Send(QStringLiteral("menu aEditMv"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OK menu aEditMv"), 5000).isNull()) << p.Lines().join('\n').toStdString();
  const QString front = vxtest::FrontDialog(p);
  ASSERT_TRUE(front.startsWith(QStringLiteral("OptionenMessung modal=1 Edit measurement definition")))
      << front.toStdString();
  Do(p, QStringLiteral("value seARot 104"));
  Do(p, QStringLiteral("value seAGelb 104"));  // the limit moves above it: 105
  Do(p, QStringLiteral("value cbNKS 1"));
  Do(p, QStringLiteral("set edInfo Stage/Left"));
  vxtest::Shot(p, QStringLiteral("mv_editor_program.png"));
  Do(p, QStringLiteral("click pbOk"));
  EXPECT_EQ(vxtest::FrontDialog(p), QStringLiteral("none"));

  // in force at once
  p.Send(QStringLiteral("presets"));
  const QString presets = p.WaitFor(QStringLiteral("VEXLO_PRESETS "), 5000);
  EXPECT_EQ(Field(presets, QStringLiteral("max")), QStringLiteral("105")) << presets.toStdString();
  EXPECT_EQ(Field(presets, QStringLiteral("warn")), QStringLiteral("104"));
  EXPECT_EQ(Field(presets, QStringLiteral("current")), QStringLiteral("Stage/Left"));
  // on disk while the program still runs
  vx::TDaten d;
  ASSERT_EQ(d.LoadFromFile(QDir(venue.home.BasePath()).filePath(QStringLiteral("Default.vxm")), vx::kLoadHeaderPlain),
            vx::kLoadOk);
  EXPECT_EQ(d.GetMaxLEQ(), 105);
  EXPECT_EQ(d.GetNKS(), 1);
  // the settings store as written (105.0 as a little-endian double)
  QFile reg(venue.home.Reg());
  ASSERT_TRUE(reg.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(reg.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("\"UserinfoE\"=\"Stage/Left\""))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\"User1Ro\"=hex:00,00,00,00,00,40,5a,40"))) << text.toStdString();
}
