/*
 * Covers the small runtime pieces the store and translator rest on: a counted event, thread start,
 * clock stamps, a named lock and a named shared block. The lock case needs a second process, since
 * it depends on a holder that dies.
 */
#include "vove/Runtime.h"

#include "platform/kernel/Synchronization.h"
#include "vove/CountedEvent.h"
#include "vove/NamedLock.h"
#include "vove/ResultCodes.h"
#include "vove/SharedBlock.h"
#include "vove/testing/VoveTest.h"

#include <gtest/gtest.h>

namespace vx::vove {
namespace {

using testing::VoveTest;

class RuntimeTest : public VoveTest {};

TEST_F(RuntimeTest, CountedEventKeepsSignalsGivenWhileNobodyWaits) {
    CountedEvent event;
    EXPECT_EQ(event.Wait(0), 1);   // nothing pending
    event.Signal();
    // The first wait takes the count, the second finds the event still set.
    EXPECT_EQ(event.Wait(0), 0);
    EXPECT_EQ(event.Wait(), 0);
    EXPECT_EQ(event.Wait(0), 1);
    // Two signals satisfy three waits: two use up the count, the third finds the event still set
    // and clears it, and the fourth times out with 1.
    event.Signal();
    event.Signal();
    EXPECT_EQ(event.Wait(0), 0);
    EXPECT_EQ(event.Wait(0), 0);
    EXPECT_EQ(event.Wait(0), 0);   // the event, still set
    EXPECT_EQ(event.Wait(0), 1);
}

TEST_F(RuntimeTest, StartThreadRunsTheRoutineOrTracesWhyItCannot) {
    SetUserValue(kAllUsers, "TraceLevel", "1");
    ASSERT_EQ(Init(), kDatosOk);
    CountedEvent done;
    StartThread(
        datos(), [](void* event) -> kernel::DWORD {
            static_cast<CountedEvent*>(event)->Signal();
            return 0;
        },
        &done);
    // Waiting here also keeps done alive until the thread has signalled it.
    EXPECT_EQ(done.Wait(), 0);
    StartThread(datos(), nullptr, nullptr);
    const std::string trace = FileBytes(testing::DataFolderOf(kAllUsers) + "interPE.tra");
    EXPECT_NE(trace.find(" 1 Error: EIVAL when creating thread\r\n"), std::string::npos) << trace;
}

TEST_F(RuntimeTest, StampsAreTheSystemClocksDateAndTime) {
    SetClock(2027, 9, 14, 23, 5, 7);
    EXPECT_EQ(DateStamp(), "14092027");
    EXPECT_EQ(TimeStamp(), "230507");
}

TEST_F(RuntimeTest, NamedLockOfAKilledTillIsObtainedAsAbandoned) {
    auto till = StartTill(nullptr, nullptr, [](kernel::testing::ChildChannel& channel) {
        NamedLock lock("TILL7$ana", "REEN");
        lock.Wait();
        channel.Send('h');
        // Blocks the till with the lock held until it is killed, so Release never runs.
        channel.Receive();
        return 0;
    });
    ASSERT_EQ(till->Receive("the till holds REEN"), 'h');
    // Opened before the kill, so the lock object outlives its dead owner; a mutex made afresh
    // would not report abandonment.
    NamedLock lock("TILL7$ana", "REEN");
    till->Kill();
    EXPECT_EQ(lock.name(), "Global\\TILL7$ana.REEN");
    EXPECT_EQ(lock.Wait(), kernel::WAIT_ABANDONED);
    lock.Release();
    // Abandonment is reported once; after a release the lock behaves normally.
    EXPECT_EQ(lock.Wait(), kernel::WAIT_OBJECT_0);
    lock.Release();
}

TEST_F(RuntimeTest, SharedBlockIsMadeOnceAndGoesWithItsLastHolder) {
    const std::string name = "Global\\Vivored-PE-TILL7$ana";
    EXPECT_EQ(SharedBlock::Open(name, 1, this), nullptr);
    auto block = SharedBlock::Create(name, 1, this);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size(), 1u);
    EXPECT_EQ(SharedBlock::Create(name, 1, nullptr), nullptr);   // one maker only
    EXPECT_NE(SharedBlock::Open(name, 1, nullptr), nullptr);
    // The prefix has 18 characters, so 43 more make 61, which is refused.
    EXPECT_EQ(SharedBlock::Create("Global\\Vivored-PE-" + std::string(43, 'k'), 1, nullptr), nullptr);   // 61 chars
    block.reset();
    EXPECT_EQ(SharedBlock::Open(name, 1, this), nullptr);
}

} // namespace
} // namespace vx::vove
