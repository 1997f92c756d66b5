// modSessionTest.cpp - the account-history and tender-entry writes, run on
// the prepared commands of the shared connection against the store's host.db.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionSettings.h"
#include "eft/shared/SessionObjects.h"
#include "eft/data/tests/ConnectedDatabaseTest.h"
#include "eft/data/clsAccountHistories.h"
#include "eft/data/modSessionStartup.h"
#include "platform/com/LateBinding.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

using vb::Variant;

// The host sale the writes read their number and time from.
class FakeTransaction : public com::Dispatchable<FakeTransaction> {
public:
    // The static table is built on the first call and shared by every instance. The getters
    // therefore receive the object as an argument and read its current fields, so a test can
    // change number or time after the object exists.
    static const com::MemberTable& Members() {
        static const com::MemberTable table = com::MemberTableBuilder<FakeTransaction>("Transaction")
                                                  .Property("TransactionNumber", &FakeTransaction::number)
                                                  .Get("TransactionTime", {},
                                                       [](FakeTransaction& t, auto) { return Variant(t.time); })
                                                  .Returns(com::ArgType::Date)
                                                  .Property("TransactionType", &FakeTransaction::type)
                                                  .Build();
        return table;
    }
    std::int32_t number = 0;
    vb::Date time;
    std::int32_t type = 1;
};

class FakeSession : public com::Dispatchable<FakeSession> {
public:
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<FakeSession>("Session")
                .Get("Transaction", {}, [](FakeSession& s, auto) { return Variant(vb::ObjectRef(s.transaction)); })
                .Returns(com::ArgType::Object)
                .Build();
        return table;
    }
    vb::Ref<FakeTransaction> transaction = vb::MakeObject<FakeTransaction>();
};

// An MPSB exchange on a referral sale whose receipt print of the second
// record fails, after that record's insert.
class FailingMPSBExch : public com::Dispatchable<FailingMPSBExch> {
public:
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<FailingMPSBExch>("clsMPSBExch")
                .Get("blnMPSBRefralTrans", {}, [](FailingMPSBExch&, auto) { return Variant(true); })
                .Returns(com::ArgType::Boolean)
                .Sub("Print_MPSBC_RctValue", {com::ByRef(com::ArgType::Object, "objAcctHistory")},
                     [](FailingMPSBExch& e, auto) {
                         // The first print passes and the second raises run-time error 5. The
                         // failure thus falls in the middle of a save of three records, when there
                         // are earlier rows that have to disappear again.
                         if (++e.prints == 2) vb::Raise(5);
                     })
                .Build();
        return table;
    }
    int prints = 0;
};

class modSessionWritesTest : public testing::ConnectedDatabaseTest {
protected:
    // The base fixture has to open the database before PrepareCommands can bind its commands to
    // it. The sale gets a fixed number and time that the tests look for in the written rows, and
    // the session becomes global last, once it is complete.
    void SetUp() override {
        ConnectedDatabaseTest::SetUp();
        ASSERT_TRUE(PrepareCommands()) << forms::transcript::Text();
        session_ = vb::MakeObject<FakeSession>();
        session_->transaction->number = 4711;
        session_->transaction->time = vb::CDate(Variant("2026-03-04 05:06:07"));
        gobjSession = session_;
    }

    // The record's own date, 2020-01-01, deliberately differs from the sale's time in SetUp, so a
    // row carrying the record's date instead of the sale's would show up. Only text1 varies
    // between records; it lands in CustomText1 and tells the rows apart.
    static void AddRecord(const std::string& text1) {
        AccountHistories()->Add(3, 0, 1, 1, vb::CDate(Variant("2020-01-01")), "4111111111111234", "1229",
                                vb::CCur(Variant("10")), {}, {}, "", "", "00", "", "", text1, "", "", "", "", 1.0,
                                0, 0, 0, 0, 0, "");
    }
    // Makes the argument of SaveAccountHistory, of which only SaveToDB is set. It is not added to
    // AccountHistories(), so the rows a test finds come from the records added by AddRecord.
    static vb::Ref<clsAccountHistory> Flagged(bool save) {
        auto record = vb::MakeObject<clsAccountHistory>();
        record->SaveToDB = save;
        return record;
    }
    // Sorting by ID returns the rows in the order of their inserts, so rows[2] belongs to the
    // third record. The columns are 0 for the sale number, 1 for the time and 2 for CustomText1.
    std::vector<std::vector<std::string>> HistoryRows() {
        return Rows("Select TransactionNumber, [Time], CustomText1 from VxEFT_AccountHistory order by ID");
    }

    vb::Ref<FakeSession> session_;
};

