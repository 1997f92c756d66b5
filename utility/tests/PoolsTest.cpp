// PoolsTest.cpp - shared pools across processes, their naming, sub-allocated
// pieces, the mutex and event wrappers, and the memory helpers.
#include "utility/Pools.h"

#include "utility/tests/UtilityTest.h"

#include "platform/kernel/Kernel.h"
#include "platform/kernel/testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace vx::utility {
namespace {

using kernel::testing::ChildChannel;
using kernel::testing::ChildProcess;

class PoolsTest : public testing::UtilityTest {};

TEST_F(PoolsTest, FirstProcessMakesTheZeroedPoolAndTheSecondSeesItsData) {
    ChildProcess child([](ChildChannel& channel) {
        // The child waits for 'g' so that this process is certain to make the pool and the child
        // to find it.
        if (channel.Receive() != 'g') return 2;
        void* base = nullptr;
        HMTX mutex = nullptr;
        // Starting at -1 shows that the call itself set the flag: 1 for the maker of the pool, 0
        // for a process that opened an existing one.
        int created = -1;
        if (mem_pool_allocate("\\TEST\\SHARED", &base, 64, &mutex, 0, &created) != NO_ERROR) return 3;
        // The text is 17 characters; its closing zero is neither copied nor compared.
        const bool seen = created == 0 && std::memcmp(base, "made by the first", 17) == 0;
        channel.Send(seen ? 'y' : 'n');
        return mem_pool_free(base, 64, mutex, 0) == NO_ERROR ? 0 : 4;
    });
    void* base = nullptr;
    HMTX mutex = nullptr;
    int created = -1;
    ASSERT_EQ(mem_pool_allocate("\\TEST\\SHARED", &base, 64, &mutex, 0, &created), NO_ERROR);
    EXPECT_EQ(created, 1);
    EXPECT_NE(mutex, nullptr);
    const std::string zeros(64, '\0');
    EXPECT_EQ(std::memcmp(base, zeros.data(), 64), 0);
    std::memcpy(base, "made by the first", 17);
    child.Send('g');
    EXPECT_EQ(child.Receive("the second process opened the pool"), 'y');
    // The child's free must not take the pool or its mutex away from this process, so the checks
    // below run only after the child has ended.
    EXPECT_EQ(child.Join(), 0);
    // Released, not closed: the mutex still works here.
    EXPECT_EQ(mem_pool_free(base, 64, mutex, 0), NO_ERROR);
    EXPECT_EQ(sem_hold(mutex), NO_ERROR);
    EXPECT_EQ(sem_release(mutex), NO_ERROR);
    EXPECT_EQ(sem_close(mutex), NO_ERROR);
    // A null base with a null mutex is accepted and leaves nothing to do, so cleanup code need not
    // test for a pool that was not made.
    EXPECT_EQ(mem_pool_free(nullptr, 64, nullptr, 0), NO_ERROR);
}

TEST_F(PoolsTest, PoolsSemaphoresAndEventsCarryTheirKernelNames) {
    void* pool = nullptr;
    HMTX poolMutex = nullptr;
    int created = 0;
    ASSERT_EQ(mem_pool_allocate("\\COMMS\\ASYNCP", &pool, 364, &poolMutex, 0, &created), NO_ERROR);
    HMTX semaphore = nullptr;
    ASSERT_EQ(sem_create("\\LOOKUP\\00001234", &semaphore), NO_ERROR);
    HEV event = nullptr;
    char module[] = "sockets";
    ASSERT_EQ(event_create(module, &event), NO_ERROR);
    // The kernel name is built without changing the caller's text.
    EXPECT_STREQ(module, "sockets");
    struct Row {
        const char* id;
        kernel::HANDLE (*open)(kernel::DWORD, kernel::BOOL, kernel::LPCSTR);
        const char* kernelName;
    };
    // Backslashes turn into underscores: "\COMMS\ASYNCP" gets "\SEM32" in front and ".SEM" behind,
    // and ends as "_SEM32_COMMS_ASYNCP.SEM". Other processes find these objects by name alone, so
    // a change in the pattern would cut them off from each other.
    const Row rows[] = {
        {"pool-mutex", kernel::OpenMutex, "_SEM32_COMMS_ASYNCP.SEM"},
        {"pool-block", kernel::OpenFileMapping, "_SHAREMEM_COMMS_ASYNCP601.01.MEM"},
        {"semaphore", kernel::OpenMutex, "_SEM32_LOOKUP_00001234.SEM"},
        {"module-event", kernel::OpenEvent, "_sockets_601.01_EVENT.SEM"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Opening, unlike creating, fails if no object has that name. The handles made above must
        // therefore stay open until the loop is done.
        kernel::HANDLE handle = row.open(kernel::SYNCHRONIZE, kernel::FALSE, row.kernelName);
        EXPECT_NE(handle, nullptr);
        kernel::CloseHandle(handle);
    }
    mem_pool_free(pool, 364, poolMutex, 0);
    sem_close(poolMutex);
    sem_close(semaphore);
    DosCloseEventSem(event);
}

TEST_F(PoolsTest, UnnamedPoolsAreZeroedBlocksOfTheirOwn) {
    void* first = nullptr;
    void* second = nullptr;
    HMTX firstMutex = nullptr;
    HMTX secondMutex = nullptr;
    int created = 0;
    // An empty name and a null one both ask for an unnamed pool. The 1 asks for the block to be
    // formatted for sub-allocation, and the same value goes to mem_pool_free later.
    ASSERT_EQ(mem_pool_allocate("", &first, 256, &firstMutex, 1, &created), NO_ERROR);
    EXPECT_EQ(created, 1);
    ASSERT_EQ(mem_pool_allocate(nullptr, &second, 256, &secondMutex, 0, &created), NO_ERROR);
    EXPECT_NE(first, second);
    // Unnamed pools must not meet through a common name, so the two mutexes have to differ just as
    // the blocks do.
    EXPECT_NE(firstMutex, secondMutex);
    // Formatted for sub-allocation: one free piece of 256 - 32 bytes.
    void* piece = nullptr;
    EXPECT_EQ(mem_allocate(first, &piece, 224, firstMutex), NO_ERROR);
    EXPECT_EQ(static_cast<const unsigned char*>(second)[0], 0);
    mem_pool_free(first, 256, firstMutex, 1);
    mem_pool_free(second, 256, secondMutex, 0);
    sem_close(firstMutex);
    sem_close(secondMutex);
    // Without a mutex no lock is taken and none is made.
    void* bare = nullptr;
    ASSERT_EQ(mem_pool_allocate("\\TEST\\BARE", &bare, 8, nullptr, 0, &created), NO_ERROR);
    // Opening by name fails, which shows that no mutex was made behind the caller's back.
    EXPECT_EQ(kernel::OpenMutex(kernel::SYNCHRONIZE, kernel::FALSE, "_SEM32_TEST_BARE.SEM"), nullptr);
    mem_pool_free(bare, 8, nullptr, 0);
}

TEST_F(PoolsTest, FailedPoolLeavesNothingHeldOrMapped) {
    // A name that the kernel keeps for an event cannot be made a block.
    HEV squatter = nullptr;
    // After the backslashes are replaced this is exactly the name of the block for "\TEST\TAKEN".
    // Named kernel objects of different kinds share one namespace, so the event blocks the
    // mapping.
    ASSERT_EQ(DosCreateEventSem("\\SHAREMEM\\TEST\\TAKEN601.01.MEM", &squatter, 0, 0), NO_ERROR);
    void* base = nullptr;
    // A value other than null shows that the failing call cleared the pointer itself.
    HMTX mutex = reinterpret_cast<HMTX>(0x1);
    int created = -1;
    EXPECT_EQ(mem_pool_allocate("\\TEST\\TAKEN", &base, 16, &mutex, 0, &created), UTILITY_SUBSYSTEM_FAILURE);
    EXPECT_TRUE(Reported("DosAllocSharedMem \\TEST\\TAKEN failed"));
    EXPECT_EQ(mutex, nullptr);
    EXPECT_EQ(base, nullptr);
    // The pool mutex went with its only handle.
    EXPECT_EQ(kernel::OpenMutex(kernel::SYNCHRONIZE, kernel::FALSE, "_SEM32_TEST_TAKEN.SEM"), nullptr);
    DosCloseEventSem(squatter);

    // 6 + 90 + 4 makes 100 characters, one too many; the name of 89 below gives 99 and still fits.
    const std::string tooLong(90, 'n'); // "\SEM32" + 90 + ".SEM" passes 99 characters
    EXPECT_EQ(sem_create(tooLong.c_str(), &mutex), UTILITY_SUBSYSTEM_FAILURE);
    EXPECT_EQ(mutex, nullptr);
    const std::string longest(89, 'n');
    ASSERT_EQ(sem_create(longest.c_str(), &mutex), NO_ERROR);
    sem_close(mutex);
}

TEST_F(PoolsTest, AllocatedPieceIsZeroEvenWhereItHeldData) {
    void* base = nullptr;
    HMTX mutex = nullptr;
    int created = 0;
    ASSERT_EQ(mem_pool_allocate("\\TEST\\PIECES", &base, 512, &mutex, 1, &created), NO_ERROR);
    void* piece = nullptr;
    ASSERT_EQ(mem_allocate(base, &piece, 10, mutex), NO_ERROR);
    // Filling the piece with 0xFF makes sure that zeros seen later were written by the allocation
    // and are not left from the fresh pool.
    std::memset(piece, 0xFF, 10);
    ASSERT_EQ(mem_free(base, piece, 10, mutex), NO_ERROR);
    void* again = nullptr;
    ASSERT_EQ(mem_allocate(base, &again, 10, mutex), NO_ERROR);
    // The same address must come back, or the zero check below would look at bytes that were never
    // dirtied.
    EXPECT_EQ(again, piece);
    const unsigned char zeros[10] = {};
    EXPECT_EQ(std::memcmp(again, zeros, 10), 0);
    void* tooLarge = nullptr;
    // The pool has only 512 bytes. The failure must also let go of the mutex, which the thread
    // further down checks.
    EXPECT_EQ(mem_allocate(base, &tooLarge, 1000, mutex), UTILITY_SUBSYSTEM_FAILURE);
    EXPECT_TRUE(Reported("DosSubAllocMem UNKNOWN failed"));
    // A null piece and a size of zero both count as success, so callers may free without testing
    // first.
    EXPECT_EQ(mem_free(base, nullptr, 10, mutex), NO_ERROR);
    EXPECT_EQ(mem_free(base, again, 0, mutex), NO_ERROR);
    // The mutex was released after each call: another thread takes it at once.
    APIRET other = 0xDEAD;
    // Another thread is needed here: the owner of a mutex can take it again, so a hold left behind
    // would go unnoticed on this one.
    std::thread([&] {
        other = sem_timeout_hold(mutex, 0);
        sem_release(mutex);
    }).join();
    EXPECT_EQ(other, NO_ERROR);
    mem_pool_free(base, 512, mutex, 1);
    sem_close(mutex);
}

TEST_F(PoolsTest, HoldAgainstAHolderInAnotherProcessTimesOutAfterThreeTries) {
    ChildProcess child([](ChildChannel& channel) {
        HMTX mutex = nullptr;
        if (sem_create("\\TEST\\HELD", &mutex) != NO_ERROR || sem_hold(mutex) != NO_ERROR) return 2;
        channel.Send('r');
        // The child waits here with the mutex held until this process has finished its timing.
        channel.Receive();
        return 0;
    });
    ASSERT_EQ(child.Receive("the child holds the mutex"), 'r');
    HMTX mutex = nullptr;
    ASSERT_EQ(sem_create("\\TEST\\HELD", &mutex), NO_ERROR);
    const auto start = std::chrono::steady_clock::now();
    // The wait is split in whole milliseconds: 100 / 3 = 33, and three tries make 99, which is why
    // the lower bound below is 99 and not 100.
    EXPECT_EQ(sem_timeout_hold(mutex, 100), UTILITY_TIMEOUT);
    // Three tries of 100 / 3 ms each.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(99));
    EXPECT_EQ(sem_release(mutex), NO_ERROR); // not the owner: still 0
    child.Send('e');
    EXPECT_EQ(child.Join(), 0);
    sem_close(mutex);
}

TEST_F(PoolsTest, OwnerOfAPoolMutexTakesItAgain) {
    HMTX mutex = nullptr;
    ASSERT_EQ(sem_create("\\TEST\\AGAIN", &mutex), NO_ERROR);
    ASSERT_EQ(sem_hold(mutex), NO_ERROR);
    // Even with no time to wait the owner gets the mutex again. Each hold adds to its count, so
    // two releases are needed before another thread can have it.
    EXPECT_EQ(sem_timeout_hold(mutex, 0), NO_ERROR);
    APIRET other = 0xDEAD;
    // The 3 ms split into three tries of 1 ms. The join comes before the check, so the result has
    // been written by then.
    std::thread([&] { other = sem_timeout_hold(mutex, 3); }).join();
    EXPECT_EQ(other, UTILITY_TIMEOUT);
    EXPECT_EQ(sem_release(mutex), NO_ERROR);
    EXPECT_EQ(sem_release(mutex), NO_ERROR);
    EXPECT_EQ(sem_release(mutex), NO_ERROR); // once more than held: still 0
    std::thread([&] {
        other = sem_timeout_hold(mutex, 0);
        sem_release(mutex);
    }).join();
    EXPECT_EQ(other, NO_ERROR);
    EXPECT_EQ(sem_close(mutex), NO_ERROR);
    // Closing twice is the one misuse here that returns an error; releases too many or on a closed
    // handle still return 0.
    EXPECT_EQ(sem_close(mutex), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(Reported("DosCloseMutexSem failure"));
    EXPECT_EQ(sem_release(mutex), NO_ERROR); // a bad handle: 0 as well
}

// A process that died holding a pool mutex used to leave it held for ever by
// the survivor that was told so, which then closed its handle.
TEST_F(PoolsTest, OwnerDiedHoldLeavesThePoolMutexUsable) {
    ChildProcess holder([](ChildChannel& channel) {
        void* base = nullptr;
        HMTX mutex = nullptr;
        int created = 0;
        if (mem_pool_allocate("\\TEST\\DIED", &base, 16, &mutex, 0, &created) != NO_ERROR) return 2;
        if (sem_hold(mutex) != NO_ERROR) return 3;
        channel.Send('r');
        // No message is ever sent, so the child stays here as owner until Kill ends it and the
        // kernel marks the mutex abandoned.
        channel.Receive(); // killed while holding it
        return 0;
    });
    ASSERT_EQ(holder.Receive("the first process holds the pool mutex"), 'r');
    void* base = nullptr;
    HMTX mutex = nullptr;
    // The pool's own hold would time out against the holder: open the pool's parts directly.
    ASSERT_EQ(sem_create("\\TEST\\DIED", &mutex), NO_ERROR);
    // This mapping keeps the block alive once its maker is gone; the third process relies on it to
    // find an existing pool, with made equal to 0.
    ASSERT_EQ(DosGetNamedSharedMem(&base, "\\SHAREMEM\\TEST\\DIED601.01.MEM", 0), NO_ERROR);
    holder.Kill();

    // The first hold after the death is reported as a failure, because the data under the mutex
    // may be half changed. Windows gives an abandoned mutex to the waiter that is told, so the
    // call has to release it again before it returns the error.
    EXPECT_EQ(sem_hold(mutex), UTILITY_SUBSYSTEM_FAILURE);
    EXPECT_TRUE(Reported("the owner of semaphore died without releasing it"));
    // On this thread a hold would succeed even if the mutex were still owned from the call above.
    // Only the third process, which is not the owner, can prove that it was truly let go.
    EXPECT_EQ(sem_hold(mutex), NO_ERROR);
    EXPECT_EQ(sem_release(mutex), NO_ERROR);
    EXPECT_EQ(sem_timeout_hold(mutex, 300), NO_ERROR);
    EXPECT_EQ(sem_release(mutex), NO_ERROR);

    // It opens the pool the normal way, which takes the mutex by itself, and then holds it once
    // more with a limit of 3000 ms.
    ChildProcess third([](ChildChannel& channel) {
        void* pool = nullptr;
        HMTX poolMutex = nullptr;
        int made = -1;
        const bool opened = mem_pool_allocate("\\TEST\\DIED", &pool, 16, &poolMutex, 0, &made) == NO_ERROR;
        const bool held = opened && sem_timeout_hold(poolMutex, 3000) == NO_ERROR;
        channel.Send(opened && made == 0 && held ? 'y' : 'n');
        return 0;
    });
    EXPECT_EQ(third.Receive("a third process took the pool mutex"), 'y');
    EXPECT_EQ(third.Join(), 0);
    DosFreeMem(base);
    sem_close(mutex);
}

TEST_F(PoolsTest, PostedModuleEventStaysPosted) {
    HEV event = nullptr;
    // Not utility's own: its initialisation posted that one.
    ASSERT_EQ(event_create("async", &event), NO_ERROR);
    HEV same = nullptr;
    // The second call with the same module name opens the existing event, so a post through one
    // handle must wake a wait on the other.
    ASSERT_EQ(event_create("async", &same), NO_ERROR); // opened
    EXPECT_EQ(event_wait(event, 5), UTILITY_TIMEOUT);
    EXPECT_EQ(event_post(same), NO_ERROR);
    EXPECT_EQ(event_post(same), NO_ERROR);
    EXPECT_EQ(event_wait(event, 0), NO_ERROR);
    // A second wait succeeds as well, since waiting does not reset the event. Code that starts
    // late therefore still sees that the module is ready.
    EXPECT_EQ(event_wait(event, 0), NO_ERROR);
    // A null handle is a failure and not a timeout, so a caller can tell a bad event from one not
    // posted yet.
    EXPECT_EQ(event_wait(nullptr, 0), UTILITY_SUBSYSTEM_FAILURE);
    EXPECT_TRUE(Reported("DosWaitEventSem failed"));
    EXPECT_EQ(event_post(nullptr), UTILITY_SUBSYSTEM_FAILURE);
    DosCloseEventSem(event);
    DosCloseEventSem(same);
}

TEST_F(PoolsTest, MemMemFindsTheFirstPlaceOfTheNeedle) {
    struct Row {
        const char* id;
        const char* haystack;
        const char* needle;
        long offset; // -1: not found
    };
    // "bc" occurs at 1 and at 3, and the first place wins. An empty needle is found at the very
    // start, and a needle longer than the haystack must give null without reading past the end.
    const Row rows[] = {
        {"first-of-two", "abcbc", "bc", 1},
        {"empty-needle", "abcbc", "", 0},
        {"at-the-end", "abcbc", "cbc", 2},
        {"whole", "abc", "abc", 0},
        {"absent", "abcbc", "cc", -1},
        {"longer-than-haystack", "ab", "abc", -1},
        {"empty-haystack", "", "a", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const void* found = mem_mem(row.haystack, static_cast<ULONG>(std::strlen(row.haystack)), row.needle,
                                    static_cast<ULONG>(std::strlen(row.needle)));
        if (row.offset < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            // The pointer must lead into the caller's own haystack, not to a copy, so the
            // addresses are compared.
            EXPECT_EQ(found, row.haystack + row.offset);
        }
    }
    // Bytes, not strings: a zero byte is a byte like any other.
    const unsigned char bytes[] = {1, 0, 2, 0, 3};
    const unsigned char needle[] = {0, 3};
    // The zero at offset 1 is followed by 2, so the search has to go on to offset 3, past a byte
    // that would have ended a string.
    EXPECT_EQ(mem_mem(bytes, 5, needle, 2), bytes + 3);
}

TEST_F(PoolsTest, AvailableMemoryIsTheUpperBoundUnderOvercommit) {
    // The comparison is exact, so a result below the bound of 65535 fails here.
    EXPECT_EQ(available_malloc_memory(), 65535u);
}

} // namespace
} // namespace vx::utility
