// Every text of the corpus, and the behaviour of the catalogue's texts on
// the store's database.
#include <gtest/gtest.h>

#include "platform/ado/AdoErrors.h"
#include "platform/ado/SimulatedServer.h"
#include "platform/vb/Clock.h"
#include "platform/ado/tests/ServerFixture.h"
#include "platform/ado/tests/SqlCorpus.h"
#include "platform/vb/VbError.h"

namespace vx::ado::testing {
namespace {

// The scan returns a reference into the corpus for an exact, case-sensitive name. ADD_FAILURE
// doesn't stop the test, so an unknown name falls through to an empty static entry: the caller
// still holds a valid reference, and the test is already marked as failed.
const CorpusText& Text(const std::string& name) {
    for (const auto& c : Corpus())
        if (c.name == name) return c;
    ADD_FAILURE() << "no corpus text " << name;
    static CorpusText none;
    return none;
}

// Returns the VbError number that f raises, or 0 when f finishes normally, so a test expecting an
// error code also fails if nothing was thrown. Other exception types pass through to the test
// runner.
std::int32_t ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const vb::VbError& e) {
        return e.Number();
    }
    return 0;
}

class SqlCorpusTest : public ServerTest {};

// The texts share one connection and run in corpus order, so each sees what the earlier ones
// changed. Results are dropped; the test asks just that no text raises a VbError.
TEST_F(SqlCorpusTest, EveryTextRunsOnASeededStore) {
    auto conn = Open();
    SeedStore(conn, false);
    for (const auto& c : Corpus()) {
        SCOPED_TRACE(c.name);
        // Catching inside the loop lets the remaining texts run after one fails, so a single run
        // reports every failing text, each under its traced name.
        try {
            Run(conn, c.text, c.params);
        } catch (const vb::VbError& e) {
            ADD_FAILURE() << e.Number() << " " << e.Description();
        }
    }
}

TEST_F(SqlCorpusTest, CreationExistenceAndDropOnAnEmptyDatabase) {
    auto conn = Open();
    EXPECT_EQ(Run(conn, ExistenceText("VxEFT_BudgetPeriod"))->RecordCount(), 0);
    conn->BeginTrans();
    // The second round runs every creation text against tables the first round has just made,
    // within the same open transaction. It must pass without an error, so a creation text has to
    // tolerate a table that is already there.
    for (int round = 0; round < 2; ++round)
        for (const auto& t : AddInTables()) conn->Execute(CreationText(t));
    conn->CommitTrans();
    for (const auto& t : AddInTables()) {
        SCOPED_TRACE(t);
        EXPECT_EQ(Run(conn, ExistenceText(t))->RecordCount(), 1);
    }
    // This table is not created by the loop above, so its check has to come back empty even though
    // the add-in tables now exist.
    EXPECT_EQ(Run(conn, Text("CheckTable_SMSUKCustomerCreditCard").text)->RecordCount(), 0);
    // The back-office start-up only tests for a row, and always gets one.
    EXPECT_EQ(Rows(Run(conn, Text("BackOfficeStartUp").text)), (std::vector<std::vector<std::string>>{{"0"}}));
    for (const auto& t : AddInTables()) conn->Execute(DropText(t));
    for (const auto& t : AddInTables()) EXPECT_EQ(Run(conn, ExistenceText(t))->RecordCount(), 0) << t;
}

// Creating a table takes part in the transaction like any other change. The database is
// deliberately left unseeded: the final query counts every row of sysobjects, so a host table
// would spoil the expected 0.
TEST_F(SqlCorpusTest, RollbackAfterThreeCreationsLeavesNoTable) {
    auto conn = Open();
    conn->BeginTrans();
    for (int i = 0; i < 3; ++i) conn->Execute(CreationText(AddInTables()[static_cast<size_t>(i)]));
    conn->RollbackTrans();
    EXPECT_EQ(Run(conn, "select * from sysobjects")->RecordCount(), 0);
}

