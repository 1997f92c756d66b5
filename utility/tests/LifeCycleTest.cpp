// LifeCycleTest.cpp - the exit list, the initialisation of the library
// family and utility_initialise's checks, with real second processes where
// processes meet.
#include "utility/LifeCycle.h"

#include "utility/tests/LogTest.h"

#include "platform/kernel/Threads.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Synchronization.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vx::utility {
namespace {

using kernel::testing::ProgramProcess;

// Registers modules in the exit list, attaches and detaches them, and checks the order, the
// counters and the exit procedures that run. Most tests stay in this process: Start brings up the
// library, StartModule adds a module, and ExitListEntries shows the result. Where limits or values
// are shared between processes, Compile prepares a configuration and child programs run against
// it. The procedures report through the static ran_, which a test clears before it relies on its
// contents.
class LifeCycleTest : public testing::LogTest {
protected:
    // Initialises `module` through start_initialisation with a callback
    // that registers the exit procedures with `order`.
    static APIRET StartModule(const char* module, ULONG order, EXIT_PROC thread_exit, EXIT_PROC process_exit) {
        // Static because the callback below captures nothing, so that it can be passed as a plain
        // function, yet still has to see the order. It is assigned separately since a static's
        // initialiser runs on the first call alone.
        static ULONG wanted = 0;
        wanted = order;
        HEV sync = nullptr;
        // The two exit procedures change places here: start_initialisation takes the process one
        // first, while this helper, the callback and register_exit take the thread one first. Both
        // have the same type, so the compiler does not notice a swap.
        return start_initialisation(
            module,
            [](const char*, EXIT_PROC te, EXIT_PROC pe, int) -> APIRET { return register_exit(wanted, te, pe); },
            "", process_exit, thread_exit, &sync);
    }

    static std::vector<std::string> Modules() {
        std::vector<std::string> names;
        // Joins name and order, as in "async:5", so one vector comparison checks both along with
        // the sequence.
        for (const auto& entry : ExitListEntries()) names.push_back(entry.module + ":" + std::to_string(entry.order));
        return names;
    }

    // Static so that exit procedures without captures can reach it. It outlives a single test and
    // therefore has to be cleared before use.
    static inline std::vector<std::string> ran_;
};

TEST_F(LifeCycleTest, EntriesStandInExitOrderANewOneBeforeItsEquals) {
    ASSERT_EQ(Start({{"exit_order.utility", 9}}), 0u);
    ASSERT_EQ(StartModule("async", 5, nullptr, nullptr), 0u);
    ASSERT_EQ(StartModule("sockets", 3, nullptr, nullptr), 0u);
    // The list is sorted by ascending order number, not by time of registration: sockets came last
    // but stands first with 3.
    EXPECT_EQ(Modules(), (std::vector<std::string>{"sockets:3", "async:5", "utility:9"}));
    ASSERT_EQ(StartModule("ftbroker", 3, nullptr, nullptr), 0u);
    // ftbroker has the same order 3 as sockets and goes in front of it, so among equals the latest
    // registration stands first.
    EXPECT_EQ(Modules(), (std::vector<std::string>{"ftbroker:3", "sockets:3", "async:5", "utility:9"}));
}

TEST_F(LifeCycleTest, ASecondRegistrationCountsAndKeepsTheFirstProcedures) {
    ASSERT_EQ(Start({}), 0u);
    ran_.clear();
    const EXIT_PROC first = [](ULONG) { ran_.push_back("first"); };
    const EXIT_PROC second = [](ULONG) { ran_.push_back("second"); };
    ASSERT_EQ(StartModule("async", 5, first, first), 0u);
    // register_exit names no module; the call counts for async because StartModule made that the
    // current one. Only the counter moves to 2: order 7 and the second procedures are dropped in
    // favour of 5 and the first ones.
    ASSERT_EQ(register_exit(7, second, second), 0u);
    const auto entries = ExitListEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].module, "async");
    EXPECT_EQ(entries[1].order, 5);
    EXPECT_EQ(entries[1].registrations, 2);
    AttachThreadProc("async");
    EXPECT_EQ(ExitListEntries()[1].attachedThreads, 1);
    // Runs the thread-exit procedure and brings the attached threads back to 0.
    // general_cleanup_all then runs the process-exit one, which makes the two "first" entries.
    specific_cleanup_all("async");
    EXPECT_EQ(ExitListEntries()[1].attachedThreads, 0);
    EXPECT_EQ(general_cleanup_all("async"), 0u);
    EXPECT_EQ(ran_, (std::vector<std::string>{"first", "first"}));
}

