// The web pages' commands in the real program, handled on a thread of their own as a connection
// thread handles them: the status block follows the window's published texts and its activity
// state, the test signal is switched on and off by STARTPINK and STOPPINK while the
// loudest-position search runs (and not otherwise), the value texts are the window's.
#include <gtest/gtest.h>

#include <QStringList>
#include <QThread>

#include <functional>

#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

using vxtest::Program;

QString Web(Program& p, const QString& path) {
  p.Send(QStringLiteral("webcmd ") + path);
  return p.WaitFor(QStringLiteral("VEXLO_WEBCMD "), 5000);
}

// The status block's fields after its length prefix; empty when the prefix is wrong.
QStringList Status(Program& p) {
  const QString r = Web(p, QStringLiteral("/js/GETSTATUS"));
  const QString len = r.section(QLatin1Char(';'), 0, 0);
  const QString body = r.mid(len.size() + 1);
  if (len.toInt() != body.size()) return {};
  return body.split(QLatin1Char(';'));
}

QStringList StatusWhen(Program& p, const std::function<bool(const QStringList&)>& cond) {
  return vxtest::PollUntil([&] { return Status(p); }, [&](const QStringList& s) { return s.size() >= 27 && cond(s); });
}

// "on" of the test signal's state line.
QString PinkOn(Program& p) {
  p.Send(QStringLiteral("pink"));
  return vxtest::Field(p.WaitFor(QStringLiteral("VEXLO_PINK"), 5000), QStringLiteral("on"));
}

QString PinkOnWhen(Program& p, const QString& want) {
  return vxtest::PollUntil([&] { return PinkOn(p); }, [&](const QString& on) { return on == want; });
}

TEST(ProgramWebCommands, StatusAndTestSignalThroughTheCommandInterface) {
  vxtest::Venue venue;
  ASSERT_TRUE(venue.Up());
  const vxtest::UserHome& home = venue.home;
  home.Write([](vx::TRegistry& r) { r.WriteString(QStringLiteral("wasOut"), QStringLiteral("vx_null")); });
  Program p(venue.Env());
  ASSERT_TRUE(vxtest::Ready(p));

  // Idle: the block has its 27 fields; the activity state is not the search.
  QStringList s = StatusWhen(p, [](const QStringList&) { return true; });
  ASSERT_EQ(s.size(), 27) << s.join(';').toStdString();
  EXPECT_NE(s[8], QStringLiteral("1"));
  // Not in the search: STARTPINK does nothing.
  EXPECT_EQ(Web(p, QStringLiteral("/STARTPINK")), QStringLiteral("---"));
  QThread::msleep(300);
  EXPECT_EQ(PinkOn(p), QStringLiteral("0"));

  // The search runs with the output silent (state 1).
  vxtest::Do(p, QStringLiteral("menu lsMic"));
  s = StatusWhen(p, [](const QStringList& f) { return f[8] == QLatin1String("1"); });
  ASSERT_EQ(s.value(8), QStringLiteral("1")) << p.Lines().join('\n').toStdString();

  // The value texts of the web are the window's published ones.
  p.Send(QStringLiteral("texts"));
  QStringList texts;
  for (int i = 0; i < 8; ++i) texts << p.WaitFor(QStringLiteral("VEXLO_TEXT %1 ").arg(i), 5000);
  for (int i = 0; i < 8; ++i) {
    const QString value = texts[i].section(QLatin1Char('\t'), 1, 1);
    if (value.isEmpty()) continue;
    // The levels move between the two requests; the unit after ";" does not.
    EXPECT_EQ(Web(p, QStringLiteral("/GETWERT%1").arg(i)).section(QLatin1Char(';'), 1),
              value.section(QLatin1Char(';'), 1))
        << i;
    const QString label = texts[i].section(QLatin1Char('\t'), 2, 2);
    EXPECT_EQ(Web(p, QStringLiteral("/js/getlabel%1").arg(i)), label.isEmpty() ? QStringLiteral("---") : label) << i;
  }

  // STARTPINK makes the signal audible (state 4); the peak reset is answered and acts in the
  // search; STOPPINK silences it again (state 1).
  EXPECT_EQ(Web(p, QStringLiteral("/STARTPINK")), QStringLiteral("---"));
  EXPECT_EQ(PinkOnWhen(p, QStringLiteral("1")), QStringLiteral("1")) << p.Lines().join('\n').toStdString();
  s = StatusWhen(p, [](const QStringList& f) { return f[8] == QLatin1String("4"); });
  EXPECT_EQ(s.value(8), QStringLiteral("4"));
  EXPECT_EQ(Web(p, QStringLiteral("/PEAKRESET")), QStringLiteral("---"));
  EXPECT_EQ(Web(p, QStringLiteral("/js/STOPPINK")), QStringLiteral("---"));
  EXPECT_EQ(PinkOnWhen(p, QStringLiteral("0")), QStringLiteral("0"));
  s = StatusWhen(p, [](const QStringList& f) { return f[8] == QLatin1String("1"); });
  EXPECT_EQ(s.value(8), QStringLiteral("1"));

  // Commands for wizards that are not open and malformed volumes: "---", nothing changes.
  for (const char* path : {"/KALNEXT", "/KORNEXT", "/ABSVOL-", "/ABSVOL30", "/", "/js/"})
    EXPECT_EQ(Web(p, QString::fromLatin1(path)), QStringLiteral("---")) << path;
  EXPECT_EQ(PinkOn(p), QStringLiteral("0"));

  vxtest::Do(p, QStringLiteral("menu lsMic"));
  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
}

}  // namespace
