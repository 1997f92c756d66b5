// LibrarySeed.cpp - the library's seeded root.
#include "sendrix/testing/LibrarySeed.h"

#include "platform/ado/SimulatedServer.h"
#include "platform/odbc/OdbcConnection.h"
#include "platform/registry/RegFile.h"
#include "platform/vb/VbError.h"
#include "sendrix/LibrarySettings.h"

namespace vx::sendrix::testing {

namespace {

// The fixture schema, with the column types the data sources' own tests use.
constexpr const char* kInfoTables[] = {
    "CREATE TABLE IF NOT EXISTS Users (UserID INTEGER, UserName TEXT COLLATE NOCASE, UserPassword TEXT)",
    "CREATE TABLE IF NOT EXISTS UserAccounts (UserID INTEGER, AccountID INTEGER, UserTxnTypes TEXT)",
    "CREATE TABLE IF NOT EXISTS Accounts (AccountID INTEGER, AccountName TEXT COLLATE NOCASE, "
    "AccountNumber TEXT COLLATE NOCASE, AccountTxnTypes TEXT, AVS INTEGER, CV2 INTEGER, Modifiers TEXT)",
    "CREATE TABLE IF NOT EXISTS TesselAccounts (AccountName TEXT COLLATE NOCASE, AccountNumber TEXT COLLATE NOCASE, "
    "AccountCurrency TEXT, PrecedingCharacters TEXT, DecimalSeparator TEXT, FollowingCharacters TEXT, "
    "DecimalPlaces TEXT)",
    "CREATE TABLE IF NOT EXISTS IINTable (AccountNumber TEXT COLLATE NOCASE, IINID INTEGER, Accept INTEGER, "
    "AllowedTransactionTypes TEXT, IssueNumberLength INTEGER, AllowedModifiers TEXT, PANLength TEXT, "
    "SchemeName TEXT, StartDateType INTEGER, LowRange TEXT, HighRange TEXT, SpecialHandeling TEXT)",
    "CREATE INDEX IF NOT EXISTS IINTableAccount ON IINTable (AccountNumber, IINID)",
    "CREATE TABLE IF NOT EXISTS mSelvaneData (GUID TEXT)",
};

// Each index follows the table it covers, because the statements run in array order. TransactionID
// links an invoice to its transaction and IRecordID links lines to their invoice, but no foreign
// key enforces this. IF NOT EXISTS keeps the rows of an existing table, and also its old columns:
// a definition changed here reaches new databases only.
constexpr const char* kReportsTables[] = {
    "CREATE TABLE IF NOT EXISTS Transactions (TransactionID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "AccountNumber TEXT, TxnType TEXT, Modifier TEXT, CardNumber TEXT, Expiry TEXT, Issue TEXT, TxnValue TEXT, "
    "CashBack TEXT, Referance TEXT, Start TEXT, UserID INTEGER DEFAULT '', UserName TEXT DEFAULT '', "
    "TxnResult TEXT, DateTime TEXT, SchemeName TEXT, EFTSeqNum TEXT, AuthCode TEXT, AuthMessage TEXT)",
    "CREATE INDEX IF NOT EXISTS TransactionsCard ON Transactions (CardNumber, TxnValue, Referance)",
    "CREATE TABLE IF NOT EXISTS IRecords (IRecordID INTEGER PRIMARY KEY AUTOINCREMENT, TransactionID INTEGER, "
    "CustomerNumber TEXT, CustomerName TEXT, OrderDate TEXT, CustomerVATNumber TEXT, PostCode TEXT, "
    "CountryCode TEXT, CustomerCode TEXT, InvoiceNETValue TEXT, InvoiceVATAmount TEXT, InvoiceDiscountNET TEXT, "
    "InvoiceDiscountVAT TEXT, InvoiceNETFreight TEXT, FreightVATRate TEXT, FreightVATAmount TEXT, InvoiceGrossAmount TEXT, "
    "InvoiceRecords TEXT, OriginalInvoiceNumber TEXT, CostCentre TEXT)",
    "CREATE INDEX IF NOT EXISTS IRecordsTransaction ON IRecords (TransactionID)",
    "CREATE TABLE IF NOT EXISTS LRecords (IRecordID INTEGER, PartNumber TEXT, PartDescription TEXT, "
    "CommodityCode TEXT, UnitOfMeasure TEXT, Quantity TEXT, NetUnitPrice TEXT, NetLineDiscount TEXT, LineVATRate TEXT, "
    "LineNetValue TEXT, LineVATValue TEXT, LineGross TEXT)",
    "CREATE INDEX IF NOT EXISTS LRecordsInvoice ON LRecords (IRecordID)",
};

// A REGEDIT4 string value: backslashes and quotes escaped.
std::string RegText(const std::string& text) {
    // One pass over the input, so an added backslash is never escaped again: a\b"c becomes
    // a\\b\"c.
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// Keeps a login that already opens with `password`; adds it otherwise.
void EnsureLogin(const std::string& password) {
    // Connecting is the test for whether the login exists with this password. Any VbError counts
    // as "no", and the login is then added with EFTInfo as its catalogue.
    try {
        ado::SimulatedServer::Connect("(local)", std::string(kLibraryUser), password, "EFTInfo");
    } catch (const vb::VbError&) {
        ado::SimulatedServer::AddLogin(std::string(kLibraryUser), password, "EFTInfo");
    }
}

// Goes through the ODBC data source, so the login and the data source's definition must both exist
// before the call.
void CreateTables(const char* dataSource, std::span<const char* const> tables, const std::string& password) {
    odbc::OdbcConnection connection;
    connection.Connect(dataSource, std::string(kLibraryUser), password);
    // Array order matters here: an index statement needs its table.
    for (const char* sql : tables) connection.Execute(sql);
    connection.Disconnect();
}

} // namespace

// The login and both data sources come first because CreateTables connects with them. A second
// call with the same password finds the login and the tables in place and adds no rows.
void SeedLibraryRoot(const std::string& password) {
    EnsureLogin(password);
    ado::SimulatedServer::DefineDataSource("EFTConsole", "(local)", "EFTInfo");
    ado::SimulatedServer::DefineDataSource("EFTReports", "(local)", "EFTReports");
    // The text follows the layout of a .reg file: header, blank line, key in brackets, then
    // "name"="value". Only the password passes through RegText, so the key and the value name must
    // need no escaping.
    registry::ImportRegText("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + std::string(kSettingsKey) + "]\r\n\"" +
                            std::string(kDatabasePasswordValue) + "\"=\"" + RegText(password) + "\"\r\n");
    CreateTables("EFTConsole", kInfoTables, password);
    CreateTables("EFTReports", kReportsTables, password);
}

// The password is joined in unquoted, so it must not contain a semicolon, which ends a value in a
// connection string. The user is fixed to "sa" and has to agree with kLibraryUser, under which
// SeedLibraryRoot creates the login.
std::string OleDbString(const std::string& catalog, const std::string& password) {
    return "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Password=" + password +
           ";Initial Catalog=" + catalog + ";Data Source=(local)";
}

// Every call opens a new connection, which lasts as long as the caller keeps the reference. The
// root must have been seeded with the same password.
vb::Ref<ado::Connection> OpenCatalog(const std::string& catalog, const std::string& password) {
    auto connection = vb::MakeObject<ado::Connection>();
    connection->Open(OleDbString(catalog, password));
    return connection;
}

// The password is stored exactly as given, since User::ValidateUser compares the column directly
// with the text it receives. The schema makes UserName ignore case but not UserPassword, so "ANN"
// finds "Ann" while the password must match in case.
void AddUser(const vb::Ref<ado::Connection>& info, std::int32_t id, const std::string& name,
             const std::string& password) {
    // The id is widened to 64 bits, the integer type the parameter values use.
    info->Run("INSERT INTO Users (UserID, UserName, UserPassword) VALUES (?, ?, ?)", {std::int64_t{id}, name, password},
              nullptr, ado::adCmdText);
}

// Writes two rows under one account number. GetUserAccountList joins the tables on that number, so
// an account with only the first row would be absent from a user's list.
void AddAccount(const vb::Ref<ado::Connection>& info, const AccountRow& row) {
    info->Run("INSERT INTO Accounts (AccountID, AccountName, AccountNumber, AccountTxnTypes, AVS, CV2, Modifiers) "
              "VALUES (?, ?, ?, ?, ?, ?, ?)",
              {std::int64_t{row.id}, row.name, row.number, row.txnTypes, row.avs, row.cv2, row.modifiers}, nullptr,
              ado::adCmdText);
    // The decimal separator, the following characters and the number of decimals are the same for
    // each test account; a test that needs others has to update the row afterwards.
    info->Run("INSERT INTO TesselAccounts (AccountName, AccountNumber, AccountCurrency, PrecedingCharacters, "
              "DecimalSeparator, FollowingCharacters, DecimalPlaces) VALUES (?, ?, ?, ?, '.', '', '2')",
              {row.name, row.number, row.currency, row.preceding}, nullptr, ado::adCmdText);
}

// Both ids are plain values that nothing checks: userId must repeat the id given to AddUser and
// accountId the id of the AccountRow. Linking the same pair twice makes the account appear twice
// in the user's list.
void LinkUserAccount(const vb::Ref<ado::Connection>& info, std::int32_t userId, std::int32_t accountId,
                     const ado::DbValue& userTxnTypes) {
    info->Run("INSERT INTO UserAccounts (UserID, AccountID, UserTxnTypes) VALUES (?, ?, ?)",
              {std::int64_t{userId}, std::int64_t{accountId}, userTxnTypes}, nullptr, ado::adCmdText);
}

// Twelve values for twelve columns, matched by position, so a new column needs its name, its
// placeholder and its value at the same place. The bounds are stored as text, which keeps a
// leading zero such as the one in "04".
void AddRange(const vb::Ref<ado::Connection>& info, const RangeRow& row) {
    info->Run("INSERT INTO IINTable (AccountNumber, IINID, Accept, AllowedTransactionTypes, IssueNumberLength, "
              "AllowedModifiers, PANLength, SchemeName, StartDateType, LowRange, HighRange, SpecialHandeling) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {row.account, std::int64_t{row.id}, row.accept, row.txnTypes, row.issueLength, row.modifiers,
               row.panLength, row.scheme, row.startDateType, row.low, row.high, row.special},
              nullptr, ado::adCmdText);
}

} // namespace vx::sendrix::testing
