// EftTest.h - the fixture of the add-in's tests: a fresh system root, virtual
// time and the scripted operator (ScriptedOperatorTest), with the add-in's
// module found in the build's library folder and registered, so tests create
// its public classes by ProgID as the host does, and the OPOS and serial
// controls installed as on a till. Module-wide values of the add-in are reset
// before and after every case.
#pragma once

#include "platform/forms/testing/ScriptedOperatorTest.h"

namespace vx::eft::testing {

class EftTest : public vx::forms::testing::ScriptedOperatorTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace vx::eft::testing
