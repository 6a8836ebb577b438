/*
 * Builds a server-side TLS context from a PKCS#12 file and its password. Control runs in one line:
 * the file is read up to a size limit, parsed into leaf certificate, private key and chain, and
 * these are installed in a fresh Boost.Asio context; the first step that fails ends the run with a
 * message in the user interface language. The parse happens in a temporary OpenSSL library
 * context, and its results cross into the process's own context as DER bytes. The steps share
 * OpenSSL's per-thread error queue, so it is cleared before calls whose errors are read afterwards
 * and again once all has succeeded.
 */
#include "net/uWebTls.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <QString>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/uMainStrings.h"

namespace vx {

namespace {

// Each value needs a case in FaultText: the switch there has no default, so a value without one
// would yield an empty sentence.
enum class TTlsFault {
  NoFile,
  Missing,
  Unreadable,
  TooLarge,
  NotPkcs12,
  WrongPassword,
  LegacyMissing,
  NoCertificate,
  NoKey,
  KeyMismatch,
  Other
};

std::string FaultText(TTlsFault f, const std::string& path, const std::string& detail = {}) {
  const bool de = GetUiLanguage() == kLangGerman;
  const QString p = QString::fromStdString(path);
  QString t;
  switch (f) {
    case TTlsFault::NoFile:
      t = de ? QStringLiteral("Es ist keine Zertifikatsdatei gewählt.")
             : QStringLiteral("No certificate file is chosen.");
      break;
    case TTlsFault::Missing:
      t = de ? QStringLiteral("Die Zertifikatsdatei %1 ist nicht vorhanden.")
             : QStringLiteral("The certificate file %1 does not exist.");
      break;
    case TTlsFault::Unreadable:
      t = de ? QStringLiteral("Die Zertifikatsdatei %1 kann nicht gelesen werden.")
             : QStringLiteral("The certificate file %1 cannot be read.");
      break;
    case TTlsFault::TooLarge:
      t = de ? QStringLiteral("Die Datei %1 ist zu groß für eine Zertifikatsdatei.")
             : QStringLiteral("The file %1 is too large for a certificate file.");
      break;
    case TTlsFault::NotPkcs12:
      t = de ? QStringLiteral("Die Datei %1 ist keine PKCS#12-Zertifikatsdatei (.pfx).")
             : QStringLiteral("The file %1 is no PKCS#12 certificate file (.pfx).");
      break;
    case TTlsFault::WrongPassword:
      t = de ? QStringLiteral("Das Passwort öffnet die Zertifikatsdatei %1 nicht.")
             : QStringLiteral("The password does not open the certificate file %1.");
      break;
    case TTlsFault::LegacyMissing:
      t = de ? QStringLiteral(
                   "Die Zertifikatsdatei %1 ist mit einem alten Verfahren (RC2) verschlüsselt, das den "
                   "Legacy-Provider von OpenSSL braucht; dieser konnte nicht geladen werden. Exportieren "
                   "Sie das Zertifikat mit AES neu.")
             : QStringLiteral(
                   "The certificate file %1 is enciphered with an old method (RC2) that needs OpenSSL's "
                   "legacy provider, which could not be loaded. Export the certificate again with AES.");
      break;
    case TTlsFault::NoCertificate:
      t = de ? QStringLiteral("Die Zertifikatsdatei %1 enthält kein Zertifikat.")
             : QStringLiteral("The certificate file %1 holds no certificate.");
      break;
    case TTlsFault::NoKey:
      t = de ? QStringLiteral("Die Zertifikatsdatei %1 enthält keinen privaten Schlüssel.")
             : QStringLiteral("The certificate file %1 holds no private key.");
      break;
    case TTlsFault::KeyMismatch:
      t = de ? QStringLiteral("Der private Schlüssel in %1 gehört nicht zu seinem Zertifikat.")
             : QStringLiteral("The private key in %1 does not belong to its certificate.");
      break;
    case TTlsFault::Other:
      t = de ? QStringLiteral("Die Zertifikatsdatei %1 kann nicht verwendet werden")
             : QStringLiteral("The certificate file %1 cannot be used");
      break;
  }
  // The text for NoFile has no placeholder, and QString::arg would print a warning for it. The
  // detail is appended only after this replacement, so a "%1" inside it stays as it is.
  if (t.contains(QLatin1String("%1"))) t = t.arg(p);
  if (!detail.empty()) t += QStringLiteral(": ") + QString::fromStdString(detail);
  // The sentence for Other is stored without its full stop so that a detail can follow: "...
  // cannot be used" with the detail "no cipher match" ends as "... cannot be used: no cipher
  // match.". A detail that brings its own full stop gets no second one.
  if (f == TTlsFault::Other && !t.endsWith(QLatin1Char('.'))) t += QLatin1Char('.');
  return t.toStdString();
}

// OpenSSL's reason for the latest error of this thread ("" when there is none); clears the queue.
std::string TakeSslReason() {
  // ERR_get_error hands out the oldest entry first, so the value left after the loop is the
  // newest.
  unsigned long last = 0;
  while (const unsigned long e = ERR_get_error()) last = e;
  if (last == 0) return {};
  // Null for a code without a registered text; building a std::string from it would be undefined
  // behaviour.
  const char* r = ERR_reason_error_string(last);
  return r ? std::string(r) : std::string();
}

// Frees an OpenSSL object through its own function.
template <class T, void (*Free)(T*)>
struct TSslFree {
  // Free must return void to fit the template parameter, which is why BIO uses BIO_free_all and
  // not BIO_free, which returns int. unique_ptr does not call this for a null pointer.
  void operator()(T* p) const { Free(p); }
};
using TBioPtr = std::unique_ptr<BIO, TSslFree<BIO, BIO_free_all>>;
using TPkcs12Ptr = std::unique_ptr<PKCS12, TSslFree<PKCS12, PKCS12_free>>;
using TX509Ptr = std::unique_ptr<X509, TSslFree<X509, X509_free>>;
using TPkeyPtr = std::unique_ptr<EVP_PKEY, TSslFree<EVP_PKEY, EVP_PKEY_free>>;
// Frees the certificates as well as the stack, and gives sk_X509_pop_free the one-argument form
// that TSslFree needs.
void FreeX509Stack(STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); }
using TX509StackPtr = std::unique_ptr<STACK_OF(X509), TSslFree<STACK_OF(X509), FreeX509Stack>>;

// A library context with the default and the legacy provider, made the default of this thread
// while it lives. Only the parsing of the file runs inside it.
class TParseContext {
 public:
  TParseContext() : lib_(OSSL_LIB_CTX_new()) {
    if (!lib_) return;
    // Once a provider is loaded explicitly, OpenSSL no longer falls back to the default provider
    // by itself, so loading only "legacy" would leave the context without the current algorithms.
    default_ = OSSL_PROVIDER_load(lib_, "default");
    legacy_ = OSSL_PROVIDER_load(lib_, "legacy");
    ERR_clear_error();  // a missing legacy provider is reported only where it matters
    // Returns the context that was the thread's default until now, or null on failure; Ok() relies
    // on that.
    previous_ = OSSL_LIB_CTX_set0_default(lib_);
  }
  ~TParseContext() {
    if (!lib_) return;
    // The thread must leave lib_ before it is freed, else later OpenSSL calls on this thread would
    // use a dead context. The providers belong to lib_ and are unloaded before it goes.
    OSSL_LIB_CTX_set0_default(previous_);
    if (legacy_) OSSL_PROVIDER_unload(legacy_);
    if (default_) OSSL_PROVIDER_unload(default_);
    OSSL_LIB_CTX_free(lib_);
  }
  TParseContext(const TParseContext&) = delete;
  TParseContext& operator=(const TParseContext&) = delete;
  // A missing legacy provider does not count as a failure, since files enciphered with current
  // algorithms such as AES parse without it.
  bool Ok() const { return lib_ && default_ && previous_; }
  bool HasLegacy() const { return legacy_ != nullptr; }

