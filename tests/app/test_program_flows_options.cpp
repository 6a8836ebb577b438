// The options dialog in the running program: the menu item opens it on the last confirmed page
// with the logo shown, Apply takes a new top display, the logo option and the port into the
// settings store at once and the top display shows the new value; Cancel changes nothing; a
// click on the address strip opens the communication page.
#include <gtest/gtest.h>

#include <QDir>
#include <QThread>

#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

using vxtest::Do;
using vxtest::Field;
using vxtest::Program;

QString Options(Program& p) { return p.Ask(QStringLiteral("options"), QStringLiteral("VEXLO_OPTIONVALUES ")); }

// The top display's text as the window last painted it.
QString TopText(Program& p) {
  p.Send(QStringLiteral("texts"));
  const QString line = p.WaitFor(QStringLiteral("VEXLO_TEXT 0 "), 5000);
  p.WaitFor(QStringLiteral("VEXLO_TEXTS "), 5000);
  return line;
}

void OpenFromMenu(Program& p) {
  Do(p, QStringLiteral("menu Optionen1"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OPTIONS shown "), 10000).isNull()) << p.Lines().join('\n').toStdString();
}

}  // namespace

TEST(ProgramOptions, MenuApplyStoresAndShowsCancelKeepsStripOpensCommunication) {
  vxtest::Venue venue;
  ASSERT_TRUE(venue.Up());
  const vxtest::UserHome& home = venue.home;
  QProcessEnvironment env = venue.Env(QStringLiteral("en_GB.UTF-8"));
  env.insert(QStringLiteral("VEXLO_LOOPBACK_ONLY"), QStringLiteral("1"));
  Program p(env);
  ASSERT_TRUE(vxtest::Ready(p));

  const QString idle = Options(p);
  EXPECT_EQ(Field(idle, QStringLiteral("open")), QStringLiteral("0")) << idle.toStdString();
  EXPECT_EQ(Field(idle, QStringLiteral("status")), QStringLiteral("0"));
  const QString topBefore = TopText(p);

  // Apply: the clock on top (item 21), the logo when idle, another port.
  OpenFromMenu(p);
  QString open = Options(p);
  EXPECT_EQ(Field(open, QStringLiteral("open")), QStringLiteral("1")) << open.toStdString();
  EXPECT_EQ(Field(open, QStringLiteral("page")), QStringLiteral("0"));
  EXPECT_EQ(Field(open, QStringLiteral("status")), QStringLiteral("6")) << "the logo while the dialog is open";
  EXPECT_EQ(Field(open, QStringLiteral("oben")), QStringLiteral("2"));
  Do(p, QStringLiteral("options display 0 21"));
  Do(p, QStringLiteral("options logo"));
  Do(p, QStringLiteral("options port 8081"));
  Do(p, QStringLiteral("options page 3"));
  open = Options(p);
  EXPECT_EQ(Field(open, QStringLiteral("oben")), QStringLiteral("201")) << open.toStdString();
  vxtest::Shot(p, QStringLiteral("program-options-visual.png"));
  Do(p, QStringLiteral("options apply"));
  QString after;
  for (int i = 0; i < 50; ++i) {
    after = Options(p);
    if (Field(after, QStringLiteral("open")) == QLatin1String("0")) break;
    QThread::msleep(100);
  }
  EXPECT_EQ(Field(after, QStringLiteral("open")), QStringLiteral("0")) << after.toStdString();
  EXPECT_EQ(Field(after, QStringLiteral("oben")), QStringLiteral("201"));
  EXPECT_EQ(Field(after, QStringLiteral("lastpage")), QStringLiteral("3"));
  EXPECT_EQ(Field(after, QStringLiteral("status")), QStringLiteral("6")) << "idle with the logo";
  // In the store at once, while the program runs.
  EXPECT_EQ(home.ReadInt(QStringLiteral("Oben")), 201);
  EXPECT_TRUE(home.ReadBool(QStringLiteral("bLogoOnStop"), false));
  EXPECT_EQ(home.ReadInt(QStringLiteral("IpPort")), 8081);
  // The top display shows the clock now.
  QString topAfter = topBefore;
  for (int i = 0; i < 50 && topAfter == topBefore; ++i) {
    QThread::msleep(100);
    topAfter = TopText(p);
  }
  EXPECT_NE(topAfter, topBefore) << topAfter.toStdString();

  // Cancel: opens on the last confirmed page; nothing changes.
  OpenFromMenu(p);
  open = Options(p);
  EXPECT_EQ(Field(open, QStringLiteral("page")), QStringLiteral("3")) << open.toStdString();
  Do(p, QStringLiteral("options display 0 2"));
  Do(p, QStringLiteral("options logo"));
  Do(p, QStringLiteral("options cancel"));
  for (int i = 0; i < 50; ++i) {
    after = Options(p);
    if (Field(after, QStringLiteral("open")) == QLatin1String("0")) break;
    QThread::msleep(100);
  }
  EXPECT_EQ(Field(after, QStringLiteral("oben")), QStringLiteral("201")) << after.toStdString();
  EXPECT_EQ(home.ReadInt(QStringLiteral("Oben")), 201);
  EXPECT_TRUE(home.ReadBool(QStringLiteral("bLogoOnStop"), false));

  // The address strip (the web server does not run): the communication page.
  p.Send(QStringLiteral("web"));
  const QString web = p.WaitFor(QStringLiteral("VEXLO_WEB "), 5000);
  const QStringList area = Field(web, QStringLiteral("area")).split(QLatin1Char(','));
  ASSERT_EQ(area.size(), 4) << web.toStdString();
  ASSERT_GT(area[2].toInt(), 1) << "the strip shows the server's name: " << web.toStdString();
  Do(p, QStringLiteral("mouse down %1 %2").arg(area[0].toInt() + 2).arg(area[1].toInt() + area[3].toInt() / 2));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OPTIONS shown "), 10000).isNull()) << p.Lines().join('\n').toStdString();
  open = Options(p);
  EXPECT_EQ(Field(open, QStringLiteral("page")), QStringLiteral("2")) << open.toStdString();
  Do(p, QStringLiteral("options cancel"));
  p.Send(QStringLiteral("close"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 15000).isNull());
  p.Send(QStringLiteral("click btnRight"));
  EXPECT_EQ(p.WaitFor(QStringLiteral("VEXLO_CLOSED"), 15000).trimmed(), QStringLiteral("1"));
  EXPECT_TRUE(p.Ended(30000));
}
