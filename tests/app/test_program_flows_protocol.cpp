// The protocol of a stored measurement from the real program: "Save protocol as PDF…" asks for
// the measurement, shows the print choices and writes the PDF the user names, read back with
// pdftotext and pdfinfo.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "data/uDaten.h"
#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"
#include "support/ReportFixtures.h"
#include "support/ToolOutput.h"

namespace {

using vx::test::ToolOutput;
using vxtest::AnswerStartupMessages;
using vxtest::Program;
using vxtest::UserHome;
using vxtest::XServer;

}  // namespace

TEST(ProgramProtocol, SaveProtocolAsPdfFromTheMenu) {
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  UserHome home;
  // A stored measurement.
  const QString measurement = home.dir.filePath(QStringLiteral("SummerNight.vxm"));
  {
    vx::TDaten d;
    vx::test::FillF1(d);
    d.SetSaveName(measurement);
    ASSERT_TRUE(d.SaveToFile(measurement, QString()));
  }
  const QString pdf = home.dir.filePath(QStringLiteral("protocol.pdf"));
  Program p(home.Env(x.Display(), QStringLiteral("C"), QString()));
  AnswerStartupMessages(p);

  p.Send(QStringLiteral("menu mmPSavePdf"));
  ASSERT_EQ(DialogOpens(p), QStringLiteral("QFileDialog")) << p.Lines().join('\n').toStdString();
  vxtest::ChooseFile(p, measurement);
  // The print choices: the report is ticked with the quantities the measurement must report
  // (the informative short-term Leq is not), Print is shown.
  ASSERT_EQ(DialogOpens(p), QStringLiteral("TfPrint")) << p.Lines().join('\n').toStdString();
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  p.Send(QStringLiteral("shot " VEXLO_SCREENSHOT_DIR "/program_print_choices.png"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SHOT"), 5000).isNull());
  vxtest::Do(p, QStringLiteral("click pbPrint"));
  // The PDF file, proposed beside the measurement under its name.
  ASSERT_EQ(DialogOpens(p), QStringLiteral("QFileDialog")) << p.Lines().join('\n').toStdString();
  vxtest::ChooseFile(p, pdf);
  const QString written = p.WaitFor(QStringLiteral("VEXLO_PROTOCOL_PDF "), 30000);
  EXPECT_EQ(written.trimmed(), pdf) << p.Lines().join('\n').toStdString();

  const QString text = ToolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  EXPECT_TRUE(text.contains(QStringLiteral("Summer Night"))) << text.toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("00:30:00 +98 dB +---")).match(text).hasMatch()) << text.toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("This document contains 2 pages\\.\\n")).match(text).hasMatch());
  const QString info = ToolOutput(QStringLiteral("pdfinfo"), {pdf});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title: +Vexlo report Summer Night\\n"))))
      << info.toStdString();

  p.Send(QStringLiteral("close"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 15000).isNull());
  p.Send(QStringLiteral("click btnRight"));
  EXPECT_TRUE(p.Ended(30000));
}
