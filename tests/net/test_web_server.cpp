// The web server on loopback, driven by curl (one cookie jar per simulated browser), Python's
// zlib and raw sockets: sessions and their cookie, the command rules, the limits, compression,
// TLS on any port and the start failures.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <boost/asio/ssl/context.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/uMainStrings.h"
#include "net/uWebServer.h"
#include "support/LoopbackClient.h"
#include "support/LoopbackTcp.h"
#include "support/NetNamespace.h"
#include "support/SlowClients.h"
#include "support/SlowReaders.h"

namespace {

using vx::TWebReply;
using vx::TWebServer;

class FakeHost : public vx::IWebServerHost {
 public:
  bool WebPostingAllowed() override { return posting.load(); }
  void WebSessionsChanged() override { changes.fetch_add(1); }
  std::string TooManyClientsPage() override {
    return vx::TooManyClientsPageHtml(vx::GetTooManyClientsHtml(0, 10).toStdString());
  }
  TWebReply WebGet(std::string_view target) override {
    if (target == "/throw") throw std::runtime_error("broken");
    if (target.starts_with("/nowhere")) return vx::UncachedReply(404, "Not Found", "text/plain", "Not found.\n");
    TWebReply r;
    r.contentType = "text/plain; charset=utf-8";
    r.cacheControl = "no-cache";
    if (target.substr(0, 6) == "/text/")
      r.body = std::string(static_cast<std::size_t>(std::stoi(std::string(target.substr(6)))), 'v');
    else
      r.body = "doc " + std::string(target);
    return r;
  }
  TWebReply WebPost(std::string_view target) override {
    std::lock_guard<std::mutex> lock(m);
    posts.emplace_back(target);
    TWebReply r;
    r.contentType = "text/plain; charset=utf-8";
    r.body = "OK";
    return r;
  }
  std::vector<std::string> Posts() {
    std::lock_guard<std::mutex> lock(m);
    return posts;
  }
  std::atomic<bool> posting{true};
  std::atomic<int> changes{0};
  std::mutex m;
  std::vector<std::string> posts;
};

struct CurlResult {
  int exitCode = -1;
  QByteArray headers;  // of the last answer
  QByteArray body;
  int Status() const {
    const QList<QByteArray> first = headers.split('\n').value(0).split(' ');
    return first.size() > 1 ? first[1].toInt() : 0;
  }
  QList<QByteArray> Header(const QByteArray& name) const {
    QList<QByteArray> out;
    for (QByteArray line : headers.split('\n')) {
      line = line.trimmed();
      const int colon = line.indexOf(':');
      if (colon > 0 && line.left(colon).toLower() == name.toLower()) out << line.mid(colon + 1).trimmed();
    }
    return out;
  }
};

class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    port_ = vx::test::FreeTcpPort();
  }
  void StartServer(std::chrono::milliseconds deadline = std::chrono::milliseconds(10000),
                   std::shared_ptr<boost::asio::ssl::context> tls = nullptr) {
    vx::TWebServerOptions o;
    o.serverName = "Vexlo 2026";
    o.requestDeadline = deadline;
    server_ = std::make_unique<TWebServer>(host_, o);
    const std::string why = server_->Start({"127.0.0.1"}, port_, std::move(tls));
    ASSERT_EQ(why, "");
  }
  QString CertFile() const { return dir_.filePath(QStringLiteral("cert.pem")); }
  // A server context with a self-signed certificate for 127.0.0.1 that openssl makes (CertFile());
  // null when that failed.
  std::shared_ptr<boost::asio::ssl::context> MakeTls() {
    const QString key = dir_.filePath(QStringLiteral("key.pem"));
    QProcess ossl;
    ossl.start(QStringLiteral("openssl"),
               {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), CertFile(),
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!ossl.waitForFinished(30000) || ossl.exitCode() != 0) {
      ADD_FAILURE() << "openssl: " << ossl.readAllStandardError().toStdString();
      return nullptr;
    }
    auto ctx = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
    ctx->use_certificate_chain_file(CertFile().toStdString());
    ctx->use_private_key_file(key.toStdString(), boost::asio::ssl::context::pem);
    return ctx;
  }
  QString Url(const QString& path, bool tls = false) const {
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(tls ? "https" : "http").arg(port_).arg(path);
  }
  // curl with the cookie jar of browser `jar` (-1: none); extra arguments before the URL.
  CurlResult Curl(int jar, const QString& url, QStringList extra = {}) {
    QStringList args{QStringLiteral("-sS"),
                     QStringLiteral("--max-time"),
                     QStringLiteral("10"),
                     QStringLiteral("-D"),
                     dir_.filePath(QStringLiteral("headers")),
                     QStringLiteral("-o"),
                     dir_.filePath(QStringLiteral("body"))};
    if (jar >= 0) {
      const QString f = dir_.filePath(QStringLiteral("jar%1").arg(jar));
      args << QStringLiteral("-b") << f << QStringLiteral("-c") << f;
    }
    args << extra << url;
    QFile::remove(dir_.filePath(QStringLiteral("headers")));
    QFile::remove(dir_.filePath(QStringLiteral("body")));
    QProcess p;
    p.start(QStringLiteral("curl"), args);
    p.waitForFinished(20000);
    CurlResult r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    QFile h(dir_.filePath(QStringLiteral("headers")));
    if (h.open(QIODevice::ReadOnly)) {
      // The headers of the last answer (curl writes every answer's, e.g. after a 100).
      const QByteArray all = h.readAll();
      const int last = all.lastIndexOf("HTTP/");
      r.headers = last >= 0 ? all.mid(last) : all;
    }
    QFile b(dir_.filePath(QStringLiteral("body")));
    if (b.open(QIODevice::ReadOnly)) r.body = b.readAll();
    return r;
  }

  // A GET over a loopback socket of this process, with the session cookie of browser `browser`
  // (kept in cookies_): no process to start, so ten browsers take their places well within the
  // sessions' 5 s idle end also on a busy machine. The whole answer, headers and body.
  std::string Get(int browser, const std::string& path) {
    const int fd = vx::test::ConnectLoopback(port_);
    if (fd < 0) return {};
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string& cookie = cookies_[browser];
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") + "Connection: close\r\n\r\n";
    std::string all;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buf[4096];
      for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) all.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const std::size_t set = all.find("\r\nSet-Cookie: ");
    if (set != std::string::npos) {
      const std::size_t from = set + 14;
      cookie = all.substr(from, all.find_first_of(";\r", from) - from);
    }
    return all;
  }

  QTemporaryDir dir_;
  int port_ = 0;
  std::map<int, std::string> cookies_;
  FakeHost host_;
  std::unique_ptr<TWebServer> server_;
};

// ---- sessions ----