// One query tells the two flavours apart: a row means the column exists, no row means it doesn't.
TEST_F(SqlCorpusTest, CheckColNameTellsTheHostFlavour) {
    auto classic = Open();
    SeedStore(classic, false);
    EXPECT_EQ(Run(classic, CheckColNameText("StoreID", "Configuration"))->RecordCount(), 1);
    // VUR 2009 keeps its store in Store, without a StoreID column.
    SimulatedServer::AddDatabase("Vur2009", "vur2009.db");
    // Initial Catalog names the database added just above, so that registration has to come before
    // this connection is opened.
    auto vur = Open("Provider=SQLOLEDB;User ID=sa;Password=Str0ng!pw;Initial Catalog=Vur2009;Data Source=(local)");
    vur->Execute("CREATE TABLE [Store] ([ID] int, [Name] nvarchar(50))");
    // This database has no Configuration table at all. The check must answer with zero rows, not
    // an error.
    EXPECT_EQ(Run(vur, CheckColNameText("StoreID", "Configuration"))->RecordCount(), 0);
    // The column was declared as Name in Store, so finding it as "name" in "STORE" shows that the
    // lookup ignores case.
    EXPECT_EQ(Run(vur, CheckColNameText("name", "STORE"))->RecordCount(), 1);
}

TEST_F(SqlCorpusTest, AccountHistoryNumbersRowsAndStampsThem) {
    auto conn = Open();
    SeedStore(conn);
    const auto& insert = Text("InsertAccountHistory");
    Run(conn, insert.text, insert.params);
    // Moving the clock on five minutes between two otherwise identical inserts gives each row its
    // own stamp, 10:00 for the first and 10:05 for the second. Without it, a stamp taken once and
    // reused would go unnoticed.
    vb::FixClock(vb::MakeDate(2024, 5, 1, 10, 5, 0));
    Run(conn, insert.text, insert.params);
    auto rs = Run(conn, "Select ID, LastUpdated, Amount From VxEFT_AccountHistory");
    ASSERT_EQ(rs->RecordCount(), 2);
    // The kind is checked before the value because CLng converts, and would also accept a number
    // that arrived as another type.
    EXPECT_EQ(rs->Field(vb::Variant("ID")).Kind(), vb::VarKind::Long);
    EXPECT_EQ(vb::CLng(rs->Field(vb::Variant("ID"))), 1);
    EXPECT_EQ(rs->Field(vb::Variant("LastUpdated")).Kind(), vb::VarKind::Date);
    EXPECT_EQ(rs->Field(vb::Variant("LastUpdated")).GetDate(), vb::MakeDate(2024, 5, 1, 10, 0, 0));
    EXPECT_EQ(rs->Field(vb::Variant("Amount")).GetCurrency(), vb::Currency::FromDouble(12.5));
    rs->MoveNext();
    EXPECT_EQ(vb::CLng(rs->Field(vb::Variant("ID"))), 2);
    EXPECT_EQ(rs->Field(vb::Variant("LastUpdated")).GetDate(), vb::MakeDate(2024, 5, 1, 10, 5, 0));
}

