/*
 * Gets a lock from logind through one blocking D-Bus call and keeps it alive by owning a single
 * file descriptor. Each constructor ends in Init, which fills bus_ when the connection is usable;
 * BlockIt and UnBlock read an empty bus_ as "not available". BlockIt puts a new descriptor into
 * fd_, UnBlock closes it, and the destructor also gives up a connection opened here.
 */
#include "mainwindow/uBlocker.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QVariant>

#include <fcntl.h>
#include <unistd.h>
#include <atomic>

namespace vx {

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

// Qt looks up connections by name and hands back an existing one for a name in use, so each call
// counts up: vexlo-blocker-1, then vexlo-blocker-2.
QString NewConnectionName() {
  static std::atomic<int> counter{0};
  return QStringLiteral("vexlo-blocker-%1").arg(counter.fetch_add(1) + 1);
}
}  // namespace

TBlocker::TBlocker() { Init(QDBusConnection::systemBus()); }

TBlocker::TBlocker(const QDBusConnection& bus) { Init(bus); }

TBlocker::TBlocker(const QString& busAddress) {
  ownConnection_ = NewConnectionName();
  Init(QDBusConnection::connectToBus(busAddress, ownConnection_));
}

TBlocker::~TBlocker() { Release(); }

void TBlocker::Init(const QDBusConnection& bus) {
  // The lock is a file descriptor passed over the bus: a connection that cannot pass descriptors
  // is as good as none.
  if (bus.isConnected() && (bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
    bus_.emplace(bus);
  } else {
    lastError_ = bus.isConnected() ? QStringLiteral("the bus cannot pass file descriptors") : bus.lastError().message();
    // Release leaves lastError_ alone, so the reason set above stays readable.
    Release();
  }
}

void TBlocker::CloseLock() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

void TBlocker::Release() {
  CloseLock();
  // The copy goes first: Qt closes a named connection only when no QDBusConnection object refers
  // to it any more.
  bus_.reset();
  if (!ownConnection_.isEmpty()) {
    QDBusConnection::disconnectFromBus(ownConnection_);
    ownConnection_.clear();
  }
  hWinLatch_ = 0;
}

bool TBlocker::BlockIt(WindowHandle hMainW, const QString& why) {
  if (!bus_) {
    hWinLatch_ = 0;
    return false;
  }
  // hMainW must not be 0, which UnBlock reads as "no window". Latching before the call lets
  // UnBlock close an older lock that a failed call leaves in place.
  hWinLatch_ = hMainW;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
  call << what_ << QString::fromLatin1(kWho) << why << QString::fromLatin1(kMode);
  const QDBusMessage reply = bus_->call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    lastError_ = reply.type() == QDBusMessage::ErrorMessage
                     ? reply.errorName() + QStringLiteral(": ") + reply.errorMessage()
                     : QStringLiteral("no reply to Inhibit");
    return false;
  }
  // Close-on-exec keeps the copy out of programs started later, where it would hold the lock open
  // after CloseLock.
  const auto lock = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
  // The reply's descriptor is closed with the message; keep a copy of our own.
  const int fd = lock.isValid() ? fcntl(lock.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
  if (fd < 0) {
    lastError_ = QStringLiteral("Inhibit returned no file descriptor");
    return false;
  }
  CloseLock();  // a reason registered before is replaced by the new one
  fd_ = fd;
  lastError_.clear();
  return true;
}

bool TBlocker::UnBlock() {
  if (!bus_ || hWinLatch_ == 0) return false;
  const bool held = fd_ >= 0;
  CloseLock();
  return held;
}

}  // namespace vx
