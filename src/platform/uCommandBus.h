#pragma once
// The command message: worker threads, audio callbacks, web threads and dialogs queue work for a
// window by posting a message with two arguments. Posts reach the window on the main thread, in
// the order they were posted (FIFO per target); a post to a window that is closed is dropped.
#include <atomic>
#include <cstdint>
#include <functional>

class QObject;

namespace vx {

using WindowHandle = int;  // 0: no window

constexpr unsigned WM_APP = 0x8000;
constexpr unsigned WM_VX_COMMAND = WM_APP + 0xB3;     // 0x80B3: wParam command code, lParam argument
constexpr unsigned WM_VX_AUDIOSTATE = WM_APP + 0xB0;  // 0x80B0: audio state bits changed
constexpr unsigned WM_VX_ASIORESET = WM_APP + 0xB2;   // 0x80B2: the ASIO driver asks for a reset

using MessageHandler = std::function<void(unsigned msg, std::intptr_t wParam, std::intptr_t lParam)>;

// Registers a window (its QObject decides its lifetime: once destroyed, posts to it are dropped)
// with the handler that receives its messages on the main thread. Returns its handle.
WindowHandle RegisterWindow(QObject* window, MessageHandler handler);
// Forgets a window; posts already queued for it are dropped.
void UnregisterWindow(WindowHandle handle);
bool IsWindow(WindowHandle handle);

// Thread-safe. Returns false (and posts nothing) when the target is not a registered window or
// no application object exists.
bool PostMessageTo(WindowHandle target, unsigned msg, std::intptr_t wParam, std::intptr_t lParam);
inline bool PostCommand(WindowHandle target, int code, std::intptr_t arg) {
  return PostMessageTo(target, WM_VX_COMMAND, code, arg);
}

// A command that only asks the window to show what is new (a repaint) need not wake the main
// thread on its own: it is held back and queued in front of the next message posted to the same
// window, so that both arrive in one wake-up, in their order. While it is held, a second one of
// the same code takes its place with the newer argument (the window sees the newest one once).
// A held command leaves on its own when the poster calls ReleaseHeldCommands with an age it has
// reached. Returns false (and holds nothing) when the target is not a registered window.
bool PostCommandHeld(WindowHandle target, int code, std::intptr_t arg);
// Queues every held command that has waited at least minAgeMs (0: all of them); thread-safe.
void ReleaseHeldCommands(std::int64_t minAgeMs);
// Queues the held commands of target at once when one of them has this code (the others held for
// target leave with it, in their order); returns whether one was held. Thread-safe.
bool ReleaseHeldCommand(WindowHandle target, int code);

// While an object of this class lives on a thread, the messages that thread posts (held commands
// they carry and those it releases included) are collected and queued together when the last
// such object on the thread ends, in their order: a worker that posts several messages in one
// round wakes the window's thread once. Posts of other threads are not held up.
class TPostBatch {
 public:
  TPostBatch();
  ~TPostBatch();
  TPostBatch(const TPostBatch&) = delete;
  TPostBatch& operator=(const TPostBatch&) = delete;
};

// Target of every command message to the main window: set when the main window is created, 0
// before and after. Lives here, beside the handle type, so that every layer may post to it.
extern std::atomic<WindowHandle> MainWindowHandle;

}  // namespace vx
