// clsSQLTablesTest.cpp - the catalogue's texts run on the store's database:
// the add-in's tables built, rebuilt and removed, their defaults, the seed
// rows, the per-register options, the parameterised members and the
// upgrades of older tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eft/shared/SessionObjects.h"
#include "eft/data/TableUpgrades.h"
#include "eft/data/tests/SharedConnectionTest.h"
#include "platform/ado/AdoErrors.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

using Table = std::vector<std::vector<std::string>>;
using vb::Variant;

// These tests run the catalogue texts that sql_ returns on a database and read the results back as
// rows of text. A test normally runs CreationTexts as one transaction first, because the other
// texts expect the tables to be there; the upgrade tests instead drop them and build older shapes
// with CreateTables, naming the column definitions to leave out. Several texts are built from the
// session values gstrRegisterID and gStore at the moment the member is called, so a test sets
// those before asking for the text. Refusals are checked by error number through ErrorOf, and a
// second read then shows that the stored rows did not change.
class clsSQLTablesTest : public testing::SharedConnectionTest {
protected:
    // The error number `text` raises, 0 when it runs.
    std::int32_t ErrorOf(const std::string& text, const std::vector<Variant>& values = {}) {
        // Only a VbError is turned into a number. Another kind of exception passes through and
        // fails the test, so it can't be mistaken for a refusal by the server.
        try {
            Run(text, values);
            return 0;
        } catch (const vb::VbError& e) {
            return e.Number();
        }
    }
    // An existence text selects the table's own catalogue row, so a recordset already at its end
    // means the table is absent.
    bool Exists(const std::string& existenceText) { return !Run(existenceText)->EOF(); }
};

TEST_F(clsSQLTablesTest, CreationTextsBuildTheSchemaOnceAndDropTextsRemoveIt) {
    // The same existence texts are asked before creation, after it and after removal. The first
    // round must find nothing, or the later successes would prove nothing about the creation
    // texts.
    const auto tables = ExistenceTexts();
    for (const auto& t : tables) EXPECT_FALSE(Exists(t)) << t;

    EXPECT_TRUE(ExecuteTransaction(CreationTexts()));
    for (const auto& t : tables) EXPECT_TRUE(Exists(t)) << t;
    // The order matters: the size checks below pick Configuration, Settings and AccountHistory by
    // index 0, 1 and 3.
    const std::vector<std::string> names = {"VxEFT_Configuration",        "VxEFT_Settings",
                                            "VxEFT_DCCTable",             "VxEFT_AccountHistory",
                                            "VxEFT_ProjectConfiguration", "VxEFT_MerchantDirectories",
                                            "VxEFT_BudgetPeriod",         "VxEFT_CorvaneTrans",
                                            "VxEFT_ChangedTenders"};
    std::vector<std::vector<std::string>> columns;
    for (const auto& n : names) columns.push_back(ColumnNames(n));
    // Twelve is RegisterID plus eleven options, the same number of values the configuration seed
    // writes by position.
    EXPECT_EQ(columns[0].size(), 12u);
    EXPECT_EQ(columns[1].size(), 31u);
    // InsertAccountHistory names 26 of these; ID, LastUpdated and CustomStatus are among those it
    // leaves to the table.
    EXPECT_EQ(columns[3].size(), 30u);
    // This row marks the table. If the second creation run dropped and rebuilt it, the row would
    // be gone.
    Run("Insert Into VxEFT_Configuration (RegisterID) Values (3)");

    // Running creation again must succeed and change nothing: the columns are compared with the
    // lists taken after the first run, and the marker row must still be there.
    EXPECT_TRUE(ExecuteTransaction(CreationTexts()));
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(ColumnNames(names[i]), columns[i]) << names[i];
    EXPECT_EQ(Rows("Select RegisterID From VxEFT_Configuration"), (Table{{"3"}}));

    EXPECT_TRUE(ExecuteTransaction(DropTexts()));
    for (const auto& t : tables) EXPECT_FALSE(Exists(t)) << t;
    // A second removal finds no tables and must still succeed, since each drop text tests for its
    // table first.
    EXPECT_TRUE(ExecuteTransaction(DropTexts()));
    EXPECT_EQ(BoxCount(), 0u);
    // The host's own tables stay.
    EXPECT_TRUE(Exists(sql_->CheckTable("Register")));
}

