// ProcessLocks.cpp - InitMapping's locks on unnamed kernel mutexes.
#include "utility/ProcessLocks.h"

#include "utility/SystemLayer.h"

#include "platform/files/SystemRoot.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Synchronization.h"

#include <pthread.h>

#include <mutex>
#include <utility>
#include <vector>

namespace vx::utility {

namespace {

constexpr int kLocks = 4;

struct Locks {
    std::mutex guard; // guards the fields below
    kernel::HANDLE handles[kLocks] = {};
    bool made = false;
    std::vector<std::function<void()>> forkHooks;
    std::vector<std::function<void()>> rootHooks;
};

void Forget(Locks& locks) {
    for (auto& handle : locks.handles) handle = nullptr;
    locks.made = false;
}

Locks& L();

void AtForkPrepare() { L().guard.lock(); }
void AtForkParent() { L().guard.unlock(); }
void AtForkChild() {
    Locks& locks = L();
    // The kernel gives the child no handles of its parent.
    Forget(locks);
    const auto hooks = locks.forkHooks;
    locks.guard.unlock();
    for (const auto& hook : hooks) hook();
}

Locks& L() {
    static Locks* locks = [] {
        auto* made = new Locks; // never destroyed: threads may outlive static destruction
        files::SystemRoot::AddListener([](files::RootEvent event, const std::filesystem::path&) {
            if (event != files::RootEvent::Closing) return;
            std::vector<std::function<void()>> hooks;
            {
                std::lock_guard lock(L().guard);
                Forget(L());
                hooks = L().rootHooks;
            }
            for (const auto& hook : hooks) hook();
        });
        ::pthread_atfork(AtForkPrepare, AtForkParent, AtForkChild);
        return made;
    }();
    return *locks;
}

kernel::HANDLE Handle(LocalLock lock) {
    InitMapping();
    std::lock_guard guard(L().guard);
    return L().handles[static_cast<int>(lock)];
}

} // namespace

kernel::DWORD TakeLocalLock(LocalLock lock, kernel::DWORD milliseconds) {
    const kernel::DWORD answer = kernel::WaitForSingleObject(Handle(lock), milliseconds);
    return answer == kernel::WAIT_ABANDONED ? kernel::WAIT_OBJECT_0 : answer;
}

void ReleaseLocalLock(LocalLock lock) { kernel::ReleaseMutex(Handle(lock)); }

void OnForkedChild(std::function<void()> forget) {
    std::lock_guard guard(L().guard);
    L().forkHooks.push_back(std::move(forget));
}

void OnRootClosing(std::function<void()> forget) {
    std::lock_guard guard(L().guard);
    L().rootHooks.push_back(std::move(forget));
}

} // namespace vx::utility

extern "C" int InitMapping(void) {
    using namespace vx;
    auto& locks = utility::L();
    {
        std::lock_guard guard(locks.guard);
        if (locks.made) return 1;
    }
    // Made without the guard held, so no kernel call waits under it (a fork
    // takes the kernel's locks and then the guard).
    kernel::HANDLE fresh[utility::kLocks] = {};
    for (auto& handle : fresh) handle = kernel::CreateMutex(nullptr, kernel::FALSE, nullptr);
    {
        std::lock_guard guard(locks.guard);
        bool all = true;
        for (int i = 0; i < utility::kLocks; ++i) {
            if (!locks.handles[i]) std::swap(locks.handles[i], fresh[i]);
            all = all && locks.handles[i] != nullptr;
        }
        // A lock that could not be made is tried again by the next call.
        locks.made = all;
    }
    for (kernel::HANDLE spare : fresh) {
        if (spare) kernel::CloseHandle(spare);
    }
    return 1;
}

extern "C" int ExitMapping(void) { return 0; }
