// The server engine's own behaviour: its logins, the open's time-out, its
// lost connection and time-out, a failing statement inside a transaction,
// the catalogue schema and SQL Server's comparison of text, through
// Connection as the system opens it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ado/AdoErrors.h"
#include "platform/ado/SimulatedServer.h"
#include "platform/ado/tests/ServerFixture.h"
#include "platform/vb/VbError.h"

namespace vx::ado::testing {
namespace {

std::string ErrorOf(const std::function<void()>& f, std::int32_t* number = nullptr) {
    try {
        f();
    } catch (const vb::VbError& e) {
        if (number) *number = e.Number();
        return e.Description();
    }
    return "";
}

class PgSessionTest : public ServerTest {
protected:
    bool OnServer() const override { return true; }
};

TEST_F(PgSessionTest, OpensAreCheckedByTheServer) {
    Pg()->AddRole("clerk", "Cl3rk!pw");
    const auto text = [](const std::string& user, const std::string& password, const std::string& source) {
        return "Provider=SQLOLEDB.1;User ID=" + user + ";Password=" + password +
               ";Initial Catalog=VxStore;Data Source=" + source + ";";
    };
    // A Data Source whose server does not answer: no server in the folder.
    const auto empty = files::testing::MakeTempFolder("vxpg-none-");
    SimulatedServer::AddPostgresServer("GONE", {empty.string(), 5432});
    struct Case {
        const char* id;
        std::string text;
        std::int32_t number;  // 0: opens
    } cases[] = {
        {"the store's login", text("sa", kPassword, "TILLSRV"), 0},
        {"the login ignores case", text("SA", kPassword, "tillsrv"), 0},
        {"a wrong password", text("sa", "wrong", "TILLSRV"), kErrLoginFailed},
        {"an empty password", text("sa", "", "TILLSRV"), kErrLoginFailed},
        {"a role the server lacks", text("nobody_here", kPassword, "TILLSRV"), kErrLoginFailed},
        {"another role's password", text("clerk", kPassword, "TILLSRV"), kErrLoginFailed},
        {"the other role with its own", text("clerk", "Cl3rk!pw", "TILLSRV"), 0},
        {"a catalogue the server lacks",
         "Provider=SQLOLEDB;User ID=sa;Password=" + std::string(kPassword) + ";Initial Catalog=Other;Data Source=TILLSRV",
         kErrUnspecified},
        {"a server that does not answer", text("sa", kPassword, "GONE"), kErrUnspecified},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        std::int32_t number = 0;
        const std::string error = ErrorOf([&] { Open(c.text); }, &number);
        EXPECT_EQ(number, c.number) << error;
    }
    std::filesystem::remove_all(empty);
    // A database without the catalogue schema: its owner's first connection
    // makes it; a role that may not create in the database cannot, and is
    // told so.
    Pg()->Admin("CREATE DATABASE fresh OWNER clerk TEMPLATE template0");
    Pg()->Admin("CREATE DATABASE bare OWNER vx_admin TEMPLATE template0");
    Pg()->Admin("REVOKE CREATE ON DATABASE bare FROM PUBLIC");
    const auto open = [&](const char* catalogue) {
        return Open(std::string("Provider=SQLOLEDB;User ID=clerk;Password=Cl3rk!pw;Initial Catalog=") + catalogue +
                    ";Data Source=TILLSRV");
    };
    auto fresh = open("Fresh");
    fresh->Execute("CREATE TABLE [Note] ([Text] nvarchar(10))");
    EXPECT_EQ(Rows(Run(fresh, "SELECT COUNT(*) FROM sysobjects WHERE name = 'NOTE'")),
              (std::vector<std::vector<std::string>>{{"1"}}));
    std::int32_t number = 0;
    const std::string error = ErrorOf([&] { open("Bare"); }, &number);
    EXPECT_EQ(number, kErrUnspecified);
    EXPECT_NE(error.find("vx_server"), std::string::npos) << error;
    // The till keeps no password of the server's.
    std::ifstream master(SimulatedServer::MasterFile(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(master)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("Cl3rk"), std::string::npos);
    EXPECT_EQ(bytes.find(kPassword), std::string::npos);
}

// A port of the loopback address where a server seems to be but does not
// answer: kSilent takes each connection and never writes a byte; kDropping
// takes none, its queue full, so that the client's connection requests are
// dropped as an address that drops packets drops them.
class DeadServer {
public:
    enum Kind { kSilent, kDropping };

    explicit DeadServer(Kind kind) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size), 0);
        port_ = ntohs(address.sin_port);
        if (kind == kSilent) {
            EXPECT_EQ(::listen(listener_, 16), 0);
            acceptor_ = std::thread([this] {
                for (;;) {
                    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                    if (fd < 0) return;
                    std::lock_guard lock(mutex_);
                    taken_.push_back(fd);
                    changed_.notify_all();
                }
            });
        } else {
            // A backlog of 0 holds one connection that nobody takes; the
            // one made here fills it.
            EXPECT_EQ(::listen(listener_, 0), 0);
            filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            EXPECT_EQ(::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        }
    }
    ~DeadServer() {
        Close();
        if (filler_ >= 0) ::close(filler_);
    }

