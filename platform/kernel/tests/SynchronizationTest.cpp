// SynchronizationTest.cpp - mutexes, events, semaphores and waits, within one
// process and across real child processes.
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ObjectTable.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "platform/kernel/testing/KernelTesting.h"

#include "platform/files/SystemRoot.h"
#include "platform/forms/MessageQueue.h"
#include "platform/files/testing/FreshRootTest.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/epoll.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace vx::kernel {
namespace {

using files::testing::FreshRootTest;
using testing::ChildChannel;
using testing::ChildProcess;
using testing::WaitUntil;
using testing::WaiterCount;

// Drives the waits of the kernel layer against other threads, child processes, the message queue
// and a changing root. Where a signal has to reach a blocked thread, the test starts the wait with
// WaitAsync, polls WaiterCount until the thread is really blocked, and only then signals and
// collects the result with Answer. Children are steered by one-character messages in the same
// spirit. A timeout of 0 serves as a probe of an object's state, but a probe that succeeds also
// takes an auto-reset event, a semaphore count or a mutex, so the order of the probes matters. The
// last tests close the root while a thread or a wait still depends on it.
constexpr DWORD kBoundMs = 30000; // a wait that should end at once, bounded

class SynchronizationTest : public FreshRootTest {};

// A wait started on another thread, with a bounded wait for its answer.
std::future<DWORD> WaitAsync(std::vector<HANDLE> handles, DWORD milliseconds) {
    // The async policy starts the thread at once; a deferred call would run only when the result
    // is fetched, and the waiter counts would never be reached. The handles are captured by value
    // because the caller's vector may be gone while the wait is still running.
    return std::async(std::launch::async, [handles, milliseconds] {
        return WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, milliseconds);
    });
}

// Fetches the result of WaitAsync within 30 seconds. On a timeout it records a failure and gives
// 0xDEAD, which matches none of the expected answers. The future of std::async still waits for its
// thread when it is destroyed, so a wait without end would hold up the test there.
DWORD Answer(std::future<DWORD>& future, const char* what) {
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the wait did not end: " << what;
        return 0xDEAD;
    }
    return future.get();
}

// A child creates "M" owned and is killed; each way of waiting obtains it as
// abandoned, which is how a peer's death is seen.
TEST_F(SynchronizationTest, MutexOfKilledProcessIsObtainedAsAbandoned) {
    enum class How { Single, AnyWithEvent, Timed250, BlockedBeforeKill };
    struct Row {
        const char* id;
        How how;
        DWORD expected;
    };
    // The mutex is the second handle in the row that waits for two, so its index 1 is added to
    // WAIT_ABANDONED_0.
    const Row rows[] = {
        {"single-infinite", How::Single, WAIT_ABANDONED},
        {"any-of-unset-event-and-mutex", How::AnyWithEvent, WAIT_ABANDONED_0 + 1},
        {"timed-250ms", How::Timed250, WAIT_ABANDONED},
        {"waiting-when-killed", How::BlockedBeforeKill, WAIT_ABANDONED},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Each row starts its own child, and the name \"M\" can be used again because the child of
        // the row before is dead and the handle here was closed.
        ChildProcess child([](ChildChannel& channel) {
            if (!CreateMutex(nullptr, TRUE, "M")) return 2;
            channel.Send('r');
            channel.Receive(); // held until killed
            return 0;
        });
        ASSERT_EQ(child.Receive("mutex created"), 'r');
        HANDLE mutex = OpenMutex(SYNCHRONIZE, FALSE, "M");
        ASSERT_NE(mutex, nullptr);
        // A timeout, and not an abandoned answer, shows that the mutex is held by a living owner
        // before the kill.
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT); // the peer is present
        // The event is never set, so in the wait for two handles only the mutex can end the wait.
        HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        DWORD answer = 0;
        switch (row.how) {
        case How::Single:
            // In this case the owner is dead before the wait starts, so the wait has to find the
            // mutex already abandoned.
            child.Kill();
            answer = WaitForSingleObject(mutex, INFINITE);
            break;
        case How::AnyWithEvent: {
            child.Kill();
            HANDLE both[] = {event, mutex};
            answer = WaitForMultipleObjects(2, both, FALSE, INFINITE);
            break;
        }
        case How::Timed250:
            child.Kill();
            answer = WaitForSingleObject(mutex, 250);
            break;
        case How::BlockedBeforeKill: {
            auto waiting = WaitAsync({mutex}, INFINITE);
            // The kill must come after the thread has blocked. Otherwise the wait could begin
            // after the death, and this row would repeat the first one.
            WaitUntil([&] { return WaiterCount(mutex) == 1; }, "the wait to block");
            child.Kill();
            // The wait ran on another thread, which owns the mutex now; it
            // ended, so this thread sees it abandoned once more.
            answer = Answer(waiting, "mutex of the killed child");
            EXPECT_EQ(WaitForSingleObject(mutex, kBoundMs), WAIT_ABANDONED);
            break;
        }
        }
        EXPECT_EQ(answer, row.expected);
        // Obtained: this thread owns it, once.
        EXPECT_EQ(ReleaseMutex(mutex), TRUE);
        EXPECT_EQ(ReleaseMutex(mutex), FALSE);
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
        CloseHandle(event);
        CloseHandle(mutex);
    }
}

