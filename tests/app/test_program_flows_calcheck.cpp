// The checks of the calibration in the running program: a calibration older than the reminder's
// interval is told at start-up, and a start from the menu with a calibration older than a day
// shows the pre-start check, whose buttons cancel or start the measurement.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcessEnvironment>

#include "data/uDaten.h"
#include "platform/uDateTime.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

using vxtest::Field;
using vxtest::Program;
using vxtest::StateWhen;

// The settings measurement of a user whose calibration is `days` old.
bool WriteCalibratedDaysAgo(const QString& base, double days) {
  vx::TDaten settings;
  settings.SetCalVal(140.0);
  settings.SetCalTime(vx::Now() - days);
  settings.SetKorrArt(0);
  settings.SetDrawInterval(1);
  return settings.SaveToFile(QDir(base).filePath(QStringLiteral("Default.vxm")), QString());
}

// A line the program wrote starting with key (already read or still to come); its rest.
QString SeenOrWait(Program& p, const QString& key, int ms) {
  for (const QString& l : p.Lines())
    if (l.startsWith(key)) return l.mid(key.size()).trimmed();
  return p.WaitFor(key, ms);
}

// Starts from the menu and answers the quiet room's level question with "measure anyway"; the
// pre-start check's "modal" answer.
QString StartUpToTheCheck(Program& p) {
  p.Send(QStringLiteral("menu aMessungStarten"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OK menu"), 5000).isNull()) << p.Lines().join('\n').toStdString();
  const QString first = p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN "), 10000);
  if (first.startsWith(QStringLiteral("TTMessage"))) {
    p.Send(QStringLiteral("click btnLeft"));
    EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TiKal"), 10000).isNull())
        << p.Lines().join('\n').toStdString();
  } else {
    EXPECT_TRUE(first.startsWith(QStringLiteral("TiKal"))) << first.toStdString();
  }
  return vxtest::FrontDialog(p);
}

}  // namespace

TEST(ProgramCalibrationCheck, StaleCalibrationIsRemindedAndTheCheckCancelsOrStarts) {
  vxtest::Venue venue;
  ASSERT_TRUE(venue.Up());
  const vxtest::UserHome& home = venue.home;
  ASSERT_TRUE(WriteCalibratedDaysAgo(home.BasePath(), 40.2));

  Program p(venue.Env());
  ASSERT_TRUE(vxtest::Ready(p));

  // The reminder at start-up: 40 days since the calibration, which is also the last check.
  const QString notice = SeenOrWait(p, QStringLiteral("VEXLO_NOTICE"), 15000);
  ASSERT_FALSE(notice.isNull()) << p.Lines().join('\n').toStdString();
  EXPECT_TRUE(notice.startsWith(QStringLiteral("Reminder | 40 days since last calibration."))) << notice.toStdString();
  EXPECT_TRUE(notice.contains(QStringLiteral("\\r\\n\\r\\n40 days since last verification"))) << notice.toStdString();

  // The check names itself, its badge and the buttons a person can press.
  QString check = StartUpToTheCheck(p);
  EXPECT_TRUE(
      check.startsWith(QStringLiteral("TiKal modal=1 buttons=btnLeft:Cancel_Measurement,"
                                      "btnCentre:Perform_Calibration,btnRight:Start_Measurement warn=1 file=0")))
      << check.toStdString();
  EXPECT_TRUE(check.contains(QStringLiteral("Last calibration performed "))) << check.toStdString();
  EXPECT_TRUE(check.contains(QStringLiteral("LAeq30min (Fixed)"))) << check.toStdString();
  p.Send(QStringLiteral("click btnLeft"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OK click"), 5000).isNull());
  EXPECT_EQ(Field(StateWhen(p, false), QStringLiteral("running")), QStringLiteral("no"));

  // "Start Measurement" measures with the old calibration.
  check = StartUpToTheCheck(p);
  EXPECT_TRUE(check.startsWith(QStringLiteral("TiKal "))) << check.toStdString();
  p.Send(QStringLiteral("click btnRight"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OK click"), 5000).isNull());
  EXPECT_EQ(Field(StateWhen(p, true), QStringLiteral("running")), QStringLiteral("yes"))
      << p.Lines().join('\n').toStdString();

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
}
