// Opening connections against the simulated server, connection strings,
// properties, transactions and the Errors collection.
#include "platform/ado/Connection.h"

#include <chrono>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "platform/ado/AdoErrors.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/SimulatedServer.h"
#include "platform/ado/StatementRecorder.h"
#include "platform/ado/tests/ServerFixture.h"
#include "platform/vb/VbError.h"

namespace vx::ado::testing {
namespace {

// Checks the connection string parser on its own, then drives Connection objects through opening,
// executing, transactions and closing, comparing states, values and error numbers. Most tests take
// their connections from the fixture's Open; those that must look at a connection whose open
// failed build it by hand, and some call SimulatedServer::Connect to test a login alone. A test
// that needs the master catalogue or a login of its own adds it to SimulatedServer before naming
// it. Where two registers matter, two connections share one store, and the lock tests give the
// waiting one a CommandTimeout of 1 so that the expected failure comes soon.
TEST(ConnectionStringTest, ParsesAsOleDbDoes) {
    struct Row {
        const char* id;
        const char* text;
        const char* name;
        // std::nullopt means that the name is absent, as User ID is from "DSN=EFTConsole". It is
        // not the same as a name that is present with nothing after its equals sign.
        std::optional<std::string> value;
    } rows[] = {
        {"plain", "Provider=SQLOLEDB.1;Data Source=s;", "data source", "s"},
        {"blank-before-name", "Provider=SQLOLEDB.1; User ID=u;Initial Catalog=EFTInfo", "User ID", "u"},
        {"trimmed", "  Initial Catalog =  EFTInfo  ;", "initial catalog", "EFTInfo"},
        {"empty-value", "Persist Security Info=;User ID=sa", "Persist Security Info", ""},
        {"quoted", "Password=\"a;b\"\"c\";User ID=sa", "password", "a;b\"c"},
        {"single-quoted", "Password='x y';", "password", "x y"},
        {"unknown-kept", "Connect Timeout=15", "Connect Timeout", "15"},
        {"missing", "DSN=EFTConsole", "User ID", std::nullopt},
        {"last-wins", "DSN=a;DSN=b", "dsn", "b"},
    };
    // The lookup ignores case ("data source" finds "Data Source"). In the quoted row the quotes
    // protect the semicolon and a doubled quote stands for one, so "a;b""c" between quotes comes
    // out as a;b"c.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(ConnectionString::Parse(r.text).Get(r.name), r.value);
    }
    // Text leaves out the names it is given, again ignoring case, and keeps the other pairs in
    // their order. Each pair is closed with a semicolon, so the result ends in one although the
    // input did not.
    EXPECT_EQ(ConnectionString::Parse("User ID=sa;Password=p;Data Source=s").Text({"password"}),
              "User ID=sa;Data Source=s;");
}

// Adds nothing to the fixture; the class gives these tests their suite name.
class ConnectionTest : public ServerTest {};

TEST_F(ConnectionTest, OpensTheStoreAndReportsCatalogueAndSource) {
    SimulatedServer::AddDatabase("VxStore", "host.db");
    auto c = Open("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=SA;Password=Str0ng!pw;"
                  "Initial Catalog=vxstore;Data Source=tillsrv;Connect Timeout=15;");
    EXPECT_EQ(c->State(), adStateOpen);
    // The catalogue was added as VxStore but asked for as vxstore: the property reports the
    // spelling it was added with, not the one in the string.
    EXPECT_EQ(vb::CStr(c->Properties()->Item(vb::Variant("Current Catalog"))->Value()), "VxStore");
    EXPECT_EQ(vb::CStr(c->Properties()->Item(vb::Variant("data source name"))->Value()), "tillsrv");
    // With Persist Security Info=False the password is gone from the string once the connection is
    // open, while the user stays as typed.
    EXPECT_EQ(c->ConnectionString().find("Str0ng"), std::string::npos);
    EXPECT_NE(c->ConnectionString().find("User ID=SA"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(root() / "host.db"));
    auto perms = std::filesystem::status(root() / "host.db").permissions();
    // Masking with perms::all leaves the nine read, write and execute bits, so the file must be
    // readable and writable by its owner and closed to group and others (0600).
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    c->Close();
    EXPECT_EQ(c->State(), adStateClosed);
}

TEST_F(ConnectionTest, PersistSecurityInfoTrueKeepsThePassword) {
    auto c = Open("Provider=SQLOLEDB;Persist Security Info=True;User ID=sa;Password=Str0ng!pw;Data Source=.");
    EXPECT_NE(c->ConnectionString().find("Password=Str0ng!pw"), std::string::npos);
    // No catalogue: the login's default database.
    EXPECT_EQ(vb::CStr(c->Properties()->Item(vb::Variant("Current Catalog"))->Value()), "VxStore");
}

// Rows with two faults fix the order of the checks. "unknown-server-first" has a bad login as
// well, yet expects kErrUnspecified rather than kErrLoginFailed, so the server is looked up before
// the login. The rows that name only a DSN take their user and password from the arguments, as
// their text holds none.
TEST_F(ConnectionTest, FailedOpensRaiseInTheOrderOfTheChecks) {
    struct Row {
        const char* id;
        const char* text;
        const char* user;
        const char* password;
        std::int32_t error;
    } rows[] = {
        {"wrong-password", kStoreString, "", "nope", kErrLoginFailed},
        {"password-case", "Provider=SQLOLEDB;User ID=sa;Password=str0ng!PW;Data Source=(local)", "", "", kErrLoginFailed},
        {"empty-user", "Provider=SQLOLEDB;User ID=;Password=x;Data Source=(local)", "", "", kErrLoginFailed},
        {"unknown-login", "Provider=SQLOLEDB;User ID=bob;Password=Str0ng!pw;Data Source=(local)", "", "", kErrLoginFailed},
        {"unknown-server-first", "Provider=SQLOLEDB;User ID=bob;Password=x;Data Source=ELSEWHERE", "", "", kErrUnspecified},
        {"unknown-catalogue", "Provider=SQLOLEDB;User ID=sa;Password=Str0ng!pw;Initial Catalog=Nope;Data Source=localhost",
         "", "", kErrUnspecified},
        {"other-provider", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb", "", "", kErrProviderNotFound},
        {"provider-bad-version", "Provider=SQLOLEDB.x;Data Source=.", "", "", kErrProviderNotFound},
        {"odbc-provider", "Provider=MSDASQL;DSN=EFTConsole", "sa", kPassword, kErrProviderNotFound},
        {"unknown-dsn", "DSN=Nope", "sa", kPassword, kErrUnspecified},
        {"dsn-wrong-password", "DSN=EFTConsole", "sa", "nope", kErrLoginFailed},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        // Built here rather than through Open, because the object has to outlive the exception for
        // its Errors and State to be read.
        auto c = vb::MakeObject<Connection>();
        try {
            c->Open(r.text, r.user, r.password);
            ADD_FAILURE() << "opened";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), r.error) << e.Description();
            EXPECT_EQ(e.Source(), kProviderSource);
            // An ASSERT, so that Item(0) is not read from a collection without entries.
            ASSERT_EQ(c->Errors()->Count(), 1);
            EXPECT_EQ(c->Errors()->Item(0)->Number(), r.error);
        }
        EXPECT_EQ(c->State(), adStateClosed);
    }
}

// A process derives a login's key once: later opens with the same login
// compare a digest of the password that opened it. A password that is not
// that one is still refused after it, and so is that one once the login was
// given another password.
TEST_F(ConnectionTest, AWrongPasswordIsRefusedAfterTheRightOneOpened) {
    auto opened = Open();
    const std::string right = kPassword;
    // Near misses of the right password: longer by one, shorter by one, other case, written twice.
    // A comparison that stopped at the shorter of two lengths would accept some of them.
    const std::string wrong[] = {"nope", right + "x", right.substr(0, right.size() - 1), "str0ng!PW", "",
                                 right + right};
    // Calls the server directly, without a Connection. A refusal with another error number still
    // returns true but is recorded as a failure.
    auto refused = [](const std::string& password) {
        try {
            SimulatedServer::Connect("(local)", "sa", password, "VxStore");
            return false;
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), kErrLoginFailed) << e.Description();
            return true;
        }
    };
    // The second round repeats the wrong passwords after the right one has opened again, so
    // neither earlier refusals nor a repeated success may change the answer.
    for (int round = 0; round < 2; ++round) {
        for (const auto& password : wrong) EXPECT_TRUE(refused(password)) << "\"" << password << "\" opened";
        EXPECT_EQ(SimulatedServer::Connect("(local)", "sa", right, "VxStore").catalog, "VxStore");
    }
    // AddLogin on a name that exists replaces its password. The old one is tried before the new
    // one has opened, when the old may still be remembered, and again afterwards, when the new one
    // is.
    SimulatedServer::AddLogin("sa", "N3w!pw", "VxStore");
    EXPECT_TRUE(refused(right)) << "the login's old password opened";
    EXPECT_EQ(SimulatedServer::Connect("(local)", "sa", "N3w!pw", "VxStore").catalog, "VxStore");
    EXPECT_TRUE(refused(right)) << "the login's old password opened";
}

