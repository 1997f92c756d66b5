// SAPopupTest.cpp - the South-African screen fixture (see SAPopupTest.h).
#include "eft/south_africa/tests/SAPopupTest.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/receipts/clsModifyReceipt.h"
#include "eft/session/PopupShared.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/session/modSessionHooks.h"
#include "eft/south_africa/DrovanApi.h"
#include "eft/south_africa/frmSetCardSkim.h"
#include "eft/south_africa/tests/SADrovanExchTest.h"
#include "host/Session.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Form.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {

// Builds a till with a sale in hand beside a simulated payment agent, then lets cases call the
// card-authorisation object or the screen by name. SetUp has an order to keep: the settings, the
// proxy configuration and the agent's default replies are in place before the host and the add-in
// start. Authorise and CallEntry leave the record and the two amounts in the same members, so the
// accessors speak of the latest call. The step helpers run nothing themselves; they build operator
// scripts for a case to play while a screen is up. TearDown empties the globals that would outlive
// a test.
void SAPopupTest::SetUp() {
    HostSaleTest::SetUp();
    // A fatal assertion leaves only the function it stands in, so the base's failure has to be
    // asked for here before going on.
    if (HasFatalFailure()) return;
    vb::ApplyLocaleProfile("en-GB");
    Set("ProgramActivate", "11");
    Set("PrepareLog", "1");
    Set("DeviceTimeOut", "45");
    Set("DrovanSubtenant", "STORE9");
    Set("DrovanLineOfBusiness", "RETAIL");
    Set("DrovanWorkstation", "WS7");
    agent_ = std::make_unique<peers::sa_agent::SaAgent>();
    // The port is known once the agent exists, so the agent is made first and the proxy is then
    // pointed at it.
    WriteProxyConfiguration(agent_->Port(), proxyTimeoutMs_, proxyLogAll_);
    if (HasFatalFailure()) return;
    // The 31 given here is the transaction's number; it comes back in later requests, as in
    // "?|gf_get_token_details|31|".
    Reply("ft2_open_transaction", {"!|ft2_open_transaction|0|31|"});
    Reply("gf_get_token_details", {std::string("!|gf_get_token_details|0|") + kReaderCard + "|J SMITH|0|0|0|"});
    Reply("ft4_commit_transaction", {std::string("!|ft4_commit_transaction|0|7|  X9    |") + kCommitKey + "|S|a|b|c|d|e|f|"});
    StartHost();
    // The add-in starts as the first payment would start it, so that the
    // cases can change what it loaded.
    ASSERT_TRUE(InitialiseObject()) << forms::transcript::Text();
    // The log as the card authorisation switches it on, for the screen's
    // entries called without it too.
    ASSERT_TRUE(gobjLog);
    gobjLog->Enabled(true);
    gobjLog->CreateLogFile("", "");
    // The starting state is a card in the reader with cash-back on; a derived fixture or a case
    // changes it after this SetUp.
    NotPresent(false);
    CashBack(true);
}

// Screens and references go before the base closes the host, and the agent goes last, so that its
// socket is still there while the host stops.
void SAPopupTest::TearDown() {
    auth_ = nullptr;
    popup_ = nullptr;
    record_ = nullptr;
    gobjPopup = nullptr;
    forms::ReleaseDefaultInstance<frmUSKeyboardMSR>();
    forms::ReleaseDefaultInstance<frmSetCardSkim>();
    // The digits are kept by the class, not by the form, so releasing the form does not clear them
    // and the next test would find them.
    frmSetCardSkim::strLastFour().clear();
    gflagGiftCardBalance = false;
    gflagGiftCardLoad = false;
    udtDrvExpiry = {};
    HostSaleTest::TearDown();
    agent_.reset();
}

// Just the reply text of a reaction is filled in. A request that must stay unanswered needs a
// reaction given to Agent() directly.
void SAPopupTest::Reply(const std::string& name, const std::vector<std::string>& replies) {
    std::vector<peers::sa_agent::Reaction> reactions;
    for (const std::string& reply : replies) {
        peers::sa_agent::Reaction reaction;
        reaction.reply = reply;
        reactions.push_back(reaction);
    }
    agent_->On(name, reactions);
}

// The authorisation object is made on the first call and serves the rest of the test, while the
// record is new at each call.
bool SAPopupTest::Authorise(double amount, double cash) {
    if (!auth_) auth_ = com::CreateObject("EFT.CardAuth");
    vb::Variant a(Money(amount));
    vb::Variant c(Money(cash));
    record_ = com::CreateObject("EFT.OutRecord");
    vb::Variant r(record_);
    vb::Variant flag(true);
    // The arguments go by reference, so the amounts are read back from the variants after the
    // call, not from the parameters.
    const bool answer = vb::CBool(com::Call(auth_, "Automatic", vb::Variant::ByRef(a), vb::Variant::ByRef(r),
                                            vb::Variant::ByRef(c), vb::Variant::ByRef(flag)));
    amount_ = vb::CCur(a);
    cash_ = vb::CCur(c);
    // The call may put another record in place of the one passed; if the variant no longer holds
    // an object, the record made above is kept.
    if (vb::IsObject(r)) record_ = r.GetObject();
    return answer;
}

