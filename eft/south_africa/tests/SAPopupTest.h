// SAPopupTest.h - the fixture of the South-African screen's tests: a till of
// program type 11 on the sample store with a sale in hand, the simulated
// agent on its socket with the proxy settings pointing at it, and the
// card-authorisation entry called by name as the tender screen calls it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "eft/session/tests/HostSaleTest.h"
#include "eft/south_africa/frmSADrovanPopUP.h"
#include "eft/us/frmUSKeyboardMSR.h"
#include "peers/sa_agent/SaAgent.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft::testing {

// The card the agent's reader reads, as the agent pads it.
inline constexpr const char* kReaderCard = "4111111111111111    ";
// The transaction key of an approved commit, with the agent's padding.
inline constexpr const char* kCommitKey = "K-7731  ";

class SAPopupTest : public HostSaleTest {
protected:
    void SetUp() override;
    void TearDown() override;

    peers::sa_agent::SaAgent& Agent() { return *agent_; }
    // The agent's answer to every request named `name` from now on; several
    // answers are given one per request, the last one repeating.
    void Reply(const std::string& name, const std::vector<std::string>& replies);

    // CardAuth.Automatic for `amount` and `cash` with a new result record
    // (kept in Record()); `cAmount` and `cCash` as the call left them.
    bool Authorise(double amount, double cash = 0);
    // The screen's own entry `entry` ("Automatic", "PreRecorded") called by
    // name on the test's screen (made by ProgID on first use), as CABridge
    // calls it; the same screen serves every call of a test.
    bool CallEntry(const char* entry, double amount, double cash = 0);
    // Whether CallEntry shows the screen's run modally (CardAuth's PopupModal).
    void Modal(bool on) { modal_ = on; }
    // The proxy's wait for each answer, for a fixture to set before SetUp
    // (0: the shipped one).
    unsigned proxyTimeoutMs_ = 0;
    // Whether the proxy's libraries log every level to their files and buffer.
    bool proxyLogAll_ = false;
    const vb::ObjectRef& Record() const { return record_; }
    std::string RecordText(const char* member) const;
    vb::Currency cAmount() const { return amount_; }
    vb::Currency cCash() const { return cash_; }

    // The names of the agent's requests in order ("ft2_open_transaction").
    std::vector<std::string> RequestNames() const;
    // The request lines in order, from request `from` on.
    std::vector<std::string> RequestLines(std::size_t from = 0) const;

    // The register's customer-not-present setting.
    static void NotPresent(bool value);
    // The settings row's cash-back switch (0 off, -1 on).
    static void CashBack(bool on);
    // The budget-period switch of the provider's settings.
    static void BudgetPeriods(bool on);

    // The loaded South-African screen (fails the test when none is).
    static frmSADrovanPopUP& Popup();
    static frmUSKeyboardMSR& Keyboard();
    static clsSADrovanExch& Exch();

    // The operator of a reader sale: the start timer, the embossed digits.
    static std::vector<forms::Step> ReaderCard();
    // "Yes" (or "No") to the signature question.
    static forms::Step Signature(bool verified);
    // One tick of the result poll, then `check` on the result view, then Close.
    static std::vector<forms::Step> ResultAndClose(std::function<void()> check = {});
    // The print-receipt hook on the sale in hand; its answer.
    bool PrintReceipt();

private:
    std::unique_ptr<peers::sa_agent::SaAgent> agent_;
    vb::ObjectRef auth_;
    vb::ObjectRef popup_;
    vb::ObjectRef record_;
    vb::Currency amount_;
    vb::Currency cash_;
    bool modal_ = true;
};

// `steps` with `more` appended.
std::vector<forms::Step> Then(std::vector<forms::Step> steps, const std::vector<forms::Step>& more);

} // namespace vx::eft::testing
