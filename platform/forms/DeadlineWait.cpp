// DeadlineWait.cpp - the pumping wait with a deadline (see the header).
#include "platform/forms/DeadlineWait.h"

#include <algorithm>

#include "platform/forms/Clock.h"

namespace vx::forms {

bool PumpUntilDeadline(ThreadQueue& queue, const std::function<bool()>& done, std::int64_t deadlineMs,
                       const std::string& what) {
    if (done()) return true;
    const std::int64_t left = deadlineMs - clock::NowMs();
    if (left <= 0) return false;
    bool passed = false;
    const std::uintptr_t timer =
        queue.SetTimer(0, 0, static_cast<std::uint32_t>(std::min<std::int64_t>(left, 0x7fffffff)), [&] { passed = true; });
    // The timer's callback writes to the local `passed`, so the timer must be killed before this
    // frame goes, also when PumpUntil throws LoopStall.
    struct Kill {
        ThreadQueue& queue;
        std::uintptr_t id;
        ~Kill() { queue.KillTimer(0, id); }
    } kill{queue, timer};
    queue.PumpUntil([&] { return done() || passed || clock::NowMs() >= deadlineMs; }, what);
    // Asked afresh instead of inferred from the wake-up: a condition that came true just as the
    // deadline passed still counts.
    return done();
}

} // namespace vx::forms
