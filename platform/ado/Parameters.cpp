// Parameters.cpp - parameter values and their conversion for binding (see
// Parameters.h).
#include "platform/ado/Parameters.h"

#include <cctype>

#include "platform/ado/AdoErrors.h"
#include "platform/ado/Dispatch.h"
#include "platform/ado/Fields.h"
#include "platform/vb/VbError.h"

namespace vx::ado {

namespace {

// Holds a command's parameters and turns their values into what a DatabaseEngine accepts: Null, a
// whole number, a double or text. A value is kept as it was set and converted only in Bound, so
// Type and Size can still change after Value. Bound goes by the declared type first and leaves the
// rest to BindVariant, which goes by the value's own kind. Dates become text in the engine's
// stored form on both paths.
std::string Stored(vb::Date d) { return SqliteSession::FormatStored(SqliteSession::FromDate(d)); }

bool IsTextType(std::int32_t t) {
    return t == adChar || t == adWChar || t == adVarChar || t == adVarWChar || t == adLongVarChar ||
           t == adLongVarWChar;
}

size_t Characters(const std::string& s) { return s.size(); }  // one byte per character (Windows-1252)

} // namespace

Parameter::Parameter(std::string name, std::int32_t type, std::int32_t direction, std::int32_t size, vb::Variant value)
    : name_(std::move(name)), type_(type), direction_(direction), size_(size), value_(value.Deref()) {
    // An omitted value is kept as Empty, so reading Value gives Empty and binding gives NULL.
    if (vb::IsMissing(value_)) value_ = vb::Variant();
}

DbValue Parameter::BindVariant(const vb::Variant& v) {
    switch (v.Kind()) {
        case vb::VarKind::Empty:
        case vb::VarKind::Null: return std::monostate{};
        case vb::VarKind::Integer:
        case vb::VarKind::Long:
        case vb::VarKind::Byte: return static_cast<std::int64_t>(vb::CLng(v));
        // True binds as -1 here, VB's own number for it, while a parameter declared adBoolean
        // binds 1 in Bound.
        case vb::VarKind::Boolean: return static_cast<std::int64_t>(vb::CBool(v) ? -1 : 0);
        case vb::VarKind::Single:
        case vb::VarKind::Double: return vb::CDbl(v);
        case vb::VarKind::Currency: return v.GetCurrency().ToDouble();
        case vb::VarKind::Date: return Stored(v.GetDate());
        case vb::VarKind::String: return v.GetString();
        default: return vb::CStr(v);
    }
}

DbValue Parameter::Bound() const {
    // Tested before the type, so an unset adInteger parameter binds NULL and never reaches CLng.
    if (vb::IsNull(value_) || vb::IsEmpty(value_) || vb::IsMissing(value_)) return std::monostate{};
    try {
        switch (type_) {
            case adSmallInt: return static_cast<std::int64_t>(vb::CInt(value_));
            case adInteger: return static_cast<std::int64_t>(vb::CLng(value_));
            case adTinyInt:
            case adUnsignedTinyInt: return static_cast<std::int64_t>(vb::CByte(value_));
            case adBigInt: return static_cast<std::int64_t>(vb::CDbl(value_));
            case adBoolean: return static_cast<std::int64_t>(vb::CBool(value_) ? 1 : 0);
            case adSingle: return static_cast<double>(vb::CSng(value_));
            case adDouble: return vb::CDbl(value_);
            // The double nearest the 4-decimal value.
            case adCurrency: return vb::CCur(value_).ToDouble();
            case adDate:
            case adDBTimeStamp: return Stored(vb::CDate(value_));
            default: break;
        }
        if (IsTextType(type_)) {
            std::string s = vb::CStr(value_);
            // A Size of 0 or less sets no limit. With Size 3, "abc" passes and "abcd" raises.
            if (size_ > 0 && Characters(s) > static_cast<size_t>(size_))
                RaiseProvider(kErrTooLong, "Parameter '" + name_ + "' holds " + std::to_string(s.size()) +
                                               " characters, more than its size " + std::to_string(size_));
            return s;
        }
        // Reached by types the switch and the text test do not name, among them the default 0: a
        // Long 5 with type 0 binds as the whole number 5.
        return BindVariant(value_);
    } catch (const vb::VbError& e) {
        // The too-long error above is raised inside this same try. Rethrowing errors that carry
        // the provider's source keeps its number; without this test it would turn into a
        // conversion error.
        if (e.Source() == kProviderSource) throw;
        RaiseProvider(kErrConversion, "Parameter '" + name_ + "': the value cannot be converted to type " +
                                          std::to_string(type_) + " (" + e.Description() + ")");
    }
}

namespace {
// The order must match the case numbers in Parameter::Invoke; moving a name here would send its
// reads and writes to another property.
constexpr std::string_view kParameterMembers[] = {"Value", "Name", "Type", "Direction", "Size"};
constexpr std::string_view kParametersMembers[] = {"Item", "Count", "Append", "Delete",
                                                                         "Refresh"};
} // namespace

std::int32_t Parameter::GetIDOfName(std::string_view name) { return detail::MemberId(kParameterMembers, name); }

vb::Variant Parameter::Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) {
    bool put = kind == vb::InvokeKind::PropertyPut;
    // A put carries the new value as its last argument. The test for an empty list keeps size() -
    // 1 from wrapping around; Arg then gives Missing.
    const vb::Variant& last = detail::Arg(args, args.empty() ? 0 : args.size() - 1);
    switch (dispid) {
        case 0:
            if (put) SetValue(last);
            return put ? vb::Variant() : value_;
        case 1:
            if (put) SetName(vb::CStr(last));
            return put ? vb::Variant() : vb::Variant(name_);
        case 2:
            if (put) SetType(vb::CLng(last));
            return put ? vb::Variant() : vb::Variant(static_cast<int>(type_));
        case 3:
            if (put) SetDirection(vb::CLng(last));
            return put ? vb::Variant() : vb::Variant(static_cast<int>(direction_));
        case 4:
            if (put) SetSize(vb::CLng(last));
            return put ? vb::Variant() : vb::Variant(static_cast<int>(size_));
        default: detail::NotSupported();
    }
}

