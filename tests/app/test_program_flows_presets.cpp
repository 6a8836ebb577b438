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

namespace {

using vxtest::Field;
using vxtest::PrepareUser;
using vxtest::Program;
using vxtest::QuietRoom;
using vxtest::UserHome;
using vxtest::XServer;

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
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  QuietRoom room;
  ASSERT_TRUE(room.Ok()) << "PulseAudio did not start";
  UserHome home;
  PrepareUser(home, home.dir.filePath(QStringLiteral("out")));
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

  QProcessEnvironment e = home.Env(x.Display(), QStringLiteral("C"), QString());
  e.insert(QStringLiteral("PULSE_SERVER"), room.Server());
  Program p(e);
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_READY"), 30000).isNull()) << p.Lines().join('\n').toStdString();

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
