// RecordsetFields.cpp - reading the library's query rows.
#include "sendrix/RecordsetFields.h"

#include "platform/vb/VbError.h"
#include "sendrix/Database.h"

namespace vx::sendrix {

// Checks that an object is a Database and reads fields of a recordset's current row by name, as a
// Variant or as text.
Database& DatabaseOf(const vb::ObjectRef& object) {
    // Tested first because dynamic_cast also gives null for a null pointer, and Nothing would then
    // raise 13 in place of 91.
    if (!object) vb::Raise(91);
    auto* database = dynamic_cast<Database*>(object.Get());
    if (!database) vb::Raise(13);
    return *database;
}

vb::Variant FieldValue(const vb::Ref<ado::Recordset>& rows, std::string_view name) {
    return rows->Field(vb::Variant(name));
}

std::string FieldText(const vb::Ref<ado::Recordset>& rows, std::string_view name) {
    return vb::CStr(FieldValue(rows, name));
}

std::string FieldTextOrEmpty(const vb::Ref<ado::Recordset>& rows, std::string_view name) {
    const vb::Variant value = FieldValue(rows, name);
    // CStr raises 94 for Null, so Null is caught before the conversion.
    return vb::IsNull(value) ? std::string() : vb::CStr(value);
}

} // namespace vx::sendrix
