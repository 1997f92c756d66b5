// CountedEvent.h - an unnamed auto-reset event with a count of the signals
// not yet taken, so that no signal given while nobody waits is lost.
//
// Exports: CountedEvent.
//
// Signal adds one to the count and sets the event. A wait takes a pending
// signal at once when the count is positive; otherwise it waits for the
// event and then takes one from the count if any is left. Answers: 0
// signalled, 1 timed out, -1 failed. As the control always did, a signal
// taken from the count leaves the event set, so the next wait also answers
// 0 at once; the callers only use a wake-up as "look again".
#pragma once

#include "platform/kernel/WinBase.h"

namespace vx::vove {

class CountedEvent {
public:
    CountedEvent();
    ~CountedEvent();
    CountedEvent(const CountedEvent&) = delete;
    CountedEvent& operator=(const CountedEvent&) = delete;

    void Signal();
    int Wait();
    int Wait(kernel::DWORD milliseconds);

private:
    int WaitFor(kernel::DWORD milliseconds);
    bool TakeOne();

    kernel::HANDLE event_ = nullptr;
    kernel::LONG volatile count_ = 0;
};

} // namespace vx::vove
