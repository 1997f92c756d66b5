// TsqlTranslator.cpp - the T-SQL to SQLite rewriting: tokenizer, statement
// kinds and expression rewrites (see TsqlTranslator.h for the model).
#include "platform/ado/TsqlTranslator.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "platform/ado/AdoErrors.h"

namespace vx::ado {

// Turns T-SQL text into statements for SQLite or PostgreSQL without building a syntax tree. The
// text becomes a flat token list, semicolons cut it into statements, and each statement is copied
// into a new token list with rewrites on the way. The tables a statement names are collected
// first, because column types decide several rewrites. Selects, writes and table definitions have
// their own methods, which leave ordinary expressions to Expr, and Out writes the finished list as
// text with its marker positions. Many unsupported forms end in Reject, which raises a
// command-text error.
const char* const TsqlTranslator::kNowDefault = "strftime('%Y-%m-%d %H:%M:%f','now','localtime')";
const char* const TsqlTranslator::kPostgresNowDefault = "LOCALTIMESTAMP(3)";

namespace {

// Compares byte by byte. The casts to unsigned char are needed because tolower is undefined for
// the negative values a plain char can hold for bytes from 0x80 up.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// This folded form is the key of the alias maps and of the keyword and function sets, so a lookup
// there must fold its word the same way.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Word is a bare word and may be a keyword; Name was written in brackets or double quotes. IsWord
// and IsKeyword accept Word alone, so [order] is not mistaken for ORDER, while IsName accepts both
// kinds.
enum class Tk { Word, Name, String, Number, Marker, Punct };

struct Token {
    Tk kind;
    std::string text;  // Word/Number/Punct as written; Name and String unquoted
    // It stays -1 for the other kinds. Now stores kNowMarker here for a clock value that has no
    // marker in the text.
    int marker = -1;   // Marker: its position in the batch
};

using Toks = std::vector<Token>;

// Being noreturn, it can end functions such as MatchParen and Target that have no value to give
// when nothing matches.
[[noreturn]] void Reject(const std::string& what) {
    RaiseProvider(kErrCommandText, "Syntax error or unsupported T-SQL in the command text: " + what);
}

bool IsWord(const Token& t, std::string_view w) { return t.kind == Tk::Word && EqualsNoCase(t.text, w); }
bool IsPunct(const Token& t, std::string_view p) { return t.kind == Tk::Punct && t.text == p; }
bool IsName(const Token& t) { return t.kind == Tk::Word || t.kind == Tk::Name; }

// Scans left to right, and the order of the tests matters: comments come before the operators that
// begin with the same character, N' before words, and digits before words, because a digit is a
// word character too. Markers are numbered from 0 across the whole text, so a statement cut out of
// a batch still knows which parameters belong to it.
Toks Tokenize(std::string_view s) {
    Toks out;
    int markers = 0;
    size_t i = 0;
    const size_t n = s.size();
    // Bytes from 0x80 up count as letters, so a name with accented letters stays one word.
    auto isWordChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
               static_cast<unsigned char>(c) >= 0x80;
    };
    while (i < n) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
        // The comment runs up to the newline, which the next round drops as a blank; a comment on
        // the last line ends with the text.
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            size_t end = s.find("*/", i + 2);
            if (end == std::string_view::npos) Reject("unterminated comment");
            i = end + 2;
            continue;
        }
        // Moving onto the quote drops the prefix, and N'abc' continues as 'abc'. An N without a
        // quote behind it falls through to the word branch.
        if ((c == 'N' || c == 'n') && i + 1 < n && s[i + 1] == '\'') { ++i; c = '\''; }
        if (c == '\'' || c == '[' || c == '"') {
            char close = c == '[' ? ']' : c;
            std::string text;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == close) {
                    // A doubled closing character stands for one of itself: 'it''s' gives it's,
                    // and [a]]b] gives a]b. An opening bracket inside a bracketed name has no such
                    // meaning and is kept as written.
                    if (i + 1 < n && s[i + 1] == close) { text += close; i += 2; continue; }
                    ++i;
                    closed = true;
                    break;
                }
                text += s[i++];
            }
            if (!closed) Reject(c == '\'' ? "unterminated string" : "unterminated name");
            out.push_back({c == '\'' ? Tk::String : Tk::Name, std::move(text)});
            continue;
        }
        // A dot begins a number when a digit follows, as in .5; otherwise it becomes punctuation,
        // as between a table and its column.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            size_t b = i;
            while (i < n && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
            if (i < n && (s[i] == 'e' || s[i] == 'E')) {
                // The exponent is taken when a digit really follows it. 1e-3 is one number, while
                // in 1else the scan stops after the 1 and the letter e begins the next word.
                size_t j = i + 1;
                if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
                if (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) {
                    i = j;
                    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
                }
            }
            out.push_back({Tk::Number, std::string(s.substr(b, i - b))});
            continue;
        }
        if (c == '@') Reject("variable " + std::string(s.substr(i, 20)));
        if (c == '#') Reject("temporary table " + std::string(s.substr(i, 20)));
        if (isWordChar(c)) {
            size_t b = i;
            while (i < n && isWordChar(s[i])) ++i;
            out.push_back({Tk::Word, std::string(s.substr(b, i - b))});
            continue;
        }
        if (c == '?') {
            // The position counts markers in the text as received, not in the translated
            // statement, where rewrites can repeat or add markers.
            out.push_back({Tk::Marker, "?", markers++});
            ++i;
            continue;
        }
        // Pairs are tried before single characters. Split in two, a pair such as <= would be
        // written by Emit with a blank in the middle, which is no operator.
        static const char* const two[] = {"<>", "!=", "<=", ">=", "||", "!<", "!>"};
        bool matched = false;
        for (const char* t : two) {
            if (s.substr(i, 2) == t) {
                out.push_back({Tk::Punct, t});
                i += 2;
                matched = true;
                break;
            }
        }
        if (matched) continue;
        if (std::string_view("(),.;=<>+-*/%&|^~:").find(c) == std::string_view::npos)
            Reject(std::string("character '") + c + "'");
        out.push_back({Tk::Punct, std::string(1, c)});
        ++i;
    }
    return out;
}

