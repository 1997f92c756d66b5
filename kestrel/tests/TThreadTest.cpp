// Tests of the thread base and of the owned thread list, with a thread whose
// Execute waits on a gate event the test opens and which counts its runs and
// its deletions.
#include "kestrel/TThread.h"
#include "kestrel/TThreadList.h"

#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Synchronization.h"
#include "platform/kernel/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace vx::kestrel {
namespace {

// Kept outside the thread objects, so the counts can still be read after those are deleted. They
// are atomic because runs is raised on the started threads.
struct Counters {
    std::atomic<int> runs{0};
    std::atomic<int> deletions{0};
};

class GatedThread : public TThread {
public:
    // The event is manual-reset and starts closed: once opened it stays open, so a later run of
    // the same object passes straight through.
    GatedThread(Counters& counters, kernel::DWORD exitCode = 7)
        : counters_(counters), exitCode_(exitCode), gate_(kernel::CreateEvent(nullptr, kernel::TRUE, kernel::FALSE, nullptr)) {}
    // Closes the gate, so the thread must have ended before the object is deleted; Execute would
    // otherwise still be using it.
    ~GatedThread() override {
        ++counters_.deletions;
        kernel::CloseHandle(gate_);
    }
    void Open() { kernel::SetEvent(gate_); }
    // Waits until the system has ended the thread (its handle is signalled).
    void WaitEnded() { ASSERT_EQ(kernel::WaitForSingleObject(m_hThread, kernel::INFINITE), kernel::WAIT_OBJECT_0); }
    kernel::HANDLE Handle() const { return m_hThread; }

    // Set before a start: whether that handle was still open when Execute began.
    kernel::HANDLE earlierHandle = nullptr;
    bool earlierHandleOpen = false;
    // Written by the started thread without a lock and therefore read only after WaitEnded.
    std::vector<kernel::DWORD> idsSeen;

protected:
    kernel::DWORD Execute() override {
        ++counters_.runs;
        idsSeen.push_back(kernel::GetCurrentThreadId());
        kernel::DWORD code = 0;
        // The query succeeds only for an open handle, so its result tells whether the handle of
        // the previous run had been closed by this point.
        earlierHandleOpen = earlierHandle && kernel::GetExitCodeThread(earlierHandle, &code);
        kernel::WaitForSingleObject(gate_, kernel::INFINITE);
        return exitCode_;
    }

private:
    Counters& counters_;
    kernel::DWORD exitCode_;
    kernel::HANDLE gate_;
};

class TThreadTest : public vx::files::testing::FreshRootTest {};

TEST_F(TThreadTest, StartOnARunningThreadAnswersFalseAndExecuteRunsOnce) {
    Counters counters;
    GatedThread thread(counters);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.ExitCode(), 0u);
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(thread.IsRunning());
    // The closed gate holds Execute, so the thread is certain to be running here and the second
    // Start can be refused.
    EXPECT_EQ(thread.ExitCode(), kernel::STILL_ACTIVE);
    EXPECT_FALSE(thread.Start());

    thread.Open();
    thread.WaitEnded();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.ExitCode(), 7u);
    EXPECT_EQ(counters.runs, 1);
    ASSERT_EQ(thread.idsSeen.size(), 1u);
    EXPECT_EQ(thread.ThreadId(), thread.idsSeen[0]);
}

TEST_F(TThreadTest, AThreadStartedAgainRunsTwiceAndTheFirstHandleIsClosedBeforeTheSecondBegins) {
    Counters counters;
    GatedThread thread(counters, 3);
    // Opened before the first start, so neither run waits.
    thread.Open();
    ASSERT_TRUE(thread.Start());
    thread.WaitEnded();
    // Only the number is kept; the thread object still owns the handle and closes it on the next
    // start.
    const kernel::HANDLE first = thread.Handle();
    thread.earlierHandle = first;
    ASSERT_TRUE(thread.Start());
    thread.WaitEnded();
    EXPECT_EQ(counters.runs, 2);
    EXPECT_FALSE(thread.earlierHandleOpen);
    EXPECT_NE(thread.Handle(), first);
    EXPECT_EQ(thread.ExitCode(), 3u);
    ASSERT_EQ(thread.idsSeen.size(), 2u);
    EXPECT_EQ(thread.ThreadId(), thread.idsSeen[1]);

    // Without a handle the exit code is 0 again, as before the first start, and no longer the 3 of
    // the last run.
    thread.CloseThreadHandle();
    EXPECT_EQ(thread.Handle(), nullptr);
    EXPECT_EQ(thread.ExitCode(), 0u);
}

TEST_F(TThreadTest, TheListDeletesEndedThreadsAndLeavesRunningOnesAlone) {
    Counters counters;
    GatedThread* running = nullptr;
    {
        TThreadList list;
        std::vector<GatedThread*> threads;
        for (int i = 0; i < 4; ++i) {
            threads.push_back(new GatedThread(counters));
            ASSERT_TRUE(threads.back()->Start());
            // From here the list deletes the thread once it has ended, so the test keeps only a
            // plain pointer.
            list.Add(threads.back());
        }
        EXPECT_EQ(list.Count(), 4u);
        for (int i = 0; i < 3; ++i) {
            threads[i]->Open();
            threads[i]->WaitEnded();
        }
        running = threads[3];
        // Adding null puts nothing in, but the call still clears out the three ended threads: the
        // count goes from 4 to 1.
        list.Add(nullptr);
        EXPECT_EQ(list.Count(), 1u);
        EXPECT_EQ(counters.deletions, 3);
        // Reaping with only a running thread left changes nothing.
        list.Reap();
        EXPECT_EQ(list.Count(), 1u);
    }
    EXPECT_EQ(counters.deletions, 3) << "a running thread outlives the list";
    // The list is gone and did not delete this thread, so the test ends it, waits and deletes it
    // in that order.
    running->Open();
    running->WaitEnded();
    delete running;
    EXPECT_EQ(counters.deletions, 4);
    EXPECT_EQ(counters.runs, 4);
}

} // namespace
} // namespace vx::kestrel
