// The T-SQL rewrites, each shown as T-SQL in and behaviour out on a real
// SQLite file.
#include "platform/ado/TsqlTranslator.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <optional>

#include "platform/ado/AdoErrors.h"
#include "platform/ado/SqliteSession.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/vb/Clock.h"
#include "platform/vb/VbError.h"

namespace vx::ado {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Turns a value into text so that rows can be compared as strings. The integer 2 and the double
// 2.0 both give "2", so a comparison proves the value and not its storage type; a test that cares
// about the type asks the variant itself. A null gives "NULL", which looks the same as a text
// holding that word.
std::string Render(const DbValue& v) {
    if (std::holds_alternative<std::monostate>(v)) return "NULL";
    if (auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    if (auto* d = std::get_if<double>(&v)) {
        char buf[40];
        // Ten significant digits without trailing zeros: 12.5 gives "12.5" and 1.2346 stays
        // "1.2346", which hides the noise of binary fractions. Forty bytes hold the sign, digits,
        // point and exponent with room to spare.
        std::snprintf(buf, sizeof buf, "%.10g", *d);
        return buf;
    }
    return std::get<std::string>(v);
}

// Keeps the order of rows and columns, so each comparison also checks order. A result set without
// rows gives an empty Rows, which is what {} means as an expectation.
Rows Render(const ResultSet& rs) {
    Rows out;
    for (const auto& row : rs.rows) {
        std::vector<std::string> r;
        for (const auto& v : row) r.push_back(Render(v));
        out.push_back(r);
    }
    return out;
}

// The tables the rows below run on; every text is itself T-SQL.
const char* const kSchema[] = {
    "CREATE TABLE [dbo].[Tender] ([ID] int IDENTITY(1,1), [Description] nvarchar(20), [Grp] int default(0))",
    "insert into Tender (Description, Grp) values ('CASH', 1)",
    "insert into Tender (Description, Grp) values ('Visa', 1)",
    "insert into Tender (Description, Grp) values ('Cheque', 2)",
    "CREATE TABLE TenderEntry ([ID] int IDENTITY(1,1), [Description] nvarchar(20), [Amount] money, "
    "[CreditCardNumber] nvarchar(20) default(''), [Qty] int, [Price] money)",
    "insert into TenderEntry (Description, Amount, CreditCardNumber, Qty, Price) values ('Visa', 12.5, '', 2, 8)",
    "insert into TenderEntry (Description, Amount, CreditCardNumber, Qty, Price) values ('Cash', 3, '   ', 1, 5.5)",
    "insert into TenderEntry (Description, Amount, CreditCardNumber, Qty, Price) values ('Visa', 12.5, '4111', 1, 1)",
    "CREATE TABLE PosUser ([FirstName] nvarchar(20), [LastName] nvarchar(20), [Age] int)",
    "insert into PosUser values ('Ann', 'Smith', 30)",
    "insert into PosUser values (NULL, 'Jones', 40)",
    "CREATE TABLE Stamped ([ID] [int] IDENTITY (1, 1) NOT NULL, [Note] nvarchar(5) NOT NULL, "
    "[Made] datetime default(Getdate()), [Ver] [timestamp] NOT NULL, "
    "CONSTRAINT [PK_Stamped] PRIMARY KEY CLUSTERED ([ID]) ON [PRIMARY]) ON [PRIMARY]",
};

// One row of the construct table. The rows are filled by position, so a new field belongs at the
// end with a default. When check is set, expect holds the rows of that query and results is not
// looked at; otherwise expect is compared with the last result set of sql. An error row leaves
// expect empty, because the comparison is skipped once the statement throws.
struct Case {
    const char* id;
    const char* sql;
    std::vector<DbValue> params;
    Rows expect;                          // rows of the last result (or of `check`)
    std::int32_t error = 0;               // expected provider error, 0 for none
    const char* check = nullptr;          // a query whose rows are compared instead
    std::vector<std::string> names = {};  // expected column names of the first result
    // Zero is for texts that return no result set, such as the sp_configure batch; the row
    // comparison is then left out. One with an empty expect is different: a result set must come
    // back, but without rows.
    size_t results = 1;                   // number of result sets of `sql` when no check
};

// Gives each test a database file of its own, filled from kSchema, and a clock that stands still.
// The tests talk to the session directly, without a connection object above it.
class TsqlTranslatorTest : public files::testing::FreshRootTest {
protected:
    // The base goes first because root() names the folder the database is made in. The clock is
    // fixed at 10:00 on 1 May 2024, which is the value expected wherever a text asks for the
    // server time or a column defaults to it.
    void SetUp() override {
        FreshRootTest::SetUp();
        vb::FixClock(vb::MakeDate(2024, 5, 1, 10, 0, 0));
        session_ = std::make_unique<SqliteSession>(root() / "t.db");
        for (const char* s : kSchema) session_->Execute(s, {});
    }
    // Undoes SetUp in reverse: the session lets go of its file before the base ends the folder,
    // and the real clock returns so that the fixed time does not leak into later tests.
    void TearDown() override {
        session_.reset();
        vb::UseRealClock();
        FreshRootTest::TearDown();
    }
    // Owned by the fixture and replaceable: some tests drop it and open another on the same path,
    // to start from a new file or from a session that has read nothing yet.
    std::unique_ptr<SqliteSession> session_;
};

TEST_F(TsqlTranslatorTest, RunsEachConstructWithSqlServersMeaning) {
    // Some expectations need working out. DateDiff counts midnights passed, so two seconds across
    // midnight give 1. Update Top (1) meets Amount 12.5 in entries 1 and 3 and changes the first
    // alone. COMPUTE adds 2 * 8, 1 * 5.5 and 1 * 1 to 22.5. Money keeps four decimals, so
    // 12.345678 becomes 12.3457, while its conversion to text shows two. Whole-number columns cut
    // toward zero: -3.75 becomes -3, not -4.
    const std::vector<Case> cases = {
        // Guards and the system catalogue.
        {"exists-known", "SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[Tender]') AND "
                         "OBJECTPROPERTY(id, N'IsUserTable') = 1 ", {}, {{"x"}}, 0,
         "SELECT 'x' FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[tender]') AND "
         "OBJECTPROPERTY(id, N'IsUserTable') = 1"},
        {"exists-unknown", "SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[Nope]') AND "
                           "OBJECTPROPERTY(id, N'IsUserTable') = 1 ", {}, {}},
        {"syscolumns", "SELECT * FROM syscolumns WHERE name = 'description' and id = (Select id from "
                       "sysobjects where name = 'TENDER' )", {}, {{"1"}}, 0,
         "SELECT count(*) FROM syscolumns WHERE name = 'description' and id = (Select id from sysobjects "
         "where name = 'TENDER' )"},
        {"if-not-exists-insert", "IF NOT EXISTS (SELECT * FROM Tender where Description = 'Cheque') insert into "
                                 "Tender (Description) values ('Cheque')", {}, {{"1"}}, 0,
         "Select Count(*) From Tender Where Description = 'cheque'"},
        {"if-not-exists-runs", "IF NOT EXISTS (SELECT * FROM Tender where Description = ?) insert into "
                               "Tender (Description) values (?)", {std::string("Gift"), std::string("Gift")},
         {{"1"}}, 0, "Select Count(*) From Tender Where Description = 'GIFT'"},
        {"if-exists-drop", "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[PosUser]') AND "
                           "OBJECTPROPERTY(id, N'IsUserTable') = 1) DROP TABLE [dbo].[PosUser] ",
         {}, {{"0"}}, 0, "SELECT count(*) FROM sysobjects WHERE name = 'PosUser'"},
        // The catalogue read inside other statements, in any case.
        {"catalogue-in-any-case", "SELECT name FROM SysObjects WHERE name = 'Tender'", {}, {{"Tender"}}},
        {"catalogue-in-insert-select", "INSERT INTO TenderEntry (Description) SELECT name FROM sysobjects WHERE "
                                       "name = 'PosUser'", {}, {{"1"}}, 0,
         "SELECT count(*) FROM TenderEntry WHERE Description = 'PosUser'"},
        {"catalogue-in-update", "UPDATE Tender SET Grp = 9 WHERE EXISTS (SELECT 1 FROM SYSCOLUMNS WHERE "
                                "id = object_id('Tender') AND name = 'Grp')", {}, {{"3"}}, 0,
         "SELECT count(*) FROM Tender WHERE Grp = 9"},
        // Rewrites of functions and clauses.
        {"top-1", "Select TOP 1 Description from Tender", {}, {{"CASH"}}},
        {"update-top-first-match", "Update Top (1) TenderEntry Set Description=? Where Amount=?",
         {std::string("Changed"), 12.5}, {{"Changed"}, {"Cash"}, {"Visa"}}, 0,
         "select Description from TenderEntry"},
        {"len-ignores-trailing-blanks", "Select ID from tenderentry where len(CreditCardNumber)=0", {},
         {{"1"}, {"2"}}},
        {"isnull", "Select isNull(FirstName,'?') as F from PosUser", {}, {{"Ann"}, {"?"}}},
        {"datediff-days", "Select DateDiff(d, '2024-04-30 23:59:59.000', '2024-05-01 00:00:01') as a, "
                          "DateDiff(dd, '2024-05-03', '2024-05-01 12:00:00 AM') as b", {}, {{"1", "-2"}}},
        {"datediff-bad-date", "Select DateDiff(d, 'soon', GetDate())", {}, {}, kErrConversion},
        {"getdate-is-the-clock", "SELECT getDate() ", {}, {{"2024-05-01 10:00:00.000"}}, 0, nullptr, {""}},
        {"convert-money", "Select Description + ':' + Convert(nvarchar(20),Amount) as TenderDescription From "
                          "TenderEntry Where ID = 1", {}, {{"Visa:12.50"}}, 0, nullptr, {"TenderDescription"}},
        {"convert-text-cut", "Select Convert(nvarchar(3), ?)", {std::string("abcdef")}, {{"abc"}}},
        {"compute-second-result", " Select Qty, Price From TenderEntry Where Qty >= ? COMPUTE Sum(Qty * Price) ",
         {std::int64_t{1}}, {{"22.5"}}, 0, nullptr, {"Qty", "Price"}, 2},
        {"exec-sp-configure-does-nothing", " EXEC sp_configure 'show advanced options' , '1'; reconfigure;", {},
         {}, 0, nullptr, {}, 0},
        {"qualified-set-target", "Update TenderEntry SET TenderEntry.Qty = TenderEntry.Qty +( ?) WHERE "
                                 "TenderEntry.ID = ? ", {std::int64_t{5}, std::int64_t{1}}, {{"7"}}, 0,
         "select Qty from TenderEntry where ID = 1"},
        {"delete-without-from", " Delete [TenderEntry]  Where ID = ? ", {std::int64_t{2}}, {{"2"}}, 0,
         "select count(*) from TenderEntry"},
        {"batch-binds-in-order", "Select count(*) as a from Tender where ID > ?; Select max(ID) as b from "
                                 "Tender where ID < ?", {std::int64_t{1}, std::int64_t{3}}, {{"2"}}, 0, nullptr,
         {"a"}, 2},
        {"trailing-semicolon", "SELECT * FROM PosUser WHERE Age = 30;", {}, {{"Ann", "Smith", "30"}}},
        // String "+" concatenates when an operand is text; numeric "+" stays.
        {"plus-text-columns", "Select U.FirstName+U.LastName as Name from PosUser U", {}, {{"AnnSmith"}, {"NULL"}}},
        {"plus-isnull-literal", "Select isNull(LastName,'') + ', ' + isNull(FirstName,'') as C from PosUser", {},
         {{"Smith, Ann"}, {"Jones, "}}},
        {"plus-case", "Select isNull(LastName,'') + (case when isNull(LastName,'')='' then''else ', 'end) + "
                      "isNull(FirstName,'') as C from PosUser where Age = 30", {}, {{"Smith, Ann"}}},
        {"plus-numeric", "Select Age + 1 as A, Age+(?) as B from PosUser where Age = 30", {std::int64_t{2}},
         {{"31", "32"}}},
        // Text semantics, names and types.
        {"nocase-equality", "Select ID From Tender Where Description='Cash'", {}, {{"1"}}},
        {"n-literal", "Select ID From Tender Where Description=N'visa'", {}, {{"2"}}},
        {"dbo-stripped", "SELECT [Description] FROM [dbo].[Tender] where ID = ?", {std::int64_t{3}}, {{"Cheque"}}},
        {"unnamed-expression", "Select Count(*) From Tender", {}, {{"3"}}, 0, nullptr, {""}},
        {"distinct-keeps-name", "Select Distinct(Description),Grp From Tender Where Grp = 1 Order By Description",
         {}, {{"CASH", "1"}, {"Visa", "1"}}, 0, nullptr, {"Description", "Grp"}},
        {"bare-alias", "select ID TenderID, Description as [Auth:] from Tender where ID = 1", {}, {{"1", "CASH"}},
         0, nullptr, {"TenderID", "Auth:"}},
        {"insertion-order", "Select Description From Tender", {}, {{"CASH"}, {"Visa"}, {"Cheque"}}},
        // Storage rules.
        {"identity-numbers-from-1", "Insert into Stamped (Note) values (?)", {std::string("b")},
         {{"1", "a"}, {"2", "b"}}, 0, "select ID, Note from Stamped", {}, 0},
        {"server-time-default", "select Made from Stamped", {}, {{"2024-05-01 10:00:00.000"}}},
        {"money-rounded", "Update TenderEntry Set Amount = ? Where ID = 1", {12.345678}, {{"12.3457"}}, 0,
         "select Amount from TenderEntry where ID = 1"},
        {"int-keeps-whole-part", "insert into PosUser values ('Bo', 'Lee', ?)", {2.5}, {{"2"}}, 0,
         "select Age from PosUser where LastName = 'Lee'"},
        {"int-literal-toward-zero", "Update TenderEntry Set Qty = -3.75 Where ID = 1", {}, {{"-3"}}, 0,
         "select Qty from TenderEntry where ID = 1"},
        {"smallint-added-column-whole", "ALTER TABLE PosUser ADD [Flag] smallint; Update PosUser Set Flag = ?",
         {7.9}, {{"7"}, {"7"}}, 0, "select Flag from PosUser"},
        {"batch-create-then-positional-insert",
         "CREATE TABLE B(ID int IDENTITY(1,1), Name nvarchar(10), Amount money); INSERT INTO B VALUES ('x',1.23456)",
         {}, {{"1", "x", "1.2346"}}, 0, "select ID, Name, Amount from B"},
        {"batch-create-then-server-time",
         "CREATE TABLE C (Note nvarchar(5), Made datetime default(Getdate())); insert into C (Note) values ('a')",
         {}, {{"2024-05-01 10:00:00.000"}}, 0, "select Made from C"},
        {"batch-guarded-create-keeps-markers",
         "IF NOT EXISTS (SELECT * FROM sysobjects WHERE name = ?) CREATE TABLE D (ID int IDENTITY(1,1), Amount "
         "money); INSERT INTO D VALUES (?); INSERT INTO D VALUES (?)",
         {std::string("D"), 1.23456, 2.5}, {{"1", "1.2346"}, {"2", "2.5"}}, 0, "select ID, Amount from D"},
        {"too-long", "insert into Stamped (Note) values ('toolong')", {}, {}, kErrTooLong},
        {"not-null", "insert into Stamped (Made) values (GetDate())", {}, {}, kErrIntegrity},
        {"alter-adds-with-defaults", "ALTER TABLE [dbo].[PosUser] WITH NOCHECK ADD [Flag] [smallint] NOT NULL "
                                     "CONSTRAINT [DF_PosUser_Flag] DEFAULT (0), [Title] nvarchar(30) NOT NULL "
                                     "DEFAULT ('POS Receipt')", {}, {{"0", "POS Receipt"}, {"0", "POS Receipt"}}, 0,
         "select Flag, Title from PosUser"},
        // Errors.
        {"unknown-table", "Select * from Nope", {}, {}, kErrUnknownTable},
        {"unknown-column", "Select Nope from Tender", {}, {}, kErrCommandText},
        {"syntax", "Select from where", {}, {}, kErrCommandText},
        {"variable-rejected", "Select @@IDENTITY", {}, {}, kErrCommandText},
        {"unknown-function-rejected", "Select SUSER_SNAME()", {}, {}, kErrCommandText},
        {"other-datepart-rejected", "Select DateDiff(mm, GetDate(), GetDate())", {}, {}, kErrCommandText},
        {"other-proc-rejected", "EXEC sp_who", {}, {}, kErrCommandText},
        {"fewer-parameters", "Select ID from Tender where ID = ? and Grp = ?", {std::int64_t{1}}, {},
         kErrMissingParameter},
    };
    for (const auto& c : cases) {
        // Puts the row's id into each failure message; without it a failure would point only at
        // the shared lines below.
        SCOPED_TRACE(c.id);
        // Each row starts from the same tables.
        session_.reset();
        // The files go only after the session is closed. The -wal and -shm companions must go too,
        // since SQLite could otherwise take a leftover log for part of the new database. Removing
        // a file that is not there just returns false.
        std::filesystem::remove(root() / "t.db");
        std::filesystem::remove(root() / "t.db-wal");
        std::filesystem::remove(root() / "t.db-shm");
        session_ = std::make_unique<SqliteSession>(root() / "t.db");
        for (const char* s : kSchema) session_->Execute(s, {});
        // These two rows need a record to start from: the first expects the next identity to be 2
        // after the 'a' with 1, the second reads the default time of a record already made. The id
        // is wrapped in std::string because comparing two char pointers would compare addresses.
        if (std::string(c.id) == "identity-numbers-from-1" || std::string(c.id) == "server-time-default")
            session_->Execute("Insert into Stamped (Note) values ('a')", {});
        try {
            ExecResult r = session_->Execute(c.sql, c.params);
            // Reached only when nothing was thrown, so a row that expects an error fails here with
            // the note that none came.
            EXPECT_EQ(c.error, 0) << "no error raised";
            if (c.check) {
                // Runs in the same session after the statement, so it sees what the statement left
                // in the tables. It is translated as well, which lets a check query use sysobjects
                // or caseless matching.
                ExecResult k = session_->Execute(c.check, {});
                // An ASSERT leaves the whole test and not just this row, so the rows after it do
                // not run; the indexing below depends on it.
                ASSERT_EQ(k.results.size(), 1u);
                EXPECT_EQ(Render(k.results[0]), c.expect);
            } else {
                ASSERT_EQ(r.results.size(), c.results);
                // back() on an empty vector is undefined, so rows that expect no result set stop
                // at the count.
                if (c.results > 0) {
                    // The last set is the telling one when there are several: for COMPUTE it is
                    // the sum, and for the two-query batch it is max(ID) below 3, which is 2 only
                    // if the second marker got the second parameter.
                    EXPECT_EQ(Render(r.results.back()), c.expect);
                }
            }
            // Names come from the first result set of the statement itself, even when a check
            // query supplied the rows. In the COMPUTE row the names Qty and Price therefore belong
            // to the detail set while the compared 22.5 belongs to the total.
            if (!c.names.empty()) {
                std::vector<std::string> names;
                for (const auto& col : r.results.at(0).columns) names.push_back(col.name);
                EXPECT_EQ(names, c.names);
            }
        } catch (const vb::VbError& e) {
            // Serves both kinds of row: an expected error must carry exactly this number, and an
            // unexpected one fails against 0 with its description printed. Other exception types
            // are not caught here and end the test.
            EXPECT_EQ(e.Number(), c.error) << e.Description();
            EXPECT_EQ(e.Source(), kProviderSource);
            EXPECT_FALSE(e.Description().empty());
        }
    }
}

// A derived table joined to a grouped one on its group column: the grouped
// one is built for the groups the join meets only; every result is the one
// of the same join left as it is (the trailing "AND 1 = 1" keeps it so).
TEST_F(TsqlTranslatorTest, JoinToAGroupedTableOnItsGroupGivesTheSameRows) {
    // Customer 7 has sales 1 and 4 and the amounts 10, 20 and 2000; customer 8 has sale 2 and the
    // amounts 5 and 1000. Sale 3 names customer 0, who has no entries, and customer 9 has entries
    // but no sale, so both unmatched sides of the join occur.
    for (const char* s : {"CREATE TABLE Sale ([S] int, [Cust] int)", "CREATE TABLE Acc ([Seq] int, [Cust] int, [Amt] money)",
                          "insert into Sale values (1, 7)", "insert into Sale values (2, 8)",
                          "insert into Sale values (3, 0)", "insert into Sale values (4, 7)",
                          "insert into Acc values (1, 7, 10)", "insert into Acc values (2, 8, 5)",
                          "insert into Acc values (3, 7, 20)", "insert into Acc values (5, 9, 100)",
                          "insert into Acc values (150, 8, 1000)", "insert into Acc values (160, 7, 2000)"}) {
        session_->Execute(s, {});
    }
    // Sale 4 belongs to customer 7: entries before 4 add up to 10 + 20 = 30, and without a bound
    // 2000 joins them for 2030. For "either condition", sale 2 takes 5 because 2 < 4 and 1000
    // because 150 > 100, giving 1005. A left join without history still returns the sale with
    // NULL, whereas a sale that does not exist returns no row at all.
    const struct {
        const char* id;
        const char* join;
        const char* where;
        const char* on;
        // Follows the order of the markers in the text: first the sale number in YY, then the
        // bound in XX. The row with an empty where has one marker and so one parameter.
        std::vector<DbValue> params;
        Rows expect;
    } rows[] = {
        {"history before the sale", "Left Join", "Where Seq < ?", "XX.Cust = YY.Cust", {DbValue(std::int64_t{4}), DbValue(std::int64_t{4})}, {{"4", "30"}}},
        {"whole history", "Left Join", "", "XX.Cust = YY.Cust", {DbValue(std::int64_t{4})}, {{"4", "2030"}}},
        {"no history", "Left Join", "Where Seq < ?", "XX.Cust = YY.Cust", {DbValue(std::int64_t{1}), DbValue(std::int64_t{1})}, {{"1", "NULL"}}},
        {"no customer", "Left Join", "Where Seq < ?", "XX.Cust = YY.Cust", {DbValue(std::int64_t{3}), DbValue(std::int64_t{200})}, {{"3", "NULL"}}},
        {"no sale", "Left Join", "Where Seq < ?", "XX.Cust = YY.Cust", {DbValue(std::int64_t{99}), DbValue(std::int64_t{200})}, {}},
        {"either condition", "Left Join", "Where Seq < ? Or Seq > 100", "XX.Cust = YY.Cust", {DbValue(std::int64_t{2}), DbValue(std::int64_t{4})},
         {{"2", "1005"}}},
        {"inner join", "Inner Join", "Where Seq < ?", "XX.Cust = YY.Cust", {DbValue(std::int64_t{4}), DbValue(std::int64_t{4})}, {{"4", "30"}}},
        {"inner join, no history", "Inner Join", "Where Seq < ?", "XX.Cust = YY.Cust", {DbValue(std::int64_t{3}), DbValue(std::int64_t{200})}, {}},
        {"sides swapped", "Left Join", "Where Seq < ?", "YY.Cust = XX.Cust", {DbValue(std::int64_t{2}), DbValue(std::int64_t{200})}, {{"2", "1005"}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        // The sale marker stands before the grouped query's own marker. Binding must keep that
        // order even if the grouped query is rewritten, or the sale number and the bound would
        // change places.
        const std::string sql = std::string("Select YY.S, XX.Total From (Select S, Cust From Sale Where S = ?) AS YY ") +
                                r.join + " (Select Sum(Amt) as Total, Cust from Acc " + r.where +
                                " Group By Cust) as XX on " + r.on;
        ExecResult bound = session_->Execute(sql, r.params);
        // The text ends in the ON condition, so the addition becomes part of it and not of a
        // WHERE. A left join therefore keeps its unmatched sale, and both forms can be held to the
        // same rows.
        ExecResult plain = session_->Execute(sql + " AND 1 = 1", r.params);
        ASSERT_EQ(bound.results.size(), 1u);
        ASSERT_EQ(plain.results.size(), 1u);
        // Both forms are compared with the written expectation rather than only with each other,
        // so an error they share would still show.
        EXPECT_EQ(Render(bound.results[0]), r.expect);
        EXPECT_EQ(Render(plain.results[0]), r.expect);
    }
}

TEST_F(TsqlTranslatorTest, RowVersionIsSetOnInsertAndRenewedOnUpdate) {
    session_->Execute("Insert into Stamped (Note) values ('a')", {});
    // auto copies the value out of the temporary result, which is gone at the end of this line; a
    // reference would be left dangling.
    auto before = session_->Execute("select Ver from Stamped", {}).results[0].rows[0][0];
    // The version has to come back as an integer. This also rules out a null, which would show
    // that the insert had set nothing.
    ASSERT_TRUE(std::holds_alternative<std::int64_t>(before));
    session_->Execute("Update Stamped Set Note = 'b'", {});
    auto after = session_->Execute("select Ver from Stamped", {}).results[0].rows[0][0];
    // Only a difference is required, not that the later version is greater. The update does not
    // mention Ver, so the change has to come from the engine's side.
    EXPECT_NE(Render(before), Render(after));
}

// The expected text is worked out with the C library from the zone of the machine running the
// test, so no fixed offset is written down and the test holds in any zone.
TEST_F(TsqlTranslatorTest, UtcToLocalTimeFollowsTheZone) {
    auto r = session_->Execute("Select dbo.UtcToLocalTime('2024-05-01 08:30:00.250') as T", {});
    std::tm utc{};
    // std::tm counts years from 1900 and months from 0, so 124 and 4 mean May 2024.
    utc.tm_year = 124;
    utc.tm_mon = 4;
    utc.tm_mday = 1;
    utc.tm_hour = 8;
    utc.tm_min = 30;
    // timegm reads the fields as UTC. mktime would take them as local time and the conversion
    // below would then cancel out.
    std::time_t secs = timegm(&utc);
    std::tm local{};
    localtime_r(&secs, &local);
    char expect[40];
    // time_t has no fractions, so the milliseconds are written into the format as plain text; a
    // shift of zone leaves them as they were.
    std::strftime(expect, sizeof expect, "%Y-%m-%d %H:%M:%S.250", &local);
    EXPECT_EQ(Render(r.results[0].rows[0][0]), expect);
}

// The type comes through as the bare word of the CREATE TABLE: nvarchar(20) is reported as
// "nvarchar", without its length.
TEST_F(TsqlTranslatorTest, DeclaredTypesReachTheResult) {
    auto r = session_->Execute("Select ID, Amount, Description, Qty + 1 as Q From TenderEntry", {});
    ASSERT_EQ(r.results[0].columns.size(), 4u);
    EXPECT_EQ(r.results[0].columns[0].declType, "int");
    EXPECT_EQ(r.results[0].columns[1].declType, "money");
    EXPECT_EQ(r.results[0].columns[2].declType, "nvarchar");
    // Qty + 1 is computed and has no column behind it, so its declared type is empty although Qty
    // itself is an int.
    EXPECT_EQ(r.results[0].columns[3].declType, "");
}

TEST_F(TsqlTranslatorTest, RecordsAffectedCountsChangedRowsOnly) {
    // Entries 1 and 3 are 'Visa' and match 'visa' without regard to case, hence 2.
    EXPECT_EQ(session_->Execute("Update TenderEntry Set Qty = 9 Where Description = 'visa'", {}).recordsAffected, 2);
    // An update that meets no row must report 0 and not the 2 left from the statement before it.
    EXPECT_EQ(session_->Execute("Update TenderEntry Set Qty = 9 Where Description = 'none'", {}).recordsAffected, 0);
}

// Making a table has to be part of the open transaction. The question goes through sysobjects, so
// it also shows that the catalogue does not go on listing a table whose creation was undone.
TEST_F(TsqlTranslatorTest, DdlInATransactionRollsBack) {
    session_->BeginTransaction();
    session_->Execute("CREATE TABLE [dbo].[Extra] ([A] int)", {});
    session_->RollbackTransaction();
    EXPECT_TRUE(session_->Execute("SELECT * FROM sysobjects WHERE name = 'Extra'", {}).results[0].rows.empty());
}

} // namespace
} // namespace vx::ado

namespace vx::ado {
namespace {

// Writing the number into the text makes each of the 1200 statements a different one, as callers
// do who splice values in. The text with a marker runs before and after them with another
// parameter, and must then give 'Cheque' for 3 and not the earlier 'Visa' for 2.
TEST_F(TsqlTranslatorTest, ManySplicedTextsKeepWorking) {
    const std::string prepared = "Select Description From Tender Where ID = ?";
    EXPECT_EQ(Render(session_->Execute(prepared, {std::int64_t{2}}).results[0]), (Rows{{"Visa"}}));
    // The results are not looked at, as most of these numbers match no tender; it is enough that
    // none of the statements throws.
    for (int i = 0; i < 1200; ++i)
        session_->Execute("Select Description From Tender Where ID = " + std::to_string(i), {});
    EXPECT_EQ(Render(session_->Execute(prepared, {std::int64_t{3}}).results[0]), (Rows{{"Cheque"}}));
}

// The system catalogue is there for every text, also after the transaction
// in which it was first read is rolled back, wholly or to a savepoint.
TEST_F(TsqlTranslatorTest, TheCatalogueFirstReadInATransactionOutlivesItsRollback) {
    const std::string objects = "SELECT name FROM sysobjects WHERE name = 'Tender'";
    const std::string columns = "SELECT count(*) FROM syscolumns WHERE id = object_id('TenderEntry')";
    // levels is how many transactions are opened inside one another, and rolledBack how many of
    // them are undone, counted from the innermost. So 2 and 1 undo the inner level and commit the
    // outer one.
    const struct {
        const char* id;
        int levels;
        int rolledBack;
    } rows[] = {
        {"rolled back", 1, 1},
        {"rolled back to a savepoint, then wholly", 2, 2},
        {"rolled back to a savepoint, then committed", 2, 1},
        {"committed", 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // A new session for each row, so that the first read of the catalogue falls inside that
        // row's transaction. The file stays, so the tables from SetUp are still there and need no
        // second run of kSchema.
        session_ = std::make_unique<SqliteSession>(root() / "t.db");
        for (int i = 0; i < row.levels; ++i) session_->BeginTransaction();
        // This read happens at the deepest level. Whatever the session sets up for it in the
        // database belongs to that level and could be undone with it.
        EXPECT_EQ(Render(session_->Execute(objects, {}).results.at(0)), (Rows{{"Tender"}}));
        for (int i = 0; i < row.levels; ++i) {
            // Levels close from the inside out, so the first passes of this loop end the innermost
            // ones. Each level opened above is closed exactly once, which leaves no transaction
            // open for the queries below.
            if (i < row.rolledBack) session_->RollbackTransaction();
            else session_->CommitTransaction();
        }
        EXPECT_EQ(Render(session_->Execute(objects, {}).results.at(0)), (Rows{{"Tender"}}));
        // syscolumns is first read here, after the transaction has ended, so it must be available
        // as well. TenderEntry has six columns in kSchema.
        EXPECT_EQ(Render(session_->Execute(columns, {}).results.at(0)), (Rows{{"6"}}));
    }
}

// A translation depends on the columns of the tables it names; after any
// schema change, by this connection or another, the next text sees the
// columns as they are. The table is known to the session before the change.
TEST_F(TsqlTranslatorTest, ASchemaChangeIsSeenByTheNextText) {
    const char* const addText = "ALTER TABLE PosUser ADD [Nick] nvarchar(10) NOT NULL DEFAULT ('x')";
    // The same change as one commit of a plain SQLite connection (the sqlite3
    // tool's), so that a count of commits that took a write changing
    // nothing for a commit would miss it.
    const char* const rawAddText = "ALTER TABLE PosUser ADD COLUMN Nick NVARCHAR(10) NOT NULL DEFAULT 'x'";
    // A number column under the same name, where "+" would add and give 14. It is used only in the
    // change that is rolled back, so that a translation made for it is wrong for the text column
    // added afterwards.
    const char* const addNumber = "ALTER TABLE PosUser ADD [Nick] int NOT NULL DEFAULT (7)";
    // Shows which column type the translator had in mind. Taken as text, 'x' + 'x' is joined to
    // "xx"; left as a numeric "+", SQLite would turn both into 0. The condition on Age picks the
    // one row of Ann.
    const std::string use = "Select Nick + Nick From PosUser Where Age = 30";
    struct Row {
        // Names the row in failure messages.
        const char* id;
        std::vector<const char*> own;    // run by the session first ("begin"/"rollback"/"commit" steer it)
        std::vector<const char*> other;  // then by a plain SQLite connection to the file
    };
    const Row rows[] = {
        {"another connection", {}, {rawAddText}},
        {"another connection after own writes", {"insert into PosUser values ('Bo', 'Lind', 50)"}, {rawAddText}},
        {"another connection after an own write that changed nothing", {"Update PosUser Set Age = 1 Where Age = 99"},
         {rawAddText}},
        {"another connection after its own write", {}, {"UPDATE PosUser SET Age = 31 WHERE Age = 31", rawAddText}},
        {"this connection", {addText}, {}},
        {"this connection in a transaction", {"begin", addText, "commit"}, {}},
        // The undone change's version number comes back with the next one.
        {"this connection's change rolled back, another's made",
         {"begin", addNumber, "Select Nick + Nick From PosUser Where Age = 30", "rollback"}, {rawAddText}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        session_.reset();
        // The empty ending stands for the database itself, the other two for the files SQLite
        // keeps beside it. The session was closed just before, so nothing still holds them.
        for (const char* ext : {"", "-wal", "-shm"}) std::filesystem::remove(root() / (std::string("t.db") + ext));
        session_ = std::make_unique<SqliteSession>(root() / "t.db");
        for (const char* s : kSchema) session_->Execute(s, {});
        // Joining two text columns makes the translator look up PosUser's columns, so what it
        // knows of the table dates from before the change.
        session_->Execute("Select LastName + FirstName From PosUser", {});
        for (const char* s : row.own) {
            // A std::string is needed for the comparisons below, which on char pointers would
            // compare addresses. The three steering words call the session's own transaction
            // methods; other steps are run as T-SQL.
            const std::string step = s;
            if (step == "begin") session_->BeginTransaction();
            else if (step == "commit") session_->CommitTransaction();
            else if (step == "rollback") session_->RollbackTransaction();
            else session_->Execute(step, {});
        }
        // Rows in which only the session makes the change open no second connection.
        if (!row.other.empty()) {
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open((root() / "t.db").c_str(), &other), SQLITE_OK);
            // Outside a transaction SQLite commits each statement by itself, so these are separate
            // commits. The UPDATE on Age 31 meets no row, as the ages are 30 and 40, and thus
            // commits without changing anything.
            for (const char* s : row.other) EXPECT_EQ(sqlite3_exec(other, s, nullptr, nullptr, nullptr), SQLITE_OK) << s;
            // Closed before the session is asked again, so the change is complete in the file and
            // no lock of this connection is in the way.
            sqlite3_close(other);
        }
        // The same session answers without being reopened, so it has to notice the change by
        // itself.
        EXPECT_EQ(Render(session_->Execute(use, {}).results.at(0)), (Rows{{"xx"}}));
    }
}

// The session knows the tables by the catalogue it read for its first
// statement; a table another connection makes after that is known to the
// next text, whatever case the text spells it in and whatever its name holds.
// A positional insert shows it: the identity column is left to the engine
// only when the table's columns are known.
TEST_F(TsqlTranslatorTest, ATableMadeAfterTheCatalogueWasReadIsKnownByAnySpelling) {
    // Any first statement would do; it makes the session read the catalogue while the table made
    // below does not yet exist.
    session_->Execute("Select Description From Tender", {});
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((root() / "t.db").c_str(), &other), SQLITE_OK);
    // Inside double quotes SQL writes a quote twice, so the table is called Odd"Name. Within the
    // square brackets used below, the same quote stands once.
    EXPECT_EQ(sqlite3_exec(other,
                           "CREATE TABLE \"Odd\"\"Name\" (ID INTEGER PRIMARY KEY AUTOINCREMENT, Note NVARCHAR(10))",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    // One value for a table of two columns: if the identity column were not known, the counts
    // would differ and the insert would fail.
    session_->Execute("Insert Into [odd\"NAME] Values ('a')", {});
    // A second spelling must lead to the same table and go on with its numbering, so this row gets
    // 2.
    session_->Execute("Insert Into [ODD\"name] Values ('b')", {});
    EXPECT_EQ(Render(session_->Execute("Select ID, Note From [Odd\"Name] Order By ID", {}).results.at(0)),
              (Rows{{"1", "a"}, {"2", "b"}}));
    // A name no table has stays unknown, and says so when it is used.
    EXPECT_THROW(session_->Execute("Insert Into [Odd\"Names] Values ('c')", {}), vb::VbError);
}

// object_id and OBJECTPROPERTY answer each call from the catalogue as it is
// then: called row after row in one query, and across a table's drop and
// its making again.
TEST_F(TsqlTranslatorTest, CatalogueFunctionsAnswerEachCallAsTheCatalogueIsThen) {
    // The argument is a column, so object_id gets another name on each row. A name without a table
    // gives NULL, which passes through OBJECTPROPERTY as NULL and not as 0.
    const std::string ids =
        "Select Description, OBJECTPROPERTY(object_id(Description), N'IsUserTable') From Tender Order By ID";
    // Puts a real table name between two that are not. An answer carried over from the row before
    // would show at once, as the expected column goes NULL, 1, NULL.
    session_->Execute("Update Tender Set Description = 'TenderEntry' Where Description = 'Visa'", {});
    EXPECT_EQ(Render(session_->Execute(ids, {}).results.at(0)),
              (Rows{{"CASH", "NULL"}, {"TenderEntry", "1"}, {"Cheque", "NULL"}}));
    // Asks about one fixed name. The same text is run before the drop, after it and after the
    // table is made again, so an answer kept along with the text would come out wrong.
    const std::string known = "Select Count(*) From sysobjects Where id = object_id('[dbo].[TenderEntry]')";
    EXPECT_EQ(Render(session_->Execute(known, {}).results.at(0)), (Rows{{"1"}}));
    session_->Execute("DROP TABLE TenderEntry", {});
    EXPECT_EQ(Render(session_->Execute(known, {}).results.at(0)), (Rows{{"0"}}));
    // The tender row still holds the word TenderEntry, but the table is gone, so its answer turns
    // to NULL while the other two stay as they were.
    EXPECT_EQ(Render(session_->Execute(ids, {}).results.at(0)), (Rows{{"CASH", "NULL"}, {"TenderEntry", "NULL"}, {"Cheque", "NULL"}}));
    // The new table has other columns than the old one; only its name has to be found again. An
    // answer remembered from the time it was missing would leave the count below at 0.
    session_->Execute("CREATE TABLE TenderEntry ([ID] int IDENTITY(1,1), [Note] nvarchar(5))", {});
    EXPECT_EQ(Render(session_->Execute(known, {}).results.at(0)), (Rows{{"1"}}));
    EXPECT_EQ(Render(session_->Execute(ids, {}).results.at(0)),
              (Rows{{"CASH", "NULL"}, {"TenderEntry", "1"}, {"Cheque", "NULL"}}));
}

} // namespace
} // namespace vx::ado