TEST_F(ConnectionTest, PasswordsAreNotStoredInTheClear) {
    auto master = Open("Provider=SQLOLEDB;User ID=sa;Password=Str0ng!pw;Data Source=.");
    SimulatedServer::AddDatabase("master", "master.db");
    auto m = Open("Provider=SQLOLEDB;User ID=sa;Password=Str0ng!pw;Initial Catalog=master;Data Source=.");
    auto rs = m->Execute("Select password From logins Where name = 'sa'");
    std::string stored = vb::CStr(rs->Field(vb::Variant(0)));
    EXPECT_EQ(stored.find(kPassword), std::string::npos);
    // rfind with position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u);
}

// The stored key is PBKDF2-HMAC-SHA256 as the crypto library derives it, so
// logins stored before keep opening; the password that made it opens, and
// no other.
TEST_F(ConnectionTest, StoredKeysAreTheStandardKeyDerivation) {
    struct Row {
        const char* id;
        std::string password;
    };
    // The lengths sit around the 64-byte block of SHA-256: HMAC uses a key of up to 64 bytes as it
    // is but hashes a longer one first, so the 100-byte row takes another path. The last row has
    // bytes above 0x7F, which must reach the derivation unconverted.
    const Row rows[] = {
        {"ordinary", "Till#Pass1"},
        {"empty", ""},
        {"one-block", std::string(64, 'k')},
        {"longer-than-a-block", std::string(100, 'q')},
        {"code-page-bytes", "caf\xe9\xa3"},
    };
    SimulatedServer::AddDatabase("master", "master.db");
    auto m = Open("Provider=SQLOLEDB;User ID=sa;Password=Str0ng!pw;Initial Catalog=master;Data Source=.");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const std::string login = std::string("probe-") + row.id;
        SimulatedServer::AddLogin(login, row.password, "VxStore");
        auto rs = m->Execute("Select password From logins Where name = '" + login + "'");
        const std::string stored = vb::CStr(rs->Field(vb::Variant(0)));
        // "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>"
        const auto a = stored.find('$'), b = stored.find('$', a + 1), c = stored.find('$', b + 1);
        ASSERT_NE(c, std::string::npos) << stored;
        const int iterations = std::stoi(stored.substr(a + 1, b - a - 1));
        std::vector<unsigned char> salt;
        // Reads the salt two hex digits at a time, and i + 1 < c keeps both digits before the
        // third '$'. With b = 20 and c = 25, i takes 21 and 23 and gives two bytes.
        for (std::size_t i = b + 1; i + 1 < c; i += 2) {
            salt.push_back(static_cast<unsigned char>(std::stoi(stored.substr(i, 2), nullptr, 16)));
        }
        unsigned char key[32];
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(row.password.data(), static_cast<int>(row.password.size()), salt.data(),
                                    static_cast<int>(salt.size()), iterations, EVP_sha256(), sizeof key, key),
                  1);
        std::string hex;
        // High half first, in lower case, so 0xA3 adds "a3". The stored key must use the same
        // form, since the two are compared as text.
        for (unsigned char k : key) {
            static const char* digits = "0123456789abcdef";
            hex += digits[k >> 4];
            hex += digits[k & 15];
        }
        EXPECT_EQ(stored.substr(c + 1), hex);
        EXPECT_EQ(SimulatedServer::Connect(".", login, row.password, "").catalog, "VxStore");
        try {
            SimulatedServer::Connect(".", login, row.password + "x", "");
            ADD_FAILURE() << "another password opened the login";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), kErrLoginFailed);
        }
    }
}

