#pragma once
// TSessionEndWatcher: tells the program that the system session ends, so that a running
// measurement is stopped and saved before the program goes.
//
// Two sources:
// - systemd-logind over D-Bus: the watcher holds a "delay" shutdown inhibitor lock and listens to
//   PrepareForShutdown. When the signal says the shutdown begins, the session-end handlers run
//   on the main thread and the delay lock is released afterwards, so the shutdown waits for them
//   (up to logind's delay limit). When the shutdown is called off, the lock is taken again.
// - SIGTERM and SIGHUP (the service manager's stop, a closed terminal): the signal handler only
//   writes the signal number into a pipe; the main thread reads it and runs the same handlers.
// Without a bus only the signals are watched.
//
// One watcher per process handles the signals; the previous signal dispositions come back when
// it is destroyed.
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace vx {

class TSessionEndWatcher : public QObject {
 public:
  // Runs on the main thread when the session ends; source: "logind", "SIGTERM" or "SIGHUP".
  using Handler = std::function<void(const QString& source)>;

  static constexpr const char* kWho = "Vexlo 2026";
  static constexpr const char* kWhy = "Saving the running measurement";
  static constexpr int kCallTimeoutMs = 3000;

  // Watches the signals, and logind on the system bus.
  explicit TSessionEndWatcher(Handler onEnd);
  // Watches the signals, and logind on the given bus (tests use a private bus); an empty address
  // watches the signals alone.
  TSessionEndWatcher(Handler onEnd, const QString& busAddress);
  ~TSessionEndWatcher() override;

  bool WatchesLogind() const { return bus_.has_value(); }
  bool WatchesSignals() const { return signalsInstalled_; }
  // The descriptor of the held delay lock, -1 when none.
  int DelayFd() const { return delayFd_; }
  // Why logind is not watched, empty when it is.
  QString LastError() const { return lastError_; }

 private:
  void InitBus(const QDBusConnection& bus);
  void InstallSignals();
  void RestoreSignals();
  bool TakeDelayLock();
  void ReleaseDelayLock();
  void OnPrepareForShutdown(bool start);
  void OnSignalPipe();
  void RunHandler(const QString& source);

  Handler onEnd_;
  std::optional<QDBusConnection> bus_;
  QString ownConnection_;
  int delayFd_ = -1;
  bool signalsInstalled_ = false;
  bool ended_ = false;
  QSocketNotifier* notifier_ = nullptr;
  QString lastError_;
  friend class TSessionEndSlot;
  QObject* slot_ = nullptr;
};

}  // namespace vx
