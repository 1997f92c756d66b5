// MessagePumps.cpp - waits that pump messages.
#include "kestrel/MessagePumps.h"

#include <limits>
#include <optional>

#include "platform/forms/WinUser.h"
#include "platform/kernel/Synchronization.h"

namespace vx::kestrel {

namespace {

// The wait of PumpWait. With `keptQuit`, a WM_QUIT met is taken from the
// queue and its exit code kept there, and the wait goes on.
bool Pump(kernel::HANDLE handle, kernel::DWORD timeoutMs, kernel::DWORD wakeMask,
          std::optional<vx::forms::win32::WPARAM>* keptQuit) {
    using namespace vx::forms::win32;
    for (;;) {
        const kernel::DWORD result = kernel::MsgWaitForMultipleObjects(1, &handle, FALSE, timeoutMs, wakeMask);
        if (result == kernel::WAIT_OBJECT_0) return true;
        if (result != kernel::WAIT_OBJECT_0 + 1) return false;
        MSG msg;
        while (PeekMessage(&msg, 0, 0, WM_USER - 1, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                if (!keptQuit) return false;
                *keptQuit = msg.wParam;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
}

} // namespace

bool PumpWait(kernel::HANDLE handle, kernel::DWORD timeoutMs, kernel::DWORD wakeMask) {
    return Pump(handle, timeoutMs, wakeMask, nullptr);
}

bool PumpWaitForever(kernel::HANDLE handle, kernel::DWORD wakeMask) {
    return PumpWait(handle, kernel::INFINITE, wakeMask);
}

bool PumpWaitKeepingQuit(kernel::HANDLE handle, kernel::DWORD wakeMask) {
    std::optional<vx::forms::win32::WPARAM> quit;
    const bool signalled = Pump(handle, kernel::INFINITE, wakeMask, &quit);
    if (quit) vx::forms::win32::PostQuitMessage(static_cast<int>(*quit));
    return signalled;
}

forms::ThreadQueue::ExternalWork ServeOtherThreads() {
    forms::ThreadQueue& queue = forms::ThreadQueue::Current();
    queue.SetExternalWaitLimit(std::numeric_limits<std::int64_t>::max());
    return queue.ExpectExternal();
}

void AwaitStarted(kernel::HANDLE started) {
    // A plain wait on the event, which serves nothing and gives no idle turn.
    kernel::WaitForSingleObject(started, kernel::INFINITE);
}

} // namespace vx::kestrel
