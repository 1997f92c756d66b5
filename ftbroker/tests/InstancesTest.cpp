// InstancesTest.cpp - the instance table and the library's life cycle:
// entries taken by calling threads up to "ftbroker.max_instances" and given
// back when a thread ends, one table shared by two processes, and an
// attach refused without the key.
#include "ftbroker/tests/AgentTest.h"

#include "platform/kernel/testing/ProgramProcess.h"
#include "utility/Pools.h"

#include <chrono>
#include <string>
#include <thread>

namespace vx::ftbroker::testing {
namespace {

// Threads make remote calls while the test reads the instance table directly, so each check sees
// both the call's return code and the entry it claimed. A CallingThread keeps its entry until it
// ends, so the tests hold these objects open while they count. InUse fetches the table anew at
// each call, and Eventually polls it where the change comes from another process. The last two
// tests look at the edges of the life cycle: what the detach gives back, and how far an attach
// gets before it is refused.
class InstancesTest : public AgentTest {
protected:
    static std::size_t InUse() {
        ULONG count = 0;
        const FTBROKER_INSTANCE* table = InstanceTable(&count);
        std::size_t used = 0;
        for (ULONG i = 0; i < count; ++i) used += table[i].in_use != 0 ? 1 : 0;
        return used;
    }

    // The second process, in "C:\\child" with a copy of the root's
    // configuration (its agent port included).
    std::vector<std::string> FtbrokerChildArgv() {
        const auto host = files::MapPath("C:\\child").host;
        // The folder must exist before the copy. copy_file without options fails when its target
        // is already there, so this can run once per root.
        std::filesystem::create_directories(host);
        std::filesystem::copy_file(CompiledFile(), host / "system.dna");
        return {FTBROKER_CHILD, "C:\\child"};
    }