TEST_F(WebServerTest, TenBrowsersAdmittedTheEleventhWaitsUntilAPlaceAndItsSessionEnd) {
  StartServer();
  for (int browser = 0; browser < 10; ++browser) {
    // The first request starts the session, the second brings its cookie back.
    for (int i = 0; i < 2; ++i) {
      const std::string answer = Get(browser, "/index.html");
      ASSERT_EQ(answer.compare(0, 15, "HTTP/1.1 200 OK"), 0) << "browser " << browser << " request " << i;
      EXPECT_TRUE(answer.ends_with("\r\n\r\ndoc /index.html")) << answer;
    }
  }
  ASSERT_EQ(server_->Sessions().size(), 10u);
  for (int i = 0; i < 2; ++i) {
    const CurlResult r = Curl(10, Url(QStringLiteral("/index.html")));
    EXPECT_EQ(r.Status(), 403);
    EXPECT_EQ(r.Header("Content-Type").value(0), QByteArray("text/html; charset=utf-8"));
    EXPECT_TRUE(r.body.contains("supports only 10 clients at a time.")) << r.body.toStdString();
    EXPECT_TRUE(r.body.contains("<title>Vexlo webinterface 1.1</title>"));
  }
  EXPECT_EQ(server_->Sessions().size(), 10u) << "never more than ten";
  // A place frees while the eleventh keeps asking: it stays refused, its session still lives.
  const int before = host_.changes.load();
  for (int i = 0; i < 6; ++i) {
    QThread::msleep(1000);
    EXPECT_EQ(Curl(10, Url(QStringLiteral("/"))).Status(), 403);
  }
  EXPECT_TRUE(server_->Sessions().empty()) << "the ten idle sessions ended after 5 s";
  EXPECT_GT(host_.changes.load(), before) << "the ends are reported";
  // Idle for 5 s itself: its next request starts a new, admitted session.
  QThread::msleep(5600);
  const CurlResult r = Curl(10, Url(QStringLiteral("/")));
  EXPECT_EQ(r.Status(), 200);
  ASSERT_EQ(r.Header("Set-Cookie").size(), 1);
  // It takes its place once the server sees that the reply arrived.
  for (int i = 0; i < 100 && server_->Sessions().empty(); ++i) QThread::msleep(10);
  ASSERT_EQ(server_->Sessions().size(), 1u);
  EXPECT_EQ(server_->Sessions()[0].ipAddress, "127.0.0.1");
  EXPECT_EQ(server_->Sessions()[0].clientMode, 1);
  EXPECT_EQ(server_->Sessions()[0].sessionID, server_->Sessions()[0].clientId);
}

TEST_F(WebServerTest, CookieAttributesAndOneUnconfirmedSessionPerAddress) {
  StartServer();
  // Twenty requests without any cookie hold one place, not twenty.
  for (int i = 0; i < 20; ++i) {
    const CurlResult r = Curl(-1, Url(QStringLiteral("/")));
    ASSERT_EQ(r.Status(), 200);
    const QList<QByteArray> cookies = r.Header("Set-Cookie");
    ASSERT_EQ(cookies.size(), 1);
    const QList<QByteArray> parts = cookies[0].split(';');
    ASSERT_EQ(parts.size(), 4) << cookies[0].toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^VEXLO=[0-9a-f]{32}$")).match(QString::fromLatin1(parts[0])).hasMatch());
    EXPECT_EQ(parts[1].trimmed(), QByteArray("Path=/"));
    EXPECT_EQ(parts[2].trimmed(), QByteArray("HttpOnly"));
    EXPECT_EQ(parts[3].trimmed(), QByteArray("SameSite=Strict"));
    EXPECT_EQ(r.Header("X-Content-Type-Options").value(0), QByteArray("nosniff"));
    EXPECT_EQ(r.Header("Server").value(0), QByteArray("Vexlo 2026"));
  }
  // The newest that was received holds the place; a few more wait for their cookies to come back.
  for (int i = 0; i < 100 && server_->Sessions().size() != 1u; ++i) QThread::msleep(10);
  EXPECT_EQ(server_->Sessions().size(), 1u);
  EXPECT_LE(server_->SessionTable().Count(), 1u + vx::TWebSessionTable::kUnplacedPerAddress);
  // A browser that keeps its cookie gets no second one.
  EXPECT_EQ(Curl(0, Url(QStringLiteral("/"))).Header("Set-Cookie").size(), 1);
  EXPECT_EQ(Curl(0, Url(QStringLiteral("/"))).Header("Set-Cookie").size(), 0);
  EXPECT_EQ(server_->Sessions().size(), 1u) << "the cookie-less session gave its place to the browser's";
}

TEST(WebSessionIds, ThousandIdsDistinctWithAll128BitsInUse) {
  std::set<std::string> ids;
  int ones[128] = {};
  for (int i = 0; i < 1000; ++i) {
    const std::string id = vx::NewWebSessionId();
    ASSERT_EQ(id.size(), 32u);
    ASSERT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    ids.insert(id);
    for (int b = 0; b < 128; ++b) {
      const int nibble = std::stoi(id.substr(static_cast<std::size_t>(b / 4), 1), nullptr, 16);
      ones[b] += (nibble >> (3 - b % 4)) & 1;
    }
  }
  EXPECT_EQ(ids.size(), 1000u);
  // Every bit position varies (a fixed or counter-like bit would sit near 0 or 1000).
  for (int b = 0; b < 128; ++b) {
    EXPECT_GT(ones[b], 380) << "bit " << b;
    EXPECT_LT(ones[b], 620) << "bit " << b;
  }
}

TEST(WebSessionTable, ThirdSessionEndingFirstLeavesTheOrder) {
  vx::TWebSessionTable t;
  const auto t0 = vx::TWebSessionTable::Clock::now();
  bool changed = false;
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    const std::string remote = "10.0.0." + std::to_string(i);
    ids.push_back(t.Visit({}, remote, t0, changed).sessionId);
    EXPECT_TRUE(changed);
    // Its client has the reply: the session takes its place.
    EXPECT_TRUE(t.Delivered(ids.back()));
    EXPECT_FALSE(t.Delivered(ids.back())) << "once";
  }
  // Sessions 0 and 1 keep asking; 2 goes idle.
  const auto t1 = t0 + std::chrono::milliseconds(3000);
  EXPECT_TRUE(t.Visit(ids[0], "10.0.0.0", t1, changed).confirmed);
  EXPECT_FALSE(changed);
  t.Visit(ids[1], "10.0.0.1", t1, changed);
  EXPECT_EQ(t.Expire(t0 + std::chrono::milliseconds(4999)), 0u);
  EXPECT_EQ(t.Expire(t0 + std::chrono::milliseconds(5000)), 1u);
  const auto left = t.Admitted();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].sessionID, ids[0]);
  EXPECT_EQ(left[1].sessionID, ids[1]);
  // An unknown or malformed cookie counts as none.
  const auto v = t.Visit("0123", "10.0.0.9", t1, changed);
  EXPECT_TRUE(v.started);
  EXPECT_FALSE(v.confirmed);
}

// Twelve browsers from twelve addresses ask for the page before any of the replies has arrived:
// ten are served, each keeping a place for the requests its page makes next, and two are refused
// at once rather than after their page. A reservation whose reply does not arrive lapses; a
// connection that has not shown that it reads reserves nothing; an address holds one reservation.
TEST(WebSessionTable, PagesServedAtOnceKeepTheirPlacesForTheirRequests) {
  vx::TWebSessionTable t;
  const auto t0 = vx::TWebSessionTable::Clock::now();
  bool changed = false;
  const auto remote = [](int i) { return "10.1.0." + std::to_string(i); };
  std::vector<std::string> served;
  for (int i = 0; i < 12; ++i) {
    const auto v = t.Visit({}, remote(i), t0, changed);
    EXPECT_TRUE(v.started);
    EXPECT_EQ(v.admitted, i < 10) << "browser " << i;
    if (v.admitted) served.push_back(v.sessionId);
  }
  ASSERT_EQ(served.size(), 10u);
  for (std::size_t i = 0; i < served.size(); ++i) {
    EXPECT_TRUE(t.Delivered(served[i]));
    // The style sheet, the scripts and the logos of its page.
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(t.Visit(served[i], remote(static_cast<int>(i)), t0, changed).admitted) << i;
  }
  EXPECT_EQ(t.Admitted().size(), 10u);
  EXPECT_EQ(t.Reserved(), 0u);

  vx::TWebSessionTable u;
  std::vector<std::string> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(u.Visit({}, remote(i), t0, changed).sessionId);
  EXPECT_EQ(u.Reserved(), 10u);
  EXPECT_FALSE(u.Visit({}, remote(10), t0, changed).admitted);
  // The first one's reply did not arrive in time: its place goes to the next new browser, and
  // the lapsed session finds none when its cookie comes back.
  u.Undelivered(ids[0]);
  EXPECT_TRUE(u.Visit({}, remote(11), t0, changed).admitted);
  EXPECT_EQ(u.Reserved(), 10u);
  EXPECT_FALSE(u.Visit(ids[0], remote(0), t0, changed).admitted);
  // Requests on a connection that has not shown it reads are served only while a place is free
  // and reserve none; a newer session of an address takes the address's reservation over.
  vx::TWebSessionTable w;
  EXPECT_TRUE(w.Visit({}, remote(0), t0, changed, false).admitted);
  EXPECT_EQ(w.Reserved(), 0u);
  const std::string older = w.Visit({}, remote(1), t0, changed).sessionId;
  const std::string newer = w.Visit({}, remote(1), t0, changed).sessionId;
  EXPECT_EQ(w.Reserved(), 1u);
  w.Undelivered(older);
  EXPECT_EQ(w.Reserved(), 1u) << "the older one held none any more";
  EXPECT_TRUE(w.Delivered(newer));
  EXPECT_EQ(w.Reserved(), 0u);
  const std::size_t sessions = u.Count();
  EXPECT_EQ(u.Expire(t0 + std::chrono::hours(1)), sessions);
  EXPECT_EQ(u.Reserved(), 0u) << "ended sessions hold no reservation";
}

