// PrintersLockTest.cpp - the root's printers block outlives a holder that
// died, is set up anew in a copy of its file, and frees the claims of
// processes that ended.
#include "platform/opos/PrintersLock.h"

#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "platform/opos/Devices.h"
#include "platform/opos/OPOSPOSPrinter.h"
#include "platform/opos/Spool.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace vx::opos {
namespace {

using files::testing::FreshRootTest;
using kernel::testing::ChildChannel;
using kernel::testing::ChildProcess;

constexpr const char* kDevice = "Receipt1";

class PrintersLockTest : public FreshRootTest {
protected:
    void SetUp() override {
        FreshRootTest::SetUp();
        ASSERT_TRUE(RegisterDevice("POSPrinter", kDevice));
    }
};

// A process that holds the block's mutex until it is told to end.
std::unique_ptr<ChildProcess> Holder() {
    auto child = std::make_unique<ChildProcess>([](ChildChannel& channel) {
        PrintersLock::Hold hold;
        if (!hold.Take(false)) return 2;
        channel.Send('h');
        channel.Receive();
        return 0;
    });
    EXPECT_EQ(child->Receive("the child holding the printers block"), 'h');
    return child;
}

TEST_F(PrintersLockTest, AHolderThatDiedLeavesTheMutexToTheNextTaker) {
    Holder()->Kill();
    // Without a robust mutex the take would wait out its limit and fail.
    {
        PrintersLock::Hold hold;
        ASSERT_TRUE(hold.Take(false));
    }
    ASSERT_TRUE(AppendSpool("dev", "opos", "cut", {{"percentage", std::int64_t{100}}}));
    const auto records = ReadSpool("dev");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].seq, 1);
}

TEST_F(PrintersLockTest, ACopyOfTheBlocksFileIsSetUpAnewNotTakenAsItWasCopied) {
    const auto holder = Holder();
    const auto file = root() / "printers" / "printers.lock";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A root made from this root's files, the block copied while taken.
    const auto other = files::testing::MakeTempFolder();
    std::filesystem::create_directories(other / "printers");
    std::filesystem::copy_file(file, other / "printers" / "printers.lock");
    files::SystemRoot::Open(other);
    {
        PrintersLock::Hold hold;
        EXPECT_TRUE(hold.Take(false));
    }
    EXPECT_TRUE(AppendSpool("dev", "opos", "cut", {{"percentage", std::int64_t{100}}}));
    files::SystemRoot::Open(root());
    std::filesystem::remove_all(other);
    holder->Send('e');
    EXPECT_EQ(holder->Join(), 0);
}

// A claim ends with its process as a file lock did: killed, or ended and not
// yet reaped by its parent.
TEST_F(PrintersLockTest, AClaimOfAProcessThatEndedIsFreeAgain) {
    for (const bool reaped : {true, false}) {
        SCOPED_TRACE(reaped ? "killed" : "ended, not reaped");
        ChildProcess claimer([](ChildChannel& channel) {
            OPOSPOSPrinter printer;
            if (printer.Open(kDevice) != OPOS_SUCCESS || printer.ClaimDevice(0) != OPOS_SUCCESS) return 2;
            channel.Send('c');
            if (channel.Receive() == 'k') {
                for (;;) ::pause();
            }
            std::_Exit(0); // no release: the claim is left as a crash leaves it
        });
        ASSERT_EQ(claimer.Receive("the claim"), 'c');
        OPOSPOSPrinter printer;
        ASSERT_EQ(printer.Open(kDevice), OPOS_SUCCESS);
        ASSERT_EQ(printer.ClaimDevice(0), OPOS_E_TIMEOUT) << "the child's claim holds";
        if (reaped) {
            claimer.Send('k');
            claimer.Kill();
        } else {
            claimer.Send('x');
            siginfo_t info {};
            ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(claimer.pid()), &info, WEXITED | WNOWAIT), 0);
        }
        EXPECT_EQ(printer.ClaimDevice(0), OPOS_SUCCESS);
        printer.Close();
        if (!reaped) {
            EXPECT_EQ(claimer.Join(), 0);
        }
    }
}

} // namespace
} // namespace vx::opos
