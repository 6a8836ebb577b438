#pragma once
// The TLS side of the web server: a server context made from the PKCS#12 file (".pfx") that holds
// the certificate, its private key and the certificates of its issuers.
//
// The file is parsed in a library context of its own that has OpenSSL's default and legacy
// providers, so that files exported by older tools (certificates enciphered with RC2) open as
// well; the legacy provider never reaches the context that serves connections. The certificate
// and key are handed over to the server context re-encoded, and the file's other certificates
// become its chain. Connections speak TLS 1.2 or newer (no upper bound), at 1.2 only with ECDHE key
// exchange and AEAD ciphers (AES-GCM, ChaCha20-Poly1305); the server does not ask clients for
// certificates.
#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>

namespace vx {

struct TWebTlsResult {
  std::shared_ptr<boost::asio::ssl::context> ctx;
  std::string error;  // why ctx is null, in plain words in the language in use (UTF-8)
};

// PKCS#12 file + its password (UTF-8) -> server context, or the reason it cannot be made: no file
// chosen, the file missing or unreadable, no PKCS#12 file, a wrong password, an old cipher whose
// provider cannot be loaded, no certificate or no private key in it, a key that does not belong
// to the certificate. Thread-safe; reads the file once.
TWebTlsResult MakeWebTlsContext(const std::string& pfxPath, const std::string& password);

// The largest certificate file read (a .pfx is a few KiB).
inline constexpr std::size_t kMaxWebCertFileBytes = 1024 * 1024;

}  // namespace vx
