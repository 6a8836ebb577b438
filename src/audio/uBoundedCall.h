#pragma once
// A call into a sound server's client library that the window's thread waits for only so long:
// a server that hangs (stopped, or stuck) would otherwise freeze the window.
#include <chrono>
#include <functional>

namespace vx {

// How long the window's thread waits for a server's answer before it counts the server as lost.
constexpr auto kServerAnswerLimit = std::chrono::milliseconds(2000);

// Runs call on a thread of its own (named threadName, a literal) and waits for it up to limit.
// True with the call's result when it returned in time. Otherwise false: the call goes on alone
// and must own what it uses. givenUp then runs on the caller's thread before this returns, and
// lateReturn on the call's thread once the call has returned; lateReturn never runs before
// givenUp.
bool CallWithin(std::function<int()> call, int& result, const char* threadName, std::function<void()> givenUp = {},
                std::function<void()> lateReturn = {}, std::chrono::milliseconds limit = kServerAnswerLimit);

}  // namespace vx
