// The web server's TLS context from PKCS#12 files made by the openssl tool: a small TLS server on
// loopback built on the context is checked by real clients (openssl s_client, curl): TLS 1.1
// refused, 1.2 and 1.3 accepted, the chain verifies against the root alone. Files that cannot
// serve say why in plain words.
#include <gtest/gtest.h>
#include <openssl/provider.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/uMainStrings.h"
#include "net/uWebTls.h"
#include "support/WebCerts.h"

namespace vx {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Accepts TLS connections on 127.0.0.1 with a given context and answers every request with a
// short HTTP reply; counts handshakes that succeeded and failed.
class TlsEchoServer {
 public:
  // Binds to port 0, so the system picks a free port and runs side by side cannot collide. The
  // acceptor already listens once it is constructed, so a client may connect before the thread is
  // running.
  explicit TlsEchoServer(asio::ssl::context& ctx)
      : ctx_(ctx), acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    // The first accept has to be queued before the thread starts: run() returns as soon as no work
    // is pending, and the server would then never answer.
    Accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  // Stopping makes run() return without waiting for open connections. The join must come before
  // the members go, since the handlers use this object on that thread.
  ~TlsEchoServer() {
    io_.stop();
    thread_.join();
  }
  int Port() const { return acceptor_.local_endpoint().port(); }
  // Written on the server thread and read by the test thread, hence atomic.
  std::atomic<int> handshakes{0}, failures{0};

 private:
  // Keeps one accept pending and queues the next from its own handler; an accept error ends that
  // chain. Connections run on the single server thread.
  void Accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket s) {
      if (ec) return;
      // Nothing else owns the connection: every handler holds the shared pointer, and the socket
      // closes when the last one lets go.
      auto st = std::make_shared<asio::ssl::stream<tcp::socket>>(std::move(s), ctx_);
      st->async_handshake(asio::ssl::stream_base::server, [this, st](boost::system::error_code hec) {
        if (hec) {
          ++failures;
          return;
        }
        ++handshakes;
        auto buf = std::make_shared<asio::streambuf>();
        // The blank line ends the request headers. A client that leaves without sending a request
        // ends here with an error, after its handshake has been counted.
        asio::async_read_until(*st, *buf, "\r\n\r\n", [st, buf](boost::system::error_code rec, std::size_t) {
          if (rec) return;
          static const char kReply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
          // The size minus 1 leaves out the terminating zero of the literal, so the body is just
          // the 2 bytes announced by Content-Length.
          asio::async_write(*st, asio::buffer(kReply, sizeof kReply - 1),
                            [st](boost::system::error_code, std::size_t) { st->async_shutdown([st](auto) {}); });
        });
      });
      // Queued while the handshake above is still under way, so a slow or refused client does not
      // hold up the next.
      Accept();
    });
  }

  // Only a reference: the context must outlive the server. The tests declare the result holding it
  // first, so it is destroyed last.
  asio::ssl::context& ctx_;
  // Must stay in front of the acceptor, which is constructed from it; members are initialised in
  // the order of declaration.
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

// The certificates are shared by the whole suite, while the outcome of making them is checked
// again before each test.
class WebTls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { certs_ = &test::SharedWebCerts(made_); }
  // A fatal failure here keeps the test body from running on missing files. English is set because
  // the tests compare message texts.
  void SetUp() override {
    ASSERT_TRUE(made_) << certs_->Log().toStdString();
    SetUiLanguage(kLangEnglish);
  }
  // Trusts the root alone, so the server has to send the intermediate itself. With
  // -verify_return_error a chain that does not verify breaks the handshake, which lets the exit
  // code stand for the verification too.
  static test::ToolRun SClient(int port, const QStringList& extra) {
    QStringList args{QStringLiteral("s_client"), QStringLiteral("-connect"), QStringLiteral("127.0.0.1:%1").arg(port),
                     QStringLiteral("-CAfile"),  certs_->Path("root.crt"),   QStringLiteral("-verify_return_error")};
    return test::RunCaptured(QStringLiteral("openssl"), args + extra);
  }
  static test::WebCerts* certs_;
  static bool made_;
};
test::WebCerts* WebTls::certs_ = nullptr;
bool WebTls::made_ = false;

