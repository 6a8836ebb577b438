// The running program's web server, inside a network namespace of the test's own where only lo
// exists: with 127.0.0.1 enabled in the stored settings it listens from the start on the stored
// port, curl gets its answers with the session cookie (a status line also for an unknown path of
// 8,100 characters, whose request curl leaves unended), the session shows in the server lines
// (code 53) and in the server information that a click on the strip's address opens. A port
// another program holds is reported with that port and switches the addresses off. HTTPS that
// cannot be in force is explained once and the server speaks plain HTTP. Clients that never end
// their requests, fifty from one address and fifty from ten others, and clients that pipeline
// requests for the style sheet and never read the replies (thirty from one address, six from each
// of ten), leave room for curl and for a browser loading the page. Several browsers behind one
// address load the page at once and every one of them polls.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <functional>
#include <utility>

#include "platform/uRegistry.h"
#include "support/LoopbackTcp.h"
#include "support/NetNamespace.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"
#include "support/SlowClients.h"
#include "support/SlowReaders.h"

namespace {

using vxtest::Program;
using vxtest::UserHome;
using vxtest::XServer;

// A user with 127.0.0.1 enabled for the web server on `port`, in loopback-only mode.
QProcessEnvironment WebUserEnv(const UserHome& home, const XServer& x, int port) {
  return vxtest::WebUserEnv(home, home.Env(x.Display(), QStringLiteral("C"), QString()), port);
}

// The program with 127.0.0.1 enabled on a free port, under an X server of its own; Ready()
// answers the calibration notice and waits until the program runs. Made inside the test's
// network namespace.
struct ServingProgram {
  int port = vx::test::FreeTcpPort();
  XServer x;
  UserHome home;
  Program p{WebUserEnv(home, x, port)};
  ::testing::AssertionResult Ready() {
    if (x.Display().isEmpty()) return ::testing::AssertionFailure() << "Xvfb did not start";
    if (!vxtest::AnswerCalibrationNotice(p) || p.WaitFor(QStringLiteral("VEXLO_READY"), 30000).isNull())
      return ::testing::AssertionFailure() << p.Lines().join('\n').toStdString();
    return ::testing::AssertionSuccess();
  }
};

// The "web" answer's fields.
QMap<QString, QString> Web(Program& p) {
  p.Send(QStringLiteral("web"));
  const QString line = p.WaitFor(QStringLiteral("VEXLO_WEB "), 5000);
  QMap<QString, QString> f;
  // "lines=" comes last and may hold blanks.
  const int lines = line.indexOf(QStringLiteral(" lines="));
  for (const QString& kv : line.left(lines).split(QLatin1Char(' '), Qt::SkipEmptyParts))
    f.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
  f.insert(QStringLiteral("lines"), lines >= 0 ? line.mid(lines + 7) : QString());
  return f;
}

// Answers the start-up's messages with their button; returns the texts seen.
QStringList AnswerMessages(Program& p, int count) {
  QStringList texts;
  for (int i = 0; i < count; ++i) {
    if (p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 60000).isNull()) break;
    texts << vxtest::FrontDialog(p);
    p.Send(QStringLiteral("click btnRight"));
  }
  return texts;
}