TEST_F(SynchronizationTest, CreatingAnExistingMutexOpensItWithoutOwnership) {
    HANDLE first = nullptr;
    // Another thread creates the mutex unowned, so it is free and does not belong to the test's
    // thread. The handle belongs to the process and outlives the thread.
    std::thread([&] { first = CreateMutex(nullptr, FALSE, "X"); }).join();
    ASSERT_NE(first, nullptr);

    HANDLE again = CreateMutex(nullptr, TRUE, "X");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReleaseMutex(again), FALSE); // the initial owner was ignored
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

    // Recursive ownership: two acquisitions need two releases, a third fails.
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    // The probe runs on another thread because the owner's own wait would succeed again by
    // recursion.
    auto other = WaitAsync({first}, 0);
    EXPECT_EQ(Answer(other, "another thread's test"), WAIT_TIMEOUT);
    EXPECT_EQ(ReleaseMutex(first), TRUE);
    EXPECT_EQ(ReleaseMutex(again), TRUE);
    EXPECT_EQ(ReleaseMutex(again), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

    // A new mutex owned at creation is owned; the error is cleared.
    HANDLE owned = CreateMutex(nullptr, TRUE, "Y");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    auto blocked = WaitAsync({owned}, 0);
    EXPECT_EQ(Answer(blocked, "owned mutex"), WAIT_TIMEOUT);
    EXPECT_EQ(ReleaseMutex(owned), TRUE);
    for (HANDLE h : {first, again, owned}) EXPECT_EQ(CloseHandle(h), TRUE);
}

TEST_F(SynchronizationTest, ReleaseByAThreadThatDoesNotOwnFails) {
    HANDLE mutex = CreateMutex(nullptr, TRUE, nullptr);
    // Both values start as the opposite of what is expected, so a thread that did not store its
    // results would fail the test.
    std::atomic<DWORD> error{0};
    std::atomic<BOOL> released{TRUE};
    std::thread([&] {
        released = ReleaseMutex(mutex);
        // The last error is kept per thread, so it has to be read on the thread that made the
        // failing call.
        error = GetLastError();
    }).join();
    EXPECT_EQ(released.load(), FALSE);
    EXPECT_EQ(error.load(), ERROR_NOT_OWNER);
    EXPECT_EQ(ReleaseMutex(mutex), TRUE);
    CloseHandle(mutex);
}

