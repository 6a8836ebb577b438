// The report data and the notes from the real program: "Texts and data" opens the report-data
// dialog, whose entries (a line break typed into a memo among them) reach the default measurement
// file on Apply; the notes editor opens beside the main window, stays open without blocking it,
// and its text is in the default measurement file after OK and the program's end.
#include <gtest/gtest.h>

#include <QDir>

#include "data/uDaten.h"
#include "data/uFileNames.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

using vxtest::AnswerStartupMessages;
using vxtest::Program;
using vxtest::UserHome;
using vxtest::XServer;

QString ModalLine(Program& p, int ms = 15000) { return p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN "), ms); }

// The first answer with the tag that is no line the program writes on its own.
QString Answer(Program& p, const QString& tag) {
  QString a;
  do a = p.WaitFor(QStringLiteral("VEXLO_"), 5000);
  while (!a.isNull() && !a.startsWith(tag));
  return a;
}

}  // namespace

TEST(ProgramReportData, ReportDataAndNotesReachTheDefaultMeasurement) {
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  UserHome home;
  const QString defaultFile = QDir(home.BasePath()).filePath(QString(vx::kDefaultMeasurementFile));
  Program p(home.Env(x.Display(), QStringLiteral("C"), QString()));
  AnswerStartupMessages(p);

  p.Send(QStringLiteral("menu miDaten"));
  ASSERT_EQ(ModalLine(p), QStringLiteral("TMessProtokollEingabe modal=1")) << p.Lines().join('\n').toStdString();
  vxtest::Do(p, QStringLiteral("set edVeranstalter City Events Ltd"));
  vxtest::Do(p, QStringLiteral("set edMessFA Sound Control"));
  vxtest::Do(p, QStringLiteral("memo mVAOrt Hall 2"));
  // Enter in the memo breaks its line; the dialog stays.
  vxtest::Do(p, QStringLiteral("key mVAOrt Return"));
  p.Send(QStringLiteral("memotext mVAOrt"));
  const QString memo = Answer(p, QStringLiteral("MEMO "));
  EXPECT_EQ(memo.trimmed(), QStringLiteral("MEMO mVAOrt Hall 2\\n"));
  p.Send(QStringLiteral("modal"));
  EXPECT_TRUE(Answer(p, QStringLiteral("MODAL ")).startsWith(QStringLiteral("MODAL TMessProtokollEingabe ")));
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  p.Send(QStringLiteral("shot " VEXLO_SCREENSHOT_DIR "/program_reportdata.png"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SHOT"), 5000).isNull());
  // Enter in a single-line field applies, and the file is written at once.
  vxtest::Do(p, QStringLiteral("key edVAZeit Return"));
  const QString saved = p.WaitFor(QStringLiteral("VEXLO_REPORT_DATA_SAVED "), 15000);
  EXPECT_EQ(saved.trimmed(), defaultFile) << p.Lines().join('\n').toStdString();
  {
    vx::TDaten d;
    ASSERT_EQ(d.LoadFromFile(defaultFile, vx::kLoadHeaderPlain), vx::kLoadOk);
    EXPECT_EQ(d.GetVeranstalter(), QStringLiteral("City Events Ltd"));
    EXPECT_EQ(d.GetMessFirma(), QStringLiteral("Sound Control"));
    EXPECT_EQ(d.GetLocationText(), QStringLiteral("Hall 2"));
  }

  // The notes editor does not block the main window: its menus still open.
  p.Send(QStringLiteral("menu Hinweisendern1"));
  ASSERT_EQ(ModalLine(p), QStringLiteral("THinweise modal=0")) << p.Lines().join('\n').toStdString();
  vxtest::Do(p, QStringLiteral("memo mHinweise Doors 19:00\\nMain act 21:30"));
  p.Send(QStringLiteral("shot " VEXLO_SCREENSHOT_DIR "/program_notes.png"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SHOT"), 5000).isNull());
  vxtest::Do(p, QStringLiteral("click pbOk"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_NOTES_TAKEN "), 10000).isNull()) << p.Lines().join('\n').toStdString();

  p.Send(QStringLiteral("close"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 15000).isNull());
  p.Send(QStringLiteral("click btnRight"));
  EXPECT_TRUE(p.Ended(30000));
  vx::TDaten d;
  ASSERT_EQ(d.LoadFromFile(defaultFile, vx::kLoadHeaderPlain), vx::kLoadOk);
  EXPECT_EQ(d.GetHinweisText(), QStringLiteral("Doors 19:00\r\nMain act 21:30"));
  EXPECT_EQ(d.GetVeranstalter(), QStringLiteral("City Events Ltd"));
}
