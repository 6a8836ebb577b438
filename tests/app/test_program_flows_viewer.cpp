// The protocol viewer in the real program: opened from the protocol menu for a stored measurement
// (chosen in the file chooser) and for the running recording, navigated, exported as CSV, and
// closed through its menu, after which the main window has released it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>

#include "data/uDaten.h"
#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"
#include "support/ReportFixtures.h"

namespace {

using vxtest::Field;
using vxtest::Program;
using vxtest::UserHome;
using vxtest::XServer;

// The viewer's state line once cond holds for it (or the last one after ms).
QString ViewerWhen(Program& p, const std::function<bool(const QString&)>& cond, int ms = 10000) {
  QString line;
  for (int waited = 0; waited < ms; waited += 100) {
    p.Send(QStringLiteral("viewer"));
    line = p.WaitFor(QStringLiteral("VEXLO_VIEWER "), 5000);
    if (cond(line)) return line;
    QThread::msleep(100);
  }
  return line;
}

}  // namespace

TEST(ProgramViewer, OpensAStoredMeasurementNavigatesExportsAndCloses) {
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  UserHome home;
  const QString measurement = home.dir.filePath(QStringLiteral("LateShow.vxm"));
  ASSERT_TRUE(vx::test::WriteF2File(measurement));
  Program p(home.Env(x.Display(), QStringLiteral("C"), QString()));
  vxtest::AnswerStartupMessages(p);

  // No last protocol: the viewer asks for the file.
  p.Send(QStringLiteral("menu aShowProt"));
  ASSERT_EQ(DialogOpens(p), QStringLiteral("QFileDialog")) << p.Lines().join('\n').toStdString();
  vxtest::ChooseFile(p, measurement);
  EXPECT_EQ(p.WaitFor(QStringLiteral("VEXLO_VIEWER_LOADED "), 15000), QStringLiteral("1 ") + measurement);
  QString v = ViewerWhen(p, [](const QString& l) { return Field(l, QStringLiteral("shown")) == QLatin1String("1"); });
  EXPECT_EQ(Field(v, QStringLiteral("records")), QStringLiteral("12")) << v.toStdString();
  EXPECT_EQ(Field(v, QStringLiteral("mode")), QStringLiteral("3"));
  EXPECT_TRUE(Field(v, QStringLiteral("title")).endsWith(QStringLiteral("_Late_Show"))) << v.toStdString();
  EXPECT_EQ(Field(v, QStringLiteral("bottom")), measurement);
  Shot(p, QStringLiteral("program_viewer_info.png"));

  // The single values: the next marked entry from row 0 is row 2 (the records above the limit
  // start at 3; record 2 exactly at it is not marked, so the run starts at 3).
  vxtest::Do(p, QStringLiteral("viewer act Protokoll1"));
  v = ViewerWhen(p, [](const QString& l) { return Field(l, QStringLiteral("mode")) == QLatin1String("2"); });
  vxtest::Do(p, QStringLiteral("click pbNav2"));
  v = ViewerWhen(p, [](const QString& l) { return Field(l, QStringLiteral("first")) != QLatin1String("0"); });
  EXPECT_EQ(Field(v, QStringLiteral("first")), QStringLiteral("3")) << v.toStdString();
  vxtest::Do(p, QStringLiteral("click pbGoEnd"));
  v = ViewerWhen(p, [](const QString& l) { return Field(l, QStringLiteral("first")) != QLatin1String("3"); });
  Shot(p, QStringLiteral("program_viewer_table.png"));
  vxtest::Do(p, QStringLiteral("viewer act Grafik1"));
  v = ViewerWhen(p, [](const QString& l) { return Field(l, QStringLiteral("mode")) == QLatin1String("1"); });
  Shot(p, QStringLiteral("program_viewer_graph.png"));

  // The CSV export writes the file and says how many rows.
  const QString csv = home.dir.filePath(QStringLiteral("late.csv"));
  vxtest::Do(p, QStringLiteral("viewer act aCSVEinzelwerte"));
  ASSERT_EQ(DialogOpens(p), QStringLiteral("TcsvExportSettings")) << p.Lines().join('\n').toStdString();
  Shot(p, QStringLiteral("program_viewer_export.png"));
  vxtest::Do(p, QStringLiteral("click SpeedButton1"));
  ASSERT_EQ(DialogOpens(p), QStringLiteral("QFileDialog"));
  vxtest::ChooseFile(p, csv);
  QThread::msleep(300);
  vxtest::Do(p, QStringLiteral("click pbOk"));
  EXPECT_EQ(p.WaitFor(QStringLiteral("VEXLO_VIEWER_EXPORT "), 15000), QStringLiteral("0 12"));
  ASSERT_EQ(DialogOpens(p), QStringLiteral("TTMessage"));
  EXPECT_TRUE(vxtest::FrontDialog(p).contains(QStringLiteral("12 rows exported")));
  vxtest::Do(p, QStringLiteral("click btnRight"));
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().count("\r\n"), 12);

  // Closing through its menu: the main window releases it.
  vxtest::Do(p, QStringLiteral("viewer act Fensterschlieen1"));
  v = ViewerWhen(p, [](const QString& l) { return Field(l, QStringLiteral("exists")) == QLatin1String("0"); });
  EXPECT_EQ(Field(v, QStringLiteral("exists")), QStringLiteral("0")) << v.toStdString();

  p.Send(QStringLiteral("close"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 15000).isNull());
  p.Send(QStringLiteral("click btnRight"));
  EXPECT_EQ(p.WaitFor(QStringLiteral("VEXLO_CLOSED "), 15000), QStringLiteral("1"));
}

TEST(ProgramViewer, ShowsTheRunningRecordingAsGraph) {
  vxtest::Venue venue;
  ASSERT_TRUE(venue.Up());
  Program p(venue.Env());
  ASSERT_TRUE(vxtest::Ready(p));
  const QString file = vxtest::StartFromMenu(p);
  ASSERT_FALSE(file.isEmpty());
  QThread::msleep(3000);

  // While measuring, the viewer shows a copy of the running recording, as the graph.
  p.Send(QStringLiteral("menu aShowProt"));
  const QString loaded = p.WaitFor(QStringLiteral("VEXLO_VIEWER_LOADED "), 15000);
  EXPECT_TRUE(loaded.endsWith(QStringLiteral("running"))) << p.Lines().join('\n').toStdString();
  QString v = ViewerWhen(p, [](const QString& l) { return Field(l, QStringLiteral("shown")) == QLatin1String("1"); });
  EXPECT_EQ(Field(v, QStringLiteral("mode")), QStringLiteral("1")) << v.toStdString();
  if (loaded.startsWith(QLatin1Char('1'))) {
    EXPECT_GT(Field(v, QStringLiteral("records")).toInt(), 0);
  }
  // The load, export and print commands are not offered while measuring.
  p.Send(QStringLiteral("viewer act aCSVEinzelwerte"));
  EXPECT_TRUE(
      p.WaitFor(QStringLiteral("VEXLO_ERR viewer act aCSVEinzelwerte"), 5000).contains(QStringLiteral("unreachable")));
  Shot(p, QStringLiteral("program_viewer_running.png"));

  // The window's close button is a close request too.
  vxtest::Do(p, QStringLiteral("key TProtokoll Escape"));
  v = ViewerWhen(p, [](const QString& l) { return Field(l, QStringLiteral("exists")) == QLatin1String("0"); });
  EXPECT_EQ(Field(v, QStringLiteral("exists")), QStringLiteral("0")) << v.toStdString();
}
