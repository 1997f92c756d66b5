// UKCommsSessionTest.cpp - the popup's session with the UK comms library in
// the Kittock mode: the configuration database, the merchant user and its
// first account, opened by the Automatic entry as the card-authorisation
// class calls it, and the refusals that end the entry.
#include "eft/uk_screen/tests/UKPopupTest.h"

#include <string>
#include <vector>

#include "eft/data/modSessionStartup.h"
#include "host/HostDatabase.h"
#include "peers/kittock/KittockServer.h"
#include "platform/forms/MessageQueue.h"
#include "platform/net/TrustStore.h"
#include "platform/net/testing/TestPki.h"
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
constexpr const char* kGuid = "{5A0E3C21-7B44-4F19-9D2E-0C6B8A1F3E57}";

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
        info_->Run("INSERT INTO mSelvaneData (GUID) VALUES (?)", {std::string(kGuid)}, nullptr, ado::adCmdText);
        gLocalSettings.gintProgramActivateValue = cActivateSelvaneKittock;
        gstrMotsValue = "True";
        gLocalSettings.gstrEFT_DSN = "(local)";
        gLocalSettings.gstrEFT_UserName = kLogin;
        gLocalSettings.gstrEFT_PassWord = kLoginPassword;
        gLocalSettings.gstrEFT_AccUserName = kMerchant;
        gLocalSettings.gstrEFT_AccPassWord = kMerchantPassword;
    }
    void TearDown() override {
        if (host_) host_->Stop();
        info_.Reset();
        UKPopupTest::TearDown();
    }
    bool OpenSession() {
        return Popup().Configure_DataBase() && Popup().Validate_User() && Popup().GetAccountList() &&
               Popup().GetAccountDetails();
    }
    // The simulated host over TLS with the good certificate of the root's
    // trust store; the till dials it as "localhost".
    void StartHost() {
        const auto pki = net::testing::TestPki::Make(net::TrustStorePath());
        peers::kittock::Options options;
        options.certPem = pki.good.certPem;
        options.keyPem = pki.good.keyPem;
        options.guidText = "Welcome";
        host_ = std::make_unique<peers::kittock::KittockServer>(options);
        host_->Start();
        gLocalSettings.gstrKittockIPAddress = "localhost";
        gLocalSettings.gstrKittockPortNo = std::to_string(host_->Port());
    }
    static void PumpUntil(const std::function<bool()>& done, const std::string& what) {
        forms::ThreadQueue::Current().PumpUntil(done, what);
    }
    vb::Ref<ado::Connection> info_;
    std::unique_ptr<peers::kittock::KittockServer> host_;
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

TEST_F(UKCommsSessionTest, ConnectionFailuresAtTheFirstOkOpenNoSession) {
    StartHost();
    struct Row {
        const char* id;
        const char* address;
        std::string port;
        const char* box;
        bool windowCloses;
    } rows[] = {
        {"no address", "", gLocalSettings.gstrKittockPortNo, ",No IP Address Passed: Cannot Connect", true},
        {"port beyond a 16-bit Integer", "localhost", "40000", "Overflow", false},
        {"port not a number", "localhost", "port", "Type mismatch", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ASSERT_TRUE(OpenSession());
        ShowPopup();
        gLocalSettings.gstrKittockIPAddress = row.address;
        gLocalSettings.gstrKittockPortNo = row.port;
        const std::size_t before = Prompts().size();
        Script({forms::step::Answer(forms::vbOK, row.box)});
        EXPECT_FALSE(Popup().Connect_Kittock());
        const std::vector<std::string> prompts = Prompts();
        ASSERT_EQ(prompts.size(), before + 1);
        EXPECT_NE(prompts.back().find(row.box), std::string::npos) << prompts.back();
        EXPECT_EQ(!Popup().IsLoaded(), row.windowCloses);
        if (row.windowCloses) {
            EXPECT_FALSE(Popup().mobjSSL) << "the session is closed";
        }
    }
    EXPECT_EQ(host_->Connections(), 0u) << "no connection was opened";
}

TEST_F(UKCommsSessionTest, GuidCheckSendsTheInstallationsGuidAndTheAnswerRunsTheOkAction) {
    StartHost();
    ASSERT_TRUE(OpenSession());
    ShowPopup();
    m_State = Manual;
    ASSERT_TRUE(Popup().Connect_Kittock());
    ASSERT_TRUE(Popup().Check_GUID());
    // The answer runs the OK action in Manual, which asks for the card.
    Script({forms::step::Answer(forms::vbOK, "Please Enter The Card Number.")});
    PumpUntil([&] { return Popup().mblnGUIDChecked; }, "the host's GUID answer");
    EXPECT_EQ(host_->Arrivals(), std::vector<std::string>{std::string("GUID,") + kGuid}) << "no line end, nothing else";
    Popup().mobjSSL_TransactionStatusUpdate("100,0,,,,,,,,,,,,,,,Dialling");
    EXPECT_EQ(Popup().m_strFileData, "100,0,,,,,,,,,,,,,,,Dialling");
}

TEST_F(UKCommsSessionTest, NoHostListeningShowsTheConnectionFailure) {
    StartHost();
    host_->Stop();  // its port now refuses
    ASSERT_TRUE(OpenSession());
    ShowPopup();
    ASSERT_TRUE(Popup().Connect_Kittock());
    Script({forms::step::Answer(forms::vbOK, "Failed connection to Kittock Server")});
    PumpUntil([&] { return !Prompts().empty(); }, "the channel's error");
    EXPECT_EQ(Prompts(), std::vector<std::string>{"Failed connection to Kittock Server"});
    EXPECT_TRUE(Popup().IsLoaded()) << "the error changes no state";
    EXPECT_EQ(host_->Connections(), 0u);
}

TEST_F(UKCommsSessionTest, ChannelErrorIsShownWithoutItsText) {
    Script({forms::step::Answer(forms::vbOK, "Failed connection to Kittock Server")});
    Popup().mobjSSL_SSLError("10061:secret detail");
    ASSERT_EQ(Prompts().size(), 1u);
    EXPECT_EQ(Prompts().back().find("secret detail"), std::string::npos);
}

} // namespace
} // namespace vx::eft::testing