// An inner double quote is doubled, so a"b is written as "a""b" and cannot end the name early.
// Both engines read double quotes as marking a name.
std::string QuoteName(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Puts back the doubling that Tokenize removed: the token text it's is written as 'it''s'.
std::string QuoteString(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// No blank is written after an opening bracket or a dot, before a closing bracket, comma or dot,
// or between a bare word and an opening bracket: T.[Id] = ? comes out as T."Id" = ?. The markers
// list holds, in the order written, the batch position that each marker takes its value from, so a
// parameter used twice is listed twice.
SqlText Emit(const Toks& toks, SqlDialect dialect) {
    SqlText out;
    bool first = true;
    const Token* prev = nullptr;
    for (const auto& t : toks) {
        bool tight = first || (prev && (IsPunct(*prev, "(") || IsPunct(*prev, "."))) || IsPunct(t, ")") ||
                     IsPunct(t, ",") || IsPunct(t, ".") ||
                     (IsPunct(t, "(") && prev && prev->kind == Tk::Word);
        if (!tight) out.sql += ' ';
        switch (t.kind) {
            case Tk::Name:
                // PostgreSQL has no empty name; "?column?" is the name it
                // gives an unnamed expression itself, read back as "".
                out.sql += t.text.empty() && dialect == SqlDialect::Postgres ? "\"?column?\"" : QuoteName(t.text);
                break;
            case Tk::String: out.sql += QuoteString(t.text); break;
            case Tk::Marker:
                // PostgreSQL numbers its markers from $1. The marker is pushed after this line, so
                // the size plus one is its own number: the first gets $1, the second $2.
                if (dialect == SqlDialect::Postgres) out.sql += '$' + std::to_string(out.markers.size() + 1);
                else out.sql += '?';
                out.markers.push_back(t.marker);
                break;
            default: out.sql += t.text; break;
        }
        first = false;
        prev = &t;
    }
    return out;
}

// Index of the ")" matching the "(" at `open`, within [open, end).
size_t MatchParen(const Toks& t, size_t open, size_t end) {
    // The caller passes the index of an opening bracket, so the depth is 1 after the first round
    // and the first return to 0 is the partner. A partner at or beyond end counts as unbalanced.
    int depth = 0;
    for (size_t i = open; i < end; ++i) {
        if (IsPunct(t[i], "(")) ++depth;
        else if (IsPunct(t[i], ")") && --depth == 0) return i;
    }
    Reject("unbalanced parentheses");
}

// Splits [b, e) at top-level commas.
std::vector<std::pair<size_t, size_t>> SplitCommas(const Toks& t, size_t b, size_t e) {
    std::vector<std::pair<size_t, size_t>> parts;
    int depth = 0;
    size_t start = b;
    for (size_t i = b; i < e; ++i) {
        if (IsPunct(t[i], "(")) ++depth;
        else if (IsPunct(t[i], ")")) --depth;
        else if (depth == 0 && IsPunct(t[i], ",")) {
            parts.push_back({start, i});
            start = i + 1;
        }
    }
    // An empty range gives no parts, but a trailing comma gives an empty last one, so "a," yields
    // a and an empty range. Callers that need a token in a part must test for that.
    if (start < e || !parts.empty()) parts.push_back({start, e});
    return parts;
}

// The first top-level token in [b, e) that is one of `words`, or e.
size_t FindTopWord(const Toks& t, size_t b, size_t e, std::initializer_list<std::string_view> words) {
    // Words inside brackets are passed over, so the FROM of a subquery is not taken for the outer
    // one. Returning e for "not found" lets callers use the result directly as the end of a range.
    int depth = 0;
    for (size_t i = b; i < e; ++i) {
        if (IsPunct(t[i], "(")) ++depth;
        else if (IsPunct(t[i], ")")) --depth;
        else if (depth == 0 && t[i].kind == Tk::Word) {
            for (auto w : words)
                if (EqualsNoCase(t[i].text, w)) return i;
        }
    }
    return e;
}

// Separates a clause from a bare alias or a function call: in FROM Items WHERE the second word is
// not an alias, and in IN (1, 2) the word is not a function. LIMIT is absent because the rewrites
// write it themselves, so code that looks at rewritten tokens tests for it by name.
const std::set<std::string>& Keywords() {
    static const std::set<std::string> k = {
        "all", "and", "as", "asc", "between", "by", "case", "create", "cross", "delete", "desc", "distinct",
        "drop", "else", "end", "exists", "from", "full", "group", "having", "if", "in", "inner", "insert",
        "into", "is", "join", "left", "like", "not", "null", "on", "or", "order", "outer", "right", "select",
        "set", "table", "then", "top", "union", "update", "values", "when", "where", "with", "compute"};
    return k;
}
bool IsKeyword(const Token& t) { return t.kind == Tk::Word && Keywords().count(Lower(t.text)) > 0; }

// Functions whose SQLite meaning is the T-SQL one, and the stand-in's own.
const std::set<std::string>& KnownFunctions() {
    // Expr raises an error for a call to a name that is neither here nor rewritten by Expr itself.
    // A new function that returns text also belongs in IsTextOperand, or "+" beside it stays an
    // addition.
    static const std::set<std::string> f = {
        "count", "sum", "max", "min", "avg", "upper", "lower", "ltrim", "rtrim", "abs", "coalesce", "replace",
        "nullif", "round", "substring", "ifnull", "getdate", "len", "utctolocaltime", "object_id",
        "objectproperty", "vx_datediff_day", "vx_convert_text", "vx_convert_money", "random"};
    return f;
}

// The T-SQL constructs whose form differs between the engines, each with
// its SQLite and its PostgreSQL target: the one place where the two engines'
// translations part. A function's target is the name called; a type's the
// column type declared; the others are the fragments the rewrites insert.
// PostgreSQL's targets named vx_... are the catalogue schema's (vx_server,
// on the connection's search path; see PgSession.cpp).
struct Construct {
    // A lookup key: a function name in lower case, "type:" followed by a type name in lower case,
    // or a label for a fragment. An empty target means that the engine needs nothing inserted, and
    // callers test for that before they write it.
    std::string_view tsql;
    std::string_view sqlite;
    std::string_view postgres;
};

const std::vector<Construct>& Constructs() {
    static const std::vector<Construct> c = {
        // functions
        {"isnull", "ifnull", "coalesce"},
        {"ifnull", "ifnull", "coalesce"},
        // column types
        {"type:int", "INT", "integer"},
        {"type:integer", "INT", "integer"},
        {"type:smallint", "SMALLINT", "smallint"},
        {"type:tinyint", "TINYINT", "vx_tinyint"},
        {"type:bigint", "BIGINT", "bigint"},
        {"type:bit", "BIT", "vx_bit"},
        {"type:float", "FLOAT", "double precision"},
        {"type:real", "REAL", "real"},
        {"type:money", "MONEY", "vx_money"},
        {"type:smallmoney", "MONEY", "vx_money"},
        {"type:datetime", "DATETIME", "vx_datetime"},
        {"type:smalldatetime", "DATETIME", "vx_datetime"},
        {"type:nvarchar", "NVARCHAR", "vx_nvarchar"},
        {"type:varchar", "VARCHAR", "vx_varchar"},
        {"type:nchar", "NCHAR", "vx_nchar"},
        {"type:char", "CHAR", "vx_char"},
        {"type:ntext", "NTEXT", "vx_ntext"},
        {"type:text", "TEXT", "vx_text"},
        {"type:timestamp", "TIMESTAMP", "vx_rowversion"},
        {"type:rowversion", "TIMESTAMP", "vx_rowversion"},
        {"type:uniqueidentifier", "NCHAR", "vx_nchar"},
        // an IDENTITY(1,1) column: numbered by the engine, the table's key
        {"identity column", "INTEGER PRIMARY KEY AUTOINCREMENT", "integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"},
        // SQL Server's default comparison of text: ignoring case (the
        // server's text domains compare so themselves)
        {"text comparison", "COLLATE NOCASE", ""},
        // a row-version column's value, new at every insert and update
        {"row version", "random", "vx_rowversion"},
        // a value stored in a money column: four decimals (numeric(19,4)
        // rounds so itself)
        {"money value", "round", ""},
        // the key that orders a table's rows as inserted
        {"row key", "rowid", "ctid"},
    };
    return c;
}

// `construct`'s target for `dialect`; an unknown construct is a fault of
// the translator, not of the text.
std::string_view Target(std::string_view construct, SqlDialect dialect) {
    // The first matching row wins, and the comparison is exact, so callers fold the key to lower
    // case before they ask.
    for (const auto& c : Constructs())
        if (c.tsql == construct) return dialect == SqlDialect::Sqlite ? c.sqlite : c.postgres;
    Reject(std::string(construct));
}

// Lets callers test a key that comes from the text before Target would raise. A function name
// holds no blank or colon, so it cannot hit a type key or a fragment label.
bool HasTarget(std::string_view construct) {
    return std::any_of(Constructs().begin(), Constructs().end(), [&](const Construct& c) { return c.tsql == construct; });
}

// Works on one statement at a time: Statement refills the table and alias lists, the rewriting
// methods read them and add select aliases, and Out uses them once more before the text is
// written. Out therefore has to run before the next statement is begun. The catalogue is held by
// reference and must outlive the object.
class Translator {
public:
    Translator(const SchemaCatalog& schema, SqlDialect dialect) : schema_(schema), dialect_(dialect) {}

    // Translates the statements from `from` on; with `part`, stops after the
    // first one that changes the schema (see TranslatePart).
    Translation Run(std::string_view text, size_t from = 0, bool part = false) {
        // The whole text is tokenized even when translation starts further on, so statement
        // indexes and marker positions mean the same in every part.
        Toks all = Tokenize(text);
        Translation tr;
        // Counts the markers of the whole text, including those in statements that this call does
        // not translate.
        tr.markerCount = 0;
        for (const auto& t : all)
            if (t.kind == Tk::Marker) ++tr.markerCount;
        size_t start = 0;
        size_t index = 0;
        // The loop runs one past the last token, so the last statement needs no semicolon. Empty
        // statements are dropped and get no index: in A;;B the statement A is 0 and B is 1.
        for (size_t i = 0; i <= all.size(); ++i) {
            if (i == all.size() || IsPunct(all[i], ";")) {
                if (i > start) {
                    if (index >= from) {
                        Toks statement(all.begin() + long(start), all.begin() + long(i));
                        tr.steps.push_back(Statement(statement));
                        if (part && ChangesSchema(statement)) {
                            // Trailing semicolons do not count as more text, which spares the
                            // caller a further round with nothing in it. When the change is the
                            // last statement, i equals the size, and min keeps the iterator from
                            // going past the end.
                            bool more = std::any_of(all.begin() + long(std::min(i + 1, all.size())), all.end(),
                                                    [](const Token& k) { return !IsPunct(k, ";"); });
                            if (more) tr.resumeAt = index + 1;
                            return tr;
                        }
                    }
                    // Statements before the starting point are counted too, because resumeAt and
                    // from are indexes into the whole text.
                    ++index;
                }
                start = i + 1;
            }
        }
        return tr;
    }

private:
    const SchemaCatalog& schema_;
    const SqlDialect dialect_;
    std::vector<const TableInfo*> tables_;      // tables the statement names
    std::map<std::string, std::string> selectAliases_;  // lower-case alias -> as written
    bool returnsIdentity_ = false;  // set by Returning for the next Out
    // Holds a table's own name as well as its alias, so either can qualify a column. When one
    // alias is used twice in a statement, the later use replaces the earlier.
    std::map<std::string, const TableInfo*> aliases_;  // lower-case alias -> table

    // The statement's text for the engine. PostgreSQL folds bare names to
    // lower case and compares quoted ones exactly, where SQL Server ignores
    // case: every name that denotes a table or a column of the statement's
    // tables is written as the table declares it, quoted, and a reference to
    // a select item's alias as the alias was written.
    SqlText Out(Toks toks) {
        if (dialect_ == SqlDialect::Postgres) DeclaredNames(toks);
        SqlText text = Emit(toks, dialect_);
        text.returnsIdentity = returnsIdentity_;
        // Cleared here so that the mark of one insert does not pass to the next statement written
        // by the same object.
        returnsIdentity_ = false;
        return text;
    }

    // Tries each name in a fixed order: a column of the table that its qualifier denotes, a column
    // of any table in the statement, a table of the catalogue, then a select alias. A hit becomes
    // a Name token with the declared spelling, which Emit quotes: customerid turns into
    // "CustomerId" when the column is declared so. A name without a hit is left as it is.
    void DeclaredNames(Toks& o) const {
        // The rewrites also put whole fragments into one Word token, such as PRIMARY KEY or
        // timestamp(3). The blank or bracket in them fails this test, so they are not looked up as
        // names.
        auto identifier = [](const std::string& w) {
            return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
                       static_cast<unsigned char>(c) >= 0x80;
            });
        };
        for (size_t k = 0; k < o.size(); ++k) {
            Token& tok = o[k];
            if (tok.kind == Tk::Word) {
                if (IsKeyword(tok) || !identifier(tok.text)) continue;
                if (k + 1 < o.size() && IsPunct(o[k + 1], "(")) continue;  // a function
            } else if (tok.kind != Tk::Name || tok.text.empty()) {
                continue;
            }
            const bool qualified = k > 0 && IsPunct(o[k - 1], ".");
            const ColumnInfo* column = nullptr;
            if (qualified && k >= 2 && IsName(o[k - 2])) {
                auto it = aliases_.find(Lower(o[k - 2].text));
                const TableInfo* table = it != aliases_.end() ? it->second : schema_.FindTable(o[k - 2].text);
                if (table) column = table->Find(tok.text);
            }
            // A column of a derived table ("XX.CustomerId") is one of the
            // tables the statement reads.
            if (!column)
                for (const auto* table : tables_)
                    if ((column = table->Find(tok.text))) break;
            if (column) {
                tok = {Tk::Name, column->name};
                continue;
            }
            // Behind a dot a name can be nothing but a column here, so it is not tried as a table
            // or a select alias.
            if (qualified) continue;
            const bool qualifier = k + 1 < o.size() && IsPunct(o[k + 1], ".");
            if (const TableInfo* table = schema_.FindTable(tok.text)) {
                tok = {Tk::Name, table->name};
                continue;
            }
            // A word in front of a dot may be a table alias, which must not be replaced by a
            // select alias with the same letters.
            if (qualifier) continue;
            auto alias = selectAliases_.find(Lower(tok.text));
            if (alias != selectAliases_.end()) tok = {Tk::Name, alias->second};
        }
    }

    // GetDate(): the server's clock on SQLite; on PostgreSQL the till's, bound
    // with the statement (the embedded engine's clock is the till's too).
    void Now(Toks& out) const {
        if (dialect_ == SqlDialect::Sqlite) {
            out.insert(out.end(), {{Tk::Word, "getdate"}, {Tk::Punct, "("}, {Tk::Punct, ")"}});
            return;
        }
        // kNowMarker in place of a batch position tells this value apart from the caller's
        // parameters when the statement is bound. The cast gives the bare marker a type, with
        // three decimals for the milliseconds.
        out.insert(out.end(), {{Tk::Word, "CAST"}, {Tk::Punct, "("}, {Tk::Marker, "?", kNowMarker}, {Tk::Word, "AS"},
                               {Tk::Word, "timestamp(3)"}, {Tk::Punct, ")"}});
    }

    // A statement already accepted by Statement() that creates, drops or
    // alters a table, also behind an IF [NOT] EXISTS guard.
    static bool ChangesSchema(const Toks& t) {
        // For a guard it finds the first opening bracket, jumps to its partner and judges the word
        // behind it. The answer rests on the text alone, so a batch is cut after IF NOT EXISTS
        // (...) CREATE TABLE even when the test later keeps the CREATE from running.
        size_t i = 0;
        if (IsWord(t[0], "if")) {
            i = 1;
            while (i < t.size() && !IsPunct(t[i], "(")) ++i;
            if (i >= t.size()) return false;
            i = MatchParen(t, i, t.size()) + 1;
            if (i >= t.size()) return false;
        }
        return IsWord(t[i], "create") || IsWord(t[i], "drop") || IsWord(t[i], "alter");
    }

    // A value written into column `c`, converted as the server stores it:
    // money rounded to 4 decimals, whole-number types without their fraction.
    void StoredValue(const ColumnInfo* c, const Toks& t, size_t b, size_t e, Toks& out) {
        // A null column means that the table or column is not in the catalogue, and the value then
        // passes through Expr unwrapped. On SQLite 1.5 for a money column becomes round(1.5, 4),
        // and a value for an int column goes into vx_whole. On PostgreSQL the money target is
        // empty, so the whole-number wrapper alone remains.
        if (c && ((c->IsMoney() && !Target("money value", dialect_).empty()) || c->IsWhole())) {
            out.push_back({Tk::Word, c->IsMoney() ? std::string(Target("money value", dialect_)) : "vx_whole"});
            out.push_back({Tk::Punct, "("});
            Expr(t, b, e, out);
            if (c->IsMoney()) {
                out.push_back({Tk::Punct, ","});
                out.push_back({Tk::Number, "4"});
            }
            out.push_back({Tk::Punct, ")"});
        } else {
            Expr(t, b, e, out);
        }
    }

    // Chooses the rewrite by the first word, so the statement must hold at least one token; Run
    // passes no empty ones. CollectTables comes first because the rewrites ask it for column
    // types.
    Step Statement(const Toks& t) {
        CollectTables(t);
        Step step;
        const Token& first = t[0];
        if (IsWord(first, "if")) {
            size_t i = 1;
            bool negate = false;
            if (i < t.size() && IsWord(t[i], "not")) { negate = true; ++i; }
            if (i >= t.size() || !IsWord(t[i], "exists")) Reject("IF without EXISTS");
            ++i;
            if (i >= t.size() || !IsPunct(t[i], "(")) Reject("IF EXISTS without a query");
            size_t close = MatchParen(t, i, t.size());
            step.kind = negate ? StepKind::IfNotExists : StepKind::IfExists;
            Toks q(t.begin() + long(i + 1), t.begin() + long(close));
            if (q.empty() || !IsWord(q[0], "select")) Reject("IF EXISTS on something other than a query");
            // The test is written out before the guarded statement is translated, because the
            // inner call refills the table and alias lists that Out reads. The two therefore
            // resolve their names separately.
            step.test = Out(Select(q, 0, q.size(), true));
            Toks rest(t.begin() + long(close + 1), t.end());
            if (rest.empty()) Reject("IF EXISTS without a statement");
            if (IsWord(rest[0], "if")) Reject("nested IF");
            Step inner = Statement(rest);
            // A step has one kind, and here it already says how the test is judged. A guarded EXEC
            // or RECONFIGURE, whose own kind is Nothing, has no place in it.
            if (inner.kind != StepKind::Run) Reject("guarded statement of this kind");
            step.body = std::move(inner.body);
            return step;
        }
        if (IsWord(first, "exec") || IsWord(first, "execute")) {
            // sp_configure and RECONFIGURE change settings of a server, so they become steps that
            // RunSteps passes over. EXEC of another name is an error, not a silent skip.
            if (t.size() < 2 || !(IsName(t[1]) && EqualsNoCase(t[1].text, "sp_configure")))
                Reject("EXEC " + (t.size() > 1 ? t[1].text : std::string()));
            step.kind = StepKind::Nothing;
            return step;
        }
        if (IsWord(first, "reconfigure")) {
            step.kind = StepKind::Nothing;
            return step;
        }
        if (IsWord(first, "select")) {
            // A select with COMPUTE gives two texts in one step: the rows up to that word, then
            // the totals. Without it the position equals the size, and the select remains a single
            // text.
            size_t compute = FindTopWord(t, 0, t.size(), {"compute"});
            if (compute == t.size()) {
                Toks select = Select(t, 0, t.size(), false);
                step.body.push_back(Out(dialect_ == SqlDialect::Sqlite ? BoundGroupedJoin(select) : InsertionOrder(select)));
            } else {
                Toks select = Select(t, 0, compute, false);
                step.body.push_back(Out(dialect_ == SqlDialect::Sqlite ? select : InsertionOrder(select)));
                step.body.push_back(Out(ComputeTotal(t, compute)));
            }
            return step;
        }
        if (IsWord(first, "insert")) { step.body.push_back(Out(Insert(t))); return step; }
        if (IsWord(first, "update")) { step.body.push_back(Out(Update(t))); return step; }
        if (IsWord(first, "delete")) { step.body.push_back(Out(Delete(t))); return step; }
        if (IsWord(first, "create")) {
            step.body.push_back(Out(IsCreateIndex(t) ? CreateIndex(t) : CreateTable(t)));
            return step;
        }
        if (IsWord(first, "drop")) { step.body.push_back(Out(DropTable(t))); return step; }
        if (IsWord(first, "alter")) { step.body = AlterTable(t); return step; }
        Reject("statement " + first.text);
    }

    // ---- names ------------------------------------------------------

    // Reads an object name at `i` (owner prefixes "dbo." dropped); returns
    // the bare name and moves `i` past it.
    std::string ObjectName(const Toks& t, size_t& i) {
        if (i >= t.size() || !IsName(t[i])) Reject("missing table name");
        std::string name = t[i].text;
        ++i;
        // For shop.dbo.Items the loop runs twice and leaves Items. The index is a reference, so
        // the caller goes on at the token behind the whole name.
        while (i + 1 < t.size() && IsPunct(t[i], ".") && IsName(t[i + 1])) {
            name = t[i + 1].text;  // owner or database prefixes are dropped
            i += 2;
        }
        return name;
    }

    // Reads the raw tokens of the whole statement, subqueries included, so the tables of all
    // levels share one list in order of appearance. An unqualified column is later taken from the
    // first table in that list that has it. Names missing from the catalogue, and brackets that
    // open a derived table, add nothing.
    void CollectTables(const Toks& t) {
        tables_.clear();
        aliases_.clear();
        selectAliases_.clear();
        for (size_t i = 0; i < t.size(); ++i) {
            // Besides the words that introduce a table this covers DELETE T without FROM and the
            // commas of a FROM list. A comma elsewhere, as between select items, is ruled out by
            // InFromList.
            if (!(IsWord(t[i], "from") || IsWord(t[i], "join") || IsWord(t[i], "update") || IsWord(t[i], "into") ||
                  (IsWord(t[i], "delete") && i + 1 < t.size() && IsName(t[i + 1]) && !IsWord(t[i + 1], "from")) ||
                  (i > 0 && IsPunct(t[i], ",") && InFromList(t, i))))
                continue;
            size_t j = i + 1;
            if (j < t.size() && IsWord(t[j], "top")) {  // Update Top (n) T
                // For UPDATE TOP (5) Items the position moves past TOP and the bracket to Items;
                // without brackets it moves past the single number.
                j += 1;
                if (j < t.size() && IsPunct(t[j], "(")) j = MatchParen(t, j, t.size()) + 1;
                else ++j;
            }
            if (j >= t.size() || !IsName(t[j]) || IsKeyword(t[j])) continue;
            std::string name = ObjectName(t, j);
            const TableInfo* table = schema_.FindTable(name);
            if (!table) continue;
            tables_.push_back(table);
            aliases_[Lower(name)] = table;
            if (j < t.size() && IsWord(t[j], "as")) ++j;
            if (j < t.size() && IsName(t[j]) && !IsKeyword(t[j]) && !IsWord(t[j], "set") &&
                !IsWord(t[j], "values"))
                aliases_[Lower(t[j].text)] = table;
        }
    }

    // Whether the comma at `i` separates tables of a FROM list.
    static bool InFromList(const Toks& t, size_t i) {
        // Walks back from the comma, and the nearest deciding word on the same bracket level gives
        // the answer. In SELECT a, b FROM T, U the first comma meets SELECT and the second meets
        // FROM. An opening bracket without a partner on the way means that the comma stands inside
        // brackets, as between function arguments, and gives false.
        int depth = 0;
        // The test compares k before it is lowered, so the walk ends after index 0 and the
        // unsigned counter is not used below zero.
        for (size_t k = i; k-- > 0;) {
            if (IsPunct(t[k], ")")) ++depth;
            else if (IsPunct(t[k], "(")) {
                if (depth == 0) return false;
                --depth;
            } else if (depth == 0 && t[k].kind == Tk::Word) {
                if (IsWord(t[k], "from")) return true;
                if (IsWord(t[k], "select") || IsWord(t[k], "where") || IsWord(t[k], "set") ||
                    IsWord(t[k], "values") || IsWord(t[k], "on") || IsWord(t[k], "by"))
                    return false;
            }
        }
        return false;
    }

    // The column a reference [qual.]name at [b, e) denotes, or nullptr.
    const ColumnInfo* ColumnOf(const Toks& t, size_t b, size_t e) const {
        // Outer brackets are peeled off, so ((Price)) still finds Price. Anything longer than a
        // plain or once-qualified name gives nullptr, which callers take as "type not known", not
        // as an error.
        while (e - b >= 2 && IsPunct(t[b], "(") && IsPunct(t[e - 1], ")")) { ++b; --e; }
        if (e - b == 1 && IsName(t[b]) && !IsKeyword(t[b])) {
            for (const auto* table : tables_)
                if (const auto* c = table->Find(t[b].text)) return c;
            return nullptr;
        }
        if (e - b == 3 && IsName(t[b]) && IsPunct(t[b + 1], ".") && IsName(t[b + 2])) {
            auto it = aliases_.find(Lower(t[b].text));
            // A known alias settles the answer, even when its table has no such column; falling
            // back to another table could report the wrong type.
            if (it != aliases_.end()) return it->second->Find(t[b + 2].text);
            if (const auto* table = schema_.FindTable(t[b].text)) return table->Find(t[b + 2].text);
        }
        return nullptr;
    }

    // ---- expressions ------------------------------------------------

    // Rewrites the expression tokens [b, e) into `out`.
    void Expr(const Toks& t, size_t b, size_t e, Toks& out) {
        // Marks where this expression begins in the output, which may already hold earlier parts
        // of the statement, so that Concatenation looks at these tokens alone.
        size_t startOut = out.size();
        for (size_t i = b; i < e; ++i) {
            const Token& tok = t[i];
            // Owner prefixes: dbo.Name and [dbo].[Name] lose the owner.
            if (IsName(tok) && EqualsNoCase(tok.text, "dbo") && i + 2 < e && IsPunct(t[i + 1], ".") &&
                IsName(t[i + 2])) {
                // This moves onto the dot and the loop's own step passes it, so the object name is
                // the next token read.
                ++i;
                continue;
            }
            if (IsPunct(tok, "(") && i + 1 < e && IsWord(t[i + 1], "select")) {
                size_t close = MatchParen(t, i, e);
                out.push_back(tok);
                // A subquery goes through Select, so its own TOP and select list are rewritten
                // too. Afterwards i stands on its closing bracket, or the loop would copy the
                // tokens a second time.
                Toks sub = Select(t, i + 1, close, false);
                out.insert(out.end(), sub.begin(), sub.end());
                out.push_back(t[close]);
                i = close;
                continue;
            }
            // A keyword in front of a bracket, such as IN or AND, is not a call and is copied like
            // other tokens.
            if (tok.kind == Tk::Word && i + 1 < e && IsPunct(t[i + 1], "(") && !IsKeyword(tok)) {
                std::string fn = Lower(tok.text);
                size_t close = MatchParen(t, i + 1, e);
                if (HasTarget(fn)) {  // isnull, ifnull
                    // The name alone is replaced: IsNull(Qty, 0) becomes ifnull(Qty, 0) on SQLite
                    // and coalesce(Qty, 0) on PostgreSQL, and the next rounds of the loop rewrite
                    // the arguments.
                    out.push_back({Tk::Word, std::string(Target(fn, dialect_))});
                    continue;  // the arguments follow as they stand
                }
                if (fn == "getdate") {
                    // With i on the name, empty brackets put the closing one at i + 2; a higher
                    // index means that something stands between them.
                    if (close != i + 2) Reject("GetDate with arguments");
                    Now(out);
                    i = close;
                    continue;
                }
                if (fn == "datediff") {
                    // The unit must be a single token that means days; others raise. DateDiff(day,
                    // a, b) becomes vx_datediff_day(a, b), with both dates rewritten as
                    // expressions of their own.
                    auto args = SplitCommas(t, i + 2, close);
                    if (args.size() != 3 || args[0].second - args[0].first != 1)
                        Reject("DateDiff with " + std::to_string(args.size()) + " arguments");
                    std::string unit = Lower(t[args[0].first].text);
                    if (unit != "d" && unit != "dd" && unit != "day") Reject("DateDiff unit " + unit);
                    out.push_back({Tk::Word, "vx_datediff_day"});
                    out.push_back({Tk::Punct, "("});
                    Expr(t, args[1].first, args[1].second, out);
                    out.push_back({Tk::Punct, ","});
                    Expr(t, args[2].first, args[2].second, out);
                    out.push_back({Tk::Punct, ")"});
                    i = close;
                    continue;
                }
                if (fn == "convert") {
                    auto args = SplitCommas(t, i + 2, close);
                    if (args.size() != 2) Reject("Convert with a style");
                    size_t a = args[0].first;
                    std::string type = Lower(t[a].text);
                    if (type != "nvarchar" && type != "varchar" && type != "nchar" && type != "char")
                        Reject("Convert to " + type);
                    std::string length = "30";  // SQL Server's length when none is given
                    // A type with a length is exactly four tokens, as in nvarchar ( 10 ).
                    if (args[0].second - a == 4 && IsPunct(t[a + 1], "(") && IsPunct(t[a + 3], ")")) {
                        if (t[a + 2].kind != Tk::Number) Reject("Convert length " + t[a + 2].text);
                        length = t[a + 2].text;
                    }
                    // The source column's type picks the helper. With Price a money column,
                    // Convert(nvarchar(10), Price) becomes vx_convert_money(Price, 10). A source
                    // that is not a plain column reference has no known type here and goes to
                    // vx_convert_text.
                    const ColumnInfo* source = ColumnOf(t, args[1].first, args[1].second);
                    out.push_back({Tk::Word, source && source->IsMoney() ? "vx_convert_money" : "vx_convert_text"});
                    out.push_back({Tk::Punct, "("});
                    Expr(t, args[1].first, args[1].second, out);
                    out.push_back({Tk::Punct, ","});
                    out.push_back({Tk::Number, length});
                    out.push_back({Tk::Punct, ")"});
                    i = close;
                    continue;
                }
                if (!KnownFunctions().count(fn)) Reject("function " + tok.text);
                out.push_back(tok);
                continue;
            }
            out.push_back(tok);
        }
        // This has to come after the rewriting, since the text test knows functions by their new
        // names: it looks for ifnull and coalesce, not for isnull. Nested calls have already
        // treated their own ranges, and a "+" they turned into "||" is not met again.
        Concatenation(out, startOut, out.size());
    }

    // ---- string "+" -------------------------------------------------

    // Start of the operand that ends just before `end` (exclusive) in o.
    size_t OperandStart(const Toks& o, size_t lo, size_t end) const {
        size_t i = end;  // o[end-1] is the operand's last token
        if (i <= lo) return end;
        --i;
        // A closing bracket is followed back to its partner, and a word before it that is no
        // keyword is taken in as the function's name. In upper(a) + b the left operand thus starts
        // at upper, while in x IN (1) it starts at the bracket.
        if (IsPunct(o[i], ")")) {
            int depth = 0;
            for (size_t k = i + 1; k-- > lo;) {
                if (IsPunct(o[k], ")")) ++depth;
                else if (IsPunct(o[k], "(") && --depth == 0) {
                    i = k;
                    break;
                }
            }
            if (i > lo && o[i - 1].kind == Tk::Word && !IsKeyword(o[i - 1])) --i;
            return i;
        }
        // CASE expressions can nest, so END and CASE are counted like closing and opening brackets
        // until the outermost CASE is reached.
        if (IsWord(o[i], "end")) {
            int depth = 0;
            for (size_t k = i + 1; k-- > lo;) {
                if (IsWord(o[k], "end")) ++depth;
                else if (IsWord(o[k], "case") && --depth == 0) return k;
            }
            return i;
        }
        while (i >= lo + 2 && IsPunct(o[i - 1], ".") && IsName(o[i - 2])) i -= 2;
        return i;
    }

    // The mirror of OperandStart: returns the index just past the operand that begins at b. A CASE
    // runs through its END, a call or a bracket through its partner, and a name takes its dotted
    // parts with it. For T.Name + x, starting at T, the result is the index of the plus.
    size_t OperandEnd(const Toks& o, size_t b, size_t hi) const {
        if (b >= hi) return b;
        if (IsWord(o[b], "case")) {
            int depth = 0;
            for (size_t k = b; k < hi; ++k) {
                if (IsWord(o[k], "case")) ++depth;
                else if (IsWord(o[k], "end") && --depth == 0) return k + 1;
            }
            return hi;
        }
        size_t i = b;
        if (o[i].kind == Tk::Word && i + 1 < hi && IsPunct(o[i + 1], "(")) ++i;
        if (IsPunct(o[i], "(")) return MatchParen(o, i, hi) + 1;
        ++i;
        while (i + 1 < hi && IsPunct(o[i], ".") && IsName(o[i + 1])) i += 2;
        return i;
    }

    // Whether the operand [b, e) of the rewritten tokens gives text.
    bool IsTextOperand(const Toks& o, size_t b, size_t e) const {
        // An operand whose type is not known, such as a marker, counts as not text, so a "+"
        // between two of them stays an addition.
        if (b >= e) return false;
        const Token& f = o[b];
        if (f.kind == Tk::String) return e - b == 1;
        if (IsWord(f, "case")) {
            // One string literal right behind a THEN or ELSE is enough to make the whole CASE
            // text.
            for (size_t k = b; k + 1 < e; ++k)
                if ((IsWord(o[k], "then") || IsWord(o[k], "else")) && o[k + 1].kind == Tk::String) return true;
            return false;
        }
        if (f.kind == Tk::Word && e - b >= 3 && IsPunct(o[b + 1], "(")) {
            std::string fn = Lower(f.text);
            if (fn == "vx_convert_text" || fn == "vx_convert_money" || fn == "upper" || fn == "lower" ||
                fn == "ltrim" || fn == "rtrim" || fn == "substring" || fn == "replace")
                return true;
            if (fn == "ifnull" || fn == "coalesce") {
                // The range b + 2 to e - 1 is what stands between the call's brackets. One text
                // argument is enough: ifnull(Qty, '') counts as text although Qty alone may not.
                for (auto [ab, ae] : SplitCommas(o, b + 2, e - 1))
                    if (IsTextExpression(o, ab, ae)) return true;
            }
            return false;
        }
        if (IsPunct(f, "(")) return IsTextExpression(o, b + 1, e - 1);
        const ColumnInfo* c = ColumnOf(o, b, e);
        return c && c->IsText();
    }

    // Whether an expression [b, e) gives text: one operand that does, or a
    // "||" chain.
    bool IsTextExpression(const Toks& o, size_t b, size_t e) const {
        // Looks for a "||" that an earlier round has already put in. For ('a' + x) + y the inner
        // plus comes first, so by the time the outer one asks about the bracket it holds "||" and
        // counts as text.
        int depth = 0;
        for (size_t k = b; k < e; ++k) {
            if (IsPunct(o[k], "(")) ++depth;
            else if (IsPunct(o[k], ")")) --depth;
            else if (depth == 0 && IsPunct(o[k], "||")) return true;
        }
        // Without a "||" the range must be one single operand. A range with tokens left over, such
        // as a * b, gives false.
        size_t end = OperandEnd(o, b, e);
        if (end == e) return IsTextOperand(o, b, e);
        return false;
    }

    // Turns every "+" chain at one level of [b, e) into "||" when one of
    // its operands is text, as SQL Server's "+" concatenates text.
    void Concatenation(Toks& o, size_t b, size_t e) {
        // One "+" of the range: its token index, its nesting level, and whether a chain has
        // already dealt with it.
        struct Plus {
            size_t at;
            int depth;
            bool done;
        };
        std::vector<Plus> pluses;
        int depth = 0;
        for (size_t k = b; k < e; ++k) {
            // CASE counts as a level just as a bracket does, so a plus inside a THEN branch is not
            // joined to one outside the CASE.
            if (IsPunct(o[k], "(") || IsWord(o[k], "case")) ++depth;
            else if (IsPunct(o[k], ")") || IsWord(o[k], "end")) --depth;
            else if (IsPunct(o[k], "+")) pluses.push_back({k, depth, false});
        }
        for (size_t idx = 0; idx < pluses.size(); ++idx) {
            if (pluses[idx].done) continue;
            // A chain is a run of "+" at one depth whose operands touch.
            std::vector<size_t> chain = {idx};
            for (size_t next = idx + 1; next < pluses.size(); ++next) {
                if (pluses[next].depth != pluses[idx].depth) continue;
                // The operand behind the chain's last plus must end exactly at the next one. In a
                // + b + c they touch and form one chain; in a + b, c + d the comma lies between,
                // so the two are judged apart.
                if (OperandEnd(o, pluses[chain.back()].at + 1, e) != pluses[next].at) break;
                chain.push_back(next);
            }
            bool text = false;
            for (size_t k : chain) {
                size_t p = pluses[k].at;
                pluses[k].done = true;
                if (IsTextOperand(o, OperandStart(o, b, p), p)) text = true;
                if (IsTextOperand(o, p + 1, OperandEnd(o, p + 1, e))) text = true;
            }
            // One text operand turns the whole chain: Code + '-' + Number becomes Code || '-' ||
            // Number, while Qty + 1 stays an addition. The tokens are changed in place and none is
            // added, so the stored positions remain valid.
            if (text)
                for (size_t k : chain) o[pluses[k].at].text = "||";
        }
    }

    // ---- SELECT -----------------------------------------------------

    // A select of rows without an order of its own gets, on PostgreSQL, the
    // order the rows were added in, as SQLite's rowid and the server's
    // clustered key give it: by the identity column of the first table of
    // its FROM. Selects that group, count, order, join by UNION or take
    // DISTINCT rows, and tables without an identity, stay as they are.
    Toks InsertionOrder(Toks o) const {
        const size_t n = o.size();
        const size_t from = FindTopWord(o, 1, n, {"from"});
        // FindTopWord gives n when there is no FROM, and the first test covers that as well as a
        // FROM with nothing behind it.
        if (from + 1 >= n || FindTopWord(o, 1, n, {"order", "group", "union", "distinct", "having"}) != n) return o;
        // An aggregate without GROUP BY makes one row of the whole table, and PostgreSQL refuses
        // to order that by a column outside the aggregate.
        for (size_t k = 1; k + 1 < from; ++k) {
            if (o[k].kind != Tk::Word || !IsPunct(o[k + 1], "(")) continue;
            const std::string fn = Lower(o[k].text);
            if (fn == "count" || fn == "sum" || fn == "min" || fn == "max" || fn == "avg") return o;
        }
        size_t i = from + 1;
        // A derived table begins with a bracket, not a name, and has no identity column to order
        // by.
        if (!IsName(o[i]) || IsKeyword(o[i])) return o;
        const TableInfo* table = schema_.FindTable(o[i].text);
        if (!table) return o;
        const ColumnInfo* id = nullptr;
        for (const auto& c : table->columns)
            if (c.identity) id = &c;
        if (!id) return o;
        Token qualifier = o[i++];
        if (i < n && IsWord(o[i], "as")) ++i;
        // The table may be known by its alias alone, so that is the qualifier to use when there is
        // one. LIMIT needs its own test because Select adds it behind the table and it is not in
        // the keyword list.
        if (i < n && IsName(o[i]) && !IsKeyword(o[i]) && !IsWord(o[i], "limit")) qualifier = o[i];
        // Select leaves LIMIT and its number as the last two tokens, and the order must stand
        // before them, where it also decides which rows the limit keeps. SELECT TOP 5 Name FROM
        // Items I, with identity Id, ends in ORDER BY I."Id" LIMIT 5.
        size_t at = n;
        if (n >= 2 && IsWord(o[n - 2], "limit")) at = n - 2;
        o.insert(o.begin() + long(at), {{Tk::Word, "ORDER"}, {Tk::Word, "BY"}, qualifier, {Tk::Punct, "."},
                                        {Tk::Name, id->name}});
        return o;
    }

    // A derived table A joined to a grouped derived table B on B's group
    // column (FROM (..) AS A [LEFT|INNER] JOIN (SELECT .. GROUP BY g) AS B
    // ON B.g = A.c): as the database server plans it, B is built for the
    // groups A meets only. SQLite builds B whole before the join, so A
    // becomes a common table expression and B gets "g IN (SELECT c FROM A)";
    // with an index led by g, B reads only those groups' rows. Groups that
    // A does not meet match no row of A, so the result is the same. Any
    // other shape is returned as it is.
    Toks BoundGroupedJoin(const Toks& o) const {
        const size_t n = o.size();
        const size_t from = FindTopWord(o, 1, n, {"from"});
        for (size_t k = 0; k < from; ++k)
            if (o[k].kind == Tk::Marker || IsWord(o[k], "with")) return o;  // a marker would move
        size_t i = from + 1;
        if (i >= n || !IsPunct(o[i], "(")) return o;
        const size_t aOpen = i, aClose = MatchParen(o, i, n);
        i = aClose + 1;
        if (i < n && IsWord(o[i], "as")) ++i;
        if (i >= n || !IsName(o[i]) || IsKeyword(o[i])) return o;
        const Token aAlias = o[i++];
        if (schema_.FindTable(aAlias.text)) return o;  // the expression's name would hide the table
        const size_t joinAt = i;
        // LEFT, LEFT OUTER, INNER and a bare JOIN are accepted. RIGHT and FULL fail the JOIN test
        // below and leave the select as it is, since they also return groups that A does not meet,
        // which the added condition would remove.
        if (i < n && IsWord(o[i], "left")) {
            ++i;
            if (i < n && IsWord(o[i], "outer")) ++i;
        } else if (i < n && IsWord(o[i], "inner")) {
            ++i;
        }
        if (i >= n || !IsWord(o[i], "join")) return o;
        ++i;
        if (i >= n || !IsPunct(o[i], "(")) return o;
        const size_t bOpen = i, bClose = MatchParen(o, i, n);
        if (bOpen + 1 >= bClose || !IsWord(o[bOpen + 1], "select")) return o;
        i = bClose + 1;
        if (i < n && IsWord(o[i], "as")) ++i;
        if (i >= n || !IsName(o[i]) || IsKeyword(o[i])) return o;
        const Token bAlias = o[i++];
        // ON B.g = A.c (either way round), then the end of the statement.
        if (i + 8 != n || !IsWord(o[i], "on") || !IsPunct(o[i + 2], ".") || !IsPunct(o[i + 4], "=") ||
            !IsPunct(o[i + 6], ".")) {
            return o;
        }
        // Both must be names, compared without regard to case, because a quoted and a bare
        // spelling can mean the same alias.
        auto same = [](const Token& a, const Token& b) { return IsName(a) && IsName(b) && EqualsNoCase(a.text, b.text); };
        Token groupColumn, outerColumn;
        if (same(o[i + 1], bAlias) && same(o[i + 5], aAlias)) {
            groupColumn = o[i + 3];
            outerColumn = o[i + 7];
        } else if (same(o[i + 5], bAlias) && same(o[i + 1], aAlias)) {
            groupColumn = o[i + 7];
            outerColumn = o[i + 3];
        } else {
            return o;
        }
        // B groups by that one column.
        const size_t group = FindTopWord(o, bOpen + 2, bClose, {"group"});
        // FindTopWord answers bClose when B has no GROUP BY, so this test covers that case too.
        if (group + 2 >= bClose || !IsWord(o[group + 1], "by")) return o;
        const size_t groupEnd = FindTopWord(o, group + 2, bClose, {"having", "order", "limit"});
        // Exactly one token may follow GROUP BY. Two columns or a qualified name make groupEnd
        // larger than group + 3, and the select is returned unchanged.
        if (groupEnd != group + 3 || !same(o[group + 2], groupColumn)) return o;
        if (FindTopWord(o, bOpen + 2, bClose, {"union"}) != bClose) return o;

        // Builds WITH A AS (..) SELECT .. FROM A LEFT JOIN (SELECT .. WHERE (old condition) AND g
        // IN (SELECT c FROM A) GROUP BY g) AS B ON .. from ranges of the input. The input is not
        // changed, so its indexes stay good throughout.
        Toks out;
        out.push_back({Tk::Word, "WITH"});
        out.push_back(aAlias);
        out.push_back({Tk::Word, "AS"});
        out.insert(out.end(), o.begin() + long(aOpen), o.begin() + long(aClose + 1));
        out.insert(out.end(), o.begin(), o.begin() + long(from + 1));
        out.push_back(aAlias);
        // Copies the join words and the opening bracket of B; A's old bracket and alias, which lie
        // before joinAt, are replaced by the name written above.
        out.insert(out.end(), o.begin() + long(joinAt), o.begin() + long(bOpen + 1));
        const size_t where = FindTopWord(o, bOpen + 2, group, {"where"});
        if (where == group) {
            out.insert(out.end(), o.begin() + long(bOpen + 1), o.begin() + long(group));
            out.push_back({Tk::Word, "WHERE"});
        } else {
            out.insert(out.end(), o.begin() + long(bOpen + 1), o.begin() + long(where + 1));
            // The brackets hold the old condition together. Without them, a OR b AND g IN (..)
            // would apply the new test to b alone.
            out.push_back({Tk::Punct, "("});
            out.insert(out.end(), o.begin() + long(where + 1), o.begin() + long(group));
            out.push_back({Tk::Punct, ")"});
            out.push_back({Tk::Word, "AND"});
        }
        out.push_back(o[group + 2]);
        out.push_back({Tk::Word, "IN"});
        out.push_back({Tk::Punct, "("});
        out.push_back({Tk::Word, "SELECT"});
        out.push_back(outerColumn);
        out.push_back({Tk::Word, "FROM"});
        out.push_back(aAlias);
        out.push_back({Tk::Punct, ")"});
        out.insert(out.end(), o.begin() + long(group), o.end());
        return out;
    }

    // Translates the select [b, e) of `t` (starting at SELECT). `existence`
    // keeps the select list as written (only rows matter).
    Toks Select(const Toks& t, size_t b, size_t e, bool existence) {
        // Writes the select list item by item, passes the clauses behind it through Expr and puts
        // the row limit last: SELECT TOP 5 Name FROM Items becomes SELECT Name FROM Items LIMIT 5.
        // A UNION is handled by a recursive call for the select behind it, so a chain of several
        // unions works too.
        Toks out;
        size_t unionAt = FindTopWord(t, b + 1, e, {"union"});
        size_t i = b + 1;
        out.push_back(t[b]);
        if (i < e && (IsWord(t[i], "distinct") || IsWord(t[i], "all"))) out.push_back(t[i++]);
        std::string limit;
        if (i < e && IsWord(t[i], "top")) {
            ++i;
            if (i < e && IsPunct(t[i], "(")) {
                // Inside the brackets one plain number is accepted, since the limit is written out
                // again as a number token.
                if (i + 2 >= e || t[i + 1].kind != Tk::Number || !IsPunct(t[i + 2], ")")) Reject("TOP expression");
                limit = t[i + 1].text;
                i += 3;
            } else if (i < e && t[i].kind == Tk::Number) {
                limit = t[i++].text;
            } else {
                Reject("TOP without a number");
            }
            if (i < e && (IsWord(t[i], "percent") || IsWord(t[i], "with"))) Reject("TOP " + t[i].text);
            // A LIMIT at the end would cut the result of the whole union, not the one select that
            // TOP belongs to.
            if (unionAt != e) Reject("TOP with UNION");
        }
        size_t from = FindTopWord(t, i, unionAt, {"from"});
        size_t listEnd = from;
        // Without FROM the list ends at the first later clause. When that is missing too, as in
        // SELECT 1, listEnd equals unionAt and the Expr call below gets an empty range.
        if (from == unionAt) listEnd = FindTopWord(t, i, unionAt, {"where", "group", "order", "having"});
        bool firstItem = true;
        for (auto [ib, ie] : SplitCommas(t, i, listEnd)) {
            if (!firstItem) out.push_back({Tk::Punct, ","});
            firstItem = false;
            SelectItem(t, ib, ie, existence, out);
        }
        // FROM, WHERE, GROUP BY, HAVING, ORDER BY.
        Expr(t, listEnd, unionAt, out);
        if (!limit.empty()) {
            out.push_back({Tk::Word, "LIMIT"});
            out.push_back({Tk::Number, limit});
        }
        if (unionAt != e) {
            out.push_back(t[unionAt]);
            size_t next = unionAt + 1;
            if (next < e && IsWord(t[next], "all")) out.push_back(t[next++]);
            if (next >= e || !IsWord(t[next], "select")) Reject("UNION without SELECT");
            Toks rest = Select(t, next, e, existence);
            out.insert(out.end(), rest.begin(), rest.end());
        }
        return out;
    }

    // One result column: named as SQL Server names it (the alias, else the
    // column), an unnamed expression gets an empty name.
    void SelectItem(const Toks& t, size_t b, size_t e, bool existence, Toks& out) {
        if (b >= e) Reject("empty select item");
        size_t n = e - b;
        bool aliased = false;
        size_t exprEnd = e;
        // With AS in front, a word is taken as the alias even when it is in the keyword list.
        if (n >= 3 && IsWord(t[e - 2], "as") && IsName(t[e - 1])) {
            aliased = true;
            exprEnd = e - 2;
        } else if (n >= 2 && IsName(t[e - 1]) && !IsKeyword(t[e - 1]) && !IsPunct(t[e - 2], ".") &&
                   (t[e - 2].kind != Tk::Punct || IsPunct(t[e - 2], ")"))) {
            // An alias without AS is a name that directly follows another operand, as in Price P
            // or Sum(Qty) Total. A dot or an operator before it makes it part of the expression:
            // in T.Name and a + b nothing is split off.
            if (!(IsWord(t[e - 2], "distinct"))) {
                aliased = true;
                exprEnd = e - 1;
            }
        }
        size_t start = out.size();
        Expr(t, b, exprEnd, out);
        if (aliased) {
            out.push_back({Tk::Word, "AS"});
            Token alias = t[e - 1];
            // As a Name token the alias is quoted when written, so one spelled like a reserved
            // word still works.
            alias.kind = Tk::Name;
            // emplace keeps the first spelling when two items use the same alias apart from case.
            selectAliases_.emplace(Lower(alias.text), alias.text);
            out.push_back(alias);
            return;
        }
        // The selects that come with this flag are guard tests, where a row's presence is what
        // counts, and INSERT ... SELECT, where values go by position. Neither needs a name for an
        // unnamed expression.
        if (existence) return;
        // Plain references keep SQLite's naming (the column's name).
        size_t pb = start, pe = out.size();
        // The rewritten tokens are examined, so dbo prefixes are already gone. Brackets are peeled
        // off, and (Name) still counts as a plain reference.
        while (pe - pb >= 2 && IsPunct(out[pb], "(") && IsPunct(out[pe - 1], ")")) { ++pb; --pe; }
        bool plain = (pe - pb == 1 && (IsName(out[pb]) || IsPunct(out[pb], "*"))) ||
                     (pe - pb == 3 && IsName(out[pb]) && IsPunct(out[pb + 1], ".") &&
                      (IsName(out[pb + 2]) || IsPunct(out[pb + 2], "*")));
        // Left alone, SQLite would name such a column after its expression, where SQL Server
        // leaves the name empty. Count(*) therefore gets an empty alias, which Emit writes in
        // PostgreSQL's own form for that engine.
        if (!plain) {
            out.push_back({Tk::Word, "AS"});
            out.push_back({Tk::Name, ""});
        }
    }

    // COMPUTE Sum(e): a second select of the total over the same FROM and
    // WHERE, binding the same parameters again.
    Toks ComputeTotal(const Toks& t, size_t compute) {
        size_t from = FindTopWord(t, 1, compute, {"from"});
        if (from == compute) Reject("COMPUTE without FROM");
        // The rows' ORDER BY is left out, as it has no meaning for a single total row; without
        // one, stop equals compute.
        size_t stop = FindTopWord(t, from, compute, {"order"});
        Toks out;
        out.push_back({Tk::Word, "SELECT"});
        auto items = SplitCommas(t, compute + 1, t.size());
        if (FindTopWord(t, compute + 1, t.size(), {"by"}) != t.size()) Reject("COMPUTE BY");
        bool firstItem = true;
        for (auto [ib, ie] : items) {
            if (!firstItem) out.push_back({Tk::Punct, ","});
            firstItem = false;
            Expr(t, ib, ie, out);
            out.push_back({Tk::Word, "AS"});
            out.push_back({Tk::Name, ""});
        }
        // The tokens come from the original statement, so its markers keep their batch positions.
        // SELECT A FROM T WHERE D = ? ORDER BY A COMPUTE Sum(A) gives a second select Sum(A) FROM
        // T WHERE D = ?.
        Expr(t, from, stop, out);
        return out;
    }

    // ---- INSERT, UPDATE, DELETE -------------------------------------

    Toks Insert(const Toks& t) {
        // The column list comes from the text when it has one, from the catalogue when the table
        // has columns that a positional insert passes over, and is otherwise not written at all.
        // The values are then matched to columns by name with a list and by position without one.
        size_t i = 1;
        if (i < t.size() && IsWord(t[i], "into")) ++i;
        std::string name = ObjectName(t, i);
        const TableInfo* table = schema_.FindTable(name);
        Toks out = {{Tk::Word, "INSERT"}, {Tk::Word, "INTO"}, {Tk::Name, name}};
        std::vector<std::string> columns;
        bool listed = false;
        if (i < t.size() && IsPunct(t[i], "(")) {
            size_t close = MatchParen(t, i, t.size());
            for (auto [cb, ce] : SplitCommas(t, i + 1, close)) {
                if (ce - cb != 1 || !IsName(t[cb])) Reject("insert column list");
                columns.push_back(t[cb].text);
            }
            listed = true;
            i = close + 1;
        } else if (table) {
            // T-SQL skips identity and row-version columns in a positional
            // insert; SQLite needs them named away.
            bool skips = false;
            // With columns Id (identity), Name and Qty, INSERT INTO T VALUES ('a', 1) is written
            // with the list ("Name", "Qty"). When nothing is skipped, the collected names are
            // thrown away again.
            for (const auto& c : table->columns) {
                if (c.identity || c.rowVersion) skips = true;
                else columns.push_back(c.name);
            }
            listed = skips;
            if (!skips) columns.clear();
        }
        // Columns with a server-time default that the text does not list are added with the
        // translator's clock in place of the table's default. With such a column Stamp, INSERT
        // INTO Log (Msg) VALUES ('x') becomes ("Msg", "Stamp") VALUES ('x', getdate()) on SQLite.
        std::vector<std::string> nowColumns;
        if (table && listed) {
            for (const auto& c : table->columns) {
                if (!c.nowDefault) continue;
                bool given = std::any_of(columns.begin(), columns.end(),
                                         [&](const std::string& n) { return EqualsNoCase(n, c.name); });
                if (!given) nowColumns.push_back(c.name);
            }
        }
        if (listed) {
            out.push_back({Tk::Punct, "("});
            bool first = true;
            for (const auto& c : columns) {
                if (!first) out.push_back({Tk::Punct, ","});
                first = false;
                out.push_back({Tk::Name, c});
            }
            for (const auto& c : nowColumns) {
                out.push_back({Tk::Punct, ","});
                out.push_back({Tk::Name, c});
            }
            out.push_back({Tk::Punct, ")"});
        }
        if (i < t.size() && IsWord(t[i], "values")) {
            out.push_back(t[i]);
            ++i;
            if (i >= t.size() || !IsPunct(t[i], "(")) Reject("VALUES without a list");
            size_t close = MatchParen(t, i, t.size());
            if (close + 1 != t.size()) Reject("several VALUES rows");
            auto values = SplitCommas(t, i + 1, close);
            // The count is compared with the columns that the text gives or implies; the added
            // time columns are kept apart, so they cannot upset it.
            if (listed && values.size() != columns.size())
                RaiseProvider(kErrCommandText, "Insert Error: Column name or number of supplied values does not "
                                               "match table definition of " + name);
            out.push_back({Tk::Punct, "("});
            for (size_t v = 0; v < values.size(); ++v) {
                if (v) out.push_back({Tk::Punct, ","});
                const ColumnInfo* c = nullptr;
                if (table) {
                    // Find can give nullptr for a column that the catalogue does not have, and a
                    // surplus positional value gets no column at all. StoredValue accepts both and
                    // leaves the value unwrapped.
                    if (listed) c = table->Find(columns[v]);
                    else if (v < table->columns.size()) c = &table->columns[v];
                }
                StoredValue(c, t, values[v].first, values[v].second, out);
            }
            // Runs in the same order as the names were added to the column list, so that the clock
            // values meet their columns.
            for (size_t k = 0; k < nowColumns.size(); ++k) {
                out.push_back({Tk::Punct, ","});
                Now(out);
            }
            out.push_back({Tk::Punct, ")"});
            Returning(table, out);
            return out;
        }
        if (i < t.size() && IsWord(t[i], "select")) {
            // The clock would have to be added inside the select's own list, which this
            // translation does not do.
            if (!nowColumns.empty()) Reject("INSERT ... SELECT into a table with a server-time default");
            Toks sel = Select(t, i, t.size(), true);
            out.insert(out.end(), sel.begin(), sel.end());
            Returning(table, out);
            return out;
        }
        Reject("INSERT without VALUES or SELECT");
    }

    // PostgreSQL: an insert into a table with an identity column returns the
    // key it gave (the engine keeps the last as the session's identity).
    void Returning(const TableInfo* table, Toks& out) {
        if (dialect_ != SqlDialect::Postgres || !table) return;
        for (const auto& c : table->columns) {
            if (!c.identity) continue;
            out.push_back({Tk::Word, "RETURNING"});
            out.push_back({Tk::Name, c.name});
            // Out copies this mark into the statement's text, so Returning has to run before Out;
            // Insert does so while it builds the tokens.
            returnsIdentity_ = true;
            return;
        }
    }

    // Reads an optional TOP, the table and the SET list, then adds the row-version columns and the
    // condition. On SQLite, with Qty an int column, UPDATE Items SET Qty = Qty + 1 WHERE Id = ?
    // becomes UPDATE "Items" SET "Qty" = vx_whole(Qty + 1) WHERE Id = ?.
    Toks Update(const Toks& t) {
        size_t i = 1;
        std::string top;
        if (i < t.size() && IsWord(t[i], "top")) {
            ++i;
            bool paren = i < t.size() && IsPunct(t[i], "(");
            if (paren) ++i;
            if (i >= t.size() || t[i].kind != Tk::Number) Reject("UPDATE TOP expression");
            top = t[i++].text;
            if (paren) {
                if (i >= t.size() || !IsPunct(t[i], ")")) Reject("UPDATE TOP expression");
                ++i;
            }
        }
        std::string name = ObjectName(t, i);
        const TableInfo* table = schema_.FindTable(name);
        if (i >= t.size() || !IsWord(t[i], "set")) Reject("UPDATE without SET");
        ++i;
        // Gives t.size() when there is no WHERE; the SET list then runs to the end, and the later
        // Expr calls get an empty range.
        size_t where = FindTopWord(t, i, t.size(), {"where", "from"});
        if (where < t.size() && IsWord(t[where], "from")) Reject("UPDATE ... FROM");
        Toks out = {{Tk::Word, "UPDATE"}, {Tk::Name, name}, {Tk::Word, "SET"}};
        std::vector<std::string> assigned;
        bool first = true;
        for (auto [ab, ae] : SplitCommas(t, i, where)) {
            // The first "=" divides target from value; later ones belong to the value, as in SET A
            // = CASE WHEN B = 1 THEN 2 END.
            size_t eq = ab;
            while (eq < ae && !IsPunct(t[eq], "=")) ++eq;
            if (eq == ae || eq == ab) Reject("SET item without '='");
            // A qualified target (SET TenderTotals.Shift = ...) drops its
            // qualifier: SQLite names only the column.
            const Token& target = t[eq - 1];
            if (!IsName(target)) Reject("SET target");
            if (!first) out.push_back({Tk::Punct, ","});
            first = false;
            out.push_back({Tk::Name, target.text});
            out.push_back({Tk::Punct, "="});
            assigned.push_back(target.text);
            const ColumnInfo* c = table ? table->Find(target.text) : nullptr;
            StoredValue(c, t, eq + 1, ae, out);
        }
        if (table) {
            // The column's default works at insert alone, so an update has to give the new value
            // itself. On SQLite this adds a comma and "Ver" = random() for a row-version column
            // Ver.
            for (const auto& c : table->columns) {
                if (!c.rowVersion) continue;
                out.push_back({Tk::Punct, ","});
                out.push_back({Tk::Name, c.name});
                out.push_back({Tk::Punct, "="});
                out.push_back({Tk::Word, std::string(Target("row version", dialect_))});
                out.push_back({Tk::Punct, "("});
                out.push_back({Tk::Punct, ")"});
            }
        }
        if (top.empty()) {
            Expr(t, where, t.size(), out);
            return out;
        }
        // Update Top (n): the first n matches in insertion order.
        out.push_back({Tk::Word, "WHERE"});
        // Neither engine takes TOP in an update, so the rows are picked by a subselect on their
        // row key. UPDATE TOP (1) Q ... WHERE S = 0 ends in WHERE rowid IN (SELECT rowid FROM "Q"
        // WHERE S = 0 ORDER BY rowid LIMIT 1) on SQLite.
        out.push_back({Tk::Word, std::string(Target("row key", dialect_))});
        out.push_back({Tk::Word, "IN"});
        out.push_back({Tk::Punct, "("});
        out.push_back({Tk::Word, "SELECT"});
        out.push_back({Tk::Word, std::string(Target("row key", dialect_))});
        out.push_back({Tk::Word, "FROM"});
        out.push_back({Tk::Name, name});
        // The condition belongs inside the subselect. Outside, it would test the first n rows of
        // the table instead of finding the first n that match.
        Expr(t, where, t.size(), out);
        out.push_back({Tk::Word, "ORDER"});
        out.push_back({Tk::Word, "BY"});
        out.push_back({Tk::Word, std::string(Target("row key", dialect_))});
        out.push_back({Tk::Word, "LIMIT"});
        out.push_back({Tk::Number, top});
        out.push_back({Tk::Punct, ")"});
        return out;
    }

    // Behind the table name there may be WHERE or nothing. An alias or a second FROM is turned
    // away instead of being passed on to the engine.
    Toks Delete(const Toks& t) {
        size_t i = 1;
        if (i < t.size() && IsWord(t[i], "top")) Reject("DELETE TOP");
        if (i < t.size() && IsWord(t[i], "from")) ++i;
        std::string name = ObjectName(t, i);
        if (i < t.size() && !IsWord(t[i], "where")) Reject("DELETE " + t[i].text);
        Toks out = {{Tk::Word, "DELETE"}, {Tk::Word, "FROM"}, {Tk::Name, name}};
        Expr(t, i, t.size(), out);
        return out;
    }

    // ---- DDL ----------------------------------------------------------

    struct ColumnDef {
        // What CreateTable has to remember of a column in order to recognise a key constraint that
        // the identity column already fulfils.
        std::string name;
        bool identity = false;
    };

    // Translates one column definition [b, e) into `out`.
    ColumnDef Column(const Toks& t, size_t b, size_t e, Toks& out, bool adding) {
        // Reads the options in whatever order they come and writes them in a fixed one. On SQLite,
        // Name nvarchar(20) NOT NULL becomes "Name" NVARCHAR(20) COLLATE NOCASE
        // CHECK(length("Name")<=20) NOT NULL.
        ColumnDef def;
        if (b >= e || !IsName(t[b])) Reject("column definition");
        def.name = t[b].text;
        size_t i = b + 1;
        if (i >= e || !IsName(t[i])) Reject("column " + def.name + " without a type");
        std::string type = Lower(t[i].text);
        ++i;
        std::string length;
        if (i < e && IsPunct(t[i], "(")) {
            // One number or MAX is accepted as a length. Decimal and numeric get past this test
            // with two arguments, but have no entry among the types and are refused by name just
            // below.
            size_t close = MatchParen(t, i, e);
            if (close == i + 2 && (t[i + 1].kind == Tk::Number || IsWord(t[i + 1], "max")))
                length = Lower(t[i + 1].text);
            else if (type != "decimal" && type != "numeric")
                Reject("type " + type + " with arguments");
            i = close + 1;
        }
        if (!HasTarget("type:" + type)) Reject("column type " + type);
        const std::string declared(Target("type:" + type, dialect_));
        bool text = type == "nvarchar" || type == "varchar" || type == "nchar" || type == "char" ||
                    type == "ntext" || type == "text" || type == "uniqueidentifier";
        // The type is stored as text, so it gets a length here and with it the same check as other
        // text columns.
        if (type == "uniqueidentifier") length = "38";
        // Constraints.
        bool notNull = false;
        Toks defaultExpr;
        std::string defaultName;
        bool primaryKey = false;
        // Each branch leaves i on the last token of its option, because the loop itself steps on
        // to the next.
        for (; i < e; ++i) {
            if (IsWord(t[i], "identity")) {
                if (i + 1 < e && IsPunct(t[i + 1], "(")) {
                    size_t close = MatchParen(t, i + 1, e);
                    auto args = SplitCommas(t, i + 2, close);
                    // The brackets may be missing; IDENTITY alone is treated like IDENTITY(1,1).
                    if (args.size() != 2 || t[args[0].first].text != "1" || t[args[1].first].text != "1")
                        Reject("IDENTITY other than (1,1)");
                    i = close;
                }
                def.identity = true;
            } else if (IsWord(t[i], "not") && i + 1 < e && IsWord(t[i + 1], "null")) {
                notNull = true;
                ++i;
            } else if (IsWord(t[i], "null")) {
            } else if (IsWord(t[i], "constraint")) {
                if (i + 1 >= e) Reject("CONSTRAINT without a name");
                // The name is written back when a DEFAULT is written; for other options it is
                // dropped.
                defaultName = t[++i].text;
            } else if (IsWord(t[i], "default")) {
                ++i;
                if (i >= e) Reject("DEFAULT without a value");
                size_t vb = i;
                // The value is a bracket group, a signed number or one token, and i ends on its
                // last token. For DEFAULT -1, vb stands on the sign and i on the 1, so the copy up
                // to i + 1 takes both.
                if (IsPunct(t[i], "(")) i = MatchParen(t, i, e);
                else if (IsPunct(t[i], "-") || IsPunct(t[i], "+")) ++i;
                defaultExpr.assign(t.begin() + long(vb), t.begin() + long(i + 1));
            } else if (IsWord(t[i], "primary") && i + 1 < e && IsWord(t[i + 1], "key")) {
                primaryKey = true;
                ++i;
                if (i + 1 < e && (IsWord(t[i + 1], "clustered") || IsWord(t[i + 1], "nonclustered"))) ++i;
            } else {
                Reject("column option " + t[i].text);
            }
        }
        out.push_back({Tk::Name, def.name});
        if (def.identity) {
            // The identity target declares a primary key, which SQLite's ADD COLUMN does not
            // accept.
            if (adding) Reject("adding an IDENTITY column");
            out.push_back({Tk::Word, std::string(Target("identity column", dialect_))});
            // The identity target already holds type, key and numbering, so the remaining options
            // are not written for such a column.
            return def;
        }
        const bool sqlite = dialect_ == SqlDialect::Sqlite;
        std::string decl = declared;
        // The server's text domains take no length: the check keeps it.
        if (sqlite && text && !length.empty() && length != "max") decl += "(" + length + ")";
        out.push_back({Tk::Word, decl});
        if (primaryKey) out.push_back({Tk::Word, "PRIMARY KEY"});
        if (text && !Target("text comparison", dialect_).empty())
            out.push_back({Tk::Word, std::string(Target("text comparison", dialect_))});
        if (text && !length.empty() && length != "max") {
            // The server names the check: its name tells the length's column
            // in an error (see PgSession.cpp).
            if (!sqlite) out.push_back({Tk::Word, "CONSTRAINT " + QuoteName("vx_length_" + def.name)});
            // SQLite accepts a length in a type name but does not enforce it, so this check is
            // what limits the text. A value that is too long raises an error and is not shortened.
            // MAX gets no check.
            out.push_back({Tk::Word, "CHECK(length(" + QuoteName(def.name) + ")<=" + length + ")"});
        }
        if (notNull) out.push_back({Tk::Word, "NOT NULL"});
        if (type == "timestamp") {
            // The default supplies the value at insert; Update writes a new one at each change.
            out.push_back({Tk::Word, "DEFAULT (" + std::string(Target("row version", dialect_)) + "())"});
            return def;
        }
        if (!defaultExpr.empty()) {
            if (!defaultName.empty()) {
                out.push_back({Tk::Word, "CONSTRAINT"});
                out.push_back({Tk::Name, defaultName});
            }
            // A GetDate anywhere in the default replaces the whole expression by the engine's own
            // clock. strftime is built into SQLite, whereas getdate exists just on connections
            // that registered it, so rows can also be added through another connection.
            bool now = std::any_of(defaultExpr.begin(), defaultExpr.end(),
                                   [](const Token& k) { return IsWord(k, "getdate"); });
            out.push_back({Tk::Word, "DEFAULT"});
            if (now) {
                out.push_back({Tk::Word, std::string("(") +
                                             (sqlite ? TsqlTranslator::kNowDefault : TsqlTranslator::kPostgresNowDefault) +
                                             ")"});
            } else {
                for (const auto& k : defaultExpr) {
                    // A default may consist of numbers, strings and punctuation, as in (0), 'x' or
                    // -1. A bare word would be a function or a name, whose meaning in the table
                    // definition is not translated.
                    if (k.kind == Tk::Word) Reject("default " + k.text);
                    out.push_back(k);
                }
            }
        }
        return def;
    }

    // Columns go through Column, while PRIMARY KEY and UNIQUE constraints of the table are read
    // here. The list of columns grows as they are read, so a key constraint is compared with the
    // columns written before it.
    Toks CreateTable(const Toks& t) {
        size_t i = 1;
        if (i >= t.size() || !IsWord(t[i], "table")) Reject("CREATE " + (i < t.size() ? t[i].text : ""));
        ++i;
        std::string name = ObjectName(t, i);
        if (i >= t.size() || !IsPunct(t[i], "(")) Reject("CREATE TABLE without columns");
        size_t close = MatchParen(t, i, t.size());
        // Trailing filegroup clause: ON [PRIMARY].
        size_t after = close + 1;
        if (after < t.size()) {
            // The filegroup clause is exactly two tokens at the very end, ON and a name; it is
            // accepted and not written.
            if (!(IsWord(t[after], "on") && after + 2 == t.size())) Reject("CREATE TABLE " + t[after].text);
        }
        Toks out = {{Tk::Word, "CREATE"}, {Tk::Word, "TABLE"}, {Tk::Name, name}, {Tk::Punct, "("}};
        std::vector<ColumnDef> columns;
        bool first = true;
        for (auto [cb, ce] : SplitCommas(t, i + 1, close)) {
            if (cb < ce && (IsWord(t[cb], "constraint") || IsWord(t[cb], "primary") || IsWord(t[cb], "unique"))) {
                size_t k = cb;
                // Skips the word and the constraint's name, which is not written to the new table.
                if (IsWord(t[k], "constraint")) k += 2;
                bool pk = k + 1 < ce && IsWord(t[k], "primary") && IsWord(t[k + 1], "key");
                bool unique = k < ce && IsWord(t[k], "unique");
                if (!pk && !unique) Reject("table constraint");
                // PRIMARY KEY is two tokens, UNIQUE is one.
                k += pk ? 2 : 1;
                if (k < ce && (IsWord(t[k], "clustered") || IsWord(t[k], "nonclustered"))) ++k;
                if (k >= ce || !IsPunct(t[k], "(")) Reject("key without columns");
                size_t kc = MatchParen(t, k, ce);
                std::vector<std::string> keyCols;
                for (auto [kb, ke] : SplitCommas(t, k + 1, kc)) {
                    // The first token of each part is the column's name; a sort direction behind
                    // it is accepted and left out.
                    if (ke - kb < 1 || !IsName(t[kb])) Reject("key column");
                    keyCols.push_back(t[kb].text);
                }
                size_t rest = kc + 1;
                if (rest < ce && !(IsWord(t[rest], "on") && rest + 2 == ce)) Reject("key option " + t[rest].text);
                // A primary key on the identity column is already the rowid.
                bool onIdentity = pk && keyCols.size() == 1 &&
                                  std::any_of(columns.begin(), columns.end(), [&](const ColumnDef& c) {
                                      return c.identity && EqualsNoCase(c.name, keyCols[0]);
                                  });
                // The constraint is passed over before its comma is written. For Id int IDENTITY
                // with PRIMARY KEY (Id), the column's own declaration is the key, and a table
                // cannot have a second one.
                if (onIdentity) continue;
                if (!first) out.push_back({Tk::Punct, ","});
                first = false;
                out.push_back({Tk::Word, pk ? "PRIMARY KEY" : "UNIQUE"});
                out.push_back({Tk::Punct, "("});
                for (size_t c = 0; c < keyCols.size(); ++c) {
                    if (c) out.push_back({Tk::Punct, ","});
                    out.push_back({Tk::Name, keyCols[c]});
                }
                out.push_back({Tk::Punct, ")"});
                continue;
            }
            if (!first) out.push_back({Tk::Punct, ","});
            first = false;
            columns.push_back(Column(t, cb, ce, out, false));
        }
        out.push_back({Tk::Punct, ")"});
        return out;
    }

    // CREATE [UNIQUE] [CLUSTERED | NONCLUSTERED] INDEX ...
    static bool IsCreateIndex(const Toks& t) {
        // Steps over the optional words in the same order as CreateIndex, which relies on this
        // answer when it reads its first tokens without testing for the end.
        size_t i = 1;
        if (i < t.size() && IsWord(t[i], "unique")) ++i;
        if (i < t.size() && (IsWord(t[i], "clustered") || IsWord(t[i], "nonclustered"))) ++i;
        return i < t.size() && IsWord(t[i], "index");
    }

    // CREATE [UNIQUE] [NONCLUSTERED] INDEX name ON table (column [ASC|DESC], ...)
    // [ON filegroup]. A clustered index only orders the rows on a server; here
    // it is an ordinary index.
    Toks CreateIndex(const Toks& t) {
        size_t i = 1;
        const bool unique = IsWord(t[i], "unique");
        if (unique) ++i;
        if (IsWord(t[i], "clustered") || IsWord(t[i], "nonclustered")) ++i;
        ++i;  // INDEX
        if (i >= t.size() || !IsName(t[i]) || IsKeyword(t[i])) Reject("CREATE INDEX without a name");
        const std::string index = t[i++].text;
        if (i >= t.size() || !IsWord(t[i], "on")) Reject("CREATE INDEX without ON");
        ++i;
        const std::string table = ObjectName(t, i);
        // CollectTables does not look behind ON, so the table is added here. DeclaredNames then
        // finds the indexed columns and writes them as they are declared.
        if (const TableInfo* info = schema_.FindTable(table)) tables_.push_back(info);
        if (i >= t.size() || !IsPunct(t[i], "(")) Reject("CREATE INDEX without columns");
        const size_t close = MatchParen(t, i, t.size());
        const size_t after = close + 1;
        if (after < t.size() && !(IsWord(t[after], "on") && after + 2 == t.size()))
            Reject("CREATE INDEX " + t[after].text);
        Toks out = {{Tk::Word, "CREATE"}};
        if (unique) out.push_back({Tk::Word, "UNIQUE"});
        out.insert(out.end(), {{Tk::Word, "INDEX"}, {Tk::Name, index}, {Tk::Word, "ON"}, {Tk::Name, table},
                               {Tk::Punct, "("}});
        bool first = true;
        for (auto [cb, ce] : SplitCommas(t, i + 1, close)) {
            if (cb >= ce || !IsName(t[cb]) || IsKeyword(t[cb])) Reject("index column");
            // A part is a column name, or a name with ASC or DESC; anything else, such as an
            // expression, is refused.
            if (ce - cb > 2 || (ce - cb == 2 && !IsWord(t[cb + 1], "asc") && !IsWord(t[cb + 1], "desc")))
                Reject("index column " + t[cb].text);
            if (!first) out.push_back({Tk::Punct, ","});
            first = false;
            out.push_back({Tk::Name, t[cb].text});
            if (ce - cb == 2) out.push_back({Tk::Word, IsWord(t[cb + 1], "desc") ? "DESC" : "ASC"});
        }
        // Empty brackets give no parts at all, so the loop has not run and first is still true.
        if (first) Reject("CREATE INDEX without columns");
        out.push_back({Tk::Punct, ")"});
        return out;
    }

    Toks DropTable(const Toks& t) {
        size_t i = 1;
        if (i >= t.size() || !IsWord(t[i], "table")) Reject("DROP " + (i < t.size() ? t[i].text : ""));
        ++i;
        std::string name = ObjectName(t, i);
        // ObjectName has moved i behind the name, so a token left over, such as a comma and a
        // second table, is an error.
        if (i != t.size()) Reject("DROP TABLE of several tables");
        return {{Tk::Word, "DROP"}, {Tk::Word, "TABLE"}, {Tk::Name, name}};
    }

    std::vector<SqlText> AlterTable(const Toks& t) {
        size_t i = 1;
        if (i >= t.size() || !IsWord(t[i], "table")) Reject("ALTER " + (i < t.size() ? t[i].text : ""));
        ++i;
        std::string name = ObjectName(t, i);
        // WITH CHECK and WITH NOCHECK concern constraints, which are refused further down, so the
        // two words are simply skipped.
        if (i + 1 < t.size() && IsWord(t[i], "with") && (IsWord(t[i + 1], "nocheck") || IsWord(t[i + 1], "check")))
            i += 2;
        if (i >= t.size() || !IsWord(t[i], "add")) Reject("ALTER TABLE other than ADD");
        ++i;
        std::vector<SqlText> out;
        // SQLite adds one column per ALTER, so ADD A int, B int becomes two complete statements.
        // Both go into the body of one step and run in the order written.
        for (auto [cb, ce] : SplitCommas(t, i, t.size())) {
            Toks stmt = {{Tk::Word, "ALTER"}, {Tk::Word, "TABLE"}, {Tk::Name, name}, {Tk::Word, "ADD"},
                         {Tk::Word, "COLUMN"}};
            if (cb < ce && IsWord(t[cb], "constraint")) Reject("ALTER TABLE ADD CONSTRAINT");
            Column(t, cb, ce, stmt, true);
            out.push_back(Out(stmt));
        }
        return out;
    }
};

} // namespace

