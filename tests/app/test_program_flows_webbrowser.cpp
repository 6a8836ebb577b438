// The running program's web page in a real browser, inside a network namespace of the test's own:
// while the program measures a steady sine, chromium-headless-shell loads the page from the
// program's server on 127.0.0.1 and its eight value fields show the texts the window published;
// curl, as a browser would, gets the page by another spelling of its name, is refused a path that
// climbs out of the folder and, with the session's cookie, gets the status block by POST. The page
// is drawn at phone and desktop size in both schemes to the screenshot folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include "support/LoopbackTcp.h"
#include "support/NetNamespace.h"
#include "support/PipeSine.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

using vxtest::Program;

const QString kWebScripts = QStringLiteral(VEXLO_SOURCE_DIR "/tests/net/web");

// The eight "value;unit" texts the window published at its last paint, as a page shows them:
// value and unit without surrounding blanks, an empty field as "---" (the commands' "nothing").
QStringList PublishedTexts(Program& p) {
  p.Send(QStringLiteral("texts"));
  QStringList texts;
  for (int i = 0; i < 8; ++i) {
    const QString t = p.WaitFor(QStringLiteral("VEXLO_TEXT %1 ").arg(i), 5000).section(QLatin1Char('\t'), 1, 1);
    texts << (t.isEmpty() ? QStringLiteral("---;")
                          : t.section(QLatin1Char(';'), 0, 0).trimmed() + QLatin1Char(';') +
                                t.section(QLatin1Char(';'), 1).trimmed());
  }
  return texts;
}

// Runs a process to its end (at most ms) while noting every published text of each field.
bool RunWhileNoting(Program& p, QProcess& proc, int ms, QVector<QSet<QString>>& seen) {
  QElapsedTimer t;
  t.start();
  while (proc.state() != QProcess::NotRunning && t.elapsed() < ms) {
    const QStringList texts = PublishedTexts(p);
    for (int i = 0; i < 8 && i < texts.size(); ++i) seen[i].insert(texts[i]);
    proc.waitForFinished(100);
  }
  return proc.state() == QProcess::NotRunning;
}

struct Curl {
  int exitCode = -1;
  QString status;  // the status line
  QByteArray body;
};

// One request by curl with the cookie jar; extra arguments before the address.
Curl Request(const QString& jar, const QStringList& extra, const QString& url) {
  QProcess c;
  QStringList args{QStringLiteral("-sS"), QStringLiteral("--max-time"),
                   QStringLiteral("20"),  QStringLiteral("-i"),
                   QStringLiteral("-c"),  jar,
                   QStringLiteral("-b"),  jar};
  c.start(QStringLiteral("curl"), args + extra + QStringList{url});
  Curl r;
  if (!c.waitForFinished(30000)) return r;
  r.exitCode = c.exitCode();
  const QByteArray all = c.readAllStandardOutput();
  r.status = QString::fromLatin1(all.left(all.indexOf('\r')));
  const int at = all.indexOf("\r\n\r\n");
  r.body = at >= 0 ? all.mid(at + 4) : QByteArray();
  return r;
}

