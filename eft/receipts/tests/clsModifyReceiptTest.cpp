// clsModifyReceiptTest.cpp - the print-receipt hook "EFT.clsModifyReceipt",
// called as the host calls it at receipt time (its hook runner with the
// host's session, or by ProgID through the dispatch interface), over the
// stored rows of fixtures/modify_receipt_classic.sql.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eft/data/clsEncrypt.h"
#include "eft/shared/clsRegistry.h"
#include "eft/receipts/clsModifyReceipt.h"
#include "eft/receipts/tests/ModifyReceiptTest.h"
#include "eft/session/CardAuth.h"
#include "eft/data/clsAccountHistories.h"
#include "eft/session/clsTenderDetails.h"
#include "eft/shared/clsTransInfo.h"
#include "eft/shared/SessionObjects.h"
#include "eft/session/modSessionChecks.h"
#include "eft/session/modSessionHooks.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/clsDCCRecord.h"
#include "eft/session/PopupShared.h"
#include "host/HostRegistry.h"
#include "host/Session.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"

namespace vx::eft {
namespace {

using vb::Currency;
using vb::Variant;

// Checks what the print-receipt hook leaves behind: tender rows, shift and batch totals, session
// variables, stored account histories and the add-in's globals. A typical test stores a sale
// through the host, records what the add-in saw of it, sets the provider in ProgramActivate, runs
// the hook and compares the store with the fixture's known start. Much of the input travels in
// globals, and a completed run may clear them, so tests that run the hook repeatedly set them
// again. The later tests call two of the hook's methods by name through the dispatch interface,
// with a record passed by reference.
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr const char* kRule = "=========================================";

// Keeps a missing value (nullopt) apart from one that is there but empty; the slip tests depend on
// that difference.
std::optional<std::string> Setting(const std::string& name) { return host::ReadHostValue(kAddInKey, name); }
// Takes the value away altogether, which is another case than setting it to an empty text.
void Remove(const std::string& name) { vb::MakeObject<clsRegistry>()->DeleteExistingValue(2, kAddInKey, name); }

// A late-bound stand-in of a provider exchange object: the members the hook
// reaches, each call recorded.
class RecordingExchange : public com::Dispatchable<RecordingExchange> {
public:
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<RecordingExchange>("RecordingExchange")
                .Method("ConfirmLoadedGC", {},
                        [](RecordingExchange& e, auto) {
                            // The count is what the tests read. The answer is False on purpose of
                            // no consequence: the hook is expected to answer True all the same.
                            ++e.confirms;
                            return Variant(false);
                        })
                .Get("blnMPSBRefralTrans", {}, [](RecordingExchange& e, auto) { return Variant(e.referral); })
                .Let("blnMPSBRefralTrans", {com::ByVal(com::ArgType::Boolean)},
                     [](RecordingExchange& e, auto a) { e.referral = vb::CBool(a[0]); })
                .Build();
        return table;
    }
    int confirms = 0;
    // Starts as True so that a later False proves the hook wrote the property.
    bool referral = true;
};

class clsModifyReceiptTest : public testing::ModifyReceiptTest {
protected:
    void SetUp() override {
        ModifyReceiptTest::SetUp();
        if (HasFatalFailure()) return;
        LoadFixture("modify_receipt_classic.sql");
        // The provider most tests run under; a test that needs another one overwrites it before
        // calling the hook.
        Set("ProgramActivate", "2");
    }
    // The sale in hand as the fixture stored it: the card 40.00 with
    // approval A1, the cash line giving 5.00 change.
    void StoredSale() {
        // The cash line goes in first, so the host's first line has tender key 1 and the second
        // key 2. Records are matched by position as well as key, and tests that expect a match
        // must add theirs in this order.
        Tender("Cash", {}, Money(5));
        Tender("Credit Card", Money(40), {});
        Line("Credit Card").approvalCode = "A1";
    }
    std::vector<std::vector<std::string>> TenderRows() {
        return Rows("SELECT ID, TenderID, Description, Amount, AmountForeign, CreditCardNumber FROM TenderEntry "
                    "ORDER BY ID");
    }
    // Gives shift, foreign shift and count as one text, such as "90:90:3" for the card before a
    // change. It looks at batch 101 alone, so a test that renumbers the batch has to query for
    // itself.
    std::string Totals(int tenderId) {
        return One("SELECT Shift || ':' || ShiftForeign || ':' || [Count] FROM TenderTotals WHERE BatchNumber = 101 "
                   "AND TenderID = " +
                   std::to_string(tenderId));
    }
    // Reads "85:5" for the stored sale before the hook changes anything; the expected values below
    // build on that.
    std::string BatchTotals() { return One("SELECT TotalTendered || ':' || TotalChange FROM Batch"); }
};

// --- Offline, slip text and errors ------------------------------------------------

TEST_F(clsModifyReceiptTest, OfflineRegisterAnswersTrueAndWritesNothing) {
    SetHost("\\POSUser", "TerminalOffline", "True");
    ASSERT_TRUE(IsTerminalOffline());
    Set("ProgramActivate", "1");
    Set("AUSEFTReceipt", "SLIP");
    gflagAPR = true;
    gflagAuthorisedInSale = true;
    StoredSale();
    Record(1, {}, Money(5), "Cash");
    Record(2, Money(50), {}, "Credit Card");
    const auto rows = TenderRows();

    EXPECT_TRUE(RunHook());

    EXPECT_EQ(Variable(1), "");
    EXPECT_EQ(TenderRows(), rows);
    EXPECT_EQ(BatchTotals(), "85:5");
    EXPECT_EQ(Setting("AUSEFTReceipt"), "SLIP");
    EXPECT_TRUE(LogLines().empty());
    EXPECT_TRUE(gobjSession);
    EXPECT_EQ(TenderDetails().Count(), 2);
}

// A variable number that is missing, empty, blank or 0 falls back to variable 1. Where there is no
// slip, or one of 1100 characters, the variable receives the provider's number instead, and the
// long slip stays in its setting. With gflagAPR set, the slip is handed over and its setting then
// emptied. The provider is read leniently: " 10" and "10abc" both count as 10.
TEST_F(clsModifyReceiptTest, SlipTextGoesToTheConfiguredSessionVariable) {
    const std::string longSlip(1100, 'x');
    struct Row {
        const char* id;
        const char* provider;
        const char* sessionVariable;  // nullptr: no value
        const char* receipt;          // nullptr: no value
        bool apr;
        int variable;
        std::string text;
        std::optional<std::string> storedAfter;
    } rows[] = {
        {"aus-3", "1", "3", "SLIP", false, 3, "SLIP", "SLIP"},
        {"aus-empty", "1", "", "SLIP", false, 1, "SLIP", "SLIP"},
        {"aus-blanks", "1", "  ", "SLIP", false, 1, "SLIP", "SLIP"},
        {"aus-0", "1", "0", "SLIP", false, 1, "SLIP", "SLIP"},
        {"aus-missing", "1", nullptr, "SLIP", false, 1, "SLIP", "SLIP"},
        {"aus-no-receipt", "1", "3", nullptr, false, 3, "1", std::nullopt},
        {"aus-apr", "1", "3", "SLIP", true, 3, "SLIP", ""},
        {"aus-too-long", "1", "2", longSlip.c_str(), false, 2, "1", longSlip},
        {"nz-no-receipt", " 10", "", nullptr, false, 1, "10", std::nullopt},
        {"nz-apr", "10abc", "4", "NZ SLIP", true, 4, "NZ SLIP", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Without this, a text left by the row before could satisfy the check of the next one.
        for (int n = 0; n <= 10; ++n) Host().GetSession()->SetVariable(n, Variant());
        Set("ProgramActivate", row.provider);
        row.sessionVariable ? Set("Session Variable", row.sessionVariable) : Remove("Session Variable");
        row.receipt ? Set("AUSEFTReceipt", row.receipt) : Remove("AUSEFTReceipt");
        gflagAPR = row.apr;
        gintTotalsCounter = 3;
        // The run before cleared this reference, so it is restored for each row.
        gobjSession = vb::ObjectRef(Host().GetSession().Get());

        EXPECT_TRUE(RunHook());

        // Looks at all ten variables, so a slip written to a second place fails the test too.
        for (int n = 1; n <= 10; ++n) EXPECT_EQ(Variable(n), n == row.variable ? row.text : "") << n;
        EXPECT_EQ(Setting("AUSEFTReceipt"), row.storedAfter);
        // The totals counter is reset for provider 10 alone; under provider 1 it keeps the 3 set
        // above.
        EXPECT_EQ(gintTotalsCounter, std::string(row.id).rfind("nz", 0) == 0 ? 0 : 3);
        EXPECT_FALSE(gobjSession);  // the sale's state is cleared
    }
}

// The text "three" cannot be turned into a variable number. The hook then shows its box, which the
// script answers with OK, logs the error as its last line and answers False. No variable is
// written, and the session reference survives because the clean-up is not reached.
TEST_F(clsModifyReceiptTest, SessionVariableThatIsNoNumberEndsInTheErrorBox) {
    Set("ProgramActivate", "1");
    Set("AUSEFTReceipt", "SLIP");
    Set("Session Variable", "three");
    Script({forms::step::Answer(forms::vbOK, "Function Name In Print receipt Hook")});

    EXPECT_FALSE(RunHook());

    for (int n = 0; n <= 10; ++n) EXPECT_EQ(Variable(n), "") << n;
    EXPECT_TRUE(gobjSession);  // nothing cleaned up
    const auto lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "---------------------- Inside Error handling part of the Process of ClsModify Receipt");
}

// --- Tender row amendment -------------------------------------------------------

TEST_F(clsModifyReceiptTest, LargerRecordedTenderRewritesRowTotalsBatchAndSession) {
    gflagAuthorisedInSale = true;
    StoredSale();
    Record(1, {}, Money(5), "Cash");
    Record(2, Money(50), {}, "Credit Card");

    EXPECT_TRUE(RunHook());

    EXPECT_EQ(One("SELECT Amount || ':' || AmountForeign FROM TenderEntry WHERE TransactionNumber = 1 AND TenderID = 2"),
              "50:50");
    EXPECT_EQ(One("SELECT Amount FROM TenderEntry WHERE TransactionNumber = 1 AND TenderID = 1"), "-5");
    EXPECT_EQ(Totals(2), "100:100:3");
    EXPECT_EQ(Totals(1), "-5:-5:1");
    // The open batch of register ID 7 (number 1) is found by the ID.
    EXPECT_EQ(BatchTotals(), "95:5");
    // SetUp left the ID empty, so the hook itself resolved it from register number 1.
    EXPECT_EQ(gstrRegisterID, "7");
    EXPECT_EQ(Line("Credit Card").AmountIn(), Money(50));
    EXPECT_EQ(TenderDetails().Count(), 0);
}

TEST_F(clsModifyReceiptTest, RegressionBatchUpdateUsesTheRegisterIdNotItsNumber) {
    // The ID as the start-up resolved it; the number alone finds no batch row.
    gstrRegisterID = "7";
    gstrRegisterNumber = "1";
    gflagAuthorisedInSale = true;
    StoredSale();
    Record(1, {}, Money(5), "Cash");
    Record(2, Money(42), {}, "Credit Card");

    EXPECT_TRUE(RunHook());

    // The difference of 42 - 40 = 2 lifts the batch total from 85 to 87.
    EXPECT_EQ(BatchTotals(), "87:5");
}

// A 16-bit Integer ends at 32767, so 40000 would overflow on the way if any step narrowed it.
TEST_F(clsModifyReceiptTest, RegressionBatchNumberAboveTheIntegerRangeReachesTheBatchTotals) {
    // The session's batch number is a Long and reaches the batch row whole.
    Run("UPDATE Batch SET BatchNumber = 40000 WHERE BatchNumber = 101");
    Run("UPDATE TenderTotals SET BatchNumber = 40000 WHERE BatchNumber = 101");
    // The session has to be started again to pick up the new batch number; the assertion below
    // makes sure it did before the sale is stored.
    StartHost();
    ASSERT_EQ(vb::CLng(com::GetPath(gobjSession, "Register.Batch.BatchNumber")), 40000);
    gflagAuthorisedInSale = true;
    StoredSale();
    Record(1, {}, Money(5), "Cash");
    Record(2, Money(50), {}, "Credit Card");

    EXPECT_TRUE(RunHook());

    // Totals() is tied to batch 101, hence the query of its own.
    EXPECT_EQ(One("SELECT Shift FROM TenderTotals WHERE BatchNumber = 40000 AND TenderID = 2"), "100");
    EXPECT_EQ(BatchTotals(), "95:5");
}

// The host stored 5.00 change, while the add-in recorded neither money in nor out. The cash row
// goes from -5 to 0, and its totals from "-5:-5:1" to "0:0:0", so the tender also leaves the
// count. The card agrees at 40 and keeps its totals.
TEST_F(clsModifyReceiptTest, HostChangeRecordedAsNothingIsTakenBack) {
    gflagAuthorisedInSale = true;
    StoredSale();
    Record(1, {}, {}, "Cash");
    Record(2, Money(40), {}, "Credit Card");

    EXPECT_TRUE(RunHook());

    EXPECT_EQ(One("SELECT Amount FROM TenderEntry WHERE TransactionNumber = 1 AND TenderID = 1"), "0");
    EXPECT_EQ(Totals(1), "0:0:0");
    EXPECT_EQ(Totals(2), "90:90:3");
    EXPECT_EQ(BatchTotals(), "85:10");
    EXPECT_EQ(Line("Cash").AmountOut(), Currency());
}

// With no records the amendment stops before it reads anything: the register ID is still
// unresolved afterwards and the log has no line about a tender detail.
TEST_F(clsModifyReceiptTest, NoRecordedTendersReadAndWriteNothing) {
    gflagAuthorisedInSale = true;
    StoredSale();
    const auto rows = TenderRows();

    EXPECT_TRUE(RunHook());

    EXPECT_EQ(TenderRows(), rows);
    EXPECT_EQ(Totals(1), "-5:-5:1");
    EXPECT_EQ(BatchTotals(), "85:5");
    for (const std::string& line : LogLines()) EXPECT_EQ(line.find("objTenderDetail"), std::string::npos) << line;
    EXPECT_TRUE(gstrRegisterID.empty());
}

// Either record would change its row if keys alone decided, 50 against 40 for the card and nothing
// against 5.00 change for cash. The unchanged rows thus show that the position must agree as well.
TEST_F(clsModifyReceiptTest, OnlyPositionsWithEqualKeysAreReconciled) {
    gflagAuthorisedInSale = true;
    StoredSale();
    // The records in another order than the host's lines: neither position
    // matches, so nothing changes.
    Record(2, Money(50), {}, "Credit Card");
    Record(1, {}, {}, "Cash");
    const auto rows = TenderRows();

    EXPECT_TRUE(RunHook());

    EXPECT_EQ(TenderRows(), rows);
    EXPECT_EQ(BatchTotals(), "85:5");
    EXPECT_EQ(Line("Credit Card").AmountIn(), Money(40));
}

// Two corrections that leave shift and batch totals alone. A negative cash amount that differs, -3
// at the host against -2 recorded, is set to zero in the row and in the session. An equal card
// amount under another name changes just the description in the stored row; the host's tender
// descriptor keeps its own, which is why Line("Credit Card") still finds the line.
TEST_F(clsModifyReceiptTest, DescriptionAndNegativeAmountsAreCorrectedWithoutTotals) {
    gflagAuthorisedInSale = true;
    StoredSale();
    // Cash: a refund line negative on both sides that differs; card: equal
    // amounts under another description.
    Tender("Cash", Money(-3), {});
    Record(1, Money(-2), {}, "Cash");
    Record(2, Money(40), {}, "Visa");

    EXPECT_TRUE(RunHook());

    EXPECT_EQ(One("SELECT Amount || ':' || AmountForeign || ':' || RoundingError FROM TenderEntry WHERE "
                  "TransactionNumber = 1 AND TenderID = 1"),
              "0:0:0");
    EXPECT_EQ(Line("Cash").AmountIn(), Currency());
    EXPECT_EQ(Line("Cash").AmountOut(), Currency());
    EXPECT_EQ(One("SELECT Description || ':' || Amount FROM TenderEntry WHERE TransactionNumber = 1 AND TenderID = 2"),
              "Visa:40");
    EXPECT_EQ(vb::CStr(com::GetPath(vb::ObjectRef(Line("Credit Card").GetDescriptor().Get()), "Description")),
              "Credit Card");
    EXPECT_EQ(Totals(1), "-5:-5:1");
    EXPECT_EQ(Totals(2), "90:90:3");
    EXPECT_EQ(BatchTotals(), "85:5");
}

// The record differs from the stored row and would be applied if a card had been authorised. Here
// it is neither applied nor removed, yet the session reference is cleared, so the clean-up does
// not depend on this flag.
TEST_F(clsModifyReceiptTest, NoCardAuthorisationLeavesTheRowsAlone) {
    gflagAuthorisedInSale = false;
    StoredSale();
    Record(2, Money(50), {}, "Credit Card");
    const auto rows = TenderRows();

    EXPECT_TRUE(RunHook());

    EXPECT_EQ(TenderRows(), rows);
    EXPECT_EQ(TenderDetails().Count(), 1);
    EXPECT_FALSE(gobjSession);
}

// --- Tender summary -------------------------------------------------------------

TEST_F(clsModifyReceiptTest, CardTerminalModeWritesTheTenderSummaryIntoSlotFour) {
    gLocalSettings.gintProgramActivateValue = 12;
    Set("ProgramActivate", "2");  // read apart: the summary still comes
    gintSessionVariables[4] = 6;
    gflagAuthorisedInSale = true;
    // Keys no host line has: the amendment leaves the rows alone.
    Record(91, Money(50), {}, "Visa");
    Record(92, {}, Currency::FromDouble(4.5), "Cash");
    Record(93, {}, {}, "Nothing");

    EXPECT_TRUE(RunHook());

    EXPECT_EQ(Variable(6), std::string("Tender Type  Amount\r\n") + kRule + "\r\n" + "Visa Tendered    $50\r\n" +
                               "Change Cash   $4.5\r\n" + kRule + "\r\n");
    EXPECT_EQ(TenderDetails().Count(), 0);
}

// An empty list still writes, replacing "old" by an empty text, so a summary of the sale before
// cannot be printed again. A transaction of type 14 skips the step even with a record waiting, and
// "kept" stays.
TEST_F(clsModifyReceiptTest, TenderSummaryWithoutRecordsIsEmptyAndSkipsTypeFourteen) {
    gLocalSettings.gintProgramActivateValue = 12;
    gintSessionVariables[4] = 6;
    gflagAuthorisedInSale = true;
    Host().GetSession()->SetVariable(6, Variant("old"));

    EXPECT_TRUE(RunHook());
    EXPECT_EQ(Variable(6), "");

    Host().GetSession()->SetVariable(6, Variant("kept"));
    // Set again so that the second run has a session reference whose survival can be checked.
    gobjSession = vb::ObjectRef(Host().GetSession().Get());
    Sale().SetType(14);
    Record(91, Money(50), {}, "Visa");

    EXPECT_TRUE(RunHook());
    EXPECT_EQ(Variable(6), "kept");
    EXPECT_TRUE(gobjSession);  // type 14 keeps the sale's state
}

// --- Provider steps ------------------------------------------------------------

TEST_F(clsModifyReceiptTest, ConversionRowStoresTheSaleNumberCodedCardAndReadMethod) {
    Set("ProgramActivate", "7");
    const struct {
        const char* id;
        enmCardReadState state;
        const char* method;
    } rows[] = {
        {"swiped", DataRead, "S"},
        {"keyed", NotStarted, "M"},
        // Assigned in every state, not left from the sale before.
        {"track1", Track1Read, "M"},
        {"chip", ICCChipRead, "M"},
    };
    int stored = 1;  // the fixture's row of sale 0
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        gCardReadState = row.state;
        // The hook releases the record after storing it, so each round needs a new one.
        gobjDCCRecord = vb::MakeObject<clsDCCRecord>();
        const vb::ObjectRef dcc(gobjDCCRecord.Get());
        com::Let(dcc, "EPSReferenceNumber", "EPS77");
        com::Let(dcc, "POS_ID", "POS1");
        com::Let(dcc, "Store_ID", "ST1");
        com::Let(dcc, "ApprovalCode", "APP9");
        com::Let(dcc, "Amount", "4000");
        com::Let(dcc, "TxnDate", "04032026");
        com::Let(dcc, "Field1", "AB");
        com::Let(dcc, "Field2", "4111111111111111=2912");
        com::Let(dcc, "ConversionRate", "1.25");
        com::Let(dcc, "CustCurrNumericCode", "826");
        gobjSession = vb::ObjectRef(Host().GetSession().Get());

        EXPECT_TRUE(RunHook());

        ++stored;
        EXPECT_EQ(One("SELECT COUNT(*) FROM VxEFT_DCCTable"), std::to_string(stored));
        // Newest row first, so r[0] is the one this round added.
        const auto r = Rows("SELECT TransactionNo, EPSReferenceNumber, PosID, StoreID, ApprovalCode, Amount, TxnDate, "
                            "Field1, ConvRate, CardReadMethod, CustCurrNumericCode, Field2 FROM VxEFT_DCCTable "
                            "ORDER BY rowid DESC");
        ASSERT_FALSE(r.empty());
        // Compares the first eleven columns in the order of the query. Field1 was given "AB" but
        // is expected empty in the row; Field2, the twelfth, is checked apart because it is stored
        // coded.
        EXPECT_EQ(std::vector<std::string>(r[0].begin(), r[0].begin() + 11),
                  (std::vector<std::string>{"1", "EPS77", "POS1", "ST1", "APP9", "4000", "04032026", "", "1.25",
                                            row.method, "826"}));
        // The card data must not stand readable in the table, yet must decode to what was given.
        EXPECT_NE(r[0][11], "4111111111111111=2912");
        EXPECT_EQ(gobjEncrypt->DeCode(r[0][11]), "4111111111111111=2912");
        EXPECT_FALSE(gobjDCCRecord);
        EXPECT_FALSE(gobjSession);
    }
}