// Connection threads admit, confirm and end sessions while another reads the table: never more
// than ten admitted, each once, and the table's own count agrees at the end.
TEST(WebSessionTable, ConcurrentVisitorsNeverMoreThanTen) {
  vx::TWebSessionTable t;
  const auto t0 = vx::TWebSessionTable::Clock::now();
  std::atomic<bool> stop{false};
  std::atomic<int> tooMany{0}, doubled{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const auto a = t.Admitted();
      if (a.size() > 10) tooMany.fetch_add(1);
      std::set<std::string> ids;
      for (const auto& s : a) ids.insert(s.sessionID);
      if (ids.size() != a.size()) doubled.fetch_add(1);
    }
  });
  std::vector<std::thread> visitors;
  for (int v = 0; v < 6; ++v)
    visitors.emplace_back([&, v] {
      std::string mine;
      for (int i = 0; i < 400; ++i) {
        bool changed = false;
        const auto now = t0 + std::chrono::milliseconds(i * 40);
        const std::string remote = "10.0." + std::to_string(v) + "." + std::to_string(i % 7);
        const auto visit = t.Visit(i % 3 == 0 ? std::string() : mine, remote, now, changed);
        mine = visit.sessionId;
        if (i % 50 == 0) t.Expire(now);
      }
    });
  for (auto& th : visitors) th.join();
  stop = true;
  reader.join();
  EXPECT_EQ(tooMany.load(), 0);
  EXPECT_EQ(doubled.load(), 0);
  EXPECT_LE(t.Admitted().size(), 10u);
  const std::size_t all = t.Count();
  EXPECT_EQ(t.Expire(t0 + std::chrono::hours(1)), all);
  EXPECT_EQ(t.Count(), 0u);
  EXPECT_TRUE(t.Admitted().empty());
}

// ---- the connection table ----

struct FakeMember : vx::TWebConnectionTable::IMember {
  bool DataWaiting() const override { return waiting; }
  std::optional<vx::TWebConnectionTable::Clock::time_point> Writing() const override { return writing; }
  bool Delivered() const override { return delivered; }
  void Cut() override { ++cuts; }
  bool waiting = false;
  bool delivered = true;
  std::optional<vx::TWebConnectionTable::Clock::time_point> writing;
  int cuts = 0;
};

// Which connections give way to a new one, and when a new one is refused.
TEST(WebConnectionTable, StalledConnectionsGiveWayOthersKeepTheirPlaces) {
  using Table = vx::TWebConnectionTable;
  const auto t0 = Table::Clock::now();
  auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
  auto make = [] { return std::make_shared<FakeMember>(); };

  {
    // As many unfinished from one address as it may hold; the next takes the oldest one's place.
    Table t;
    std::vector<std::shared_ptr<FakeMember>> m;
    const int n = static_cast<int>(Table::kMaxPerAddress) + 1;
    for (int i = 0; i < n; ++i) {
      m.push_back(make());
      ASSERT_TRUE(t.Admit(m.back(), "10.0.0.1", at(i * 10))) << i;
    }
    EXPECT_EQ(m[0]->cuts, 1);
    for (int i = 1; i < n; ++i) EXPECT_EQ(m[static_cast<std::size_t>(i)]->cuts, 0) << i;
    EXPECT_EQ(t.Of("10.0.0.1"), Table::kMaxPerAddress);
    // Another address is not touched by that limit.
    auto other = make();
    EXPECT_TRUE(t.Admit(other, "10.0.0.2", at(100)));
    EXPECT_EQ(t.Count(), Table::kMaxPerAddress + 1);
  }
  {
    // The address's limit counts every connection. What gives way at it, in order: a stalled write
    // (no progress for a second), one that never completed a request, one kept alive after a reply
    // whose session ended, one kept alive that carries a live session (though it waited longest).
    // A request on its way and a write that progresses keep their places; with only such ones left
    // the new one is refused.
    Table t;
    auto browser = make(), oldBrowser = make(), answering = make(), onItsWay = make(), stalled = make(), fresh = make();
    ASSERT_TRUE(t.Admit(browser, "10.0.0.1", at(0)));
    ASSERT_TRUE(t.Admit(oldBrowser, "10.0.0.1", at(1)));
    for (auto* b : {&browser, &oldBrowser}) t.Arrived(b->get());
    t.CarriesSession(oldBrowser.get(), at(2));
    t.CarriesSession(browser.get(), at(4000));
    t.Waiting(browser.get(), at(4001));
    t.Waiting(oldBrowser.get(), at(4500));
    ASSERT_TRUE(t.Admit(answering, "10.0.0.1", at(3)));
    ASSERT_TRUE(t.Admit(stalled, "10.0.0.1", at(4)));
    for (auto* b : {&answering, &stalled}) t.Arrived(b->get());
    stalled->writing = at(100);
    answering->writing = at(5900);
    ASSERT_TRUE(t.Admit(onItsWay, "10.0.0.1", at(5)));
    onItsWay->waiting = true;
    ASSERT_TRUE(t.Admit(fresh, "10.0.0.1", at(6)));
    // The rest of the address's places: requests on their way.
    std::vector<std::shared_ptr<FakeMember>> busy;
    while (t.Of("10.0.0.1") < Table::kMaxPerAddress) {
      busy.push_back(make());
      ASSERT_TRUE(t.Admit(busy.back(), "10.0.0.1", at(7)));
      busy.back()->waiting = true;
    }
    EXPECT_EQ(t.Of("10.0.0.1"), Table::kMaxPerAddress);
    const std::shared_ptr<FakeMember> order[] = {stalled, fresh, oldBrowser, browser};
    for (int i = 0; i < 4; ++i) {
      auto next = make();
      ASSERT_TRUE(t.Admit(next, "10.0.0.1", at(6000 + i))) << i;
      next->waiting = true;  // the newcomers' requests are on their way
      for (int j = 0; j < 4; ++j) EXPECT_EQ(order[j]->cuts, j <= i ? 1 : 0) << "newcomer " << i << ", entry " << j;
    }
    EXPECT_FALSE(t.Admit(make(), "10.0.0.1", at(6010)));
    EXPECT_EQ(onItsWay->cuts + answering->cuts, 0);
    // The answer's write makes no progress for a second: now it gives way.
    EXPECT_TRUE(t.Admit(make(), "10.0.0.1", at(6900)));
    EXPECT_EQ(answering->cuts, 1);
    EXPECT_EQ(onItsWay->cuts, 0);
  }
  {
    // A connection whose client has never read a reply gives way first, before a stalled one,
    // though its write still progresses; one being answered that has read before keeps its place.
    Table t;
    auto stalled = make(), neverRead = make(), reading = make();
    for (auto* m : {&stalled, &neverRead, &reading}) {
      ASSERT_TRUE(t.Admit(*m, "10.0.0.1", at(0)));
      t.Arrived(m->get());
    }
    stalled->writing = at(0);
    neverRead->writing = at(1990);
    neverRead->delivered = false;
    reading->writing = at(1995);
    std::vector<std::shared_ptr<FakeMember>> busy;
    while (t.Of("10.0.0.1") < Table::kMaxPerAddress) {
      busy.push_back(make());
      ASSERT_TRUE(t.Admit(busy.back(), "10.0.0.1", at(1)));
      busy.back()->waiting = true;
    }
    for (int i = 0; i < 2; ++i) {
      auto next = make();
      ASSERT_TRUE(t.Admit(next, "10.0.0.1", at(2000 + i))) << i;
      next->waiting = true;
    }
    EXPECT_EQ(neverRead->cuts, 1);
    EXPECT_EQ(stalled->cuts, 1);
    EXPECT_FALSE(t.Admit(make(), "10.0.0.1", at(2010)));
    EXPECT_EQ(reading->cuts, 0);
  }
  {
    // At the limit of all: the place comes from the address holding the most stalled ones, never
    // from a client with one; with every place busy a new one is refused.
    Table t;
    std::vector<std::shared_ptr<FakeMember>> heavy, light;
    for (int i = 0; i < static_cast<int>(Table::kMaxPerAddress); ++i) {
      heavy.push_back(make());
      ASSERT_TRUE(t.Admit(heavy.back(), "10.0.1.1", at(100 + i)));
    }
    for (int a = 0; t.Count() < Table::kMaxConnections; ++a)
      for (int i = 0; i < 3 && t.Count() < Table::kMaxConnections; ++i) {
        light.push_back(make());
        ASSERT_TRUE(t.Admit(light.back(), "10.0.2." + std::to_string(a), at(i)));  // older than heavy's
      }
    ASSERT_EQ(t.Count(), Table::kMaxConnections);
    auto single = make();
    EXPECT_TRUE(t.Admit(single, "10.0.3.1", at(200)));
    EXPECT_EQ(heavy[0]->cuts, 1) << "the oldest of the address with the most";
    int lightCuts = 0;
    for (auto& l : light) lightCuts += l->cuts;
    EXPECT_EQ(lightCuts, 0);
    std::vector<std::shared_ptr<FakeMember>> more;
    for (int i = 0; i < static_cast<int>(Table::kMaxConnections); ++i) {
      more.push_back(make());
      ASSERT_TRUE(t.Admit(more.back(), "10.0.4." + std::to_string(i % 10), at(300 + i))) << i;
    }
    EXPECT_EQ(single->cuts, 0) << "a client with one stalled connection keeps it";
    EXPECT_EQ(t.Count(), Table::kMaxConnections);

    Table busy;
    std::vector<std::shared_ptr<FakeMember>> all;
    for (int i = 0; i < static_cast<int>(Table::kMaxConnections); ++i) {
      all.push_back(make());
      ASSERT_TRUE(busy.Admit(all.back(), "10.1.0." + std::to_string(i), at(i)));
      busy.Arrived(all.back().get());
    }
    EXPECT_FALSE(busy.Admit(make(), "10.2.0.1", at(100)));
    busy.Remove(all[5].get());
    EXPECT_TRUE(busy.Admit(make(), "10.2.0.1", at(101)));
    for (auto& c : all) EXPECT_EQ(c->cuts, 0);
  }
}

