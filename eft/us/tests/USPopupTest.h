// USPopupTest.h - the fixture of the PC Charge popup tests: a till of
// program type 8 on the sample store with a sale in hand, the simulated PC
// Charge working the till's exchange folder, and the card-authorisation
// entry called by name as the tender screen calls it.
#pragma once

#include <memory>
#include <string>

#include "eft/session/tests/HostSaleTest.h"
#include "eft/us/frmUSKeyboardMSR.h"
#include "eft/us/frmUSPCChargePopup.h"
#include "peers/pccharge/PCChargeServer.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft::testing {

inline constexpr const char* kPCChargeFolder = "C:\\PCCharge";
inline constexpr const char* kPCChargeUser = "till7";
inline constexpr const char* kPCChargeMerchant = "M-77";
inline constexpr const char* kSwipe = ";4111111111111111=2612101?";

class USPopupTest : public HostSaleTest {
protected:
    void SetUp() override;
    void TearDown() override;

    peers::pccharge::PCChargeServer& PCCharge() { return *server_; }

    // CardAuth.Automatic for `amount` and `cash` with a new result record
    // (kept in Record()); the add-in starts on the first call and the
    // exchange is pointed at the simulated PC Charge's folder.
    bool Authorise(double amount, double cash = 0);
    const vb::ObjectRef& Record() const { return record_; }
    std::string RecordText(const char* member) const;

    // The register's card-not-present setting.
    static void NotPresent(bool value);
    // The till's countdown length in seconds (DeviceTimeOut).
    static void TimeOut(const std::string& seconds);

    static frmUSPCChargePopup& Popup();
    static frmUSKeyboardMSR& Keyboard();
    static clsPCChargeExch& Exch() { return frmUSPCChargePopup::Exch(); }

    // The request goes out (the 2000 ms timer) and PC Charge has answered
    // request `count` (`answered` False: has only read it).
    forms::Step Sent(std::size_t count, bool answered = true);
    // Puts `bytes` in place as PC Charge's answer file (written aside and
    // renamed, as PC Charge does).
    void WriteAnswer(const std::string& bytes);
    // One tick of a 1000 ms timer.
    static forms::Step Second();
    // `n` ticks of a 1000 ms timer.
    static std::vector<forms::Step> Seconds(int n);

private:
    std::unique_ptr<peers::pccharge::PCChargeServer> server_;
    vb::ObjectRef auth_;
    vb::ObjectRef record_;
};

// `steps` with `more` appended.
std::vector<forms::Step> Then(std::vector<forms::Step> steps, const std::vector<forms::Step>& more);

} // namespace vx::eft::testing