    int Port() const { return port_; }

    // Waits until `count` connections were taken (a minute at most).
    bool WaitTaken(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return taken_.size() >= count; });
    }

    // Closes the port and every connection it took.
    void Close() {
        if (listener_ >= 0) {
            ::shutdown(listener_, SHUT_RDWR);
            ::close(listener_);
            listener_ = -1;
        }
        if (acceptor_.joinable()) acceptor_.join();
        std::lock_guard lock(mutex_);
        for (int fd : taken_) ::close(fd);
        taken_.clear();
    }

private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> taken_;
};

// The open's time-out needs no server of the tests: the server is a dead
// port.
class PgConnectTimeoutTest : public ServerTest {
protected:
    bool OnServer() const override { return false; }

    static std::string Text(const std::string& source, const std::string& timeout) {
        return "Provider=SQLOLEDB.1;User ID=sa;Password=" + std::string(kPassword) +
               ";Initial Catalog=VxStore;Data Source=" + source + ";" + timeout;
    }
    // Opens `text` with ConnectionTimeout `property`; the error's number and
    // description ("" when it opened).
    std::string OpenError(const std::string& text, std::int32_t property, std::int32_t* number) {
        auto c = vb::MakeObject<Connection>();
        c->SetConnectionTimeout(property);
        return ErrorOf([&] { c->Open(text, "", "", -1); }, number);
    }
};

