// DatabaseEngine.h - what a Connection needs of the database under it: run
// the system's T-SQL texts and keep transactions.
//
// Exports: DbValue, ResultColumn, ResultSet, ExecResult, DatabaseEngine.
//
// The embedded engine (SqliteSession) translates the texts for SQLite; a
// back end that passes them unchanged to a real server implements the same
// interface, so callers of Connection do not change.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vx::ado {

// A stored value: Null, a whole number, a double or a Windows-1252 text.
using DbValue = std::variant<std::monostate, std::int64_t, double, std::string>;

struct ResultColumn {
    std::string name;      // as SQL Server names it: the alias, the column, or ""
    std::string declType;  // the column's T-SQL base type ("money", "int", ...), "" for an expression
};

struct ResultSet {
    std::vector<ResultColumn> columns;
    std::vector<std::vector<DbValue>> rows;
};

struct ExecResult {
    std::vector<ResultSet> results;  // one per statement that returns rows
    std::int64_t recordsAffected = 0;  // rows changed by the statements without rows
};

class DatabaseEngine {
public:
    virtual ~DatabaseEngine() = default;
    // Runs a T-SQL text with its markers filled from `params` in order;
    // raises the provider's errors (AdoErrors.h).
    virtual ExecResult Execute(const std::string& tsql, const std::vector<DbValue>& params) = 0;
    virtual void BeginTransaction() = 0;
    virtual void CommitTransaction() = 0;
    virtual void RollbackTransaction() = 0;
    virtual int TransactionLevel() const = 0;
    // The key the last insert of this session gave its row (the identity of
    // an IDENTITY or AUTOINCREMENT column); 0 before the first insert. Rows
    // that triggers add do not change it.
    virtual std::int64_t LastInsertedIdentity() const { return 0; }
    // How long a statement waits for a database another connection holds
    // (the engine's own busy handling) before it fails with a time-out;
    // 0 waits without a bound.
    virtual void SetBusyTimeout(std::int32_t seconds) { (void)seconds; }
};

} // namespace vx::ado