// ---- commands ----

TEST_F(WebServerTest, CommandsNeedTheSessionCookieAndTheOwnOrigin) {
  StartServer();
  const QString url = Url(QStringLiteral("/STARTPINK"));
  const QString host = QStringLiteral("127.0.0.1:%1").arg(port_);
  struct Case {
    const char* name;
    int jar;
    QStringList extra;
    int status;
    bool runs;
  };
  const Case cases[] = {
      {"no cookie", -1, {QStringLiteral("-X"), QStringLiteral("POST")}, 403, false},
      {"first request of a jar", 1, {QStringLiteral("-X"), QStringLiteral("POST")}, 403, false},
      {"cookie back", 1, {QStringLiteral("-X"), QStringLiteral("POST")}, 200, true},
      {"own origin",
       1,
       {QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-H"), "Origin: http://" + host},
       200,
       true},
      {"foreign origin",
       1,
       {QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-H"),
        QStringLiteral("Origin: http://evil.example")},
       403,
       false},
      {"same host other port",
       1,
       {QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-H"),
        QStringLiteral("Origin: http://127.0.0.1:1")},
       403,
       false},
      {"null origin",
       1,
       {QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-H"), QStringLiteral("Origin: null")},
       403,
       false},
      {"other method", 1, {QStringLiteral("-X"), QStringLiteral("PUT")}, 405, false},
  };
  std::size_t runs = 0;
  for (const Case& c : cases) {
    const CurlResult r = Curl(c.jar, url, c.extra);
    EXPECT_EQ(r.Status(), c.status) << c.name;
    runs += c.runs ? 1 : 0;
    EXPECT_EQ(host_.Posts().size(), runs) << c.name;
  }
  // A handler's exception is a defined answer; without the posting flag nothing is handled.
  EXPECT_EQ(Curl(1, Url(QStringLiteral("/throw"))).Status(), 500);
  host_.posting = false;
  EXPECT_EQ(Curl(1, url, {QStringLiteral("-X"), QStringLiteral("POST")}).Status(), 503);
  EXPECT_EQ(host_.Posts().size(), runs);
}

// ---- methods and targets ----

// HEAD gets a GET's headers without the body; other methods than GET, HEAD and POST get 405 with
// Allow; a target in absolute form (as curl sends it to a proxy) is served as its path.
TEST_F(WebServerTest, HeadOtherMethodsAndAbsoluteTargets) {
  StartServer();
  ASSERT_EQ(Curl(0, Url(QStringLiteral("/"))).Status(), 200) << "the session";
  const QStringList gzip{QStringLiteral("-H"), QStringLiteral("Accept-Encoding: gzip")};
  for (const QString& path : {QStringLiteral("/index.html"), QStringLiteral("/text/5000")}) {
    const CurlResult get = Curl(0, Url(path), gzip);
    const CurlResult head = Curl(0, Url(path), gzip + QStringList{QStringLiteral("--head")});
    ASSERT_EQ(get.Status(), 200) << path.toStdString();
    EXPECT_EQ(head.exitCode, 0) << path.toStdString();
    EXPECT_EQ(head.Status(), 200) << path.toStdString();
    for (const char* h : {"Content-Length", "Content-Type", "Content-Encoding", "Cache-Control", "Vary"})
      EXPECT_EQ(head.Header(h), get.Header(h)) << path.toStdString() << " " << h;
    EXPECT_EQ(get.Header("Content-Length").value(0).toInt(), get.body.size()) << path.toStdString();
    // No body follows HEAD's headers: a GET sent after it on the same connection is answered next.
    const int fd = vx::test::ConnectLoopback(port_);
    ASSERT_GE(fd, 0);
    const std::string two = "HEAD " + path.toStdString() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET " +
                            path.toStdString() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(fd, two.data(), two.size(), MSG_NOSIGNAL), static_cast<ssize_t>(two.size()));
    std::string all;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) all.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    const std::size_t end = all.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << all;
    EXPECT_EQ(all.compare(0, 15, "HTTP/1.1 200 OK"), 0) << all;
    EXPECT_EQ(all.compare(end + 4, 15, "HTTP/1.1 200 OK"), 0) << all.substr(0, 600);
  }
  for (const char* method : {"PUT", "DELETE", "OPTIONS", "PATCH"}) {
    const CurlResult r = Curl(0, Url(QStringLiteral("/index.html")), {QStringLiteral("-X"), QLatin1String(method)});
    EXPECT_EQ(r.Status(), 405) << method;
    EXPECT_EQ(r.Header("Allow"), QList<QByteArray>{"GET, HEAD, POST"}) << method;
  }
  EXPECT_TRUE(Curl(0, Url(QStringLiteral("/index.html"))).Header("Allow").isEmpty());

  const QString proxy = QStringLiteral("127.0.0.1:%1").arg(port_);
  struct Case {
    QStringList extra;
    QString url;
    QByteArray body;
  };
  const Case cases[] = {
      {{QStringLiteral("-x"), proxy}, QStringLiteral("http://127.0.0.1/index.html"), "doc /index.html"},
      {{QStringLiteral("-x"), proxy}, QStringLiteral("http://localhost:8080/js/a.js?t=1"), "doc /js/a.js"},
      {{QStringLiteral("-x"), proxy}, QStringLiteral("http://127.0.0.1"), "doc /"},
      {{QStringLiteral("--request-target"), QStringLiteral("HTTP://127.0.0.1:%1/index.html").arg(port_)},
       Url(QStringLiteral("/")),
       "doc /index.html"},
  };
  for (const Case& c : cases) {
    const CurlResult r = Curl(0, c.url, c.extra);
    EXPECT_EQ(r.Status(), 200) << c.url.toStdString();
    EXPECT_EQ(r.body, c.body) << c.url.toStdString();
  }
  // A command in absolute form runs; its origin is compared with the target's host, not with the
  // Host header.
  const std::size_t posts = host_.Posts().size();
  const CurlResult own =
      Curl(0, QStringLiteral("http://127.0.0.1:%1/GETSTATUS").arg(port_),
           {QStringLiteral("--request-target"), QStringLiteral("http://127.0.0.1:%1/GETSTATUS").arg(port_),
            QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-H"), "Origin: http://" + proxy});
  EXPECT_EQ(own.Status(), 200) << own.body.toStdString();
  ASSERT_EQ(host_.Posts().size(), posts + 1);
  EXPECT_EQ(host_.Posts().back(), "/GETSTATUS");
  const CurlResult foreign =
      Curl(0, QStringLiteral("http://127.0.0.1:%1/GETSTATUS").arg(port_),
           {QStringLiteral("--request-target"), QStringLiteral("http://evil.example/GETSTATUS"), QStringLiteral("-X"),
            QStringLiteral("POST"), QStringLiteral("-H"), "Origin: http://" + proxy});
  EXPECT_EQ(foreign.Status(), 403);
  EXPECT_EQ(host_.Posts().size(), posts + 1);
}

// ---- compression ----

// Decompresses with Python's zlib (gzip stream for "gzip", zlib stream for "deflate").
QByteArray PythonInflate(const QString& file, const QByteArray& encoding) {
  QProcess p;
  const int bits = encoding == "gzip" ? 31 : 15;
  p.start(QStringLiteral("python3"),
          {QStringLiteral("-c"),
           QStringLiteral("import sys,zlib;sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1],'rb').read(),%1))")
               .arg(bits),
           file});
  p.waitForFinished(10000);
  return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray("python failed");
}

TEST_F(WebServerTest, CompressionTable) {
  StartServer();
  struct Case {
    int length;
    const char* accept;  // nullptr: no header
    const char* encoding;
  };
  const Case cases[] = {
      {200, "gzip, deflate, br", ""},
      {201, "gzip, deflate, br", "gzip"},
      {201, "deflate", "deflate"},
      {201, nullptr, ""},
      {201, "gzip;q=0, deflate", "deflate"},
      {201, "gzip;q=0", ""},
      {201, "br", ""},
      {201, "*", "gzip"},
      {201, "*;q=0, deflate;q=0.5", "deflate"},
      {5000, "GZIP", "gzip"},
  };
  for (const Case& c : cases) {
    QStringList extra{QStringLiteral("-H"), c.accept ? QStringLiteral("Accept-Encoding: %1").arg(c.accept)
                                                     : QStringLiteral("Accept-Encoding:")};
    const CurlResult r = Curl(0, Url(QStringLiteral("/text/%1").arg(c.length)), extra);
    const std::string what = std::to_string(c.length) + " / " + (c.accept ? c.accept : "none");
    ASSERT_EQ(r.Status(), 200) << what;
    const QList<QByteArray> enc = r.Header("Content-Encoding");
    const QByteArray want(std::string(c.length, 'v').c_str());
    if (*c.encoding == 0) {
      EXPECT_TRUE(enc.isEmpty()) << what;
      EXPECT_EQ(r.body, want) << what;
    } else {
      ASSERT_EQ(enc.size(), 1) << what << ": exactly one Content-Encoding";
      EXPECT_EQ(enc[0], QByteArray(c.encoding)) << what;
      EXPECT_EQ(PythonInflate(dir_.filePath(QStringLiteral("body")), enc[0]), want) << what;
    }
  }
  EXPECT_EQ(vx::SelectContentEncoding(200, "gzip"), 0);
  EXPECT_EQ(vx::SelectContentEncoding(201, "x-gzip-not, deflate"), 2) << "names, not substrings";
}

// ---- limits ----

// Whether the server closed the connection within `ms` (reads and drops what it sends).
bool ClosedWithin(int fd, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  char buf[4096];
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return true;
    }
  }
  return false;
}

