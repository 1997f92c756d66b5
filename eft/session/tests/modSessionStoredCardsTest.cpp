// modSessionStoredCardsTest.cpp - stored customer cards: the table of the
// outside component, the component stand-in's fixture, a host sale with
// card tenders and the recording card record.
#include "eft/session/modSessionStoredCards.h"

#include <gtest/gtest.h>

#include "eft/data/clsEncrypt.h"
#include "eft/data/PreparedCommands.h"
#include "eft/shared/SessionObjects.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/tests/BackOfficeStoreTest.h"
#include "eft/data/tests/RecordingNeighbours.h"
#include "host/HostRegistry.h"
#include "host/PosHost.h"
#include "host/Transaction.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"

namespace vx::eft {
namespace {

using testing::RecordingNeighbours;
using Fields = std::map<std::string, std::string>;

constexpr const char* kUtility = "SOFTWARE\\ZeRIDEvedaveDoviz\\CreditCardUtility";
constexpr const char* kFirstCard = "4111111111111111";
constexpr const char* kSecondCard = "5500000000000004";

// Joins the four things LoadVxCreditCard works with: a store holding the customer's cards, the
// card settings, a host sale with tenders, and a recording track-data object that shows which
// fields were written.
class modSessionStoredCardsTest : public testing::BackOfficeStoreTest {
protected:
    void SetUp() override {
        BackOfficeStoreTest::SetUp();
        if (HasFatalFailure()) return;
        ConnectShared();
        // Store inserts without a column list, so the order of the columns here must stay in step
        // with its values.
        db_->Execute(
            "CREATE TABLE [SMSUKCustomerCreditCard] ([CustomerID] nvarchar(20), [CreditCardNumber] nvarchar(25), "
            "[CCBillingAddress] nvarchar(255), [CCSecurityCode] nvarchar(10), [CCValidFrom] datetime NULL, "
            "[CCIssueNumber] nvarchar(10), [CustomText1] nvarchar(30), [CustomText2] nvarchar(30))");
        neighbours_ = std::make_unique<RecordingNeighbours>();
        gobjVxCCConfig = com::CreateObject("EFT.clsVxCCConfig");
        gobjTrackData = com::CreateObject("EFT.clsTrackData");
        Config(1, 0, 2);
        pos_ = std::make_unique<host::PosHost>();
        gobjSession = pos_->GetSession();
        sale_ = pos_->GetSession()->CurrentTransaction();
        host::CustomerInfo customer;
        // Must equal the CustomerID that Store writes, or no stored row belongs to the sale's
        // customer.
        customer.id = 1;
        customer.lastName = "Smith";
        sale_->SetCustomer(customer);
    }
    // Lets go of the global session and the sale before the host that handed them out, and takes
    // the base down last, in reverse of SetUp.
    void TearDown() override {
        gobjSession = nullptr;
        sale_ = nullptr;
        pos_.reset();
        neighbours_.reset();
        BackOfficeStoreTest::TearDown();
    }
    static void Config(int vxcc, int ignoreAddress, int postalIndex) {
        com::Let(gobjVxCCConfig, "VxCC", vxcc);
        com::Let(gobjVxCCConfig, "IgnoreAddress", ignoreAddress);
        com::Let(gobjVxCCConfig, "PostalCodeCaptionIndex", postalIndex);
    }
    void Store(const std::string& card, const vb::Variant& validFrom) {
        // The card number is stored encrypted, the other columns as they are. 'x' and 'AB1 2CD'
        // fill CustomText1 and CustomText2, so a test can tell from the postcode which column was
        // read.
        Run("INSERT INTO SMSUKCustomerCreditCard VALUES ('1', ?, '12 High St', '737', ?, '02', 'x', 'AB1 2CD')",
            {vb::Variant(gobjEncrypt->Encrypt(card)), validFrom});
    }
    // Pays `amount` on tender line `line` with `card`.
    void Tender(int line, const std::string& card, const char* amount) {
        const vb::ObjectRef tenders = com::Get(sale_, "Tenders").GetObject();
        const vb::ObjectRef tender = com::Get(tenders, "Item", line).GetObject();
        com::Let(tender, "AccountNumber", card);
        com::Let(tender, "AccountExpiration", "2712");
        com::Let(tender, "AmountIn", vb::Variant(std::string(amount)));
    }
    // The card's address values are written even when the component is switched off, so an
    // inactive row shows that Activated alone decides whether they are used.
    static void Activate(bool on) {
        host::WriteHostValue(kUtility, "Activated", on ? "1" : "0");
        host::WriteHostValue(std::string(kUtility) + "\\Cards\\" + kFirstCard, "HouseNumber", "7");
        host::WriteHostValue(std::string(kUtility) + "\\Cards\\" + kFirstCard, "Zip", "ZZ9 9ZZ");
    }
    static Fields Card() { return RecordingNeighbours::TrackDataOf(gobjTrackData); }

