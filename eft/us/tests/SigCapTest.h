// SigCapTest.h - the fixture of the signature pad tests: the host sale
// fixture with the pad bridge and the pad's USB transport component
// registered from their modules, the simulated pad listening in the root
// (connected, with the script's labels), and readers of what the pad was
// sent. The pad's start and the customer's moves on it are also offered on
// their own, for the popups' fixtures that capture the card on the pad.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "eft/data/modSessionStartup.h"
#include "eft/session/tests/HostSaleTest.h"
#include "eft/us/frmUSORLSigCap.h"
#include "peers/sigpad/SimulatedPad.h"
#include "platform/forms/ScriptOperator.h"

namespace vx::eft::testing {

// Registers the pad bridge and the pad's USB transport component from their
// modules and starts the simulated pad in `root`: connected, owning the
// add-in's script, with the script's labels.
std::unique_ptr<peers::SimulatedPad> StartSimulatedPad(const std::filesystem::path& root);
// The labels the pad was sent to, in order.
std::vector<std::string> PadLabels(peers::SimulatedPad& pad);
// Whether a script was downloaded to the pad after the first `from` frames
// it received.
bool PadScriptDownloadedSince(peers::SimulatedPad& pad, std::size_t from);
// The customer's move on the pad between two ticks: sets pad variables.
forms::Step PadMove(peers::SimulatedPad& pad, std::map<std::string, std::string> values);
// The pad variables of a swiped Visa card (4111111111111111, expiry 2512,
// "ANN" "LEE").
std::map<std::string, std::string> PadSwipeValues();
// A signature as the pad's script keeps it: two 8-byte point records and
// the closing one.
std::string PadSignaturePoints();

// The steps of a card captured on the pad window, one tick a second: a
// credit card swiped, signed with `points` and the signature accepted; a
// debit card with the cash back `cashBack` typed, swiped and its `pin`
// entered.
std::vector<forms::Step> PadCreditCapture(peers::SimulatedPad& pad, const std::string& points);
std::vector<forms::Step> PadDebitCapture(peers::SimulatedPad& pad, const std::string& cashBack,
                                         const std::string& pin);
// The ways a capture on the pad window is cancelled, as (what, steps): the
// operator's Cancel and the customer's reset on the pad.
std::vector<std::pair<std::string, std::vector<forms::Step>>> PadCancellations(peers::SimulatedPad& pad);

// The receipt's signature variable of a till on the pad.
inline constexpr int kPadSessionVariable = 3;

// A US popup's fixture on a till whose card device is the signature pad:
// DeviceType 2, the receipt's signature in session variable
// kPadSessionVariable, and the simulated pad started in the root. The pad
// window is released before the fixture's own end, the pad after it.
template <class Fixture>
class OnPadTill : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        if (this->HasFatalFailure()) return;
        pad_ = StartSimulatedPad(this->root());
        ASSERT_FALSE(this->HasFailure()) << "the pad's components are not registered";
        Fixture::Set("DeviceType", "2");
        gLocalSettings.gintDeviceType = 2;
        gstrSessionVariable = std::to_string(kPadSessionVariable);
        Fixture::Set("Session Variable", gstrSessionVariable);
    }
    void TearDown() override {
        forms::ReleaseDefaultInstance<frmUSORLSigCap>();
        Fixture::TearDown();
        pad_.reset();
    }

    std::unique_ptr<peers::SimulatedPad> pad_;
};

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
