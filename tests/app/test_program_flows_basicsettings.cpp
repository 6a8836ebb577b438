// The basic settings in the running program: a new user's first start shows the dialog once
// (test automation applies it as it stands) and reaches the main window; from the menu the
// dialog takes a change, and Apply stores it at once, while the program still runs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

using vxtest::Program;

}  // namespace

TEST(ProgramBasicSettings, FirstStartShowsItOnceAndTheMenuItemStoresAChangeAtOnce) {
  vxtest::Venue venue;
  ASSERT_TRUE(venue.Up());
  const vxtest::UserHome& home = venue.home;
  const QString shots = QStringLiteral(VEXLO_SCREENSHOT_DIR);
  QDir().mkpath(shots);
  {
    Program p(venue.Env(QStringLiteral("en_GB.UTF-8"), shots + QStringLiteral("/program")));
    ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_BASIC_SETTINGS "), 30000).isNull())
        << p.Lines().join('\n').toStdString();
    ASSERT_TRUE(vxtest::Ready(p));
    EXPECT_TRUE(QFileInfo::exists(shots + QStringLiteral("/program-basicsettings.png")));
    // Applied: stored before any shut-down.
    EXPECT_TRUE(home.ReadBool(QStringLiteral("GrundEinstellung"), false));
    EXPECT_FALSE(home.ReadBool(QStringLiteral("forcePW"), true));

    // From the menu: force a password (allowed by default) and a class-1 instrument, and apply.
    p.Send(QStringLiteral("menu DoGrundeinstellung"));
    ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TGrundeinstellung "), 10000).isNull())
        << p.Lines().join('\n').toStdString();
    for (const char* cmd : {"check CheckPwForce 1", "check CheckClass1 1"}) {
      p.Send(QString::fromLatin1(cmd));
      EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OK ") + QString::fromLatin1(cmd), 5000).isNull())
          << cmd << "\n"
          << p.Lines().join('\n').toStdString();
    }
    const QString picture = shots + QStringLiteral("/program-basicsettings-menu.png");
    p.Send(QStringLiteral("shot ") + picture);
    EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SHOT "), 5000).isNull());
    p.Send(QStringLiteral("click pbApply"));
    EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OK click pbApply"), 5000).isNull());
    EXPECT_EQ(vxtest::FrontDialog(p), QStringLiteral("none"));
    EXPECT_TRUE(home.ReadBool(QStringLiteral("forcePW"), false)) << "stored while the program runs";
    EXPECT_EQ(home.ReadInt(QStringLiteral("Precision")), 1);

    // Cancel keeps what is stored.
    p.Send(QStringLiteral("menu DoGrundeinstellung"));
    ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TGrundeinstellung "), 10000).isNull());
    p.Send(QStringLiteral("check CheckPW 0"));
    EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OK check CheckPW 0"), 5000).isNull());
    p.Send(QStringLiteral("click pbCancel"));
    EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OK click pbCancel"), 5000).isNull());
    p.Send(QStringLiteral("close"));
    ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 15000).isNull());
    p.Send(QStringLiteral("click btnRight"));
    EXPECT_EQ(p.WaitFor(QStringLiteral("VEXLO_CLOSED"), 15000).trimmed(), QStringLiteral("1"));
    EXPECT_TRUE(p.Ended(30000));
    EXPECT_TRUE(home.ReadBool(QStringLiteral("forcePW"), false));
    EXPECT_TRUE(home.ReadBool(QStringLiteral("allowPW"), false));
  }
  // The next start shows no dialog.
  {
    Program p(venue.Env(QStringLiteral("en_GB.UTF-8")));
    ASSERT_TRUE(vxtest::Ready(p));
    EXPECT_FALSE(p.Lines().join('\n').contains(QStringLiteral("VEXLO_BASIC_SETTINGS")));
    EXPECT_FALSE(p.Lines().join('\n').contains(QStringLiteral("MODAL_OPEN TGrundeinstellung")));
  }
}
