#pragma once
// Whether the web server speaks TLS, decided from the main window's settings when the server
// starts: TLS chosen ("UseSSL"), the certificate file ("Certfile") and its stored password
// ("KeyData", deciphered here). When TLS is chosen but cannot be in force (the file is missing,
// the password is shorter than four characters, wrong, or the file unusable) the choice stays
// stored as the user made it, so that it takes effect again once the file or password is put
// right, and the reason is told once: the same reason again is not shown again until TLS was in
// force in between or another reason came up.
#include <QString>

#include <boost/asio/ssl/context.hpp>
#include <memory>

namespace vx {

struct TMainSettings;

struct TWebTlsChoice {
  std::shared_ptr<boost::asio::ssl::context> ctx;  // set: every binding speaks TLS with it
  bool wanted = false;                             // the user chose TLS
  QString reason;                                  // wanted but not in force: why (message text)
  bool showReason = false;                         // the reason is new: show it now
};

// The decision without memory (showReason is true whenever there is a reason). The settings are
// not changed.
TWebTlsChoice DecideWebTls(bool doSSL, const QString& certFile, const QString& storedKey);

// The header of the message that tells why TLS is not in force.
QString WebTlsNoticeHeader();

class TWebTlsGate {
 public:
  // DecideWebTls on the settings; showReason only when this reason was not told last.
  TWebTlsChoice Decide(const TMainSettings& s);
  TWebTlsChoice Decide(bool doSSL, const QString& certFile, const QString& storedKey);

 private:
  QString told_;
};

}  // namespace vx