TEST_F(LifeCycleTest, TheEntryRoutineCountsUsesAndRunsTheExitProceduresAtDetach) {
    ASSERT_EQ(Start({}), 0u);
    ran_.clear();
    // Static so that the lambda below can read it without a capture; the test changes it later to
    // make the same initialisation fail.
    static APIRET answer = 0;
    const auto initialise = [](const char* file) -> APIRET {
        if (*file) return 1;
        HEV sync = nullptr;
        const APIRET rc = start_initialisation(
            "async", [](const char*, EXIT_PROC te, EXIT_PROC pe, int) { return register_exit(5, te, pe); }, file,
            [](ULONG) { ran_.push_back("process exit"); }, [](ULONG) { ran_.push_back("thread exit"); }, &sync);
        return rc != 0 ? rc : answer;
    };
    void* count = nullptr;
    HMTX mutex = nullptr;
    int created = 0;
    // Opens the named four-byte block in which LibraryEntry counts the uses of async. The test
    // holds it too, so the count can still be read after the last detach.
    ASSERT_EQ(mem_pool_allocate("\\USECOUNT\\async", &count, 4, &mutex, 0, &created), 0u);
    const auto uses = [&] { return *static_cast<std::uint32_t*>(count); };

    EXPECT_TRUE(LibraryEntry("async", initialise, EntryReason::ProcessAttach));
    EXPECT_EQ(uses(), 1u);
    EXPECT_TRUE(LibraryEntry("async", initialise, EntryReason::ThreadAttach));
    // Looks the entry up by name, not by position. The -1L for a missing entry matches the type of
    // attachedThreads, since both returns of a lambda must agree.
    const auto async = [] {
        for (const auto& entry : ExitListEntries()) {
            if (entry.module == "async") return entry.attachedThreads;
        }
        return -1L;
    };
    EXPECT_EQ(async(), 1);
    EXPECT_TRUE(LibraryEntry("async", initialise, EntryReason::ThreadDetach));
    EXPECT_EQ(ran_, (std::vector<std::string>{"thread exit"}));
    EXPECT_TRUE(LibraryEntry("async", initialise, EntryReason::ProcessDetach));
    EXPECT_EQ(uses(), 0u);
    // The process detach runs the thread-exit procedure once more before the process-exit one,
    // which is why "thread exit" appears twice although one thread was detached.
    EXPECT_EQ(ran_, (std::vector<std::string>{"thread exit", "thread exit", "process exit"}));

    answer = 65001; // an initialisation that fails refuses the attach
    EXPECT_FALSE(LibraryEntry("async", initialise, EntryReason::ProcessAttach));
    answer = 0;
    // The block is released first because that call still takes the mutex, which is closed
    // afterwards.
    mem_pool_free(count, 4, mutex, 0);
    sem_close(mutex);
}

TEST_F(LifeCycleTest, OperationBytesOtherThanAddAndRemove) {
    ASSERT_EQ(Start({{"logging.show_level_4", 1}}), 0u);
    // Operation 3 is accepted and changes nothing, while 7 is answered with 1 and a message. The
    // single entry at the end is the library's own.
    EXPECT_EQ(DosExitList(3, nullptr, nullptr), 0u);
    EXPECT_EQ(DosExitList(7, nullptr, nullptr), 1u);
    EXPECT_NE(Err().find("DosExitList failed - invalid parameter"), std::string::npos) << Err();
    EXPECT_EQ(ExitListEntries().size(), 1u);
}

