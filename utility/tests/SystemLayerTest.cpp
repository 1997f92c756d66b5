// SystemLayerTest.cpp - the system layer: object names, mutex and event
// semaphores, threads and their information blocks, modules, sleep and beep.
#include "utility/SystemLayer.h"

#include "utility/tests/UtilityTest.h"

#include "platform/kernel/Kernel.h"
#include "platform/kernel/testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vx::utility {
namespace {

using kernel::testing::WaitUntil;

// Exercises the Dos-style calls for semaphores, threads, information blocks and modules, and holds
// them to the exact codes they answer. Where the layer rests on the kernel, a test looks at the
// kernel side too, as when it opens a mutex by its translated name. Thread functions take a single
// integer, so they report through the atomics declared between the tests, and the tests reset
// those before starting threads. WaitUntil on such an atomic is what orders a test with its
// threads. Failures that the layer logs are checked with Reported.
class SystemLayerTest : public testing::UtilityTest {};

TEST_F(SystemLayerTest, ObjectNamesReachTheKernelWithUnderscoresForEverySeparator) {
    struct Row {
        const char* id;
        const char* name;
        const char* kernelName;
    };
    const Row rows[] = {
        {"slash-and-backslashes", "\\SEM32\\a/b.SEM", "_SEM32_a_b.SEM"},
        {"lookup-semaphore", "\\SEM32\\LOOKUP\\00001234.SEM", "_SEM32_LOOKUP_00001234.SEM"},
        {"no-separator", "plain", "plain"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // The name is handed over in a writable array so that a translation done in place would
        // show in the comparison below.
        char name[64];
        std::strcpy(name, row.name);
        HMTX mutex = nullptr;
        ASSERT_EQ(DosCreateMutexSem(name, &mutex, 0, 0), NO_ERROR);
        EXPECT_STREQ(name, row.name); // the caller's text is left alone
        // Must run while the mutex is still open, because a named object goes away with its last
        // handle.
        kernel::HANDLE seen = kernel::OpenMutex(kernel::SYNCHRONIZE, kernel::FALSE, row.kernelName);
        EXPECT_NE(seen, nullptr);
        kernel::CloseHandle(seen);
        EXPECT_EQ(DosCloseMutexSem(mutex), NO_ERROR);
    }
    HEV event = nullptr;
    ASSERT_EQ(DosCreateEventSem("\\sockets\\601.01/EVENT.SEM", &event, 0, 0), NO_ERROR);
    kernel::HANDLE seen = kernel::OpenEvent(kernel::SYNCHRONIZE, kernel::FALSE, "_sockets_601.01_EVENT.SEM");
    EXPECT_NE(seen, nullptr);
    kernel::CloseHandle(seen);
    DosCloseEventSem(event);
}

TEST_F(SystemLayerTest, MutexThatExistsAnswersDuplicateNameAndOpens) {
    HMTX first = nullptr;
    // The last argument asks for initial ownership, a request the layer does not honour, as the
    // second thread shows.
    ASSERT_EQ(DosCreateMutexSem("\\SEM32\\DUP.SEM", &first, 0, 1), NO_ERROR);
    HMTX second = nullptr;
    // Mutexes and events differ here: creating an existing mutex is refused and leaves the handle
    // null, so a caller has to open it instead, while creating an existing event simply opens it.
    EXPECT_EQ(DosCreateMutexSem("\\SEM32\\DUP.SEM", &second, 0, 0), ERROR_DUPLICATE_NAME);
    EXPECT_EQ(second, nullptr);
    ASSERT_EQ(DosOpenMutexSem("\\SEM32\\DUP.SEM", &second), NO_ERROR);
    // Never created owned, whatever the caller asked: another thread takes it at once.
    APIRET other = 0xDEAD;
    // With a timeout of 0 the request fails at once if this thread owns the mutex, so NO_ERROR
    // proves that nobody does.
    std::thread([&] { other = DosRequestMutexSem(second, 0); }).join();
    EXPECT_EQ(other, NO_ERROR);
    HMTX missing = nullptr;
    EXPECT_EQ(DosOpenMutexSem("\\SEM32\\NONE.SEM", &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(Reported("OpenMutex failed"));
    DosCloseMutexSem(first);
    DosCloseMutexSem(second);
}

TEST_F(SystemLayerTest, MutexWhoseOwnerThreadEndedAnswersOwnerDiedAndIsOwned) {
    HMTX mutex = nullptr;
    ASSERT_EQ(DosCreateMutexSem("\\SEM32\\DIED.SEM", &mutex, 0, 0), NO_ERROR);
    APIRET taken = 0xDEAD;
    // The thread ends without releasing, which abandons the mutex. Join makes sure it has ended
    // before the next request.
    std::thread([&] { taken = DosRequestMutexSem(mutex, 0); }).join();
    ASSERT_EQ(taken, NO_ERROR);
    // This answer is not a refusal: the caller now holds the mutex and has to release it. The
    // report of a dead owner comes once, and the later request answers plain NO_ERROR.
    EXPECT_EQ(DosRequestMutexSem(mutex, 1000), ERROR_SEM_OWNER_DIED);
    // Owned now, once: released once, then the caller is no longer its owner.
    EXPECT_EQ(DosReleaseMutexSem(mutex), NO_ERROR);
    EXPECT_EQ(DosReleaseMutexSem(mutex), ERROR_NOT_OWNER);
    EXPECT_EQ(DosRequestMutexSem(mutex, 0), NO_ERROR);
    EXPECT_EQ(DosReleaseMutexSem(mutex), NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(mutex), NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(mutex), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(Reported("CloseHandle failed"));
    EXPECT_EQ(DosReleaseMutexSem(mutex), ERROR_INVALID_HANDLE);
}

TEST_F(SystemLayerTest, PostedEventStaysPostedForEveryWaiterUntilReset) {
    HEV event = nullptr;
    // The three handles refer to one event, so a post or reset through one is seen through the
    // others.
    ASSERT_EQ(DosCreateEventSem("\\EV\\ONE.SEM", &event, 0, 0), NO_ERROR);
    HEV again = nullptr;
    EXPECT_EQ(DosCreateEventSem("\\EV\\ONE.SEM", &again, 0, 0), NO_ERROR); // opened
    HEV opened = nullptr;
    ASSERT_EQ(DosOpenEventSem("\\EV\\ONE.SEM", &opened), NO_ERROR);
    EXPECT_EQ(DosWaitEventSem(event, 0), ERROR_TIMEOUT);
    // Posting an event that is already posted also answers NO_ERROR, so a caller cannot tell from
    // the code whether it was the first.
    ASSERT_EQ(DosPostEventSem(again), NO_ERROR);
    EXPECT_EQ(DosPostEventSem(again), NO_ERROR);
    std::vector<APIRET> answers(4, 0xDEAD);
    std::vector<std::thread> waiters;
    // Each thread writes to its own element; the vector has its full size beforehand, so the
    // references stay valid.
    for (auto& answer : answers) waiters.emplace_back([&answer, opened] { answer = DosWaitEventSem(opened, 30000); });
    for (auto& waiter : waiters) waiter.join();
    for (APIRET answer : answers) EXPECT_EQ(answer, NO_ERROR);
    // Still posted after four waiters have passed: a wait does not use up the post, and it takes
    // DosResetEventSem to clear it.
    EXPECT_EQ(DosWaitEventSem(event, 0), NO_ERROR);
    ASSERT_EQ(DosResetEventSem(event), NO_ERROR);
    EXPECT_EQ(DosWaitEventSem(opened, 20), ERROR_TIMEOUT);
    EXPECT_EQ(DosPulseEventSem(event), NO_ERROR); // nobody waits: it stays unposted
    EXPECT_EQ(DosWaitEventSem(event, 0), ERROR_TIMEOUT);
    HEV missing = nullptr;
    EXPECT_EQ(DosOpenEventSem("\\EV\\NONE.SEM", &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DosPostEventSem(nullptr), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(Reported("SetEvent failed"));
    for (HEV handle : {event, again, opened}) EXPECT_EQ(DosCloseEventSem(handle), NO_ERROR);
}

// Thread functions report through these.
std::atomic<int> runs{0};
// Each run overwrites this and the start record, so with several threads they describe the latest
// one.
std::atomic<TID> seenTid{0};
std::atomic<void*> seenStartRecord{nullptr};

// Adds its argument to runs, so a test can tell from the sum which threads have run: 1 and 100
// make 101. The count is raised last; once a test sees it, the id and start record of that run are
// already stored.
void CountRun(std::uintptr_t argument) {
    TIB* tib = nullptr;
    PIB* pib = nullptr;
    if (DosGetInfoBlocks(&tib, &pib) == NO_ERROR) {
        seenTid = tib->tib_ptib2->tib2_ultid;
        seenStartRecord = tib->tib_pstartrec;
    }
    runs += static_cast<int>(argument);
}

TEST_F(SystemLayerTest, SuspendedThreadRunsItsFunctionOnlyAfterResume) {
    runs = 0;
    seenTid = 0;
    TID suspended = 0;
    ASSERT_EQ(DosCreateThread(&suspended, CountRun, 100, DOS_CREATE_SUSPENDED, 0), NO_ERROR);
    EXPECT_NE(suspended, 0u);
    // A thread started alongside it runs to its end while the first one waits.
    TID running = 0;
    ASSERT_EQ(DosCreateThread(&running, CountRun, 1, 0, 0), NO_ERROR);
    // A sum of exactly 1 says that the second thread ran and the suspended one, which would add
    // 100, did not.
    WaitUntil([] { return runs.load() == 1; }, "the thread started running");
    EXPECT_EQ(seenTid.load(), running);
    EXPECT_EQ(runs.load(), 1);
    ASSERT_EQ(DosResumeThread(suspended), NO_ERROR);
    WaitUntil([] { return runs.load() == 101; }, "the resumed thread ran");
    EXPECT_EQ(seenTid.load(), suspended);
    EXPECT_NE(seenStartRecord.load(), nullptr);
}

// A resume sent the moment DosCreateThread returns must not be lost.
TEST_F(SystemLayerTest, ResumeRightAfterSuspendedStartIsNotLost) {
    runs = 0;
    // Repeated because a lost resume would depend on timing. A thread that missed its resume would
    // stay suspended, and the count would not reach 20.
    for (int i = 0; i < 20; ++i) {
        TID id = 0;
        ASSERT_EQ(DosCreateThread(&id, CountRun, 1, DOS_CREATE_SUSPENDED, 0), NO_ERROR);
        ASSERT_EQ(DosResumeThread(id), NO_ERROR);
    }
    WaitUntil([] { return runs.load() == 20; }, "every resumed thread ran");
}

TEST_F(SystemLayerTest, ThreadsWithoutInformationBlockAreRefused) {
    struct Row {
        const char* id;
        APIRET (*call)(TID);
        APIRET expected;
        const char* report;
    };
    const Row rows[] = {
        {"resume", DosResumeThread, ERROR_INVALID_FUNCTION, "DosResumeThread failure - unable to find TIB"},
        {"kill", DosKillThread, ERROR_INVALID_THREADID, "DosKilThread failure - unable to find TIB"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // An id that belongs to no thread. The two calls answer it with different codes, so
        // callers cannot share one check.
        EXPECT_EQ(row.call(0x7FFFFFF0u), row.expected);
        EXPECT_TRUE(Reported(row.report));
    }
    // The calling thread has a block, but no start record: it was not started here.
    TIB* tib = nullptr;
    // Gives the calling thread its block first, so that the resume below is refused for the null
    // start record and not for want of a block. Passing null for the process block is allowed.
    ASSERT_EQ(DosGetInfoBlocks(&tib, nullptr), NO_ERROR);
    EXPECT_EQ(DosResumeThread(kernel::GetCurrentThreadId()), ERROR_INVALID_FUNCTION);
    EXPECT_EQ(DosCreateThread(nullptr, nullptr, 0, 0, 0), ERROR_INVALID_PARAMETER);
}

HMTX killMutex = nullptr;
// Set once the mutex is held; killing the thread earlier could leave the mutex with no dead owner
// to report.
std::atomic<bool> holding{false};
std::atomic<bool> pastSleep{false};

void HoldAndSleep(std::uintptr_t) {
    DosRequestMutexSem(killMutex, 30000);
    holding = true;
    // The longest possible wait, which does not end by itself during the test, so pastSleep would
    // turn true only if the kill let the sleep return.
    DosSleep(0xFFFFFFFFu);
    pastSleep = true;
}

TEST_F(SystemLayerTest, KilledThreadEndsInItsSleepAndAbandonsItsMutex) {
    holding = false;
    pastSleep = false;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &killMutex, 0, 0), NO_ERROR);
    TID id = 0;
    ASSERT_EQ(DosCreateThread(&id, HoldAndSleep, 0, 0, 0), NO_ERROR);
    WaitUntil([] { return holding.load(); }, "the thread holds the mutex");
    EXPECT_EQ(DosKillThread(id), NO_ERROR);
    // This wait also orders the test: the answer comes after the thread has ended, so pastSleep is
    // final when it is read.
    EXPECT_EQ(DosRequestMutexSem(killMutex, 30000), ERROR_SEM_OWNER_DIED);
    EXPECT_FALSE(pastSleep.load());
    DosReleaseMutexSem(killMutex);
    DosCloseMutexSem(killMutex);
}

TEST_F(SystemLayerTest, InformationBlocksDescribeTheProcessAndEachThread) {
    TIB* tib = nullptr;
    PIB* pib = nullptr;
    ASSERT_EQ(DosGetInfoBlocks(&tib, &pib), NO_ERROR);
    EXPECT_EQ(pib->pib_ulpid, static_cast<ULONG>(::getpid()));
    // The parent process id and the environment pointer are not filled in; callers get 0 and null.
    EXPECT_EQ(pib->pib_ulppid, 0u);
    EXPECT_STREQ(pib->pib_pchcmd, kernel::GetCommandLine());
    EXPECT_EQ(pib->pib_pchenv, nullptr);
    EXPECT_EQ(tib->tib_ptib2->tib2_ultid, kernel::GetCurrentThreadId());
    EXPECT_EQ(tib->tib_pstartrec, nullptr);
    TIB* again = nullptr;
    PIB* samePib = nullptr;
    ASSERT_EQ(DosGetInfoBlocks(&again, &samePib), NO_ERROR);
    // Repeated calls hand out the same blocks, so a thread's block keeps its address while the
    // thread runs.
    EXPECT_EQ(again, tib);
    EXPECT_EQ(samePib, pib);

    // More threads than the table's first 10 slots, each with a block of its own.
    constexpr int kThreads = 25;
    std::vector<TIB*> blocks(kThreads, nullptr);
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    for (auto& block : blocks) {
        threads.emplace_back([&] {
            PIB* process = nullptr;
            // The captured block refers to this thread's element in the vector, and the blocks do
            // not move while the threads fill them.
            DosGetInfoBlocks(&block, &process);
            ++ready;
            while (!go) std::this_thread::yield();
        });
    }
    // The threads stay alive until each has its block; if one ended early, its block could be
    // given out again and two equal addresses would spoil the count. After the join the addresses
    // are compared but not followed.
    WaitUntil([&] { return ready.load() == kThreads; }, "every thread has its block");
    go = true;
    for (auto& thread : threads) thread.join();
    std::set<TIB*> distinct(blocks.begin(), blocks.end());
    distinct.insert(tib);
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads + 1));
    EXPECT_EQ(distinct.count(nullptr), 0u);
}

TEST_F(SystemLayerTest, ModulesAreFoundByBaseNameAndEntryPointsByName) {
    HMODULE module = nullptr;
    char error[64] = "untouched";
    // The folder part chooses nothing: the library is found in the module directories.
    ASSERT_EQ(DosLoadModule(error, sizeof error, "C:/no/such/folder/utility.dll", &module), NO_ERROR);
    ASSERT_NE(module, nullptr);
    EXPECT_STREQ(error, "untouched");
    PFN address = nullptr;
    EXPECT_EQ(DosQueryProcAddr(module, 0, "DosSleep", &address), NO_ERROR);
    EXPECT_EQ(address, reinterpret_cast<PFN>(&DosSleep));
    struct Row {
        const char* id;
        HMODULE module;
        ULONG ordinal;
        const char* name;
        APIRET expected;
    };
    const Row rows[] = {
        {"no-module", nullptr, 0, "DosSleep", ERROR_INVALID_HANDLE},
        {"missing-name", module, 0, "no_such_export", kernel::ERROR_PROC_NOT_FOUND},
        {"by-ordinal", module, 3, nullptr, kernel::ERROR_PROC_NOT_FOUND},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Starts as a valid address so that the null expected later shows the failed lookup
        // cleared it. That is checked for the rows with a module; the row without one is held to
        // its code alone.
        PFN found = reinterpret_cast<PFN>(&DosSleep);
        EXPECT_EQ(DosQueryProcAddr(row.module, row.ordinal, row.name, &found), row.expected);
        if (row.module) {
            EXPECT_EQ(found, nullptr);
        }
    }
}

TEST_F(SystemLayerTest, MissingModuleClearsTheHandleAndLeavesItsNameCutToFit) {
    struct Row {
        const char* id;
        ULONG length;
        const char* kept;
    };
    // The length counts the terminator: 8 bytes keep the seven characters "C:/lib/", and 1 byte
    // keeps an empty text. The full name has 20 characters and fits easily in 64.
    const Row rows[] = {
        {"room-to-spare", 64, "C:/lib/nosuchmod.dll"},
        {"cut", 8, "C:/lib/"},
        {"terminator-only", 1, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        char error[80];
        std::memset(error, 'z', sizeof error);
        HMODULE module = reinterpret_cast<HMODULE>(&error);
        EXPECT_EQ(DosLoadModule(error, row.length, "C:/lib/nosuchmod.dll", &module), kernel::ERROR_MOD_NOT_FOUND);
        EXPECT_EQ(module, nullptr);
        EXPECT_STREQ(error, row.kept);
        // The array has 80 bytes against a largest length of 64, so this index stays inside it and
        // the filler shows an overrun by one.
        EXPECT_EQ(error[row.length], 'z'); // nothing written past the buffer
    }
    // The report shows the path with backslashes, whereas the caller's buffer keeps the slashes as
    // they were passed.
    EXPECT_TRUE(Reported(" LoadLibrary failure C:\\lib\\nosuchmod.dll"));
}

TEST_F(SystemLayerTest, SleepAndBeepAnswerZero) {
    EXPECT_EQ(DosSleep(0), NO_ERROR);
    EXPECT_EQ(DosBeep(440, 0), NO_ERROR);
    EXPECT_EQ(DosBeep(10, 0), NO_ERROR); // a tone out of range is no failure either
    // These two follow opposite conventions: InitMapping answers 1, ExitMapping 0.
    EXPECT_EQ(InitMapping(), 1);
    EXPECT_EQ(ExitMapping(), 0);
}

} // namespace
} // namespace vx::utility