TEST_F(clsSQLTablesTest, AccountHistoryNumbersRowsAndStampsTheServerTime) {
    RunTransaction(CreationTexts());
    const vb::Date at = vb::MakeDate(2026, 3, 4, 9, 30, 15);
    // The clock is fixed before the inserts because the time columns take their default when the
    // row is written; fixed later, the stamps would not equal the expected date.
    vb::FixClock(at);
    Run("Insert Into VxEFT_AccountHistory (CashierID) Values (5)");
    // Currency counts ten-thousandths, so raw 123456 is 12.3456. All four decimals must come back.
    Run("Insert Into VxEFT_AccountHistory (Amount) Values (?)", {Variant(vb::Currency::FromRaw(123456))});

    // Each insert names one column, so the other values shown are the table's defaults: row 2 gets
    // CashierID 0, row 1 gets Amount 0. The IDs 1 and 2 come from the table's own numbering.
    EXPECT_EQ(Rows("Select ID, CashierID, Amount, AccountNumber, CustomNumber1, CustomStatus, Signature "
                   "From VxEFT_AccountHistory Order By ID"),
              (Table{{"1", "5", "0", "", "0", "0", ""}, {"2", "0", "12.3456", "", "0", "0", ""}}));
    for (const auto& row : Rows("Select Time, LastUpdated From VxEFT_AccountHistory")) {
        EXPECT_EQ(row[0], vb::CStr(Variant(at)));
        EXPECT_EQ(row[1], vb::CStr(Variant(at)));
    }
    // Rows gives only text, which would hide a change of type, so the field itself is read to see
    // that the amount is still Currency and not a floating-point number.
    auto rs = Run("Select Amount From VxEFT_AccountHistory Where ID = 2");
    EXPECT_EQ(rs->Field(Variant("Amount")).Kind(), vb::VarKind::Currency);
}