TEST_F(ConnectionTest, RowWrittenThroughTheCatalogueIsReadThroughTheDsn) {
    auto info = Open("Provider=SQLOLEDB.1;Persist Security Info=False; User ID=sa;Password=Str0ng!pw;"
                     "Initial Catalog=EFTInfo;Data Source=(local)");
    info->Execute("CREATE TABLE mSelvaneData (GUID TEXT)");
    info->Execute("INSERT INTO mSelvaneData VALUES ('{42}')");
    auto dsn = vb::MakeObject<Connection>();
    dsn->Open("DSN=EFTConsole", "sa", kPassword);
    // Opened through a DSN, the connection reports the DSN's own name as its source, but the
    // catalogue that the DSN leads to. That is the catalogue the row was written in, which is why
    // the last check finds it.
    EXPECT_EQ(vb::CStr(dsn->Properties()->Item(vb::Variant("Data Source Name"))->Value()), "EFTConsole");
    EXPECT_EQ(vb::CStr(dsn->Properties()->Item(vb::Variant("Current Catalog"))->Value()), "EFTInfo");
    EXPECT_EQ(vb::CStr(dsn->Execute("SELECT * FROM mSelvaneData;")->Field(vb::Variant("GUID"))), "{42}");
}

TEST_F(ConnectionTest, ExecuteOptionsAndRecordsAffected) {
    auto c = Open();
    c->Execute("CREATE TABLE T (A int, B nvarchar(10))");
    // Starts at -1, a value neither statement reports, so the 1 below shows that Execute wrote the
    // count.
    std::int64_t affected = -1;
    // An INSERT run without adExecuteNoRecords still returns a recordset, though a closed one.
    // With the flag, as in the UPDATE below, the reference is null. That UPDATE matches no row, so
    // its count is 0.
    auto none = c->Execute("INSERT INTO T VALUES (1, 'x')", &affected, adOptionUnspecified);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->State(), adStateClosed);
    EXPECT_EQ(affected, 1);
    EXPECT_FALSE(c->Execute("UPDATE T SET B = 'y' WHERE A = 2", &affected, adCmdText | adExecuteNoRecords));
    EXPECT_EQ(affected, 0);
    try {
        none->EOF();
        ADD_FAILURE() << "closed recordset answered";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), kErrObjectClosed);
    }
}

