// UKCommsTest.cpp - the Kittock mode tests' fixture (see UKCommsTest.h).
#include "eft/uk_screen/tests/UKCommsTest.h"
#include "eft/uk_screen/tests/UKCommsSeed.h"

#include <optional>
#include <utility>

#include "eft/data/modSessionStartup.h"
#include "host/HostDatabase.h"
#include "platform/ado/SimulatedServer.h"
#include "platform/forms/MessageQueue.h"
#include "platform/net/TrustStore.h"
#include "platform/net/testing/TestPki.h"
#include "sendrix/testing/LibrarySeed.h"
#include "sendrix/testing/SendrixTest.h"

namespace vx::eft::testing {

namespace sx = sendrix::testing;

// Puts a till into the Kittock mode and gives a test the means to drive it against a simulated
// host. SetUp seeds the accounts and fills the global settings with the same login and merchant
// values, but leaves the host's address and port to StartHost, which a test calls when it needs a
// host. OpenSession then works from those settings and stops at the first step that fails.
void UKCommsTest::SetUp() {
    UKSlipTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(sx::RegisterLibraryModule(), com::S_OK);
    info_ = SeedCommsAccounts();
    gLocalSettings.gintProgramActivateValue = cActivateSelvaneKittock;
    gstrMotsValue = "True";
    gLocalSettings.gstrAccountNumber = "555";
    gLocalSettings.gstrEFT_DSN = "(local)";
    gLocalSettings.gstrEFT_UserName = kLogin;
    gLocalSettings.gstrEFT_PassWord = kLoginPassword;
    gLocalSettings.gstrEFT_AccUserName = kMerchant;
    gLocalSettings.gstrEFT_AccPassWord = kMerchantPassword;
}

void UKCommsTest::TearDown() {
    // The host is null when a test never started one or the set-up ended early.
    if (host_) host_->Stop();
    info_.Reset();
    UKSlipTest::TearDown();
}

bool UKCommsTest::OpenSession() {
    return Popup().Configure_DataBase() && Popup().Validate_User() && Popup().GetAccountList() &&
           Popup().GetAccountDetails();
}

void UKCommsTest::StartHost() {
    const auto pki = net::testing::TestPki::Make(net::TrustStorePath());
    peers::kittock::Options options;
    options.certPem = pki.good.certPem;
    options.keyPem = pki.good.keyPem;
    options.guidText = "Welcome";
    host_ = std::make_unique<peers::kittock::KittockServer>(options);
    host_->Start();
    gLocalSettings.gstrKittockIPAddress = "localhost";
    // The port is read only after Start, as the options name none.
    gLocalSettings.gstrKittockPortNo = std::to_string(host_->Port());
}

void UKCommsTest::PumpUntil(const std::function<bool()>& done, const std::string& what, bool boxes) {
    forms::ThreadQueue& queue = forms::ThreadQueue::Current();
    std::optional<forms::ThreadQueue::InputHold> hold;
    // Held in an optional so that the hold, when wanted, lasts until the wait returns.
    if (!boxes) hold.emplace(queue);
    queue.PumpUntil(done, what);
}

} // namespace vx::eft::testing