TEST_F(clsSQLTablesTest, CurrentConfigurationGivesSwitchesAsTextAndAPRAndMCRAsNumbers) {
    RunTransaction(CreationTexts());
    // RegisterID, MOTS, PCR, AVS, CV2, TouchScreen, APR, MCR, CCSCNP, Printer1, Printer2, EComm
    Run(sql_->InsertVxEFT_Configuration(), {17, -1, 0, -1, 0, -1, 2, 1, 0, -1, 0, -1});
    // MOTS is 1 here, a value the select's case expression has no branch for.
    Run(sql_->InsertVxEFT_Configuration(), {18, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

    // RegisterID, MOTS, PCR, AVS, CV2, MCR, APR, TouchScreen, CCSCNP, Printer1, Printer2, EComm
    EXPECT_EQ(Rows(sql_->GetCurrentConfiguration(), {17}),
              (Table{{"17", "True", "False", "True", "False", "1", "2", "True", "False", "True", "False", "True"}}));
    // A switch that is neither 0 nor -1 reads as Null.
    EXPECT_EQ(Rows(sql_->GetCurrentConfiguration(), {18})[0][1], "Null");

    // The update takes its values in another order than the insert: MOTS, PCR, APR, MCR, AVS, CV2,
    // TouchScreen, CCSCNP, Printer1, Printer2, EComm, and RegisterID last. So 5 is APR and 6 is
    // MCR, while the select returns MCR before APR and reads 6, 5.
    Run(sql_->UpdateVxEFT_Configuration(), {0, -1, 5, 6, -1, -1, 0, -1, -1, 0, 0, 17});
    EXPECT_EQ(Rows(sql_->GetCurrentConfiguration(), {17}),
              (Table{{"17", "False", "True", "True", "True", "6", "5", "False", "True", "True", "False", "False"}}));
}

TEST_F(clsSQLTablesTest, ConfigurationSeedInsertsOneRowPerRegister) {
    RunTransaction(CreationTexts());
    gstrRegisterID = "17";
    // The seed runs twice for register 17. Its text looks for the register's row first, so the
    // second run adds none, and one row with ten zeros and EComm -1 remains.
    db_->Execute(sql_->InsertVxEFT_Configuration_First());
    db_->Execute(sql_->InsertVxEFT_Configuration_First());
    EXPECT_EQ(Rows(sql_->GetConfiguration()), (Table{{"17", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "-1"}}));

    // The member reads the global each time it is called, so a new register ID gives a new text
    // and a second row beside the first.
    gstrRegisterID = "18";
    db_->Execute(sql_->InsertVxEFT_Configuration_First());
    EXPECT_EQ(Rows("Select RegisterID From VxEFT_Configuration Order By RegisterID"), (Table{{"17"}, {"18"}}));

    gstrRegisterID = "17) drop table Register --";
    // The error comes while the text is being built, so no statement reaches the database; the
    // Register table is checked afterwards to confirm it.
    EXPECT_THROW(sql_->InsertVxEFT_Configuration_First(), vb::VbError);
    EXPECT_TRUE(Exists(sql_->CheckTable("Register")));
}

TEST_F(clsSQLTablesTest, SettingsSeedFillsAnEmptyTableOnly) {
    RunTransaction(CreationTexts());
    // A store name longer than its footer line is refused, not cut.
    gStore.StoreName = std::string(51, 'S');
    EXPECT_EQ(ErrorOf(sql_->InsertVxEFT_Settings_First()), ado::kErrTooLong);
    // The refused seed must leave the table empty, otherwise the next seed would find a row and
    // skip its insert.
    EXPECT_TRUE(Rows(sql_->GetSettings()).empty());

    // The outer blanks are trimmed and the apostrophe is doubled inside the SQL literal, so the
    // stored name reads O'Brien Stores.
    gStore.StoreName = "  O'Brien Stores ";
    Run(sql_->InsertVxEFT_Settings_First());

    // The 31 values stand in the order GetSettings selects them; the trimmed store name is the
    // sixth, FooterLine2.
    const Table seeded = {{"0000XXXXXXXXXX000000",
                          "0",
                          "0",
                          "0",
                          "Thank you for shopping",
                          "O'Brien Stores",
                          "We hope you'll come back soon!",
                          "",
                          "",
                          "I AGREE TO PAY ABOVE TOTAL AMOUNT",
                          "ACCORDING TO CARD ISSUER AGREEMENT",
                          "0",
                          "4",
                          "8",
                          "999999999911",
                          "8",
                          "999999999911",
                          "",
                          "",
                          "4",
                          "999999999911",
                          "4",
                          "999999999911",
                          "",
                          "",
                          "",
                          "0",
                          "1",
                          "1",
                          "1",
                          "POS Receipt"}};
    EXPECT_EQ(Rows(sql_->GetSettings()), seeded);

    // The guard asks for any row at all, not for a matching one, so a changed store name does not
    // alter or add to existing settings.
    gStore.StoreName = "Another Store";
    Run(sql_->InsertVxEFT_Settings_First());
    EXPECT_EQ(Rows(sql_->GetSettings()), seeded);
}

TEST_F(clsSQLTablesTest, SettingsTextsWriteTheRowAndRefuseOverLongTexts) {
    RunTransaction(CreationTexts());
    // Values follow the settings column order that insert and update share, so one vector serves
    // both. Index 4 is FooterLine1, 12 is MaximumNoOfUsers and 30 is ReceiptName.
    std::vector<Variant> values = {"Mask", 0, -1, 0, "F1", "F2", "F3", "F4", "F5", "C1", "C2", 0, 9,
                                   1, "M1", 2, "M2", "P1", "P2", 3, "M3", 4, "M4", "P3", "P4", "K", 1,
                                   2, 3, 4, "Name"};
    Run(sql_->InsertSettings(), values);
    // Fifty characters is the longest footer line the column takes; the case with 51 follows
    // below.
    values[4] = std::string(50, 'x');
    values[30] = "Changed";
    Run(sql_->UpdateSettings(), values);
    EXPECT_EQ(Rows("Select FooterLine1, ReceiptName, MaximumNoOfUsers From VxEFT_Settings"),
              (Table{{std::string(50, 'x'), "Changed", "9"}}));

    // The add-in does not cut a text; the server refuses it.
    values[4] = std::string(51, 'x');
    EXPECT_EQ(ErrorOf(sql_->UpdateSettings(), values), ado::kErrTooLong);
    // The refused update leaves the earlier fifty characters in place, neither cut nor partly
    // replaced.
    EXPECT_EQ(Rows("Select FooterLine1 From VxEFT_Settings"), (Table{{std::string(50, 'x')}}));
}

// Values with quotes, brackets and semicolons go in as parameters and are
// stored unchanged.
TEST_F(clsSQLTablesTest, ParameterisedMembersStoreValuesUnchanged) {
    RunTransaction(CreationTexts());
    // The host numbers its buttons itself: its CustomButtons.ID is an
    // identity column, which the button insert relies on.
    db_->Execute("DROP TABLE [CustomButtons]");
    db_->Execute(
        "CREATE TABLE [CustomButtons] ([ID] int IDENTITY(1,1), [Number] int NOT NULL DEFAULT (0), "
        "[Caption] nvarchar(50) NOT NULL DEFAULT (''), [Command] nvarchar(255) NOT NULL DEFAULT (''), "
        "[Description] nvarchar(50) NOT NULL DEFAULT (''), [Style] int NOT NULL DEFAULT (0))");
    const std::string command = "EFT.cls'; DROP TABLE Register; --";
    const std::string caption = "it's [x]; 'y'";
    const std::string description = "a;b] [c";
    // Values go in as Number, Caption, Command, Description, Style. The number 7 is what the
    // next-number check below builds on.
    Run(sql_->CreateCustomPOSButtons(), {std::int16_t{7}, caption, command, description, std::int16_t{0}});

    // This text holds two selects and so gives two recordsets: first the count for the command,
    // then the highest number plus one, here 7 + 1 = 8.
    auto counts = Run(sql_->CheckButtonExists(), {command});
    EXPECT_EQ(vb::CLng(counts->Field(Variant("cntButtons"))), 1);
    auto next = counts->NextRecordset();
    // An assertion, because the next line dereferences the recordset.
    ASSERT_TRUE(next);
    EXPECT_EQ(vb::CLng(next->Field(Variant("MaxNumber"))), 8);
    EXPECT_EQ(Rows("Select Caption, Command, Description From CustomButtons"),
              (Table{{caption, command, description}}));

    const auto id = vb::CLng(Run(sql_->SelectCustomPOSButtonID(), {command})->Field(Variant("ID")));
    const std::string changed = "EFT.clsShowTender\"; [x]";
    Run(sql_->UpdateCustomPOSButtons(), {changed, std::int16_t{2}, static_cast<int>(id)});
    EXPECT_EQ(Rows("Select Command, Style From CustomButtons"), (Table{{changed, "2"}}));
    // Deletion goes by command text, so it needs the changed command; the original one no longer
    // matches a row.
    Run(sql_->DropButton(), {changed});
    EXPECT_TRUE(Rows("Select ID From CustomButtons").empty());
    EXPECT_TRUE(Exists(sql_->CheckTable("Register")));

    // The doubled apostrophe is part of the data. As a parameter it must come back still doubled,
    // whereas a literal would have reduced it to one.
    const std::string document = "<Options Name='O''Brien'>[1]; --</Options>";
    Run(sql_->InsertProjectConfiguration(), {5, document});
    EXPECT_EQ(Rows(sql_->SelectProjectConfiguration(5)), (Table{{document}}));
    const std::string updated = "<Options>'; DELETE FROM VxEFT_ProjectConfiguration; --</Options>";
    // The document comes first and the provider ID second, the reverse of the insert.
    Run(sql_->UpdateProjectConfiguration(), {updated, 5});
    EXPECT_EQ(Rows(sql_->SelectProjectConfiguration(5)), (Table{{updated}}));

    const std::string code = "M'1;[2]";
    // The code is passed twice, once for the existence test and once for the inserted column.
    Run(sql_->InsertMerchants(), {code, code, "C:\\Req'; dir"});
    Run(sql_->InsertMerchants(), {code, code, "C:\\Again"});
    EXPECT_EQ(Rows(sql_->CheckMerchantExists(), {code}), (Table{{"1"}})) << "a code already stored is not added again";
    // The five values are code, ID, code, directory, ID. The first two look for another row
    // holding the code, the last three write the row.
    Run(sql_->UpdateMerchants(), {"M2", 1, "M2", "C:\\Other [dir]", 1});
    EXPECT_EQ(Rows(sql_->GetMerchantDirectory(1)), (Table{{"M2", "C:\\Other [dir]"}}));
    Run(sql_->UpdateMerchants(), {"M2", 1, "M2", "C:\\Same code", 1});
    EXPECT_EQ(Rows(sql_->GetMerchantDirectory(1)), (Table{{"M2", "C:\\Same code"}})) << "a row keeps its own code";
    // This row gets ID 2, so the insert refused above used up no number.
    Run(sql_->InsertMerchants(), {"M3", "M3", "C:\\Third"});
    // M2 belongs to row 1, so the guard finds it and row 2 keeps both its code and its directory.
    Run(sql_->UpdateMerchants(), {"M2", 2, "M2", "C:\\Taken", 2});
    EXPECT_EQ(Rows(sql_->GetMerchantDirectory(2)), (Table{{"M3", "C:\\Third"}})) << "another row's code is refused";
    db_->Execute(sql_->DeleteMerchantDirectories(2));
    db_->Execute(sql_->DeleteMerchantDirectories(1));
    EXPECT_TRUE(Rows(sql_->GetMerchantDirectories()).empty());
}

TEST_F(clsSQLTablesTest, NullabilityFollowsTheColumnDefinitions) {
    RunTransaction(CreationTexts());
    // The text names the required settings columns and gives NULL only to PCCW_CCMerchantNo1, so
    // its success shows that this column accepts NULL.
    const std::string settings =
        "Insert Into VxEFT_Settings (EnableCashBack, EnableGratuity, UseVeRovuda, FooterLine1, FooterLine2, "
        "FooterLine3, FooterLine4, FooterLine5, CreditCardLine1, CreditCardLine2, PrintICCDebugInfo, "
        "PCCW_COMPortNumber, PCCW_Baud, PCCW_Parity, PCCW_DataBits, PCCW_CCMerchantNo1) "
        "Values (0,0,0,'','','','','','','',0,1,1,1,1,NULL)";
    struct Case {
        const char* id;
        std::string text;
        std::int32_t error;
    } const cases[] = {
        {"settings-switch-required", "Insert Into VxEFT_Settings (Mask) Values ('x')", ado::kErrIntegrity},
        {"settings-no-clause-takes-null", settings, 0},
        {"configuration-switch-not-null", "Insert Into VxEFT_Configuration (RegisterID, MOTS) Values (1, NULL)",
         ado::kErrIntegrity},
        {"dcc-approval-required", "Insert Into VxEFT_DCCTable (TransactionNo) Values ('1')", ado::kErrIntegrity},
        {"merchant-directory-not-null", "Insert Into VxEFT_MerchantDirectories (RequestDirectory) Values (NULL)",
         ado::kErrIntegrity},
        {"provider-id-not-null", "Insert Into VxEFT_ProjectConfiguration (ProviderID) Values (NULL)",
         ado::kErrIntegrity},
        {"history-no-clause-takes-null", "Insert Into VxEFT_AccountHistory (AccountNumber) Values (NULL)", 0},
        {"changed-tender-no-clause-takes-null", "Insert Into VxEFT_ChangedTenders (Updated) Values (NULL)", 0},
    };
    // All cases share one set of tables, so rows from the accepted ones stay. The refused cases
    // must leave nothing, as the project configuration check after the loop shows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ErrorOf(c.text), c.error);
    }
    EXPECT_EQ(Rows("Select ProviderID, Options From VxEFT_ProjectConfiguration"), Table{});
    // With only Options given, ProviderID falls back to 0. That default applies when the column is
    // left out; an explicit NULL was refused above.
    Run("Insert Into VxEFT_ProjectConfiguration (Options) Values ('<x/>')");
    EXPECT_EQ(Rows("Select ID, ProviderID, Options From VxEFT_ProjectConfiguration"), (Table{{"1", "0", "<x/>"}}));
}

TEST_F(clsSQLTablesTest, SystemCatalogueTextsRunOnTheStandIn) {
    RunTransaction(CreationTexts());
    // CheckColName looks for the column within one table: Mask is found in VxEFT_Settings but not
    // in VxEFT_Configuration. The name with an apostrophe must give no rows rather than a syntax
    // error.
    EXPECT_FALSE(Rows(sql_->CheckColName("Mask", "VxEFT_Settings")).empty());
    EXPECT_TRUE(Rows(sql_->CheckColName("Mask", "VxEFT_Configuration")).empty());
    EXPECT_TRUE(Rows(sql_->CheckColName("O'Brien", "VxEFT_Settings")).empty());
    // Accepted and ignored: the add-in reconfigures no server.
    EXPECT_EQ(ErrorOf(sql_->EnableCLRInSQLServer()), 0);
    EXPECT_TRUE(Exists(sql_->CheckVxEFT_SettingsTable()));
}

// A row in each table an upgrade changes, written with the columns every
// older version has.
void AddOldRows(ado::Connection& db) {
    db.Execute("Insert Into VxEFT_Configuration (RegisterID) Values (1)");
    // Mask, MaximumNoOfUsers and ReceiptName are left out: the insert must work on tables that
    // lack the upgraded columns, while the required columns need a value.
    db.Execute(
        "Insert Into VxEFT_Settings (EnableCashBack, EnableGratuity, UseVeRovuda, FooterLine1, FooterLine2, "
        "FooterLine3, FooterLine4, FooterLine5, CreditCardLine1, CreditCardLine2, PrintICCDebugInfo, "
        "PCCW_COMPortNumber, PCCW_Baud, PCCW_Parity, PCCW_DataBits) Values (0,0,0,'','','','','','','',0,1,1,1,1)");
    db.Execute("Insert Into VxEFT_ChangedTenders (BatchNumber) Values (1)");
}

TEST_F(clsSQLTablesTest, UpgradeTextsAddTheMissingColumnsWithTheirDefaults) {
    struct Case {
        const char* id;
        ColumnGroup group;
        std::vector<std::string> missing;  // column definitions the old tables lack
        std::string select;                // the select that fails before, and what it reads after
        Table after;
    };
    // The APR and MCR group also brings ReceiptName, in another table. Its select joins both
    // tables without a condition, which gives one row because each holds one.
    const std::vector<Case> cases = {
        {"APR-MCR", ColumnGroup::APRAndMCR, {"[APR]", "[MCR]", "[ReceiptName]"},
         "Select C.APR, C.MCR, S.ReceiptName From VxEFT_Configuration C, VxEFT_Settings S",
         Table{{"0", "0", "POS Receipt"}}},
        {"MaximumNoOfUsers", ColumnGroup::MaximumNoOfUsers, {"[MaximumNoOfUsers]"},
         "Select MaximumNoOfUsers From VxEFT_Settings", Table{{"4"}}},
        {"CCSCNP", ColumnGroup::CCSCNP, {"[CCSCNP]"}, "Select CCSCNP From VxEFT_Configuration", Table{{"0"}}},
        {"Printers", ColumnGroup::Printers, {"[Printer1]", "[Printer2]"},
         "Select Printer1, Printer2 From VxEFT_Configuration", Table{{"0", "0"}}},
        {"Updated", ColumnGroup::Updated, {"[Updated]"}, "Select Updated From VxEFT_ChangedTenders", Table{{"0"}}},
        {"EComm", ColumnGroup::EComm, {"[EComm]"}, "Select EComm From VxEFT_Configuration", Table{{"-1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Each case starts from no tables, since creation skips a table that exists and would keep
        // the shape left by the previous case.
        RunTransaction(DropTexts());
        CreateTables(c.missing);
        // The old rows go in before the upgrade, so the select afterwards shows which values
        // existing rows receive for the new columns.
        AddOldRows(*db_);
        // The select must fail first; this proves the columns were really missing and that the
        // upgrade added them.
        EXPECT_EQ(ErrorOf(c.select), ado::kErrCommandText);

        for (const auto& transaction : UpgradeTransactions(c.group)) EXPECT_TRUE(ExecuteTransaction(transaction));
        EXPECT_EQ(Rows(c.select), c.after);
        // The upgraded tables carry every column of a current database.
        EXPECT_EQ(ColumnNames("VxEFT_Configuration").size() + ColumnNames("VxEFT_Settings").size() +
                      ColumnNames("VxEFT_ChangedTenders").size(),
                  12u + 31u + 7u);
    }
}

// An upgrade appends the columns it adds, so a widened table holds them
// after the others: the first settings row still lands in its own columns
// and loads.
TEST_F(clsSQLTablesTest, TheFirstSettingsRowOfAnUpgradedTableFillsItsOwnColumns) {
    RunTransaction(DropTexts());
    // Old tables without these four columns receive them at the end, so their column order differs
    // from a newly created table.
    CreateTables({"[MaximumNoOfUsers]", "[ReceiptName]", "[APR]", "[MCR]"});
    for (ColumnGroup group : {ColumnGroup::APRAndMCR, ColumnGroup::MaximumNoOfUsers}) {
        for (const auto& transaction : UpgradeTransactions(group)) ASSERT_TRUE(ExecuteTransaction(transaction));
    }
    gStore.StoreName = "Corner Store";
    Run(sql_->InsertVxEFT_Settings_First());
    // The seed names its columns, so each value finds its place whatever the order: the store name
    // in FooterLine2, 4 in MaximumNoOfUsers, 1 in PCCW_DataBits.
    EXPECT_EQ(Rows("Select FooterLine2, PrintICCDebugInfo, MaximumNoOfUsers, PCCW_DataBits, ReceiptName From "
                   "VxEFT_Settings"),
              (Table{{"Corner Store", "0", "4", "1", "POS Receipt"}}));
}

} // namespace
} // namespace vx::eft