// A server that takes the connection and never answers, or whose address
// drops it, fails the open as a server not found once the Connect Timeout of
// the string (else the connection's ConnectionTimeout) has passed, as the
// add-in's "Failed to Connect to DataBase" expects; an open without a bound
// (Connect Timeout=0) is still waiting then, and fails too once the server
// closes the connection.
TEST_F(PgConnectTimeoutTest, AServerThatDoesNotAnswerFailsTheOpenOnceItsTimeoutPassed) {
    DeadServer silent(DeadServer::kSilent);
    SimulatedServer::AddPostgresServer("SILENT", {"127.0.0.1", silent.Port()});
    std::atomic<bool> unboundedEnded{false};
    std::int32_t unboundedNumber = 0;
    std::string unboundedError;
    std::thread unbounded([&] {
        unboundedError = OpenError(Text("SILENT", "Connect Timeout=0;"), 2, &unboundedNumber);
        unboundedEnded = true;
    });
    ASSERT_TRUE(silent.WaitTaken(1)) << "the open without a bound never reached the server";

    DeadServer dropping(DeadServer::kDropping);
    SimulatedServer::AddPostgresServer("DROPPING", {"127.0.0.1", dropping.Port()});
    struct Case {
        const char* id;
        const char* source;
        std::string timeout;     // the string's pair
        std::int32_t property;   // the connection's ConnectionTimeout
    } cases[] = {
        // A pair the open did not read would leave it without a bound.
        {"the string's Connect Timeout", "SILENT", "Connect Timeout=2;", 0},
        {"its other name", "SILENT", "Connection Timeout=2;", 0},
        {"ConnectionTimeout without the pair", "SILENT", "", 2},
        {"a pair that is no number leaves the property", "SILENT", "Connect Timeout=soon;", 2},
        {"an address that drops the connection", "DROPPING", "Connect Timeout=2;", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        std::int32_t number = 0;
        std::string error;
        auto open = std::async(std::launch::async, [&] { error = OpenError(Text(c.source, c.timeout), c.property, &number); });
        if (open.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
            ADD_FAILURE() << "the open is still waiting for the server after a minute";
            silent.Close();
            dropping.Close();
            break;
        }
        EXPECT_EQ(number, kErrUnspecified) << error;
        EXPECT_NE(error.find("does not exist or access denied"), std::string::npos) << error;
        EXPECT_FALSE(unboundedEnded) << "the open without a bound ended first: " << unboundedError;
    }
    silent.Close();
    unbounded.join();
    EXPECT_EQ(unboundedNumber, kErrUnspecified) << unboundedError;
    EXPECT_NE(unboundedError.find("does not exist or access denied"), std::string::npos) << unboundedError;
}

TEST_F(PgSessionTest, ALostServerFailsTheNextStatement) {
    auto conn = Open();
    conn->Execute("CREATE TABLE Till (ID int IDENTITY(1,1), Name nvarchar(20))");
    Pg()->Kill();
    std::int32_t number = 0;
    const std::string error = ErrorOf([&] { conn->Execute("INSERT INTO Till (Name) VALUES ('one')"); }, &number);
    EXPECT_EQ(number, kErrUnspecified);
    EXPECT_NE(error.find("network"), std::string::npos) << error;
}

// What a till committed before the server was killed is there once it is
// restarted, as on a server that waits for its log at every commit (the
// test server does not, for speed): in each round, a row committed the
// moment before the kill.
TEST_F(PgSessionTest, AKilledServerKeepsEveryCommitMadeBeforeIt) {
    Run(Open(), "CREATE TABLE Till (ID int NOT NULL PRIMARY KEY)");
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        Run(Open(), "INSERT INTO Till (ID) VALUES (?)", {vb::Variant(static_cast<std::int32_t>(round))});
        Pg()->Kill();
        Pg()->Restart();
        EXPECT_EQ(Rows(Run(Open(), "SELECT COUNT(*) FROM Till")),
                  (std::vector<std::vector<std::string>>{{std::to_string(round)}}));
    }
}

// Two registers write the same row: the second waits for the first's
// transaction for its CommandTimeout, then fails as a time-out; once the
// first commits, it writes. Rows the first does not hold are not waited for.
TEST_F(PgSessionTest, AWriteWaitsForTheRowTheOtherHoldsWithinTheCommandTimeout) {
    auto till1 = Open();
    auto till2 = Open();
    Run(till1, "CREATE TABLE Counter (ID int NOT NULL PRIMARY KEY, Value int NOT NULL DEFAULT (0))");
    Run(till1, "INSERT INTO Counter (ID, Value) VALUES (1, 0)");
    Run(till1, "INSERT INTO Counter (ID, Value) VALUES (2, 0)");
    till2->SetCommandTimeout(1);
    till1->BeginTrans();
    Run(till1, "UPDATE Counter SET Value = Value + 1 WHERE ID = 1");
    Run(till2, "UPDATE Counter SET Value = Value + 1 WHERE ID = 2");
    const auto started = std::chrono::steady_clock::now();
    std::int32_t number = 0;
    const std::string error = ErrorOf([&] { Run(till2, "UPDATE Counter SET Value = Value + 10 WHERE ID = 1"); }, &number);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(number, kErrUnspecified);
    EXPECT_NE(error.find("Timeout expired"), std::string::npos) << error;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(15));
    till1->CommitTrans();
    Run(till2, "UPDATE Counter SET Value = Value + 10 WHERE ID = 1");
    EXPECT_EQ(Rows(Run(till1, "SELECT Value FROM Counter ORDER BY ID")),
              (std::vector<std::vector<std::string>>{{"11"}, {"1"}}));
}

