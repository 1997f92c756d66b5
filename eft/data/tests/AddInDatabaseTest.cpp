// AddInDatabaseTest.cpp - the fixture of the database tests (see
// AddInDatabaseTest.h).
#include "eft/data/tests/AddInDatabaseTest.h"

#include <gtest/gtest.h>

#include "eft/shared/SessionObjects.h"
#include "host/HostDatabase.h"
#include "host/StoreSeed.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Parameters.h"
#include "platform/vb/VbError.h"

namespace vx::eft::testing {

// Gives each test a freshly seeded store, an open connection in db_ and a clsSQL object that the
// code under test sees as gobjSQL. The order matters: the session state is reset first so that
// nothing of an earlier test survives, and the store must be seeded before a connection to it can
// be opened. TearDown lets go of these again and resets the state once more.
void AddInDatabaseTest::SetUp() {
    EftTest::SetUp();
    ResetSessionState();
    host::SeedOptions options;
    options.schema = StoreSchema();
    options.storeServer = StoreServer();
    host::SeedSampleStore(options);
    host::HostConnectionSettings settings;
    settings.dataSource = StoreDataSource();
    db_ = host::OpenHostDatabase(settings);
    sql_ = vb::MakeObject<clsSQL>();
    gobjSQL = sql_;
}

// The name is derived from the same StoreServer() that SetUp seeds with, so the connection opens
// the store that was just created.
std::string AddInDatabaseTest::StoreDataSource() const {
    host::SeedOptions options;
    options.storeServer = StoreServer();
    return host::StoreDataSource(options);
}

void AddInDatabaseTest::TearDown() {
    ResetSQL();
    sql_ = nullptr;
    // googletest runs TearDown even when SetUp failed, so db_ may still be null; a test may also
    // have closed the connection itself, and closing a closed ADO connection raises an error.
    if (db_ && db_->State() == ado::adStateOpen) db_->Close();
    db_ = nullptr;
    ResetSessionState();
    EftTest::TearDown();
}

// The nine texts stand in the same table order as in DropTexts and ExistenceTexts, so one index
// means the same table in all three. A new table has to be added at the same place in each list.
std::vector<std::string> AddInDatabaseTest::CreationTexts() const {
    const clsSQL& sql = *sql_;
    return {sql.CreateVxEFT_ConfigurationTable(),  sql.CreateVxEFT_SettingsTable(),
            sql.CreateVxEFT_DCCTable(),            sql.CreateVxEFT_AccountHistoryTable(),
            sql.CreateVxEFT_ProjectConfigTable(),  sql.CreateVxEFT_MerchantDirectoriesTable(),
            sql.CreateVxEFT_BudgetPeriodTable(),   sql.CreateVxEFT_CorvaneTransTable(),
            sql.CreateVxEFT_ChangedTenders()};
}

std::vector<std::string> AddInDatabaseTest::DropTexts() const {
    const clsSQL& sql = *sql_;
    return {sql.DropVxEFT_ConfigurationTable(), sql.DropVxEFT_SettingsTable(),
            sql.DropVxEFT_DCCTable(),           sql.DropVxEFT_AccountHistory(),
            sql.DropVxEFT_ProjectConfigurationTable(), sql.DropVxEFT_MerchantDirectories(),
            sql.DropVxEFT_BudgetPeriod(),       sql.DropVxEFT_CorvaneTransTable(),
            sql.DropVxEFT_ChangedTenders()};
}

std::vector<std::string> AddInDatabaseTest::ExistenceTexts() const {
    const clsSQL& sql = *sql_;
    return {sql.CheckVxEFT_ConfigurationTable(),        sql.CheckVxEFT_SettingsTable(),
            sql.CheckVxEFT_DCCTable(),                  sql.CheckTableVxEFT_AccountHistory(),
            sql.CheckTableVxEFT_ProjectConfiguration(), sql.CheckTableVxEFT_MerchantDirectories(),
            sql.CheckTableVxEFT_BudgetPeriod(),         sql.CheckTableVxEFT_CorvaneTransTable(),
            sql.CheckTableVxEFT_ChangedTenders()};
}

// Runs the texts as one unit: when one fails, the effects of the earlier ones are rolled back and
// the error goes on to the caller.
void AddInDatabaseTest::RunTransaction(const std::vector<std::string>& texts) {
    db_->BeginTrans();
    try {
        for (const auto& text : texts) db_->Execute(text);
    } catch (...) {
        db_->RollbackTrans();
        throw;
    }
    db_->CommitTrans();
}

// Creates the add-in's tables without the columns named in `missing`, to imitate an incomplete
// database. "[Rate]" cuts the column from every table that defines it; "VxEFT_DCC.[Rate]" cuts it
// only from the text containing "[dbo].[VxEFT_DCC]".
void AddInDatabaseTest::CreateTables(const std::vector<std::string>& missing) {
    std::vector<std::string> texts = CreationTexts();
    for (const auto& spec : missing) {
        const auto dot = spec.find(".[");
        const std::string table = dot == std::string::npos ? "" : "[dbo].[" + spec.substr(0, dot) + "]";
        const std::string column = dot == std::string::npos ? spec : spec.substr(dot + 1);
        bool cut = false;
        for (auto& text : texts) {
            if (!table.empty() && text.find(table) == std::string::npos) continue;
            // The blank after the name picks the definition, where a type follows, and not a
            // mention such as "[ID])".
            const auto at = text.find(column + " ");
            if (at == std::string::npos) continue;
            // A definition runs to the next "," or to the closing ")".
            auto end = text.find(",[", at);
            // Searching for ",[" rather than "," keeps a type like decimal(18,2) in one piece. In
            // "([A] int,[B] int)", cutting [A] removes "[A] int," and leaves "([B] int)". [B] has
            // no column after it, so the cut starts at the comma before it and leaves "([A] int)".
            if (end == std::string::npos) {
                end = text.rfind(')');
                text.erase(text.rfind(',', at), end - text.rfind(',', at));
            } else {
                text.erase(at, end + 1 - at);
            }
            cut = true;
        }
        // A misspelt column fails the test here and returns before any table is created, instead
        // of letting it pass against complete tables.
        ASSERT_TRUE(cut) << "no definition of " << column;
    }
    RunTransaction(texts);
}

void AddInDatabaseTest::CreateStoredCardTable() {
    db_->Execute(
        "CREATE TABLE [SMSUKCustomerCreditCard] ([CustomerID] int, [CreditCardNumber] nvarchar(30), "
        "[CCBillingAddress] nvarchar(255), [CCSecurityCode] nvarchar(10), [CCValidFrom] nvarchar(10), "
        "[CCIssueNumber] nvarchar(10))");
}

// Fills the "?" marks in the order of `values`; the names p1, p2 only label the parameters. The
// type follows the kind of each value, and kinds not listed, Null among them, go as text of up to
// 255 characters.
vb::Ref<ado::Recordset> AddInDatabaseTest::Run(const std::string& text, const std::vector<vb::Variant>& values,
                                               std::int64_t* affected) {
    auto cmd = vb::MakeObject<ado::Command>();
    cmd->SetActiveConnection(db_);
    cmd->SetCommandType(ado::adCmdText);
    cmd->SetCommandText(text);
    cmd->SetPrepared(true);
    int n = 0;
    for (const auto& v : values) {
        std::int32_t type = ado::adVarWChar;
        std::int32_t size = 255;
        switch (v.Kind()) {
            case vb::VarKind::Integer: type = ado::adSmallInt; size = 0; break;
            case vb::VarKind::Long: type = ado::adInteger; size = 0; break;
            case vb::VarKind::Double: type = ado::adDouble; size = 0; break;
            case vb::VarKind::Currency: type = ado::adCurrency; size = 0; break;
            case vb::VarKind::Date: type = ado::adDate; size = 0; break;
            default: break;
        }
        auto p = cmd->CreateParameter("p" + std::to_string(++n), type, ado::adParamInput, size);
        p->SetValue(v);
        cmd->Parameters()->Append(p);
    }
    return cmd->Execute(affected, vb::Variant::Missing(), ado::adOptionUnspecified);
}

std::vector<std::vector<std::string>> AddInDatabaseTest::Rows(const std::string& text,
                                                              const std::vector<vb::Variant>& values) {
    std::vector<std::vector<std::string>> out;
    auto rs = Run(text, values);
    auto fields = rs->Fields();
    for (; !rs->EOF(); rs->MoveNext()) {
        std::vector<std::string> row;
        for (std::int32_t i = 0; i < fields->Count(); ++i) {
            const vb::Variant v = fields->Item(vb::Variant(static_cast<int>(i)))->Value();
            // CStr raises on Null, so a Null field is written as the word "Null", which a test can
            // compare but not tell from a field holding that text.
            row.push_back(vb::IsNull(v) ? "Null" : vb::CStr(v));
        }
        out.push_back(std::move(row));
    }
    return out;
}

// Works for an empty table too, since the column names come with the result even when it has no
// rows.
std::vector<std::string> AddInDatabaseTest::ColumnNames(const std::string& table) {
    std::vector<std::string> names;
    auto fields = db_->Execute("SELECT * FROM " + table)->Fields();
    for (std::int32_t i = 0; i < fields->Count(); ++i)
        names.push_back(fields->Item(vb::Variant(static_cast<int>(i)))->Name());
    return names;
}

// Only a VbError counts as a failure; other exceptions reach the test. A text that succeeds has
// really run and its effect stays in the store.
bool AddInDatabaseTest::Succeeds(const std::string& text) {
    try {
        db_->Execute(text);
        return true;
    } catch (const vb::VbError&) {
        return false;
    }
}

} // namespace vx::eft::testing
