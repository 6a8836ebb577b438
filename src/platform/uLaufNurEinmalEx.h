#pragma once
// Single-instance check. The first instance of the program holds an exclusive lock on a file in
// the user's runtime folder for as long as it runs; the kernel drops the lock when the process
// ends in any way (also by SIGKILL), so a killed instance never blocks the next start. Beside the
// lock the first instance listens on a local socket of the same name: a later start connects to
// it and asks the running window to come to the front.
#include <QString>

#include <functional>

namespace vx {

// Takes the single-instance lock `name`. True when this process is the first instance (it then
// keeps the lock for its whole life and listens for later starts); false when another process
// holds the lock or the lock cannot be taken at all (the program then behaves as a second
// instance). A QCoreApplication must exist. Calling it again in the first instance returns true.
bool IsFirstInstance(const QString& name);

// In a later instance: asks the first instance to bring its window to the front. True when the
// first instance confirmed the request within timeoutMs (a first instance that is still
// starting confirms it once its event loop runs; it keeps the request until it has a window).
bool RaiseFirstInstance(const QString& name, int timeoutMs = 10000);

// In the first instance: what to do (on the main thread) when a later start asks for the window.
// Requests that came before the handler was set are handed to it at once, one call each.
void SetRaiseHandler(std::function<void()> handler);

// The folder that holds the lock files and sockets: the XDG runtime folder, or a private folder
// in the temporary folder where the system has none.
QString InstanceRuntimeFolder();

// Gives the lock and the socket up (for tests; the program keeps them until it ends).
void ReleaseFirstInstance();

}  // namespace vx