 private:
  OSSL_LIB_CTX* lib_ = nullptr;
  OSSL_LIB_CTX* previous_ = nullptr;
  OSSL_PROVIDER* default_ = nullptr;
  OSSL_PROVIDER* legacy_ = nullptr;
};

// The objects of the file, re-encoded in the process's own library context.
struct TPfxContent {
  // The leaf, the certificate that belongs to key; chain holds the file's other certificates
  // without it.
  TX509Ptr cert;
  TPkeyPtr key;
  std::vector<TX509Ptr> chain;
};

// DER bytes of a certificate or a private key (PKCS#8 or the key type's own form); empty when
// it cannot be encoded.
std::vector<unsigned char> CertDer(X509* x) {
  unsigned char* der = nullptr;
  // With a null der, i2d_X509 allocates the buffer itself and the caller has to free it.
  const int n = i2d_X509(x, &der);
  if (n <= 0) return {};
  std::vector<unsigned char> v(der, der + n);
  OPENSSL_free(der);
  return v;
}
std::vector<unsigned char> KeyDer(EVP_PKEY* k) {
  unsigned char* der = nullptr;
  const int n = i2d_PrivateKey(k, &der);
  if (n <= 0) return {};
  std::vector<unsigned char> v(der, der + n);
  // Wipes the buffer before freeing it, as it holds the private key in plain form. The returned
  // vector is a second plain copy, which ParsePfx wipes after decoding.
  OPENSSL_clear_free(der, static_cast<std::size_t>(n));
  return v;
}
TX509Ptr CertFromDer(const std::vector<unsigned char>& der) {
  const unsigned char* p = der.data();
  return TX509Ptr(der.empty() ? nullptr : d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}
TPkeyPtr KeyFromDer(const std::vector<unsigned char>& der) {
  const unsigned char* p = der.data();
  // Detects the key type and accepts both forms that KeyDer may produce.
  return TPkeyPtr(der.empty() ? nullptr : d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size())));
}