TEST(ProgramWeb, ServesOnTheEnabledLoopbackAddressFromTheStart) {
  ASSERT_TRUE(vx::test::EnterOwnNetNamespace());
  ServingProgram s;
  ASSERT_TRUE(s.Ready());
  Program& p = s.p;
  const int port = s.port;

  QMap<QString, QString> w = Web(p);
  EXPECT_EQ(w.value(QStringLiteral("running")), QStringLiteral("1"));
  EXPECT_EQ(w.value(QStringLiteral("tls")), QStringLiteral("0"));
  EXPECT_EQ(w.value(QStringLiteral("strip")), QStringLiteral("http://127.0.0.1:%1").arg(port));
  EXPECT_EQ(w.value(QStringLiteral("lines")), QStringLiteral("My IP - Address:|127.0.0.1:%1|").arg(port));
  // The strip shows the address with its port whole (a picture to look at).
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  p.Send(QStringLiteral("shot " VEXLO_SCREENSHOT_DIR "/program_web_strip.png"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SHOT "), 5000).isNull());

  QTemporaryDir dir;
  const QString headers = dir.filePath(QStringLiteral("h")), jar = dir.filePath(QStringLiteral("jar"));
  QProcess curl;
  curl.start(QStringLiteral("curl"),
             {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("10"), QStringLiteral("-D"), headers,
              QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-c"), jar, QStringLiteral("-b"), jar,
              QStringLiteral("http://127.0.0.1:%1/").arg(port)});
  ASSERT_TRUE(curl.waitForFinished(15000));
  EXPECT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
  QFile h(headers);
  ASSERT_TRUE(h.open(QIODevice::ReadOnly));
  const QString answer = QString::fromLatin1(h.readAll());
  EXPECT_TRUE(answer.startsWith(QStringLiteral("HTTP/1.1 "))) << answer.toStdString();
  EXPECT_TRUE(answer.contains(QStringLiteral("Server: Vexlo 2026\r\n"))) << answer.toStdString();
  EXPECT_TRUE(answer.contains(QStringLiteral("X-Content-Type-Options: nosniff\r\n")));
  EXPECT_TRUE(answer.contains(
      QRegularExpression(QStringLiteral("Set-Cookie: VEXLO=[0-9a-f]{32}; Path=/; HttpOnly; SameSite=Strict\r\n"))))
      << answer.toStdString();

  // The session reaches the server lines through code 53.
  QElapsedTimer t;
  t.start();
  do {
    w = Web(p);
    if (w.value(QStringLiteral("lines")).contains(QStringLiteral("Clients currently connected:"))) break;
    QThread::msleep(100);
  } while (t.elapsed() < 5000);
  EXPECT_TRUE(w.value(QStringLiteral("lines")).contains(QStringLiteral("|Clients currently connected: |127.0.0.1 (")))
      << w.value(QStringLiteral("lines")).toStdString();

  // Unknown paths, short and long, with the session's cookie in the jar: each gets its status line at once (curl
  // leaves the cookie out of the long request and never ends its head).
  for (const auto& [length, code] : {std::pair{100, "404"}, std::pair{8100, "414"}}) {
    QProcess c;
    c.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("3"),
                                     QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                                     QStringLiteral("%{http_code}"), QStringLiteral("-c"), jar, QStringLiteral("-b"), jar,
                                     QStringLiteral("http://127.0.0.1:%1/").arg(port) + QString(length - 1, u'x')});
    ASSERT_TRUE(c.waitForFinished(10000));
    EXPECT_EQ(QString::fromLatin1(c.readAllStandardOutput()), QLatin1String(code))
        << "a path of " << length << ": " << c.readAllStandardError().toStdString();
  }

  // A click on the strip's address shows the server information in the zoom window.
  const QStringList area = w.value(QStringLiteral("area")).split(QLatin1Char(','));
  ASSERT_EQ(area.size(), 4);
  const QString at =
      QStringLiteral("%1 %2").arg(area[0].toInt() + area[2].toInt() / 2).arg(area[1].toInt() + area[3].toInt() / 2);
  for (const QString& m : {QStringLiteral("mouse down "), QStringLiteral("mouse up ")}) {
    p.Send(m + at);
    EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OK ") + m + at, 5000).isNull());
  }
  p.Send(QStringLiteral("window"));
  const QString win = p.WaitFor(QStringLiteral("VEXLO_WINDOW "), 5000);
  EXPECT_TRUE(win.contains(QStringLiteral("zoom=shown zoomid=2 zoomtitle=Web_-_Server_Information")))
      << win.toStdString();
  EXPECT_TRUE(win.contains(QStringLiteral("zoomlines=5")))
      << "header, address, empty line, clients header, client: " << win.toStdString();

  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  const QString shot = QStringLiteral(VEXLO_SCREENSHOT_DIR "/program_web_server_info.png");
  p.Send(QStringLiteral("zoomshot ") + shot);
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SHOT "), 5000).isNull());

  p.Signal(SIGTERM);
  ASSERT_TRUE(p.Ended(15000));
  EXPECT_EQ(p.ExitCode(), 0);
  // The port is free again: the program's end stopped the server.
  const int fd = vx::test::ConnectLoopback(port);
  EXPECT_LT(fd, 0);
  if (fd >= 0) ::close(fd);
}

