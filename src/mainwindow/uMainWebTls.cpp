/*
 * Turns the stored certificate settings into a ready TLS context or a message in the user's
 * language that says why there is none. DecideWebTls makes the decision afresh on each call;
 * TWebTlsGate wraps it and keeps the last reason in told_, so that a repeated start with the same
 * fault is not announced again.
 */
#include "mainwindow/uMainWebTls.h"

#include <QFileInfo>

#include <algorithm>
#include <string>

#include "common/uMainStrings.h"
#include "common/uVXCipher.h"
#include "net/uWebTls.h"
#include "settings/uMainSettings.h"

namespace vx {

namespace {

// The shortest certificate password that is used (shorter ones are never stored by the options
// dialog either).
constexpr int kMinKeyPasswordLength = 4;

QString NoticeText(const QString& why) {
  const bool de = GetUiLanguage() == kLangGerman;
  return (de ? QStringLiteral("Der Web-Server verwendet kein HTTPS, obwohl es gewählt ist:\r\n\r\n%1\r\n\r\n"
                              "Die Wahl bleibt gespeichert; wählen Sie unter Einstellungen -> Optionen -> "
                              "Kommunikation eine gültige Zertifikatsdatei und ihr Passwort.")
             : QStringLiteral("The web server does not use HTTPS although it is chosen:\r\n\r\n%1\r\n\r\n"
                              "The choice stays stored; choose a valid certificate file and its password under "
                              "Settings -> Options -> Communication."))
      .arg(why);
}

}  // namespace

QString WebTlsNoticeHeader() {
  return GetUiLanguage() == kLangGerman ? QStringLiteral("Web-Server ohne HTTPS")
                                        : QStringLiteral("Web Server without HTTPS");
}

// The checks run from file to password to the building of the context, and the first that fails
// supplies the reason. The error text of MakeWebTlsContext is read in any case but counts only
// while c.ctx is empty.
TWebTlsChoice DecideWebTls(bool doSSL, const QString& certFile, const QString& storedKey) {
  TWebTlsChoice c;
  c.wanted = doSSL;
  if (!doSSL) return c;
  const bool de = GetUiLanguage() == kLangGerman;
  QString why;
  QString password = DecryptKeyPassword(storedKey);
  if (certFile.isEmpty() || !QFileInfo(certFile).isFile()) {
    // A missing file is named before the password: the password may well be right.
    why = QString::fromStdString(MakeWebTlsContext(certFile.toStdString(), {}).error);
  } else if (password.isEmpty()) {
    why = de ? QStringLiteral("Für die Zertifikatsdatei ist kein Passwort gespeichert.")
             : QStringLiteral("No password of the certificate file is stored.");
  } else if (password.size() < kMinKeyPasswordLength) {
    // The length counts QChar units: three are refused here, four go on to be tried against the
    // file.
    why = de ? QStringLiteral("Das gespeicherte Passwort der Zertifikatsdatei ist kürzer als vier Zeichen.")
             : QStringLiteral("The stored password of the certificate file is shorter than four characters.");
  } else {
    std::string utf8 = password.toStdString();
    TWebTlsResult r = MakeWebTlsContext(certFile.toStdString(), utf8);
    std::fill(utf8.begin(), utf8.end(), '\0');
    if (r.ctx) c.ctx = std::move(r.ctx);
    why = QString::fromStdString(r.error);
  }
  std::fill(password.begin(), password.end(), QChar(0));
  if (c.ctx) return c;
  c.reason = NoticeText(why);
  c.showReason = true;
  return c;
}

TWebTlsChoice TWebTlsGate::Decide(const TMainSettings& s) { return Decide(s.doSSL, s.theCertFile, s.theKeyName); }

// Only the last reason is kept: reasons A, A, B, A give show, silent, show, show. An empty reason,
// also when TLS is not chosen, clears the memory. Texts are compared, so the same fault in another
// language counts as new.
TWebTlsChoice TWebTlsGate::Decide(bool doSSL, const QString& certFile, const QString& storedKey) {
  TWebTlsChoice c = DecideWebTls(doSSL, certFile, storedKey);
  if (c.reason.isEmpty()) {
    told_.clear();
    return c;
  }
  c.showReason = c.reason != told_;
  told_ = c.reason;
  return c;
}

}  // namespace vx
