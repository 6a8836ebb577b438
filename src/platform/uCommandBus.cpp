#include "platform/uCommandBus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <map>
#include <mutex>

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
  std::lock_guard<std::mutex> g(hub->mutex);
  hub->windows.erase(handle);
}

bool IsWindow(WindowHandle handle) {
  CommandHub* hub = Hub();
  std::lock_guard<std::mutex> g(hub->mutex);
  auto it = hub->windows.find(handle);
  return it != hub->windows.end() && !it->second.window.isNull();
}

bool PostMessageTo(WindowHandle target, unsigned msg, std::intptr_t wParam, std::intptr_t lParam) {
  if (!QCoreApplication::instance() || !IsWindow(target)) return false;
  QCoreApplication::postEvent(Hub(), new CommandEvent(target, msg, wParam, lParam));
  return true;
}

}  // namespace vx