TEST_F(SqlCorpusTest, SeedsInsertOnceAndKeepQuotes) {
    auto conn = Open();
    SeedStore(conn);
    const auto& project = Text("InsertProjectConfiguration");
    Run(conn, project.text, project.params);
    EXPECT_EQ(vb::CLng(Run(conn, "Select ID From VxEFT_ProjectConfiguration")->Field(vb::Variant(0))), 1);
    // The name goes into the SQL text itself, not into a parameter, so its apostrophe has to
    // survive quoting. The padding tests trimming: "  O'Brien's  " must be stored as "O'Brien's".
    std::string seed = SettingsFirstText("  O'Brien's  ");
    conn->Execute(seed);
    // Running the same seed again must add nothing, so the count below stays at 1.
    conn->Execute(seed);
    auto rs = Run(conn, "Select FooterLine2, FooterLine4, MaximumNoOfUsers From VxEFT_Settings");
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(vb::CStr(rs->Field(vb::Variant("FooterLine2"))), "O'Brien's");
    EXPECT_EQ(vb::CStr(rs->Field(vb::Variant("FooterLine4"))), "");
    conn->Execute(ConfigurationFirstText(1));
    // Again the repeat must leave one row; a second one would show up in the Rows comparison
    // below.
    conn->Execute(ConfigurationFirstText(1));
    auto cfg = Run(conn, "Select TouchScreen, EComm From VxEFT_Configuration");
    EXPECT_EQ(cfg->Field(vb::Variant("TouchScreen")).Kind(), vb::VarKind::Integer);
    EXPECT_EQ(Rows(cfg), (std::vector<std::vector<std::string>>{{"0", "-1"}}));
    // A 51-character footer is refused, not cut.
    auto update = Text("UpdateSettings");
    // A copy, so that overwriting one value leaves the shared corpus entry intact for other tests.
    auto values = update.params;
    values[4] = vb::Variant(std::string(51, 'x'));
    auto cmd = Prepare(conn, update.text, values);
    // Parameter positions count from zero, so Item(4) is the parameter that carries values[4].
    cmd->Parameters()->Item(vb::Variant(4))->SetSize(0);  // the column refuses it, not the parameter
    EXPECT_EQ(ErrorOf([&] { cmd->Execute(); }), kErrTooLong);
    // The refused update must leave the stored row as it was, so the first footer still holds its
    // seeded text.
    EXPECT_EQ(vb::CStr(Run(conn, "Select FooterLine1 From VxEFT_Settings")->Field(vb::Variant(0))),
              "Thank you for shopping");
}

TEST_F(SqlCorpusTest, UpgradesAddColumnsWithTheirDefaults) {
    auto conn = Open();
    // Tables as an older version made them.
    conn->Execute("IF NOT EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[VxEFT_Configuration]') "
                  "AND OBJECTPROPERTY(id, N'IsUserTable') = 1) CREATE TABLE [dbo].[VxEFT_Configuration] ([RegisterID] "
                  "[int] not null default 1,[MOTS] [smallint] not null default 0)");
    conn->Execute("CREATE TABLE [dbo].[VxEFT_Settings] ([Mask] [nvarchar] (20) not null default '0')");
    conn->Execute("CREATE TABLE [dbo].[VxEFT_ChangedTenders] ([ID] int IDENTITY(1,1), [BatchNumber] int default(0))");
    // The rows go in before the upgrades so that the new NOT NULL columns have existing rows to
    // fill from their defaults. This insert and the next name no columns, so they fit just the
    // narrow tables created above and would fail once columns were added.
    conn->Execute("insert into VxEFT_Configuration values(1, 0)");
    conn->Execute("insert into VxEFT_Settings values('0')");
    conn->Execute("insert into VxEFT_ChangedTenders (BatchNumber) values (7)");
    // A missing column and a missing table raise different error numbers. The text that fails here
    // is run again after the upgrades, where it must return 0.
    EXPECT_EQ(ErrorOf([&] { Run(conn, Text("CheckColRctPrinter").text); }), kErrCommandText);
    EXPECT_EQ(ErrorOf([&] { Run(conn, "Select Printer1 From VxEFT_Missing"); }), kErrUnknownTable);
    // Each entry is one upgrade step with one or two statements, run in its own transaction; a
    // null second statement means the step has just one.
    const char* upgrades[][2] = {
        {"ALTER TABLE [dbo].[VxEFT_Configuration] WITH NOCHECK ADD [APR] [smallint] NOT NULL CONSTRAINT "
         "[DF_VxEFT_Configuration_APR] DEFAULT (0), [MCR] [smallint] NOT NULL CONSTRAINT [DF_VxEFT_Configuration_MCR] "
         "DEFAULT (0) ",
         "ALTER TABLE [dbo].[VxEFT_Settings] WITH NOCHECK ADD [ReceiptName] nvarchar(30) NOT NULL CONSTRAINT "
         "[DF_VxEFT_Settings_ReceiptName] DEFAULT ('POS Receipt')"},
        {"ALTER TABLE [dbo].[VxEFT_Settings] WITH NOCHECK ADD [MaximumNoOfUsers]  [int] not null CONSTRAINT "
         "[DF_VxEFT_Settings_MaximumNoOfUsers] DEFAULT (4)", nullptr},
        {"ALTER TABLE [dbo].[VxEFT_Configuration] WITH NOCHECK ADD [CCSCNP]  [smallint] not null CONSTRAINT "
         "[DF_VxEFT_Configuration_CCSCNP] DEFAULT (0)", nullptr},
        {"ALTER TABLE [dbo].[VxEFT_Configuration] WITH NOCHECK ADD  [Printer1]  [smallint] not null DEFAULT (0)", nullptr},
        {"ALTER TABLE [dbo].[VxEFT_Configuration] WITH NOCHECK ADD  [Printer2]  [smallint] not null DEFAULT (0)", nullptr},
        {"ALTER TABLE [dbo].[VxEFT_ChangedTenders] WITH NOCHECK ADD  [Updated]  [smallint] not null DEFAULT (0)", nullptr},
        {"ALTER TABLE [dbo].[VxEFT_Configuration] WITH NOCHECK ADD  [EComm]  [smallint] not null DEFAULT (-1)", nullptr},
    };
    for (auto& u : upgrades) {
        conn->BeginTrans();
        conn->Execute(u[0]);
        if (u[1]) conn->Execute(u[1]);
        conn->CommitTrans();
    }
    // Pairs a corpus name with the rows it must return after the upgrades. Each expects a single
    // row, the one inserted beforehand, now showing the defaults: 4 for the user limit and -1 for
    // EComm, for example.
    struct Check {
        const char* member;
        std::vector<std::vector<std::string>> rows;
    } checks[] = {
        {"CheckColApp", {{"0", "0"}}},      {"CheckColMaximumNoOfUsers", {{"4"}}}, {"CheckColCCSCNP", {{"0"}}},
        {"CheckColRctPrinter", {{"0"}}},    {"CheckColUpdated", {{"0"}}},          {"CheckColECom", {{"-1"}}},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.member);
        EXPECT_EQ(Rows(Run(conn, Text(c.member).text)), c.rows);
    }
    EXPECT_EQ(Rows(Run(conn, "Select ReceiptName From VxEFT_Settings")),
              (std::vector<std::vector<std::string>>{{"POS Receipt"}}));
}