TEST(ProgramWebBrowser, PageShowsTheWindowsTextsAndAnswersAsABrowserAsks) {
  ASSERT_TRUE(vx::test::EnterOwnNetNamespace());
  const int port = vx::test::FreeTcpPort();
  vxtest::Venue venue(QStringLiteral("vx_pipe"));
  ASSERT_TRUE(venue.Up());
  vxtest::PipeSine sine(venue.room.Fifo(), 0.5);
  ASSERT_TRUE(sine.ok());
  Program p(vxtest::WebUserEnv(venue.home, venue.Env(), port));
  ASSERT_TRUE(vxtest::Ready(p, 60000));

  // The measurement runs: a field shows a level.
  const QStringList first = vxtest::PollUntil(
      [&] { return PublishedTexts(p); },
      [](const QStringList& t) { return t.size() == 8 && t.count(QStringLiteral("---;")) < 8; }, 30000);
  ASSERT_LT(first.count(QStringLiteral("---;")), 8) << first.join('|').toStdString();

  // The browser's DOM, with the window's texts noted all the while it loads.
  QTemporaryDir dir;
  QVector<QSet<QString>> seen(8);
  QProcess browser;
  browser.setProcessChannelMode(QProcess::ForwardedChannels);
  browser.start(QStringLiteral("bash"), {kWebScripts + QStringLiteral("/browser_page.sh"), QString::number(port),
                                         dir.path(), QStringLiteral("web"), QStringLiteral("dom")});
  ASSERT_TRUE(RunWhileNoting(p, browser, 180000, seen)) << "the browser did not end";
  ASSERT_EQ(browser.exitCode(), 0);
  QProcess dom;
  dom.start(QStringLiteral("python3"), {kWebScripts + QStringLiteral("/check_page_dom.py"),
                                        dir.filePath(QStringLiteral("web_dom.html")), QStringLiteral("print")});
  ASSERT_TRUE(dom.waitForFinished(30000));
  const QStringList shown = QString::fromUtf8(dom.readAllStandardOutput()).split(QLatin1Char('\n'));
  ASSERT_GE(shown.size(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(seen[i].contains(shown[i]))
        << "field " << i << " shows \"" << shown[i].toStdString()
        << "\"; the window published: " << QStringList(seen[i].values()).join(QStringLiteral(" | ")).toStdString();
  }
  // A field shows a level: the page is not merely empty.
  EXPECT_LT(shown.mid(0, 8).count(QStringLiteral("---;")), 8);

  // curl as a browser: the page first (which gives the cookie), another spelling of its name, a
  // path out of the folder, then a command by POST with the cookie.
  const QString jar = dir.filePath(QStringLiteral("jar"));
  const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
  Curl r = Request(jar, {}, base + QStringLiteral("/"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.status.startsWith(QStringLiteral("HTTP/1.1 200"))) << r.status.toStdString();
  const QByteArray index = r.body;
  r = Request(jar, {}, base + QStringLiteral("/INDEX.HTML"));
  EXPECT_TRUE(r.status.startsWith(QStringLiteral("HTTP/1.1 200"))) << r.status.toStdString();
  EXPECT_EQ(r.body, index);
  for (const QString& path : {QStringLiteral("/../index.html"), QStringLiteral("/js/../../etc/passwd"),
                              QStringLiteral("/%2e%2e/index.html"), QStringLiteral("/..%2findex.html")}) {
    r = Request(jar, {QStringLiteral("--path-as-is")}, base + path);
    EXPECT_EQ(r.exitCode, 0) << path.toStdString();
    EXPECT_TRUE(r.status.startsWith(QStringLiteral("HTTP/1.1 404")))
        << path.toStdString() << ": " << r.status.toStdString();
    EXPECT_FALSE(r.body.contains("root:")) << path.toStdString();
  }
  r = Request(jar,
              {QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-H"), QStringLiteral("Origin: ") + base},
              base + QStringLiteral("/GETSTATUS"));
  EXPECT_TRUE(r.status.startsWith(QStringLiteral("HTTP/1.1 200"))) << r.status.toStdString() << r.body.toStdString();
  const QString status = QString::fromUtf8(r.body);
  const QString len = status.section(QLatin1Char(';'), 0, 0);
  EXPECT_EQ(len.toInt(), status.size() - len.size() - 1) << status.toStdString();
  EXPECT_EQ(status.mid(len.size() + 1).split(QLatin1Char(';')).size(), 27) << status.toStdString();
  // Without the cookie the command is refused.
  r = Request(dir.filePath(QStringLiteral("nojar")), {QStringLiteral("-X"), QStringLiteral("POST")},
              base + QStringLiteral("/GETSTATUS"));
  EXPECT_TRUE(r.status.startsWith(QStringLiteral("HTTP/1.1 403"))) << r.status.toStdString();

  // The page drawn at phone and desktop size in both schemes.
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  QProcess shots;
  shots.setProcessChannelMode(QProcess::ForwardedChannels);
  shots.start(QStringLiteral("bash"), {kWebScripts + QStringLiteral("/program_page_check.sh"), QString::number(port),
                                       QStringLiteral(VEXLO_SCREENSHOT_DIR)});
  ASSERT_TRUE(shots.waitForFinished(600000));
  EXPECT_EQ(shots.exitCode(), 0);
  for (const char* name : {"day_390x844", "day_1280x800", "night_390x844", "night_1280x800"})
    EXPECT_GT(QFile(QStringLiteral(VEXLO_SCREENSHOT_DIR "/web_program_%1.png").arg(QLatin1String(name))).size(), 1000)
        << name;

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
  EXPECT_EQ(p.ExitCode(), 0);
}

}  // namespace
