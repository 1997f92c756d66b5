// UKCommsSessionTest.cpp - the popup's session with the UK comms library in
// the Kittock mode: the configuration database, the merchant user and its
// first account, opened by the Automatic entry as the card-authorisation
// class calls it, and the refusals that end the entry.
#include "eft/uk_screen/tests/UKPopupTest.h"

#include <string>
#include <vector>

#include "eft/data/modSessionStartup.h"
#include "host/HostDatabase.h"
#include "platform/ado/SimulatedServer.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "sendrix/testing/LibrarySeed.h"
#include "sendrix/testing/SendrixTest.h"

namespace vx::eft::testing {
namespace {

namespace sx = sendrix::testing;

constexpr const char* kLogin = "eftlink";
constexpr const char* kLoginPassword = "Link;pw\"1";  // quoted in the string
constexpr const char* kMerchant = "merchant";
constexpr const char* kMerchantPassword = "m-pass";

class UKCommsSessionTest : public UKPopupTest {
protected:
    void SetUp() override {
        UKPopupTest::SetUp();
        ASSERT_EQ(sx::RegisterLibraryModule(), com::S_OK);
        sx::SeedLibraryRoot(host::StorePassword(""));
        ado::SimulatedServer::AddLogin(kLogin, kLoginPassword, "EFTInfo");
        info_ = sx::OpenCatalog("EFTInfo", host::StorePassword(""));
        sx::AddUser(info_, 7, kMerchant, kMerchantPassword);
        sx::AddUser(info_, 8, "empty", "e-pass");
        for (const auto& [id, number] : {std::pair{1, "321"}, std::pair{2, "654"}}) {
            sx::AccountRow account;
            account.id = id;
            account.number = number;
            account.txnTypes = "P,R,CA";
            sx::AddAccount(info_, account);
            sx::LinkUserAccount(info_, 7, id, std::string("P,R,CA"));
        }
        sx::RangeRow range;
        range.account = "321";
        range.low = "411111";
        range.high = "411111";
        sx::AddRange(info_, range);
        gLocalSettings.gintProgramActivateValue = cActivateSelvaneKittock;
        gstrMotsValue = "True";
        gLocalSettings.gstrEFT_DSN = "(local)";
        gLocalSettings.gstrEFT_UserName = kLogin;
        gLocalSettings.gstrEFT_PassWord = kLoginPassword;
        gLocalSettings.gstrEFT_AccUserName = kMerchant;
        gLocalSettings.gstrEFT_AccPassWord = kMerchantPassword;
    }
    void TearDown() override {
        info_.Reset();
        UKPopupTest::TearDown();
    }
    bool OpenSession() {
        return Popup().Configure_DataBase() && Popup().Validate_User() && Popup().GetAccountList() &&
               Popup().GetAccountDetails();
    }
    vb::Ref<ado::Connection> info_;
};

TEST_F(UKCommsSessionTest, OpensTheUsersFirstAccountThroughAQuotedPassword) {
    ASSERT_TRUE(OpenSession()) << (Prompts().empty() ? "" : Prompts().back());
    EXPECT_TRUE(Prompts().empty());
    ASSERT_EQ(Popup().mstrAccountList.size(), 3u);
    EXPECT_EQ(Popup().mstrAccountList[2], (std::vector<std::string>{"321", "654"}));
    EXPECT_EQ(vb::CStr(com::Get(Popup().mobjAccount, "AccountNumber")), "321");
    vb::Variant card(std::string("4111111111111111"));
    com::Call(Popup().mobjAccount, "FindIINRecord", vb::Variant::ByRef(card));
    const vb::Variant found = com::Get(Popup().mobjAccount, "IINRecord");
    EXPECT_TRUE(vb::IsObject(found) && found.GetObject()) << "the first account's card ranges are loaded";
}

TEST_F(UKCommsSessionTest, SessionRefusalsShowOneBoxCloseTheWindowAndFailTheEntry) {
    struct Row {
        const char* id;
        const char* loginPassword;
        const char* merchantPassword;
        const char* merchant;
        const char* box;  // the box's text holds it
        bool libraryRefusal;  // the library's own entry: the session is closed
    } rows[] = {
        {"wrong database password", "wrong", kMerchantPassword, kMerchant, ",Error Openning Database Connection: ", true},
        {"wrong merchant password", kLoginPassword, "wrong", kMerchant,
         ",InValid User Name And / Or Password, User Object Not updated", true},
        // No first account: the entry's own failure report.
        {"merchant without accounts", kLoginPassword, "e-pass", "empty", "Automatic in UKPopUp", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gLocalSettings.gstrEFT_PassWord = row.loginPassword;
        gLocalSettings.gstrEFT_AccPassWord = row.merchantPassword;
        gLocalSettings.gstrEFT_AccUserName = row.merchant;
        const std::size_t before = Prompts().size();
        Script({forms::step::Answer(forms::vbOK, row.box)});
        EXPECT_FALSE(CallEntry("Automatic", Money(15.20), NewRecord(), Money(0)));
        const std::vector<std::string> prompts = Prompts();
        ASSERT_EQ(prompts.size(), before + 1) << "exactly one box";
        EXPECT_NE(prompts.back().find(row.box), std::string::npos) << prompts.back();
        EXPECT_FALSE(Popup().IsLoaded() && Popup().Visible());
        if (row.libraryRefusal) {
            EXPECT_FALSE(Popup().mobjDataBaseComms) << "the session is closed";
            EXPECT_GT(prompts.back().find(row.box), 0u) << "the entry's date and time come first";
        }
        EXPECT_EQ(std::string(prompts.back()).find(row.loginPassword), std::string::npos);
    }
}

} // namespace
} // namespace vx::eft::testing