TEST_F(WebServerTest, HeaderAndBodyLimits) {
  StartServer();
  const QString big = QString(20 * 1024, QLatin1Char('h'));
  QFile body(dir_.filePath(QStringLiteral("post")));
  ASSERT_TRUE(body.open(QIODevice::WriteOnly));
  body.write(QByteArray(2048, 'b'));
  body.close();
  struct Case {
    const char* name;
    QStringList extra;
    int status;
  };
  const Case cases[] = {
      {"20 KiB header", {QStringLiteral("-H"), "X-Big: " + big}, 431},
      {"20 KiB request line", {}, 414},
      {"2 KiB body", {QStringLiteral("--data-binary"), "@" + body.fileName()}, 413},
      {"chunked body",
       {QStringLiteral("-H"), QStringLiteral("Transfer-Encoding: chunked"), QStringLiteral("--data-binary"),
        "@" + body.fileName()},
       411},
      {"small body", {QStringLiteral("--data-binary"), QStringLiteral("x=1")}, 200},
  };
  ASSERT_EQ(Curl(2, Url(QStringLiteral("/"))).Status(), 200) << "the session, so that a command may run";
  for (const Case& c : cases) {
    const QString url = std::string(c.name) == "20 KiB request line" ? Url("/" + big) : Url(QStringLiteral("/CMD"));
    const CurlResult r = Curl(2, url, c.extra);
    EXPECT_EQ(r.Status(), c.status) << c.name << "\n" << r.headers.toStdString();
  }
  // A request that sends a byte every 300 ms is cut off at the deadline for its arrival.
  server_.reset();
  StartServer(std::chrono::milliseconds(1500));
  const int fd = vx::test::ConnectLoopback(port_);
  ASSERT_GE(fd, 0);
  const char request[] =
      "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n\r\n";
  bool cut = false;
  for (std::size_t i = 0; i + 1 < sizeof request && !cut; ++i) {
    if (::send(fd, request + i, 1, MSG_NOSIGNAL) != 1) cut = true;
    cut = cut || ClosedWithin(fd, 300);
  }
  EXPECT_TRUE(cut) << "the slow request was never cut off";
  ::close(fd);
}

