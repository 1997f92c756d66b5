// CountedEvent.cpp - the counted event over an auto-reset kernel event.
#include "vove/CountedEvent.h"

#include "platform/kernel/CriticalSection.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Synchronization.h"

namespace vx::vove {

// Pairs an interlocked count with a kernel event; both Wait forms go through WaitFor, which tries
// the count before it blocks.
CountedEvent::CountedEvent() { event_ = kernel::CreateEvent(nullptr, kernel::FALSE, kernel::FALSE, nullptr); }

CountedEvent::~CountedEvent() {
    if (event_) kernel::CloseHandle(event_);
}

void CountedEvent::Signal() {
    // Counted before the event is set, so a thread woken by it can find the signal.
    kernel::InterlockedIncrement(&count_);
    if (event_) kernel::SetEvent(event_);
}

bool CountedEvent::TakeOne() {
    for (;;) {
        const kernel::LONG seen = count_;
        if (seen <= 0) return false;
        // Fails when another thread changed the count since it was read; the loop then looks
        // again, which keeps the count from dropping below zero.
        if (kernel::InterlockedCompareExchange(&count_, seen - 1, seen) == seen) return true;
    }
}

int CountedEvent::Wait() { return WaitFor(kernel::INFINITE); }

int CountedEvent::Wait(kernel::DWORD milliseconds) { return WaitFor(milliseconds); }

int CountedEvent::WaitFor(kernel::DWORD milliseconds) {
    if (TakeOne()) return 0;
    if (!event_) return -1;
    switch (kernel::WaitForSingleObject(event_, milliseconds)) {
    case kernel::WAIT_OBJECT_0:
        TakeOne();
        return 0;
    case kernel::WAIT_TIMEOUT: return 1;
    default: return -1;
    }
}

} // namespace vx::vove