bool ColumnInfo::IsText() const {
    // The names are compared exactly, so the catalogue must hold its types in lower case for this
    // test and the two below.
    return type == "nvarchar" || type == "varchar" || type == "nchar" || type == "char" || type == "ntext" ||
           type == "text";
}

// Asks for money alone. The type table declares smallmoney as MONEY too, so a catalogue read back
// from such a table has one name for both.
bool ColumnInfo::IsMoney() const { return type == "money"; }

bool ColumnInfo::IsWhole() const {
    // Bit is not included, so StoredValue passes a value for a bit column on without vx_whole.
    return type == "int" || type == "smallint" || type == "tinyint" || type == "bigint";
}

const ColumnInfo* TableInfo::Find(std::string_view n) const {
    // The first match wins. The returned pointer leads into the columns list and is good for as
    // long as that list is not changed.
    for (const auto& c : columns)
        if (EqualsNoCase(c.name, n)) return &c;
    return nullptr;
}

Translation TsqlTranslator::Translate(std::string_view tsql, const SchemaCatalog& schema, SqlDialect dialect) {
    // Translates the whole text against one schema, also past a CREATE or DROP. Use TranslatePart
    // when later statements have to see what an earlier one changed.
    return Translator(schema, dialect).Run(tsql);
}

Translation TsqlTranslator::TranslatePart(std::string_view tsql, const SchemaCatalog& schema,
                                          std::size_t fromStatement, SqlDialect dialect) {
    // Stops after the first statement that changes the schema. When more follows, resumeAt holds
    // the index to pass as fromStatement in the next call, as RunSteps does.
    return Translator(schema, dialect).Run(tsql, fromStatement, true);
}

} // namespace vx::ado