// The command text is in the till's code page like every value: a literal
// with a pound sign or an accent reads back as written, and compares equal
// to the same text given as a parameter.
TEST_F(ConnectionTest, LiteralsOutsideAsciiInTheCommandTextKeepTheirCharacters) {
    auto c = Open();
    c->Execute("CREATE TABLE T (A int, B nvarchar(20))");
    // The literal is split after \xA3 because a hex escape takes every hex digit that follows, and
    // the 5 would become part of it. The compiler joins the pieces after reading the escapes.
    c->Execute("INSERT INTO T VALUES (1, 'Price \xA3" "5 caf\xE9 \x80')");
    // Having the literal in the WHERE clause tests the comparison as well as the stored value; the
    // field is read only once a row is known to be there.
    auto rs = c->Execute("SELECT B FROM T WHERE B = 'Price \xA3" "5 caf\xE9 \x80'");
    ASSERT_FALSE(rs->EOF());
    EXPECT_EQ(vb::CStr(rs->Field(vb::Variant("B"))), "Price \xA3" "5 caf\xE9 \x80");
}

TEST_F(ConnectionTest, TransactionsUndoRowsAndTables) {
    auto c = Open();
    c->Execute("CREATE TABLE T (A int)");
    EXPECT_EQ(c->BeginTrans(), 1);
    c->Execute("INSERT INTO T VALUES (1)");
    c->Execute("CREATE TABLE U (A int)");
    // Takes back the table U as well as the row. T was created before the transaction, so it stays
    // and is empty.
    c->RollbackTrans();
    EXPECT_EQ(c->Execute("SELECT * FROM T")->RecordCount(), 0);
    EXPECT_EQ(c->Execute("SELECT * FROM sysobjects WHERE name = 'U'")->RecordCount(), 0);
    c->BeginTrans();
    c->Execute("INSERT INTO T VALUES (2)");
    c->CommitTrans();
    // A second connection does the counting, so the row must really have been committed and not
    // just be visible to the connection that wrote it.
    auto other = Open();
    EXPECT_EQ(other->Execute("SELECT * FROM T")->RecordCount(), 1);
    try {
        c->CommitTrans();
        ADD_FAILURE() << "commit without a transaction";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), kErrUnspecified);
    }
}

