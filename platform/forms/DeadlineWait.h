// DeadlineWait.h - a pumping wait with a deadline: the loop a VB program
// writes as "Do Until done Or Timer > deadline: DoEvents: Loop", without the
// loop's polling.
//
// Exports: PumpUntilDeadline.
//
// Model. The wait is the queue's PumpUntil: it serves everything in its
// turn and sleeps in the kernel while nothing is pending; a timer of its own
// wakes it at the deadline. So a wait for a connection or an answer that
// never comes sleeps until its deadline in one wait, where the DoEvents loop
// it replaces would call the kernel with a zero time-out over and over.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/forms/MessageQueue.h"

namespace vx::forms {

// Pumps `queue` (the calling thread's) until `done()` holds or
// clock::NowMs() reaches `deadlineMs`. Returns done(); at once, without
// pumping, when it already holds or the deadline has passed. `what` names
// the wait in diagnostics. Throws LoopStall as PumpUntil does.
bool PumpUntilDeadline(ThreadQueue& queue, const std::function<bool()>& done, std::int64_t deadlineMs,
                       const std::string& what);

} // namespace vx::forms
