// CallTimeLimit.cpp - the thread's call deadline (see CallTimeLimit.h).
#include "platform/com/CallTimeLimit.h"

namespace vx::com {

namespace {

// The deadline of this thread's calls, none when unbounded.
thread_local std::optional<std::chrono::steady_clock::time_point> tCallDeadline;

} // namespace

CallTimeLimit::CallTimeLimit(std::chrono::milliseconds limit) : outer_(tCallDeadline) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    tCallDeadline = outer_ && *outer_ < deadline ? *outer_ : deadline;
}

CallTimeLimit::~CallTimeLimit() { tCallDeadline = outer_; }

std::optional<std::chrono::steady_clock::time_point> CallDeadlineOfThisThread() { return tCallDeadline; }

} // namespace vx::com
