#pragma once
// chronyd as the time server of a test: serving its clock (shifted by libfaketime when asked) on
// 127.0.0.1 at an unprivileged port, inside the test's own network namespace; started by the
// test and stopped by its process id.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/types.h>
#include <unistd.h>

#include <csignal>

#include "net/uSntpClient.h"
#include "support/NetNamespace.h"

namespace vx::test {

inline constexpr const char* kFakeTimeLib = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

class ChronyServer {
 public:
  // fakeTime: a FAKETIME value ("+2s", "@2036-02-07 06:28:30") or empty for the real clock.
  // True once the server answers a query.
  bool Start(int port, const QString& fakeTime = QString()) {
    port_ = port;
    const QString conf = dir_.filePath(QStringLiteral("chrony.conf"));
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QStringLiteral("port %1\nbindaddress 127.0.0.1\nallow 127.0.0.1\nlocal stratum 8\ncmdport 0\n"
                           "pidfile %2\n")
                .arg(port)
                .arg(dir_.filePath(QStringLiteral("chronyd.pid")))
                .toUtf8());
    f.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!fakeTime.isEmpty()) {
      env.insert(QStringLiteral("LD_PRELOAD"), QString::fromLatin1(kFakeTimeLib));
      env.insert(QStringLiteral("FAKETIME"), fakeTime);
      env.insert(QStringLiteral("FAKETIME_DONT_RESET"), QStringLiteral("1"));
    }
    p_.setProcessEnvironment(env);
    p_.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{QStringLiteral("-d"), QStringLiteral("-x"), QStringLiteral("-f"), conf};
    if (::geteuid() == 0) args << QStringLiteral("-u") << QStringLiteral("root");
    p_.start(QStringLiteral("chronyd"), args);
    if (!p_.waitForStarted(5000)) return false;
    for (int i = 0; i < 50; ++i) {
      if (SntpQuery(HostPort(), 200).ok) return true;
      if (p_.state() == QProcess::NotRunning) return false;
    }
    return false;
  }
  QString HostPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
  QString Log() { return QString::fromLocal8Bit(p_.readAll()); }
  void Stop() { StopByPid(p_); }
  ~ChronyServer() { Stop(); }

 private:
  QTemporaryDir dir_;
  QProcess p_;
  int port_ = 0;
};

}  // namespace vx::test