TEST_F(SynchronizationTest, NamesShareOneNamespaceWithKindsAndPrefixes) {
    // The handle is not stored and nothing here closes it, so the name stays in use while the rows
    // below run.
    ASSERT_NE(CreateMutex(nullptr, FALSE, "Global\\shared"), nullptr);
    struct Row {
        const char* id;
        std::function<HANDLE()> call;
        bool handle;
        DWORD error;
    };
    const std::string tooLong(300, 'n');
    const std::string longest(260, 'm');
    const std::string oneTooMany(261, 'm');
    const std::string prefixedLongest = "Global\\" + std::string(260, 'p');
    // The limit of 260 characters counts the name after its prefix: \"Global\\\" and 260 letters
    // make 267 characters and pass, while 261 letters without a prefix are refused.
    const Row rows[] = {
        {"global-prefix-stripped", [] { return OpenMutex(SYNCHRONIZE, FALSE, "shared"); }, true, ERROR_SUCCESS},
        {"local-prefix-stripped", [] { return CreateMutex(nullptr, FALSE, "Local\\shared"); }, true,
         ERROR_ALREADY_EXISTS},
        {"case-sensitive", [] { return OpenMutex(SYNCHRONIZE, FALSE, "SHARED"); }, false, ERROR_FILE_NOT_FOUND},
        {"event-of-mutex-name", [] { return CreateEvent(nullptr, TRUE, FALSE, "shared"); }, false,
         ERROR_INVALID_HANDLE},
        {"open-semaphore-of-mutex", [] { return OpenSemaphore(SYNCHRONIZE, FALSE, "shared"); }, false,
         ERROR_INVALID_HANDLE},
        {"mapping-of-mutex-name",
         [] { return CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, "Global\\shared"); },
         false, ERROR_INVALID_HANDLE},
        {"missing-event", [] { return OpenEvent(SYNCHRONIZE, FALSE, "none"); }, false, ERROR_FILE_NOT_FOUND},
        {"backslash-inside", [] { return CreateMutex(nullptr, FALSE, "a\\b"); }, false, ERROR_PATH_NOT_FOUND},
        {"too-long", [&] { return CreateMutex(nullptr, FALSE, tooLong.c_str()); }, false,
         ERROR_FILENAME_EXCED_RANGE},
        {"name-of-exactly-max-path", [&] { return CreateEvent(nullptr, TRUE, FALSE, longest.c_str()); }, true,
         ERROR_SUCCESS},
        {"name-of-max-path-after-prefix",
         [&] { return CreateSemaphore(nullptr, 0, 1, prefixedLongest.c_str()); }, true, ERROR_SUCCESS},
        {"name-one-past-max-path", [&] { return CreateMutex(nullptr, FALSE, oneTooMany.c_str()); }, false,
         ERROR_FILENAME_EXCED_RANGE},
        {"open-without-name", [] { return OpenMutex(SYNCHRONIZE, FALSE, nullptr); }, false,
         ERROR_INVALID_PARAMETER},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // The odd starting value shows whether a successful call clears the error; without the
        // clearing, rows that expect ERROR_SUCCESS would read 12345.
        SetLastError(12345);
        HANDLE handle = row.call();
        EXPECT_EQ(handle != nullptr, row.handle);
        EXPECT_EQ(GetLastError(), row.error);
        // Closing the handle leaves the shared mutex alive through its first handle and frees the
        // names that a row made for itself.
        if (handle) CloseHandle(handle);
    }
}