TEST_F(SqlCorpusTest, TextSemanticsOfTheReceiptQueries) {
    auto conn = Open();
    SeedStore(conn);
    auto details = Run(conn, Text("GetTenderEntryDetails").text, {vb::Variant(100)});
    // The description and amount are joined into one string, and the amount 12.5 is written with
    // two decimals.
    EXPECT_EQ(vb::CStr(details->Field(vb::Variant("TenderDescription"))), "Visa:12.50");
    auto header = Run(conn, Text("GetTransactionHeader").text, {vb::Variant(100)});
    // The separator stays even when nothing follows it, so the trailing comma and space are part
    // of the expected value.
    EXPECT_EQ(vb::CStr(header->Field(vb::Variant("Customer"))), "Smith, ");
    auto header2009 = Run(conn, Text("GetTransactionHeaderPOS2009").text, {vb::Variant(100)});
    EXPECT_EQ(vb::CStr(header2009->Field(vb::Variant("Customer"))), "Smith, ");
    EXPECT_EQ(vb::CStr(header2009->Field(vb::Variant("Name"))), "JoBloggs");
    EXPECT_EQ(Run(conn, Text("GetCashTenderID").text)->RecordCount(), 1);
    // "" and "   " have no length for LEN; a card number has.
    conn->Execute("insert into TenderEntry (TransactionNumber, TenderID, Amount, CreditCardNumber) values (200, 2, 5, '   ')");
    conn->Execute("insert into TenderEntry (TransactionNumber, TenderID, Amount, CreditCardNumber) values (201, 2, 5, '4111')");
    const auto& multi = Text("CheckForMultiTender").text;
    // The values are transaction, tender and amount. Transactions 200 and 201 share tender and
    // amount and differ in the card number, so the 0 for 201 comes from '4111', while three blanks
    // in 200 still match.
    EXPECT_EQ(Run(conn, multi, {vb::Variant(100), vb::Variant(2), vb::Variant(vb::Currency::FromDouble(12.5))})->RecordCount(), 1);
    EXPECT_EQ(Run(conn, multi, {vb::Variant(200), vb::Variant(2), vb::Variant(vb::Currency::FromDouble(5))})->RecordCount(), 1);
    EXPECT_EQ(Run(conn, multi, {vb::Variant(201), vb::Variant(2), vb::Variant(vb::Currency::FromDouble(5))})->RecordCount(), 0);
}

