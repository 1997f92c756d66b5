// CallTimeLimit.h - a bound on a thread's calls to objects of other
// processes.
//
// Exports: CallTimeLimit, CallDeadlineOfThisThread.
//
// The bound is kept by the core library, so code that sets one does not
// bring in the local-server transport (loaded on first use), which reads it
// at each call.
#pragma once

#include <chrono>
#include <optional>

namespace vx::com {

// A bound on the calls to other processes that the constructing thread makes
// while the scope lives: a call still unanswered `limit` after the scope
// began fails with RPC_E_TIMEOUT (a call begun after that fails at once,
// unsent), and its reply, should it still come, is dropped. The bound is real
// time, on the steady clock as the bus is: an object that hangs moves no
// virtual clock. Scopes nest; an inner one cannot outlast the outer.
class CallTimeLimit {
public:
    explicit CallTimeLimit(std::chrono::milliseconds limit);
    ~CallTimeLimit();
    CallTimeLimit(const CallTimeLimit&) = delete;
    CallTimeLimit& operator=(const CallTimeLimit&) = delete;

private:
    std::optional<std::chrono::steady_clock::time_point> outer_;
};

// The deadline the innermost CallTimeLimit of this thread set; none outside
// every scope.
std::optional<std::chrono::steady_clock::time_point> CallDeadlineOfThisThread();

} // namespace vx::com