TEST_F(LifeCycleTest, TheLibraryLineNamesTheVersionAndTheLibraryFolder) {
    ASSERT_EQ(Start({{"logging.show_dll_usage", 1}}, "general.libpath string length 40 = C:\\lib\n"), 0u);
    const std::string err = Err();
    const auto line = err.find("utility runtime support 6.0.1.01, created ");
    ASSERT_NE(line, std::string::npos) << err;
    // The search starts at the version text, so the folder must follow it. The time after
    // "created" is left out because it differs between builds.
    EXPECT_NE(err.find(" [ C:\\lib\\utility ]\n", line), std::string::npos) << err;
}

TEST_F(LifeCycleTest, SynchroniseAnswersAtOnceWhenSwitchedOff) {
    ASSERT_EQ(Start({{"general.synchronise", 0}}), 0u);
    // With the switch at 0 the call returns success even for a null argument.
    EXPECT_EQ(synchronise(nullptr), 0u);
}

TEST_F(LifeCycleTest, ThreadsStartAndAreKilledThroughTheSystemLayer) {
    ASSERT_EQ(Start({}), 0u);
    TID thread = 0;
    // The minute of sleep keeps the thread alive until kill_thread reaches it; a thread that had
    // already ended could make that call fail.
    ASSERT_EQ(start_thread([](std::uintptr_t) { DosSleep(60000); }, &thread, 0, 0), 0u);
    EXPECT_EQ(kill_thread(thread), 0u);
    EXPECT_NE(kill_thread(0xFFFFFF), 0u);
}

struct VersionRow {
    const char* id;
    const char* version;
    APIRET rc;
};

// Adds the parameter to the fixture, so that each version gets a freshly set up library.
class DnaVersionTest : public LifeCycleTest, public ::testing::WithParamInterface<VersionRow> {};

TEST_P(DnaVersionTest, TheConfigurationVersionIsALeadingPartOf6_0_1_01) {
    const VersionRow& row = GetParam();
    ASSERT_EQ(Start({{"logging.show_level_4", 1}}, std::string("dna_version string length 10 = ") + row.version + "\n"),
              row.rc);
    const bool reported =
        Err().find(std::string("DNA version mismatch, expecting [ 6.0.1.01 ], dna version [ ") + row.version + " ]") !=
        std::string::npos;
    // Checks both directions: the message must appear when the start is refused and must be absent
    // when it succeeds.
    EXPECT_EQ(reported, row.rc != 0) << Err();
}

INSTANTIATE_TEST_SUITE_P(Versions, DnaVersionTest,
                         ::testing::Values(VersionRow{"empty", "", 0}, VersionRow{"leading", "6.0.1", 0},
                                           VersionRow{"whole", "6.0.1.01", 0}, VersionRow{"minor", "6.1", 65001},
                                           VersionRow{"later", "6.0.1.02", 65001}),
                         [](const auto& info) { return std::string(info.param.id); });

// Waits for child `n` to post its ready event.
void AwaitReady(int n) {
    HEV ready = nullptr;
    const std::string name = "\\TEST\\READY" + std::to_string(n);
    ASSERT_EQ(DosCreateEventSem(name.c_str(), &ready, 0, 0), 0u);
    ASSERT_EQ(DosWaitEventSem(ready, 20000), 0u) << "child " << n << " never got ready";
    DosCloseEventSem(ready);
}