void Parameters::Append(const vb::Ref<Parameter>& parameter) {
    // Null is refused here because IndexOf calls Name() on the stored items without a check.
    if (!parameter) RaiseProvider(kErrInvalidArgument, "Append needs a Parameter");
    items_.push_back(parameter);
}

int Parameters::IndexOf(const vb::Variant& index) const {
    // A text is taken as a name even if it looks like a number: "0" looks for a parameter named
    // "0", not for the first one. Of two equal names the earlier is found.
    if (index.Kind() == vb::VarKind::String) {
        const std::string& want = index.GetString();
        for (size_t i = 0; i < items_.size(); ++i) {
            const std::string& n = items_[i]->Name();
            bool same = n.size() == want.size();
            for (size_t k = 0; same && k < n.size(); ++k)
                same = std::tolower(static_cast<unsigned char>(n[k])) == std::tolower(static_cast<unsigned char>(want[k]));
            if (same) return static_cast<int>(i);
        }
        return -1;
    }
    std::int32_t i = vb::CLng(index);
    // With two parameters, 0 and 1 are valid; any other number gives -1, which Item and Delete
    // turn into an error.
    return i >= 0 && i < Count() ? i : -1;
}

vb::Ref<Parameter> Parameters::Item(const vb::Variant& index) const {
    int i = IndexOf(index);
    if (i < 0)
        RaiseProvider(kErrItemNotFound, "Item cannot be found in the collection: parameter " +
                                            (index.Kind() == vb::VarKind::String ? index.GetString() : vb::CStr(index)));
    return items_[static_cast<size_t>(i)];
}

void Parameters::Delete(const vb::Variant& index) {
    int i = IndexOf(index);
    if (i < 0) RaiseProvider(kErrItemNotFound, "Item cannot be found in the collection");
    // Later parameters move down one place, and with them the marker each fills: after deleting
    // position 0 of three, the old second one fills the first "?".
    items_.erase(items_.begin() + i);
}

std::int32_t Parameters::GetIDOfName(std::string_view name) { return detail::MemberId(kParametersMembers, name); }

vb::Variant Parameters::Invoke(std::int32_t dispid, vb::InvokeKind, std::span<vb::Variant> args) {
    switch (dispid) {
        case 0: return vb::Variant(Item(detail::Arg(args, 0)));
        case 1: return vb::Variant(static_cast<int>(Count()));
        case 2: {
            const vb::Variant& v = detail::Arg(args, 0);
            // An argument that is not an object becomes an empty reference, so the null check in
            // Append answers it.
            Append(vb::Ref<Parameter>::From(v.Kind() == vb::VarKind::Object ? v.GetObject() : vb::ObjectRef()));
            return {};
        }
        case 3: Delete(detail::Arg(args, 0)); return {};
        case 4: Refresh(); return {};
        default: detail::NotSupported();
    }
}

std::vector<vb::Variant> Parameters::NewEnum() {
    std::vector<vb::Variant> out;
    // The list is a snapshot: an Append or Delete during the enumeration does not change which
    // parameters it visits.
    for (const auto& p : items_) out.push_back(vb::Variant(p));
    return out;
}

} // namespace vx::ado
