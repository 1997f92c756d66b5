// TsqlTranslator.h - turns the T-SQL texts the system sends into SQLite or
// PostgreSQL statements with the meaning SQL Server gives them.
//
// Exports: ColumnInfo, TableInfo, SchemaCatalog (what the translator needs to
// know of the database), SqlText, Step, Translation and TsqlTranslator.
//
// Model: a text is split into tokens (bare words, [bracketed] and "quoted"
// names, 'strings' and N'strings', numbers, "?" markers, punctuation), cut
// into statements at ";" outside quotes, and each statement is rewritten by
// its kind (SELECT, INSERT, UPDATE, DELETE, CREATE/DROP/ALTER TABLE, the
// IF [NOT] EXISTS guard, the server-configuration calls). Every "?" of the
// text keeps its position in the whole batch, so a statement that moves or
// repeats a marker (the COMPUTE total, the guarded insert) still binds the
// caller's n-th parameter. A construct the translator does not know raises
// -2147217900 naming it: a text never runs with a changed meaning.
//
// Where SQLite needs the schema (string "+" on text columns, money
// rounding, identity and row-version columns, the server's clock as a
// default) the translator asks a SchemaCatalog; a translation is therefore
// valid for one schema version only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx::ado {

// One column as the translator sees it: the T-SQL base type in lower case
// ("int", "smallint", "money", "datetime", "nvarchar", "ntext", "float",
// "timestamp", ...), the declared length of a text column (0 for none).
struct ColumnInfo {
    std::string name;
    std::string type;
    int length = 0;
    bool identity = false;    // numbered by the engine (IDENTITY(1,1))
    bool rowVersion = false;  // "timestamp": renewed on every update
    bool nowDefault = false;  // default(Getdate()): the server's local now
    bool IsText() const;
    bool IsMoney() const;
    bool IsWhole() const;  // int, smallint, tinyint, bigint: no fractions stored
};

struct TableInfo {
    std::string name;
    std::vector<ColumnInfo> columns;
    // The column called `name` ignoring case, or nullptr.
    const ColumnInfo* Find(std::string_view name) const;
};

// The tables of the database the text will run on.
class SchemaCatalog {
public:
    virtual ~SchemaCatalog() = default;
    // The table called `name` ignoring case, or nullptr when there is none.
    virtual const TableInfo* FindTable(std::string_view name) const = 0;
};

// The engine a translation is for. Where the two engines differ, one table
// of the translator gives each T-SQL construct its form for each of them
// (see Constructs() in TsqlTranslator.cpp); the statement kinds and the
// rewrites of the expressions are the same code for both.
enum class SqlDialect {
    Sqlite,    // "?" markers, SQLite's own functions and the session's
    Postgres,  // "$n" markers, the catalogue schema vx_server of the database
};

// The position in `markers` of a value that is no parameter of the caller's:
// the local now the engine binds (T-SQL's GetDate() on the server engine,
// which takes its clock from the till as the embedded engine does).
inline constexpr int kNowMarker = -1;

// One statement; `markers` gives, for each "?" (SQLite) or "$n" (n counting
// from 1, PostgreSQL) in `sql` in order, the zero-based position of the
// caller's parameter that fills it, or kNowMarker.
struct SqlText {
    std::string sql;
    std::vector<int> markers;
    // An insert into a table with an identity column, returning the key it
    // gave its row (PostgreSQL only: SQLite keeps the last rowid itself).
    bool returnsIdentity = false;
};

enum class StepKind {
    Run,          // run `body` in order
    Nothing,      // accepted and ignored (server configuration)
    IfExists,     // run `body` when `test` returns a row
    IfNotExists,  // run `body` when `test` returns no row
};

struct Step {
    StepKind kind = StepKind::Run;
    SqlText test;
    std::vector<SqlText> body;
};

struct Translation {
    std::vector<Step> steps;
    int markerCount = 0;  // the "?" markers of the whole text
    // Set by TranslatePart when it stopped after a statement that changes the
    // schema: the (zero-based) statement of the text to translate next, once
    // `steps` ran. 0 when the text has nothing after these steps.
    std::size_t resumeAt = 0;
};

class TsqlTranslator {
public:
    // The expression the translator stores as the default of a
    // default(Getdate()) column, built only from SQLite's own functions so
    // that other tools can still insert into the file.
    static const char* const kNowDefault;

    // Translates `tsql` against `schema`. Throws vx::vb::VbError
    // -2147217900 (error in the command text) for a construct it does not
    // know or a text it cannot read, naming the construct.
    static Translation Translate(std::string_view tsql, const SchemaCatalog& schema,
                                 SqlDialect dialect = SqlDialect::Sqlite);

    // Translates the statements of `tsql` from `fromStatement` on, up to and
    // including the first that changes the schema (CREATE, DROP or ALTER
    // TABLE, guarded or not); `resumeAt` then says where the rest begins, to
    // be translated against the schema as that statement left it. Markers keep
    // their positions in the whole text. Raises as Translate does.
    static Translation TranslatePart(std::string_view tsql, const SchemaCatalog& schema,
                                     std::size_t fromStatement, SqlDialect dialect = SqlDialect::Sqlite);

    // The default expression a PostgreSQL column of default(Getdate()) keeps.
    static const char* const kPostgresNowDefault;
};

} // namespace vx::ado
