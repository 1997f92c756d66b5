// HostQueryPlanTest.cpp - the receipt, journal, tender and posting queries of
// the catalogue and of the host, as SQLite plans them on a filled store in
// either schema: none may read a whole table that grows with the sales.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "eft/data/tests/AddInDatabaseTest.h"
#include "platform/ado/SqliteSession.h"
#include "platform/ado/TsqlTranslator.h"
#include "platform/files/SystemRoot.h"

namespace vx::eft::testing {
namespace {

// Tables with rows for every sale, card payment or shift.
const std::set<std::string>& GrowingTables() {
    // Lower-case on purpose: FullScans lowers the words of a statement before looking them up
    // here, so an entry with a capital would match nothing. A table left out of the set may be
    // read whole without failing a test.
    static const std::set<std::string> tables = {"transaction",     "transactionentry", "taxentry",
                                                 "tenderentry",     "accountreceivable", "journal",
                                                 "serial",          "tendertotals",      "batch",
                                                 "vxeft_accounthistory"};
    return tables;
}

// The cast to unsigned char keeps a byte above 127 from reaching tolower as a negative number, for
// which its behaviour is undefined.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One query to plan. The id goes into the failure trace; the text is fetched through the fixture's
// catalogue at check time, so a list can mix catalogue methods with literal statements that ignore
// the argument.
struct PlanCase {
    const char* id;
    std::function<std::string(const clsSQL&)> text;
};

// The "host" entries carry their SQL as literals and so follow no change made in the catalogue.
std::vector<PlanCase> ClassicCases() {
    return {
        {"GetTransactionHeader", [](const clsSQL& s) { return s.GetTransactionHeader(); }},
        {"GetTransactionDetails", [](const clsSQL& s) { return s.GetTransactionDetails(); }},
        {"ChkTransactionDetails", [](const clsSQL& s) { return s.ChkTransactionDetails(); }},
        {"GetTenderDetails", [](const clsSQL& s) { return s.GetTenderDetails(); }},
        {"GetEntryTaxDetails", [](const clsSQL& s) { return s.GetEntryTaxDetails(); }},
        {"GetCreditTenderDetails", [](const clsSQL& s) { return s.GetCreditTenderDetails(); }},
        {"GetChangeGiven", [](const clsSQL& s) { return s.GetChangeGiven(); }},
        {"GetTenderEntryDetails", [](const clsSQL& s) { return s.GetTenderEntryDetails(); }},
        {"GetPreviousRecallType", [](const clsSQL& s) { return s.GetPreviousRecallType(); }},
        {"UpdateBatch", [](const clsSQL& s) { return s.UpdateBatch(); }},
        {"host recall customer", [](const clsSQL&) {
             return std::string("SELECT CustomerID FROM [Transaction] WHERE TransactionNumber = ?");
         }},
        {"host recall lines", [](const clsSQL&) {
             return std::string("SELECT ItemID, Price, FullPrice, Quantity FROM TransactionEntry WHERE "
                                "TransactionNumber = ?");
         }},
        {"host last sale", [](const clsSQL&) {
             // A MAX without a WHERE can still pass: when the column is the row key or leads an
             // index, SQLite takes one end of it and the plan says SEARCH instead of SCAN.
             return std::string("SELECT MAX(TransactionNumber) AS Highest FROM [Transaction]");
         }},
        {"host open batch", [](const clsSQL&) {
             // The sort must not be bought by walking the table in batch order: such a plan reads
             // SCAN and fails, so the look-up has to start from an index on a filtered column.
             return std::string("SELECT BatchNumber AS Open FROM Batch WHERE RegisterID = ? AND Status = 0 ORDER BY "
                                "BatchNumber DESC");
         }},
        {"host batch totals", [](const clsSQL&) {
             // The plan of an UPDATE covers how its rows are found, so a batch key without an
             // index would show up here as a scan although nothing is selected.
             return std::string("UPDATE Batch SET TotalTendered = TotalTendered + ?, TotalChange = TotalChange + ? "
                                "WHERE BatchNumber = ?");
         }},
    };
}

// In this schema the host texts key a sale by ID in [Transaction] and by TransactionID in
// TransactionEntry. UpdateBatch is the same catalogue method in both lists; GetChangeGiven and
// GetPreviousRecallType are planned for the classic schema only.
std::vector<PlanCase> VurCases() {
    return {
        {"GetTransactionHeaderPOS2009", [](const clsSQL& s) { return s.GetTransactionHeaderPOS2009(); }},
        {"GetTransactionDetailsPOS2009", [](const clsSQL& s) { return s.GetTransactionDetailsPOS2009(); }},
        {"ChkTransactionDetailsPOS2009", [](const clsSQL& s) { return s.ChkTransactionDetailsPOS2009(); }},
        {"GetTenderDetailsPOS2009", [](const clsSQL& s) { return s.GetTenderDetailsPOS2009(); }},
        {"GetEntryTaxDetailsPOS2009", [](const clsSQL& s) { return s.GetEntryTaxDetailsPOS2009(); }},
        {"GetCreditTenderDetailsPOS2009", [](const clsSQL& s) { return s.GetCreditTenderDetailsPOS2009(); }},
        {"GetTenderEntryDetailsPOS2009", [](const clsSQL& s) { return s.GetTenderEntryDetailsPOS2009(); }},
        {"UpdateBatch", [](const clsSQL& s) { return s.UpdateBatch(); }},
        {"host recall customer", [](const clsSQL&) {
             return std::string("SELECT CustomerID FROM [Transaction] WHERE ID = ?");
         }},
        {"host recall lines", [](const clsSQL&) {
             return std::string("SELECT ItemID, Price, FullPrice, Quantity FROM TransactionEntry WHERE "
                                "TransactionID = ?");
         }},
        {"host last sale", [](const clsSQL&) { return std::string("SELECT MAX(ID) AS Highest FROM [Transaction]"); }},
        {"host open batch", [](const clsSQL&) {
             return std::string("SELECT ID AS Open FROM Batch WHERE RegisterID = ? AND Status = 0 ORDER BY ID DESC");
         }},
        {"host batch totals", [](const clsSQL&) {
             return std::string("UPDATE Batch SET TotalTendered = TotalTendered + ?, TotalChange = TotalChange + ? "
                                "WHERE ID = ?");
         }},
    };
}

// The card path's texts, which name the classic columns on both schemas.
std::vector<PlanCase> TenderCases() {
    // UpdateCreditCardDetails goes through CStr because its result is not returned as a string
    // directly. Both schemas run this list, which is why Fill writes TransactionNumber and
    // BatchNumber into TenderEntry for either one.
    return {
        {"UpdateCreditCardDetails", [](const clsSQL& s) { return vb::CStr(s.UpdateCreditCardDetails()); }},
        {"GetTenderEntries", [](const clsSQL& s) { return s.GetTenderEntries(); }},
        {"UpdateApprovalCode", [](const clsSQL& s) { return s.UpdateApprovalCode(); }},
        {"UpdateChangedTenderId", [](const clsSQL& s) { return s.UpdateChangedTenderId(); }},
        {"UpdateTenderEntry", [](const clsSQL& s) { return s.UpdateTenderEntry(); }},
        {"UpdateTenderEntryCCDtls", [](const clsSQL& s) { return s.UpdateTenderEntryCCDtls(); }},
        {"UpdateTenderEntryDescription", [](const clsSQL& s) { return s.UpdateTenderEntryDescription(); }},
        {"CheckForMultiTender", [](const clsSQL& s) { return s.CheckForMultiTender(); }},
        {"UpdateTenderTotals", [](const clsSQL& s) { return s.UpdateTenderTotals(); }},
        {"UpdateTenderTotals_Split", [](const clsSQL& s) { return s.UpdateTenderTotals_Split(); }},
    };
}

// The tables of the file, for the translator.
class RawSchema : public ado::SchemaCatalog {
public:
    // The connection is borrowed: the fixture opens and closes it, and the catalogue must not be
    // asked for a new table after that.
    explicit RawSchema(sqlite3* db) : db_(db) {}
    // Looks in the cache first, then reads the columns from SQLite, and returns null for a name
    // that is no table. Names compare without case. Misses are not cached.
    const ado::TableInfo* FindTable(std::string_view name) const override {
        const std::string key = Lower(std::string(name));
        for (const auto& t : tables_)
            if (Lower(t.name) == key) return &t;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_,
                           "SELECT m.name, p.name, p.type, p.pk FROM sqlite_master m JOIN pragma_table_info(m.name) p "
                           "WHERE m.type = 'table' AND m.name = ?1 COLLATE NOCASE",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        ado::TableInfo table;
        while (sqlite3_step(st) == SQLITE_ROW) {
            table.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            ado::ColumnInfo c;
            c.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            // The declared length is cut off below: "NVARCHAR(50)" becomes "nvarchar". Without a
            // parenthesis find gives npos and substr keeps the whole type.
            std::string type = Lower(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
            c.type = type.substr(0, type.find('('));
            // p.pk is 0 outside the primary key and 1 for its first column; INTEGER there is how
            // SQLite declares a row id. The comparison uses the type before the cut, so it needs
            // exactly "integer".
            c.identity = type == "integer" && sqlite3_column_int(st, 3) == 1;
            table.columns.push_back(c);
        }
        sqlite3_finalize(st);
        // The name is filled from the first row, so an empty one means that no row came back.
        if (table.name.empty()) return nullptr;
        tables_.push_back(std::move(table));
        return &tables_.back();
    }

private:
    sqlite3* db_;
    // A deque, because FindTable hands out pointers to its elements: push_back leaves those valid,
    // where a growing vector would move the tables. Mutable so that the const look-up can fill it.
    mutable std::deque<ado::TableInfo> tables_;
};

// The parameter picks both the store's schema and the statements to plan, so the two cannot
// disagree. raw_ is a second connection to the file that the ADO connection fills.
class HostQueryPlanTest : public AddInDatabaseTest, public ::testing::WithParamInterface<host::Schema> {
protected:
    host::Schema StoreSchema() const override { return GetParam(); }

