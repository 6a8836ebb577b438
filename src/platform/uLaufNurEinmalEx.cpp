#include "platform/uLaufNurEinmalEx.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace vx {
namespace {

constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaiseAnswer[] = "ok\n";

struct InstanceState {
  int lockFd = -1;
  QString name;
  QPointer<QLocalServer> server;
  std::function<void()> raiseHandler;
  int pendingRaises = 0;  // requests that came before a handler was set
};

InstanceState& State() {
  static InstanceState state;
  return state;
}

// Socket names live in the runtime folder, so that two users (and tests with their own runtime
// folder) never meet.
QString SocketPath(const QString& name) {
  return QDir(InstanceRuntimeFolder()).filePath(name + QStringLiteral(".socket"));
}

QString LockPath(const QString& name) { return QDir(InstanceRuntimeFolder()).filePath(name + QStringLiteral(".lock")); }

void AnswerRaise(QLocalSocket* socket) {
  // A request is one short line; anything else is closed without effect.
  if (!socket->canReadLine()) {
    if (socket->bytesAvailable() > 64) socket->abort();
    return;
  }
  const QByteArray line = socket->readLine(64);
  if (line == kRaiseRequest) {
    // A request that comes while the program is still starting is kept for the handler.
    if (State().raiseHandler)
      State().raiseHandler();
    else
      ++State().pendingRaises;
    socket->write(kRaiseAnswer);
    socket->flush();
  }
  socket->disconnectFromServer();
}

void StartServer(const QString& name) {
  auto* server = new QLocalServer(QCoreApplication::instance());
  server->setSocketOptions(QLocalServer::UserAccessOption);
  const QString path = SocketPath(name);
  // We hold the lock, so a socket file left behind is from an instance that has ended.
  QLocalServer::removeServer(path);
  if (!server->listen(path)) {
    qWarning("Single instance: cannot listen on %s: %s", qPrintable(path), qPrintable(server->errorString()));
    delete server;
    return;
  }
  QObject::connect(server, &QLocalServer::newConnection, server, [server] {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { AnswerRaise(socket); });
      if (socket->bytesAvailable() > 0) AnswerRaise(socket);
    }
  });
  State().server = server;
}

}  // namespace

QString InstanceRuntimeFolder() {
  QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
    dir = QDir::temp().filePath(QStringLiteral("vexlo-runtime-%1").arg(::getuid()));
    ::mkdir(QFile::encodeName(dir).constData(), 0700);
  }
  return dir;
}

bool IsFirstInstance(const QString& name) {
  InstanceState& st = State();
  if (st.lockFd >= 0) return st.name == name;
  const QByteArray path = QFile::encodeName(LockPath(name));
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  st.lockFd = fd;
  st.name = name;
  StartServer(name);
  return true;
}

bool RaiseFirstInstance(const QString& name, int timeoutMs) {
  // The first instance takes the lock a moment before it listens: a start that comes in between
  // finds no socket yet (or one that refuses), and tries again until the time is up.
  QElapsedTimer t;
  t.start();
  QLocalSocket socket;
  for (;;) {
    socket.connectToServer(SocketPath(name));
    if (socket.waitForConnected(std::max<qint64>(1, timeoutMs - t.elapsed()))) break;
    socket.abort();
    if (t.elapsed() >= timeoutMs) return false;
    QThread::msleep(20);
  }
  const auto left = [&] { return static_cast<int>(std::max<qint64>(1, timeoutMs - t.elapsed())); };
  socket.write(kRaiseRequest);
  if (!socket.waitForBytesWritten(left())) return false;
  while (!socket.canReadLine()) {
    if (t.elapsed() >= timeoutMs || !socket.waitForReadyRead(left())) return false;
  }
  return socket.readLine(64) == kRaiseAnswer;
}

void SetRaiseHandler(std::function<void()> handler) {
  InstanceState& st = State();
  st.raiseHandler = std::move(handler);
  // The requests that came before are answered now, each as it would have been.
  if (!st.raiseHandler) return;
  for (; st.pendingRaises > 0; --st.pendingRaises) st.raiseHandler();
}

void ReleaseFirstInstance() {
  InstanceState& st = State();
  if (st.server) {
    const QString path = st.server->fullServerName();
    delete st.server.data();
    QLocalServer::removeServer(path);
  }
  if (st.lockFd >= 0) {
    ::close(st.lockFd);  // closing the only descriptor drops the lock
    st.lockFd = -1;
  }
  st.name.clear();
}

}  // namespace vx