    std::unique_ptr<RecordingNeighbours> neighbours_;
    std::unique_ptr<host::PosHost> pos_;
    vb::Ref<host::Transaction> sale_;
};

// The valid-from date becomes month and year, 2024-03-15 giving "0324", while the expiry comes
// unchanged from the tender line. The postcode lands in the PIN field. Comparing the whole map
// also catches a field too many.
TEST_F(modSessionStoredCardsTest, StoredCardFillsTheRecordFromItsRow) {
    Store(kFirstCard, vb::Variant(vb::CDate(vb::Variant(std::string("2024-03-15")))));
    Tender(2, kFirstCard, "10");
    EXPECT_TRUE(LoadVxCreditCard()) << forms::transcript::Text();
    EXPECT_EQ(Card(), (Fields{{"Card", kFirstCard},
                              {"ExpiryDate", "2712"},
                              {"Address", "12 High St"},
                              {"PIN", "AB1 2CD"},
                              {"CVV", "737"},
                              {"StDate", "0324"},
                              {"IssueNo", "02"}}));
}

TEST_F(modSessionStoredCardsTest, SecondTenderIsFoundWhenOnlyItIsStored) {
    Store(kSecondCard, vb::Variant::Null());
    Tender(2, kFirstCard, "5");
    Tender(3, kSecondCard, "5");
    EXPECT_TRUE(LoadVxCreditCard()) << forms::transcript::Text();
    EXPECT_EQ(Card()["Card"], kSecondCard);
    EXPECT_EQ(Card().count("StDate"), 0u) << "a blank valid-from is not written";
}

// The address is blanked only in the row where mode 12 and IgnoreAddress meet without the
// component. The postal index picks the custom column, 1 or 2, and 0 writes no postcode. An active
// component overrides both: it fills address and postcode even with mode 12, IgnoreAddress 1 and
// index 0.
TEST_F(modSessionStoredCardsTest, AddressAndPostcodeByModeAndComponent) {
    struct Row {
        const char* id;
        int mode, ignoreAddress, postalIndex;
        bool active;
        std::string address;
        const char* pin;  // null: not written
    };
    const std::vector<Row> rows = {
        {"terminal-ignores-address", 12, 1, 2, false, "", "AB1 2CD"},
        {"other-mode-keeps-address", 2, 1, 2, false, "12 High St", "AB1 2CD"},
        {"no-postcode-column", 2, 0, 0, false, "12 High St", nullptr},
        {"first-column", 2, 0, 1, false, "12 High St", "x"},
        {"component-active", 12, 1, 0, true, "7", "ZZ9 9ZZ"},
    };
    Store(kFirstCard, vb::Variant::Null());
    Tender(2, kFirstCard, "10");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Makes a fresh record for each row, since a PIN written by an earlier row would hide that
        // this one writes none.
        gobjTrackData = com::CreateObject("EFT.clsTrackData");
        gLocalSettings.gintProgramActivateValue = row.mode;
        Config(1, row.ignoreAddress, row.postalIndex);
        Activate(row.active);
        EXPECT_TRUE(LoadVxCreditCard());
        const Fields card = Card();
        EXPECT_EQ(card.at("Address"), row.address);
        if (row.pin) {
            EXPECT_EQ(card.at("PIN"), row.pin);
        } else {
            EXPECT_EQ(card.count("PIN"), 0u);
        }
    }
}

TEST_F(modSessionStoredCardsTest, NothingIsWrittenWithoutAStoredCard) {
    struct Row {
        const char* id;
        int vxcc;
        const char* card;
        bool customer;
    };
    const std::vector<Row> rows = {
        {"switched-off", 0, kFirstCard, true},
        {"card-not-stored", 1, kSecondCard, true},
        {"no-customer", 1, kFirstCard, false},
    };
    Store(kFirstCard, vb::Variant::Null());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Config(row.vxcc, 0, 2);
        Tender(2, row.card, "10");
        // Nothing puts the customer back, so this row has to stay last.
        if (!row.customer) sale_->SetCustomer(host::CustomerInfo{});
        EXPECT_FALSE(LoadVxCreditCard());
        EXPECT_TRUE(Card().empty());
    }
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
}

TEST_F(modSessionStoredCardsTest, ComponentAnswersOnlyTheConfiguredCredentials) {
    Activate(true);
    EXPECT_TRUE(GetStoredCardAddress(kFirstCard));
    EXPECT_EQ(gstrStoredHouseNumber, "7");
    EXPECT_EQ(gstrStoredZip, "ZZ9 9ZZ");
    // A blank card number fails and also clears the house number found by the call before, so an
    // old address cannot be taken for the next card's.
    EXPECT_FALSE(GetStoredCardAddress("  "));
    EXPECT_EQ(gstrStoredHouseNumber, "");

    // The credentials are settings; the component refuses other ones.
    Set(kStoredCardUserValue, "clerk");
    // The password setting is kept in coded form and StoredCardPassWord gives it back in plain
    // text; the user name is kept as it is.
    Set(kStoredCardPasswordValue, gobjEncrypt->Code("s3cret"));
    EXPECT_EQ(StoredCardUserId(), "clerk");
    EXPECT_EQ(StoredCardPassWord(), "s3cret");
    EXPECT_FALSE(GetStoredCardAddress(kFirstCard));
    // Once the component's own values match the settings, the same card is answered again, so the
    // False above came from the credentials alone.
    host::WriteHostValue(kUtility, "UserId", "clerk");
    host::WriteHostValue(kUtility, "PassWord", "s3cret");
    EXPECT_TRUE(GetStoredCardAddress(kFirstCard));
}

} // namespace
} // namespace vx::eft