// A level inside a transaction takes back or keeps only its own rows, level
// after level and time after time in one connection, as a till's postings do.
TEST_F(ConnectionTest, InnerLevelsTakeBackOrKeepTheirOwnRowsEveryTime) {
    auto c = Open();
    c->Execute("CREATE TABLE T (A int)");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        c->Execute("DELETE FROM T");
        EXPECT_EQ(c->BeginTrans(), 1);
        c->Execute("INSERT INTO T VALUES (1)");
        EXPECT_EQ(c->BeginTrans(), 2);
        c->Execute("INSERT INTO T VALUES (2)");
        EXPECT_EQ(c->BeginTrans(), 3);
        c->Execute("INSERT INTO T VALUES (3)");
        c->RollbackTrans();  // 3
        c->CommitTrans();    // 2
        // The level number falls as levels close: with 3 rolled back and 2 committed only the
        // outer one is open, so the next is 2 again.
        EXPECT_EQ(c->BeginTrans(), 2);
        c->Execute("INSERT INTO T VALUES (4)");
        c->RollbackTrans();  // 4
        c->CommitTrans();
        auto other = Open();
        // Rows 1 and 2 survive, and 1 + 2 = 3. The values tell the faults apart: a kept 3 would
        // give 6, a kept 4 would give 7 and a lost 2 would give 1.
        EXPECT_EQ(vb::CLng(other->Execute("SELECT SUM(A) AS S FROM T")->Field(vb::Variant("S"))), 3);
    }
}
TEST_F(ConnectionTest, LateBoundOpenAndExecute) {
    vb::Ref<Connection> c = vb::MakeObject<Connection>();
    vb::CallByName(vb::ObjectRef(c), "CursorLocation", vb::InvokeKind::PropertyPut, {vb::Variant(3)});
    vb::CallByName(vb::ObjectRef(c), "Open", vb::InvokeKind::Method,
                   {vb::Variant(kStoreString), vb::Variant(""), vb::Variant(""), vb::Variant(-1)});
    vb::CallByName(vb::ObjectRef(c), "Execute", vb::InvokeKind::Method, {vb::Variant("CREATE TABLE T (A int)")});
    vb::Variant affected;
    // The second argument refers to the variable affected, so Execute can write the row count back
    // to the caller although it is called by name.
    std::vector<vb::Variant> args = {vb::Variant("INSERT INTO T VALUES (5)"), vb::Variant::ByRef(affected),
                                     vb::Variant(128)};
    vb::CallByName(vb::ObjectRef(c), "Execute", vb::InvokeKind::Method, std::span<vb::Variant>(args));
    EXPECT_EQ(vb::CLng(affected), 1);
    // The property name goes along as an argument, so this returns the single property object,
    // whose Value the next call asks for.
    vb::Variant cat = vb::CallByName(vb::ObjectRef(c), "Properties", vb::InvokeKind::PropertyGet,
                                     {vb::Variant("Current Catalog")});
    EXPECT_EQ(vb::CStr(vb::CallByName(cat, "Value", vb::InvokeKind::PropertyGet)), "VxStore");
}

} // namespace
} // namespace vx::ado::testing

namespace vx::ado::testing {
namespace {

// The key of the row an insert made comes from the connection, so a row that
// another till adds at the same moment does not take its place.
TEST_F(ConnectionTest, LastInsertedIdentityIsTheRowOfThisConnectionsInsert) {
    auto till1 = Open();
    auto till2 = Open();
    EXPECT_EQ(till1->LastInsertedIdentity(), 0);
    till1->Execute("CREATE TABLE Log (LogID INT IDENTITY(1,1) PRIMARY KEY, Card VARCHAR(20))");
    // Both tills insert the same card, so a lookup by value could not tell their rows apart; the
    // identity can.
    const auto insert = [](const vb::Ref<Connection>& c, const char* card) {
        c->Run("INSERT INTO Log (Card) VALUES (?)", {std::string(card)}, nullptr, adCmdText | adExecuteNoRecords);
    };
    insert(till1, "4111");
    insert(till2, "4111");
    // The table numbers rows across connections, so till2's insert took 2. till1 still answers 1,
    // and its next insert gets 3.
    EXPECT_EQ(till1->LastInsertedIdentity(), 1);
    EXPECT_EQ(till2->LastInsertedIdentity(), 2);
    insert(till1, "4111");
    EXPECT_EQ(till1->LastInsertedIdentity(), 3);
    till1->Close();
    EXPECT_THROW(till1->LastInsertedIdentity(), vb::VbError);
}


// Two connections of one store, as two registers hold it: a write waits
// for the other's transaction (the engine's busy wait) for CommandTimeout,
// then fails as a time-out.
TEST_F(ConnectionTest, AWriteWaitsForTheOtherConnectionWithinTheCommandTimeout) {
    SimulatedServer::AddDatabase("VxStore", "host.db");
    auto till1 = Open();
    auto till2 = Open();
    Run(till1, "CREATE TABLE Counter (ID int NOT NULL PRIMARY KEY, Value int NOT NULL DEFAULT (0))");
    Run(till1, "INSERT INTO Counter (ID, Value) VALUES (1, 0)");
    EXPECT_EQ(till2->CommandTimeout(), 30);
    till2->SetCommandTimeout(1);
    till1->BeginTrans();
    Run(till1, "UPDATE Counter SET Value = Value + 1 WHERE ID = 1");
    const auto started = std::chrono::steady_clock::now();
    try {
        // Beginning the transaction is already what waits: till2 has not tried to write anything
        // yet.
        till2->BeginTrans();
        ADD_FAILURE() << "the second till took the store that the first holds";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), kErrUnspecified);
        EXPECT_NE(e.Description().find("Timeout expired"), std::string::npos) << e.Description();
    }
    // It waited, and no longer than its bound (the default would be 30 s).
    const auto waited = std::chrono::steady_clock::now() - started;
    // The lower bound is a little under the one-second timeout, to allow for timer differences.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(15));
    // A write outside a transaction meets the same wait and fails too while till1 holds the store.
    EXPECT_THROW(Run(till2, "UPDATE Counter SET Value = Value + 10 WHERE ID = 1"), vb::VbError);
    till1->CommitTrans();
    Run(till2, "UPDATE Counter SET Value = Value + 10 WHERE ID = 1");
    // 0 + 1 + 10 = 11: till2's timed-out update left nothing behind, or the value would be 21.
    EXPECT_EQ(Rows(Run(till1, "SELECT Value FROM Counter")), (std::vector<std::vector<std::string>>{{"11"}}));
}


