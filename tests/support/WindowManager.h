#pragma once
// A window manager (Openbox) on a test's X server, as a person's desktop has one: it decorates,
// places and limits the windows the program maps.
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QThread>

namespace vxtest {

// A window manager on the X server, ended by its process id.
class WindowManager {
 public:
  explicit WindowManager(const QString& display, const QString& home) : display_(display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("HOME"), home);
    proc_.setProcessEnvironment(env);
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    // Running once it announces itself on the root window.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000 && !Announced()) QThread::msleep(100);
  }
  ~WindowManager() {
    proc_.terminate();
    if (!proc_.waitForFinished(5000)) {
      proc_.kill();
      proc_.waitForFinished(5000);
    }
  }
  bool Announced() const {
    QProcess x;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    x.setProcessEnvironment(env);
    x.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    if (!x.waitForFinished(5000)) return false;
    return QString::fromLocal8Bit(x.readAllStandardOutput()).contains(QStringLiteral("window id"));
  }

 private:
  QString display_;
  QProcess proc_;
};

}  // namespace vxtest