TEST_F(LifeCycleTest, AnEleventhProcessFindsNoVacantSystemControlEntry) {
    Compile(Listing({}));
    std::vector<std::unique_ptr<ProgramProcess>> holders;
    for (int n = 0; n < 10; ++n) {
        holders.push_back(std::make_unique<ProgramProcess>(
            ChildArgv("C:\\p" + std::to_string(n), {"init", "ready:" + std::to_string(n), "hold"}), root(),
            ChildEnv()));
        // Waiting here makes sure that this child has finished its initialisation before the next
        // starts. After the loop ten entries are taken, and the eleventh process meets a full
        // table.
        AwaitReady(n);
    }
    const auto eleventh = RunChild("C:\\p10", {"init"});
    EXPECT_NE(eleventh.out.find("no vacant system control block\n"), std::string::npos) << eleventh.out;
    EXPECT_NE(eleventh.out.find("init=65001\n"), std::string::npos) << eleventh.out;
    // A holder's end gives its entry back while the others still hold theirs.
    EXPECT_EQ(holders[0]->Wait(), 0);
    const auto after = RunChild("C:\\p10", {"init"});
    EXPECT_NE(after.out.find("init=0\n"), std::string::npos) << after.out << after.err;
    for (std::size_t n = 1; n < holders.size(); ++n) {
        auto& holder = holders[n];
        EXPECT_EQ(holder->Wait(), 0);
        // Position 0 is required: the successful initialisation must be the first thing the holder
        // wrote.
        EXPECT_EQ(holder->Output().find("init=0\n"), 0u) << holder->Output();
    }
}

TEST_F(LifeCycleTest, AThreadThatCalledInRunsTheThreadExitProceduresAtItsEnd) {
    ASSERT_EQ(Start({{"exit_order.utility", 9}}), 0u);
    ASSERT_EQ(StartModule("async", 5, [](ULONG) { ran_.push_back("async thread exit"); }, nullptr), 0u);
    // StartModule left async as the current module, and a calling thread is handled under the
    // current one. Without this line the thread below would not be counted for utility.
    SetCurrentModuleName("utility");
    ran_.clear();
    const auto before = ExitListEntries();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(before[1].module, "utility");
    kernel::HANDLE thread = kernel::CreateThread([] {
        // This call is what makes the library notice the thread; the rest follows when the thread
        // ends.
        event('2', "s.c", "f", 1, 0, "from a thread");
        return kernel::DWORD{0};
    });
    ASSERT_NE(thread, nullptr);
    // The list may be read again only after the thread has ended, because the exit work is done at
    // its end.
    ASSERT_EQ(kernel::WaitForSingleObject(thread, 20000), kernel::WAIT_OBJECT_0);
    kernel::CloseHandle(thread);
    const auto after = ExitListEntries();
    // utility's thread-exit procedure deregisters itself; async's was not run.
    EXPECT_EQ(after[1].registrations, before[1].registrations - 1);
    EXPECT_EQ(after[1].attachedThreads, before[1].attachedThreads);
    EXPECT_TRUE(ran_.empty());
}

TEST_F(LifeCycleTest, TheFirstProcessResetsTheVolatileValuesWhileLaterOnesDoNot) {
    // x is declared with the start value 1. The first process sets it to 5 and stays alive, so the
    // second still finds 5.
    Compile(Listing({}, "x byte = 1\n"));
    auto first = std::make_unique<ProgramProcess>(ChildArgv("C:\\", {"init", "set:x=5", "ready:0", "hold"}), root(),
                                                  ChildEnv());
    AwaitReady(0);
    const auto second = RunChild("C:\\", {"init", "get:x"});
    EXPECT_NE(second.out.find("x=5\n"), std::string::npos) << second.out;
    EXPECT_EQ(first->Wait(), 0);
    // Drops the first process completely before the next one starts, which is then again the first
    // user and finds x back at 1.
    first.reset();
    const auto third = RunChild("C:\\", {"init", "get:x"});
    EXPECT_NE(third.out.find("x=1\n"), std::string::npos) << third.out;
}

} // namespace
} // namespace vx::utility