// The server undoes a setting made inside a transaction that is rolled
// back; the CommandTimeout set there still bounds the waits after it.
TEST_F(PgSessionTest, ACommandTimeoutSetInARolledBackTransactionHolds) {
    auto holder = Open();
    auto till = Open();
    Run(holder, "CREATE TABLE Counter (ID int NOT NULL PRIMARY KEY, Value int NOT NULL DEFAULT (0))");
    Run(holder, "INSERT INTO Counter (ID, Value) VALUES (1, 0)");
    holder->BeginTrans();
    Run(holder, "UPDATE Counter SET Value = Value + 1 WHERE ID = 1");
    // Steps: "begin", "commit", "rollback"; "read" (a statement that runs);
    // "fail" (a first statement that fails); "timeout" (CommandTimeout 1).
    struct Case {
        const char* id;
        std::vector<std::string> steps;
    } cases[] = {
        {"set in the transaction", {"begin", "read", "timeout", "rollback"}},
        {"set in a level rolled back", {"begin", "read", "begin", "timeout", "rollback", "commit"}},
        {"set in a level rolled back, then the transaction", {"begin", "read", "begin", "timeout", "rollback", "rollback"}},
        {"set in a level whose first statement failed", {"begin", "read", "begin", "timeout", "fail", "commit", "commit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        till->SetCommandTimeout(30);
        for (const auto& step : c.steps) {
            if (step == "begin") till->BeginTrans();
            else if (step == "commit") till->CommitTrans();
            else if (step == "rollback") till->RollbackTrans();
            else if (step == "read") Run(till, "SELECT Value FROM Counter");
            else if (step == "timeout") till->SetCommandTimeout(1);
            else EXPECT_THROW(Run(till, "INSERT INTO Counter (ID) VALUES (1)"), vb::VbError);
        }
        const auto started = std::chrono::steady_clock::now();
        std::int32_t number = 0;
        const std::string error = ErrorOf([&] { Run(till, "UPDATE Counter SET Value = 5 WHERE ID = 1"); }, &number);
        EXPECT_NE(error.find("Timeout expired"), std::string::npos) << error;
        // Far below the 30 s the server would have gone back to.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    }
    holder->CommitTrans();
}

// A statement that fails inside a transaction undoes itself only: the
// transaction goes on, as on SQL Server.
TEST_F(PgSessionTest, AFailedStatementLeavesTheTransactionGoing) {
    auto conn = Open();
    conn->Execute("CREATE TABLE Tender (ID int IDENTITY(1,1), Code nvarchar(4) NOT NULL, PRIMARY KEY (ID))");
    conn->Execute("CREATE UNIQUE INDEX Tender_Code ON Tender (Code)");
    conn->BeginTrans();
    Run(conn, "INSERT INTO Tender (Code) VALUES (?)", {vb::Variant("CASH")});
    struct Case {
        const char* text;
        std::int32_t number;
    } failures[] = {
        {"INSERT INTO Tender (Code) VALUES ('cash')", kErrIntegrity},  // the key ignores case
        {"INSERT INTO Tender (Code) VALUES (NULL)", kErrIntegrity},
        {"INSERT INTO Tender (Code) VALUES ('TOOLONG')", kErrTooLong},
        {"SELECT Missing FROM Tender", kErrCommandText},
        {"SELECT * FROM NoSuchTable", kErrUnknownTable},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.text);
        std::int32_t number = 0;
        ErrorOf([&] { Run(conn, f.text); }, &number);
        EXPECT_EQ(number, f.number);
    }
    Run(conn, "INSERT INTO Tender (Code) VALUES (?)", {vb::Variant("VISA")});
    const std::int64_t visa = conn->LastInsertedIdentity();
    conn->CommitTrans();
    EXPECT_EQ(Rows(Run(conn, "SELECT Code FROM Tender")), (std::vector<std::vector<std::string>>{{"CASH"}, {"VISA"}}));
    // A failed insert spends its identity, as on SQL Server.
    EXPECT_EQ(Rows(Run(conn, "SELECT ID FROM Tender WHERE Code = 'VISA'")),
              (std::vector<std::vector<std::string>>{{std::to_string(visa)}}));
}

// The first statement of a transaction, or of a level within it, runs
// without a savepoint of its own: when it fails, the transaction (or level)
// is as it was when it began, and goes on as on SQL Server. The other
// register sees what the transaction wrote only once it commits.
TEST_F(PgSessionTest, AFailedFirstStatementOfATransactionOrLevelLeavesItGoing) {
    auto till = Open();
    auto other = Open();
    till->Execute("CREATE TABLE Tender (Code nvarchar(4) NOT NULL PRIMARY KEY)");
    // Steps: "begin", "commit", "rollback"; "fail" (a key the table holds);
    // "?" (a marker the server cannot type from its place: its first try
    // fails); "hidden" (the other sees only what was there before); else a
    // code inserted.
    struct Case {
        const char* id;
        std::vector<std::string> steps;
        std::vector<std::vector<std::string>> stored;  // the codes the other sees at the end
    } cases[] = {
        {"first of the transaction", {"begin", "fail", "VISA", "hidden", "commit"}, {{"CASH"}, {"VISA"}}},
        {"first of the transaction, rolled back", {"begin", "fail", "VISA", "rollback"}, {{"CASH"}}},
        {"two failures first", {"begin", "fail", "fail", "VISA", "hidden", "commit"}, {{"CASH"}, {"VISA"}}},
        {"the only statement, committed", {"begin", "fail", "commit", "VISA"}, {{"CASH"}, {"VISA"}}},
        {"the only statement, rolled back", {"begin", "fail", "rollback", "VISA"}, {{"CASH"}, {"VISA"}}},
        {"a marker typed at the second try", {"begin", "?", "VISA", "hidden", "commit"}, {{"CASH"}, {"VISA"}}},
        {"first of a level", {"begin", "VISA", "begin", "fail", "AMEX", "commit", "hidden", "commit"},
         {{"AMEX"}, {"CASH"}, {"VISA"}}},
        {"first of a level, the level rolled back", {"begin", "VISA", "begin", "fail", "AMEX", "rollback", "commit"},
         {{"CASH"}, {"VISA"}}},
        {"first of a level opened first", {"begin", "begin", "fail", "VISA", "commit", "hidden", "commit"},
         {{"CASH"}, {"VISA"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        till->Execute("DELETE FROM Tender");
        till->Execute("INSERT INTO Tender (Code) VALUES ('CASH')");
        for (const auto& step : c.steps) {
            SCOPED_TRACE(step);
            if (step == "begin") {
                till->BeginTrans();
            } else if (step == "commit") {
                till->CommitTrans();
            } else if (step == "rollback") {
                till->RollbackTrans();
            } else if (step == "fail") {
                std::int32_t number = 0;
                ErrorOf([&] { Run(till, "INSERT INTO Tender (Code) VALUES ('CASH')"); }, &number);
                EXPECT_EQ(number, kErrIntegrity);
            } else if (step == "?") {
                EXPECT_EQ(Rows(Run(till, "SELECT COUNT(*) FROM Tender WHERE ? IS NULL", {vb::Variant(7)})), (std::vector<std::vector<std::string>>{{"0"}}));
            } else if (step == "hidden") {
                EXPECT_EQ(Rows(Run(other, "SELECT Code FROM Tender")), (std::vector<std::vector<std::string>>{{"CASH"}}));
            } else {
                Run(till, "INSERT INTO Tender (Code) VALUES (?)", {vb::Variant(step)});
            }
        }
        EXPECT_EQ(Rows(Run(other, "SELECT Code FROM Tender ORDER BY Code")), c.stored);
    }
}

// What the session keeps (translations, statements prepared on the server)
// outlives a rollback: a text first run in a transaction that was rolled
// back runs again after it, in and out of a transaction.
TEST_F(PgSessionTest, TextsFirstRunInARolledBackTransactionRunAfterIt) {
    auto till = Open();
    for (int levels = 1; levels <= 2; ++levels) {
        SCOPED_TRACE(levels);
        // A table of its own, so that its texts are first run below.
        const std::string table = "Journal" + std::to_string(levels);
        till->Execute("CREATE TABLE " + table + " (ID int IDENTITY(1,1), Reference int NOT NULL)");
        const std::string insert = "INSERT INTO " + table + " (Reference) VALUES (?)";
        const std::string count = "SELECT COUNT(*) FROM " + table + " WHERE Reference = ?";
        if (levels == 2) till->BeginTrans();
        till->BeginTrans();
        Run(till, insert, {vb::Variant(5)});
        EXPECT_EQ(Rows(Run(till, count, {vb::Variant(5)})), (std::vector<std::vector<std::string>>{{"1"}}));
        till->RollbackTrans();
        Run(till, insert, {vb::Variant(5)});
        if (levels == 2) till->CommitTrans();
        EXPECT_EQ(Rows(Run(till, count, {vb::Variant(5)})), (std::vector<std::vector<std::string>>{{"1"}}));
    }
}

// Another register adds a column or a table (the add-in's upgrade at its
// start): the statements this one keeps read the tables as they are now.
TEST_F(PgSessionTest, StatementsKeptReadATableAnotherConnectionChanged) {
    auto till1 = Open();
    auto till2 = Open();
    till1->Execute("CREATE TABLE Settings (Mask nvarchar(20) NOT NULL DEFAULT ('0'))");
    till1->Execute("INSERT INTO Settings (Mask) VALUES ('1')");
    EXPECT_EQ(Rows(Run(till1, "SELECT * FROM Settings")), (std::vector<std::vector<std::string>>{{"1"}}));
    struct Round {
        bool inTransaction;
        const char* upgrade;
        std::vector<std::string> row;
    } rounds[] = {
        {false, "ALTER TABLE [dbo].[Settings] WITH NOCHECK ADD [MaximumNoOfUsers] [int] not null DEFAULT (4)",
         {"1", "4"}},
        {true, "ALTER TABLE [dbo].[Settings] WITH NOCHECK ADD [EComm] [smallint] not null DEFAULT (-1)",
         {"1", "4", "-1"}},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.upgrade);
        till2->Execute(round.upgrade);
        if (round.inTransaction) till1->BeginTrans();
        EXPECT_EQ(Rows(Run(till1, "SELECT * FROM Settings")), (std::vector<std::vector<std::string>>{round.row}));
        if (round.inTransaction) till1->CommitTrans();
    }
    // A table this one found missing, which the other then made.
    EXPECT_THROW(Run(till1, "SELECT * FROM ProjectConfiguration"), vb::VbError);
    till2->Execute("CREATE TABLE [ProjectConfiguration] ([ID] int IDENTITY(1,1), [Options] ntext)");
    Run(till1, "INSERT INTO projectconfiguration VALUES (?)", {vb::Variant("x")});
    EXPECT_EQ(Rows(Run(till1, "SELECT * FROM ProjectConfiguration")), (std::vector<std::vector<std::string>>{{"1", "x"}}));
}

// Text compares, sorts and matches as SQL Server's default collation does:
// ignoring case; the catalogue finds tables and columns ignoring case too.
TEST_F(PgSessionTest, TextIgnoresCaseAsTheServersDefaultCollation) {
    auto conn = Open();
    conn->Execute("CREATE TABLE [Customer] ([ID] int IDENTITY(1,1), [LastName] nvarchar(30), [Note] ntext)");
    for (const char* name : {"smith", "Jones", "SMITHERS", "\xC9mile"})
        Run(conn, "INSERT INTO customer (lastname, note) VALUES (?, ?)", {vb::Variant(name), vb::Variant(name)});
    struct Case {
        const char* text;
        std::vector<std::vector<std::string>> rows;
    } cases[] = {
        {"SELECT LastName FROM Customer WHERE LastName = 'SMITH'", {{"smith"}}},
        {"SELECT LASTNAME FROM CUSTOMER WHERE lastname LIKE 'smith%' ORDER BY LastName", {{"smith"}, {"SMITHERS"}}},
        {"SELECT Note FROM Customer WHERE Note = N'jones'", {{"Jones"}}},
        {"SELECT LastName FROM Customer WHERE LastName = '\xE9mile'", {{"\xC9mile"}}},
        {"SELECT TOP 2 LastName FROM Customer WHERE LastName < 'T' ORDER BY LastName DESC", {{"SMITHERS"}, {"smith"}}},
        {"SELECT COUNT(*) FROM syscolumns WHERE id = object_id('[dbo].[CUSTOMER]') AND name = 'lastname'", {{"1"}}},
        {"SELECT name FROM sysobjects WHERE xtype = 'U' AND name = 'customer'", {{"Customer"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Rows(Run(conn, c.text)), c.rows);
    }
}

} // namespace
} // namespace vx::ado::testing