// Provider 7 without a conversion record adds no row beside the fixture's one, and the clean-up is
// left out too: the session reference, the gift card flag and the recorded payment are all still
// there.
TEST_F(clsModifyReceiptTest, SpanishSaleWithoutConversionRecordKeepsTheSaleState) {
    Set("ProgramActivate", "7");
    gflagGiftCardLoad = true;
    Payment(2, Money(25), "OK");
    EXPECT_TRUE(RunHook());
    EXPECT_EQ(One("SELECT COUNT(*) FROM VxEFT_DCCTable"), "1");
    EXPECT_TRUE(gobjSession);
    EXPECT_TRUE(gflagGiftCardLoad);
    EXPECT_EQ(AccountHistories()->Count(), 1);
}

// The South-African exchange's own ConfirmLoadedGC talks to its payment
// agent; here the call itself is shown on a stand-in until that class is in.
TEST_F(clsModifyReceiptTest, SouthAfricanGiftCardsAreConfirmedForSalesAndTypeFourteen) {
    Set("ProgramActivate", "11");
    const auto exchange = vb::MakeObject<RecordingExchange>();
    // The global and the local variable refer to the same object, so the test can read the count
    // after the hook has used it.
    gobjDrovanExch = vb::ObjectRef(exchange.Get());
    const struct {
        const char* id;
        int type;
        int confirms;
        bool cleared;
    } rows[] = {{"sale", 1, 1, true}, {"type-14", 14, 1, false}, {"refund", 2, 0, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        exchange->confirms = 0;
        // Set in each round, because the clean-up of the round before may have reset them.
        gflagGiftCardLoad = true;
        gflagGiftCardBalance = true;
        gdblGiftCardBalance = 12.5;
        gobjSession = vb::ObjectRef(Host().GetSession().Get());
        Sale().SetType(row.type);

        EXPECT_TRUE(RunHook());

        EXPECT_EQ(exchange->confirms, row.confirms);
        EXPECT_EQ(!gflagGiftCardLoad && !gflagGiftCardBalance && gdblGiftCardBalance == 0, row.cleared);
        EXPECT_EQ(!gobjSession, row.cleared);
    }
}

TEST_F(clsModifyReceiptTest, CleanUpEndsTheMPSBReferral) {
    Set("ProgramActivate", "13");
    const auto exchange = vb::MakeObject<RecordingExchange>();
    gobjMPSBExch = vb::ObjectRef(exchange.Get());
    gobjDCCRecord = vb::MakeObject<clsDCCRecord>();
    gflagVxCCConfigLoaded = true;
    EXPECT_TRUE(RunHook());
    EXPECT_FALSE(exchange->referral);
    EXPECT_FALSE(gobjDCCRecord);
    EXPECT_FALSE(gflagVxCCConfigLoaded);
}

// --- Account history on the hook's road ------------------------------------------

TEST_F(clsModifyReceiptTest, CardDetailsAndAccountHistoryAreStoredForTheSale) {
    Set("ProgramActivate", "2");
    // The fixture's two card-less rows of 25.00.
    Payment(2, Money(25), "APPROVAL-0123456789-ABCDE");
    Payment(2, Money(25), "B2");
    // This record serves as the mark that storing is wanted. It is not part of the collection and
    // adds no row: the two new rows are the two payments.
    gobjAccountHistory = vb::MakeObject<clsAccountHistory>();
    gobjAccountHistory->SaveToDB = true;

    EXPECT_TRUE(RunHook());

    EXPECT_EQ(Rows("SELECT CreditCardNumber, CreditCardExpiration, CreditCardApprovalCode FROM TenderEntry WHERE "
                   "TenderID = 2 ORDER BY ID"),
              (std::vector<std::vector<std::string>>{{"XXXXXXXXXXXX1111", "", "A1"},
                                                     {"XXXXXXXXXXXX1234", "1229", "APPROVAL-0123456789-"},
                                                     {"XXXXXXXXXXXX1234", "1229", "B2"}}));
    // On this road the expiry date is stored readable, unlike the coded one that
    // ProcessWihoutSession writes.
    EXPECT_EQ(Rows("SELECT TransactionNumber, ExpiryDate FROM VxEFT_AccountHistory ORDER BY ID"),
              (std::vector<std::vector<std::string>>{{"0", "1228"}, {"1", "1229"}, {"1", "1229"}}));
    EXPECT_FALSE(gobjAccountHistory);
    EXPECT_FALSE(gobjSession);
}

// --- UpdateTenderEntryCCDtls through the dispatch interface -----------------------

TEST_F(clsModifyReceiptTest, CardDetailsFillDifferentCardlessRowsThroughTheReference) {
    const vb::ObjectRef first = Payment(2, Money(25), "A-1234567890123456789012");  // 24 characters
    const vb::ObjectRef last = Payment(2, Money(25), "B2");
    const vb::ObjectRef hook = com::CreateObject(kModifyReceiptProgId);

    // A record not marked SaveToDB: True, nothing touched.
    Variant current(first);
    // The variable is passed by reference because the method moves it through the collection; for
    // an unmarked record it must come back unmoved.
    EXPECT_TRUE(vb::CBool(com::Call(hook, "UpdateTenderEntryCCDtls", Variant::ByRef(current))));
    EXPECT_EQ(current.GetObject().Get(), first.Get());
    // The one row with a card number is the fixture's own.
    EXPECT_EQ(One("SELECT COUNT(*) FROM TenderEntry WHERE CreditCardNumber <> ''"), "1");

    com::Let(first, "SaveToDB", true);
    EXPECT_TRUE(vb::CBool(com::Call(hook, "UpdateTenderEntryCCDtls", Variant::ByRef(current))));
    // The 24 characters of the first approval code are cut to 20, and the second payment of 25
    // lands in the other row.
    EXPECT_EQ(Rows("SELECT CreditCardApprovalCode FROM TenderEntry WHERE Amount = 25 ORDER BY ID"),
              (std::vector<std::vector<std::string>>{{"A-123456789012345678"}, {"B2"}}));
    // The reference walked the collection and rests on its last record.
    EXPECT_EQ(current.GetObject().Get(), last.Get());
    // The test marked just the first record, so the mark on the last one was set during the walk.
    EXPECT_TRUE(vb::CBool(com::Get(last, "SaveToDB")));

    // Rows filled once are not filled again.
    EXPECT_TRUE(vb::CBool(com::Call(hook, "UpdateTenderEntryCCDtls", Variant::ByRef(current))));
    // One row from the fixture and the two filled above; the repeated call finds no card-less row
    // to fill.
    EXPECT_EQ(One("SELECT COUNT(*) FROM TenderEntry WHERE CreditCardNumber <> ''"), "3");

    // A reference to nothing is answered with False, without a message box, as none is scripted.
    Variant nothing = Variant::Nothing();
    EXPECT_FALSE(vb::CBool(com::Call(hook, "UpdateTenderEntryCCDtls", Variant::ByRef(nothing))));
}

// --- ProcessWihoutSession through the dispatch interface ------------------------------

class ProcessWihoutSessionTest : public clsModifyReceiptTest {
protected:
    void SetUp() override {
        clsModifyReceiptTest::SetUp();
        if (HasFatalFailure()) return;
        // With no session in hand, the sale's number and time have to come from gobjTransInfo.
        gobjSession = {};
        gobjTransInfo = vb::MakeObject<clsTransInfo>();
        gobjTransInfo->TransactionNumber = 4711;
        gobjTransInfo->Time = "2026-03-04 15:06:07";
    }
    // Leaves out the fixture's row, which belongs to sale 0.
    std::vector<std::vector<std::string>> Stored() {
        return Rows("SELECT TransactionNumber, [Time], ExpiryDate, CustomText1 FROM VxEFT_AccountHistory WHERE "
                    "TransactionNumber <> 0 ORDER BY ID");
    }
    // Adds three payments told apart by their text and returns the third, the only one marked
    // SaveToDB. The collection counts from 1.
    vb::ObjectRef Three() {
        for (const char* text : {"one", "two", "three"}) {
            const vb::ObjectRef record = Payment(2, Money(10), "OK", "1229");
            com::Let(record, "CustomText1", text);
        }
        const vb::ObjectRef current = AccountHistories()->Item(Variant(std::int32_t{3}));
        com::Let(current, "SaveToDB", true);
        return current;
    }
};

// One marked record is enough to store all three, in the order they were added and under number
// 4711. Afterwards the collection is empty and the caller's variable no longer holds an object, so
// a repeated call has nothing left to store twice.
TEST_F(ProcessWihoutSessionTest, StoresEveryRecordUnderTheBridgeNumberAndReleasesTheReference) {
    Variant record(Three());
    const vb::ObjectRef hook = com::CreateObject(kModifyReceiptProgId);

    EXPECT_TRUE(vb::CBool(com::Call(hook, "ProcessWihoutSession", Variant::ByRef(record))));

    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 3u);
    const char* texts[] = {"one", "two", "three"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i][0], "4711");
        // Compared as dates, so that the text format in which the store returns the time does not
        // matter.
        EXPECT_EQ(vb::CDate(Variant(rows[i][1])), vb::CDate(Variant("2026-03-04 15:06:07")));
        // The expiry date is stored coded, six characters for the four of "1229".
        EXPECT_EQ(rows[i][2].size(), 6u);
        EXPECT_EQ(gobjEncrypt->DeCode(rows[i][2]), "1229");
        EXPECT_EQ(rows[i][3], texts[i]);
    }
    EXPECT_EQ(AccountHistories()->Count(), 0);
    EXPECT_FALSE(vb::IsObject(record) && record.GetObject());
}

