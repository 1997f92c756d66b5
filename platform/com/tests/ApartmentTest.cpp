// A thread's apartment: counted initialisations, the model kept by the first.
#include "platform/com/Apartment.h"

#include <gtest/gtest.h>

#include <thread>

namespace vx::com {
namespace {

TEST(ApartmentTest, InitialisationsAreCountedPerThread) {
    std::thread([] {
        EXPECT_FALSE(IsComInitialized());
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        std::thread([] { EXPECT_FALSE(IsComInitialized()); }).join();
        CoUninitialize();
        EXPECT_TRUE(IsComInitialized());
        CoUninitialize();
        EXPECT_FALSE(IsComInitialized());
        CoUninitialize();  // one too many changes nothing
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
    }).join();
}

} // namespace
} // namespace vx::com
