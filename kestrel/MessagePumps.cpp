// MessagePumps.cpp - waits that pump messages.
#include "kestrel/MessagePumps.h"

#include <limits>
#include <thread>

#include "platform/forms/WinUser.h"
#include "platform/kernel/Synchronization.h"

namespace vx::kestrel {

bool PumpWait(kernel::HANDLE handle, kernel::DWORD timeoutMs, kernel::DWORD wakeMask) {
    using namespace vx::forms::win32;
    for (;;) {
        const kernel::DWORD result = kernel::MsgWaitForMultipleObjects(1, &handle, FALSE, timeoutMs, wakeMask);
        if (result == kernel::WAIT_OBJECT_0) return true;
        if (result != kernel::WAIT_OBJECT_0 + 1) return false;
        MSG msg;
        while (PeekMessage(&msg, 0, 0, WM_USER - 1, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return false;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
}

bool PumpWaitForever(kernel::HANDLE handle, kernel::DWORD wakeMask) {
    return PumpWait(handle, kernel::INFINITE, wakeMask);
}

forms::ThreadQueue::ExternalWork ServeOtherThreads() {
    forms::ThreadQueue& queue = forms::ThreadQueue::Current();
    queue.SetExternalWaitLimit(std::numeric_limits<std::int64_t>::max());
    return queue.ExpectExternal();
}

void AwaitStarted(kernel::HANDLE started) {
    while (kernel::WaitForSingleObject(started, 0) == kernel::WAIT_TIMEOUT) std::this_thread::yield();
}

} // namespace vx::kestrel