TEST_F(ProcessWihoutSessionTest, RecordNotMarkedStoresNothingButEmptiesTheCollection) {
    Three();
    // A fresh record outside the collection and without the mark: the three waiting payments are
    // dropped unstored, and the reference is released as after a success.
    Variant record(vb::ObjectRef(vb::MakeObject<clsAccountHistory>().Get()));
    const vb::ObjectRef hook = com::CreateObject(kModifyReceiptProgId);

    EXPECT_TRUE(vb::CBool(com::Call(hook, "ProcessWihoutSession", Variant::ByRef(record))));

    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(AccountHistories()->Count(), 0);
    EXPECT_FALSE(vb::IsObject(record) && record.GetObject());
}

// These two refusals differ in what they leave. A provider outside the group stores nothing but
// empties the collection, so each round starts with three new records. An offline register touches
// nothing, and the three payments wait on. It comes last because the setting stays in force.
TEST_F(ProcessWihoutSessionTest, ProvidersOutsideTheGroupAndOfflineRegistersStoreNothing) {
    for (const char* provider : {"1", "7", "0", "14"}) {
        SCOPED_TRACE(provider);
        Set("ProgramActivate", provider);
        Variant record(Three());
        const vb::ObjectRef hook = com::CreateObject(kModifyReceiptProgId);
        EXPECT_TRUE(vb::CBool(com::Call(hook, "ProcessWihoutSession", Variant::ByRef(record))));
        EXPECT_TRUE(Stored().empty());
        EXPECT_EQ(AccountHistories()->Count(), 0);
    }
    Set("ProgramActivate", "2");
    SetHost("\\POSUser", "TerminalOffline", "True");
    ASSERT_TRUE(IsTerminalOffline());
    Variant record(Three());
    const vb::ObjectRef hook = com::CreateObject(kModifyReceiptProgId);
    EXPECT_TRUE(vb::CBool(com::Call(hook, "ProcessWihoutSession", Variant::ByRef(record))));
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(AccountHistories()->Count(), 3);
}