TEST_F(SynchronizationTest, ManualResetEventReleasesEveryWaiterAndStaysSet) {
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, "Global\\data");
    std::vector<std::future<DWORD>> waiters;
    for (int i = 0; i < 3; ++i) waiters.push_back(WaitAsync({event}, INFINITE));
    // All three threads must be blocked before the event is set. Otherwise a late one would just
    // find the event set, and the release of a blocked waiter would not be tested.
    WaitUntil([&] { return WaiterCount(event) == 3; }, "three waiters");
    EXPECT_EQ(SetEvent(event), TRUE);
    for (auto& waiter : waiters) EXPECT_EQ(Answer(waiter, "manual-reset waiter"), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // A manual-reset event stays set through the successful waits, so only this call makes the
    // next probe time out.
    EXPECT_EQ(ResetEvent(event), TRUE);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST_F(SynchronizationTest, AutoResetEventReleasesExactlyOneWaiter) {
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    // The waits are limited to one second because one of the two gets no signal and has to end by
    // its timeout.
    auto first = WaitAsync({event}, 1000);
    auto second = WaitAsync({event}, 1000);
    WaitUntil([&] { return WaiterCount(event) == 2; }, "two waiters");
    EXPECT_EQ(SetEvent(event), TRUE);
    const DWORD a = Answer(first, "first waiter");
    const DWORD b = Answer(second, "second waiter");
    // Which thread wins is not fixed, so the test counts: one of the two answers must be
    // WAIT_OBJECT_0 and the other WAIT_TIMEOUT.
    EXPECT_EQ((a == WAIT_OBJECT_0) + (b == WAIT_OBJECT_0), 1) << a << " " << b;
    EXPECT_EQ((a == WAIT_TIMEOUT) + (b == WAIT_TIMEOUT), 1) << a << " " << b;
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT); // taken, so clear
    // Set with nobody waiting, it stays set for the next one only.
    SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST_F(SynchronizationTest, PulseEventReleasesOnlyThreadsWaitingThen) {
    struct Row {
        const char* id;
        BOOL manual;
        int waiters;
        int released;
    };
    const Row rows[] = {
        {"manual-no-waiter", TRUE, 0, 0},
        {"auto-no-waiter", FALSE, 0, 0},
        {"manual-three-waiters", TRUE, 3, 3},
        {"auto-two-waiters", FALSE, 2, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        HANDLE event = CreateEvent(nullptr, row.manual, FALSE, nullptr);
        std::vector<std::future<DWORD>> waiters;
        // Waiters of a manual-reset event are all released by the pulse and can wait without
        // limit. Of two waiters on an auto-reset event one is left over, and the 1000 ms let it
        // end.
        for (int i = 0; i < row.waiters; ++i) waiters.push_back(WaitAsync({event}, row.manual ? INFINITE : 1000));
        // A pulse is lost on a thread that has not blocked yet, and a manual-reset waiter would
        // then hang. For rows without waiters the condition holds at once.
        WaitUntil([&] { return WaiterCount(event) == static_cast<DWORD>(row.waiters); }, "waiters");
        EXPECT_EQ(PulseEvent(event), TRUE);
        int released = 0;
        // The comparison adds 1 for a released waiter; the auto-reset row with two waiters gives 1
        // + 0 = 1.
        for (auto& waiter : waiters) released += Answer(waiter, "pulsed waiter") == WAIT_OBJECT_0;
        EXPECT_EQ(released, row.released);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT); // the pulse left it clear
        CloseHandle(event);
    }
}

TEST_F(SynchronizationTest, SemaphoreOfOneIsALock) {
    // Both the starting count and the maximum are 1, so the first wait takes the count to 0 and
    // the next taker has to block.
    HANDLE lock = CreateSemaphore(nullptr, 1, 1, nullptr);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(WaitForSingleObject(lock, 0), WAIT_OBJECT_0);
    auto taker = WaitAsync({lock}, INFINITE);
    WaitUntil([&] { return WaiterCount(lock) == 1; }, "second taker blocked");
    // A look of zero length shows that the second taker has no answer yet, without waiting for it.
    EXPECT_EQ(taker.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    LONG previous = -1;
    EXPECT_EQ(ReleaseSemaphore(lock, 1, &previous), TRUE);
    // The previous count is the one before the release, 0 here; the -1 set above would show a call
    // that did not fill it in.
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(Answer(taker, "second taker"), WAIT_OBJECT_0);
    // The count was taken by the other thread. A semaphore has no owner, so this thread may give
    // it back, which a mutex would refuse.
    EXPECT_EQ(ReleaseSemaphore(lock, 1, nullptr), TRUE);
    // The count is already at its maximum of 1, so a further release fails.
    EXPECT_EQ(ReleaseSemaphore(lock, 1, &previous), FALSE); // past the maximum
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    CloseHandle(lock);

    struct Row {
        const char* id;
        LONG initial, maximum;
    };
    // A count must satisfy 0 <= initial <= maximum with a maximum of at least 1, and each row
    // breaks one part of that.
    for (const Row& row : {Row{"negative", -1, 1}, Row{"over-maximum", 2, 1}, Row{"zero-maximum", 0, 0}}) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(CreateSemaphore(nullptr, row.initial, row.maximum, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST_F(SynchronizationTest, WaitAnyTakesOnlyTheLowestSignalledObject) {
    // The events are auto-reset, so a wait that takes one clears it. The first starts clear, the
    // other two start set.
    HANDLE events[] = {CreateEvent(nullptr, FALSE, FALSE, nullptr), CreateEvent(nullptr, FALSE, TRUE, nullptr),
                       CreateEvent(nullptr, FALSE, TRUE, nullptr)};
    // Only the lowest signalled event is taken: index 1 first, with event 2 left set for the
    // second call, and nothing is left for the third.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);

    // Wait-all takes everything at once, or nothing.
    SetEvent(events[0]);
    SetEvent(events[2]);
    // Event 1 is clear, so the wait for all fails and must leave events 0 and 2 set. If it took
    // them, the next wait for all would time out although event 1 is set by then.
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 0), WAIT_TIMEOUT);
    SetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 0), WAIT_OBJECT_0);
    // The wait for all has cleared the three events together, so a wait for one of them finds
    // nothing.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);

    struct Row {
        const char* id;
        std::vector<HANDLE> handles;
        BOOL all;
        DWORD error;
    };
    HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, nullptr);
    // The events are clear at this point, so a row that was wrongly accepted would answer
    // WAIT_TIMEOUT and not WAIT_FAILED. The row with 65 handles is one past the limit of 64.
    const Row rows[] = {
        {"closed-handle", {reinterpret_cast<HANDLE>(0x7770)}, FALSE, ERROR_INVALID_HANDLE},
        {"mapping-not-waitable", {mapping}, FALSE, ERROR_INVALID_HANDLE},
        {"duplicate-in-wait-all", {events[0], events[0]}, TRUE, ERROR_INVALID_PARAMETER},
        {"none", {}, FALSE, ERROR_INVALID_PARAMETER},
        {"more-than-64", std::vector<HANDLE>(65, events[0]), FALSE, ERROR_INVALID_PARAMETER},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(row.handles.size()), row.handles.data(), row.all, 0),
                  WAIT_FAILED);
        EXPECT_EQ(GetLastError(), row.error);
    }
    for (HANDLE h : events) CloseHandle(h);
    CloseHandle(mapping);
    EXPECT_EQ(CloseHandle(mapping), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(SynchronizationTest, EventsAndSemaphoresWorkAcrossProcesses) {
    // Both objects are made before the child starts, because the child only opens them by name and
    // gives up with 2 when one is absent.
    HANDLE ping = CreateEvent(nullptr, FALSE, FALSE, "ping");
    HANDLE pong = CreateSemaphore(nullptr, 0, 5, "pong");
    ChildProcess child([](ChildChannel&) {
        HANDLE ping = OpenEvent(SYNCHRONIZE, FALSE, "ping");
        HANDLE pong = OpenSemaphore(SYNCHRONIZE, FALSE, "pong");
        if (!ping || !pong) return 2;
        for (int i = 0; i < 3; ++i) {
            if (WaitForSingleObject(ping, kBoundMs) != WAIT_OBJECT_0) return 3;
            if (!ReleaseSemaphore(pong, 1, nullptr)) return 4;
        }
        return 0;
    });
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(SetEvent(ping), TRUE);
        // The parent waits for the child's answer before it sets the event again. An event does
        // not count, so two quick sets could merge into one, and the child would miss a round.
        EXPECT_EQ(WaitForSingleObject(pong, kBoundMs), WAIT_OBJECT_0);
    }
    EXPECT_EQ(child.Join(), 0);
    CloseHandle(ping);
    CloseHandle(pong);
}

