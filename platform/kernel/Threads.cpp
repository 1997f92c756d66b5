// Threads.cpp - threads on pthreads, with their table objects and records.
#include "platform/kernel/Threads.h"
#include "platform/kernel/ThreadCreationSwitch.h"

#include "platform/kernel/ObjectTable.h"
#include "platform/kernel/SynchronizationInternal.h"
#include "platform/vb/Clock.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace vx::kernel {

using detail::Kind;
using detail::Object;
using detail::ObjectRef;
using detail::Session;
using detail::ThreadRecord;

namespace {

constexpr DWORD kMaximumSuspendCount = 127;

// The exit hooks of the calling thread; a thread made by CreateThread runs
// them before it signals its handle, any other thread when it ends.
struct ExitHooks {
    std::vector<std::function<void()>> hooks;
    void Run() {
        // A hook may add another; run until none is left.
        while (!hooks.empty()) {
            auto hook = std::move(hooks.back());
            hooks.pop_back();
            hook();
        }
    }
    ~ExitHooks() { Run(); }
};
thread_local ExitHooks tlsExitHooks;
thread_local int tlsPriority = THREAD_PRIORITY_NORMAL;

std::mutex tickMutex;
std::function<std::uint64_t()> tickSource;

std::shared_ptr<ThreadRecord> RecordOf(HANDLE thread) {
    ObjectRef ref;
    std::shared_ptr<ThreadRecord> record;
    if (!detail::LookupHandle(thread, &ref, &record) || ref.kind != Kind::Thread) return nullptr;
    return record;
}

// Marks the thread ended: abandons its mutexes, signals its handle, drops the
// reference the running thread held.
void Finish(const std::shared_ptr<ThreadRecord>& record, DWORD code) {
    try {
        // Never opens a root: a thread ending after its root closed (at the
        // process's exit) has nothing left there to signal.
        Session session(false);
        session.AbandonThread(record->tid);
        if (Object* object = session.Resolve(record->object)) {
            object->exitCode = code;
            object->signalled = 1;
            session.Release(record->object.slot);
        }
        session.Wake();
    } catch (const std::system_error&) {
        // The root closed under the thread: nothing is left to signal.
    }
}

// Marks the thread ended once nothing of it is left to run in the process.
// It is the first thread-local object of the thread, so it is destroyed after
// all the others (of any library the thread used): their destructors still
// touch the process's shared state, and whoever waits on the handle, such as
// a process about to exit and free that state, must not go on before them.
struct ThreadEnding {
    std::shared_ptr<ThreadRecord> record;
    DWORD code = STILL_ACTIVE;
    ~ThreadEnding() {
        if (record) Finish(record, code);
    }
};

void* Trampoline(void* argument) {
    thread_local ThreadEnding ending;
    std::shared_ptr<ThreadRecord> record(*static_cast<std::shared_ptr<ThreadRecord>*>(argument));
    delete static_cast<std::shared_ptr<ThreadRecord>*>(argument);
    detail::SetCurrentThreadRecord(record);
    {
        std::lock_guard lock(record->mutex);
        record->tid = detail::CurrentThreadId();
        record->started = true;
    }
    record->changed.notify_all();
    DWORD code = 0;
    try {
        detail::CancellationPoint(); // holds a thread made suspended
        code = record->body();
    } catch (const detail::ThreadEnd& end) {
        code = end.code;
    }
    try {
        tlsExitHooks.Run();
    } catch (const detail::ThreadEnd&) {
        // A hook that waits after termination was asked ends here; the code stands.
    }
    record->body = nullptr;
    detail::SetCurrentThreadRecord(nullptr);
    ending.code = code;
    ending.record = std::move(record);
    return nullptr;
}

HANDLE CreateThreadFor(const std::shared_ptr<ThreadRecord>& record, std::size_t stackSize, DWORD* threadId) {
    if (ThreadCreationFails()) {
        detail::SetLastErrorValue(ERROR_MAX_THRDS_REACHED);
        return nullptr;
    }
    HANDLE handle = nullptr;
    try {
        Session session;
        int slot = -1;
        Object* object = session.Allocate(Kind::Thread, std::string(), &slot);
        if (!object) {
            detail::SetLastErrorValue(ERROR_NO_SYSTEM_RESOURCES);
            return nullptr;
        }
        // One reference for the caller's handle, one for the running thread.
        object->handles[session.process()] = 2;
        record->object = ObjectRef{slot, object->generation, Kind::Thread};
        handle = detail::AddHandle(record->object, record);
    } catch (const std::system_error&) {
        detail::SetLastErrorValue(ERROR_NO_SYSTEM_RESOURCES);
        return nullptr;
    }

    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int rc = 0;
    if (stackSize > 0) rc = ::pthread_attr_setstacksize(&attr, std::max<std::size_t>(stackSize, PTHREAD_STACK_MIN));
    pthread_t thread{};
    auto* argument = new std::shared_ptr<ThreadRecord>(record);
    if (rc == 0) rc = ::pthread_create(&thread, &attr, Trampoline, argument);
    ::pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete argument;
        ObjectRef ref;
        detail::RemoveHandle(handle, &ref);
        try {
            Session session;
            if (session.Resolve(ref)) {
                session.Release(ref.slot);
                session.Release(ref.slot);
            }
        } catch (const std::system_error&) {
        }
        // "No more threads" and "invalid argument" stay apart for callers that tell them.
        detail::SetLastErrorValue(rc == EAGAIN ? ERROR_MAX_THRDS_REACHED : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    {
        // The id is the new thread's own; it reports it before anything else.
        std::unique_lock lock(record->mutex);
        record->changed.wait(lock, [&] { return record->started; });
        if (threadId) *threadId = static_cast<DWORD>(record->tid);
    }
    detail::SetLastErrorValue(ERROR_SUCCESS);
    return handle;
}

} // namespace

HANDLE CreateThread(SECURITY_ATTRIBUTES*, std::size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD flags, DWORD* threadId) {
    if (!start) {
        detail::SetLastErrorValue(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto record = std::make_shared<ThreadRecord>();
    record->body = [start, parameter] { return start(parameter); };
    record->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
    return CreateThreadFor(record, stackSize, threadId);
}

HANDLE CreateThread(std::function<DWORD()> body, DWORD flags, DWORD* threadId) {
    if (!body) {
        detail::SetLastErrorValue(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto record = std::make_shared<ThreadRecord>();
    record->body = std::move(body);
    record->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
    return CreateThreadFor(record, 0, threadId);
}

DWORD ResumeThread(HANDLE thread) {
    const auto record = RecordOf(thread);
    if (!record) {
        detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
        return 0xFFFFFFFFu;
    }
    DWORD previous = 0;
    {
        std::lock_guard lock(record->mutex);
        previous = static_cast<DWORD>(record->suspendCount);
        if (record->suspendCount > 0) --record->suspendCount;
    }
    record->changed.notify_all();
    return previous;
}

DWORD SuspendThread(HANDLE thread) {
    const auto record = RecordOf(thread);
    if (!record) {
        detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
        return 0xFFFFFFFFu;
    }
    DWORD previous = 0;
    {
        std::lock_guard lock(record->mutex);
        previous = static_cast<DWORD>(record->suspendCount);
        if (previous >= kMaximumSuspendCount) {
            detail::SetLastErrorValue(ERROR_INVALID_PARAMETER);
            return 0xFFFFFFFFu;
        }
        ++record->suspendCount;
    }
    record->changed.notify_all();
    if (record == detail::CurrentThreadRecord()) {
        detail::CancellationPoint();
    } else {
        detail::WakeAll(); // a thread blocked in a wait looks at its record again
    }
    return previous;
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
    const auto record = RecordOf(thread);
    if (!record) {
        detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard lock(record->mutex);
        if (!record->terminate) {
            record->terminate = true;
            record->terminateCode = exitCode;
        }
    }
    record->changed.notify_all();
    detail::WakeAll();
    if (record == detail::CurrentThreadRecord()) throw detail::ThreadEnd{exitCode};
    return TRUE;
}

void ExitThread(DWORD exitCode) {
    if (detail::CurrentThreadRecord()) throw detail::ThreadEnd{exitCode};
    // A thread this stand-in did not start ends the POSIX way; its exit hooks
    // and mutex abandonment run from its thread-local destructors.
    ::pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    ObjectRef ref;
    if (!detail::LookupHandle(thread, &ref) || ref.kind != Kind::Thread || !exitCode) {
        detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return detail::WithObject(thread, Kind::Thread, [&](Session&, Object& object) {
        *exitCode = object.signalled ? object.exitCode : STILL_ACTIVE;
        return TRUE;
    });
}

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2)); }
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)); }
DWORD GetCurrentThreadId() { return static_cast<DWORD>(detail::CurrentThreadId()); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

BOOL SetThreadPriority(HANDLE thread, int priority) {
    switch (priority) {
    case THREAD_PRIORITY_IDLE: case THREAD_PRIORITY_LOWEST: case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL: case THREAD_PRIORITY_ABOVE_NORMAL: case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
        break;
    default:
        detail::SetLastErrorValue(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (thread == GetCurrentThread() && !detail::CurrentThreadRecord()) {
        tlsPriority = priority;
        return TRUE;
    }
    const auto record = RecordOf(thread);
    if (!record) {
        detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard lock(record->mutex);
    record->priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE thread) {
    if (thread == GetCurrentThread() && !detail::CurrentThreadRecord()) return tlsPriority;
    const auto record = RecordOf(thread);
    if (!record) {
        detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    std::lock_guard lock(record->mutex);
    return record->priority;
}

void Sleep(DWORD milliseconds) {
    const auto record = detail::CurrentThreadRecord();
    if (milliseconds == 0) {
        detail::CancellationPoint();
        std::this_thread::yield();
        return;
    }
    if (!record) {
        if (milliseconds == INFINITE) {
            for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        detail::CancellationPoint();
        std::unique_lock lock(record->mutex);
        const auto interrupted = [&] { return record->terminate || record->suspendCount > 0; };
        if (milliseconds == INFINITE) {
            record->changed.wait(lock, interrupted);
        } else if (!record->changed.wait_until(lock, deadline, interrupted)) {
            return;
        }
    }
}

DWORD GetTickCount() {
    std::function<std::uint64_t()> source;
    {
        std::lock_guard lock(tickMutex);
        source = tickSource;
    }
    std::uint64_t milliseconds = 0;
    if (source) {
        milliseconds = source();
    } else {
        // The system's one tick source, so the tick count agrees with the
        // clock service (and its virtual time in component tests).
        milliseconds = vb::GetTickCount();
    }
    return static_cast<DWORD>(milliseconds & 0xFFFFFFFFu);
}

void SetTickCountSource(std::function<std::uint64_t()> milliseconds) {
    std::lock_guard lock(tickMutex);
    tickSource = std::move(milliseconds);
}

void AtThreadExit(std::function<void()> hook) { tlsExitHooks.hooks.push_back(std::move(hook)); }

} // namespace vx::kernel