// Whether an OpenSSL error of the queue says that an algorithm is not available.
bool QueueSaysUnsupported() {
  unsigned long e = 0;
  const char* file = nullptr;
  int line = 0;
  bool unsupported = false;
  // Peeks at an entry, judges it, then removes it, so the whole queue is empty on return.
  while ((e = ERR_peek_error_line(&file, &line)) != 0) {
    const int reason = ERR_GET_REASON(e);
    // ERR_R_UNSUPPORTED means the same in every OpenSSL library, but EVP_R_UNSUPPORTED_ALGORITHM
    // is only a number within EVP; another library may use it for something else, hence the
    // library test.
    if (reason == ERR_R_UNSUPPORTED || (ERR_GET_LIB(e) == ERR_LIB_EVP && reason == EVP_R_UNSUPPORTED_ALGORITHM))
      unsupported = true;
    ERR_get_error();
  }
  return unsupported;
}

// Works in two phases: inside the block the file is opened and its objects are encoded to DER,
// after it they are decoded again for out. On false, error is set and out may be partly filled, so
// the caller must not use it.
bool ParsePfx(const std::vector<unsigned char>& bytes, const std::string& path, const std::string& password,
              TPfxContent& out, std::string& error) {
  std::vector<unsigned char> certDer, keyDer;
  std::vector<std::vector<unsigned char>> chainDer;
  bool hadCert = false, hadKey = false;
  X509* cert = nullptr;
  EVP_PKEY* key = nullptr;
  {
    // Declared first so that it is destroyed last: the BIO, the PKCS12 and the parsed objects
    // below must be freed while their library context still exists.
    TParseContext scope;
    if (!scope.Ok()) {
      error = FaultText(TTlsFault::Other, path, TakeSslReason());
      return false;
    }
    // The BIO reads from bytes directly without copying, so bytes must outlive it.
    TBioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    TPkcs12Ptr p12(bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr);
    if (!p12) {
      ERR_clear_error();
      error = FaultText(TTlsFault::NotPkcs12, path);
      return false;
    }
    // An empty password may have been given as no password at all.
    const char* pass = password.c_str();
    // Checking the MAC first tells a wrong password apart from other faults before anything is
    // deciphered.
    if (PKCS12_mac_present(p12.get())) {
      const int len = static_cast<int>(password.size());
      if (!PKCS12_verify_mac(p12.get(), pass, len)) {
        // PKCS#12 derives different keys from an empty string and from no password. When "" fails,
        // null is tried, and if that fits, PKCS12_parse gets null too.
        if (!password.empty() || !PKCS12_verify_mac(p12.get(), nullptr, 0)) {
          ERR_clear_error();
          error = FaultText(TTlsFault::WrongPassword, path);
          return false;
        }
        pass = nullptr;
      }
    }
    STACK_OF(X509)* ca = nullptr;
    // Leaves only the errors of PKCS12_parse in the queue for QueueSaysUnsupported to judge.
    ERR_clear_error();
    if (!PKCS12_parse(p12.get(), pass, &key, &cert, &ca)) {
      // Where a MAC is present the password has already been proven right, so a failure here has
      // another cause: an unavailable algorithm without the legacy provider gives LegacyMissing,
      // the rest gives Other.
      const bool unsupported = QueueSaysUnsupported();
      if (unsupported && !scope.HasLegacy())
        error = FaultText(TTlsFault::LegacyMissing, path);
      else if (!PKCS12_mac_present(p12.get()))
        error = FaultText(TTlsFault::WrongPassword, path);  // nothing else tells a wrong password
      else
        error = FaultText(TTlsFault::Other, path, TakeSslReason());
      ERR_clear_error();
      return false;
    }
    // From here each exit frees what PKCS12_parse has returned.
    TX509StackPtr caOwner(ca);
    TX509Ptr certOwner(cert);
    TPkeyPtr keyOwner(key);
    hadCert = certOwner != nullptr;
    hadKey = keyOwner != nullptr;
    if (hadCert) certDer = CertDer(certOwner.get());
    if (hadKey) keyDer = KeyDer(keyOwner.get());
    for (int i = 0; caOwner && i < sk_X509_num(caOwner.get()); ++i) {
      X509* c = sk_X509_value(caOwner.get(), i);
      // A file may list the leaf again among the other certificates; kept, it would be sent twice
      // in the handshake.
      if (certOwner && X509_cmp(c, certOwner.get()) == 0) continue;  // the leaf itself
      chainDer.push_back(CertDer(c));
    }
  }
  // Back in the process's own library context: the objects are decoded anew there.
  if (!certDer.empty()) out.cert = CertFromDer(certDer);
  if (!keyDer.empty()) out.key = KeyFromDer(keyDer);
  // Done before the checks below, so the plain key bytes are wiped on their failure paths too.
  OPENSSL_cleanse(keyDer.data(), keyDer.size());
  for (const std::vector<unsigned char>& der : chainDer)
    if (TX509Ptr c = CertFromDer(der)) out.chain.push_back(std::move(c));
  // An object that was in the file but was lost in encoding or decoding is an error, not an absent
  // one. With three chain certificates of which one fails to decode, 2 != 3 rejects the file.
  if ((hadCert && !out.cert) || (hadKey && !out.key) || out.chain.size() != chainDer.size()) {
    error = FaultText(TTlsFault::Other, path, TakeSslReason());
    return false;
  }
  ERR_clear_error();
  // The key is checked first because PKCS12_parse returns as cert the certificate matching the
  // key. A file with certificates but no key yields neither, and is reported as lacking its key.
  if (!hadKey) {
    error = FaultText(TTlsFault::NoKey, path);
    return false;
  }
  if (!hadCert) {
    error = FaultText(TTlsFault::NoCertificate, path);
    return false;
  }
  return true;
}
// The file's bytes, or the reason they cannot be had.
bool ReadPfxFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path p(path);
  const fs::file_status st = fs::status(p, ec);
  // A failed status query is reported as a missing file too.
  if (ec || !fs::exists(st)) {
    error = FaultText(TTlsFault::Missing, path);
    return false;
  }
  // Keeps directories and devices out before the open; opening a named pipe could block.
  if (!fs::is_regular_file(st)) {
    error = FaultText(TTlsFault::Unreadable, path);
    return false;
  }
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    error = FaultText(TTlsFault::Unreadable, path);
    return false;
  }
  // One byte more than allowed is asked for, so a file of exactly the limit passes, while a larger
  // one fills the extra byte and is refused without being read to its end.
  bytes.resize(kMaxWebCertFileBytes + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Tests bad() and not the stream itself, since a file shorter than the buffer normally sets eof
  // and fail.
  if (in.bad()) {
    error = FaultText(TTlsFault::Unreadable, path);
    return false;
  }
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kMaxWebCertFileBytes) {
    error = FaultText(TTlsFault::TooLarge, path);
    return false;
  }
  return true;
}

}  // namespace