// Each record leaves the collection once it is stored, so a failure in the middle splits the list
// cleanly. The first is stored and gone, the second fails, and the second and third remain with
// the caller's reference intact. The method still answers True, so the count tells more than the
// answer.
TEST_F(ProcessWihoutSessionTest, RegressionFailedInsertKeepsOnlyTheRecordsNotYetStored) {
    Variant record(Three());
    // The second record's text is longer than its column: its insert fails.
    const vb::ObjectRef second = AccountHistories()->Item(Variant(std::int32_t{2}));
    com::Let(second, "CustomText1", std::string(101, 'x'));
    const vb::ObjectRef hook = com::CreateObject(kModifyReceiptProgId);
    Script({forms::step::Answer(forms::vbOK, "Function Name ")});

    EXPECT_TRUE(vb::CBool(com::Call(hook, "ProcessWihoutSession", Variant::ByRef(record))));

    EXPECT_EQ(Stored().size(), 1u);
    EXPECT_EQ(AccountHistories()->Count(), 2);
    EXPECT_TRUE(vb::IsObject(record) && record.GetObject());

    // The next request stores the two left, under its own number, once.
    com::Let(second, "CustomText1", "two");
    gobjTransInfo->TransactionNumber = 4712;
    EXPECT_TRUE(vb::CBool(com::Call(hook, "ProcessWihoutSession", Variant::ByRef(record))));
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 3u);
    // Number and text are joined per row, so "4711one" shows that the first record kept its old
    // number and was not stored a second time.
    EXPECT_EQ((std::vector<std::string>{rows[0][0] + rows[0][3], rows[1][0] + rows[1][3], rows[2][0] + rows[2][3]}),
              (std::vector<std::string>{"4711one", "4712two", "4712three"}));
    EXPECT_EQ(AccountHistories()->Count(), 0);
}

