// frmAccountHistoryTest.cpp - the account-history pick list opened as the US
// exchanges open it (the customer's rows of VxEFT_AccountHistory, the window
// by its ProgID), handing the chosen card to the PC Charge exchange.
#include "eft/console/frmAccountHistory.h"

#include <gtest/gtest.h>

#include "eft/console/tests/ConsoleTest.h"
#include "eft/session/tests/HostSaleTest.h"
#include "eft/shared/SessionObjects.h"
#include "host/Transaction.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "host/HostDatabase.h"
#include "eft/data/modSessionStartup.h"
#include "platform/ado/Parameters.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Form.h"
#include "platform/forms/Transcript.h"

namespace vx::eft {
namespace {

using namespace forms::step;

// Stores coded cards for a customer, opens the pick list on them and checks which card the
// exchange object ends up with. The first fixture runs the query and opens the window itself; the
// second lets the exchange's own refund call decide whether to open it. Both work through session
// globals, so the connection, the prepared commands and the exchange must exist before a test body
// starts. Results are read late-bound from the exchange, where a chosen card arrives in the
// Original fields as plain digits.
constexpr std::int32_t kCustomer = 5;

class frmAccountHistoryTest : public testing::ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so this check
        // stops the rest from running on a half-built session.
        if (HasFatalFailure()) return;
        ConnectShared();
        gLocalSettings.gintProgramActivateValue = 8;
        gobjPCChargeExch = com::CreateObject("EFT.clsPCChargeExch");
    }
    void AddCard(std::int32_t customer, const std::string& number, const std::string& expiry) {
        // The number and expiry are stored in coded form, as the window expects to decode them;
        // the customer stays plain so that the query can select by it.
        db_->Execute("INSERT INTO VxEFT_AccountHistory (CustomerID, AccountNumber, ExpiryDate) VALUES (" +
                     std::to_string(customer) + ", '" + gobjEncrypt->Code(number) + "', '" +
                     gobjEncrypt->Code(expiry) + "')");
    }
    // Lists the customer's cards and shows the window modally while `steps`
    // play, as the exchanges' refund path does.
    void Play(std::vector<forms::Step> steps) {
        // The steps must be queued before the window opens, because the modal Show below returns
        // only once they have closed it.
        Script(std::move(steps));
        ado::Command& command = *gcmdGetAccountHistoryForCustomer;
        // The command is a shared global, so its customer is set again on each call rather than
        // trusted from an earlier one.
        command.Parameters()->Item(vb::Variant("CustomerID"))->SetValue(vb::Variant(kCustomer));
        const vb::Ref<ado::Recordset> rs = command.Execute();
        const vb::ObjectRef window = com::CreateObject(kAccountHistoryWindowProgId);
        // The list is filled before the window is shown, so the first step already finds the rows.
        // The recordset stays open until the modal Show is over.
        com::Call(window, "ShowAccountNumbers", vb::Variant(rs));
        com::Call(window, "Show", forms::vbModal);
        rs->Close();
    }
    static frmAccountHistory& Window() {
        auto* window = dynamic_cast<frmAccountHistory*>(forms::Screen::ActiveForm());
        // The result is a reference and cannot be null, so a missing or different active window is
        // reported by an exception.
        if (!window) throw std::runtime_error("the pick list is not the active window");
        return *window;
    }
    static std::string Exchange(const char* field) { return vb::CStr(com::Get(gobjPCChargeExch, field)); }
};

TEST_F(frmAccountHistoryTest, ChosenCardGoesToTheExchangeDecoded) {
    struct Row {
        const char* id;
        std::function<void()> choose;   // on the list, row 2 current
    };
    const std::vector<Row> rows = {
        {"OK", [] { forms::act::Click("frmAccountHistory.cmdOK"); }},
        {"Enter on the row", [] {
             forms::Grid& grid = Window().grdAccounts.grdList();
             int key = 13;
             // Enter is raised on the inner grid and has to travel through the list control to the
             // window, ending in the same choice as the OK button.
             grid.RaiseEvent("KeyDown", grid.KeyDown, key, 0);
         }},
    };
    AddCard(kCustomer, "4111111111111111", "1229");
    AddCard(kCustomer, "5500000000000004", "0327");
    // This card belongs to another customer and must not be listed.
    AddCard(kCustomer + 1, "340000000000009", "0126");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Both fields are emptied on each pass; otherwise the second way of choosing could pass on
        // the card left by the first.
        com::Let(gobjPCChargeExch, "OriginalAccountNumber", std::string());
        com::Let(gobjPCChargeExch, "OriginalExpiryDate", std::string());
        const auto listed = [] {
            frmAccountHistory& w = Window();
            EXPECT_EQ(w.Caption(), "Select Credit Card");
            forms::Grid& grid = w.grdAccounts.grdList();
            // The heading and this customer's two cards make 3. A failed ASSERT leaves just this
            // lambda, so the choosing step still runs and closes the window.
            ASSERT_EQ(grid.Rows(), 3);
            EXPECT_TRUE(grid.ColHidden(0));
            EXPECT_FALSE(grid.ColHidden(1));
            // Readable expiry dates, in order; the coded numbers stay hidden.
            EXPECT_EQ(grid.TextMatrix(1, 1), "0327");
            // The cards were added with 1229 first, but the list sorts the expiry as text and
            // "0327" comes before "1229".
            EXPECT_EQ(grid.TextMatrix(2, 1), "1229");
            EXPECT_TRUE(vb::CBool(grid.Stored(88)));
            EXPECT_EQ(vb::CLng(grid.Stored(61)), 1);
            // Moving through rows whose identifier column is coded raises
            // nothing and gives no identifier.
            ASSERT_NO_THROW(grid.Row(2));
            ASSERT_NO_THROW(grid.Row(1));
            // The moves end on row 2 because the choosing step that follows takes the current row.
            ASSERT_NO_THROW(grid.Row(2));
            // Column 0 holds the coded number, which is no whole number, so ID answers 0 even with
            // a card current.
            EXPECT_EQ(w.grdAccounts.ID(), 0);
            EXPECT_EQ(w.grdAccounts.txtSearch().Text(), "1229");
        };
        Play({Call("listed", listed), Call(row.id, row.choose)});
        // Row 2 is the 1229 card, and its number arrives decoded, not in the form stored in the
        // table.
        EXPECT_EQ(Exchange("OriginalAccountNumber"), "4111111111111111");
        EXPECT_EQ(Exchange("OriginalExpiryDate"), "1229");
        EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
    }
}

