// Fields.cpp - a Recordset's columns (see Fields.h).
#include "platform/ado/Fields.h"

#include "platform/ado/AdoErrors.h"
#include "platform/ado/Dispatch.h"
#include "platform/ado/Recordset.h"
#include "platform/vb/VbError.h"

namespace vx::ado {

// Gives access to the columns of a Recordset without copying its data. Fields::Item resolves a
// name or number to a position once, and the Field it returns keeps that position and a reference
// to the Recordset. Each later read of Name, Value or Type goes back to the Recordset, so a Field
// kept in a variable follows the current row.
Field::Field(Recordset* owner, int index) : owner_(owner), index_(index) {}

// The unchecked cast relies on the constructor, which takes nothing but a Recordset pointer.
Recordset& Field::Owner() const { return *static_cast<Recordset*>(owner_.Get()); }

std::string Field::Name() const { return Owner().Current().columns[static_cast<size_t>(index_)].name; }

vb::Variant Field::Value() const {
    const auto& column = Owner().Current().columns[static_cast<size_t>(index_)];
    // The declared type goes along because a DbValue holds just Null, a whole number, a double or
    // text, and so cannot by itself tell money from float.
    return Recordset::ToVariant(Owner().CurrentValue(index_), column.declType);
}

std::int32_t Field::Type() const {
    const auto& rs = Owner().Current();
    const std::string& t = rs.columns[static_cast<size_t>(index_)].declType;
    if (t == "int") return adInteger;
    if (t == "smallint") return adSmallInt;
    if (t == "tinyint") return adUnsignedTinyInt;
    if (t == "bigint") return adBigInt;
    if (t == "bit") return adBoolean;
    if (t == "money") return adCurrency;
    if (t == "datetime") return adDBTimeStamp;
    if (t == "float" || t == "double") return adDouble;
    if (t == "real") return adSingle;
    if (t == "varchar") return adVarChar;
    if (t == "char") return adChar;
    if (t == "nchar") return adWChar;
    if (t == "ntext") return adLongVarWChar;
    if (t == "text") return adLongVarChar;
    // A declared type not listed above, such as nvarchar, counts as wide text; only a column
    // without a declared type goes on to the rows.
    if (!t.empty()) return adVarWChar;
    // NULLs match none of the tests and are passed over, so an expression column with NULL and
    // then 2.5 reports adDouble. With no rows, or only NULLs, the result is adVarWChar.
    for (const auto& row : rs.rows) {
        const DbValue& v = row[static_cast<size_t>(index_)];
        if (std::holds_alternative<std::int64_t>(v)) return adInteger;
        if (std::holds_alternative<double>(v)) return adDouble;
        if (std::holds_alternative<std::string>(v)) return adVarWChar;
    }
    return adVarWChar;
}

namespace {
constexpr std::string_view kFieldMembers[] = {"Value", "Name", "Type"};
constexpr std::string_view kFieldsMembers[] = {"Item", "Count"};
} // namespace

std::int32_t Field::GetIDOfName(std::string_view name) { return detail::MemberId(kFieldMembers, name); }

vb::Variant Field::Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant>) {
    // Writes are refused before the member is looked at, so a put to any member gives this error
    // and not 438.
    if (kind == vb::InvokeKind::PropertyPut || kind == vb::InvokeKind::PropertyPutRef)
        RaiseProvider(kErrInvalidArgument, "The Recordset is read-only.");
    switch (dispid) {
        case 0: return Value();
        case 1: return vb::Variant(Name());
        case 2: return vb::Variant(static_cast<int>(Type()));
        default: detail::NotSupported();
    }
}

Fields::Fields(Recordset* owner) : owner_(owner) {}

Recordset& Fields::Owner() const { return *static_cast<Recordset*>(owner_.Get()); }

std::int32_t Fields::Count() const { return static_cast<std::int32_t>(Owner().Current().columns.size()); }

vb::Ref<Field> Fields::Item(const vb::Variant& index) const {
    int i = Owner().FieldIndex(index);
    if (i < 0)
        RaiseProvider(kErrItemNotFound, "Item cannot be found in the collection corresponding to the requested "
                                        "name or ordinal: " + (index.Kind() == vb::VarKind::String ? index.GetString()
                                                                                                    : vb::CStr(index)));
    return vb::MakeObject<Field>(&Owner(), i);
}

std::int32_t Fields::GetIDOfName(std::string_view name) { return detail::MemberId(kFieldsMembers, name); }

vb::Variant Fields::Invoke(std::int32_t dispid, vb::InvokeKind, std::span<vb::Variant> args) {
    switch (dispid) {
        case 0: return vb::Variant(Item(detail::Arg(args, 0)));
        case 1: return vb::Variant(static_cast<int>(Count()));
        default: detail::NotSupported();
    }
}

std::vector<vb::Variant> Fields::NewEnum() {
    std::vector<vb::Variant> out;
    // Going by position lists both of two columns that share a name.
    for (std::int32_t i = 0; i < Count(); ++i) out.push_back(vb::Variant(Item(vb::Variant(static_cast<int>(i)))));
    return out;
}

} // namespace vx::ado
