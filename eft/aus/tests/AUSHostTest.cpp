// AUSHostTest.cpp - the Australian fixture on the seeded store (see AUSHostTest.h).
#include "eft/aus/tests/AUSHostTest.h"

#include <gtest/gtest.h>

#include "platform/com/Creation.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/Versions.h"

namespace vx::eft::testing {

void AUSHostTest::SetUp() {
    HostSaleTest::SetUp();
    // A fatal assertion in the base's SetUp returns from that function alone, so the failure has
    // to be checked for here.
    if (HasFatalFailure()) return;
    com::AddModuleDirectory(VX_QUILLET_MODULE_DIR);
    ASSERT_EQ(com::RegisterServer(files::kQuilletModule), com::S_OK) << "the control's module does not register";
    Set("ProgramActivate", "1");
}

void AUSHostTest::TearDown() {
    // The client was started on the test's root, so it is stopped before the base takes its
    // fixture down.
    client_.reset();
    HostSaleTest::TearDown();
}

} // namespace vx::eft::testing
