// The calibration log in the real program: a log cut short by a crash of another program is set
// aside at start (the user is told once) and what it held whole is kept; the calibration table
// opens from the menu, deletes an entry after asking, and the log file follows at once.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>

#include "calibration/uCalLog.h"
#include "data/uFileNames.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"
#include "support/TestFiles.h"

namespace {

using vxtest::AnswerStartupMessages;
using vxtest::Program;
using vxtest::ReadCatalogue;
using vxtest::UserHome;
using vxtest::XServer;

}  // namespace

TEST(ProgramCalLog, DamagedLogSetAsideTableDeletesAndTheFileFollows) {
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  UserHome home;
  ASSERT_TRUE(QDir().mkpath(home.BasePath()));
  vx::TCalLog src;
  for (int i = 0; i < 3; ++i)
    src.AddKal(127.5 + 0.1 * i, QStringLiteral("Calibrator %1").arg(i), QString(), QStringLiteral("vx_pipe"), 1, 65551,
               46143.5 + i);
  const QByteArray cut = src.Encode().chopped(3);  // the third entry is cut short
  const QString logFile = vx::FileInFolder(home.BasePath(), vx::kCalLogFile);
  vxtest::WriteAll(logFile, cut);

  Program p(home.Env(x.Display(), QStringLiteral("C"), QString()));
  const QStringList messages = AnswerStartupMessages(p);
  int told = 0;
  for (const QString& m : messages) told += m.contains(QStringLiteral("could not be read completely"));
  EXPECT_EQ(told, 1) << messages.join('\n').toStdString();
  // Set aside unchanged; the two whole entries are the log now.
  EXPECT_EQ(vxtest::ReadAll(logFile + QStringLiteral(".damaged")), cut);
  EXPECT_EQ(vx::DecodeCalLog(vxtest::ReadAll(logFile)).entries.size(), 2u);

  p.Send(QStringLiteral("menu miShowCalList"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TShowCalTable"), 15000).isNull())
      << p.Lines().join('\n').toStdString();
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  p.Send(QStringLiteral("shot " VEXLO_SCREENSHOT_DIR "/program_caltable.png"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SHOT"), 5000).isNull());
  // Delete the selected (oldest) entry: asked first, then the file holds one entry.
  p.Send(QStringLiteral("click pbDelete"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 15000).isNull());
  p.Send(QStringLiteral("click btnLeft"));
  bool deleted = false;
  for (int i = 0; i < 50 && !deleted; ++i) {
    deleted = vx::DecodeCalLog(vxtest::ReadAll(logFile)).entries.size() == 1u;
    if (!deleted) p.WaitFor(QStringLiteral("VEXLO_NEVER"), 100);
  }
  EXPECT_TRUE(deleted);
  const vx::TCalLogDecoded left = vx::DecodeCalLog(vxtest::ReadAll(logFile));
  ASSERT_EQ(left.entries.size(), 1u);
  EXPECT_EQ(left.entries[0].calibrator, QStringLiteral("Calibrator 1"));
  p.Send(QStringLiteral("click pbClose"));
  // The close request asks whether to end: answered with "Exit".
  p.Send(QStringLiteral("close"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 15000).isNull());
  p.Send(QStringLiteral("click btnRight"));
  EXPECT_EQ(p.WaitFor(QStringLiteral("VEXLO_CLOSED"), 15000).trimmed(), QStringLiteral("1"));
  EXPECT_TRUE(p.Ended(30000));
  EXPECT_EQ(vx::DecodeCalLog(vxtest::ReadAll(logFile)).entries.size(), 1u);
  EXPECT_EQ(vxtest::ReadAll(logFile + QStringLiteral(".damaged")), cut);
}