// curl 7.88 with the session's cookie in its jar leaves the cookie out of a request of about 8 KiB or more and then
// ends the head with an empty "Cookie: " line but no blank line after it. Every length of an unknown path still gets
// its status line at once (404, 414 for a request line longer than 4 KiB), with the cookie in the jar and without,
// over HTTP and HTTPS; so does a long request line that arrives in pieces and never ends. A head left unended for
// a long header gets 408 at its deadline.
TEST_F(WebServerTest, LongTargetsGetTheirStatusLineAtOnceFromCurlWithAndWithoutTheSessionCookie) {
  auto tls = MakeTls();
  ASSERT_TRUE(tls);
  const std::pair<int, int> rows[] = {{100, 404}, {4000, 404}, {8100, 414}, {12000, 414}, {15000, 414}, {20000, 414}};
  for (const bool https : {false, true}) {
    server_.reset();
    StartServer(std::chrono::milliseconds(10000), https ? tls : nullptr);
    const QStringList extra = https ? QStringList{QStringLiteral("--cacert"), CertFile()} : QStringList{};
    const int jar = https ? 8 : 7;
    ASSERT_EQ(Curl(jar, Url(QStringLiteral("/"), https), extra).Status(), 200) << "the session's cookie";
    for (const auto& [length, status] : rows) {
      const QString path = QStringLiteral("/nowhere") + QString(length - 8, QLatin1Char('a'));
      for (const bool withJar : {true, false}) {
        // Well within the server's 5 s for a request's head to arrive.
        const CurlResult r =
            Curl(withJar ? jar : -1, Url(path, https), extra + QStringList{QStringLiteral("--max-time"), QStringLiteral("3")});
        EXPECT_EQ(r.Status(), status) << (https ? "HTTPS" : "HTTP") << ", a path of " << length
                                      << (withJar ? " with" : " without") << " the cookie jar: curl exit "
                                      << r.exitCode;
        if (r.Status() == 404 && withJar) {
          EXPECT_TRUE(r.Header("Set-Cookie").isEmpty()) << "the cookie came back";
        }
      }
    }
    if (https) continue;
    // A long request line sent in pieces of 500 bytes, never ended.
    const int fd = vx::test::ConnectLoopback(port_);
    ASSERT_GE(fd, 0);
    const timeval limit{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const std::string line = "GET /" + std::string(5000, 'p');
    for (std::size_t at = 0; at < line.size(); at += 500) {
      ::send(fd, line.data() + at, std::min<std::size_t>(500, line.size() - at), MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    char buf[64];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    ::close(fd);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0).substr(0, 12), "HTTP/1.1 414");
  }
  // A long Referer makes curl leave the cookie out of a short request, whose head it then never ends either: the
  // request gets 408 when its deadline passes.
  for (const bool https : {false, true}) {
    server_.reset();
    vx::TWebServerOptions o;
    o.headDeadline = std::chrono::milliseconds(1000);
    server_ = std::make_unique<TWebServer>(host_, o);
    ASSERT_EQ(server_->Start({"127.0.0.1"}, port_, https ? tls : nullptr), "");
    QStringList extra{QStringLiteral("-e"), "http://127.0.0.1/" + QString(8100, QLatin1Char('r')),
                      QStringLiteral("--max-time"), QStringLiteral("4")};
    if (https) extra << QStringLiteral("--cacert") << CertFile();
    const CurlResult r = Curl(https ? 8 : 7, Url(QStringLiteral("/nowhere"), https), extra);
    EXPECT_EQ(r.Status(), 408) << (https ? "HTTPS" : "HTTP") << ": curl exit " << r.exitCode;
  }
}

// A browser's session polling over one kept-alive connection as a page does; a poll on a
// connection the server has closed meanwhile is sent again on a new one, as browsers do. Counts
// the polls that got their answer, those that did not and the connections opened. With `cookie`
// (a session's id) it polls in that session from its first request.
class Poller {
 public:
  explicit Poller(int port, bool tls = false, std::string cookie = {})
      : thread_([this, port, tls, cookie] { Run(port, tls, cookie); }) {}
  ~Poller() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::atomic<int> answered{0}, failed{0}, opened{0};

 private:
  // One request and its answer (headers, Content-Length body); the status, 0 when none came.
  static int Ask(vx::test::LoopbackClient& conn, const std::string& request, std::string& cookie) {
    if (!conn.Send(request)) return 0;
    std::string buf;
    char tmp[4096];
    for (;;) {
      const std::size_t head = buf.find("\r\n\r\n");
      if (head != std::string::npos) {
        const std::size_t cl = buf.find("Content-Length: ");
        if (cl != std::string::npos && buf.size() >= head + 4 + std::stoul(buf.substr(cl + 16))) {
          const std::size_t c = buf.find("Set-Cookie: VEXLO=");
          if (c != std::string::npos) cookie = buf.substr(c + 18, 32);
          return std::atoi(buf.c_str() + 9);
        }
      }
      const long n = conn.Recv(tmp, sizeof tmp);
      if (n <= 0) return 0;
      buf.append(tmp, static_cast<std::size_t>(n));
    }
  }
  void Run(int port, bool tls, std::string cookie) {
    vx::test::LoopbackClient conn;
    bool open = false;
    while (!stop_.load()) {
      std::string request = cookie.empty() ? "GET /index.html HTTP/1.1\r\n" : "POST /GETSTATUS HTTP/1.1\r\n";
      request += "Host: 127.0.0.1\r\nContent-Length: 0\r\n";
      if (!cookie.empty()) request += "Cookie: VEXLO=" + cookie + "\r\n";
      request += "\r\n";
      int status = 0;
      for (int attempt = 0; attempt < 2 && status == 0; ++attempt) {
        const bool reused = open;
        if (!open && (open = conn.Open(port, tls))) opened.fetch_add(1);
        status = open ? Ask(conn, request, cookie) : 0;
        if (status == 0 && open) {
          conn.Close();
          open = false;
        }
        if (status == 0 && !reused) break;
      }
      (status == 200 ? answered : failed).fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  }
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Fifty clients from one address and from each of ten others more than a tenth of all places
// send their requests a line every 3 s and never end them: they take every place, yet an
// established browser keeps polling and every new client is answered.
TEST_F(WebServerTest, StalledRequestsFromOneAndFromTenAddressesLeaveRoomForOthers) {
  ASSERT_TRUE(vx::test::EnterOwnNetNamespace());
  port_ = vx::test::FreeTcpPort();
  StartServer();
  Poller browser(port_);
  for (int i = 0; i < 500 && browser.answered.load() < 2; ++i) QThread::msleep(20);
  ASSERT_GE(browser.answered.load(), 2) << "the browser's session";
  vx::test::SlowClients slow;
  std::vector<std::uint32_t> ten;
  for (std::uint32_t i = 1; i <= 10; ++i) ten.push_back(0x7F000200u + i);
  slow.Start(port_, {0x7F000101u}, 50);
  slow.Start(port_, ten, TWebServer::kMaxConnections / 10 + 2);
  // Until the places are taken and the first stalled requests have run out of time.
  for (int i = 0; i < 300 && (server_->OpenConnections() < TWebServer::kMaxConnections || slow.Cut() < 60); ++i)
    QThread::msleep(20);
  EXPECT_EQ(server_->OpenConnections(), TWebServer::kMaxConnections);
  // Read on a thread of its own: the curl processes below are started from the main thread, and
  // ThreadSanitizer loses the main thread's lock history across such a start (a child that shares
  // the address space until it execs), then reports this read, made under the table's lock.
  const std::size_t held =
      std::async(std::launch::async, [this] { return server_->Connections().Of("127.0.1.1"); }).get();
  EXPECT_LE(held, vx::TWebConnectionTable::kMaxPerAddress);
  int ok = 0;
  for (int i = 0; i < 25; ++i) {
    const CurlResult r = Curl(-1, Url(QStringLiteral("/index.html")));
    if (r.exitCode == 0 && r.Status() == 200 && r.body == "doc /index.html") ++ok;
  }
  EXPECT_EQ(ok, 25);
  const int polled = browser.answered.load();
  QThread::msleep(1000);
  browser.Stop();
  slow.Stop();
  EXPECT_GT(browser.answered.load(), polled) << "the browser still polls";
  EXPECT_EQ(browser.failed.load(), 0);
  EXPECT_GT(slow.Cut(), 100) << "stalled connections were closed";
}

// Clients behind one address: twelve kept-alive connections of one session (a page with several
// connections, or tabs of one browser), then eight sessions with one connection each (several
// browsers behind a router), all polling four times a second for 5 s: every poll is answered on
// the connection it was opened with.
TEST_F(WebServerTest, KeptAliveConnectionsFromOneAddressBeyondSixLoseNoPoll) {
  ASSERT_TRUE(vx::test::EnterOwnNetNamespace());
  port_ = vx::test::FreeTcpPort();
  StartServer();
  struct Case {
    const char* name;
    int connections;
    bool oneSession;
  };
  for (const Case c : {Case{"one session", 12, true}, Case{"eight sessions", 8, false}}) {
    std::string cookie;
    if (c.oneSession) {
      for (int i = 0; i < 2; ++i) ASSERT_EQ(Get(20, "/index.html").compare(0, 15, "HTTP/1.1 200 OK"), 0);
      ASSERT_TRUE(cookies_[20].starts_with("VEXLO="));
      cookie = cookies_[20].substr(6);
    }
    std::vector<std::unique_ptr<Poller>> pollers;
    for (int i = 0; i < c.connections; ++i) pollers.push_back(std::make_unique<Poller>(port_, false, cookie));
    QThread::msleep(5000);
    for (auto& p : pollers) p->Stop();
    for (std::size_t i = 0; i < pollers.size(); ++i) {
      EXPECT_EQ(pollers[i]->failed.load(), 0) << c.name << ", connection " << i;
      EXPECT_EQ(pollers[i]->opened.load(), 1) << c.name << ", connection " << i << ": opened again";
      EXPECT_GE(pollers[i]->answered.load(), 10) << c.name << ", connection " << i;
    }
  }
  // Stopped on a thread of its own: the main thread started a process (ip, for the namespace), and
  // ThreadSanitizer, having lost that thread's lock history, reports the stop's locked write.
  std::async(std::launch::async, [this] { server_.reset(); }).get();
}

// The largest count of unsent bytes that `ss` shows on one established connection of the server's
// port, and how many such connections it lists.
std::pair<long, int> LargestSendQueue(int port) {
  QString out;
  vx::test::RunTool(QStringLiteral("ss"),
                    {QStringLiteral("-tnH"), QStringLiteral("state"), QStringLiteral("established"),
                     QStringLiteral("( sport = :%1 )").arg(port)},
                    &out);
  long largest = 0;
  int count = 0;
  for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    // Receive queue, send queue, local and remote address.
    const QStringList f = line.simplified().split(QLatin1Char(' '));
    if (f.size() < 4) continue;
    largest = std::max(largest, f[1].toLong());
    ++count;
  }
  return {largest, count};
}

// Clients that each pipeline a thousand requests for a 5.8 KB document and never read the replies
// (opening a new connection whenever the server closes one), for 30 s: thirty from 127.0.0.2
// (plain and over TLS), thirty over five addresses and sixty over ten, six from each. A browser
// session that polled before keeps polling without a failure, 25 new curl requests from 127.0.0.1
// are all answered, a new browser gets its session and no reading client holds one, the clients
// that read nothing are cut off, and what the system holds unsent per connection stays small.
struct SlowReadersCase {
  const char* name;
  bool tls;
  int addresses;  // 127.0.0.2, else 127.0.3.1 ...
  int perAddress;
};

void PrintTo(const SlowReadersCase& c, std::ostream* os) { *os << c.name; }

class WebServerSlowReaders : public WebServerTest, public ::testing::WithParamInterface<SlowReadersCase> {};

TEST_P(WebServerSlowReaders, ClientsThatNeverReadLockNobodyOut) {
  const SlowReadersCase& c = GetParam();
  const bool tls = c.tls;
  ASSERT_TRUE(vx::test::EnterOwnNetNamespace());
  port_ = vx::test::FreeTcpPort();
  std::shared_ptr<boost::asio::ssl::context> ctx;
  if (tls) {
    ctx = MakeTls();
    ASSERT_TRUE(ctx);
  }
  StartServer(std::chrono::milliseconds(10000), ctx);
  Poller browser(port_, tls);
  for (int i = 0; i < 500 && browser.answered.load() < 2; ++i) QThread::msleep(20);
  ASSERT_GE(browser.answered.load(), 2) << "the browser's session";
  const int polledBefore = browser.answered.load();
  const auto start = std::chrono::steady_clock::now();
  vx::test::SlowReaders readers;
  std::vector<std::string> from;
  for (int a = 0; a < c.addresses; ++a) {
    const std::uint32_t address = c.addresses == 1 ? 0x7F000002u : 0x7F000301u + static_cast<std::uint32_t>(a);
    readers.Start(port_, address, c.perAddress, tls, "/text/5825");
    in_addr text{htonl(address)};
    from.push_back(::inet_ntoa(text));
  }
  QThread::msleep(2000);
  const QStringList verify = tls ? QStringList{QStringLiteral("--cacert"), CertFile()} : QStringList{};
  int ok = 0;
  long largestQueue = 0;
  int mostConnections = 0;
  std::size_t mostFromReaders = 0;
  for (int i = 0; i < 25; ++i) {
    const CurlResult r = Curl(-1, Url(QStringLiteral("/index.html"), tls), verify);
    if (r.exitCode == 0 && r.Status() == 200 && r.body == "doc /index.html") ++ok;
    const auto [queue, connections] = LargestSendQueue(port_);
    largestQueue = std::max(largestQueue, queue);
    mostConnections = std::max(mostConnections, connections);
    // Read on a thread of its own (see the test above).
    mostFromReaders = std::max(mostFromReaders, std::async(std::launch::async, [this, &from] {
                                                  std::size_t most = 0;
                                                  for (const std::string& f : from)
                                                    most = std::max(most, server_->Connections().Of(f));
                                                  return most;
                                                }).get());
    std::this_thread::sleep_until(start + std::chrono::milliseconds(2000 + 1100 * (i + 1)));
  }
  // A new browser: its page, then a request with the cookie it got, both served.
  const CurlResult page = Curl(7, Url(QStringLiteral("/index.html"), tls), verify);
  const CurlResult again = Curl(7, Url(QStringLiteral("/index.html"), tls), verify);
  EXPECT_EQ(page.Status(), 200) << page.body.toStdString();
  EXPECT_EQ(again.Status(), 200) << again.body.toStdString();
  const std::vector<vx::TWebSession> sessions = server_->Sessions();
  EXPECT_EQ(sessions.size(), 2u) << "the polling browser's and the new one's";
  for (const vx::TWebSession& s : sessions) EXPECT_EQ(s.ipAddress, "127.0.0.1") << "a client that never read";
  std::this_thread::sleep_until(start + std::chrono::seconds(30));
  browser.Stop();
  readers.Stop();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "%s, %.0f s: curl %d of 25, polls %d answered (%d before) %d failed; readers opened %ld, refused %ld, "
      "cut off %ld; largest send queue %ld bytes, most connections %d (%zu of one reader address)\n",
      c.name, seconds, ok, browser.answered.load(), polledBefore, browser.failed.load(), readers.Opened(),
      readers.Refused(), readers.Cut(), largestQueue, mostConnections, mostFromReaders);
  EXPECT_EQ(ok, 25);
  EXPECT_EQ(browser.failed.load(), 0);
  // Four polls a second; at least half of them also in a sanitizer's build.
  EXPECT_GE(browser.answered.load() - polledBefore, 60);
  EXPECT_LE(mostFromReaders, vx::TWebConnectionTable::kMaxPerAddress);
  // Held for the reply deadline of 10 s, the places would be freed fewer than thirty times. A client
  // that never read gives way to the next one of its address at once (counted as refused when that
  // comes within half a second of its start) or is cut off when its reply stalls.
  EXPECT_GE(readers.Cut() + readers.Refused(), 30) << "the clients that read nothing are let go within seconds";
  EXPECT_LE(largestQueue, 256 * 1024) << "unsent bytes held for one connection";
}

// The suite's name is the one the thread sanitizer's run leaves out (see scripts/test.sh).
INSTANTIATE_TEST_SUITE_P(PlainAndTls, WebServerSlowReaders,
                         ::testing::Values(SlowReadersCase{"Plain", false, 1, 30}, SlowReadersCase{"Tls", true, 1, 30},
                                           SlowReadersCase{"FiveAddresses", false, 5, 6},
                                           SlowReadersCase{"TenAddresses", false, 10, 6}),
                         [](const ::testing::TestParamInfo<SlowReadersCase>& p) { return p.param.name; });

// A request that sends a header line now and then is cut off at the short deadline for its
// arrival, also when it is the second on a kept-alive connection; a fast one is not.
TEST_F(WebServerTest, RequestsMustArriveWithinTheirDeadline) {
  vx::TWebServerOptions o;
  o.headDeadline = std::chrono::milliseconds(1500);
  server_ = std::make_unique<TWebServer>(host_, o);
  ASSERT_EQ(server_->Start({"127.0.0.1"}, port_, nullptr), "");
  for (const bool second : {false, true}) {
    const int fd = vx::test::ConnectLoopback(port_);
    ASSERT_GE(fd, 0);
    if (second) {
      const char first[] = "GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
      ASSERT_EQ(::send(fd, first, sizeof first - 1, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof first - 1));
      EXPECT_FALSE(ClosedWithin(fd, 300)) << "the first request's answer, then the connection stays";
    }
    bool cut = false;
    for (int i = 0; i < 20 && !cut; ++i) {
      const std::string line = i == 0 ? "GET /b HTTP/1.1\r\n" : "X-Slow: " + std::to_string(i) + "\r\n";
      cut = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()) ||
            ClosedWithin(fd, 400);
    }
    EXPECT_TRUE(cut) << (second ? "second request" : "first request") << ": not cut off while 20 lines were sent";
    ::close(fd);
  }
}

