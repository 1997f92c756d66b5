// HostDatabase.cpp - the host tables' DDL and the host's connection.
#include "host/HostDatabase.h"

#include <cstdlib>
#include <vector>

#include "platform/ado/AdoErrors.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/Rollback.h"
#include "platform/ado/SqliteSession.h"
#include "platform/vb/Clock.h"

namespace vx::host {

namespace {

// Tables both schemas share.
const std::vector<std::string>& CommonTables() {
    // Built once, on the first call, and handed out by reference. Each entry must be one whole
    // CREATE TABLE whose first bracketed word is the table's name, because TableOf reads the name
    // for the existence guard from there. Nearly all columns are NOT NULL with a default, so an
    // insert may name just the columns it has values for.
    static const std::vector<std::string> ddl = {
        "CREATE TABLE [Register] ([ID] int NOT NULL PRIMARY KEY, [Number] int NOT NULL DEFAULT (0), "
        "[Description] nvarchar(30) NOT NULL DEFAULT (''), [CurrentBatchNumber] int NOT NULL DEFAULT (0), "
        "[ZZBatchNumber] int NOT NULL DEFAULT (0), [CashDrawer1Name] nvarchar(50) NOT NULL DEFAULT (''), "
        "[CashDrawer1Enabled] bit NOT NULL DEFAULT (0), [CashDrawer1WaitForClose] bit NOT NULL DEFAULT (0), "
        "[CashDrawer1OpenTimeout] int NOT NULL DEFAULT (0), [CashDrawer2Name] nvarchar(50) NOT NULL DEFAULT (''), "
        "[CashDrawer2Enabled] bit NOT NULL DEFAULT (0), [CashDrawer2WaitForClose] bit NOT NULL DEFAULT (0), "
        "[CashDrawer2OpenTimeout] int NOT NULL DEFAULT (0), [DefaultPriceLevel] int NOT NULL DEFAULT (0), "
        "[DefaultServiceID] int NOT NULL DEFAULT (0), [PINPadEnabled] bit NOT NULL DEFAULT (0), "
        "[PINPadName] nvarchar(50) NOT NULL DEFAULT (''), [PINPadSystem] int NOT NULL DEFAULT (0), "
        "[PoleDisplayEnabled] bit NOT NULL DEFAULT (0), [PoleDisplayName] nvarchar(50) NOT NULL DEFAULT (''), "
        "[PoleDisplayMessageID] int NOT NULL DEFAULT (0), [ScaleEnabled] bit NOT NULL DEFAULT (0), "
        "[ScaleName] nvarchar(50) NOT NULL DEFAULT (''), [ScaleTimeout] int NOT NULL DEFAULT (0), "
        "[ScannerEnabled] bit NOT NULL DEFAULT (0), [ScannerName] nvarchar(50) NOT NULL DEFAULT (''), "
        "[Printer1Type] int NOT NULL DEFAULT (0), [Printer1Name] nvarchar(50) NOT NULL DEFAULT (''), "
        "[Printer1Options] int NOT NULL DEFAULT (0), [Printer2Type] int NOT NULL DEFAULT (0), "
        "[Printer2Name] nvarchar(50) NOT NULL DEFAULT (''), [Printer2Options] int NOT NULL DEFAULT (0), "
        "[NetDisplayEnabled] bit NOT NULL DEFAULT (0))",
        "CREATE TABLE [Item] ([ID] int NOT NULL PRIMARY KEY, [ItemLookupCode] nvarchar(25) NOT NULL DEFAULT (''), "
        "[Description] nvarchar(30) NOT NULL DEFAULT (''), [ItemType] int NOT NULL DEFAULT (0), "
        "[Quantity] float NOT NULL DEFAULT (0), [Price] money NOT NULL DEFAULT (0), [TaxID] int NOT NULL DEFAULT (0), "
        "[FoodStampable] bit NOT NULL DEFAULT (0))",
        "CREATE TABLE [Serial] ([ID] int IDENTITY(1,1) NOT NULL PRIMARY KEY, [ItemID] int NOT NULL DEFAULT (0), "
        "[TransactionEntryID] int NOT NULL DEFAULT (0), [SerialNumber] nvarchar(30) NOT NULL DEFAULT (''), "
        "[SerialNumber2] nvarchar(30) NOT NULL DEFAULT (''), [SerialNumber3] nvarchar(30) NOT NULL DEFAULT (''))",
        "CREATE TABLE [Tax] ([ID] int NOT NULL PRIMARY KEY, [Description] nvarchar(30) NOT NULL DEFAULT (''), "
        "[Percentage] float NOT NULL DEFAULT (0))",
        "CREATE TABLE [ItemTax] ([ID] int NOT NULL PRIMARY KEY, [Description] nvarchar(30) NOT NULL DEFAULT (''), "
        "[TaxID01] int NOT NULL DEFAULT (0), [TaxID02] int NOT NULL DEFAULT (0), [TaxID03] int NOT NULL DEFAULT (0), "
        "[TaxID04] int NOT NULL DEFAULT (0), [TaxID05] int NOT NULL DEFAULT (0), [TaxID06] int NOT NULL DEFAULT (0), "
        "[TaxID07] int NOT NULL DEFAULT (0), [TaxID08] int NOT NULL DEFAULT (0), [TaxID09] int NOT NULL DEFAULT (0), "
        "[TaxID10] int NOT NULL DEFAULT (0), [ShowOnReceipt01] bit NOT NULL DEFAULT (0), "
        "[ShowOnReceipt02] bit NOT NULL DEFAULT (0), [ShowOnReceipt03] bit NOT NULL DEFAULT (0), "
        "[ShowOnReceipt04] bit NOT NULL DEFAULT (0), [ShowOnReceipt05] bit NOT NULL DEFAULT (0), "
        "[ShowOnReceipt06] bit NOT NULL DEFAULT (0), [ShowOnReceipt07] bit NOT NULL DEFAULT (0), "
        "[ShowOnReceipt08] bit NOT NULL DEFAULT (0), [ShowOnReceipt09] bit NOT NULL DEFAULT (0), "
        "[ShowOnReceipt10] bit NOT NULL DEFAULT (0))",
        "CREATE TABLE [Tender] ([ID] int NOT NULL PRIMARY KEY, [Description] nvarchar(25) NOT NULL DEFAULT (''), "
        "[TenderType] int NOT NULL DEFAULT (0), [AdditionalDetailType] int NOT NULL DEFAULT (0), "
        "[VerificationType] int NOT NULL DEFAULT (0), [VerifyViaEDC] bit NOT NULL DEFAULT (0), "
        "[PreventOverTendering] bit NOT NULL DEFAULT (0), [AllowMultipleEntries] bit NOT NULL DEFAULT (0), "
        "[ExchangeRate] float NOT NULL DEFAULT (1))",
        "CREATE TABLE [Denomination] ([ID] int IDENTITY(1,1) NOT NULL PRIMARY KEY, [TenderID] int NOT NULL DEFAULT (0), "
        "[Description] nvarchar(25) NOT NULL DEFAULT (''), [Value] money NOT NULL DEFAULT (0))",
        "CREATE TABLE [Voucher] ([ID] int NOT NULL PRIMARY KEY, [Number] nvarchar(25) NOT NULL DEFAULT (''), "
        "[ExpirationDate] datetime NULL, [Balance] money NOT NULL DEFAULT (0))",
        "CREATE TABLE [TenderTotals] ([ID] int IDENTITY(1,1) NOT NULL PRIMARY KEY, [BatchNumber] int NOT NULL DEFAULT (0), "
        "[TenderID] int NOT NULL DEFAULT (0), [Shift] money NOT NULL DEFAULT (0), [ShiftForeign] money NOT NULL DEFAULT (0), "
        "[ShiftRoundingError] money NOT NULL DEFAULT (0), [Count] int NOT NULL DEFAULT (0))",
        "CREATE TABLE [Customer] ([ID] int NOT NULL PRIMARY KEY, [LastName] nvarchar(20) NOT NULL DEFAULT (''), "
        "[FirstName] nvarchar(20) NOT NULL DEFAULT (''), [AccountCode] nvarchar(20) NOT NULL DEFAULT (''), "
        "[HasChargeAccount] bit NOT NULL DEFAULT (0), [CreditLimit] money NOT NULL DEFAULT (0), "
        "[AccountBalance] money NOT NULL DEFAULT (0))",
        "CREATE TABLE [Journal] ([ID] int IDENTITY(1,1) NOT NULL PRIMARY KEY, [ReferenceID] int NOT NULL DEFAULT (0), "
        "[TransactionType] int NOT NULL DEFAULT (0))",
        "CREATE TABLE [CustomButtons] ([ID] int IDENTITY(1,1) NOT NULL PRIMARY KEY, [Number] int NOT NULL DEFAULT (0), "
        "[Caption] nvarchar(50) NOT NULL DEFAULT (''), [Command] nvarchar(255) NOT NULL DEFAULT (''), "
        "[Description] nvarchar(50) NOT NULL DEFAULT (''), [Style] int NOT NULL DEFAULT (0))",
        "CREATE TABLE [ReasonCode] ([ID] int NOT NULL PRIMARY KEY, [Code] nvarchar(17) NOT NULL DEFAULT (''))",
        // The transaction numbers sales in hand took and have not posted yet.
        "CREATE TABLE [TransactionReservation] ([TransactionNumber] int NOT NULL PRIMARY KEY)",
        "CREATE TABLE [AccountReceivable] ([ID] int IDENTITY(1,1) NOT NULL PRIMARY KEY, "
        "[TransactionNumber] int NOT NULL DEFAULT (0), [CustomerID] int NOT NULL DEFAULT (0), "
        "[Balance] money NOT NULL DEFAULT (0), [OriginalAmount] money NOT NULL DEFAULT (0))",
    };
    return ddl;
}

// The classic schema keys a sale by TransactionNumber and a batch by BatchNumber, both given by
// the program and not by an identity column. ReserveTransactionNumber and OpenBatch write these
// column names into their SQL, so a renamed key has to change there as well.
const std::vector<std::string>& ClassicTables() {
    static const std::vector<std::string> ddl = {
        "CREATE TABLE [Configuration] ([StoreID] int NOT NULL DEFAULT (0), [StoreName] nvarchar(50) NOT NULL DEFAULT (''), "
        "[StoreAddress1] nvarchar(50) NOT NULL DEFAULT (''), [StoreAddress2] nvarchar(50) NOT NULL DEFAULT (''), "
        "[StoreCity] nvarchar(50) NOT NULL DEFAULT (''), [StoreState] nvarchar(20) NOT NULL DEFAULT (''), "
        "[StoreZip] nvarchar(15) NOT NULL DEFAULT (''), [StoreCountry] nvarchar(20) NOT NULL DEFAULT (''), "
        "[StorePhone] nvarchar(30) NOT NULL DEFAULT (''), [StoreFax] nvarchar(30) NOT NULL DEFAULT (''), "
        "[Options] int NOT NULL DEFAULT (0), [Options2] int NOT NULL DEFAULT (0))",
        "CREATE TABLE [Transaction] ([TransactionNumber] int NOT NULL PRIMARY KEY, [BatchNumber] int NOT NULL DEFAULT (0), "
        "[CashierID] int NOT NULL DEFAULT (0), [CustomerID] int NOT NULL DEFAULT (0), [Time] datetime NOT NULL, "
        "[AccountNumber] nvarchar(20) NOT NULL DEFAULT (''), [RecallType] int NOT NULL DEFAULT (0), "
        "[Total] money NOT NULL DEFAULT (0), [SalesTax] money NOT NULL DEFAULT (0))",
        "CREATE TABLE [TransactionEntry] ([ID] int IDENTITY(1,1) NOT NULL PRIMARY KEY, "
        "[TransactionNumber] int NOT NULL DEFAULT (0), [ItemID] int NOT NULL DEFAULT (0), [Price] money NOT NULL DEFAULT (0), "
        "[FullPrice] money NOT NULL DEFAULT (0), [Quantity] float NOT NULL DEFAULT (0), "
        "[DiscountReasonCodeID] int NOT NULL DEFAULT (0), [ReturnReasonCodeID] int NOT NULL DEFAULT (0))",
        "CREATE TABLE [TaxEntry] ([ID] int IDENTITY(1,1) NOT NULL PRIMARY KEY, [TransactionNumber] int NOT NULL DEFAULT (0), "
        "[TaxID] int NOT NULL DEFAULT (0), [Tax] money NOT NULL DEFAULT (0))",
        "CREATE TABLE [TenderEntry] ([ID] int IDENTITY(1,1) NOT NULL PRIMARY KEY, "
        "[TransactionNumber] int NOT NULL DEFAULT (0), [BatchNumber] int NOT NULL DEFAULT (0), "
        "[TenderID] int NOT NULL DEFAULT (0), [Description] nvarchar(25) NOT NULL DEFAULT (''), "
        "[Amount] money NOT NULL DEFAULT (0), [AmountForeign] money NOT NULL DEFAULT (0), "
        "[RoundingError] money NOT NULL DEFAULT (0), [CreditCardNumber] nvarchar(25) NOT NULL DEFAULT (''), "
        "[CreditCardExpiration] nvarchar(10) NOT NULL DEFAULT (''), [CreditCardApprovalCode] nvarchar(50) NOT NULL DEFAULT (''), "
        "[AccountHolder] nvarchar(50) NOT NULL DEFAULT (''), [BankNumber] nvarchar(25) NOT NULL DEFAULT (''), "
        "[SerialNumber] nvarchar(25) NOT NULL DEFAULT (''), [License] nvarchar(25) NOT NULL DEFAULT (''), "
        "[State] nvarchar(10) NOT NULL DEFAULT (''), [BirthDate] nvarchar(10) NOT NULL DEFAULT (''), "
        "[TransitNumber] nvarchar(25) NOT NULL DEFAULT (''), [DisplayOrder] int NOT NULL DEFAULT (0))",
        "CREATE TABLE [Batch] ([BatchNumber] int NOT NULL PRIMARY KEY, [RegisterID] int NOT NULL DEFAULT (0), "
        "[Status] int NOT NULL DEFAULT (0), [TotalTendered] money NOT NULL DEFAULT (0), "
        "[TotalChange] money NOT NULL DEFAULT (0), [OpeningTime] datetime NULL, [ClosingTime] datetime NULL)",
        "CREATE TABLE [Cashier] ([ID] int NOT NULL PRIMARY KEY, [Number] nvarchar(9) NOT NULL DEFAULT (''), "
        "[Name] nvarchar(50) NOT NULL DEFAULT (''))",
    };
    return ddl;
}

// Here a sale and a batch are keyed by ID, and a batch has BatchNumber as a second, plain column.
// The VersionHistory table also marks the schema: DetectSchema looks for its name, so it must stay
// in this list and out of the other two.
const std::vector<std::string>& VurTables() {
    static const std::vector<std::string> ddl = {
        "CREATE TABLE [Configuration] ([StoreName] nvarchar(50) NOT NULL DEFAULT (''))",
        "CREATE TABLE [Store] ([ID] int NOT NULL PRIMARY KEY, [Name] nvarchar(50) NOT NULL DEFAULT (''), "
        "[Address1] nvarchar(50) NOT NULL DEFAULT (''), [Address2] nvarchar(50) NOT NULL DEFAULT (''), "
        "[City] nvarchar(50) NOT NULL DEFAULT (''), [State] nvarchar(20) NOT NULL DEFAULT (''), "
        "[Zip] nvarchar(15) NOT NULL DEFAULT (''), [Country] nvarchar(20) NOT NULL DEFAULT (''), "
        "[Phone] nvarchar(30) NOT NULL DEFAULT (''), [Fax] nvarchar(30) NOT NULL DEFAULT (''), "
        "[IsLocalStore] bit NOT NULL DEFAULT (0))",
        "CREATE TABLE [Transaction] ([ID] int NOT NULL PRIMARY KEY, [ReceiptNumber] nvarchar(20) NOT NULL DEFAULT (''), "
        "[BatchID] int NOT NULL DEFAULT (0), [CashierID] int NOT NULL DEFAULT (0), [CustomerID] int NOT NULL DEFAULT (0), "
        "[Time] datetime NOT NULL, [AccountNumber] nvarchar(20) NOT NULL DEFAULT (''), "
        "[Total] money NOT NULL DEFAULT (0), [SalesTax] money NOT NULL DEFAULT (0))",
        "CREATE TABLE [TransactionEntry] ([ID] int IDENTITY(1,1) NOT NULL PRIMARY KEY, "
        "[TransactionID] int NOT NULL DEFAULT (0), [ItemID] int NOT NULL DEFAULT (0), [Price] money NOT NULL DEFAULT (0), "
        "[FullPrice] money NOT NULL DEFAULT (0), [Quantity] float NOT NULL DEFAULT (0), "
        "[DiscountReasonComment] nvarchar(50) NOT NULL DEFAULT (''), [ReturnReasonComment] nvarchar(50) NOT NULL DEFAULT (''))",
        "CREATE TABLE [TaxEntry] ([ID] int IDENTITY(1,1) NOT NULL PRIMARY KEY, [TransactionID] int NOT NULL DEFAULT (0), "
        "[TaxID] int NOT NULL DEFAULT (0), [Tax] money NOT NULL DEFAULT (0))",
        // TransactionNumber (the sale's ID again) and CreditCardApprovalCode
        // are kept beside TransactionID and ApprovalCode because the add-in's
        // approval-code commands name them on both schemas.
        "CREATE TABLE [TenderEntry] ([ID] int IDENTITY(1,1) NOT NULL PRIMARY KEY, "
        "[TransactionID] int NOT NULL DEFAULT (0), [TransactionNumber] int NOT NULL DEFAULT (0), "
        "[BatchNumber] int NOT NULL DEFAULT (0), "
        "[TenderID] int NOT NULL DEFAULT (0), [Description] nvarchar(25) NOT NULL DEFAULT (''), "
        "[Amount] money NOT NULL DEFAULT (0), [AmountForeign] money NOT NULL DEFAULT (0), "
        "[RoundingError] money NOT NULL DEFAULT (0), [CreditCardNumber] nvarchar(25) NOT NULL DEFAULT (''), "
        "[CreditCardExpiration] nvarchar(10) NOT NULL DEFAULT (''), [ApprovalCode] nvarchar(50) NOT NULL DEFAULT (''), "
        "[CreditCardApprovalCode] nvarchar(50) NOT NULL DEFAULT (''), "
        "[AccountHolder] nvarchar(50) NOT NULL DEFAULT (''), [BankNumber] nvarchar(25) NOT NULL DEFAULT (''), "
        "[SerialNumber] nvarchar(25) NOT NULL DEFAULT (''), [License] nvarchar(25) NOT NULL DEFAULT (''), "
        "[State] nvarchar(10) NOT NULL DEFAULT (''), [BirthDate] nvarchar(10) NOT NULL DEFAULT (''), "
        "[TransitNumber] nvarchar(25) NOT NULL DEFAULT (''), [DisplayOrder] int NOT NULL DEFAULT (0))",
        "CREATE TABLE [Batch] ([ID] int NOT NULL PRIMARY KEY, [BatchNumber] int NOT NULL DEFAULT (0), "
        "[RegisterID] int NOT NULL DEFAULT (0), "
        "[Status] int NOT NULL DEFAULT (0), [TotalTendered] money NOT NULL DEFAULT (0), "
        "[TotalChange] money NOT NULL DEFAULT (0), [OpeningTime] datetime NULL, [ClosingTime] datetime NULL)",
        "CREATE TABLE [PosUser] ([ID] int NOT NULL PRIMARY KEY, [EmployeeId] nvarchar(20) NOT NULL DEFAULT (''), "
        "[FirstName] nvarchar(30) NOT NULL DEFAULT (''), [LastName] nvarchar(30) NOT NULL DEFAULT (''))",
        "CREATE TABLE [VersionHistory] ([ID] int IDENTITY(1,1) NOT NULL PRIMARY KEY, "
        "[Version] nvarchar(20) NOT NULL DEFAULT (''))",
    };
    return ddl;
}

// The indexes of the columns the host's and the add-in's queries filter and
// join by on the tables that grow with every sale (or every shift): without
// them each look-up of a sale's rows reads its whole table.
struct HostIndex {
    // Written without brackets: IndexName uses the bare name, and CreateHostIndexes adds the
    // brackets in the statement.
    const char* table;
    const char* columns;  // comma-separated, in key order
};

// Batch is made by the two schema lists and not by CommonTables, but both versions have
// RegisterID, so its index can be shared. It serves the look-up in OpenBatch, which filters by
// register.
const std::vector<HostIndex>& CommonIndexes() {
    static const std::vector<HostIndex> indexes = {
        {"AccountReceivable", "TransactionNumber"},
        {"AccountReceivable", "CustomerID"},
        // A customer's account history up to a sale, its amounts in the index
        // ("Previous Balance" of a receipt).
        {"AccountReceivable", "CustomerID, TransactionNumber, OriginalAmount"},
        {"Journal", "ReferenceID"},
        {"Serial", "TransactionEntryID"},
        {"TenderTotals", "BatchNumber, TenderID"},
        {"Batch", "RegisterID"},
    };
    return indexes;
}

// Batch and Transaction are absent because their number is the primary key in this schema and so
// is indexed already.
const std::vector<HostIndex>& ClassicIndexes() {
    static const std::vector<HostIndex> indexes = {
        {"TransactionEntry", "TransactionNumber"},
        {"TaxEntry", "TransactionNumber"},
        {"TenderEntry", "TransactionNumber"},
    };
    return indexes;
}

// BatchNumber needs an index of its own here, since the primary key of Batch is ID in this schema.
const std::vector<HostIndex>& VurIndexes() {
    static const std::vector<HostIndex> indexes = {
        {"TransactionEntry", "TransactionID"},
        {"TaxEntry", "TransactionID"},
        // The add-in's card-path updates key the entry by TransactionNumber,
        // the host's own reads by TransactionID.
        {"TenderEntry", "TransactionID"},
        {"TenderEntry", "TransactionNumber"},
        {"Batch", "BatchNumber"},
    };
    return indexes;
}

// "IX_<table>_<column>[_<column>...]"
std::string IndexName(const HostIndex& index) {
    // For example, table "TenderTotals" with columns "BatchNumber, TenderID" gives
    // "IX_TenderTotals_BatchNumber_TenderID". The name follows from the table and the key columns,
    // so two entries differing in either get different names.
    std::string name = std::string("IX_") + index.table + "_";
    for (const char* c = index.columns; *c; ++c) {
        // The space after a comma is dropped and the comma becomes the underscore, so ", " leaves
        // one separator and not two.
        if (*c == ' ') continue;
        name += *c == ',' ? '_' : *c;
    }
    return name;
}

// The table a CREATE TABLE text makes, for the existence guard.
std::string TableOf(const std::string& ddl) {
    // In "CREATE TABLE [Item] (..." the brackets stand at 13 and 18, so substr(14, 4) gives
    // "Item". Later brackets belong to columns and are not reached. A text without a bracketed
    // name does not fit this function.
    const auto open = ddl.find('[');
    const auto close = ddl.find(']', open);
    return ddl.substr(open + 1, close - open - 1);
}

} // namespace

// The password passes through StorePassword, so an empty setting is filled in here and not stored
// back into the settings. The string is put together anew on each call.
std::string HostConnectionSettings::ConnectionString() const {
    return "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=" + user + ";Password=" + StorePassword(password) +
           ";Initial Catalog=" + catalog + ";Data Source=" + dataSource;
}

// The first non-empty source wins: the configured value, then the environment variable, then the
// built-in default. A variable that is set but empty counts as unset, which is what the *env test
// is for.
std::string StorePassword(const std::string& configured) {
    if (!configured.empty()) return configured;
    if (const char* env = std::getenv("VX_HOST_DB_PASSWORD"); env && *env) return env;
    return kDefaultStorePassword;
}

// Every statement is guarded by the table's name, so running this again leaves existing tables and
// their rows alone, and a run that stopped half way can be repeated. The guard also means that a
// column added to a list above reaches new databases only: a table already there is not altered.
void CreateHostTables(ado::Connection& db, Schema schema) {
    // A copy, because the schema's own tables are appended to it; the static list behind
    // CommonTables must stay as it is for later calls.
    std::vector<std::string> all = CommonTables();
    const auto& own = schema == Schema::Vur2009 ? VurTables() : ClassicTables();
    all.insert(all.end(), own.begin(), own.end());
    for (const auto& ddl : all) {
        // The guard and the CREATE TABLE travel as one statement, so there is no separate round
        // trip to ask for the table. adExecuteNoRecords tells ADO that no recordset is wanted
        // back.
        db.Execute("IF NOT EXISTS (SELECT * FROM sysobjects WHERE name = '" + TableOf(ddl) + "') " + ddl, nullptr,
                   ado::adExecuteNoRecords);
    }
    // Comes last because an index can be made only on a table that exists.
    CreateHostIndexes(db, schema);
}

// Needs the tables of the same schema to be there already, and can be run by itself on such a
// database to add missing indexes. The guard compares names only: changing an entry's columns
// changes its name, so a new index is made and the one under the former name stays.
void CreateHostIndexes(ado::Connection& db, Schema schema) {
    std::vector<HostIndex> all = CommonIndexes();
    const auto& own = schema == Schema::Vur2009 ? VurIndexes() : ClassicIndexes();
    all.insert(all.end(), own.begin(), own.end());
    for (const auto& index : all) {
        const std::string name = IndexName(index);
        // A PostgreSQL server keeps a name of 64 characters or more cut to its
        // first 63: the guard looks for the index under that name too.
        std::string found = "name = '" + name + "'";
        // The longest entry reaches this case:
        // "IX_AccountReceivable_CustomerID_TransactionNumber_OriginalAmount" has 64 characters, so
        // a server that cuts names holds it without the final "t". Without the second comparison
        // the guard would miss it there and the next start would try to create it again.
        if (name.size() > 63) found += " OR name = '" + name.substr(0, 63) + "'";
        // The index is not UNIQUE, since many rows share a key: a sale has several entries, a
        // customer several receivables. The column list goes in as written in the entry, so its
        // order is the key order.
        db.Execute("IF NOT EXISTS (SELECT * FROM sysindexes WHERE " + found + ") CREATE NONCLUSTERED INDEX [" +
                       name + "] ON [" + index.table + "] (" + index.columns + ")",
                   nullptr, ado::adExecuteNoRecords);
    }
}

// Adds just the reservation table to a database that may lack it, without running the other
// definitions. The text is taken from the common list, so the table has one definition whichever
// way it is made.
void CreateTransactionReservations(ado::Connection& db) {
    for (const auto& ddl : CommonTables()) {
        if (TableOf(ddl) != "TransactionReservation") continue;
        db.Execute("IF NOT EXISTS (SELECT * FROM sysobjects WHERE name = 'TransactionReservation') " + ddl, nullptr,
                   ado::adExecuteNoRecords);
    }
}

namespace {

// The query must name its result column Highest, as it is read by that name below. An aggregate
// over an empty table still returns one row, holding Null, so both no row and Null are turned into
// 0; the first number ever given is then 1.
std::int32_t Highest(ado::Connection& db, const std::string& sql) {
    vb::Ref<ado::Recordset> rs = db.Run(sql, {}, nullptr, ado::adCmdText);
    if (rs->EOF()) return 0;
    const vb::Variant v = rs->Field(vb::Variant("Highest"));
    return vb::IsNull(v) ? 0 : vb::CLng(v);
}

} // namespace

// Takes the number after the highest one posted or reserved, and commits it as a row in
// TransactionReservation before returning. From then on other registers count it as used although
// its sale is not posted yet. Each attempt is a whole transaction of its own: read, insert, check,
// then commit or roll back.
std::int32_t ReserveTransactionNumber(ado::Connection& db, Schema schema) {
    // The embedded engine's transaction holds the store's write lock from
    // its start, so no other register takes the same number in between. A
    // server's transactions run side by side: two registers can read the
    // same highest number, and the key then refuses the later insert, which
    // waited for the other's commit. That register reads again and takes
    // the next number; each refusal is another register's number taken, so
    // the tries are bounded by the registers reserving at once.
    constexpr int kTries = 64;
    // The loop has no condition: it is left by returning a number or by an exception, and the last
    // attempt is number 64.
    for (int attempt = 1;; ++attempt) {
        db.BeginTrans();
        try {
            const std::int32_t stored = Highest(db, schema == Schema::Vur2009
                                                        ? "SELECT MAX(ID) AS Highest FROM [Transaction]"
                                                        : "SELECT MAX(TransactionNumber) AS Highest FROM [Transaction]");
            const std::int32_t reserved =
                Highest(db, "SELECT MAX(TransactionNumber) AS Highest FROM TransactionReservation");
            // Both maxima are needed: a sale in hand is found only among the reservations, and a
            // posted one may have had its reservation deleted. With 41 posted and 43 reserved the
            // next number is 44. A released number above both maxima can be given out again.
            const std::int32_t number = (stored > reserved ? stored : reserved) + 1;
            // The table's primary key is what decides between two registers: the second insert of
            // the same number fails with an integrity error, which the handler below turns into
            // another attempt.
            db.Run("INSERT INTO TransactionReservation (TransactionNumber) VALUES (?)",
                   {ado::DbValue(std::int64_t{number})}, nullptr, ado::adCmdText | ado::adExecuteNoRecords);
            // The other register may have posted the number and released its
            // reservation between this one's read and insert: read again, the
            // insert's wait having let its posting in.
            vb::Ref<ado::Recordset> posted =
                db.Run(schema == Schema::Vur2009 ? "SELECT COUNT(*) AS Posted FROM [Transaction] WHERE ID = ?"
                                                 : "SELECT COUNT(*) AS Posted FROM [Transaction] WHERE TransactionNumber = ?",
                       {ado::DbValue(std::int64_t{number})}, nullptr, ado::adCmdText);
            // Zero means that no sale has been posted under the number, so the reservation stands.
            // Until the commit it can still be undone.
            if (vb::CLng(posted->Field(vb::Variant("Posted"))) == 0) {
                db.CommitTrans();
                return number;
            }
            // Takes this attempt's own insert back before reading again. The next attempt opens a
            // new transaction, finds the posted sale in the maximum and moves past it.
            ado::RollbackIfOpen(db);
            // This raise is caught by the handler just below, which passes it on because the
            // attempt is the last one. The transaction has been rolled back by then, which is why
            // that handler's rollback has to cope with none being open.
            if (attempt == kTries) vb::Raise(ado::kErrIntegrity, "vxpos", "no transaction number was free to reserve");
        } catch (const vb::VbError& e) {
            ado::RollbackIfOpen(db);
            // Only an integrity error leads to another attempt, and only while attempts remain.
            // Any other database error, such as a lost connection, goes to the caller at once,
            // since reading again would not cure it.
            if (e.Number() != ado::kErrIntegrity || attempt == kTries) throw;
        } catch (...) {
            // Exceptions of other kinds are not retried, but they too must not leave the
            // transaction open on the shared connection.
            ado::RollbackIfOpen(db);
            throw;
        }
    }
}

// Opens no transaction itself, so when called inside the caller's it is committed or undone
// together with the caller's work. Deleting the row before the sale is stored for good would let
// ReserveTransactionNumber give the number out again. A number that is not reserved matches no row
// and changes nothing.
void ReleaseTransactionNumber(ado::Connection& db, std::int32_t number) {
    db.Run("DELETE FROM TransactionReservation WHERE TransactionNumber = ?", {ado::DbValue(std::int64_t{number})},
           nullptr, ado::adCmdText | ado::adExecuteNoRecords);
}

// Returns the register's open batch, meaning one with Status 0, and opens a new one when there is
// none. It looks twice: once without a transaction for the usual case, and once more inside the
// transaction that would write.
std::int32_t OpenBatch(ado::Connection& db, Schema schema, std::int32_t registerId) {
    const bool vur = schema == Schema::Vur2009;
    // A column name cannot be passed as a parameter, so it is joined into the SQL text; it is one
    // of these two literals, while the values go in as parameters.
    const std::string batchKey = vur ? "ID" : "BatchNumber";
    // Descending order makes the newest batch win should a register have several open. The result
    // 0 stands for "none", which fits because the numbers given below start at 1.
    auto openOne = [&]() -> std::int32_t {
        vb::Ref<ado::Recordset> rs = db.Run("SELECT " + batchKey + " AS Open FROM Batch WHERE RegisterID = ? AND Status = 0 "
                                            "ORDER BY " + batchKey + " DESC",
                                            {ado::DbValue(std::int64_t{registerId})}, nullptr, ado::adCmdText);
        return rs->EOF() ? 0 : vb::CLng(rs->Field(vb::Variant("Open")));
    };
    // Most starts find their batch open and write nothing.
    if (const std::int32_t open = openOne()) return open;
    db.BeginTrans();
    try {
        // Another start for the same register may have opened a batch after the first look, so the
        // question is asked again before anything is inserted.
        std::int32_t number = openOne();
        if (number == 0) {
            vb::Ref<ado::Recordset> highest =
                db.Run("SELECT ISNULL(MAX(" + batchKey + "), 0) AS Highest FROM Batch", {}, nullptr, ado::adCmdText);
            // The query has no register filter, because the key is unique over the whole store: if
            // register 1 holds batch 7 as the highest, register 2 gets 8. ISNULL turns the Null of
            // an empty table into 0, so the first batch is 1.
            number = vb::CLng(highest->Field(vb::Variant("Highest"))) + 1;
            // A VUR 2009 batch carries its ID also as BatchNumber, the add-in's
            // key for the batch totals.
            const std::string opened = ado::SqliteSession::FormatStored(ado::SqliteSession::FromDate(vb::Now()));
            std::vector<ado::DbValue> values{ado::DbValue(std::int64_t{number})};
            // The values must line up with the question marks of the insert below: number, number,
            // register, time for VUR 2009, and number, register, time for classic.
            if (vur) values.emplace_back(std::int64_t{number});
            values.emplace_back(std::int64_t{registerId});
            values.emplace_back(opened);
            // The three literal zeros are Status and the two totals. Status 0 is exactly what
            // openOne searches for, so the next start finds this batch. ClosingTime is not named
            // and stays Null.
            db.Run(std::string("INSERT INTO Batch (") + (vur ? "ID, BatchNumber" : "BatchNumber") +
                       ", RegisterID, Status, TotalTendered, TotalChange, OpeningTime) VALUES (" +
                       (vur ? "?, ?" : "?") + ", ?, 0, 0, 0, ?)",
                   values, nullptr, ado::adCmdText | ado::adExecuteNoRecords);
            // Done in the same transaction as the insert, so the register's current batch and the
            // new row become visible together, or neither does.
            db.Run("UPDATE Register SET CurrentBatchNumber = ? WHERE ID = ?",
                   {ado::DbValue(std::int64_t{number}), ado::DbValue(std::int64_t{registerId})}, nullptr,
                   ado::adCmdText | ado::adExecuteNoRecords);
        }
        // Also reached when the second look found a batch; nothing was written then, and the
        // commit merely ends the transaction.
        db.CommitTrans();
        return number;
    } catch (...) {
        // Undoes the insert as well as the register update, and ends the transaction before the
        // error goes on to the caller.
        ado::RollbackIfOpen(db);
        throw;
    }
}

// Connects only: it creates no tables and does not look at the schema, which are steps for the
// caller. If Open raises, the error passes through and the reference drops the connection object.
vb::Ref<ado::Connection> OpenHostDatabase(const HostConnectionSettings& settings) {
    auto db = vb::MakeObject<ado::Connection>();
    // Set before Open, so that recordsets made on this connection start out with client-side
    // cursors, which keep their rows in the client. In ADO a later change does not affect
    // recordsets that are already open.
    db->SetCursorLocation(ado::adUseClient);
    db->Open(settings.ConnectionString());
    return db;
}

// Tells the schemas apart by whether the VersionHistory table exists; its rows do not matter. A
// database without any host tables therefore reads as Classic, so for a new database the schema
// has to be chosen before CreateHostTables and cannot be detected.
Schema DetectSchema(ado::Connection& db) {
    vb::Ref<ado::Recordset> rs =
        db.Execute("SELECT COUNT(*) AS Found FROM sysobjects WHERE name = 'VersionHistory'");
    // The comparison binds first, then &&, then the choice: no row or a count of 0 gives Classic,
    // a count of 1 gives Vur2009.
    return !rs->EOF() && vb::CLng(rs->Field(vb::Variant("Found"))) > 0 ? Schema::Vur2009 : Schema::Classic;
}

} // namespace vx::host
