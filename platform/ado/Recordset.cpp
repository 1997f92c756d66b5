// Recordset.cpp - static client-side results (see Recordset.h).
#include "platform/ado/Recordset.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "platform/ado/AdoErrors.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Dispatch.h"
#include "platform/vb/VbError.h"

namespace vx::ado {

namespace {

// Compares byte by byte, ignoring case. The casts to unsigned char are needed because tolower has
// undefined behaviour for negative values, which bytes above 127 have where char is signed.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// One test of a filter. ApplyFilter resolves the column name to an index once, so the scan over
// the rows does no name lookup; op is one of the six operators listed there.
struct Condition {
    int column;
    std::string op;
    vb::Variant value;
};

std::string Trim(const std::string& s) {
    // For text that is all blanks both searches give npos, so b has to be tested before the length
    // is worked out. For "  ID " b is 2 and e is 3, which gives two characters.
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

} // namespace

Recordset::Recordset() = default;

// Without results, or with current past the last one, results_ stays empty and the Recordset is
// closed. Otherwise ApplyFilter, run with an empty filter_, fills view_ with every row and stands
// on the first.
Recordset::Recordset(vb::Ref<Connection> connection, std::shared_ptr<std::vector<ResultSet>> results, size_t current)
    : connection_(std::move(connection)), current_(current) {
    if (results && current < results->size()) {
        results_ = std::move(results);
        ApplyFilter();
    }
}

void Recordset::Open(const std::string& source, const vb::Ref<Connection>& connection) {
    if (!connection) RaiseProvider(kErrInvalidArgument, "Recordset.Open needs an open connection");
    // Execute runs before any member changes, so when it raises, this Recordset keeps the result,
    // filter and position it had.
    vb::Ref<Recordset> r = connection->Execute(source);
    connection_ = connection;
    results_ = r->results_;
    current_ = r->current_;
    // The old filter may name columns the new result lacks, so it has to go before ApplyFilter
    // builds the view.
    filter_.clear();
    if (results_) ApplyFilter();
}

// results_ doubles as the open flag. Close and NextRecordset reset it, and the members that read
// rows come through here before they touch view_ or position_.
void Recordset::CheckOpen() const {
    if (!results_) RaiseProvider(kErrObjectClosed, "Operation is not allowed when the Recordset is closed.");
}

// Needs no range check: whenever results_ is set, current_ was checked against its size by the
// constructor, and Open copies the two together from a Recordset built that way.
const ResultSet& Recordset::Current() const {
    CheckOpen();
    return (*results_)[current_];
}

// With an empty view both EOF and BOF are true, whatever position_ holds.
bool Recordset::EOF() const {
    CheckOpen();
    return view_.empty() || position_ >= static_cast<long>(view_.size());
}

bool Recordset::BOF() const {
    CheckOpen();
    return view_.empty() || position_ < 0;
}

// Allowed on an empty view, unlike MoveLast: position_ becomes 0 and EOF stays true.
void Recordset::MoveFirst() {
    CheckOpen();
    position_ = 0;
}

void Recordset::MoveLast() {
    CheckOpen();
    if (view_.empty()) RaiseProvider(kErrNoCurrentRow, "MoveLast: the Recordset has no rows.");
    position_ = static_cast<long>(view_.size()) - 1;
}

// From BOF, position_ goes from -1 to 0, the first row. From the last row it reaches view_.size(),
// which is EOF, and only a further call raises.
void Recordset::MoveNext() {
    if (EOF()) RaiseProvider(kErrNoCurrentRow, "MoveNext: either BOF or EOF is True.");
    ++position_;
}

// The mirror of MoveNext: from EOF it lands on the last row, and from the first row it goes to -1,
// which is BOF. EOF() and BOF() make the check for a closed Recordset for both.
void Recordset::MovePrevious() {
    if (BOF()) RaiseProvider(kErrNoCurrentRow, "MovePrevious: either BOF or EOF is True.");
    --position_;
}

std::int32_t Recordset::RecordCount() const {
    CheckOpen();
    return static_cast<std::int32_t>(view_.size());
}

void Recordset::Close() {
    CheckOpen();
    results_.reset();
    view_.clear();
    position_ = 0;
}

vb::Ref<ado::Fields> Recordset::Fields() {
    CheckOpen();
    return vb::MakeObject<ado::Fields>(this);
}

// Looks the column up directly and builds a Fields collection only for an index that matches none.
// A known column still raises when there is no current row, through CurrentValue.
vb::Variant Recordset::Field(const vb::Variant& index) {
    int i = FieldIndex(index);
    if (i < 0) return Fields()->Item(index)->Value();  // raises the collection's error
    return ToVariant(CurrentValue(i), Current().columns[static_cast<size_t>(i)].declType);
}

// The results are shared and not copied. The local pointer keeps them alive once this Recordset
// lets go of its own, and the new one starts unfiltered at current_ + 1. With two results, the
// call on the second passes a null list and so returns a closed Recordset.
vb::Ref<Recordset> Recordset::NextRecordset() {
    CheckOpen();
    auto results = results_;
    size_t next = current_ + 1;
    results_.reset();
    return vb::MakeObject<Recordset>(connection_, next < results->size() ? results : nullptr, next);
}

// When columns share a name, the first one wins. An index that isn't a String is a zero-based
// position.
int Recordset::FieldIndex(const vb::Variant& index) const {
    const auto& cols = Current().columns;
    if (index.Kind() == vb::VarKind::String) {
        for (size_t i = 0; i < cols.size(); ++i)
            if (SameText(cols[i].name, index.GetString())) return static_cast<int>(i);
        return -1;
    }
    std::int32_t i = vb::CLng(index);
    return i >= 0 && i < static_cast<std::int32_t>(cols.size()) ? i : -1;
}

// position_ counts within the filtered view, and view_ turns it into a row of the result. With
// view_ = {2, 5} and position_ 1, the value comes from row 5.
const DbValue& Recordset::CurrentValue(int column) const {
    if (EOF() || BOF())
        RaiseProvider(kErrNoCurrentRow, "Either BOF or EOF is True, or the current record has been deleted.");
    return Current().rows[view_[static_cast<size_t>(position_)]][static_cast<size_t>(column)];
}

// The declared type picks the Variant's kind, but only where the stored value fits it. A mismatch,
// such as text in an int column, falls through the branches to the end, where the stored form
// alone decides.
vb::Variant Recordset::ToVariant(const DbValue& value, const std::string& type) {
    if (std::holds_alternative<std::monostate>(value)) return vb::Variant::Null();
    const auto* whole = std::get_if<std::int64_t>(&value);
    const auto* real = std::get_if<double>(&value);
    const auto* text = std::get_if<std::string>(&value);
    double number = whole ? static_cast<double>(*whole) : real ? *real : 0.0;
    bool numeric = whole || real;
    // A whole number outside 32 bits becomes a Double instead of being cut off: 2147483647 stays
    // an integer, 2147483648 doesn't. A stored double stays a Double too.
    auto asLong = [&]() -> vb::Variant {
        if (whole && *whole >= std::numeric_limits<std::int32_t>::min() &&
            *whole <= std::numeric_limits<std::int32_t>::max())
            return vb::Variant(static_cast<int>(*whole));
        return vb::Variant(number);
    };
    if (type == "int" || type == "bigint") {
        if (numeric) return asLong();
    } else if (type == "smallint") {
        // A value out of the type's range widens through asLong, so 40000 in a smallint column
        // reads as a Long and doesn't wrap.
        if (whole && *whole >= -32768 && *whole <= 32767) return vb::Variant(static_cast<std::int16_t>(*whole));
        if (numeric) return asLong();
    } else if (type == "tinyint") {
        if (whole && *whole >= 0 && *whole <= 255) return vb::Variant(static_cast<std::uint8_t>(*whole));
        if (numeric) return asLong();
    } else if (type == "bit") {
        if (numeric) return vb::Variant(number != 0);
    } else if (type == "money") {
        if (numeric) return vb::Variant(vb::Currency::FromDouble(number));
    } else if (type == "float" || type == "real" || type == "double") {
        if (numeric) return vb::Variant(number);
    } else if (type == "datetime") {
        LocalTime t;
        // Text that doesn't parse as a date isn't an error; it is returned as a String further
        // down.
        if (text && SqliteSession::ParseDateText(*text, t)) return vb::Variant(SqliteSession::ToDate(t));
    }
    // An expression of SQL Server's datetime type (GetDate(), UtcToLocalTime,
    // Max of a datetime column) comes back in the stored form; it reads as
    // a Date, as the server's would.
    if (text && type.empty() && text->size() == 23 && (*text)[4] == '-' && (*text)[10] == ' ' && (*text)[19] == '.') {
        LocalTime t;
        if (SqliteSession::ParseDateText(*text, t)) return vb::Variant(SqliteSession::ToDate(t));
    }
    if (text) return vb::Variant(*text);
    if (whole) return asLong();
    return vb::Variant(number);
}

// Filtering always starts again from the full result, so a new filter replaces the old one and
// doesn't narrow it. The position returns to the first row shown.
void Recordset::SetFilter(const std::string& filter) {
    CheckOpen();
    filter_ = Trim(filter);
    ApplyFilter();
}

// Works in two passes: it first parses filter_ into conditions, then tests each row against all of
// them. The rows themselves are not moved or removed; view_ collects the indexes of those that
// pass, in result order.
void Recordset::ApplyFilter() {
    const ResultSet& rs = (*results_)[current_];
    view_.clear();
    position_ = 0;
    std::vector<Condition> conditions;
    std::string rest = filter_;
    if (rest == "0") rest.clear();  // adFilterNone
    while (!rest.empty()) {
        // Split off one condition at a top-level " AND ".
        std::string part = rest;
        std::string upper;
        // Upper-cased one character for one, so an offset found in upper is valid in rest as well.
        for (char c : rest) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        size_t andAt = std::string::npos;
        bool quoted = false;
        for (size_t i = 0; i + 5 <= upper.size(); ++i) {
            // An AND inside quotes doesn't split. "ID = 3 AND Name = 'A AND B'" is cut at offset 6
            // only, leaving "Name = 'A AND B'" for the next turn. A doubled quote flips the flag
            // twice and so leaves it as it was.
            if (rest[i] == '\'') quoted = !quoted;
            if (!quoted && upper.compare(i, 5, " AND ") == 0) {
                andAt = i;
                break;
            }
        }
        if (andAt != std::string::npos) {
            part = rest.substr(0, andAt);
            rest = rest.substr(andAt + 5);
        } else {
            rest.clear();
        }
        part = Trim(part);
        static const char* const ops[] = {"<>", "<=", ">=", "=", "<", ">"};
        size_t opAt = std::string::npos;
        std::string op;
        for (const char* o : ops) {
            size_t at = part.find(o);
            // The leftmost operator wins, so one inside a quoted value is ignored. On a tie the
            // earlier entry stays, which is why the two-character operators come first: in "ID <=
            // 3" both "<=" and "<" match at 3, and "<=" is kept.
            if (at != std::string::npos && (opAt == std::string::npos || at < opAt)) {
                opAt = at;
                op = o;
            }
        }
        if (opAt == std::string::npos)
            RaiseProvider(kErrInvalidArgument, "Filter condition without an operator: " + part);
        std::string name = Trim(part.substr(0, opAt));
        // Brackets allow a field name with blanks in it, as in [Order Date].
        if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
        std::string value = Trim(part.substr(opAt + op.size()));
        int column = -1;
        for (size_t i = 0; i < rs.columns.size(); ++i)
            if (SameText(rs.columns[i].name, name)) column = static_cast<int>(i);
        if (column < 0) RaiseProvider(kErrItemNotFound, "Filter names an unknown field: " + name);
        vb::Variant v;
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
            std::string s;
            // Drops the outer quotes and reads each doubled quote as one: 'O''Brien' becomes
            // O'Brien.
            for (size_t i = 1; i + 1 < value.size(); ++i) {
                s += value[i];
                if (value[i] == '\'' && value[i + 1] == '\'') ++i;
            }
            v = vb::Variant(s);
        } else if (value.size() >= 2 && value.front() == '#' && value.back() == '#') {
            v = vb::Variant(vb::CDate(vb::Variant(value.substr(1, value.size() - 2))));
        } else if (vb::IsNumeric(vb::Variant(value))) {
            // Numbers are held as Double whatever the column's type; vb::Compare then sets them
            // against the cell's own kind.
            v = vb::Variant(vb::CDbl(vb::Variant(value)));
        } else {
            RaiseProvider(kErrInvalidArgument, "Filter value cannot be read: " + value);
        }
        conditions.push_back({column, op, v});
    }
    for (size_t r = 0; r < rs.rows.size(); ++r) {
        bool keep = true;
        for (const auto& c : conditions) {
            // The cell is converted as Field would convert it, so a filter compares the same value
            // a caller reads.
            vb::Variant cell = ToVariant(rs.rows[r][static_cast<size_t>(c.column)], rs.columns[static_cast<size_t>(c.column)].declType);
            std::optional<int> cmp;
            try {
                cmp = vb::Compare(cell, c.value, vb::CompareMethod::Text);
            } catch (const vb::VbError&) {
                cmp.reset();
            }
            // No result, whether Compare raised or returned none, drops the row under every
            // operator, "<>" included. A value that can't be compared therefore hides its row and
            // doesn't stop the filter.
            if (!cmp) {
                keep = false;
                break;
            }
            int k = *cmp;
            // The last branch can only be ">=", as op comes from the six entries of ops.
            bool ok = c.op == "=" ? k == 0 : c.op == "<>" ? k != 0 : c.op == "<" ? k < 0 : c.op == ">" ? k > 0
                      : c.op == "<=" ? k <= 0 : k >= 0;
            if (!ok) {
                keep = false;
                break;
            }
        }
        if (keep) view_.push_back(r);
    }
}

vb::VbArray Recordset::GetRows() {
    if (EOF() || BOF()) RaiseProvider(kErrNoCurrentRow, "GetRows: either BOF or EOF is True.");
    const ResultSet& rs = Current();
    std::int32_t fields = static_cast<std::int32_t>(rs.columns.size());
    // Counts from the current row to the end of the view: 5 rows at position 2 give 3. The check
    // above guarantees at least one, so the upper bound rows - 1 is never negative.
    std::int32_t rows = static_cast<std::int32_t>(view_.size()) - static_cast<std::int32_t>(position_);
    vb::VbArray out({{0, fields - 1}, {0, rows - 1}});
    for (std::int32_t r = 0; r < rows; ++r) {
        const auto& row = rs.rows[view_[static_cast<size_t>(position_ + r)]];
        for (std::int32_t f = 0; f < fields; ++f)
            out.At(f, r) = ToVariant(row[static_cast<size_t>(f)], rs.columns[static_cast<size_t>(f)].declType);
    }
    // Leaves the Recordset at EOF, so a second GetRows raises unless the position is moved back
    // first.
    position_ = static_cast<long>(view_.size());
    return out;
}

namespace {
// The order must match the case numbers in Invoke, from Fields as 0 to Open as 14. A new member
// goes at the end, with a case of its own.
constexpr std::string_view kRecordsetMembers[] = {
    "Fields", "EOF", "BOF", "MoveFirst", "MoveLast", "MoveNext", "MovePrevious", "RecordCount", "State",
    "Close", "NextRecordset", "Filter", "GetRows", "ActiveConnection", "Open"};
}

std::int32_t Recordset::GetIDOfName(std::string_view name) { return detail::MemberId(kRecordsetMembers, name); }

vb::Variant Recordset::Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) {
    using detail::Arg;
    bool put = kind == vb::InvokeKind::PropertyPut;
    switch (dispid) {
        case 0:
            // Without an argument the caller gets the collection; with one, the single field, so
            // rs("Name") works as rs.Fields("Name") does.
            if (args.empty()) return vb::Variant(Fields());
            return vb::Variant(Fields()->Item(Arg(args, 0)));
        case 1: return vb::Variant(EOF());
        case 2: return vb::Variant(BOF());
        case 3: MoveFirst(); return {};
        case 4: MoveLast(); return {};
        case 5: MoveNext(); return {};
        case 6: MovePrevious(); return {};
        case 7: return vb::Variant(static_cast<int>(RecordCount()));
        case 8: return vb::Variant(static_cast<int>(State()));
        case 9: Close(); return {};
        case 10: return vb::Variant(NextRecordset());
        case 11:
            if (put) {
                const vb::Variant& v = Arg(args, args.size() - 1);
                // A number is turned into text first, so assigning adFilterNone arrives as "0",
                // which ApplyFilter treats as no filter.
                SetFilter(v.Kind() == vb::VarKind::String ? v.GetString() : vb::CStr(v));
                return {};
            }
            return vb::Variant(Filter());
        case 12: return vb::Variant(GetRows());
        case 13: return vb::Variant(ActiveConnection());
        case 14: {
            // A second argument that isn't an object becomes an empty reference, which Open
            // refuses with its own error.
            auto conn = vb::Ref<Connection>::From(Arg(args, 1).Kind() == vb::VarKind::Object ? Arg(args, 1).GetObject()
                                                                                             : vb::ObjectRef());
            Open(vb::CStr(Arg(args, 0)), conn);
            return {};
        }
        default: detail::NotSupported();
    }
}

} // namespace vx::ado