    void SetUp() override {
        AddInDatabaseTest::SetUp();
        // A failed ASSERT in the base's SetUp returns from that function alone; without this check
        // the lines below would go on with a half-built store.
        if (HasFatalFailure()) return;
        CreateTables();
        // What the add-in's setup adds to its tables.
        db_->Execute(sql_->CreateVxEFT_AccountHistoryIndex());
        // 200 sales give 400 rows each in TransactionEntry and TenderEntry and 200 in the other
        // tables Fill writes.
        Fill(200);
        // Opened once Fill has committed. SQLITE_OPEN_CREATE is left out, so a wrong path fails
        // here instead of giving an empty database; write access is needed by the tests that drop
        // an index.
        ASSERT_EQ(sqlite3_open_v2((files::SystemRoot::Path() / "host.db").c_str(), &raw_, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        // The server's functions, so the translated texts prepare.
        ado::RegisterServerFunctions(raw_);
    }

    void TearDown() override {
        // Closed before the base cleans up. After a SetUp that stopped early raw_ is still null,
        // and sqlite3_close does nothing with a null.
        sqlite3_close(raw_);
        AddInDatabaseTest::TearDown();
    }

    // `sales` sales of two lines, a tax row, a cash and a card tender, a
    // journal row, an account row and an account-history row each.
    void Fill(int sales) {
        const bool vur = GetParam() == host::Schema::Vur2009;
        // The key column of TransactionEntry and TaxEntry. AccountReceivable and
        // VxEFT_AccountHistory take TransactionNumber in either schema.
        const std::string tx = vur ? "TransactionID" : "TransactionNumber";
        // One transaction for the lot: a sale takes 9 inserts, so 200 sales would otherwise mean
        // 1800 separate commits.
        db_->BeginTrans();
        for (int n = 1; n <= sales; ++n) {
            const std::string id = std::to_string(n);
            db_->Execute(vur ? "INSERT INTO [Transaction] (ID, ReceiptNumber, BatchID, CashierID, CustomerID, [Time], "
                               "Total) VALUES (" + id + ", '" + id + "', 1, 1, 1, '2026-03-10 12:00:00', 20)"
                             : "INSERT INTO [Transaction] (TransactionNumber, BatchNumber, CashierID, CustomerID, "
                               "[Time], Total) VALUES (" + id + ", 1, 1, 1, '2026-03-10 12:00:00', 20)");
            for (int line = 0; line < 2; ++line) {
                db_->Execute("INSERT INTO TransactionEntry (" + tx + ", ItemID, Price, FullPrice, Quantity) VALUES (" +
                             id + ", 1, 10, 10, 1)");
            }
            db_->Execute("INSERT INTO TaxEntry (" + tx + ", TaxID, Tax) VALUES (" + id + ", 1, 1)");
            // For sale 7 the values are (7, 7, 1, 1, 'Cash', 10) under Vur2009 and (7, 1, 1,
            // 'Cash', 10) under Classic: the number is repeated just where the extra column is.
            db_->Execute(std::string("INSERT INTO TenderEntry (") + (vur ? "TransactionID, " : "") +
                         "TransactionNumber, BatchNumber, TenderID, Description, Amount) VALUES (" +
                         (vur ? id + ", " : "") + id + ", 1, 1, 'Cash', 10)");
            db_->Execute(std::string("INSERT INTO TenderEntry (") + (vur ? "TransactionID, " : "") +
                         "TransactionNumber, BatchNumber, TenderID, Description, Amount) VALUES (" +
                         (vur ? id + ", " : "") + id + ", 1, 3, 'Visa', 10)");
            db_->Execute("INSERT INTO Journal (ReferenceID, TransactionType) VALUES (" + id + ", 1)");
            db_->Execute("INSERT INTO AccountReceivable (TransactionNumber, CustomerID, Balance, OriginalAmount) VALUES (" +
                         id + ", 1, 0, 1)");
            db_->Execute("INSERT INTO VxEFT_AccountHistory (TransactionNumber, Amount) VALUES (" + id + ", 10)");
        }
        db_->CommitTrans();
    }

    // The SQLite statements of `tsql` (guards and COMPUTE totals included).
    std::vector<std::string> Statements(const std::string& tsql) {
        RawSchema schema(raw_);
        std::vector<std::string> out;
        for (const auto& step : ado::TsqlTranslator::Translate(tsql, schema).steps) {
            // A step without a guard has an empty test text, which must not be planned as a
            // statement.
            if (!step.test.sql.empty()) out.push_back(step.test.sql);
            for (const auto& body : step.body) out.push_back(body.sql);
        }
        return out;
    }

    // The growing tables `sql` reads whole, by the names its plan gives.
    std::vector<std::string> FullScans(const std::string& sql) {
        // The growing tables of this statement and their aliases, named with
        // quotes or without.
        std::vector<std::string> words;
        // The quotes stand outside the group, so "TaxEntry" and TaxEntry give the same word. A dot
        // separates words: TX.ID yields tx and id.
        static const std::regex word(R"re("?(\w+)"?)re");
        for (std::sregex_iterator it(sql.begin(), sql.end(), word), end; it != end; ++it) words.push_back(Lower((*it)[1]));
        // Words that can follow a table name without being its alias: in FROM TaxEntry WHERE the
        // next word is where, so no alias is taken.
        static const std::set<std::string> keywords = {"on", "where", "set", "left", "inner", "join", "group",
                                                       "order", "values", "select", "as", "from", "outer"};
        // Aliases are collected because a plan may name the alias instead of the table. "TaxEntry"
        // AS "TX" adds taxentry and, after stepping over as, tx.
        std::set<std::string> names;
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (!GrowingTables().count(words[i])) continue;
            names.insert(words[i]);
            std::size_t next = i + 1;
            if (next < words.size() && words[next] == "as") ++next;
            if (next < words.size() && !keywords.count(words[next])) names.insert(words[next]);
        }
        sqlite3_stmt* st = nullptr;
        // EXPLAIN QUERY PLAN describes a statement without running it, so UPDATE texts change no
        // rows and the ? markers can stay unbound.
        const std::string explain = "EXPLAIN QUERY PLAN " + sql;
        // A text that does not prepare yields no plan and therefore no scans, so it is this
        // expectation that keeps it from passing.
        EXPECT_EQ(sqlite3_prepare_v2(raw_, explain.c_str(), -1, &st, nullptr), SQLITE_OK)
            << sqlite3_errmsg(raw_) << "\n" << sql;
        std::vector<std::string> scans;
        // SQLite versions word the line differently: "SCAN TABLE TaxEntry AS TX" captures TaxEntry
        // and "SCAN TX" captures TX, and names holds both. Reading a whole index, as in "SCAN TX
        // USING COVERING INDEX", counts as well; a SEARCH line does not match.
        static const std::regex scan(R"(^SCAN (?:TABLE )?(\w+))");
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            // Column 3 holds the plan's wording. It is copied into a named string because the
            // match object keeps iterators into it.
            const std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
            std::smatch m;
            if (std::regex_search(detail, m, scan) && names.count(Lower(m[1]))) scans.push_back(detail);
        }
        sqlite3_finalize(st);
        return scans;
    }