bool SAPopupTest::CallEntry(const char* entry, double amount, double cash) {
    if (!popup_) popup_ = com::CreateObject(kSADrovanPopUPProgId);
    // The card-authorisation values as CABridge leaves them for the screen.
    gCardAuth.PopupModal = modal_;
    // Till and cashier are read from the running session at each call, so the host must be started
    // before this is used.
    gCardAuth.TillID = vb::CInt(com::GetPath(gobjSession, "Register.Number"));
    gCardAuth.CashierName = vb::CStr(com::GetPath(gobjSession, "Cashier.Name"));
    vb::Variant a(Money(amount));
    vb::Variant c(Money(cash));
    record_ = com::CreateObject("EFT.OutRecord");
    vb::Variant r(record_);
    const bool answer =
        vb::CBool(com::Call(popup_, entry, vb::Variant::ByRef(a), vb::Variant::ByRef(r), vb::Variant::ByRef(c)));
    amount_ = vb::CCur(a);
    cash_ = vb::CCur(c);
    return answer;
}

std::string SAPopupTest::RecordText(const char* member) const { return vb::CStr(com::Get(record_, member)); }

std::vector<std::string> SAPopupTest::RequestNames() const {
    std::vector<std::string> names;
    for (const std::string& line : RequestLines()) {
        // The search starts after "?|": in "?|gf_print|31|" the next bar is at 10, so 8 characters
        // from position 2 give "gf_print". With no further bar the rest of the line is the name.
        const std::size_t end = line.find('|', 2);
        names.push_back(line.substr(2, end == std::string::npos ? std::string::npos : end - 2));
    }
    return names;
}

// `from` counts the request lines alone, after the agent's other lines are dropped. A size taken
// earlier from this method therefore marks where the later requests begin.
std::vector<std::string> SAPopupTest::RequestLines(std::size_t from) const {
    std::vector<std::string> lines;
    for (const std::string& line : AgentRequests(*agent_)) {
        if (line.rfind("?|", 0) == 0) lines.push_back(line);
    }
    // With 5 requests, `from` 5 or more gives an empty list; the test also keeps the iterator
    // below from passing the end.
    if (from >= lines.size()) return {};
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end());
}

// Both globals get the same text, so the register's own value cannot contradict the other one.
void SAPopupTest::NotPresent(bool value) {
    gstrMotsValue = value ? "True" : "False";
    gstrRegisterMotsValue = gstrMotsValue;
}

void SAPopupTest::CashBack(bool on) { gConfiguration.EnableCashBack = on ? -1 : 0; }

void SAPopupTest::BudgetPeriods(bool on) {
    // The switch is stored as a 16-bit integer 1, not as the -1 that CashBack uses.
    com::Let(gobjDrovanConfig, "EnableBudgetPeriod", vb::Variant(static_cast<std::int16_t>(on ? 1 : 0)));
}

// The loaded forms are searched because the screen shown may be the one CallEntry made or the
// default instance, as in a balance enquiry.
frmSADrovanPopUP& SAPopupTest::Popup() {
    for (forms::Form* form : forms::LoadedForms()) {
        if (auto* popup = dynamic_cast<frmSADrovanPopUP*>(form)) return *popup;
    }
    ADD_FAILURE() << "no South-African screen is loaded";
    // ADD_FAILURE does not stop the function and there is no screen to return a reference to, so
    // the throw ends the step.
    throw std::runtime_error("no South-African screen");
}

frmUSKeyboardMSR& SAPopupTest::Keyboard() { return forms::DefaultInstance<frmUSKeyboardMSR>(); }

clsSADrovanExch& SAPopupTest::Exch() { return *dynamic_cast<clsSADrovanExch*>(gobjDrovanExch.Get()); }

std::vector<forms::Step> SAPopupTest::ReaderCard() {
    // The digits typed must be the last four of kReaderCard; a case with another card needs its
    // own steps.
    return {forms::step::Wait(200), forms::step::Type("frmSetCardSkim.txtNumber", "1111"),
            forms::step::Click("frmSetCardSkim.cmdok")};
}

forms::Step SAPopupTest::Signature(bool verified) {
    return forms::step::Answer(verified ? forms::vbYes : forms::vbNo, "Is signature Verified?");
}

// The check runs before the click on Close, while Popup() can still find the screen. An empty
// `check` adds no step.
std::vector<forms::Step> SAPopupTest::ResultAndClose(std::function<void()> check) {
    std::vector<forms::Step> steps = {forms::step::Wait(1000)};
    if (check) steps.push_back(forms::step::Call("the result view", std::move(check)));
    steps.push_back(forms::step::Click("frmSADrovanPopUP.cmdCancel"));
    return steps;
}

bool SAPopupTest::PrintReceipt() {
    const bool answer = Host().Hooks().CallProcess(1, kModifyReceiptProgId, vb::ObjectRef(Host().GetSession().Get()));
    // The error text is that of the hook call just made. A non-fatal check is used so that the
    // answer still reaches the caller.
    EXPECT_EQ(Host().Hooks().Calls().back().error, "");
    return answer;
}

// `steps` is a copy, so a shared list stays as it was and calls can be nested to join several
// parts in order.
std::vector<forms::Step> Then(std::vector<forms::Step> steps, const std::vector<forms::Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

} // namespace vx::eft::testing
