#include "platform/uSessionEnd.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <csignal>

namespace vx {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

// The self-pipe of the signal handler: [0] read by the main thread, [1] written by the handler.
int gPipe[2] = {-1, -1};
std::atomic<bool> gSignalsOwned{false};
struct sigaction gOldTerm {
}, gOldHup{};

void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  if (gPipe[1] >= 0) {
    [[maybe_unused]] const ssize_t n = write(gPipe[1], &b, 1);
  }
  errno = saved;
}

QString NewConnectionName() {
  static std::atomic<int> counter{0};
  return QStringLiteral("vexlo-session-%1").arg(counter.fetch_add(1) + 1);
}

}  // namespace

// Receives the bus signal (QtDBus delivers signals to slots of a QObject).
class TSessionEndSlot : public QObject {
  Q_OBJECT
 public:
  explicit TSessionEndSlot(TSessionEndWatcher* w) : w_(w) {}
 public slots:
  void PrepareForShutdown(bool start) { w_->OnPrepareForShutdown(start); }

 private:
  TSessionEndWatcher* w_;
};

TSessionEndWatcher::TSessionEndWatcher(Handler onEnd) : onEnd_(std::move(onEnd)) {
  slot_ = new TSessionEndSlot(this);
  slot_->setParent(this);
  InstallSignals();
  InitBus(QDBusConnection::systemBus());
}

TSessionEndWatcher::TSessionEndWatcher(Handler onEnd, const QString& busAddress) : onEnd_(std::move(onEnd)) {
  slot_ = new TSessionEndSlot(this);
  slot_->setParent(this);
  InstallSignals();
  if (!busAddress.isEmpty()) {
    ownConnection_ = NewConnectionName();
    InitBus(QDBusConnection::connectToBus(busAddress, ownConnection_));
  } else {
    lastError_ = QStringLiteral("no bus");
  }
}

TSessionEndWatcher::~TSessionEndWatcher() {
  ReleaseDelayLock();
  if (bus_) {
    bus_->disconnect(kService, kPath, kInterface, QStringLiteral("PrepareForShutdown"), slot_,
                     SLOT(PrepareForShutdown(bool)));
    bus_.reset();
  }
  if (!ownConnection_.isEmpty()) QDBusConnection::disconnectFromBus(ownConnection_);
  RestoreSignals();
}

void TSessionEndWatcher::InitBus(const QDBusConnection& bus) {
  if (!bus.isConnected()) {
    lastError_ = bus.lastError().message();
    return;
  }
  if (!(bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
    lastError_ = QStringLiteral("the bus cannot pass file descriptors");
    return;
  }
  bus_.emplace(bus);
  if (!bus_->connect(kService, kPath, kInterface, QStringLiteral("PrepareForShutdown"), slot_,
                     SLOT(PrepareForShutdown(bool)))) {
    lastError_ = QStringLiteral("cannot listen to PrepareForShutdown");
    bus_.reset();
    return;
  }
  TakeDelayLock();
}

bool TSessionEndWatcher::TakeDelayLock() {
  if (!bus_ || delayFd_ >= 0) return delayFd_ >= 0;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
  call << QStringLiteral("shutdown") << QString::fromLatin1(kWho) << QString::fromLatin1(kWhy)
       << QStringLiteral("delay");
  const QDBusMessage reply = bus_->call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    lastError_ = reply.errorMessage().isEmpty() ? QStringLiteral("no reply to Inhibit") : reply.errorMessage();
    return false;
  }
  const auto lock = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
  delayFd_ = lock.isValid() ? fcntl(lock.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
  return delayFd_ >= 0;
}

void TSessionEndWatcher::ReleaseDelayLock() {
  if (delayFd_ >= 0) {
    close(delayFd_);
    delayFd_ = -1;
  }
}

void TSessionEndWatcher::InstallSignals() {
  bool expected = false;
  if (!gSignalsOwned.compare_exchange_strong(expected, true)) return;  // another watcher has them
  if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    gSignalsOwned = false;
    return;
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, &gOldTerm);
  sigaction(SIGHUP, &sa, &gOldHup);
  notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { OnSignalPipe(); });
  signalsInstalled_ = true;
}

void TSessionEndWatcher::RestoreSignals() {
  if (!signalsInstalled_) return;
  sigaction(SIGTERM, &gOldTerm, nullptr);
  sigaction(SIGHUP, &gOldHup, nullptr);
  delete notifier_;
  notifier_ = nullptr;
  close(gPipe[0]);
  close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
  signalsInstalled_ = false;
  gSignalsOwned = false;
}

void TSessionEndWatcher::OnSignalPipe() {
  unsigned char b = 0;
  QString source;
  while (read(gPipe[0], &b, 1) == 1) source = b == SIGHUP ? QStringLiteral("SIGHUP") : QStringLiteral("SIGTERM");
  if (!source.isEmpty()) RunHandler(source);
}

void TSessionEndWatcher::OnPrepareForShutdown(bool start) {
  if (start) {
    RunHandler(QStringLiteral("logind"));
    // The handlers are done: the shutdown need not wait any longer.
    ReleaseDelayLock();
  } else {
    // The shutdown was called off: be ready for the next one.
    ended_ = false;
    TakeDelayLock();
  }
}

void TSessionEndWatcher::RunHandler(const QString& source) {
  if (ended_) return;  // the session ends once
  ended_ = true;
  if (onEnd_) onEnd_(source);
}

}  // namespace vx

#include "uSessionEnd.moc"