TEST_F(modSessionWritesTest, SavesEveryRecordUnderTheSessionsSale) {
    for (const char* text : {"a", "b", "c"}) AddRecord(text);
    auto record = Flagged(true);
    EXPECT_TRUE(SaveAccountHistory(record));
    const auto rows = HistoryRows();
    ASSERT_EQ(rows.size(), 3u);
    // Rows answers every value as text made by CStr, so the expected time goes through the same
    // conversion; both sides then have one format whatever the locale.
    const std::string time = vb::CStr(Variant(session_->transaction->time));
    for (const auto& row : rows) {
        EXPECT_EQ(row[0], "4711");
        EXPECT_EQ(row[1], time);
    }
    EXPECT_EQ(rows[2][2], "c");
    // A successful save also clears the caller's reference and releases the global collection, so
    // the records cannot be written a second time by a later save.
    EXPECT_FALSE(record);
    EXPECT_FALSE(gobjAccountHistories);
}

TEST_F(modSessionWritesTest, NotSavingOrNoRecordWritesNothing) {
    AddRecord("a");
    vb::Ref<clsAccountHistory> none;
    // Without a record the answer is False and the waiting collection stays as it was, still
    // holding its one record.
    EXPECT_FALSE(SaveAccountHistory(none));
    EXPECT_EQ(AccountHistories()->Count(), 1);
    auto record = Flagged(false);
    // A record with SaveToDB off counts as handled: the answer is True, no row is written, and
    // both the reference and the collected records are dropped just as after a real save.
    EXPECT_TRUE(SaveAccountHistory(record));
    EXPECT_TRUE(HistoryRows().empty());
    EXPECT_FALSE(record);
    EXPECT_EQ(AccountHistories()->Count(), 0);
}

TEST_F(modSessionWritesTest, AFailingInsertLeavesNoRowOfTheSale) {
    // Mode 13 together with an exchange that reports a referral sale makes the save print a
    // receipt for its records, which is where FailingMPSBExch raises.
    gLocalSettings.gintProgramActivateValue = 13;
    gobjMPSBExch = vb::MakeObject<FailingMPSBExch>();
    // The failed save reports through an error box, which the script expects by its text and
    // answers with OK.
    Script({forms::step::Answer(forms::vbOK, "Function Name SaveAccountHistory")});
    for (const char* text : {"a", "b", "c"}) AddRecord(text);
    auto record = Flagged(true);
    EXPECT_FALSE(SaveAccountHistory(record));
    // By the time of the failure the inserts of "a" and "b" had run, so an empty table shows that
    // the save undoes its earlier rows too. The collection is emptied as well; otherwise the
    // failed records would be written with the next sale.
    EXPECT_TRUE(HistoryRows().empty());
    EXPECT_EQ(AccountHistories()->Count(), 0);
    // The next sale writes only its own record.
    gobjMPSBExch = {};
    AddRecord("d");
    record = Flagged(true);
    EXPECT_TRUE(SaveAccountHistory(record));
    const auto rows = HistoryRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], "d");
}

TEST_F(modSessionWritesTest, MPSBRowIsNoLongerFoundOnceVoided) {
    AddRecord("INV1");
    auto record = Flagged(true);
    ASSERT_TRUE(SaveAccountHistory(record));
    const auto amount = vb::CCur(Variant("10"));
    // The lookup takes the sale number and the amount, so both must match what was saved: 4711
    // from the session and 10 from AddRecord.
    auto found = GetMPSBInvoiceNumber(4711, amount);
    ASSERT_FALSE(found->EOF());
    EXPECT_EQ(vb::CStr(found->Fields()->Item(Variant("CustomText1"))->Value()), "INV1");
    const std::int32_t id = vb::CLng(found->Fields()->Item(Variant("ID"))->Value());
    found->Close();
    // False is the expected answer here although the row is marked; the proof that it worked is
    // the next lookup, which with the same number and amount no longer finds it.
    EXPECT_FALSE(MarkMPSBTransactionVoided(id));
    EXPECT_TRUE(GetMPSBInvoiceNumber(4711, amount)->EOF());
}

