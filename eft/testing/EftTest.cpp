// EftTest.cpp - the add-in's test fixture.
#include "eft/testing/EftTest.h"

#include "eft/EftModule.h"
#include "platform/com/Creation.h"
#include "platform/com/ModuleLoader.h"
#include "platform/opos/OposControls.h"
#include "platform/serial/MSCommObject.h"

namespace vx::eft::testing {

void EftTest::SetUp() {
    ScriptedOperatorTest::SetUp();
    com::AddModuleDirectory(VX_EFT_MODULE_DIR);
    // The till has the device controls the add-in's forms and printing use.
    opos::RegisterOposClasses();
    serial::RegisterSerialClasses();
    ASSERT_EQ(com::RegisterServer(kEftModule), com::S_OK) << "the add-in's module does not register";
    ResetAddInState();
}

void EftTest::TearDown() {
    ResetAddInState();
    ScriptedOperatorTest::TearDown();
}

} // namespace vx::eft::testing
