// USPopupTest.cpp - the PC Charge popup fixture (see USPopupTest.h).
#include "eft/us/tests/USPopupTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "eft/data/clsEncrypt.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Form.h"

namespace vx::eft::testing {

// Runs PC Charge payments against a simulated server that shares a folder with the add-in. Set-up
// stores the settings and the configuration, starts the server and the host, and only then
// initialises the add-in. A test starts a payment through Authorise, while its steps wait for
// requests, pass seconds or write an answer by hand. Tear-down lets go of the payment objects
// first and stops the server last.
void USPopupTest::SetUp() {
    HostSaleTest::SetUp();
    if (HasFatalFailure()) return;
    Set("ProgramActivate", "8");
    Set("PrepareLog", "1");
    TimeOut("20");
    Set("PCChargeUser", vb::MakeObject<clsEncrypt>()->Code(kPCChargeUser));
    // The server is given the user name in plain text, while the setting above holds it coded.
    server_ = std::make_unique<peers::pccharge::PCChargeServer>(peers::pccharge::Options{
        files::MapPath(kPCChargeFolder).host, kPCChargeUser, "", std::chrono::milliseconds(2)});
    server_->Start();
    // The stored configuration of the store: a fixed text of this test
    // without quotes, so it stands in the statement as it is.
    Run(std::string("INSERT INTO VxEFT_ProjectConfiguration (ProviderID, Options) VALUES (1, '") +
        "<Configuration><PCCharge><PrimaryCCProcessCoIndex>0</PrimaryCCProcessCoIndex>"
        "<PrimaryCCProcessCoMerchantID>" + kPCChargeMerchant +
        "</PrimaryCCProcessCoMerchantID><PrimaryDCProcessCoIndex>0</PrimaryDCProcessCoIndex>"
        "<xmlORLScriptInstalled>False</xmlORLScriptInstalled><Path>" + kPCChargeFolder +
        "</Path><MSCN>42</MSCN></PCCharge></Configuration>')");
    StartHost();
    AddEntry();
    // The add-in starts as the first payment would start it, so that the
    // cases can change what it loaded.
    ASSERT_TRUE(InitialiseObject()) << forms::transcript::Text();
    NotPresent(false);
}

void USPopupTest::TearDown() {
    auth_ = nullptr;
    record_ = nullptr;
    gobjPopup = nullptr;
    gobjPCChargeExch = nullptr;
    forms::ReleaseDefaultInstance<frmUSKeyboardMSR>();
    HostSaleTest::TearDown();
    server_.reset();
}

bool USPopupTest::Authorise(double amount, double cash) {
    // The authorising object is kept for later payments of the same test, whereas each call gets a
    // new record. RecordText therefore reads the latest payment only.
    if (!auth_) auth_ = com::CreateObject("EFT.CardAuth");
    // The arguments are named variables because they are passed by reference. Whatever the call
    // writes into the amounts or the flag is dropped on return.
    vb::Variant a(Money(amount));
    vb::Variant c(Money(cash));
    record_ = com::CreateObject("EFT.OutRecord");
    vb::Variant r(record_);
    vb::Variant flag(true);
    return vb::CBool(com::Call(auth_, "Automatic", vb::Variant::ByRef(a), vb::Variant::ByRef(r),
                               vb::Variant::ByRef(c), vb::Variant::ByRef(flag)));
}

void USPopupTest::NotPresent(bool value) {
    gstrMotsValue = value ? "True" : "False";
    gstrRegisterMotsValue = gstrMotsValue;
}

void USPopupTest::TimeOut(const std::string& seconds) {
    Set("DeviceTimeOut", seconds);
    // Both the stored setting and the loaded copy are written, so the value counts whether this is
    // called before the add-in is initialised, as in SetUp, or after.
    gLocalSettings.gstrDeviceTimeOut = seconds;
}

std::string USPopupTest::RecordText(const char* member) const { return vb::CStr(com::Get(record_, member)); }

frmUSPCChargePopup& USPopupTest::Popup() {
    for (forms::Form* form : forms::LoadedForms()) {
        if (auto* popup = dynamic_cast<frmUSPCChargePopup*>(form)) return *popup;
    }
    ADD_FAILURE() << "no PC Charge popup is loaded";
    // A reference cannot be empty, so after recording the failure the function has to throw.
    throw std::runtime_error("no PC Charge popup");
}

frmUSKeyboardMSR& USPopupTest::Keyboard() { return forms::DefaultInstance<frmUSKeyboardMSR>(); }

forms::Step USPopupTest::Sent(std::size_t count, bool answered) {
    return forms::step::Call("PC Charge has request " + std::to_string(count), [this, count, answered] {
        // ASSERT leaves only this lambda: if no request came, the wait for the answer is skipped,
        // but the function that built the step is not affected.
        ASSERT_TRUE(server_->WaitForRequests(count)) << "PC Charge received no request";
        if (answered) {
            ASSERT_TRUE(server_->WaitForAnswers(count)) << "PC Charge did not answer";
        }
    });
}

void USPopupTest::WriteAnswer(const std::string& bytes) {
    const std::filesystem::path folder = files::MapPath(kPCChargeFolder).host;
    // The answer is written under another name and then renamed within the same folder, so a
    // reader waiting for the real name does not meet a half-written file.
    const std::filesystem::path aside = folder / (server_->AnswerName() + ".peer");
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good()) << aside;
    }
    // The block above has closed the stream by now, so its buffered bytes are written out before
    // the file takes its real name. A failed write has already returned and leaves no answer.
    std::filesystem::rename(aside, folder / server_->AnswerName());
}

forms::Step USPopupTest::Second() { return forms::step::Wait(1000); }

// Gives n separate steps: 3 means three waits of 1000, not one of 3000.
std::vector<forms::Step> USPopupTest::Seconds(int n) { return std::vector<forms::Step>(n, Second()); }

// The first list is taken by value, so the caller's own list stays unchanged and can be extended
// again for another case.
std::vector<forms::Step> Then(std::vector<forms::Step> steps, const std::vector<forms::Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

} // namespace vx::eft::testing