TEST_F(SqlCorpusTest, MultipleResults) {
    auto conn = Open();
    SeedStore(conn);
    auto rs = Run(conn, Text("GetTransactionDetails").text, {vb::Variant(100)});
    EXPECT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(vb::CDbl(rs->Field(vb::Variant("Price"))), 8.0);  // the first of the two Price columns
    auto total = rs->NextRecordset();
    // An assertion that stops the test, since the next line reads a field and needs an open
    // recordset.
    ASSERT_EQ(total->State(), adStateOpen);
    EXPECT_DOUBLE_EQ(vb::CDbl(total->Field(vb::Variant(0))), 21.5);
    // Going past the last result gives a closed recordset, not a null one, so a caller can test
    // State to end its loop.
    EXPECT_EQ(total->NextRecordset()->State(), adStateClosed);
    const auto& buttons = Text("CheckButtonExists");
    // The button has to be created first, because the count and highest number checked below
    // depend on it.
    Run(conn, Text("CreateCustomPOSButtons").text, Text("CreateCustomPOSButtons").params);
    auto first = Run(conn, buttons.text, buttons.params);
    EXPECT_EQ(vb::CLng(first->Field(vb::Variant("cntButtons"))), 1);
    auto second = first->NextRecordset();
    EXPECT_EQ(vb::CLng(second->Field(vb::Variant("MaxNumber"))), 2);
}

TEST_F(SqlCorpusTest, DatesAndTop) {
    auto conn = Open();
    SeedStore(conn);
    // The fixed clock stands at 10:00 on 1 May, so this voucher's midnight expiry is already ten
    // hours past, yet it must still be found: expiry goes by day. The next one ends a second
    // before that midnight and must be rejected.
    conn->Execute("insert into Voucher (Number, ExpirationDate) values ('TODAY', '2024-05-01 00:00:00.000')");
    conn->Execute("insert into Voucher (Number, ExpirationDate) values ('GONE', '2024-04-30 23:59:59.000')");
    const auto& voucher = Text("CheckVoucherExists").text;
    EXPECT_EQ(Run(conn, voucher, {vb::Variant("TODAY")})->RecordCount(), 1);
    EXPECT_EQ(Run(conn, voucher, {vb::Variant("GONE")})->RecordCount(), 0);
    auto day = Run(conn, Text("SelectTransaction").text, Text("SelectTransaction").params);
    EXPECT_EQ(day->RecordCount(), 1);
    EXPECT_EQ(vb::CLng(day->Field(vb::Variant("Number"))), 100);
    // Two entries match: only the older one changes.
    Run(conn, Text("UpdateChangedTenderId").text, Text("UpdateChangedTenderId").params);
    EXPECT_EQ(Rows(Run(conn, "Select ID, TenderId, Description From TenderEntry Where TransactionNumber = 100")),
              (std::vector<std::vector<std::string>>{{"1", "1", "CASH"}, {"2", "2", "Visa"}}));
    auto now = Run(conn, Text("GetServerDate").text);
    // A computed column without an alias has an empty name, so the date has to be read by
    // position.
    EXPECT_EQ(now->Fields()->Item(vb::Variant(0))->Name(), "");
    EXPECT_EQ(vb::CDate(now->Field(vb::Variant(0))), vb::MakeDate(2024, 5, 1, 10, 0, 0));
}

} // namespace
} // namespace vx::ado::testing
