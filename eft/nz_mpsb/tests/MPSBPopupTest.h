// MPSBPopupTest.h - the fixture of the MPSB tests: a till of the MPSB
// provider on the sample store with a sale in hand, the simulated terminal
// on its own loopback port, and the card-authorisation entry called by name
// as the tender screen calls it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "eft/nz_mpsb/frmMPSBPopUp.h"
#include "eft/session/tests/HostSaleTest.h"
#include "peers/mpsb/MpsbTerminal.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/vb/Variant.h"

namespace vx::eft::testing {

class MPSBPopupTest : public HostSaleTest {
protected:
    void SetUp() override;
    void TearDown() override;

    peers::mpsb::MpsbTerminal& Terminal() { return *terminal_; }
    // Gives the till the port of a terminal that is not there (refused).
    void NoTerminal();

    // CardAuth.Automatic for `amount` and `cash` with a new result record
    // (kept in Record()); the add-in starts on the first call.
    bool Authorise(double amount, double cash = 0);
    const vb::ObjectRef& Record() const { return record_; }
    std::string RecordText(const char* member) const;

    // The MPSB popup that is loaded (fails the test when none is).
    static frmMPSBPopUp& Popup();
    // A step that waits until the terminal has received `count` requests.
    forms::Step TerminalHas(std::size_t count);
    // One tick of the popup's 2000 ms timer.
    static forms::Step Tick();
    // The log lines that begin with `head`.
    static std::vector<std::string> LogLinesStarting(const std::string& head);

private:
    std::unique_ptr<peers::mpsb::MpsbTerminal> terminal_;
    vb::ObjectRef auth_;
    vb::ObjectRef record_;
};

// The approving answer of the tests' card, 5413339000001513.
inline constexpr const char* kApproval =
    "HDR;0210;AP7;000321;87654321;MER55;5413339000001513;RRN8;00;APPROVED;02/03/09;14:05;J SMITH;MASTERCARD;B2;D2";

} // namespace vx::eft::testing
