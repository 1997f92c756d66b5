// ObjectOwnerTest.cpp - the owning user of kernel objects, as this process
// and another process of the root see it, and the foreign-owner hook.
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ObjectOwner.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "platform/kernel/testing/KernelTesting.h"

#include "platform/files/testing/FreshRootTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vx::kernel {
namespace {

using files::testing::FreshRootTest;
using testing::ChildChannel;
using testing::ChildProcess;

// Checks who owns a kernel object, seen through the handle of its creator and through a handle
// that a child process opens by name. For each kind in the table the parent creates the object,
// lets the child report, makes the object foreign and lets the child report again. The two reports
// must differ, which shows that the owner is kept with the shared object and not in one process.
// Handles that stand for no object must be refused by the same functions.
class ObjectOwnerTest : public FreshRootTest {};

struct KindRow {
    const char* id;
    std::function<HANDLE(const char* name)> create;
    std::function<HANDLE(const char* name)> open;
};

// One row holds the create and the open call of a kind, both taking the same name, so a new kind
// can be tested by adding a row.
const KindRow kKinds[] = {
    {"mutex", [](const char* n) { return CreateMutex(nullptr, FALSE, n); },
     [](const char* n) { return OpenMutex(MUTEX_ALL_ACCESS, FALSE, n); }},
    {"event", [](const char* n) { return CreateEvent(nullptr, TRUE, FALSE, n); },
     [](const char* n) { return OpenEvent(EVENT_ALL_ACCESS, FALSE, n); }},
    {"mapping", [](const char* n) { return CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, n); },
     [](const char* n) { return OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, n); }},
};

TEST_F(ObjectOwnerTest, AnObjectBelongsToItsCreatorInEveryProcessUntilMadeForeign) {
    for (const KindRow& row : kKinds) {
        SCOPED_TRACE(row.id);
        const std::string name = std::string("owned-") + row.id;
        HANDLE handle = row.create(name.c_str());
        ASSERT_NE(handle, nullptr);
        std::uint32_t user = 0xFFFFFFFFu;
        ASSERT_TRUE(GetObjectOwnerUser(handle, &user));
        EXPECT_EQ(user, CurrentUserId());
        EXPECT_TRUE(IsOwnedByCurrentUser(handle));

        // Another process opens it by name and sees the same owner, before
        // and after the hook.
        ChildProcess child([&](ChildChannel& channel) {
            // The child answers one look per message and ends on 'q' or on 0.
            for (char step = channel.Receive(); step != 'q' && step != 0; step = channel.Receive()) {
                // The object is opened anew for each look, so the answer cannot come from an
                // earlier handle. A failed open is reported as 'f' too.
                HANDLE opened = row.open(name.c_str());
                channel.Send(opened && IsOwnedByCurrentUser(opened) ? 'o' : 'f');
                CloseHandle(opened);
            }
            return 0;
        });
        child.Send('?');
        EXPECT_EQ(child.Receive("the child's look before"), 'o');
        // The change is made while the child is running, so its second look has to see a change
        // made by another process.
        ASSERT_TRUE(testing::MakeObjectForeign(handle));
        EXPECT_FALSE(IsOwnedByCurrentUser(handle));
        ASSERT_TRUE(GetObjectOwnerUser(handle, &user));
        EXPECT_NE(user, CurrentUserId());
        child.Send('?');
        EXPECT_EQ(child.Receive("the child's look after"), 'f');
        child.Send('q');
        EXPECT_EQ(child.Join(), 0);
        CloseHandle(handle);
    }
}

TEST_F(ObjectOwnerTest, AHandleOfNoObjectHasNoOwner) {
    HANDLE closed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(closed);
    // The list covers a null handle, one whose object was closed, and the pseudo handle of the
    // process, which is a valid handle elsewhere but names no kernel object here.
    const HANDLE handles[] = {nullptr, closed, GetCurrentProcess()};
    for (HANDLE handle : handles) {
        // The 7 is a marker: it must still be there after the failed call, so the out value is
        // left alone on failure.
        std::uint32_t user = 7;
        // The error is cleared in each pass, or the ERROR_INVALID_HANDLE of the pass before could
        // satisfy the check.
        SetLastError(0);
        EXPECT_FALSE(GetObjectOwnerUser(handle, &user));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(user, 7u);
        EXPECT_FALSE(IsOwnedByCurrentUser(handle));
        EXPECT_FALSE(testing::MakeObjectForeign(handle));
    }
}

} // namespace
} // namespace vx::kernel
