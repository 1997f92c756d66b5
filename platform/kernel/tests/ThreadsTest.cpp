// ThreadsTest.cpp - threads: suspension, exit codes, termination, abandonment
// by a thread that ends, priorities, the tick count, exit hooks and the end
// of a thread's thread-local objects.
#include "platform/kernel/Kernel.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "platform/kernel/testing/KernelTesting.h"

#include "platform/files/testing/FreshRootTest.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace vx::kernel {
namespace {

using files::testing::FreshRootTest;
using testing::WaitUntil;
using testing::WaiterCount;

// Creates threads, brings each to a known state and checks what waits, exit codes and mutex
// ownership then report. The tests synchronise on observable state, through WaitUntil with
// WaiterCount or an atomic, because a fixed sleep could not show that a thread has really blocked.
// Waits for a thread handle to be signalled are bounded by kBoundMs, so a lost signal becomes a
// failed expectation and not a hang. Many thread bodies capture locals by reference, so a test
// must see its thread end before it returns.
constexpr DWORD kBoundMs = 30000;

class ThreadsTest : public FreshRootTest {};

// Shared by the tests that start CountAndReturn, so a test that checks the count must set it to 0
// first.
std::atomic<int> ran{0};

// Turns the pointer argument back into a number and returns it as the exit code: a parameter of
// reinterpret_cast<void*>(42) ends the thread with code 42.
DWORD CountAndReturn(void* parameter) {
    ++ran;
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(parameter));
}

TEST_F(ThreadsTest, SuspendedThreadRunsOnlyAfterResume) {
    ran = 0;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, CountAndReturn, reinterpret_cast<void*>(42), CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    DWORD code = 0;
    EXPECT_EQ(GetExitCodeThread(thread, &code), TRUE);
    EXPECT_EQ(code, STILL_ACTIVE);
    // The short wait gives a wrongly started thread time to run; without it the check that ran is
    // still 0 could pass by luck.
    EXPECT_EQ(WaitForSingleObject(thread, 100), WAIT_TIMEOUT);
    EXPECT_EQ(ran.load(), 0);
    // ResumeThread answers the suspend count from before the call: 1 here, which lets the thread
    // start, and 0 further down, where the thread has ended and nothing is left to resume.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, kBoundMs), WAIT_OBJECT_0);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(GetExitCodeThread(thread, &code), TRUE);
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(ResumeThread(thread), 0u);
    EXPECT_EQ(CloseHandle(thread), TRUE);
}

TEST_F(ThreadsTest, ExitCodeIsStillActiveWhileRunningThenTheReturnValue) {
    HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    DWORD seenId = 0;
    DWORD id = 0;
    HANDLE thread = CreateThread(
        [&] {
            seenId = GetCurrentThreadId();
            WaitForSingleObject(go, INFINITE);
            return DWORD{1234};
        },
        0, &id);
    // Once the event has a waiter, the thread has stored seenId and is blocked, so the exit code
    // is read while the thread is certainly alive.
    WaitUntil([&] { return WaiterCount(go) == 1; }, "the thread to wait");
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, STILL_ACTIVE);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(thread, kBoundMs), WAIT_OBJECT_0);
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 1234u);
    // Reading the plain variable seenId is free of a race because the wait on the thread handle
    // has already succeeded.
    EXPECT_EQ(seenId, id);
    CloseHandle(thread);
    CloseHandle(go);
}

// A thread takes the mutex and ends without releasing it; the next waiter must be told so. The
// rows cover a thread made by CreateThread and a plain std::thread, so the cleanup may not depend
// on how the thread was started.
TEST_F(ThreadsTest, MutexOfAThreadThatEndsIsAbandoned) {
    struct Row {
        const char* id;
        bool kernelThread;
    };
    for (const Row& row : {Row{"CreateThread", true}, Row{"other-thread", false}}) {
        SCOPED_TRACE(row.id);
        HANDLE mutex = CreateMutex(nullptr, FALSE, "Global\\presence");
        // Exit code 0 means the mutex was acquired. The zero time-out suffices because nobody else
        // holds it at that moment.
        auto take = [mutex] { return WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0 ? DWORD{0} : DWORD{1}; };
        if (row.kernelThread) {
            HANDLE thread = CreateThread(take);
            ASSERT_EQ(WaitForSingleObject(thread, kBoundMs), WAIT_OBJECT_0);
            DWORD code = 9;
            GetExitCodeThread(thread, &code);
            EXPECT_EQ(code, 0u);
            CloseHandle(thread);
        } else {
            std::thread(take).join();
        }
        // WAIT_ABANDONED still grants ownership, which is why the first release below succeeds and
        // the second one fails.
        EXPECT_EQ(WaitForSingleObject(mutex, kBoundMs), WAIT_ABANDONED);
        // The surplus release after an abandoned acquisition fails harmlessly.
        EXPECT_EQ(ReleaseMutex(mutex), TRUE);
        EXPECT_EQ(ReleaseMutex(mutex), FALSE);
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); // no longer abandoned
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
}

