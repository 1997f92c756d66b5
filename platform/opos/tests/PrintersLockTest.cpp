// SpoolLockTest.cpp - the root's spool lock outlives a holder that died and
// is set up anew in a copy of its file.
#include "platform/opos/SpoolLock.h"

#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "platform/opos/Spool.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace vx::opos {
namespace {

using files::testing::FreshRootTest;
using kernel::testing::ChildChannel;
using kernel::testing::ChildProcess;

class SpoolLockTest : public FreshRootTest {};

// A process that holds the lock until it is told to end.
std::unique_ptr<ChildProcess> Holder() {
    auto child = std::make_unique<ChildProcess>([](ChildChannel& channel) {
        SpoolLock lock;
        if (!lock.Take(false)) return 2;
        channel.Send('h');
        channel.Receive();
        lock.Give();
        return 0;
    });
    EXPECT_EQ(child->Receive("the child holding the spool lock"), 'h');
    return child;
}

TEST_F(SpoolLockTest, AHolderThatDiedLeavesTheLockToTheNextTaker) {
    Holder()->Kill();
    // Without the robust mutex the take would wait out its limit and fail.
    SpoolLock lock;
    ASSERT_TRUE(lock.Take(false));
    lock.Give();
    ASSERT_TRUE(AppendSpool("dev", "opos", "cut", {{"percentage", std::int64_t{100}}}));
    const auto records = ReadSpool("dev");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].seq, 1);
}

TEST_F(SpoolLockTest, ACopyOfTheLockFileIsSetUpAnewNotTakenAsItWasCopied) {
    const auto holder = Holder();
    const auto file = root() / "printers" / "spools.lock";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A root made from this root's files, the lock copied while held.
    const auto other = files::testing::MakeTempFolder();
    std::filesystem::create_directories(other / "printers");
    std::filesystem::copy_file(file, other / "printers" / "spools.lock");
    files::SystemRoot::Open(other);
    {
        SpoolLock lock;
        EXPECT_TRUE(lock.Take(false));
        lock.Give();
        EXPECT_TRUE(AppendSpool("dev", "opos", "cut", {{"percentage", std::int64_t{100}}}));
    }
    files::SystemRoot::Open(root());
    std::filesystem::remove_all(other);
    holder->Send('e');
    EXPECT_EQ(holder->Join(), 0);
}

} // namespace
} // namespace vx::opos
