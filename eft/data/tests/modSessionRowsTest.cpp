// modSessionRowsTest.cpp - the row readers on the sample store's database:
// the active printer, pending New Zealand receipts, the store header and the
// register's PCR option.
#include "eft/data/modSessionRows.h"

#include <gtest/gtest.h>

#include "eft/data/clsDatabase.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/tests/ConnectedDatabaseTest.h"
#include "eft/shared/SessionObjects.h"
#include "eft/data/modSessionStartup.h"
#include "eft/data/tests/RecordingNeighbours.h"
#include "host/HostRegistry.h"
#include "platform/ado/Parameters.h"
#include "platform/com/Creation.h"

namespace vx::eft {
namespace {

using testing::RecordingNeighbours;

// Runs the row readers against the sample database and checks the session globals they set, the
// print events they cause and the rows they leave. The fixture connects first and prepares the
// commands second, because the tests go through prepared commands as well as plain SQL. Session
// globals are input as well as output here: gstrRegisterID decides whose receipts print, and
// gstrPCRValue decides whether a store header is built. A test therefore sets the globals and
// seeds its rows before it calls the reader.
class modSessionRowsTest : public testing::ConnectedDatabaseTest {
protected:
    void SetUp() override {
        ConnectedDatabaseTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so the failure is
        // checked here before commands are prepared on a connection that may not exist.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(PrepareCommands());
    }
};

TEST_F(modSessionRowsTest, SecondPrinterOfTypeZeroIsTheActiveOposPrinter) {
    host::WriteHostValue("SOFTWARE\\Zarezuzedu\\Vx Tender", "Add On Program", "ZIVA");
    // An empty name in the first slot makes the reader go on to the second, so Slip2 becomes
    // active printer 2. Its type 0 is read as kOPOSPrinter.
    db_->Execute("UPDATE Register SET Printer1Name = '', Printer2Name = 'Slip2', Printer2Type = 0 WHERE ID = 7");
    LoadPrinterSettings();
    EXPECT_EQ(gstrRegisterNumber, "1");
    EXPECT_EQ(gstrRegisterID, "7");
    EXPECT_EQ(gintActivePrinter, 2);
    EXPECT_EQ(gstrActivePrinterName, "Slip2");
    EXPECT_EQ(gintActivePrinterType, kOPOSPrinter);

    // Slip2 is still in the second slot, so this also shows that a named first printer wins over
    // it. Type 3 is read as kDefaultPrinter.
    db_->Execute("UPDATE Register SET Printer1Name = 'Desk', Printer1Type = 3 WHERE ID = 7");
    LoadPrinterSettings();
    EXPECT_EQ(gintActivePrinter, 1);
    EXPECT_EQ(gintActivePrinterType, kDefaultPrinter);
}

TEST_F(modSessionRowsTest, WithoutAddOnProgramOrNumberNothingChanges) {
    // The 5 is planted so that an untouched global can be told from one the reader set. No "Add On
    // Program" value is written in this test, and the reader leaves without changing anything.
    gintActivePrinter = 5;
    LoadPrinterSettings();
    EXPECT_EQ(gintActivePrinter, 5);
    EXPECT_EQ(gstrRegisterID, "");
}

TEST_F(modSessionRowsTest, OnlyTheLastPendingReceiptPrints) {
    RecordingNeighbours neighbours;
    gobjCorvaneExch = com::CreateObject("EFT.clsCorvaneExch");
    gstrRegisterID = "7";
    struct Row {
        const char* id;
        int laterFlag;
        std::size_t copies;
    };
    // The later row's ProFlag decides the number of copies: 0 prints the receipt twice, 1 prints
    // it once more. Both cases end with ProFlag 2.
    const Row rows[] = {{"not-printed", 0, 2}, {"printed-once", 1, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        db_->Execute("DELETE FROM VxEFT_CorvaneTrans");
        // The event list is static and outlives the loop pass, so without this the second case
        // would also count the first one's two prints.
        RecordingNeighbours::Events().clear();
        // The values are positional: transaction number, RMS transaction number, receipt text,
        // ProFlag and register.
        Run(sql_->InsertCorvaneTrans(),
            {vb::Variant(11), vb::Variant(0), vb::Variant("first"), vb::Variant(0), vb::Variant(7)});
        Run(sql_->InsertCorvaneTrans(),
            {vb::Variant(12), vb::Variant(0), vb::Variant("second"), vb::Variant(row.laterFlag), vb::Variant(7)});
        PrintPendingCorvaneReceipts();
        EXPECT_EQ(RecordingNeighbours::EventsStartingWith("Print_Rct"),
                  std::vector<std::string>(row.copies, "Print_Rct clsCorvaneExch#1 second"));
        // Row 11 keeps ProFlag 0 although it was never printed, because the reader takes the last
        // row only. Row 12 goes to 2, the value that keeps a receipt from printing again.
        EXPECT_EQ(Rows("SELECT CorvaneTransNo, ProFlag FROM VxEFT_CorvaneTrans ORDER BY CorvaneTransNo"),
                  (std::vector<std::vector<std::string>>{{"11", "0"}, {"12", "2"}}));
    }
}

// Registers 7 and 8 post to one store database, and each one's engine gave
// its receipt the same number. Each till prints and marks only its own row;
// a row stored before the table had a register is any till's, as it was.
TEST_F(modSessionRowsTest, EachRegisterPrintsAndMarksOnlyItsOwnPendingReceipt) {
    RecordingNeighbours neighbours;
    gobjCorvaneExch = com::CreateObject("EFT.clsCorvaneExch");
    // RegisterID is left out of the insert and so stays Null, which is how a row without a
    // register looks. ProFlag 1 means that one copy is still due.
    Run("INSERT INTO VxEFT_CorvaneTrans (CorvaneTransNo, RMSTransactionNo, RctData, ProFlag) "
        "VALUES (4, 0, 'before the upgrade', 1)");
    // Each till stores its row through its prepared insert.
    const auto store = [](const char* registerId, const char* receipt) {
        // This has to come before CorvaneRegisterID() is called below, which takes no argument and
        // works from this global.
        gstrRegisterID = registerId;
        ado::Command& insert = *gcmdInsertCorvaneTrans;
        insert.Parameters()->Item(vb::Variant("CorvaneTransNo"))->SetValue(vb::Variant(5));
        insert.Parameters()->Item(vb::Variant("RMSTransactionNo"))->SetValue(vb::Variant(0));
        insert.Parameters()->Item(vb::Variant("RctData"))->SetValue(vb::Variant(std::string(receipt)));
        insert.Parameters()->Item(vb::Variant("ProFlag"))->SetValue(vb::Variant(0));
        insert.Parameters()->Item(vb::Variant("RegisterID"))->SetValue(CorvaneRegisterID());
        insert.Execute();
    };
    store("7", "till 7");
    // The padded register number is stored as 8, so a start with gstrRegisterID "8" finds the row.
    store(" 8 ", "till 8");
    const auto table = [&] {
        // Sorting by ID keeps the order of insertion. CorvaneTransNo could not do that, since two
        // of the rows share the number 5.
        return Rows("SELECT CorvaneTransNo, RctData, ProFlag, RegisterID FROM VxEFT_CorvaneTrans ORDER BY ID");
    };
    ASSERT_EQ(table(), (std::vector<std::vector<std::string>>{{"4", "before the upgrade", "1", "Null"},
                                                              {"5", "till 7", "0", "7"},
                                                              {"5", "till 8", "0", "8"}}));
    struct Start {
        const char* id;
        const char* registerId;
        std::vector<std::string> printed;
        std::vector<std::string> flags;  // ProFlag of the three rows afterwards
    };
    // The starts run in this order on one table, and each expects the flags the one before left.
    // Till 8 prints its own row twice and moves it from 0 to 2, then till 7 does the same. On its
    // second start till 7 has no pending row of its own, so it takes the row without a register,
    // whose flag 1 gives one copy. The last start finds all three rows at 2 and prints nothing.
    const Start starts[] = {
        {"till 8", "8", {"till 8", "till 8"}, {"1", "0", "2"}},
        {"till 7", "7", {"till 7", "till 7"}, {"1", "2", "2"}},
        {"till 7 again: the older row", "7", {"before the upgrade"}, {"2", "2", "2"}},
        {"till 8 again: nothing left", "8", {}, {"2", "2", "2"}},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.id);
        RecordingNeighbours::Events().clear();
        gstrRegisterID = start.registerId;
        PrintPendingCorvaneReceipts();
        std::vector<std::string> expected;
        for (const std::string& text : start.printed) expected.push_back("Print_Rct clsCorvaneExch#1 " + text);
        EXPECT_EQ(RecordingNeighbours::EventsStartingWith("Print_Rct"), expected);
        std::vector<std::string> flags;
        // Column 2 of the query is ProFlag, and the row order matches the order in Start::flags.
        for (const auto& row : table()) flags.push_back(row[2]);
        EXPECT_EQ(flags, start.flags);
    }
}

TEST_F(modSessionRowsTest, StoreHeaderOnlyWithPcr) {
    gstrPCRValue = "False";
    EXPECT_EQ(GetStoreAddressText("R"), "");
    gstrPCRValue = "True";
    // A text of spaces only counts as empty, so no header is produced for it even with PCR on.
    EXPECT_EQ(GetStoreAddressText("   "), "");
    EXPECT_EQ(GetStoreAddressText("R"),
              "        Vx Sample Store\r\n    1 High Street\r\n    Wellington,   6011\r\n    04 555 0100\r\n\r\nR");
}

TEST_F(modSessionRowsTest, PcrFlagComesFromTheStartUpsRegister) {
    gstrRegisterID = "7";
    // The call takes no register argument, so gstrRegisterID is set before the insert text is
    // built. The update below then finds the row for register 7.
    db_->Execute(sql_->InsertVxEFT_Configuration_First());
    db_->Execute("UPDATE VxEFT_Configuration SET PCR = -1 WHERE RegisterID = 7");
    // The register is bound once and serves both loads. The second load sees the changed column,
    // so the flag is queried again on each call and not remembered.
    gcmdGetCurrentConfiguration->Parameters()->Item(vb::Variant("RegisterID"))->SetValue(vb::Variant(7));
    LoadRegisterPCRFlag();
    EXPECT_EQ(gstrPCRValue, "True");
    db_->Execute("UPDATE VxEFT_Configuration SET PCR = 0 WHERE RegisterID = 7");
    LoadRegisterPCRFlag();
    EXPECT_EQ(gstrPCRValue, "False");
}

} // namespace
} // namespace vx::eft
