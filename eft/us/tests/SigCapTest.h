// SigCapTest.h - the fixture of the signature pad tests: the host sale
// fixture with the pad bridge and the pad's USB transport component
// registered from their modules, the simulated pad listening in the root
// (connected, with the script's labels), and readers of what the pad was
// sent.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "eft/session/tests/HostSaleTest.h"
#include "peers/sigpad/SimulatedPad.h"

namespace vx::eft::testing {

class SigCapTest : public HostSaleTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The text variables written to the pad, in order, as (name, text).
    std::vector<std::pair<std::string, std::string>> Written();
    // The labels the pad was sent to, in order; the last one.
    std::vector<std::string> Labels();
    std::string LastLabel();
    // A currency amount as the till's regional settings write it.
    static std::string Money(double value);

    std::unique_ptr<peers::SimulatedPad> pad_;
};

} // namespace vx::eft::testing