// A hundred pipelined requests for 5.8 KB each (more than the system buffers): a client that reads
// nothing (with a 4 KiB receive buffer) is cut off (reset) once the write has made no progress for
// the deadline, not before; one that reads 8 KiB every 50 ms keeps the write progressing and gets
// every reply whole, although that takes longer than the deadline.
TEST_F(WebServerTest, RepliesThatMakeNoProgressAreCutOff) {
  vx::TWebServerOptions o;
  o.writeStall = std::chrono::milliseconds(1000);
  server_ = std::make_unique<TWebServer>(host_, o);
  ASSERT_EQ(server_->Start({"127.0.0.1"}, port_, nullptr), "");
  std::string requests;
  for (int i = 0; i < 100; ++i) requests += "GET /text/5825 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (const bool reads : {false, true}) {
    const int fd = vx::test::ConnectLoopback(port_, 0, reads ? 0 : 4096);
    ASSERT_GE(fd, 0);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL), static_cast<ssize_t>(requests.size()));
    std::string got;
    bool reset = false;
    while (!reset && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(15)) {
      pollfd p{fd, static_cast<short>(POLLRDHUP | (reads ? POLLIN : 0)), 0};
      ::poll(&p, 1, 50);
      if (reads && (p.revents & POLLIN)) {
        char buf[8192];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        // Every reply is as long as the first.
        const std::size_t head = got.find("\r\n\r\n");
        if (head != std::string::npos && got.size() >= 100 * (head + 4 + 5825)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      } else if (p.revents & (POLLERR | POLLHUP | POLLRDHUP)) {
        reset = true;
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ::close(fd);
    if (reads) {
      EXPECT_FALSE(reset) << "cut off after " << seconds << " s";
      std::size_t replies = 0;
      for (std::size_t at = 0; (at = got.find("HTTP/1.1 200 OK\r\n", at)) != std::string::npos; ++at) ++replies;
      EXPECT_EQ(replies, 100u);
      EXPECT_GT(seconds, 1.5) << "the replies took longer than the deadline";
    } else {
      EXPECT_TRUE(reset);
      EXPECT_GE(seconds, 0.9);
      EXPECT_LT(seconds, 4.0);
    }
  }
}

// ---- start failures and TLS ----

TEST_F(WebServerTest, TakenPortAndPortZeroAreReported) {
  const int holder = vx::test::HoldTcpPort(port_);
  ASSERT_GE(holder, 0);
  TWebServer s(host_);
  const std::string why = s.Start({"127.0.0.1"}, port_, nullptr);
  EXPECT_NE(why.find("Port " + std::to_string(port_)), std::string::npos) << why;
  EXPECT_NE(why.find("in use"), std::string::npos) << why;
  EXPECT_FALSE(s.Running());
  ::close(holder);
  for (int bad : {0, -1, 65536}) {
    const std::string w = s.Start({"127.0.0.1"}, bad, nullptr);
    EXPECT_NE(w.find("Port " + std::to_string(bad)), std::string::npos) << w;
    EXPECT_FALSE(s.Running());
  }
  // With the port free again it starts, and a restart keeps the sessions.
  ASSERT_EQ(s.Start({"127.0.0.1"}, port_, nullptr), "");
  EXPECT_EQ(Curl(4, Url(QStringLiteral("/"))).Status(), 200);
  ASSERT_EQ(s.Start({"127.0.0.1"}, port_, nullptr), "");
  EXPECT_EQ(s.Sessions().size(), 1u);
  EXPECT_EQ(Curl(4, Url(QStringLiteral("/"))).Header("Set-Cookie").size(), 0) << "the same session";
}

TEST_F(WebServerTest, TlsOnAnyPortWithASecureCookie) {
  auto ctx = MakeTls();
  ASSERT_TRUE(ctx);
  const QString cert = CertFile();
  StartServer(std::chrono::milliseconds(10000), ctx);
  EXPECT_TRUE(server_->Tls());
  const CurlResult r = Curl(5, Url(QStringLiteral("/"), true), {QStringLiteral("--cacert"), cert});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.Status(), 200);
  ASSERT_EQ(r.Header("Set-Cookie").size(), 1);
  EXPECT_TRUE(r.Header("Set-Cookie")[0].endsWith("; Secure")) << r.Header("Set-Cookie")[0].toStdString();
  // Plain HTTP on that port gets no answer.
  const CurlResult plain = Curl(6, Url(QStringLiteral("/")));
  EXPECT_NE(plain.Status(), 200);
}

}  // namespace
