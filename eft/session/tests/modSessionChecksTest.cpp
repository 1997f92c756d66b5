// modSessionChecksTest.cpp - the sale checks on a running host: the hook
// list, the offline flag, the session-variable slots, the account-tender
// check, the amounts a card popup receives and the copy and log of the
// sale's tenders.
#include "eft/session/modSessionChecks.h"

#include <gtest/gtest.h>

#include "eft/data/modSessionSettings.h"
#include "eft/session/clsTenderDetails.h"
#include "eft/shared/SessionObjects.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/tests/HostSaleTest.h"
#include "host/HostRegistry.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"

namespace vx::eft {
namespace {

namespace step = forms::step;
using testing::HostSaleTest;

constexpr const char* kSessionVariables = "SOFTWARE\\Zarezuzedu\\Session Variables";
constexpr const char* kNoHooks = "Please Run Vx Tender's Administrator To Create Hooks";

// Each test works on a started host sale, sets host values, tenders or globals, and then calls one
// check. Boxes are answered in advance with Script, so a box is scripted before the call and
// counted afterwards through Prompts.
class modSessionChecksTest : public HostSaleTest {
protected:
    // A fatal failure in the base SetUp only returns from that function, so it is tested here
    // before anything uses the host.
    void SetUp() override {
        HostSaleTest::SetUp();
        if (HasFatalFailure()) return;
        gdblRMSVersionValue = 1.3;
        // The error box writes its lines to the log (off until a test
        // switches it on).
        gobjTranslate = vb::MakeObject<clsTranslate>();
        InitialiseResources();
        gobjLog = vb::MakeObject<clsLog>();
        for (int n = 0; n < 5; ++n) SetHook("00" + std::to_string(n), "Other.Hook" + std::to_string(n));
    }
    static void Variable(int value, const std::string& data) {
        host::WriteHostValue(kSessionVariables, std::to_string(value), data);
    }
    // Starts the log in the add-in's folder with logging on.
    static void StartLog() {
        gobjLog->Enabled(true);
        gobjLog->CreateLogFile("", "");
    }
};

// CheckHooks looks for the exact text EFT.clsShowTender in entries 000 to 029, so a match in 030
// counts as no hook. A failed search shows one box, a successful one none.
TEST_F(modSessionChecksTest, HookListIsSearchedInEntriesZeroToTwentyNine) {
    struct Row {
        const char* id;
        const char* entry;
        const char* name;
        bool found;
    };
    const Row rows[] = {
        {"entry-012", "012", "EFT.clsShowTender", true},
        {"last-entry-029", "029", "EFT.clsShowTender", true},
        {"entry-030-not-searched", "030", "EFT.clsShowTender", false},
        {"case-matters", "012", "eft.clsshowtender", false},
    };
    ASSERT_FALSE(IsTerminalOffline());  // picks the host root from "ZIVA"
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        forms::transcript::Clear();
        for (const char* e : {"012", "029", "030"}) SetHook(e, "");
        SetHook(row.entry, row.name);
        if (!row.found) Script({step::Answer(forms::vbOK, kNoHooks)});
        EXPECT_EQ(CheckHooks(), row.found);
        EXPECT_EQ(Prompts().size(), row.found ? 0u : 1u);
    }
}

TEST_F(modSessionChecksTest, OnlyTheTextTrueInAnyCaseIsOffline) {
    struct Row {
        const char* id;
        const char* value;
        bool offline;
    };
    const Row rows[] = {
        {"lower", "true", true}, {"upper", "TRUE", true},  {"mixed", "True", true},
        {"one", "1", false},     {"false", "False", false}, {"empty", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        SetHost("\\POSUser", "TerminalOffline", row.value);
        EXPECT_EQ(IsTerminalOffline(), row.offline);
        EXPECT_EQ(gflagTerminalOffline, row.offline);
    }
    EXPECT_EQ(gstrHostRoot, host::DozezRoot);

    // Another product keeps its flag under its own root.
    Set("Add On Program", "ZOV");
    // The last row left an empty value, which read as not offline, so the True below can only come
    // from the value written here under the other root.
    host::WriteHostValue(std::string(host::QuickSellRoot) + "\\POSUser", "TerminalOffline", "TRUE");
    EXPECT_TRUE(IsTerminalOffline());
    EXPECT_EQ(gstrHostRoot, host::QuickSellRoot);
    // gstrHostRoot lives on between calls: a product name that is not recognised leaves the root
    // chosen for "ZOV", and the flag is still read from there.
    Set("Add On Program", "other");
    EXPECT_TRUE(IsTerminalOffline()) << "an unknown product keeps the root it had";
    EXPECT_EQ(gstrHostRoot, host::QuickSellRoot);
}

// The number at the end of the text picks the slot, and the name of the value goes into it: value
// 7 holding the mark and "3" gives slots[3] = 7. Slot 0 stays 0, and the answer is True only in
// the rows where slots 1 to 4 are all filled.
TEST_F(modSessionChecksTest, SessionVariableSlots) {
    struct Row {
        const char* id;
        std::vector<std::pair<int, std::string>> values;
        bool answer;
        std::array<std::int32_t, 5> slots;
        bool errorBox;
    };
    const std::string mark = "Vx Zuvevo Vazodo - ";
    // A text in another case is passed over without a box, whereas a slot number that does not fit
    // the array or cannot be read ends in the error box and False. Slots filled before the error
    // stay: "slot-seven" keeps slots[1] = 1.
    const std::vector<Row> rows = {
        {"four-slots", {{2, mark + "1"}, {4, mark + "2"}, {7, mark + "3"}, {10, mark + "4"}}, true, {0, 2, 4, 7, 10}, false},
        {"other-four", {{3, mark + "1"}, {5, mark + "2"}, {6, mark + "3"}, {9, mark + "4"}}, true, {0, 3, 5, 6, 9}, false},
        {"tenth-missing", {{2, mark + "1"}, {4, mark + "2"}, {7, mark + "3"}}, false, {0, 2, 4, 7, 0}, false},
        {"lower-case-not-taken",
         {{2, mark + "1"}, {4, mark + "2"}, {7, mark + "3"}, {10, "vx zuvevo vazodo - 4"}},
         false,
         {0, 2, 4, 7, 0},
         false},
        {"slot-seven", {{1, mark + "1"}, {3, mark + "7"}}, false, {0, 1, 0, 0, 0}, true},
        {"no-slot-number", {{1, mark + "1"}, {3, "Vx Zuvevo Vazodo"}}, false, {0, 1, 0, 0, 0}, true},
        {"slot-not-a-number", {{5, mark + "x"}}, false, {0, 0, 0, 0, 0}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        forms::transcript::Clear();
        // Writes a neutral text to all ten values first, so the row before leaves nothing behind
        // and values this row does not name fill no slot.
        for (int i = 1; i <= 10; ++i) Variable(i, "Other");
        for (const auto& [value, data] : row.values) Variable(value, data);
        if (row.errorBox) Script({step::Answer(forms::vbOK, "GetSessionVariables in ModSession")});
        // Starts from nines, so the zeros expected in the rows show that the call clears the array
        // itself.
        gintSessionVariables = {9, 9, 9, 9, 9};
        EXPECT_EQ(GetSessionVariables(), row.answer);
        EXPECT_EQ(gintSessionVariables, row.slots);
        EXPECT_EQ(Prompts().size(), row.errorBox ? 1u : 0u);
    }
}

// True reports the problem, not success: an account amount without a customer shows the box, and
// once a customer is set the same tender gives False and no second box.
TEST_F(modSessionChecksTest, AccountTenderNeedsACustomer) {
    Tender("Account", Money(10), Money(0));
    Script({step::Answer(forms::vbOK, "An account tenders require that a customer be selected.")});
    EXPECT_TRUE(CheckTenderAccount());

    host::CustomerInfo customer;
    customer.id = 3;
    Sale().SetCustomer(customer);
    EXPECT_FALSE(CheckTenderAccount());
    EXPECT_EQ(Prompts().size(), 1u);

    // Without an amount on the account line there is nothing to check.
    StartHost();
    Tender("Account", Money(0), Money(0));
    EXPECT_FALSE(CheckTenderAccount());
}

TEST_F(modSessionChecksTest, AmountsThePopupReceives) {
    struct Row {
        const char* id;
        double version;
        double amount, cash;
        int entries;
        std::int32_t transactionType;
        const char* tender;  // the line carrying amounts, or ""
        double in, out;
        double wantAmount, wantCash;
        std::int16_t worked;
    };
    // At 1.3 change moves from the purchase to the cash-back: 40 and 10 with 5 out give 40 - 5 =
    // 35 and 10 + 5 = 15. At 1.2 it only leaves the purchase: 20 and 5 with 4 out give 16 and 5.
    // Without entries at 1.3 the whole sum is cash-back, 30 + 5 = 35, unless the type is 15. Only
    // the first row leaves gintAmountsWorkedOut at 0.
    const Row rows[] = {
        {"change-on-credit-keeps", 1.3, 50, 0, 1, 1, "Credit Card", 0, 20, 50, 0, 0},
        {"change-on-cash-is-cash-back", 1.3, 50, 0, 1, 1, "Cash", 0, 20, 30, 20, 1},
        {"cash-back-with-change", 1.3, 40, 10, 1, 1, "Credit Card", 0, 5, 35, 15, 1},
        {"no-entries-type-15", 1.3, 30, 0, 0, 15, "", 0, 0, 30, 0, 1},
        {"no-entries-is-cash-back", 1.3, 30, 5, 0, 1, "", 0, 0, 0, 35, 1},
        {"v12-no-entries-cash-back", 1.2, 20, 5, 0, 1, "", 0, 0, 0, 5, 1},
        {"v12-no-entries-purchase", 1.2, 20, 0, 0, 1, "", 0, 0, 0, 20, 1},
        {"v12-entries-no-cash-back", 1.2, 20, 0, 1, 1, "Credit Card", 0, 4, 20, 0, 1},
        {"v12-entries-with-change", 1.2, 20, 5, 1, 1, "Credit Card", 0, 4, 16, 5, 1},
        {"cash-tendered", 1.3, 50, 10, 1, 1, "Cash", 5, 20, 50, 10, 1},
        {"no-purchase", 1.3, 0, 10, 0, 1, "", 0, 0, 0, 10, 1},
        {"vur-2009-host", 0, 50, 10, 0, 1, "", 0, 0, 50, 10, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Starts a new sale for each row, because entries added for an earlier row would spoil the
        // rows that need none.
        StartHost();
        gdblRMSVersionValue = row.version;
        for (int i = 0; i < row.entries; ++i) AddEntry();
        Sale().SetType(row.transactionType);
        if (*row.tender) Tender(row.tender, Money(row.in), Money(row.out));
        gflagVxCCConfigLoaded = true;
        EXPECT_TRUE(SetTransactionAmounts(Money(row.amount), Money(row.cash)));
        EXPECT_EQ(gcurrAmount, Money(row.wantAmount));
        EXPECT_EQ(gcurrCash, Money(row.wantCash));
        EXPECT_EQ(gintAmountsWorkedOut, row.worked);
        EXPECT_FALSE(gflagVxCCConfigLoaded);
    }
}

// The copy and the log take different sources: SaveTenderHistory fills TenderDetails on its first
// call and leaves it alone afterwards, while GetTenderType_Amt reads the sale as it stands. The
// Check amount added in between is therefore 0 in the copy and 3 in the log.
TEST_F(modSessionChecksTest, TendersAreCopiedOncePerSaleAndLogged) {
    StartLog();
    m_State = authorising;
    Tender("Cash", Money(12.5), Money(2.5));
    Tender("Credit Card", Money(7), Money(0));
    SaveTenderHistory();
    // Every line of the sale is copied, in order, with or without amounts.
    ASSERT_EQ(TenderDetails().Count(), static_cast<std::int32_t>(Sale().GetTenders().Lines().size()));
    const auto first = TenderDetails().Item(vb::Variant(1));
    EXPECT_EQ(first->Description, "Cash");
    EXPECT_EQ(first->AmountIn, Money(12.5));
    EXPECT_EQ(first->AmountOut, Money(2.5));
    EXPECT_EQ(first->TenderKey, 1);
    EXPECT_EQ(TenderDetails().Item(vb::Variant(2))->Description, "Credit Card");

    Tender("Check", Money(3), Money(0));
    SaveTenderHistory();
    EXPECT_EQ(TenderDetails().Count(), static_cast<std::int32_t>(Sale().GetTenders().Lines().size()));
    EXPECT_EQ(TenderDetails().Item(vb::Variant(4))->AmountIn, Money(0)) << "the sale's tenders are copied once";

    EXPECT_TRUE(GetTenderType_Amt());
    const std::string head = "---------------- In Get Tender Type_Amt m_State= 4 Tender Description  = ";
    // SaveTenderHistory writes its line on each call, even when it copies nothing. A tender with
    // money in gets three entries, and three more only when money went out, so Cash has six and
    // the other two have three each.
    const std::vector<std::string> want = {
        " --------------- Inside SaveTenderHistory gflagPOS2009 = False",
        " --------------- Inside SaveTenderHistory gflagPOS2009 = False",
        head + "Cash  Amount In = 12.5",
        head + "Cash  Amount InLocal = 12.5",
        head + "Cash  Amount InLocalRounding = 0",
        head + "Cash  Amount Out = 2.5",
        head + "Cash  Amount OutLocal = 2.5",
        head + "Cash  Amount OutLocalRounding = 0",
        head + "Credit Card  Amount In = 7",
        head + "Credit Card  Amount InLocal = 7",
        head + "Credit Card  Amount InLocalRounding = 0",
        head + "Check  Amount In = 3",
        head + "Check  Amount InLocal = 3",
        head + "Check  Amount InLocalRounding = 0",
    };
    EXPECT_EQ(LogLines(), want);
}

// With gflagPOS2009 set, SaveTenderHistory still writes its one line but copies nothing, and
// GetTenderType_Amt answers True without logging, so True does not mean that tenders were found.
TEST_F(modSessionChecksTest, VurHostCopiesAndLogsNoTenders) {
    StartLog();
    gflagPOS2009 = true;
    Tender("Cash", Money(12.5), Money(0));
    SaveTenderHistory();
    EXPECT_TRUE(GetTenderType_Amt());
    EXPECT_EQ(TenderDetails().Count(), 0);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{" --------------- Inside SaveTenderHistory gflagPOS2009 = True"}));
}

} // namespace
} // namespace vx::eft
