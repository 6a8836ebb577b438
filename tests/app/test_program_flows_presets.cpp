// The measurement definitions of the running program: at start-up it lists the built-in preset
// file the build placed beside it and the user's preset files, and it applies the settings at
// start-up and again when a measurement starts, so the settings measurement holds the limits of
// the definition in force, rounded to whole dB with ties to even.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <memory>

#include "platform/uRegistry.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"
#include "support/Screenshots.h"

namespace {

using vxtest::Field;
using vxtest::Program;

// The "presets" answer: the listed files (id order) and the summary line.
QString Presets(Program& p, QStringList& files) {
  p.Send(QStringLiteral("presets"));
  files.clear();
  for (;;) {
    const QString line = p.WaitFor(QStringLiteral("VEXLO_PRESET"), 5000);
    if (line.isNull()) return QString();
    if (line.startsWith(QStringLiteral("S "))) return line.mid(2);  // "VEXLO_PRESETS ..."
    files << line.section(QLatin1Char(' '), 1, 1);                  // "<id> <file> | <text>"
  }
}

}  // namespace

TEST(ProgramPresets, StartUpListsTheFilesAndEveryStartAppliesTheSettings) {
  vxtest::Venue venue;
  ASSERT_TRUE(venue.Up());
  const vxtest::UserHome& home = venue.home;
  // The definition in force as the previous run left it: warning 94.5, limit 99.5 dB.
  home.Write([](vx::TRegistry& r) {
    r.WriteFloat(QStringLiteral("Current1Ge"), 94.5);
    r.WriteFloat(QStringLiteral("Current1Ro"), 99.5);
  });
  // A user preset file as a Linux editor writes it (UTF-8 without a mark).
  const QString userFile = home.UserPath() + QStringLiteral("/VX_PRESETS/Bühne.vup");
  QDir().mkpath(home.UserPath() + QStringLiteral("/VX_PRESETS"));
  {
    QFile f(userFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[Info]\nInfoE=Stage\n[Messung 1]\nRot=98,5\n").toUtf8());
  }

  Program p(venue.Env());
  ASSERT_TRUE(vxtest::Ready(p));

  QStringList files;
  const QString atStart = Presets(p, files);
  ASSERT_FALSE(atStart.isNull()) << p.Lines().join('\n').toStdString();
  EXPECT_EQ(Field(atStart, QStringLiteral("count")), QStringLiteral("2"));
  ASSERT_EQ(files.size(), 2);
  EXPECT_TRUE(files[0].endsWith(QStringLiteral("/Presets/DIN15905-5.vxl"))) << files[0].toStdString();
  EXPECT_EQ(files[1], userFile);
  const int appliedAtStart = Field(atStart, QStringLiteral("applied")).toInt();
  EXPECT_GE(appliedAtStart, 1);

  vxtest::StartFromMenu(p);
  const QString running = Presets(p, files);
  EXPECT_GT(Field(running, QStringLiteral("applied")).toInt(), appliedAtStart);
  EXPECT_EQ(Field(running, QStringLiteral("warn")), QStringLiteral("94"));
  EXPECT_EQ(Field(running, QStringLiteral("max")), QStringLiteral("100"));
}

// The regulation chooser from its menu item: it lists the built-in file, the user's file and the
// user's own definition with the definition in force preselected; the chosen entry is in force at
// once (the settings applied, the store written before the program ends). During a measurement
// the item is not offered.
TEST(ProgramPresets, TheChooserPutsTheChosenDefinitionInForce) {
  vxtest::Venue venue;
  ASSERT_TRUE(venue.Up());
  const vxtest::UserHome& home = venue.home;
  QDir().mkpath(home.UserPath() + QStringLiteral("/VX_PRESETS"));
  {
    QFile f(home.UserPath() + QStringLiteral("/VX_PRESETS/stage.vup"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Info]\nInfoD=Buehne\nInfoE=Stage\n[Messung 1]\nGelb=92\nRot=97\n");
  }
  Program p(venue.Env());
  ASSERT_TRUE(vxtest::Ready(p));

  // The definition in force is the stored one, described as the user's own.
  QStringList files;
  const QString before = Presets(p, files);
  EXPECT_EQ(Field(before, QStringLiteral("current")), QStringLiteral("User_defined_setting")) << before.toStdString();
  p.Send(QStringLiteral("menu AuswahlMessung"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TSelectMV "), 10000).isNull())
      << p.Lines().join('\n').toStdString();
  const QString shown = vxtest::FrontDialog(p);
  EXPECT_TRUE(shown.contains(QStringLiteral("Select Measurement Parameters and Limits"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("selected=-2 |"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("0=Germany (DIN15905-5) ; 1=Stage ; -2=User defined setting")))
      << shown.toStdString();
  p.Send(QStringLiteral("shot ") + vx::test::ShotPath(QStringLiteral("program_selectmv.png")));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SHOT "), 5000).isNull());
  p.Send(QStringLiteral("combo cbEntries Stage"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OK combo"), 5000).isNull()) << p.Lines().join('\n').toStdString();
  p.Send(QStringLiteral("click pbOk"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OK click"), 5000).isNull()) << p.Lines().join('\n').toStdString();

  const QString after = Presets(p, files);
  EXPECT_EQ(Field(after, QStringLiteral("current")), QStringLiteral("Stage")) << after.toStdString();
  EXPECT_EQ(Field(after, QStringLiteral("warn")), QStringLiteral("92"));
  EXPECT_EQ(Field(after, QStringLiteral("max")), QStringLiteral("97"));
  // In the store while the program still runs.
  double stored = -1;
  vx::SetRegistryFile(home.Reg());
  {
    vx::TRegistry r;
    if (r.OpenKeyReadOnly(QStringLiteral("Software\\Ravo Soft\\Vexlo2026")))
      stored = r.ReadFloat(QStringLiteral("Current1Ro"), -1);
  }
  vx::SetRegistryFile(QString());
  EXPECT_EQ(stored, 97.0);

  // With another definition in force the menu offers both starts, each naming its definition.
  p.Send(QStringLiteral("menus"));
  QString dinItem;
  for (QString line;
       !(line = p.WaitFor(QStringLiteral("VEXLO_ITEM"), 10000)).isNull() && line.contains(QStringLiteral("visible="));)
    if (line.section(QLatin1Char(' '), 0, 0).endsWith(QStringLiteral("/mmMDIN"))) dinItem = line;
  EXPECT_EQ(Field(dinItem, QStringLiteral("visible")), QStringLiteral("1")) << dinItem.toStdString();

  // A measurement runs with the chosen definition; the chooser is not offered meanwhile.
  vxtest::StartFromMenu(p);
  p.Send(QStringLiteral("menu AuswahlMessung"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_ERR menu AuswahlMessung unreachable"), 5000).isNull())
      << p.Lines().join('\n').toStdString();
}