TEST_F(SynchronizationTest, RootsNeverShareObjects) {
    HANDLE here = CreateEvent(nullptr, TRUE, TRUE, "Global\\same");
    ChildProcess child([](ChildChannel& channel) {
        // Another root: the same name is another object.
        files::SystemRoot::Open(files::testing::MakeTempFolder());
        HANDLE there = CreateEvent(nullptr, TRUE, FALSE, "Global\\same");
        // A new object leaves ERROR_SUCCESS, where an existing name would leave
        // ERROR_ALREADY_EXISTS.
        const bool fresh = there && GetLastError() == ERROR_SUCCESS;
        // The parent's event of this name is set, so a timeout here is a second sign that the
        // child holds a different object.
        const bool clear = WaitForSingleObject(there, 0) == WAIT_TIMEOUT;
        // The path is read while the root is open, and the folder is deleted only after the root
        // is closed.
        const auto other = files::SystemRoot::Path();
        files::SystemRoot::Close();
        std::filesystem::remove_all(other);
        channel.Send(fresh && clear ? 'y' : 'n');
        return 0;
    });
    EXPECT_EQ(child.Receive("the other root's answer"), 'y');
    EXPECT_EQ(child.Join(), 0);
    EXPECT_EQ(WaitForSingleObject(here, 0), WAIT_OBJECT_0);
    CloseHandle(here);
}

