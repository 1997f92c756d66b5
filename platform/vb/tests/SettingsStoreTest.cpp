/*
 * Runs the shared store contract on the memory store and checks how the global current store is
 * exchanged: null brings in a default with US values, and a pointer makes that very object
 * current.
 */
#include "platform/vb/SettingsStore.h"
#include "platform/vb/testing/SettingsStoreContract.h"

#include <gtest/gtest.h>

namespace vx::vb {
namespace {

TEST(SettingsStoreTest, MemoryStoreKeepsTheContract) {
    MemorySettingsStore store;
    testing::CheckSettingsStoreContract(store);
}

TEST(SettingsStoreTest, DefaultStoreStartsWithTheUsRegionalSettings) {
    InstallSettingsStore(nullptr);
    EXPECT_EQ(CurrentSettingsStore().ReadText("Control Panel\\International", "sCurrency"), "$");
    EXPECT_EQ(CurrentSettingsStore().ReadText("control panel\\international\\", "LOCALE"), "00000409");
    MemorySettingsStore mine;
    InstallSettingsStore(&mine);
    EXPECT_EQ(&CurrentSettingsStore(), &mine);
    // Takes mine out of use before it goes out of scope.
    InstallSettingsStore(nullptr);
    EXPECT_NE(&CurrentSettingsStore(), &mine);
}

} // namespace
} // namespace vx::vb