// --- The host's own receipt moment -------------------------------------------------

TEST_F(clsModifyReceiptTest, HostRunsTheHookAfterPostingTheSale) {
    // The hook list as the administrator writes it: the print-receipt hook.
    SetHost("\\Hooks", "Count", "1");
    SetHost("\\Hooks\\000", "ObjectName", kModifyReceiptProgId);
    SetHost("\\Hooks\\000", "HookType", "1");
    Set("ProgramActivate", "1");
    Set("AUSEFTReceipt", "AUS SLIP");
    Set("Session Variable", "2");
    // With the fixture's rows gone, the row posted below is the one the amendment can find.
    db_->Execute("DELETE FROM TenderEntry");
    AddEntry();
    AddEntry();  // 40.00
    gflagAuthorisedInSale = true;
    Record(1, Money(45), {}, "Cash");  // the add-in saw 45.00 in cash

    ASSERT_TRUE(Host().HostTender({{"Cash", Money(40), {}}}));

    // Exactly one call, and its recorded error is printed should the answer be False.
    ASSERT_EQ(Host().Hooks().Calls().size(), 1u);
    EXPECT_TRUE(Host().Hooks().Calls().front().answer) << Host().Hooks().Calls().front().error;
    EXPECT_EQ(Variable(2), "AUS SLIP");
    EXPECT_EQ(One("SELECT Amount FROM TenderEntry WHERE TransactionNumber = 1 AND TenderID = 1"), "45");
    EXPECT_EQ(One("SELECT TotalTendered FROM Batch"), "130");  // 85 + 40 posted + 5 amended
    EXPECT_FALSE(gobjSession);
}

// The hook still receives the host's session as its argument, so the slip reaches variable 1
// although gobjSession is empty. The steps that rely on gobjSession are left out: the tender rows
// keep their values in spite of a record of 50, and the account history table has just the
// fixture's row. The collection of payments is emptied nevertheless.
TEST_F(clsModifyReceiptTest, AfterThePostingScreenReleasedTheSessionOnlyTheProviderStepsRun) {
    Set("ProgramActivate", "1");
    Set("AUSEFTReceipt", "SLIP");
    gflagAuthorisedInSale = true;
    StoredSale();
    Record(2, Money(50), {}, "Credit Card");
    Payment(2, Money(25), "OK");
    gobjAccountHistory = vb::MakeObject<clsAccountHistory>();
    gobjAccountHistory->SaveToDB = true;
    gobjSession = {};
    const auto rows = TenderRows();

    EXPECT_TRUE(RunHook());

    EXPECT_EQ(Variable(1), "SLIP");
    EXPECT_EQ(TenderRows(), rows);
    EXPECT_EQ(One("SELECT COUNT(*) FROM VxEFT_AccountHistory"), "1");
    EXPECT_EQ(AccountHistories()->Count(), 0);
}

} // namespace
} // namespace vx::eft