TEST_F(frmAccountHistoryTest, CancelEmptiesTheCurrentCardAndOkOnAnEmptyListHandsNothing) {
    AddCard(kCustomer, "4111111111111111", "1229");
    // The exchange starts with a card that is not in the list, so the empty fields below can come
    // only from Cancel.
    com::Let(gobjPCChargeExch, "AccountNumber", std::string("6011000000000004"));
    com::Let(gobjPCChargeExch, "ExpiryDate", std::string("0828"));
    Play({Click("frmAccountHistory.cmdCancel")});
    EXPECT_EQ(Exchange("AccountNumber"), "");
    EXPECT_EQ(Exchange("ExpiryDate"), "");
    // A card was current in the list when Cancel was pressed, and it must not be handed over.
    EXPECT_EQ(Exchange("OriginalAccountNumber"), "");

    db_->Execute("DELETE FROM VxEFT_AccountHistory");
    // With the table emptied, just the heading row is left, and OK must close the window without
    // taking that row for a card.
    Play({Call("empty", [] { EXPECT_EQ(Window().grdAccounts.grdList().Rows(), 1); }),
          Click("frmAccountHistory.cmdOK")});
    EXPECT_EQ(Exchange("OriginalAccountNumber"), "");
    EXPECT_EQ(Exchange("OriginalExpiryDate"), "");
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
}

// The refund path of the PC Charge exchange on a host sale: the window opens
// only for a customer with earlier cards.
class AccountHistoryRefundTest : public testing::HostSaleTest {
protected:
    void SetUp() override {
        HostSaleTest::SetUp();
        if (HasFatalFailure()) return;
        gobjEncrypt = vb::MakeObject<clsEncrypt>();
        gobjDatabase = vb::MakeObject<clsDatabase>();
        // The database object has to be connected before PrepareCommands runs. Each step is an
        // ASSERT, so a failure ends SetUp before the exchange is created.
        ASSERT_TRUE(gobjDatabase->ConnectionSuccessful(vb::Variant(host::HostConnectionSettings{}.ConnectionString())));
        ASSERT_TRUE(PrepareCommands());
        gLocalSettings.gintProgramActivateValue = 8;
        gobjPCChargeExch = com::CreateObject("EFT.clsPCChargeExch");
    }
};

TEST_F(AccountHistoryRefundTest, OnlyACustomerWithEarlierCardsSeesTheList) {
    // The card belongs to customer 5, so the table is not empty during the first call, made for
    // customer 6. That call must skip the list because of the customer, not for lack of rows.
    db_->Execute("INSERT INTO VxEFT_AccountHistory (CustomerID, AccountNumber, ExpiryDate) VALUES (" +
                 std::to_string(kCustomer) + ", '" + gobjEncrypt->Code("4111111111111111") + "', '" +
                 gobjEncrypt->Code("1229") + "')");
    host::CustomerInfo customer;
    customer.id = kCustomer + 1;
    Sale().SetCustomer(customer);
    // No step is scripted: a window would fail the test.
    EXPECT_TRUE(vb::CBool(com::Call(gobjPCChargeExch, "ProcessNegativeAmountTransaction", false, std::int32_t{0})));
    EXPECT_EQ(vb::CStr(com::Get(gobjPCChargeExch, "OriginalAccountNumber")), "");

    // Only the customer changes between the two calls, so the window in the second one is due to
    // the stored card.
    customer.id = kCustomer;
    Sale().SetCustomer(customer);
    Script({Call("listed", [] { EXPECT_EQ(forms::Screen::ActiveForm()->Caption(), "Select Credit Card"); }),
            Click("frmAccountHistory.cmdOK")});
    // The call returns true with or without the list, so the fields below are what tell the two
    // cases apart.
    EXPECT_TRUE(vb::CBool(com::Call(gobjPCChargeExch, "ProcessNegativeAmountTransaction", false, std::int32_t{0})));
    EXPECT_EQ(vb::CStr(com::Get(gobjPCChargeExch, "OriginalAccountNumber")), "4111111111111111");
    EXPECT_EQ(vb::CStr(com::Get(gobjPCChargeExch, "OriginalExpiryDate")), "1229");
}

} // namespace
} // namespace vx::eft