TEST(ProgramWeb, TakenPortIsNamedAndSwitchesTheAddressesOff) {
  ASSERT_TRUE(vx::test::EnterOwnNetNamespace());
  const int port = vx::test::FreeTcpPort();
  const int holder = vx::test::HoldTcpPort(port);
  ASSERT_GE(holder, 0);
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  UserHome home;
  Program p(WebUserEnv(home, x, port));
  // The start failure and the calibration notice, in whichever order they come.
  const QStringList texts = AnswerMessages(p, 2);
  const QString failure = texts.filter(QStringLiteral("Failed to start the web-server")).value(0);
  EXPECT_TRUE(failure.contains(QStringLiteral("on port %1").arg(port))) << texts.join('\n').toStdString();
  EXPECT_TRUE(failure.contains(QStringLiteral("Port %1 on 127.0.0.1 is in use by another program.").arg(port)))
      << failure.toStdString();
  ASSERT_TRUE(vxtest::Ready(p));
  const QMap<QString, QString> w = Web(p);
  EXPECT_EQ(w.value(QStringLiteral("running")), QStringLiteral("0"));
  EXPECT_TRUE(w.value(QStringLiteral("lines")).startsWith(QStringLiteral("WEB - SERVER DISABLED")))
      << w.value(QStringLiteral("lines")).toStdString();
  p.Signal(SIGTERM);
  ASSERT_TRUE(p.Ended(15000));
  EXPECT_EQ(p.ExitCode(), 0);
  ::close(holder);
  // The stored choice records the failure.
  EXPECT_EQ(home.ReadInt(QStringLiteral("UseIps")), 0);
  EXPECT_EQ(home.ReadString(QStringLiteral("UseIpList")), QString());
}

// Hostile clients that `start` sets going on the program's port (returning once they hold their
// places) leave room: 25 new curl requests are all answered and a new browser loads the page with
// its scripts. `stop` ends them before the program ends.
void HostileClientsLeaveRoomForCurlAndTheBrowser(const std::function<void(int)>& start,
                                                 const std::function<void()>& stop) {
  ServingProgram s;
  ASSERT_TRUE(s.Ready());
  Program& p = s.p;
  const int port = s.port;
  ASSERT_EQ(Web(p).value(QStringLiteral("running")), QStringLiteral("1"));
  start(port);

  QTemporaryDir dir;
  int ok = 0;
  QString failures;
  for (int i = 0; i < 25; ++i) {
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("10"), QStringLiteral("-o"),
                QStringLiteral("/dev/null"), QStringLiteral("-w"), QStringLiteral("%{http_code}"),
                QStringLiteral("http://127.0.0.1:%1/index.html").arg(port)});
    curl.waitForFinished(15000);
    const QString code = QString::fromLatin1(curl.readAllStandardOutput());
    if (curl.exitCode() == 0 && code == QStringLiteral("200"))
      ++ok;
    else
      failures += code + QLatin1Char(' ') + QString::fromLocal8Bit(curl.readAllStandardError()) + QLatin1Char('\n');
  }
  EXPECT_EQ(ok, 25) << failures.toStdString();

  // A new browser loads the page, and its scripts, loaded from the server too, build the value fields.
  QProcess browser;
  browser.setProcessChannelMode(QProcess::ForwardedChannels);
  browser.start(QStringLiteral("bash"),
                {QStringLiteral(VEXLO_SOURCE_DIR "/tests/net/web/browser_page.sh"), QString::number(port), dir.path(),
                 QStringLiteral("web"), QStringLiteral("dom")});
  ASSERT_TRUE(browser.waitForFinished(120000)) << "the browser did not end";
  EXPECT_EQ(browser.exitCode(), 0);
  QFile domFile(dir.filePath(QStringLiteral("web_dom.html")));
  ASSERT_TRUE(domFile.open(QIODevice::ReadOnly));
  const QByteArray page = domFile.readAll();
  EXPECT_FALSE(page.contains("ERR_")) << "the browser's error page";
  EXPECT_TRUE(page.contains("id=\"felder\"")) << page.left(400).toStdString();
  EXPECT_TRUE(page.contains("id=\"wert7\"")) << page.left(400).toStdString();

  stop();
  p.Signal(SIGTERM);
  ASSERT_TRUE(p.Ended(15000));
  EXPECT_EQ(p.ExitCode(), 0);
}

