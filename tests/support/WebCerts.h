#pragma once
// Certificates for the tests of the web server's TLS, made at test time by the openssl command
// line tool: a root CA, an intermediate CA it signed and a server certificate for 127.0.0.1 and
// localhost that the intermediate signed, exported as PKCS#12 files the way users make them
// (AES by default, 3DES, and the old RC2 export of `-legacy`), each holding the server's key,
// its certificate and the intermediate; rsa.pfx holds a server certificate with an RSA key (the
// others have P-256 keys) that also allows RSA key exchange. Clients verify against root.crt alone, so they succeed
// only when the server sends the intermediate in its chain.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vx::test {

struct ToolRun {
  int exitCode = -1;
  QByteArray out;  // standard output and standard error together
};

// Runs a program with its arguments (standard input closed at once) and waits up to timeoutMs.
inline ToolRun RunCaptured(const QString& program, const QStringList& args, const QString& workDir = {},
                       int timeoutMs = 30000) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
  p.start(program, args);
  ToolRun r;
  if (!p.waitForStarted(10000)) return r;
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(2000);
    r.out = p.readAll();
    return r;
  }
  r.out = p.readAll();
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}

class WebCerts {
 public:
  static constexpr const char* kPassword = "Geheim#2026";
  // A password beyond ASCII (UTF-8), as a German user may type it.
  static constexpr const char* kUmlautPassword = "Schlüssel-2026";

  // Makes every file; false (with the tool's output in Log()) when a step failed.
  bool Make() {
    if (!dir_.isValid()) return false;
    const QString ext = QStringLiteral("-extfile");
    return WriteText(QStringLiteral("ca.ext"),
                     "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                     "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n") &&
           WriteText(QStringLiteral("leaf.ext"),
                     "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                     "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n"
                     "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n") &&
           Ssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                "root.key", "-out", "root.crt", "-days", "30", "-subj", "/CN=Vexlo Test Root", "-addext",
                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
           Ssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "int.key",
                "-out", "int.csr", "-subj", "/CN=Vexlo Test Intermediate"}) &&
           Ssl({"x509", "-req", "-in", "int.csr", "-CA", "root.crt", "-CAkey", "root.key", "-CAcreateserial", "-out",
                "int.crt", "-days", "30", ext, "ca.ext"}) &&
           Ssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "leaf.key",
                "-out", "leaf.csr", "-subj", "/CN=127.0.0.1"}) &&
           Ssl({"x509", "-req", "-in", "leaf.csr", "-CA", "int.crt", "-CAkey", "int.key", "-CAcreateserial", "-out",
                "leaf.crt", "-days", "30", ext, "leaf.ext"}) &&
           Export("aes.pfx", {}) && Export("des.pfx", {"-keypbe", "PBE-SHA1-3DES", "-certpbe", "PBE-SHA1-3DES"}) &&
           Export("rc2.pfx", {"-legacy"}) &&
           WriteText(QStringLiteral("rsa.ext"),
                     "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n") &&
           Ssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "rsa.key", "-out", "rsa.csr", "-subj",
                "/CN=127.0.0.1"}) &&
           Ssl({"x509", "-req", "-in", "rsa.csr", "-CA", "int.crt", "-CAkey", "int.key", "-CAcreateserial", "-out",
                "rsa.crt", "-days", "30", ext, "rsa.ext"}) &&
           Ssl({"pkcs12", "-export", "-inkey", "rsa.key", "-in", "rsa.crt", "-certfile", "int.crt", "-out", "rsa.pfx",
                "-passout", QString::fromLatin1(kPassword).prepend(QStringLiteral("pass:"))}) &&
           Ssl({"pkcs12", "-export", "-inkey", "leaf.key", "-in", "leaf.crt", "-certfile", "int.crt", "-out",
                "umlaut.pfx", "-passout", QStringLiteral("pass:") + QString::fromUtf8(kUmlautPassword)}) &&
           Ssl({"pkcs12", "-export", "-nokeys", "-in", "leaf.crt", "-certfile", "int.crt", "-out", "nokey.pfx",
                "-passout", QString::fromLatin1(kPassword).prepend(QStringLiteral("pass:"))}) &&
           Ssl({"pkcs12", "-export", "-nocerts", "-inkey", "leaf.key", "-out", "nocert.pfx", "-passout",
                QString::fromLatin1(kPassword).prepend(QStringLiteral("pass:"))});
  }

  QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
  std::string StdPath(const char* name) const { return Path(name).toStdString(); }
  const QByteArray& Log() const { return log_; }

 private:
  bool Ssl(const QStringList& args) {
    const ToolRun r = RunCaptured(QStringLiteral("openssl"), args, dir_.path());
    log_ += "openssl " + args.join(QLatin1Char(' ')).toUtf8() + "\n" + r.out;
    return r.exitCode == 0;
  }
  bool Ssl(std::initializer_list<QString> args) { return Ssl(QStringList(args)); }
  bool Export(const char* name, QStringList extra) {
    QStringList args{QStringLiteral("pkcs12"),    QStringLiteral("-export"),
                     QStringLiteral("-inkey"),    QStringLiteral("leaf.key"),
                     QStringLiteral("-in"),       QStringLiteral("leaf.crt"),
                     QStringLiteral("-certfile"), QStringLiteral("int.crt"),
                     QStringLiteral("-out"),      QString::fromLatin1(name),
                     QStringLiteral("-passout"),  QStringLiteral("pass:") + QString::fromLatin1(kPassword)};
    args += extra;
    return Ssl(args);
  }
  bool WriteText(const QString& name, const char* text) {
    QFile f(dir_.filePath(name));
    return f.open(QIODevice::WriteOnly) && f.write(text) == static_cast<qint64>(qstrlen(text));
  }

  QTemporaryDir dir_;
  QByteArray log_;
};

// One set of certificates per test program, made at its first use; made tells whether every
// file could be made (the log says why not).
inline WebCerts& SharedWebCerts(bool& made) {
  static WebCerts certs;
  static const bool ok = certs.Make();
  made = ok;
  return certs;
}

}  // namespace vx::test
