// AUSHostTest.h - the fixture of the Australian tests on the seeded store:
// HostSaleTest in the Australian mode ("ProgramActivate" 1) with the
// payment control's module registered, and room for the simulated client
// program, stopped at the end of each case.
#pragma once

#include <optional>

#include "eft/aus/tests/AUSClient.h"
#include "eft/session/tests/HostSaleTest.h"

namespace vx::eft::testing {

class AUSHostTest : public HostSaleTest {
protected:
    void SetUp() override;
    void TearDown() override;
    std::optional<AUSClient> client_;
};

} // namespace vx::eft::testing
