#include "platform/uCommandBus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace vx {

std::atomic<WindowHandle> MainWindowHandle{0};

namespace {

const QEvent::Type kCommandEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

struct Message {
  WindowHandle target;
  unsigned msg;
  std::intptr_t wParam, lParam;
};

// One event carries the messages posted together (a batch, or held commands with the message that
// carries them), so that they reach the application's thread in one wake-up.
class CommandEvent : public QEvent {
 public:
  static constexpr int kMaxMessages = 8;
  CommandEvent() : QEvent(kCommandEventType) {}
  bool Add(const Message& m) {
    if (count == kMaxMessages) return false;
    messages[count++] = m;
    return true;
  }
  std::array<Message, kMaxMessages> messages{};
  int count = 0;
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
    const auto* ce = static_cast<const CommandEvent*>(e);
    // Each message looks its window up: a handler may close a window that later ones address.
    for (int i = 0; i < ce->count; ++i) {
      const Message& m = ce->messages[i];
      MessageHandler handler;
      {
        std::lock_guard<std::mutex> g(mutex);
        auto it = windows.find(m.target);
        if (it == windows.end() || it->second.window.isNull()) continue;
        handler = it->second.handler;
      }
      if (handler) handler(m.msg, m.wParam, m.lParam);
    }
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

// The messages that the calling thread collects while a TPostBatch lives on it (null: none), and
// how many batches are open on it.
thread_local CommandEvent* tBatch = nullptr;
thread_local int tBatchDepth = 0;

void PostEvent(CommandEvent* e) { QCoreApplication::postEvent(Hub(), e); }

// Collects messages into as few events as they fit (one while a batch is open on the thread, until
// it is full) and posts each when it is full or Flush is called.
class Collector {
 public:
  ~Collector() { Flush(); }
  void Add(const Message& m) {
    CommandEvent*& e = tBatchDepth > 0 ? tBatch : own_;
    if (e && !e->Add(m)) {
      PostEvent(e);
      e = nullptr;
    }
    if (!e) {
      e = new CommandEvent;
      e->Add(m);
    }
  }
  void Flush() {
    if (own_) PostEvent(own_);
    own_ = nullptr;
  }

 private:
  CommandEvent* own_ = nullptr;  // outside a batch: the messages of this one call
};

// Adds the held commands of target (0: of every window) in their order. The caller holds the
// list's lock.
void TakeHeldLocked(HeldCommands& h, WindowHandle target, Collector& out) {
  std::erase_if(h.list, [target, &out](const HeldCommand& c) {
    if (target != 0 && c.target != target) return false;
    out.Add(Message{c.target, WM_VX_COMMAND, c.code, c.arg});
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
  Collector out;
  if (h.any.load(std::memory_order_acquire)) {
    // The held commands go first, in the same event and under the same lock, so that they keep
    // their place before it.
    std::lock_guard<std::mutex> g(h.mutex);
    TakeHeldLocked(h, target, out);
    out.Add(Message{target, msg, wParam, lParam});
    out.Flush();
    return true;
  }
  out.Add(Message{target, msg, wParam, lParam});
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
  Collector out;
  TakeHeldLocked(h, 0, out);
  out.Flush();
}

bool ReleaseHeldCommand(WindowHandle target, int code) {
  HeldCommands& h = Held();
  if (!h.any.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> g(h.mutex);
  if (std::none_of(h.list.begin(), h.list.end(),
                   [&](const HeldCommand& c) { return c.target == target && c.code == code; }))
    return false;
  Collector out;
  TakeHeldLocked(h, target, out);
  out.Flush();
  return true;
}

TPostBatch::TPostBatch() { ++tBatchDepth; }

TPostBatch::~TPostBatch() {
  if (--tBatchDepth > 0 || !tBatch) return;
  CommandEvent* e = std::exchange(tBatch, nullptr);
  if (QCoreApplication::instance())
    PostEvent(e);
  else
    delete e;  // the application ended meanwhile: no thread would receive them
}

}  // namespace vx