// Two registers of one store run the same guarded insert (the first row of
// a register, a first settings row) and the other's comes between this
// one's test and its body. The test and the body are one write: the other
// register waits for it (here past its bound of one second), and when it
// tries again it finds the row. Had the test been read on its own, both
// would have found no row and both inserted.
TEST_F(ConnectionTest, TwoConnectionsRacingOneGuardedInsertAddTheRowOnce) {
    SimulatedServer::AddDatabase("VxStore", "host.db");
    struct Row {
        const char* id;
        const char* table;
        std::string text;
        // One value for each marker in order: in the second row the first goes to the test and the
        // second to the inserted row.
        std::vector<vb::Variant> values;
    };
    const std::vector<Row> rows = {
        {"plain text", "Config",
         "IF NOT EXISTS (SELECT RegisterID FROM Config where RegisterID = 2) insert into Config values(2,0)", {}},
        {"markers", "Options",
         "IF NOT EXISTS (SELECT * FROM Options WHERE RegisterID = ?) INSERT INTO Options (RegisterID, MOTS) "
         "VALUES (?, 0)",
         {vb::Variant(2), vb::Variant(2)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        auto till1 = Open();
        auto till2 = Open();
        Run(till1, std::string("CREATE TABLE ") + row.table + " (RegisterID int NOT NULL, MOTS int NOT NULL DEFAULT (0))");
        // till2 makes its attempt while till1 is held before its INSERT, so the wait ends by this
        // bound and not by till1's commit.
        till2->SetCommandTimeout(1);
        bool interleaved = false;
        // Tells three outcomes apart: never tried, "done", or the text of the error.
        std::string othersAttempt = "not made";
        {
            // The inner block ends the hook's life before till2 repeats the statement below, so
            // the repeat runs without it.
            StepHook hook(BeforeFirst({"INSERT"},
                                      [&] {
                                          // Caught here, because till2's error would otherwise
                                          // travel out through till1's statement.
                                          try {
                                              Run(till2, row.text, row.values);
                                              othersAttempt = "done";
                                          } catch (const vb::VbError& e) {
                                              othersAttempt = e.Description();
                                          }
                                      },
                                      interleaved));
            Run(till1, row.text, row.values);
        }
        // Without this the checks below could pass or fail on a run where the two statements never
        // overlapped.
        ASSERT_TRUE(interleaved);
        EXPECT_NE(othersAttempt.find("Timeout expired"), std::string::npos) << othersAttempt;
        Run(till2, row.text, row.values);
        // Counted after both registers have run the statement to its end; two rows would mean that
        // each found none.
        EXPECT_EQ(Rows(Run(till1, std::string("SELECT COUNT(*) FROM ") + row.table + " WHERE RegisterID = 2")),
                  (std::vector<std::vector<std::string>>{{"1"}}));
    }
}

} // namespace
} // namespace vx::ado::testing