TEST(ProgramWeb, StalledRequestsLeaveRoomForCurlAndTheBrowser) {
  ASSERT_TRUE(vx::test::EnterOwnNetNamespace());
  // Fifty from 127.0.1.1 and five from each of 127.0.2.1 .. 127.0.2.10, a header line every 3 s.
  vx::test::SlowClients slow;
  HostileClientsLeaveRoomForCurlAndTheBrowser(
      [&](int port) {
        std::vector<std::uint32_t> ten;
        for (std::uint32_t i = 1; i <= 10; ++i) ten.push_back(0x7F000200u + i);
        slow.Start(port, {0x7F000101u}, 50);
        slow.Start(port, ten, 5);
        for (int i = 0; i < 300 && slow.Cut() < 60; ++i) QThread::msleep(20);
        EXPECT_GE(slow.Cut(), 60) << "the server closes stalled connections";
      },
      [&] { slow.Stop(); });
}

TEST(ProgramWeb, ClientsThatNeverReadLeaveRoomForCurlAndTheBrowser) {
  ASSERT_TRUE(vx::test::EnterOwnNetNamespace());
  // Thirty from 127.0.0.2, each pipelining a thousand requests for the style sheet.
  vx::test::SlowReaders readers;
  HostileClientsLeaveRoomForCurlAndTheBrowser(
      [&](int port) {
        readers.Start(port, 0x7F000002u, 30, false, "/vxStyle.css");
        // Until the replies fill what the system takes and the first connections that read nothing
        // are closed: cut off when stalled, or sooner, giving way to the address's next one.
        for (int i = 0; i < 500 && readers.Cut() + readers.Refused() < 6; ++i) QThread::msleep(20);
        EXPECT_GE(readers.Cut() + readers.Refused(), 6) << "the server closes clients that read nothing";
      },
      [&] { readers.Stop(); });
}

TEST(ProgramWeb, ClientsThatNeverReadFromTenAddressesLeaveRoomForCurlAndTheBrowser) {
  ASSERT_TRUE(vx::test::EnterOwnNetNamespace());
  // Six from each of 127.0.3.1 .. 127.0.3.10, each pipelining a thousand requests for the style
  // sheet: none of them takes one of the ten session places the new browser needs.
  vx::test::SlowReaders readers;
  HostileClientsLeaveRoomForCurlAndTheBrowser(
      [&](int port) {
        for (std::uint32_t a = 1; a <= 10; ++a) readers.Start(port, 0x7F000300u + a, 6, false, "/vxStyle.css");
        for (int i = 0; i < 500 && readers.Cut() < 6; ++i) QThread::msleep(20);
        EXPECT_GE(readers.Cut(), 6) << "the server cuts off clients that read nothing";
      },
      [&] { readers.Stop(); });
}

// Several browsers behind one address (two and then three browser contexts of one Chromium, each
// with its own cookies and up to six connections) load the page at once: no request of theirs
// fails, every page builds its value fields and polls the status.
TEST(ProgramWeb, BrowsersBehindOneAddressLoadThePageAndPoll) {
  ASSERT_TRUE(vx::test::EnterOwnNetNamespace());
  ServingProgram s;
  ASSERT_TRUE(s.Ready());
  Program& p = s.p;
  ASSERT_EQ(Web(p).value(QStringLiteral("running")), QStringLiteral("1"));
  for (const int browsers : {2, 3}) {
    QProcess drive;
    drive.setProcessChannelMode(QProcess::MergedChannels);
    // Ten seconds of four polls each: at least twenty of them.
    drive.start(QStringLiteral("python3"),
                {QStringLiteral(VEXLO_SOURCE_DIR "/tests/net/web/cdp_contexts.py"), QString::number(s.port),
                 QString::number(browsers), QStringLiteral("10"), QStringLiteral("20")});
    ASSERT_TRUE(drive.waitForFinished(120000)) << "the browser did not end";
    const QString out = QString::fromLocal8Bit(drive.readAll());
    EXPECT_EQ(drive.exitCode(), 0) << browsers << " browsers:\n" << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("PAGE ")), browsers) << out.toStdString();
  }
  p.Signal(SIGTERM);
  ASSERT_TRUE(p.Ended(15000));
  EXPECT_EQ(p.ExitCode(), 0);
}