TEST_F(SynchronizationTest, MsgWaitWakesOnSentMessagesButNotOnPostedOnes) {
    // This is the queue of the test's own thread, and the sender below uses the same reference
    // from another thread.
    forms::ThreadQueue& queue = forms::ThreadQueue::Current();
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    // 0xF7 is 0xFF without 0x08, the bit of QS_POSTMESSAGE.
    constexpr DWORD kMask = 0xF7; // everything but posted messages
    // Empties the queue between the steps, so that a message left from one check cannot wake the
    // wait of the next.
    auto drain = [&] {
        while (queue.ProcessOne()) {
        }
    };

    // A posted message alone, WM_QUIT included, does not wake it.
    queue.PostMsg(forms::Msg{0, forms::WM_QUIT, 0, 0});
    queue.PostMsg(forms::Msg{0, forms::WM_USER, 0, 0});
    // Two messages are in the queue, yet the wait runs out after 50 ms because its mask leaves out
    // posted ones.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 50, kMask), WAIT_TIMEOUT);
    drain();

    // A message sent by another thread while the wait blocks wakes it (answer 1);
    // the sender gets its result once this thread pumps.
    auto sender = std::async(std::launch::async, [&] {
        // The message is sent only when the wait is blocked, so the wait has to be woken and
        // cannot simply find the message on entry.
        WaitUntil([&] { return WaiterCount(event) == 1; }, "the message wait to block");
        // Send returns only after this queue has run the function, so it needs its own thread, and
        // the test must drain the queue before it asks for the result.
        return queue.Send([] { return forms::LResult{77}; });
    });
    // Input is reported as the index after the last handle; with one handle, that is WAIT_OBJECT_0
    // + 1.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, kMask), WAIT_OBJECT_0 + 1);
    drain();
    ASSERT_EQ(sender.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(sender.get(), 77);

    // Input and paint wake it too; a posted message only under its own bit.
    struct Row {
        const char* id;
        std::function<void()> queueIt;
        DWORD mask;
        DWORD expected;
    };
    const Row rows[] = {
        {"input", [&] { queue.PostInput(0, [] {}); }, kMask, WAIT_OBJECT_0 + 1},
        {"paint", [&] { queue.Invalidate(0); }, kMask, WAIT_OBJECT_0 + 1},
        {"posted-with-its-bit", [&] { queue.PostMsg(forms::Msg{0, forms::WM_USER, 0, 0}); }, QS_POSTMESSAGE,
         WAIT_OBJECT_0 + 1},
        {"nothing", [] {}, kMask, WAIT_TIMEOUT},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        row.queueIt();
        // The timeout is 0, so the wait must notice what was queued before it began. The last row
        // queues nothing and proves that the draining worked.
        EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, row.mask), row.expected);
        drain();
    }

    // A signalled handle answers 0, before any input.
    queue.PostInput(0, [] {});
    SetEvent(event);
    // Input and the event are both ready here, so the answer shows which is looked at first.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, kMask), WAIT_OBJECT_0);
    drain();
    CloseHandle(event);
}

