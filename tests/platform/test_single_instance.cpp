// The single-instance check across real processes: a child program takes the lock and listens,
// the test (a second start) is refused, asks the child's window to come forward, and after a
// SIGKILL of the child a new start is not blocked.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>

#include "platform/uLaufNurEinmalEx.h"


namespace {

constexpr char kChildVar[] = "VEXLO_INSTANCE_CHILD";
const QString kName = QStringLiteral("VexloRun");

bool WaitForFile(const QString& path, int ms) {
  QElapsedTimer t;
  t.start();
  while (!QFile::exists(path)) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  return true;
}

}  // namespace

// Runs only as the child: the first instance, which notes a raise request in a file.
TEST(SingleInstanceChild, HoldsTheLockAndAnswers) {
  if (!std::getenv(kChildVar)) GTEST_SKIP() << "runs as a child process only";
  const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  ASSERT_TRUE(vx::IsFirstInstance(kName));
  vx::SetRaiseHandler([dir] {
    QFile f(QDir(dir).filePath(QStringLiteral("raised")));
    f.open(QIODevice::WriteOnly);
  });
  QFile ready(QDir(dir).filePath(QStringLiteral("ready")));
  ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
  ready.close();
  QElapsedTimer t;  // bounded: the parent kills it long before
  t.start();
  while (t.elapsed() < 30000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(5);
  }
}

TEST(SingleInstance, ASecondStartIsRefusedRaisesTheFirstAndAKilledFirstNeverBlocks) {
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
  setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData(), 1);
  setenv(kChildVar, "1", 1);
  const QByteArray exe = QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
  char arg0[] = "child";
  char arg1[] = "--gtest_filter=SingleInstanceChild.HoldsTheLockAndAnswers";
  char* argv[] = {arg0, arg1, nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.constData(), nullptr, nullptr, argv, environ), 0);
  unsetenv(kChildVar);

  const bool ready = WaitForFile(runtime.filePath(QStringLiteral("ready")), 20000);
  EXPECT_TRUE(ready);
  if (ready) {
    // The second start: refused, and its request brings the first instance forward.
    EXPECT_FALSE(vx::IsFirstInstance(kName));
    EXPECT_TRUE(vx::RaiseFirstInstance(kName));
    EXPECT_TRUE(WaitForFile(runtime.filePath(QStringLiteral("raised")), 5000));
  }

  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);

  // The killed instance left its lock file and socket behind; neither blocks a new start, and
  // the new first instance answers requests itself.
  EXPECT_TRUE(vx::IsFirstInstance(kName));
  bool raisedHere = false;
  vx::SetRaiseHandler([&raisedHere] { raisedHere = true; });
  // The request blocks this thread, so the answering side runs in another thread's client.
  QThread* asker = QThread::create([] { vx::RaiseFirstInstance(kName, 5000); });
  asker->start();
  QElapsedTimer t;
  t.start();
  while (!asker->isFinished() && t.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  asker->wait();
  delete asker;
  EXPECT_TRUE(raisedHere);
  vx::SetRaiseHandler({});
  vx::ReleaseFirstInstance();
  if (oldRuntime.isEmpty())
    unsetenv("XDG_RUNTIME_DIR");
  else
    setenv("XDG_RUNTIME_DIR", oldRuntime.constData(), 1);
}