// Twelve browsers from twelve addresses (a Chromium context each, through a relay from 127.0.0.2
// .. 127.0.0.13) open the page at the same moment, in several rounds: each ends with the whole page
// polling the status, or with the refusal page and nothing else refused; at most ten poll.
TEST(ProgramWeb, TwelveBrowsersAtOnceGetTheWholePageOrTheRefusal) {
  ASSERT_TRUE(vx::test::EnterOwnNetNamespace());
  ServingProgram s;
  ASSERT_TRUE(s.Ready());
  Program& p = s.p;
  ASSERT_EQ(Web(p).value(QStringLiteral("running")), QStringLiteral("1"));
  QProcess drive;
  drive.setProcessChannelMode(QProcess::MergedChannels);
  // Eight seconds each round: a whole page polls (a page whose scripts were refused never does; how
  // often it polls depends on how busy the machine is).
  drive.start(QStringLiteral("python3"),
              {QStringLiteral(VEXLO_SOURCE_DIR "/tests/net/web/cdp_contexts.py"), QString::number(s.port),
               QStringLiteral("12"), QStringLiteral("8"), QStringLiteral("1"), QStringLiteral("--own-addresses"),
               QStringLiteral("--most-pages"), QStringLiteral("10"), QStringLiteral("--rounds"), QStringLiteral("6")});
  ASSERT_TRUE(drive.waitForFinished(300000)) << "the browser did not end";
  const QString out = QString::fromLocal8Bit(drive.readAll());
  EXPECT_EQ(drive.exitCode(), 0) << out.toStdString();
  EXPECT_EQ(out.count(QStringLiteral("PAGE ")), 12 * 6) << out.toStdString();
  std::printf("%s\n", out.toUtf8().constData());
  p.Signal(SIGTERM);
  ASSERT_TRUE(p.Ended(15000));
  EXPECT_EQ(p.ExitCode(), 0);
}

// HTTPS chosen but its certificate file missing: the program says once why the server speaks plain
// HTTP, serves plain HTTP, and keeps the user's choice stored for when the file is there again.
TEST(ProgramWeb, ChosenTlsWithoutItsCertificateSaysWhyAndKeepsTheChoice) {
  ASSERT_TRUE(vx::test::EnterOwnNetNamespace());
  const int port = vx::test::FreeTcpPort();
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  UserHome home;
  const QProcessEnvironment env = WebUserEnv(home, x, port);
  home.Write([&](vx::TRegistry& r) {
    r.WriteBool(QStringLiteral("UseSSL"), true);
    r.WriteString(QStringLiteral("Certfile"), QStringLiteral("/nonexistent/vexlo.pfx"));
  });
  Program p(env);
  // The reason and the calibration notice, in whichever order they come.
  const QStringList texts = AnswerMessages(p, 2);
  const QString why = texts.filter(QStringLiteral("does not use HTTPS")).value(0);
  EXPECT_FALSE(why.isEmpty()) << texts.join('\n').toStdString();
  ASSERT_TRUE(vxtest::Ready(p));
  const QMap<QString, QString> w = Web(p);
  EXPECT_EQ(w.value(QStringLiteral("running")), QStringLiteral("1"));
  EXPECT_EQ(w.value(QStringLiteral("tls")), QStringLiteral("0"));
  EXPECT_EQ(w.value(QStringLiteral("strip")), QStringLiteral("http://127.0.0.1:%1").arg(port));
  p.Signal(SIGTERM);
  ASSERT_TRUE(p.Ended(15000));
  EXPECT_EQ(p.ExitCode(), 0);
  EXPECT_TRUE(home.ReadBool(QStringLiteral("UseSSL"), false));
  EXPECT_EQ(home.ReadString(QStringLiteral("Certfile")), QStringLiteral("/nonexistent/vexlo.pfx"));
}

}  // namespace