// Each row stops the thread in a different state, then checks that the exit code is the one given
// to TerminateThread, that no code after the blocking call ran, and that a mutex it held is
// abandoned.
TEST_F(ThreadsTest, TerminateEndsAThreadAtItsNextCancellationPoint) {
    enum class Where { EventWait, Sleep, Suspended, SelfSuspended };
    struct Row {
        const char* id;
        Where where;
    };
    const Row rows[] = {
        {"waiting-on-event", Where::EventWait},
        {"sleeping", Where::Sleep},
        {"created-suspended", Where::Suspended},
        {"suspended-itself", Where::SelfSuspended},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        HANDLE owned = CreateMutex(nullptr, FALSE, nullptr);
        std::atomic<bool> started{false};
        // Set after the blocking call, so it stays false only if the thread never got past that
        // call.
        std::atomic<bool> after{false};
        HANDLE thread = CreateThread(
            [&] {
                // Taken before started is set, so a test that sees started as true knows the mutex
                // is held.
                WaitForSingleObject(owned, 0);
                started = true;
                switch (row.where) {
                case Where::EventWait: WaitForSingleObject(never, INFINITE); break;
                case Where::Sleep: Sleep(INFINITE); break;
                case Where::SelfSuspended: SuspendThread(GetCurrentThread()); break;
                case Where::Suspended: break;
                }
                after = true;
                return DWORD{1};
            },
            row.where == Where::Suspended ? CREATE_SUSPENDED : 0);
        ASSERT_NE(thread, nullptr);
        // A waiter count exists only for the event. For the sleeping and self-suspending rows
        // started is the latest visible sign, so the termination may arrive just before the
        // blocking call or during it, and the result must be the same.
        if (row.where == Where::EventWait) {
            WaitUntil([&] { return WaiterCount(never) == 1; }, "the thread to wait");
        } else if (row.where != Where::Suspended) {
            WaitUntil([&] { return started.load(); }, "the thread to start");
        }
        EXPECT_EQ(TerminateThread(thread, 7), TRUE);
        EXPECT_EQ(WaitForSingleObject(thread, kBoundMs), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeThread(thread, &code);
        EXPECT_EQ(code, 7u);
        EXPECT_FALSE(after.load());
        // A thread created suspended is ended before its body runs, so it neither sets started nor
        // takes the mutex; the later wait on owned therefore expects WAIT_OBJECT_0 for that row.
        EXPECT_EQ(started.load(), row.where != Where::Suspended);
        // What it owned is abandoned.
        EXPECT_EQ(WaitForSingleObject(owned, 0), row.where == Where::Suspended ? WAIT_OBJECT_0 : WAIT_ABANDONED);
        ReleaseMutex(owned);
        for (HANDLE h : {thread, never, owned}) CloseHandle(h);
    }
}

TEST_F(ThreadsTest, SelfSuspendedThreadContinuesAfterResume) {
    std::atomic<int> stage{0};
    HANDLE thread = CreateThread([&] {
        stage = 1;
        SuspendThread(GetCurrentThread());
        stage = 2;
        return DWORD{5};
    });
    // Stage 1 is stored before SuspendThread is called, so it does not prove the suspension. The
    // next wait polls ResumeThread, which answers 0 until the suspension has happened.
    WaitUntil([&] { return stage.load() == 1; }, "the thread to start");
    // Resume answers 1 once the suspension is counted.
    WaitUntil([&] { return ResumeThread(thread) == 1; }, "the thread to suspend itself");
    EXPECT_EQ(WaitForSingleObject(thread, kBoundMs), WAIT_OBJECT_0);
    EXPECT_EQ(stage.load(), 2);
    CloseHandle(thread);
}

// Creation without a start routine is refused, and an event handle passed to the thread calls must
// be rejected by its kind although it is a valid handle.
TEST_F(ThreadsTest, RefusedThreadRequests) {
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(ResumeThread(event), 0xFFFFFFFFu);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(TerminateThread(event, 1), FALSE);
    DWORD code = 0;
    EXPECT_EQ(GetExitCodeThread(event, &code), FALSE);
    CloseHandle(event);
}

TEST_F(ThreadsTest, PrioritiesAreKept) {
    // Kept suspended so that the thread is still alive while its priority is changed; it is
    // resumed at the end so that it can finish.
    HANDLE thread = CreateThread(nullptr, 64 * 1024, CountAndReturn, nullptr, CREATE_SUSPENDED, nullptr);
    struct Row {
        const char* id;
        int priority;
        BOOL accepted;
    };
    const Row rows[] = {{"highest", THREAD_PRIORITY_HIGHEST, TRUE},
                        {"idle", THREAD_PRIORITY_IDLE, TRUE},
                        {"unknown", 5, FALSE},
                        {"below-normal", THREAD_PRIORITY_BELOW_NORMAL, TRUE}};
    // Both the created thread and the calling thread go through the rows in order. The final
    // expectations rest on the last accepted row, so a row added after below-normal changes them.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(SetThreadPriority(thread, row.priority), row.accepted);
        EXPECT_EQ(SetThreadPriority(GetCurrentThread(), row.priority), row.accepted);
    }
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
    ResumeThread(thread);
    WaitForSingleObject(thread, kBoundMs);
    CloseHandle(thread);
}

