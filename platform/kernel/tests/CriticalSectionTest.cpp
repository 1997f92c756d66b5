// CriticalSectionTest.cpp - recursive critical sections and interlocked operations.
#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vx::kernel {
namespace {

// Tries the critical section and the interlocked calls inside one process, with extra threads as
// the competitors. The first test enters a section twice on one thread and probes it from a new
// thread after each leave, so it opens to others only when both entries are undone. The second
// walks one value through a table of interlocked calls, then lets four threads count on a shared
// variable.
TEST(CriticalSectionTest, IsRecursiveForItsOwnerAndExcludesOthers) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_EQ(TryEnterCriticalSection(&section), TRUE);
    auto tryOther = [&] {
        BOOL got = FALSE;
        std::thread([&] {
            got = TryEnterCriticalSection(&section);
            if (got) LeaveCriticalSection(&section);
        }).join();
        return got;
    };
    EXPECT_EQ(tryOther(), FALSE);
    LeaveCriticalSection(&section);
    EXPECT_EQ(tryOther(), FALSE); // still entered once
    LeaveCriticalSection(&section);
    EXPECT_EQ(tryOther(), TRUE);
    DeleteCriticalSection(&section);
}

TEST(CriticalSectionTest, InterlockedOperationsAnswerAsWindowsDoes) {
    LONG value = 5;
    struct Row {
        const char* id;
        LONG (*op)(LONG volatile*);
        LONG answer;
        LONG after;
    };
    // The rows run in order on the one `value`, so they cannot be moved: 5 becomes 6, then 5, is
    // exchanged for 9, gets -4 added to make 5 and is swapped for 1. The last compare expects 5,
    // finds 1 and writes nothing.
    const Row rows[] = {
        {"increment-answers-new", [](LONG volatile* v) { return InterlockedIncrement(v); }, 6, 6},
        {"decrement-answers-new", [](LONG volatile* v) { return InterlockedDecrement(v); }, 5, 5},
        {"exchange-answers-old", [](LONG volatile* v) { return InterlockedExchange(v, 9); }, 5, 9},
        {"add-answers-old", [](LONG volatile* v) { return InterlockedExchangeAdd(v, -4); }, 9, 5},
        {"compare-match", [](LONG volatile* v) { return InterlockedCompareExchange(v, 1, 5); }, 5, 1},
        {"compare-miss", [](LONG volatile* v) { return InterlockedCompareExchange(v, 7, 5); }, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(row.op(&value), row.answer);
        EXPECT_EQ(value, row.after);
    }

    // A module lock count shared by threads loses no step.
    LONG count = 0;
    std::vector<std::thread> threads;
    // A pass adds two and takes one away, so 4 threads of 10000 passes must end at 40000; a lost
    // update would show as another total.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                InterlockedIncrement(&count);
                InterlockedIncrement(&count);
                InterlockedDecrement(&count);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(count, 40000);
}

} // namespace
} // namespace vx::kernel