TEST_F(SynchronizationTest, WaitDescriptorLetsTheUiLoopWaitForAHandle) {
    forms::ThreadQueue& queue = forms::ThreadQueue::Current();
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, "Global\\reply");
    // Another process signals once told to; the pumping wait of the loop
    // sees it. It is forked before the descriptor's watching thread starts:
    // a child forked beside a running thread can inherit a lock that thread
    // held and never get it.
    ChildProcess child([](ChildChannel& channel) {
        if (channel.Receive() != 'g') return 3;
        HANDLE reply = OpenEvent(EVENT_MODIFY_STATE, FALSE, "Global\\reply");
        return reply && SetEvent(reply) ? 0 : 2;
    });
    // The descriptor becomes readable when the event is signalled, so a loop built on poll or
    // epoll can wait for a kernel object beside its other descriptors.
    const int fd = OpenWaitDescriptor(event);
    ASSERT_GE(fd, 0);
    pollfd probe{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&probe, 1, 0), 0); // not signalled yet
    // The child is released only after the look above has found the descriptor quiet, so the
    // signal is sure to come later.
    child.Send('g');
    EXPECT_TRUE(queue.WaitFd(fd, EPOLLIN, 30000, "the reply event"));
    EXPECT_EQ(child.Join(), 0);
    // The descriptor only reported it: the event is still there to take.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    CloseWaitDescriptor(fd);

    EXPECT_EQ(OpenWaitDescriptor(reinterpret_cast<HANDLE>(0x7770)), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(event);
}

// A thread that owns a mutex and ends after the root was closed (as a
// worker still finishing at a process's exit) abandons nothing and opens no
// root: opening the default one then raced the exit's clean-up.
TEST_F(SynchronizationTest, ThreadEndingAfterTheRootClosedOpensNoRoot) {
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(root());  // where a default root would appear
    // Two promises fix the order: the first says that the thread owns the mutex, the second lets
    // the thread end after the root is closed.
    std::promise<void> owned, rootClosed;
    std::thread owner([&] {
        HANDLE mutex = CreateMutex(nullptr, TRUE, "Owned");
        EXPECT_NE(mutex, nullptr);
        owned.set_value();
        rootClosed.get_future().wait();
    });
    owned.get_future().wait();
    files::SystemRoot::Close();
    rootClosed.set_value();
    // The join waits until the thread has fully ended, including what runs at its exit, so the
    // checks below see the effects of that exit.
    owner.join();
    EXPECT_FALSE(files::SystemRoot::IsOpen());
    EXPECT_FALSE(std::filesystem::exists(root() / "vxroot"));
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::current_path(cwd);
}

// A wait that began on an open root fails when the root closes under it,
// and opens no other root, even when the close comes between its check of
// the root and its next look at the table (here from the queue check the
// wait runs in between).
TEST_F(SynchronizationTest, WaitWhoseRootClosesUnderItOpensNoRoot) {
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(root());  // where a default root would appear
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    // The handle is turned into an object reference while the root is open, because detail::Wait
    // takes references and the root will be closed during the call.
    detail::ObjectRef ref;
    ASSERT_TRUE(detail::LookupHandle(event, &ref));
    const auto closeRoot = [] {
        files::SystemRoot::Close();
        // The answer false means that no input is waiting, so the wait goes on and reaches the
        // table with the root already closed.
        return false;
    };
    // The event is never set, so the wait has no normal way to succeed; it must end with an
    // exception, and the 30000 ms limit how long a broken wait could last.
    EXPECT_THROW(detail::Wait(&ref, 1, false, 30000, closeRoot), std::system_error);
    EXPECT_FALSE(files::SystemRoot::IsOpen());
    EXPECT_FALSE(std::filesystem::exists(root() / "vxroot"));
    std::filesystem::current_path(cwd);
}

} // namespace
} // namespace vx::kernel
