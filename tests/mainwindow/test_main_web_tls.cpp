// Whether the web server speaks TLS, decided from the stored settings: the certificate file and
// the enciphered password give a server context; a missing file, a short or wrong password leave
// the user's choice as it is and tell why TLS is not in force, once per reason.
#include <gtest/gtest.h>

#include "common/uMainStrings.h"
#include "common/uVXCipher.h"
#include "mainwindow/uMainWebTls.h"
#include "settings/uMainSettings.h"
#include "support/WebCerts.h"

namespace vx {
namespace {

class MainWebTls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { certs_ = &test::SharedWebCerts(made_); }
  void SetUp() override {
    ASSERT_TRUE(made_) << certs_->Log().toStdString();
    SetUiLanguage(kLangEnglish);
  }
  static QString Stored(const char* password) { return EncryptKeyPassword(QString::fromUtf8(password)); }
  static test::WebCerts* certs_;
  static bool made_;
};
test::WebCerts* MainWebTls::certs_ = nullptr;
bool MainWebTls::made_ = false;

TEST_F(MainWebTls, SettingsGiveTheContextOrTheReason) {
  const QString good = certs_->Path("aes.pfx");
  const QString right = Stored(test::WebCerts::kPassword);
  struct Case {
    bool doSSL;
    QString file, storedKey;
    bool tls;
    const char* says;  // in the reason; nullptr: no reason
  } cases[] = {
      {false, good, right, false, nullptr},
      {true, good, right, true, nullptr},
      {true, certs_->Path("rc2.pfx"), right, true, nullptr},
      {true, certs_->Path("umlaut.pfx"), Stored(test::WebCerts::kUmlautPassword), true, nullptr},
      {true, certs_->Path("umlaut.pfx"), Stored("Schlussel-2026"), false, "The password does not open"},
      {true, QString(), right, false, "No certificate file is chosen."},
      {true, certs_->Path("gone.pfx"), right, false, "does not exist"},
      {true, certs_->Path("gone.pfx"), QString(), false, "does not exist"},
      {true, good, QString(), false, "No password of the certificate file is stored."},
      {true, good, Stored("Geh"), false, "shorter than four characters"},
      {true, good, QStringLiteral("??"), false, "No password of the certificate file is stored."},
      {true, good, Stored("Geheim#2025"), false, "The password does not open the certificate file"},
      {true, certs_->Path("leaf.crt"), right, false, "is no PKCS#12 certificate file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString() + " / " + c.storedKey.toStdString());
    const TWebTlsChoice d = DecideWebTls(c.doSSL, c.file, c.storedKey);
    EXPECT_EQ(d.wanted, c.doSSL);
    EXPECT_EQ(d.ctx != nullptr, c.tls);
    if (c.says) {
      EXPECT_TRUE(d.reason.startsWith(QStringLiteral("The web server does not use HTTPS although it is chosen")))
          << d.reason.toStdString();
      EXPECT_TRUE(d.reason.contains(QString::fromUtf8(c.says))) << d.reason.toStdString();
      EXPECT_TRUE(d.showReason);
    } else {
      EXPECT_TRUE(d.reason.isEmpty()) << d.reason.toStdString();
      EXPECT_FALSE(d.showReason);
    }
  }
}

TEST_F(MainWebTls, TheChoiceStaysStoredAndEachReasonIsToldOnce) {
  TMainSettings s;
  s.doSSL = true;
  s.theCertFile = certs_->Path("aes.pfx");
  s.theKeyName = Stored("Geheim#2025");
  TWebTlsGate gate;
  TWebTlsChoice first = gate.Decide(s);
  EXPECT_FALSE(first.ctx);
  EXPECT_TRUE(first.showReason);
  EXPECT_FALSE(gate.Decide(s).showReason);  // the server restarts: not told again
  EXPECT_TRUE(s.doSSL);                     // the user's choice is kept for the next save
  EXPECT_EQ(s.theCertFile, certs_->Path("aes.pfx"));

  s.theCertFile = certs_->Path("gone.pfx");  // another reason is told
  EXPECT_TRUE(gate.Decide(s).showReason);
  EXPECT_FALSE(gate.Decide(s).showReason);

  s.theCertFile = certs_->Path("des.pfx");  // put right: TLS in force, nothing to tell
  s.theKeyName = Stored(test::WebCerts::kPassword);
  const TWebTlsChoice ok = gate.Decide(s);
  EXPECT_TRUE(ok.ctx);
  EXPECT_FALSE(ok.showReason);

  s.theCertFile = certs_->Path("gone.pfx");  // broken again after TLS was in force: told again
  EXPECT_TRUE(gate.Decide(s).showReason);

  s.doSSL = false;  // switched off: nothing to tell, and a later failure is new again
  const TWebTlsChoice off = gate.Decide(s);
  EXPECT_FALSE(off.ctx);
  EXPECT_TRUE(off.reason.isEmpty());
  s.doSSL = true;
  EXPECT_TRUE(gate.Decide(s).showReason);

  SetUiLanguage(kLangGerman);
  const TWebTlsChoice de = gate.Decide(s);
  EXPECT_TRUE(de.showReason);  // the text changed with the language
  EXPECT_TRUE(de.reason.startsWith(QStringLiteral("Der Web-Server verwendet kein HTTPS"))) << de.reason.toStdString();
  EXPECT_EQ(WebTlsNoticeHeader(), QStringLiteral("Web-Server ohne HTTPS"));
}

}  // namespace
}  // namespace vx
