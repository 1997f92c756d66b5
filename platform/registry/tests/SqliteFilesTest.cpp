#include "platform/registry/SqliteFiles.h"

#include "platform/files/testing/FreshRootTest.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace vx::registry {
namespace {

using files::testing::FreshRootTest;

// A connection on a file of the fresh root, closed at the end.
class Connection {
public:
    Connection(const std::filesystem::path& file, bool gathered) {
        EXPECT_EQ(OpenSqliteFile(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db_, gathered), SQLITE_OK);
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=FULL");
    }
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int Exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
    // The first column of the first row of `sql`, as text ("" for none).
    std::string One(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        std::string out;
        if (st && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0)) {
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

using SqliteFilesTest = FreshRootTest;

// What a connection on the gathered log files commits, another connection
// on the default layer reads at once, whatever the commit's size (a few
// frames in one write, a commit larger than one write takes, a large
// seeding), and what it takes back nobody reads.
TEST_F(SqliteFilesTest, EveryCommitIsReadByAnotherConnectionAtOnce) {
    ASSERT_NE(GatheredLogFiles(), nullptr);
    const auto file = root() / "gathered.db";
    Connection writer(file, true);
    ASSERT_EQ(writer.Exec("CREATE TABLE Sale (ID INTEGER PRIMARY KEY, Body BLOB)"), SQLITE_OK);
    Connection reader(file, false);
    struct Row {
        const char* id;
        int rows;
        int bytes;  // of each row
    };
    const Row rows[] = {
        {"one-small-row", 1, 100},
        {"just-under-one-write", 20, 5000},
        {"past-one-write", 40, 5000},
        {"large-seeding", 200, 20000},
    };
    std::int64_t total = 0, count = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ASSERT_EQ(writer.Exec("BEGIN"), SQLITE_OK);
        for (int i = 0; i < row.rows; ++i) {
            ASSERT_EQ(writer.Exec("INSERT INTO Sale (Body) VALUES (randomblob(" + std::to_string(row.bytes) + "))"),
                      SQLITE_OK);
        }
        ASSERT_EQ(writer.Exec("COMMIT"), SQLITE_OK);
        total += static_cast<std::int64_t>(row.rows) * row.bytes;
        count += row.rows;
        EXPECT_EQ(reader.One("SELECT COUNT(*) || ' ' || SUM(LENGTH(Body)) FROM Sale"),
                  std::to_string(count) + " " + std::to_string(total));
        EXPECT_EQ(reader.One("PRAGMA integrity_check"), "ok");

        ASSERT_EQ(writer.Exec("BEGIN"), SQLITE_OK);
        ASSERT_EQ(writer.Exec("INSERT INTO Sale (Body) VALUES (randomblob(" + std::to_string(row.bytes) + "))"),
                  SQLITE_OK);
        ASSERT_EQ(writer.Exec("ROLLBACK"), SQLITE_OK);
        EXPECT_EQ(reader.One("SELECT COUNT(*) FROM Sale"), std::to_string(count));
    }
    // The commits are in the file: a connection opened afterwards, with the
    // writer checkpointed and closed, reads them all.
    EXPECT_EQ(writer.Exec("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
    Connection later(file, true);
    EXPECT_EQ(later.One("SELECT COUNT(*) || ' ' || SUM(LENGTH(Body)) FROM Sale"),
              std::to_string(count) + " " + std::to_string(total));
}

} // namespace
} // namespace vx::registry