TEST_F(WebTls, ExportsOfEveryKindServeTls12And13OnlyWithTheirChain) {
  // The legacy export really uses RC2, which OpenSSL 3 does not parse by default.
  const test::ToolRun info = test::RunCaptured(QStringLiteral("openssl"),
                                           {QStringLiteral("pkcs12"), QStringLiteral("-info"), QStringLiteral("-noout"),
                                            QStringLiteral("-in"), certs_->Path("rc2.pfx"), QStringLiteral("-passin"),
                                            QStringLiteral("pass:") + QString::fromLatin1(test::WebCerts::kPassword)});
  EXPECT_NE(info.exitCode, 0) << info.out.toStdString();
  // Either text is accepted: the error about the algorithm or the mention of RC2 itself.
  EXPECT_TRUE(info.out.contains("unsupported") || info.out.contains("RC2")) << info.out.toStdString();

  for (const char* file : {"aes.pfx", "des.pfx", "rc2.pfx"}) {
    SCOPED_TRACE(file);
    const TWebTlsResult r = MakeWebTlsContext(certs_->StdPath(file), test::WebCerts::kPassword);
    ASSERT_TRUE(r.ctx) << r.error;
    EXPECT_TRUE(r.error.empty());
    // The legacy provider stays inside the parsing; the serving side never has it.
    EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "legacy"), 0);
    TlsEchoServer server(*r.ctx);

    // Security level 0 lets the client offer TLS 1.1 at all; at its default level OpenSSL 3 would
    // give up by itself and the server's refusal would go untested.
    const test::ToolRun old = SClient(
        server.Port(), {QStringLiteral("-tls1_1"), QStringLiteral("-cipher"), QStringLiteral("DEFAULT@SECLEVEL=0")});
    EXPECT_NE(old.exitCode, 0) << old.out.toStdString();
    EXPECT_TRUE(old.out.contains("protocol version") || old.out.contains("unsupported protocol"))
        << old.out.toStdString();
    EXPECT_TRUE(old.out.contains("Cipher is (NONE)")) << old.out.toStdString();

    for (const char* version : {"1.2", "1.3"}) {
      const QString v = QString::fromLatin1(version);
      // Turns "1.2" into the option -tls1_2. The replacement works on a copy because the dotted
      // form is needed again for the expected output.
      const test::ToolRun ok = SClient(server.Port(), {QStringLiteral("-tls") + QString(v).replace('.', '_')});
      EXPECT_EQ(ok.exitCode, 0) << ok.out.toStdString();
      EXPECT_TRUE(ok.out.contains(("New, TLSv" + v + ", Cipher is ").toLatin1())) << ok.out.toStdString();
      EXPECT_TRUE(ok.out.contains("Verify return code: 0 (ok)")) << ok.out.toStdString();
      // Leaf and intermediate are sent.
      EXPECT_TRUE(ok.out.contains("1 s:CN = Vexlo Test Intermediate")) << ok.out.toStdString();
    }
    // A second client that makes a full HTTP request. -sS hides the progress but not errors, so a
    // good run prints the body and nothing more.
    const test::ToolRun curl = test::RunCaptured(
        QStringLiteral("curl"),
        {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("20"), QStringLiteral("--cacert"),
         certs_->Path("root.crt"), QStringLiteral("https://127.0.0.1:%1/").arg(server.Port())});
    EXPECT_EQ(curl.exitCode, 0) << curl.out.toStdString();
    EXPECT_EQ(curl.out, "ok");
    // The server's handler of the refused handshake may run just after the client has ended.
    for (int i = 0; i < 200 && server.failures.load() < 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Three successes: s_client with 1.2, s_client with 1.3, and curl. The loop above gives the
    // refusal up to 200 times 10 ms, 2 seconds, to be counted.
    EXPECT_GE(server.handshakes.load(), 3);
    EXPECT_GE(server.failures.load(), 1);  // the TLS 1.1 client reached the server and was refused
  }
}

