#include "platform/uCommandBus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

namespace vx {

std::atomic<WindowHandle> MainWindowHandle{0};

namespace {

const QEvent::Type kCommandEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class CommandEvent : public QEvent {
 public:
  CommandEvent(WindowHandle t, unsigned m, std::intptr_t w, std::intptr_t l)
      : QEvent(kCommandEventType), target(t), msg(m), wParam(w), lParam(l) {}
  WindowHandle target;
  unsigned msg;
  std::intptr_t wParam, lParam;
};

struct Entry {
  QPointer<QObject> window;
  MessageHandler handler;
};

// The hub receives every posted message on the application's thread and forwards it to the
// registered window, if that window still exists.
class CommandHub : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != kCommandEventType) return QObject::event(e);
    auto* ce = static_cast<CommandEvent*>(e);
    MessageHandler handler;
    {
      std::lock_guard<std::mutex> g(mutex);
      auto it = windows.find(ce->target);
      if (it == windows.end() || it->second.window.isNull()) return true;
      handler = it->second.handler;
    }
    if (handler) handler(ce->msg, ce->wParam, ce->lParam);
    return true;
  }
  std::mutex mutex;
  std::map<WindowHandle, Entry> windows;
  WindowHandle next = 1;
};

CommandHub* Hub() {
  // The hub lives as long as the process and belongs to the application's thread.
  static CommandHub* hub = [] {
    auto* h = new CommandHub;
    if (QCoreApplication::instance()) h->moveToThread(QCoreApplication::instance()->thread());
    return h;
  }();
  return hub;
}

// Commands held back until the next post to their window (PostCommandHeld), oldest first.
struct HeldCommand {
  WindowHandle target;
  int code;
  std::intptr_t arg;
  std::chrono::steady_clock::time_point since;
};

struct HeldCommands {
  std::mutex mutex;
  std::vector<HeldCommand> list;
  std::atomic<bool> any{false};  // a post looks here before it takes the lock
};

HeldCommands& Held() {
  static HeldCommands h;
  return h;
}

void Queue(WindowHandle target, unsigned msg, std::intptr_t wParam, std::intptr_t lParam) {
  QCoreApplication::postEvent(Hub(), new CommandEvent(target, msg, wParam, lParam));
}

// Queues the held commands of target (0: of every window) in their order. The caller holds the
// list's lock.
void QueueHeldLocked(HeldCommands& h, WindowHandle target) {
  std::erase_if(h.list, [target](const HeldCommand& c) {
    if (target != 0 && c.target != target) return false;
    Queue(c.target, WM_VX_COMMAND, c.code, c.arg);
    return true;
  });
  h.any.store(!h.list.empty(), std::memory_order_release);
}

}  // namespace

WindowHandle RegisterWindow(QObject* window, MessageHandler handler) {
  CommandHub* hub = Hub();
  std::lock_guard<std::mutex> g(hub->mutex);
  const WindowHandle h = hub->next++;
  hub->windows[h] = Entry{QPointer<QObject>(window), std::move(handler)};
  return h;
}

void UnregisterWindow(WindowHandle handle) {
  CommandHub* hub = Hub();
  {
    std::lock_guard<std::mutex> g(hub->mutex);
    hub->windows.erase(handle);
  }
  HeldCommands& h = Held();
  std::lock_guard<std::mutex> g(h.mutex);
  std::erase_if(h.list, [handle](const HeldCommand& c) { return c.target == handle; });
  h.any.store(!h.list.empty(), std::memory_order_release);
}

bool IsWindow(WindowHandle handle) {
  CommandHub* hub = Hub();
  std::lock_guard<std::mutex> g(hub->mutex);
  auto it = hub->windows.find(handle);
  return it != hub->windows.end() && !it->second.window.isNull();
}

bool PostMessageTo(WindowHandle target, unsigned msg, std::intptr_t wParam, std::intptr_t lParam) {
  if (!QCoreApplication::instance() || !IsWindow(target)) return false;
  HeldCommands& h = Held();
  if (h.any.load(std::memory_order_acquire)) {
    // The held commands go first, under the same lock, so that they keep their place before it.
    std::lock_guard<std::mutex> g(h.mutex);
    QueueHeldLocked(h, target);
    Queue(target, msg, wParam, lParam);
    return true;
  }
  Queue(target, msg, wParam, lParam);
  return true;
}

bool PostCommandHeld(WindowHandle target, int code, std::intptr_t arg) {
  if (!QCoreApplication::instance() || !IsWindow(target)) return false;
  HeldCommands& h = Held();
  std::lock_guard<std::mutex> g(h.mutex);
  for (HeldCommand& c : h.list) {
    if (c.target == target && c.code == code) {
      c.arg = arg;
      return true;
    }
  }
  h.list.push_back(HeldCommand{target, code, arg, std::chrono::steady_clock::now()});
  h.any.store(true, std::memory_order_release);
  return true;
}

void ReleaseHeldCommands(std::int64_t minAgeMs) {
  HeldCommands& h = Held();
  if (!h.any.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> g(h.mutex);
  if (h.list.empty()) return;
  // The oldest decides: the others were held after it and leave with it, in their order.
  const auto age = std::chrono::steady_clock::now() - h.list.front().since;
  if (minAgeMs > 0 && age < std::chrono::milliseconds(minAgeMs)) return;
  QueueHeldLocked(h, 0);
}

}  // namespace vx
