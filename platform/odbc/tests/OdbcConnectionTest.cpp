// The library's data sources: connecting through the registry and
// master.db, parameterised statements, static results, and the same file
// reached through the add-in's "Initial Catalog=EFTInfo".
#include "platform/odbc/OdbcConnection.h"

#include <gtest/gtest.h>

#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/SimulatedServer.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/vb/VbError.h"

namespace vx::odbc {
namespace {

// Checks the ODBC connection end to end against real SQLite files in a throwaway system root.
// Before each test the fixture seeds the root: login and data sources first, then the tables of
// both catalogues, created through the connection class itself. The tests then write with bound
// text parameters and read back through static results, and two of them read the same rows again
// through the ADO wrapper to show that both routes reach one file. State lives in the files of the
// open root, so tests share nothing unless they switch roots themselves.
constexpr const char* kPassword = "Db!pass1";

// The data sources of a root and the fixture schemas of eftinfo.db and
// eftreports.db (built-in collations only; names and account numbers
// ignore case, passwords compare exactly).
void SeedRoot() {
    // The login and data sources must exist before the first Connect, which checks the login and
    // resolves the name before it opens a file.
    ado::SimulatedServer::AddLogin("sa", kPassword, "EFTInfo");
    ado::SimulatedServer::DefineDataSource("EFTConsole", "(local)", "EFTInfo");
    ado::SimulatedServer::DefineDataSource("EFTReports", "(local)", "EFTReports");
    OdbcConnection info;
    info.Connect("DSN=EFTConsole", "sa", kPassword);
    // NOCASE on a column makes its comparisons ignore case. UserPassword has no collation, so it
    // compares byte for byte; the login queries further down depend on that difference.
    for (const char* sql : {
             "CREATE TABLE Users (UserID INTEGER, UserName TEXT COLLATE NOCASE, UserPassword TEXT)",
             "CREATE TABLE UserAccounts (UserID INTEGER, AccountID INTEGER, UserTxnTypes TEXT)",
             "CREATE TABLE Accounts (AccountID INTEGER, AccountName TEXT COLLATE NOCASE, AccountNumber TEXT COLLATE "
             "NOCASE, AccountTxnTypes TEXT, AVS INTEGER, CV2 INTEGER, Modifiers TEXT)",
             "CREATE TABLE TesselAccounts (AccountName TEXT COLLATE NOCASE, AccountNumber TEXT COLLATE NOCASE, "
             "AccountCurrency TEXT, PrecedingCharacters TEXT, DecimalSeparator TEXT, FollowingCharacters TEXT, "
             "DecimalPlaces TEXT)",
             "CREATE TABLE IINTable (AccountNumber TEXT COLLATE NOCASE, IINID INTEGER, Accept INTEGER, "
             "AllowedTransactionTypes TEXT, IssueNumberLength INTEGER, AllowedModifiers TEXT, PANLength TEXT, "
             "SchemeName TEXT, StartDateType INTEGER, LowRange TEXT, HighRange TEXT, SpecialHandeling TEXT)",
             "CREATE TABLE mSelvaneData (GUID TEXT)",
         })
        info.Execute(sql);
    // Connects by the bare name, where the first connection used the "DSN=" prefix, so each
    // seeding exercises both accepted forms.
    OdbcConnection reports;
    reports.Connect("EFTReports", "sa", kPassword);
    // TransactionID is assigned by SQLite when an insert omits it. UserID and UserName default to
    // empty text, so a row that omits them reads back as "" and not as NULL.
    reports.Execute("CREATE TABLE Transactions (TransactionID INTEGER PRIMARY KEY AUTOINCREMENT, AccountNumber TEXT, "
                    "TxnType TEXT, Modifier TEXT, CardNumber TEXT, Expiry TEXT, Issue TEXT, TxnValue TEXT, CashBack "
                    "TEXT, Referance TEXT, Start TEXT, UserID INTEGER DEFAULT '', UserName TEXT DEFAULT '', TxnResult "
                    "TEXT, DateTime TEXT, SchemeName TEXT, EFTSeqNum TEXT, AuthCode TEXT, AuthMessage TEXT)");
}

// Makes NULL visible as "<null>", so that a comparison can tell it from empty text.
std::string Text(const OdbcValue& v) { return v ? *v : "<null>"; }

class OdbcConnectionTest : public files::testing::FreshRootTest {
protected:
    void SetUp() override {
        // The base class must prepare the fresh root first, because SeedRoot writes into whichever
        // root is open.
        FreshRootTest::SetUp();
        SeedRoot();
    }
};

TEST_F(OdbcConnectionTest, ConnectsToTheDataSourceAndRefusesBadLogins) {
    OdbcConnection c;
    c.Connect("DSN=EFTConsole", "sa", kPassword);
    EXPECT_TRUE(c.IsConnected());
    EXPECT_EQ(c.DatabaseFile(), root() / "eftinfo.db");
    // Each row spoils one thing only: the password with a good name, or the name with a good
    // password. `says` is a fragment the error description must contain.
    struct Row {
        const char* id;
        const char* dsn;
        const char* password;
        const char* says;
    } rows[] = {
        {"wrong-password", "DSN=EFTConsole", "nope", "Login failed"},
        {"unknown-dsn", "DSN=Nope", kPassword, "Nope"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        OdbcConnection bad;
        try {
            bad.Connect(r.dsn, "sa", r.password);
            // Reached only when Connect did not raise, which is the failure being looked for.
            ADD_FAILURE() << "connected";
        } catch (const vb::VbError& e) {
            EXPECT_NE(e.Description().find(r.says), std::string::npos) << e.Description();
        }
        // A refused Connect must leave nothing half open: the object reports itself unconnected
        // and a later statement raises.
        EXPECT_FALSE(bad.IsConnected());
        EXPECT_THROW(bad.Execute("DELETE FROM TesselAccounts"), vb::VbError);
    }
}

TEST_F(OdbcConnectionTest, TwoRootsResolveTheSameNameToTheirOwnFiles) {
    OdbcConnection first;
    first.Connect("DSN=EFTConsole", "sa", kPassword);
    // Marks the first root's file with one row, so the two files can be told apart by their
    // counts.
    first.Execute("INSERT INTO mSelvaneData VALUES (?)", {std::string("root-1")});
    auto other = files::testing::MakeTempFolder();
    // From here names resolve in the other root. It has no login, data sources or tables until
    // SeedRoot runs again.
    files::SystemRoot::Open(other);
    SeedRoot();
    OdbcConnection second;
    second.Connect("DSN=EFTConsole", "sa", kPassword);
    EXPECT_EQ(second.DatabaseFile(), other / "eftinfo.db");
    EXPECT_EQ(second.Open("SELECT * FROM mSelvaneData;").RecordCount(), 0);
    // The first connection still sees its one row although another root is now open: the file is
    // resolved at Connect and not at each statement.
    EXPECT_EQ(first.Open("SELECT * FROM mSelvaneData;").RecordCount(), 1);
    // The order matters: the file is closed, the test's own root is opened again for the fixture,
    // and only then is the folder deleted.
    second.Disconnect();
    files::SystemRoot::Open(root());
    std::filesystem::remove_all(other);
}

TEST_F(OdbcConnectionTest, AccountRefreshKeepsThePoundSignOnBothRoutes) {
    OdbcConnection c;
    c.Connect("DSN=EFTConsole", "sa", kPassword);
    // A stale row that the refresh must remove; if the DELETE failed, the count below would be 2.
    c.Execute("INSERT INTO TesselAccounts VALUES ('old','000','x','','','','2')");
    // Splits into nine fields, 0 to 8: "Account", "1", the name, "001", the currency, the pound
    // sign as the single Windows-1252 byte A3, ".", an empty field and "2".
    std::string data = "Account;1;DLL In Test Mode;001;Pounds Sterling;\xA3;.;;2\r\n";
    c.Execute("DELETE FROM TesselAccounts");
    size_t start = 0;
    // Takes one line per CR LF pair and steps over both characters; text after the last pair would
    // be ignored.
    for (size_t end; (end = data.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::vector<OdbcValue> fields;
        std::string line = data.substr(start, end - start);
        std::vector<std::string> parts;
        // The last field has no semicolon after it, so it is pushed before the loop breaks. Two
        // semicolons in a row give an empty part, which keeps the later positions right.
        for (size_t p = 0, q; ; p = q + 1) {
            q = line.find(';', p);
            parts.push_back(line.substr(p, q == std::string::npos ? std::string::npos : q - p));
            if (q == std::string::npos) break;
        }
        // Fields 2 to 8 are the seven columns of TesselAccounts in table order; the first two
        // parts are not stored. The line must have at least nine parts for these indexes to be
        // valid.
        for (int f = 2; f <= 8; ++f) fields.push_back(parts[static_cast<size_t>(f)]);
        c.Execute("INSERT INTO TesselAccounts VALUES (?,?,?,?,?,?,?)", fields);
    }
    auto rs = c.Open("SELECT * FROM TesselAccounts");
    ASSERT_EQ(rs.RecordCount(), 1);
    // The byte A3 is stored as the two UTF-8 bytes C2 A3 and must come back as one byte.
    EXPECT_EQ(Text(rs.Field("PrecedingCharacters")), "\xA3");
    // The lower-case name shows that column lookup ignores case.
    EXPECT_EQ(Text(rs.Field("accountname")), "DLL In Test Mode");
    // Empty text was bound as a value, so it must not return as "<null>".
    EXPECT_EQ(Text(rs.Field("FollowingCharacters")), "");
    auto ado = vb::MakeObject<ado::Connection>();
    ado->Open("Provider=SQLOLEDB.1;Persist Security Info=False; User ID=sa;Password=Db!pass1;Initial Catalog=EFTInfo;"
              "Data Source=(local)");
    auto viaAdo = ado->Execute("SELECT * FROM TesselAccounts WHERE AccountNumber = '001'");
    EXPECT_EQ(vb::CStr(viaAdo->Field(vb::Variant("PrecedingCharacters"))), "\xA3");
}

TEST_F(OdbcConnectionTest, StaticResultsKnowTheirCountAndNulls) {
    OdbcConnection c;
    c.Connect("DSN=EFTConsole", "sa", kPassword);
    // Inserts IINID 3, 2, 1 in that order, with Accept NULL for i = 2, which is IINID 2. Sorting
    // by IINID therefore gives 1:-1, 2:<null>, 3:-1. The numbers are bound as text and converted
    // by the INTEGER columns.
    for (int i = 1; i <= 3; ++i)
        c.Execute("INSERT INTO IINTable (AccountNumber, IINID, Accept, LowRange, HighRange) VALUES (?, ?, ?, '4', '4')",
                  {std::string("001"), std::to_string(4 - i), i == 2 ? OdbcValue() : OdbcValue("-1")});
    auto rs = c.Open("SELECT * FROM IINTable WHERE AccountNumber = ? ORDER BY IINID", {std::string("001")});
    EXPECT_EQ(rs.RecordCount(), 3);
    std::vector<std::string> seen;
    for (; !rs.EOF(); rs.MoveNext()) seen.push_back(Text(rs.Field("IINID")) + ":" + Text(rs.Field("Accept")));
    EXPECT_EQ(seen, (std::vector<std::string>{"1:-1", "2:<null>", "3:-1"}));
    // The loop left the result at EOF, where a further move raises.
    EXPECT_THROW(rs.MoveNext(), vb::VbError);
    EXPECT_EQ(c.Open("SELECT * FROM IINTable WHERE AccountNumber = ?", {std::string("999")}).RecordCount(), 0);
    // A statement without rows still gives a result, with count 0. No row has IINID 9, so the
    // three rows remain for the next query.
    EXPECT_EQ(c.Open("DELETE FROM IINTable WHERE IINID = 9").RecordCount(), 0);
    auto again = c.Open("SELECT * FROM IINTable ORDER BY IINID");
    // Moves from IINID 1 to IINID 2, the row whose Accept is NULL.
    again.MoveNext();
    EXPECT_TRUE(again.IsNull("Accept"));
    EXPECT_THROW(again.Field("Nope"), vb::VbError);
}

TEST_F(OdbcConnectionTest, TransactionLogKeysRowsAndUpdatesOnlyItsOwn) {
    OdbcConnection c;
    c.Connect("DSN=EFTReports", "sa", kPassword);
    const char* insert = "INSERT INTO Transactions (AccountNumber, TxnType, Modifier, CardNumber, Expiry, Issue, "
                         "TxnValue, CashBack, Referance, Start) VALUES (?,?,?,?,?,?,?,?,?,?)";
    const char* key = "SELECT MAX(TransactionID) AS TxnID FROM Transactions WHERE CardNumber = ? AND TxnValue = ? "
                      "AND Referance = ?";
    // Inserts a request and finds its key by looking up the highest TransactionID with the same
    // card, value and reference. MAX over no matching rows would give NULL, so dereferencing the
    // field relies on the insert just made.
    auto request = [&](const std::string& ref) {
        c.Execute(insert, {std::string("001"), std::string("01"), std::string("0000"), std::string("4111"),
                           std::string("1226"), std::string(""), std::string("12.5"), std::string("0"), ref,
                           std::string("")});
        return std::stol(*c.Open(key, {std::string("4111"), std::string("12.5"), ref}).Field("TxnID"));
    };
    long first = request("R1");
    auto row = c.Open("SELECT UserID, UserName, TxnValue FROM Transactions WHERE TransactionID = ?",
                      {std::to_string(first)});
    // The insert omits UserID, so the default applies. SQLite keeps empty text as it is even in an
    // INTEGER column, since it cannot be converted to a number.
    EXPECT_EQ(Text(row.Field("UserID")), "");
    EXPECT_EQ(Text(row.Field("UserName")), "");
    EXPECT_EQ(Text(row.Field("TxnValue")), "12.5");
    long second = request("R2");
    EXPECT_EQ(second, first + 1);
    // Ten values are set and the eleventh parameter picks the row, so the parameter order must
    // follow the markers through to the WHERE clause.
    c.Execute("UPDATE Transactions SET TxnResult = ?, CardNumber = ?, Start = ?, Expiry = ?, Issue = ?, DateTime = ?, "
              "SchemeName = ?, EFTSeqNum = ?, AuthCode = ?, AuthMessage = ? WHERE TransactionID = ?",
              {std::string("0"), std::string("4111********1111"), std::string(""), std::string("1226"),
               std::string(""), std::string("010524"), std::string("VISA"), std::string("1"), std::string("A1"),
               std::string("AUTH CODE:A1"), std::to_string(second)});
    auto results = c.Open("SELECT TransactionID, TxnResult FROM Transactions ORDER BY TransactionID");
    // The first row is the R1 request, still NULL because the update named only the second key.
    EXPECT_TRUE(results.IsNull("TxnResult"));
    results.MoveNext();
    EXPECT_EQ(Text(results.Field("TxnResult")), "0");
}

TEST_F(OdbcConnectionTest, NestedParenthesesJoinGivesEachAccountsNumber) {
    OdbcConnection c;
    c.Connect("DSN=EFTConsole", "sa", kPassword);
    // User 7 holds accounts 1 and 2, and each account has a TesselAccounts row with the same
    // number.
    for (const char* sql :
         {"INSERT INTO Users VALUES (7, 'Ann', 'Secret')", "INSERT INTO UserAccounts VALUES (7, 1, 'S')",
          "INSERT INTO UserAccounts VALUES (7, 2, 'S')", "INSERT INTO Accounts VALUES (1, 'Main', '001', 'S', 0, 0, '')",
          "INSERT INTO Accounts VALUES (2, 'Other', '002', 'S', 0, 0, '')",
          "INSERT INTO TesselAccounts VALUES ('Main', '001', 'GBP', '', '.', '', '2')",
          "INSERT INTO TesselAccounts VALUES ('Other', '002', 'GBP', '', '.', '', '2')"})
        c.Execute(sql);
    // The inner join gives two rows for user 7. Pairing them with both TesselAccounts rows makes
    // four, and the equal account numbers in the WHERE clause bring that back to two.
    std::string join = "SELECT UserAccounts.UserID, UserAccounts.AccountID, Accounts.AccountName, "
                       "Accounts.AccountNumber, TesselAccounts.AccountNumber FROM TesselAccounts, Accounts INNER JOIN "
                       "UserAccounts ON Accounts.AccountID = UserAccounts.AccountID WHERE (((UserAccounts.UserID)=7) "
                       "AND ((Accounts.AccountNumber)=[TesselAccounts].[AccountNumber]));";
    auto rs = c.Open(join);
    ASSERT_EQ(rs.RecordCount(), 2);
    std::vector<std::string> numbers;
    // The result has two columns called AccountNumber and Field takes the first, the one from
    // Accounts; the WHERE clause makes both equal.
    for (; !rs.EOF(); rs.MoveNext()) numbers.push_back(Text(rs.Field("AccountNumber")));
    EXPECT_EQ(numbers, (std::vector<std::string>{"001", "002"}));
    // Names ignore case, the password does not.
    const char* login = "SELECT * FROM Users WHERE UserName = ? AND UserPassword = ?";
    EXPECT_EQ(c.Open(login, {std::string("ANN"), std::string("Secret")}).RecordCount(), 1);
    EXPECT_EQ(c.Open(login, {std::string("Ann"), std::string("secret")}).RecordCount(), 0);
    // The add-in's wrapper runs the same statements through the translator.
    auto ado = vb::MakeObject<ado::Connection>();
    ado->Open("Provider=SQLOLEDB.1;Persist Security Info=False; User ID=sa;Password=Db!pass1;Initial Catalog=EFTInfo;"
              "Data Source=(local)");
    auto viaAdo = ado->Execute(join);
    EXPECT_EQ(viaAdo->RecordCount(), 2);
    viaAdo->MoveLast();
    EXPECT_EQ(vb::CStr(viaAdo->Field(vb::Variant("AccountNumber"))), "002");
    // UserID needs no qualifier because only UserAccounts has it, while AccountID is in both
    // tables and must be qualified.
    EXPECT_EQ(ado->Execute("SELECT * FROM UserAccounts, Accounts WHERE UserID = 7 AND Accounts.AccountID = "
                           "UserAccounts.AccountID;")
                  ->RecordCount(),
              2);
}

} // namespace
} // namespace vx::odbc