// At TLS 1.2 only ECDHE with AEAD ciphers is accepted, for an RSA and for an EC certificate: no
// RSA key exchange, no finite-field DHE, no CBC; TLS 1.3 takes each of its suites. openssl s_client
// offers one suite at a time.
TEST_F(WebTls, Tls12OnlyWithEcdheAndAeadCiphers) {
  struct Suite {
    const char* name;
    bool rsa;  // for the RSA certificate (else the EC one)
    bool accepted;
  };
  // A name without ECDHE or DHE means RSA key exchange, and one without GCM or POLY1305 means CBC.
  // AES128-GCM-SHA256 is thus refused for its key exchange although it is AEAD.
  const Suite suites[] = {
      {"ECDHE-RSA-AES128-GCM-SHA256", true, true},
      {"ECDHE-RSA-AES256-GCM-SHA384", true, true},
      {"ECDHE-RSA-CHACHA20-POLY1305", true, true},
      {"ECDHE-ECDSA-AES128-GCM-SHA256", false, true},
      {"ECDHE-ECDSA-AES256-GCM-SHA384", false, true},
      {"ECDHE-ECDSA-CHACHA20-POLY1305", false, true},
      {"AES128-SHA", true, false},
      {"AES256-SHA256", true, false},
      {"AES128-GCM-SHA256", true, false},
      {"AES256-GCM-SHA384", true, false},
      {"ECDHE-RSA-AES128-SHA", true, false},
      {"ECDHE-RSA-AES256-SHA384", true, false},
      {"DHE-RSA-AES128-GCM-SHA256", true, false},
      {"ECDHE-ECDSA-AES128-SHA", false, false},
      {"ECDHE-ECDSA-AES256-SHA384", false, false},
  };
  for (const bool rsa : {true, false}) {
    const TWebTlsResult r = MakeWebTlsContext(certs_->StdPath(rsa ? "rsa.pfx" : "aes.pfx"), test::WebCerts::kPassword);
    ASSERT_TRUE(r.ctx) << r.error;
    TlsEchoServer server(*r.ctx);
    for (const Suite& s : suites) {
      // A suite for the other key type would fail for want of a fitting certificate and prove
      // nothing about the cipher list.
      if (s.rsa != rsa) continue;
      // Level 0 keeps the client from dropping a weak suite before offering it.
      const test::ToolRun run = SClient(server.Port(), {QStringLiteral("-tls1_2"), QStringLiteral("-cipher"),
                                                        QStringLiteral("%1@SECLEVEL=0").arg(QLatin1String(s.name))});
      if (s.accepted) {
        EXPECT_EQ(run.exitCode, 0) << s.name << "\n" << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QByteArray("Cipher is ") + s.name)) << s.name << "\n" << run.out.toStdString();
      } else {
        EXPECT_NE(run.exitCode, 0) << s.name << "\n" << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("Cipher is (NONE)")) << s.name << "\n" << run.out.toStdString();
      }
    }
    // TLS 1.3 suites name neither key exchange nor certificate type, so all three run against both
    // certificates.
    for (const char* suite : {"TLS_AES_128_GCM_SHA256", "TLS_AES_256_GCM_SHA384", "TLS_CHACHA20_POLY1305_SHA256"}) {
      const test::ToolRun run =
          SClient(server.Port(), {QStringLiteral("-tls1_3"), QStringLiteral("-ciphersuites"), QLatin1String(suite)});
      EXPECT_EQ(run.exitCode, 0) << suite << "\n" << run.out.toStdString();
      EXPECT_TRUE(run.out.contains(QByteArray("New, TLSv1.3, Cipher is ") + suite)) << suite;
    }
  }
}