    // Waits until `done` holds, at most `bound`.
    static bool Eventually(const std::function<bool()>& done,
                           std::chrono::milliseconds bound = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        // The condition is tried before the clock is read, so one that already holds succeeds
        // whatever the bound.
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

TEST_F(InstancesTest, AThreadBeyondTheMaximumIsRefusedUntilAnotherThreadEnds) {
    Settings settings;
    settings.maxInstances = 2;
    Attach(settings);
    CallingThread first, second, third;
    EXPECT_EQ(Result(first.Run([] { return ft_set_till(7, 1); })), 0u);
    EXPECT_EQ(Result(second.Run([] { return ft_set_till(7, 2); })), 0u);
    // Both entries are taken, so the third thread gets 32050 and its request is not sent: the
    // payloads checked below have no line ending in 3.
    EXPECT_EQ(Result(third.Run([] { return ft_set_till(7, 3); })), 32050u);
    EXPECT_TRUE(Logged("ftbroker maximum instances already active (dna ftbroker.max_instances currently set to 2)"))
        << ErrSoFar();
    EXPECT_EQ(InUse(), 2u);

    first.End(); // its exit procedures free its entry
    EXPECT_EQ(InUse(), 1u);
    // The thread folds two results into one code: the call's own error, 1 if find_instance fails,
    // otherwise the index. A 0 therefore means that both succeeded and that entry 0, freed by the
    // first thread, was taken again.
    EXPECT_EQ(Result(third.Run([] {
                  const APIRET rc = ft_set_till(7, 4);
                  ULONG index = 99;
                  return rc != 0 ? rc : find_instance(&index) != 0 ? 1u : index;
              })),
              0u); // the lowest free entry
    EXPECT_EQ(Payloads(), (std::vector<std::string>{"?|ft_set_till|7|1|\n", "?|ft_set_till|7|2|\n",
                                                    "?|ft_set_till|7|4|\n"}));
    // One connection each for the first two threads and one for the third's later call; its
    // refused call opened none.
    EXPECT_EQ(agent_->Connections(), 3u);
}

TEST_F(InstancesTest, ThreadsOfTwoProcessesTakeDifferentEntriesOfOneTable) {
    Attach();
    CallingThread own;
    EXPECT_EQ(Result(own.Run([] { return ft_set_till(7, 0); })), 0u);
    // Started only after the test's own thread has taken entry 0, which is why the child must find
    // index 1.
    kernel::testing::ProgramProcess child(FtbrokerChildArgv(), root(), ChildEnv());
    ULONG count = 0;
    const FTBROKER_INSTANCE* table = InstanceTable(&count);
    ASSERT_TRUE(Eventually([&] { return InUse() == 2; })) << "the child's entry did not appear";
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(table[0].in_use, 1u);
    EXPECT_EQ(table[1].in_use, 1u);
    EXPECT_EQ(table[1].process_id, static_cast<std::uint32_t>(child.pid()));
    EXPECT_NE(table[0].process_id, table[1].process_id);
    // The child holds its entry until its standard input ends, so the checks on entry 1 have to
    // come before this wait.
    EXPECT_EQ(child.Wait(), 0) << child.Errors();
    EXPECT_NE(child.Output().find("call=0\nindex=1\n"), std::string::npos) << child.Output();
    EXPECT_TRUE(agent_->WaitForLines(2));
    EXPECT_EQ(agent_->Connections(), 2u);
    // The child's end gave its entry back.
    EXPECT_TRUE(Eventually([&] { return InUse() == 1; }));
}

TEST_F(InstancesTest, TheEntryCountsTheUsesAndShowsTheVersion) {
    Settings settings;
    settings.showDllUsage = true;
    Attach(settings);
    EXPECT_TRUE(Logged("ftbroker is hardwired to use port_sockets communications")) << ErrSoFar();
    EXPECT_TRUE(Logged("ftbroker does not support Callback"));
    EXPECT_TRUE(Logged(") 6.0.1.01, created ")) << ErrSoFar();
    void* count = nullptr;
    HMTX mutex = nullptr;
    int created = 0;
    // Opens the existing pool by name, hence created is 0. This second attachment also keeps the
    // count readable after the detach, where it must have fallen from 1 to 0.
    ASSERT_EQ(mem_pool_allocate("\\USECOUNT\\ftbroker", &count, 4, &mutex, 0, &created), 0u);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(*static_cast<std::uint32_t*>(count), 1u);
    EXPECT_TRUE(ftbroker_dll_entry(FTBROKER_PROCESS_DETACH));
    // The detach was made by hand, so the fixture's flag is brought into line with it.
    attached_ = false;
    EXPECT_EQ(*static_cast<std::uint32_t*>(count), 0u);
    EXPECT_EQ(InstanceTable(nullptr), nullptr); // the process exit freed the table
    mem_pool_free(count, 4, mutex, 0);
    sem_close(mutex);
    specific_cleanup_all("sockets");
    general_cleanup_all("sockets");
}

TEST_F(InstancesTest, WithoutTheMaximumTheLibraryDoesNotAttach) {
    Settings settings;
    settings.maxInstances = -1;
    // Start and the initialise calls are used singly here because the attach itself is expected to
    // fail.
    ASSERT_EQ(Start({{"logging.show_level_1", 1}}, Listing(settings)), 0u);
    ASSERT_EQ(sockets_initialise(""), 0u);
    EXPECT_EQ(ftbroker_initialise(""), 32060u);
    EXPECT_TRUE(Logged("ftbroker is hardwired to use port_sockets communications")) << ErrSoFar();
    EXPECT_TRUE(Logged("ftbroker.max_instances not set in dna")) << ErrSoFar();
    // Initialisation stops at the missing key, after the first message but before this one.
    EXPECT_FALSE(Logged("ftbroker does not support Callback"));
    EXPECT_FALSE(ftbroker_dll_entry(FTBROKER_PROCESS_ATTACH));
    general_cleanup_all("sockets");
}

} // namespace
} // namespace vx::ftbroker::testing