TEST_F(modSessionWritesTest, TenderDescriptionsOfTheSaleAreLoggedOnlyAfterTheCardConfiguration) {
    db_->Execute("INSERT INTO TenderEntry (TransactionNumber, Description, Amount) VALUES (4711, 'Visa', 12.5)");
    db_->Execute("INSERT INTO TenderEntry (TransactionNumber, Description, Amount) VALUES (4711, 'Cash', 3)");
    // This tender belongs to sale 4712, not to the session's 4711, so its description must stay
    // out of the log.
    db_->Execute("INSERT INTO TenderEntry (TransactionNumber, Description, Amount) VALUES (4712, 'Amex', 9)");
    gobjLog->Enabled(true);
    ASSERT_TRUE(gobjLog->CreateLogFile("", ""));
    // Opens and reads the whole log file anew on each call, so the text includes whatever was
    // logged since the last look. The path is mapped because the log keeps a Windows path while
    // the stream needs one of the machine running the test.
    auto logText = [] {
        std::ifstream in(files::MapPath(gobjLog->LogFilePath()).host, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    gflagPOS2009 = false;
    gflagVxCCConfigLoaded = false;
    // The answer is True with the flag off as well, so the return value cannot tell whether
    // anything was logged; only the log text can.
    EXPECT_TRUE(GetTenderDescFromDB());
    EXPECT_EQ(logText().find("In GetTenderDescFromDB"), std::string::npos);

    gflagVxCCConfigLoaded = true;
    EXPECT_TRUE(GetTenderDescFromDB());
    const std::string log = logText();
    EXPECT_NE(log.find("In GetTenderDescFromDB  Tender Description = Visa  Amount = 12.5"), std::string::npos) << log;
    EXPECT_NE(log.find("In GetTenderDescFromDB  Tender Description = Cash  Amount = 3"), std::string::npos) << log;
    EXPECT_EQ(log.find("Amex"), std::string::npos) << log;
}

TEST_F(modSessionWritesTest, TenderRowWithACardNumberIsNotFound) {
    const auto amount = vb::CCur(Variant("25"));
    // Both rows agree in sale, tender and amount and differ only in the card number. The lookup
    // may find nothing after the first insert and must find a row after the second, whose card
    // number is an empty text.
    Run("Insert Into TenderEntry (TransactionNumber, TenderID, Amount, CreditCardNumber) Values (?, ?, ?, ?)",
        {Variant(900), Variant(3), Variant(amount), Variant("4111")});
    EXPECT_TRUE(FindTenderEntryWithoutCard(900, 3, amount)->EOF());
    Run("Insert Into TenderEntry (TransactionNumber, TenderID, Amount, CreditCardNumber) Values (?, ?, ?, ?)",
        {Variant(900), Variant(3), Variant(amount), Variant("")});
    EXPECT_FALSE(FindTenderEntryWithoutCard(900, 3, amount)->EOF());
}

TEST_F(modSessionWritesTest, BatchTotalsGoOnlyToTheOpenBatch) {
    Run("Insert Into Batch (BatchNumber, RegisterID, Status, TotalTendered, TotalChange) Values (77, 5, 1, 0, 0)");
    // The totals of every batch are compared, not just those of 77, so an update that strayed into
    // another batch would be noticed too.
    const auto before = Rows("Select TotalTendered, TotalChange from Batch order by BatchNumber");
    // With Status 1 the batch does not count as open: the answer is False and no total moves.
    // After Status is set to 0 the same call raises the totals from 0 and 0 to 30 and 2.
    EXPECT_FALSE(UpdateBatchTotals(vb::CCur(Variant("30")), vb::CCur(Variant("2")), 77, 5));
    EXPECT_EQ(Rows("Select TotalTendered, TotalChange from Batch order by BatchNumber"), before);
    Run("Update Batch Set Status = 0 Where BatchNumber = 77");
    UpdateBatchTotals(vb::CCur(Variant("30")), vb::CCur(Variant("2")), 77, 5);
    const auto after = Rows("Select TotalTendered, TotalChange from Batch where BatchNumber = 77");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0], (std::vector<std::string>{"30", "2"}));
}

TEST_F(modSessionWritesTest, BatchNumberAboveTheIntegerRangeIsKept) {
    Run("Insert Into Batch (BatchNumber, RegisterID, Status, TotalTendered, TotalChange) Values (40000, 5, 0, 0, 0)");
    // 40000 wrapped to 16 bits.
    Run("Insert Into Batch (BatchNumber, RegisterID, Status, TotalTendered, TotalChange) Values (-25536, 5, 0, 0, 0)");
    // Both batches share register 5 and Status 0, so only the number separates them. Cut to 16
    // bits, 40000 becomes 40000 - 65536 = -25536, and the amounts would land in the other row.
    UpdateBatchTotals(vb::CCur(Variant("30")), vb::CCur(Variant("2")), 40000, 5);
    EXPECT_EQ(Rows("Select BatchNumber, TotalTendered, TotalChange from Batch where BatchNumber in (-25536, 40000) "
                   "order by BatchNumber"),
              (std::vector<std::vector<std::string>>{{"-25536", "0", "0"}, {"40000", "30", "2"}}));
}

} // namespace
} // namespace vx::eft