// r.ctx is assigned only at the very end, so a half-configured context never reaches the caller;
// each earlier return has r.error set.
TWebTlsResult MakeWebTlsContext(const std::string& pfxPath, const std::string& password) {
  TWebTlsResult r;
  if (pfxPath.empty()) {
    r.error = FaultText(TTlsFault::NoFile, pfxPath);
    return r;
  }
  std::vector<unsigned char> bytes;
  if (!ReadPfxFile(pfxPath, bytes, r.error)) return r;
  TPfxContent pfx;
  if (!ParsePfx(bytes, pfxPath, password, pfx, r.error)) return r;

  namespace ssl = boost::asio::ssl;
  std::shared_ptr<ssl::context> ctx;
  try {
    // The constructor throws when OpenSSL cannot create the context; the calls below report
    // failure by return value.
    ctx = std::make_shared<ssl::context>(ssl::context::tls_server);
  } catch (const std::exception& e) {
    r.error = FaultText(TTlsFault::Other, pfxPath, e.what());
    return r;
  }
  SSL_CTX* s = ctx->native_handle();
  ERR_clear_error();
  // TLS 1.2 and everything newer; no compression, no renegotiation, no client certificates.
  bool ok = SSL_CTX_set_min_proto_version(s, TLS1_2_VERSION) == 1 && SSL_CTX_set_max_proto_version(s, 0) == 1;
  // Returns the resulting option bits, not a success flag, so it takes no part in ok. The server
  // preference makes the order of the cipher list below decide at TLS 1.2.
  SSL_CTX_set_options(s, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE |
                             SSL_OP_SINGLE_DH_USE | SSL_OP_SINGLE_ECDH_USE);
  // At TLS 1.2 only ephemeral elliptic-curve key exchange with AEAD ciphers: no RSA key exchange (no
  // forward secrecy), no CBC with SHA-1 or SHA-2. TLS 1.3 keeps OpenSSL's own suites, all AEAD.
  ok = ok && SSL_CTX_set_cipher_list(s, "ECDHE+AESGCM:ECDHE+CHACHA20:!aNULL") == 1;
  SSL_CTX_set_verify(s, SSL_VERIFY_NONE, nullptr);
  if (!ok) {
    r.error = FaultText(TTlsFault::Other, pfxPath, TakeSslReason());
    return r;
  }
  // Both calls take references of their own, so pfx can free its objects on return.
  if (SSL_CTX_use_certificate(s, pfx.cert.get()) != 1 || SSL_CTX_use_PrivateKey(s, pfx.key.get()) != 1) {
    r.error = FaultText(TTlsFault::Other, pfxPath, TakeSslReason());
    return r;
  }
  if (SSL_CTX_check_private_key(s) != 1) {
    ERR_clear_error();
    r.error = FaultText(TTlsFault::KeyMismatch, pfxPath);
    return r;
  }
  // Clients need these to build a path to a root they know. They are attached to the context's
  // current certificate, so the leaf must be set before; add1 takes its own reference and leaves
  // pfx.chain its owner.
  for (TX509Ptr& c : pfx.chain) {
    if (SSL_CTX_add1_chain_cert(s, c.get()) != 1) {
      r.error = FaultText(TTlsFault::Other, pfxPath, TakeSslReason());
      return r;
    }
  }
  // Entries left in this thread's queue could make a later SSL_get_error misjudge an unrelated
  // connection.
  ERR_clear_error();
  r.ctx = std::move(ctx);
  return r;
}

}  // namespace vx
