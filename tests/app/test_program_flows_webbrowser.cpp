// The running program's web page in a real browser, inside a network namespace of the test's own:
// while the program measures a steady sine, chromium-headless-shell loads the page from the
// program's server on 127.0.0.1 and its eight value fields show texts the window published to the
// web (the program writes each as it publishes it, so none is missed however fast they change);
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

// A "value;unit" text as a page shows it: value and unit without surrounding blanks, an empty
// field as "---;" (the commands' "nothing").
QString AsPageShows(const QString& t) {
  return t.isEmpty() ? QStringLiteral("---;")
                     : t.section(QLatin1Char(';'), 0, 0).trimmed() + QLatin1Char(';') +
                           t.section(QLatin1Char(';'), 1).trimmed();
}

// The eight "value;unit" texts the window published at its last paint, as a page shows them.
QStringList PublishedTexts(Program& p) {
  p.Send(QStringLiteral("texts"));
  QStringList texts;
  for (int i = 0; i < 8; ++i)
    texts << AsPageShows(p.WaitFor(QStringLiteral("VEXLO_TEXT %1 ").arg(i), 5000).section(QLatin1Char('\t'), 1, 1));
  return texts;
}

// One text of a "VEXLO_WEBTEXTS" line with its escapes (\\, \t, \n, \r) undone.
QString Unescaped(const QString& t) {
  QString out;
  for (qsizetype i = 0; i < t.size(); ++i) {
    if (t[i] != QLatin1Char('\\') || i + 1 == t.size()) {
      out += t[i];
      continue;
    }
    const QChar c = t[++i];
    out += c == QLatin1Char('t')   ? QChar(u'\t')
           : c == QLatin1Char('n') ? QChar(u'\n')
           : c == QLatin1Char('r') ? QChar(u'\r')
                                   : c;
  }
  return out;
}

// Every text of each field that the program published to the web pages since "webtexts", as a
// page shows it: the program writes each snapshot's texts before the pages can read them.
QVector<QSet<QString>> WebTexts(const QStringList& lines) {
  QVector<QSet<QString>> texts(8);
  const QString tag = QStringLiteral("VEXLO_WEBTEXTS");
  for (const QString& line : lines) {
    if (!line.startsWith(tag)) continue;
    // The line is trimmed as it is read: a last empty field has lost its tab.
    const QStringList fields = line.mid(tag.size() + 1).split(QLatin1Char('\t'));
    for (int i = 0; i < 8; ++i) texts[i].insert(AsPageShows(Unescaped(fields.value(i).trimmed())));
  }
  return texts;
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

  // The browser's DOM. The program writes the value texts of every snapshot the pages read, the
  // one in force first, before the pages can read it; the test reads them while the browser loads
  // (so that the program's writes never wait) and, once it has ended, up to a later answer.
  ASSERT_FALSE(p.Ask(QStringLiteral("webtexts"), QStringLiteral("VEXLO_OK webtexts")).isNull());
  QTemporaryDir dir;
  QProcess browser;
  browser.setProcessChannelMode(QProcess::ForwardedChannels);
  browser.start(QStringLiteral("bash"), {kWebScripts + QStringLiteral("/browser_page.sh"), QString::number(port),
                                         dir.path(), QStringLiteral("web"), QStringLiteral("dom")});
  QElapsedTimer loading;
  loading.start();
  while (!browser.waitForFinished(50) && browser.state() != QProcess::NotRunning && loading.elapsed() < 180000)
    p.ReadFor(50);
  ASSERT_EQ(browser.state(), QProcess::NotRunning) << "the browser did not end";
  ASSERT_FALSE(p.Ask(QStringLiteral("webtexts"), QStringLiteral("VEXLO_OK webtexts")).isNull());
  const QVector<QSet<QString>> published = WebTexts(p.Lines());
  ASSERT_EQ(browser.exitCode(), 0);
  QProcess dom;
  dom.start(QStringLiteral("python3"), {kWebScripts + QStringLiteral("/check_page_dom.py"),
                                        dir.filePath(QStringLiteral("web_dom.html")), QStringLiteral("print")});
  ASSERT_TRUE(dom.waitForFinished(30000));
  const QStringList shown = QString::fromUtf8(dom.readAllStandardOutput()).split(QLatin1Char('\n'));
  ASSERT_GE(shown.size(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(published[i].contains(shown[i]))
        << "field " << i << " shows \"" << shown[i].toStdString() << "\"; the window published to the web: "
        << QStringList(published[i].values()).join(QStringLiteral(" | ")).toStdString();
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
