#pragma once
// TBlocker: tells the system why the program holds off a shutdown while a measurement runs.
//
// It takes a shutdown inhibitor lock of systemd-logind (org.freedesktop.login1.Manager.Inhibit
// over D-Bus) with the reason text, and holds the file descriptor that the call returns: the
// lock lasts exactly as long as that descriptor is open, so removing the reason closes it.
// Desktop shutdown dialogs show the program's name and reason to the user.
//
// Without a reachable bus, blocking is not available: BlockIt and UnBlock return false and the
// measurement runs without a shown reason.
//
// The same lock with another "what" keeps the system awake: TKeepAwake (below) holds a
// "sleep:idle" lock while a measurement runs, so that neither an idle timer nor a suspend
// interrupts it.
#include <QDBusConnection>
#include <QString>

#include <optional>

#include "platform/uCommandBus.h"

namespace vx {

class TBlocker {
 public:
  // Arguments of the inhibitor lock.
  static constexpr const char* kWhat = "shutdown";
  static constexpr const char* kWho = "Vexlo 2026";
  static constexpr const char* kMode = "block";
  static constexpr int kCallTimeoutMs = 3000;  // the main thread never waits longer for logind

  // On the system bus.
  TBlocker();
  // On the given bus (tests use a private bus).
  explicit TBlocker(const QDBusConnection& bus);
  // On the bus at a D-Bus address such as "unix:path=/run/dbus/system_bus_socket".
  explicit TBlocker(const QString& busAddress);
  ~TBlocker();
  TBlocker(const TBlocker&) = delete;

  // What the lock holds off ("shutdown" unless changed; a colon-separated list of logind's lock
  // types). Takes effect at the next BlockIt.
  void SetWhat(const QString& what) { what_ = what; }
  const QString& What() const { return what_; }
  TBlocker& operator=(const TBlocker&) = delete;

  // Registers why as the reason for the window hMainW. Not available: clears the remembered
  // window and returns false. Otherwise takes the inhibitor lock, remembers hMainW (also when the
  // call failed) and returns whether the lock was taken. A second call replaces the reason: the
  // new lock is taken before the old one is dropped, so there is no gap between them.
  bool BlockIt(WindowHandle hMainW, const QString& why);
  // Removes the reason: when available and a window was registered, closes the held lock and
  // returns whether one was held; otherwise false. The remembered window keeps its value.
  bool UnBlock();

  bool IsAvailable() const { return bus_.has_value(); }
  bool IsBlocking() const { return fd_ >= 0; }
  WindowHandle WinLatch() const { return hWinLatch_; }
  // The descriptor of the held lock, -1 when none.
  int InhibitFd() const { return fd_; }
  // Why the last BlockIt failed, empty after a success.
  QString LastError() const { return lastError_; }

 private:
  void Init(const QDBusConnection& bus);
  void Release();
  void CloseLock();

  QString what_ = QString::fromLatin1(kWhat);
  std::optional<QDBusConnection> bus_;  // set while blocking is available
  QString ownConnection_;               // name of a connection this object opened itself
  WindowHandle hWinLatch_ = 0;
  int fd_ = -1;
  QString lastError_;
};

// Keeps the system from going to sleep while a measurement runs: a logind "sleep:idle" lock that
// Hold takes and Release drops. Without a bus it does nothing (and says so by its results).
class TKeepAwake {
 public:
  static constexpr const char* kWhat = "sleep:idle";
  TKeepAwake() { Init(); }
  explicit TKeepAwake(const QDBusConnection& bus) : lock_(bus) { Init(); }
  explicit TKeepAwake(const QString& busAddress) : lock_(busAddress) { Init(); }

  // Takes the lock with the reason why (a lock held already stays, with the new reason).
  bool Hold(const QString& why) { return lock_.BlockIt(1, why); }
  // Drops the lock; true when one was held.
  bool Release() { return lock_.UnBlock(); }
  bool IsHolding() const { return lock_.IsBlocking(); }
  bool IsAvailable() const { return lock_.IsAvailable(); }

 private:
  void Init() { lock_.SetWhat(QString::fromLatin1(kWhat)); }
  TBlocker lock_;
};

}  // namespace vx
