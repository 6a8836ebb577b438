#pragma once
// A window manager (Openbox) on a test's X server, as a person's desktop has one: it decorates,
// places and limits the windows the program maps.
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

namespace vxtest {

// A window manager on the X server, ended by its process id. It counts as started once it
// announces itself on the root window; on a busy machine that may take long, so the wait is
// bounded generously and ends as soon as the announcement is there. A window manager that ended
// before it announced itself is started again.
class WindowManager {
 public:
  explicit WindowManager(const QString& display, const QString& home) : display_(display) {
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("DISPLAY"), display);
    env_.insert(QStringLiteral("HOME"), home);
    proc_.setProcessEnvironment(env_);
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    for (int starts = 0; starts < 3 && !announced_ && t.elapsed() < kBoundMs; ++starts) {
      proc_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
      if (!proc_.waitForStarted(kBoundMs)) continue;
      // Polled while it runs; a poll waits on the process, so its end is seen at once.
      while (t.elapsed() < kBoundMs && !Announced() && !proc_.waitForFinished(100)) {
      }
    }
  }
  ~WindowManager() {
    if (proc_.state() == QProcess::NotRunning) return;
    proc_.terminate();
    if (!proc_.waitForFinished(5000)) {
      proc_.kill();
      proc_.waitForFinished(5000);
    }
  }
  // True once the window manager has set its check window on the root window.
  bool Announced() const {
    if (announced_) return true;
    if (proc_.state() != QProcess::Running) return false;
    QProcess x;
    x.setProcessEnvironment(env_);
    x.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    if (!x.waitForFinished(kBoundMs)) {
      x.kill();
      x.waitForFinished(5000);
      return false;
    }
    announced_ = QString::fromLocal8Bit(x.readAllStandardOutput()).contains(QStringLiteral("window id"));
    return announced_;
  }

 private:
  static constexpr int kBoundMs = 60000;
  QString display_;
  QProcessEnvironment env_;
  QProcess proc_;
  mutable bool announced_ = false;
};

}  // namespace vxtest
