// RecordsetFields.h - how the library reads the rows its queries return.
//
// Exports: DatabaseOf, FieldText, FieldTextOrEmpty, FieldValue.
#pragma once

#include <string>
#include <string_view>

#include "platform/ado/Recordset.h"
#include "platform/vb/Variant.h"

namespace vx::sendrix {

class Database;

// The wrapper a caller passed: raises 91 for Nothing and 13 for an object of
// another class, as an early-bound call of the original would.
Database& DatabaseOf(const vb::ObjectRef& object);

// The value of the named field of the current row.
vb::Variant FieldValue(const vb::Ref<ado::Recordset>& rows, std::string_view name);
// The field as text; a Null raises 94 (a conversion failure).
std::string FieldText(const vb::Ref<ado::Recordset>& rows, std::string_view name);
// The field as text, a Null read as "".
std::string FieldTextOrEmpty(const vb::Ref<ado::Recordset>& rows, std::string_view name);

} // namespace vx::sendrix