    // Compares with an empty list instead of calling empty(), so that a failure prints the
    // offending plan lines.
    void ExpectNoFullScan(const std::vector<PlanCase>& cases) {
        for (const auto& row : cases) {
            SCOPED_TRACE(row.id);
            for (const auto& sql : Statements(row.text(*sql_))) {
                EXPECT_EQ(FullScans(sql), std::vector<std::string>{}) << sql;
            }
        }
    }

    sqlite3* raw_ = nullptr;
};

TEST_P(HostQueryPlanTest, ReceiptJournalAndPostingQueriesReadNoWholeGrowingTable) {
    ExpectNoFullScan(GetParam() == host::Schema::Vur2009 ? VurCases() : ClassicCases());
}

TEST_P(HostQueryPlanTest, CardPathTenderEntryQueriesReadNoWholeGrowingTable) { ExpectNoFullScan(TenderCases()); }

// The check itself: without the host's indexes the entry look-ups scan.
TEST_P(HostQueryPlanTest, EntryLookUpWithoutItsIndexIsReportedAsFullScan) {
    const bool vur = GetParam() == host::Schema::Vur2009;
    // No scan with the index and one without it shows that an empty result comes from the plan,
    // not from a name the check failed to recognise.
    const std::string sql = "SELECT \"ID\" FROM \"TaxEntry\" AS \"TX\" WHERE \"" +
                            std::string(vur ? "TransactionID" : "TransactionNumber") + "\" = ?";
    EXPECT_EQ(FullScans(sql), std::vector<std::string>{});
    const std::string drop =
        std::string("DROP INDEX ") + (vur ? "IX_TaxEntry_TransactionID" : "IX_TaxEntry_TransactionNumber");
    ASSERT_EQ(sqlite3_exec(raw_, drop.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw_);
    EXPECT_EQ(FullScans(sql).size(), 1u);
}

// The check read only tables named in quotes: a statement naming a growing
// table bare (as the add-in's texts do) passed whatever its plan.
TEST_P(HostQueryPlanTest, TableNamedWithoutQuotesIsCheckedForWholeReads) {
    const std::string key = GetParam() == host::Schema::Vur2009 ? "TransactionID" : "TransactionNumber";
    // In the join, Tax is not a growing table, so a plan line for it is not counted and the
    // expected size stays 1.
    const std::vector<std::pair<const char*, std::string>> forms = {
        {"quoted with alias", "SELECT \"ID\" FROM \"TaxEntry\" AS \"TX\" WHERE \"" + key + "\" = ?"},
        {"bare with alias", "SELECT ID FROM TaxEntry TX WHERE " + key + " = ?"},
        {"bare with AS", "SELECT TX.ID FROM TaxEntry AS TX WHERE TX." + key + " = ?"},
        {"bare without alias", "SELECT ID FROM TaxEntry WHERE " + key + " = ?"},
        {"bare in a join", "SELECT E.ID FROM Tax T INNER JOIN TaxEntry E ON E.TaxID = T.ID WHERE E." + key + " = ?"},
    };
    const std::string drop = "DROP INDEX IX_TaxEntry_" + key;
    ASSERT_EQ(sqlite3_exec(raw_, drop.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw_);
    for (const auto& [id, sql] : forms) {
        SCOPED_TRACE(id);
        EXPECT_EQ(FullScans(sql).size(), 1u) << sql;
    }
}

// The lambda turns the schema into the last part of the test's name, so a failure tells which
// store it came from. GoogleTest accepts letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Schemas, HostQueryPlanTest, ::testing::Values(host::Schema::Classic, host::Schema::Vur2009),
                         [](const auto& info) { return info.param == host::Schema::Vur2009 ? "Vur2009" : "Classic"; });

} // namespace
} // namespace vx::eft::testing