TEST_F(ThreadsTest, TickCountIsThirtyTwoBitsAndWraps) {
    // The start is 4294967290, five below the 32-bit maximum. Adding 10 gives 4294967300, which is
    // 4 after removing 2^32, and the unsigned difference 4 - 4294967290 wraps back to 10.
    std::uint64_t now = 0xFFFFFFFFull - 5;
    SetTickCountSource([&] { return now; });
    EXPECT_EQ(GetTickCount(), 0xFFFFFFFAu);
    now += 10;
    EXPECT_EQ(GetTickCount(), 4u);
    EXPECT_EQ(GetTickCount() - 0xFFFFFFFAu, 10u); // differences survive the wrap
    // The source refers to the local variable now, so it must be replaced before the test returns.
    SetTickCountSource({});
    const DWORD a = GetTickCount();
    const DWORD b = GetTickCount();
    EXPECT_LE(b - a, 1000u);
}

TEST_F(ThreadsTest, ExitHooksRunBeforeTheHandleIsSignalled) {
    std::atomic<int> hooks{0};
    HANDLE thread = CreateThread([&] {
        // Two hooks are registered to show that a second one does not replace the first. A count
        // of 2 right after the wait proves that both ran before the handle was signalled.
        AtThreadExit([&] { ++hooks; });
        AtThreadExit([&] { ++hooks; });
        return DWORD{0};
    });
    EXPECT_EQ(WaitForSingleObject(thread, kBoundMs), WAIT_OBJECT_0);
    EXPECT_EQ(hooks.load(), 2);
    CloseHandle(thread);
    // A thread not made by CreateThread has no handle to wait on here, so join is the point by
    // which its hook must have run.
    std::thread([&] { AtThreadExit([&] { ++hooks; }); }).join();
    EXPECT_EQ(hooks.load(), 3);
}

// A thread-local object whose destructor reports that it began and then
// holds the thread until the test lets it go.
struct HeldAtThreadEnd {
    // Stays null in a thread that does not arm the object, and the destructor then does nothing.
    std::promise<void>* began = nullptr;
    std::shared_future<void> release;
    std::atomic<bool>* done = nullptr;
    ~HeldAtThreadEnd() {
        if (!began) return;
        began->set_value();
        // Bounded so that a test that stops early cannot hold the thread for ever.
        release.wait_for(std::chrono::milliseconds(kBoundMs));
        *done = true;
    }
};
thread_local HeldAtThreadEnd tHeld;

// The handle is signalled only once the thread's thread-local objects are
// gone: whoever waits on it (a process about to exit and free what those
// destructors use) must not go on while they still run.
TEST_F(ThreadsTest, HandleIsSignalledOnlyAfterTheThreadLocalObjectsAreDestroyed) {
    std::promise<void> began, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> done{false};
    HANDLE thread = CreateThread([&] {
        tHeld.began = &began;
        tHeld.release = released;
        tHeld.done = &done;
        return DWORD{7};
    });
    ASSERT_NE(thread, nullptr);
    // The destructor has begun, so the thread's body has already returned 7; the checks that
    // follow look at the gap between that return and the end of the thread.
    ASSERT_EQ(began.get_future().wait_for(std::chrono::milliseconds(kBoundMs)), std::future_status::ready);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_EQ(GetExitCodeThread(thread, &code), TRUE);
    // The return value must stay hidden until the handle is signalled, so code is still
    // STILL_ACTIVE here and becomes 7 only after release.
    EXPECT_EQ(code, STILL_ACTIVE);
    release.set_value();
    EXPECT_EQ(WaitForSingleObject(thread, kBoundMs), WAIT_OBJECT_0);
    EXPECT_TRUE(done.load());
    EXPECT_EQ(GetExitCodeThread(thread, &code), TRUE);
    EXPECT_EQ(code, 7u);
    CloseHandle(thread);
}

TEST_F(ThreadsTest, IdsAreTheSystemOnes) {
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
    DWORD other = 0;
    // The join orders the write to other before the read below, and the calling thread is still
    // alive, so the two ids cannot be one reused id.
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, GetCurrentThreadId());
    EXPECT_EQ(CloseHandle(GetCurrentThread()), TRUE);
}

} // namespace
} // namespace vx::kernel
