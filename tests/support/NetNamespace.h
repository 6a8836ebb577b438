#pragma once
// A network namespace of the test's own, so that nothing a test sends or binds can leave the
// machine: only a loopback interface exists in it. Call EnterOwnNetNamespace at the start of a
// test, before the test starts threads (a namespace belongs to the thread that made it and the
// threads it starts later). As root it unshares the network (and with withSys the mounts, with
// a fresh sysfs that shows the namespace's interfaces); otherwise in a user namespace as well.
// Every child process the test starts afterwards (capture, servers) lives in it too.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace vx::test {

// Runs a command; its exit code (-1 when it could not start).
inline int RunTool(const QString& program, const QStringList& args, QString* output = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForStarted(5000)) return -1;
  p.waitForFinished(20000);
  if (output) *output = QString::fromLocal8Bit(p.readAll());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Ends a server a test started, by its process id: the signal, then SIGKILL when it has not
// ended within five seconds.
inline void StopByPid(QProcess& p, int sig = SIGTERM) {
  if (p.state() == QProcess::NotRunning) return;
  ::kill(static_cast<pid_t>(p.processId()), sig);
  if (!p.waitForFinished(5000)) {
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    p.waitForFinished(2000);
  }
}

inline bool EnterOwnNetNamespace(bool withSys = false) {
  const int flags = CLONE_NEWNET | (withSys ? CLONE_NEWNS : 0);
  if (::unshare(flags) != 0 && ::unshare(CLONE_NEWUSER | flags) != 0) {
    std::perror("unshare");
    return false;
  }
  if (withSys) {
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    ::umount2("/sys", MNT_DETACH);
    if (::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) return false;
  }
  return RunTool(QStringLiteral("ip"),
                 {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}) == 0;
}

}  // namespace vx::test