TEST_F(WebTls, FilesThatCannotServeSayWhy) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString empty = tmp.filePath(QStringLiteral("empty.pfx"));
  const QString big = tmp.filePath(QStringLiteral("big.pfx"));
  {
    // The enclosing block closes both files, and so flushes them, before they are read below.
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    QFile b(big);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that must be refused.
    ASSERT_TRUE(b.write(QByteArray(static_cast<qsizetype>(kMaxWebCertFileBytes) + 1, '\0')) > 0);
  }
  const std::string pw = test::WebCerts::kPassword;
  struct Case {
    std::string path, password, says;
  } cases[] = {
      {"", pw, "No certificate file is chosen."},
      {certs_->StdPath("gone.pfx"), pw, "does not exist"},
      {tmp.path().toStdString(), pw, "cannot be read"},
      {empty.toStdString(), pw, "is no PKCS#12 certificate file"},
      {big.toStdString(), pw, "too large"},
      {certs_->StdPath("leaf.crt"), pw, "is no PKCS#12 certificate file"},
      {certs_->StdPath("aes.pfx"), "Geheim#2025", "The password does not open the certificate file"},
      {certs_->StdPath("rc2.pfx"), "", "The password does not open the certificate file"},
      {certs_->StdPath("des.pfx"), "geheim#2026", "The password does not open the certificate file"},
      {certs_->StdPath("nokey.pfx"), pw, "holds no private key"},
      {certs_->StdPath("nocert.pfx"), pw, "holds no certificate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " / " + c.password);
    const TWebTlsResult r = MakeWebTlsContext(c.path, c.password);
    EXPECT_FALSE(r.ctx);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    // The message must also name the file, except where the path is empty or the case is the
    // folder given as a file.
    if (!c.path.empty() && c.says != "cannot be read") {
      EXPECT_NE(r.error.find(c.path), std::string::npos) << r.error;
    }
  }
  SetUiLanguage(kLangGerman);
  const TWebTlsResult de = MakeWebTlsContext(certs_->StdPath("aes.pfx"), "falsch!");
  EXPECT_NE(de.error.find("Das Passwort öffnet die Zertifikatsdatei"), std::string::npos) << de.error;
  // The language outlives this test, and SetUp resets it only for this fixture.
  SetUiLanguage(kLangEnglish);
}

TEST_F(WebTls, WithoutTheLegacyProviderAnRc2FileSaysSoAndAesStillServes) {
  QTemporaryDir noModules;
  ASSERT_TRUE(noModules.isValid());
  const QByteArray before = qgetenv("OPENSSL_MODULES");
  // qgetenv gives an empty value both for an unset and for an empty variable; this flag tells them
  // apart when restoring.
  const bool had = qEnvironmentVariableIsSet("OPENSSL_MODULES");
  // OpenSSL looks for provider modules in this folder; as it is empty, the legacy provider cannot
  // be loaded.
  qputenv("OPENSSL_MODULES", QFile::encodeName(noModules.path()));
  const TWebTlsResult rc2 = MakeWebTlsContext(certs_->StdPath("rc2.pfx"), test::WebCerts::kPassword);
  const TWebTlsResult aes = MakeWebTlsContext(certs_->StdPath("aes.pfx"), test::WebCerts::kPassword);
  // Restored before the checks, so that later tests find the environment as it was.
  if (had)
    qputenv("OPENSSL_MODULES", before);
  else
    qunsetenv("OPENSSL_MODULES");
  EXPECT_FALSE(rc2.ctx);
  EXPECT_NE(rc2.error.find("legacy provider"), std::string::npos) << rc2.error;
  EXPECT_NE(rc2.error.find("RC2"), std::string::npos) << rc2.error;
  EXPECT_TRUE(aes.ctx) << aes.error;
}

TEST_F(WebTls, ContextsAreMadeOnSeveralThreadsAtOnce) {
  std::atomic<int> made{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&made, t] {
      const char* names[] = {"aes.pfx", "des.pfx", "rc2.pfx"};
      // The start is shifted by thread, so different formats are parsed at the same time: thread 0
      // takes aes, des, rc2, thread 1 des, rc2, aes, and thread 3 the same order as thread 0.
      for (int i = 0; i < 3; ++i)
        if (MakeWebTlsContext(certs_->StdPath(names[(t + i) % 3]), test::WebCerts::kPassword).ctx) ++made;
    });
  for (std::thread& t : threads) t.join();
  // 4 threads with 3 files each; a single failed context lowers the count.
  EXPECT_EQ(made.load(), 12);
}

}  // namespace
}  // namespace vx
