// ArgConversion.cpp - Variant access for the automation layer.
#include "platform/com/ArgConversion.h"

#include "platform/com/LateBinding.h"
#include "platform/vb/VbError.h"

namespace vx::com {

// Thin helpers that let the automation layer read, convert and hand over Variants without naming
// their methods. Arguments come in as Variants, possibly ByRef; Coerce follows the reference and
// converts the target to a declared parameter type, while AdoptObject and DetachObject move a
// single reference across a C entry. Nothing here keeps state.
vb::Variant MissingValue() { return vb::Variant::Missing(); }

bool IsByRef(const vb::Variant& value) { return value.IsByRef(); }
vb::Variant& Deref(vb::Variant& value) { return value.Target(); }
const vb::Variant& Deref(const vb::Variant& value) { return value.Deref(); }

// The kind is tested first because GetObject is meant for object values. A number or a text is
// neither: HoldsObject and IsNothing are both false for it.
bool HoldsObject(const vb::Variant& value) {
    return value.Kind() == vb::VarKind::Object && !value.GetObject().IsNothing();
}

bool IsNothing(const vb::Variant& value) {
    return value.Kind() == vb::VarKind::Object && value.GetObject().IsNothing();
}

vb::ObjectRef ObjectOf(const vb::Variant& value) {
    return value.Kind() == vb::VarKind::Object ? value.GetObject() : vb::ObjectRef();
}

vb::Variant Coerce(const vb::Variant& given, ArgType type) {
    const vb::Variant& value = given.Deref();
    switch (type) {
    case ArgType::Variant:
        return value;
    case ArgType::Object:
        if (value.Kind() == vb::VarKind::Object) return vb::Variant(value.GetObject());
        if (value.Kind() == vb::VarKind::Empty) return vb::Variant::Nothing();
        vb::Raise(13);
    default:
        break;
    }
    // Asks the object for its default value and starts over with that, so a default value that is
    // itself an object is resolved in turn.
    if (value.Kind() == vb::VarKind::Object) return Coerce(ValueOf(value), type);
    switch (type) {
    case ArgType::Integer:
        return vb::Variant(vb::CInt(value));
    case ArgType::Long:
        return vb::Variant(static_cast<int>(vb::CLng(value)));
    case ArgType::Single:
        return vb::Variant(vb::CSng(value));
    case ArgType::Double:
        return vb::Variant(vb::CDbl(value));
    case ArgType::Currency:
        return vb::Variant(vb::CCur(value));
    case ArgType::Date:
        return vb::Variant(vb::CDate(value));
    case ArgType::String:
        return vb::Variant(vb::CStr(value));
    case ArgType::Boolean:
        if (value.Kind() == vb::VarKind::Boolean) return vb::Variant::Boolean(value.GetBooleanRaw());
        return vb::Variant(vb::CBool(value));
    default:
        return value;
    }
}

vb::ObjectRef AdoptObject(vb::Object* object) { return vb::ObjectRef::Adopt(object); }

void* DetachObject(vb::ObjectRef object) {
    vb::Object* raw = object.Get();
    // A count of 2 with the parameter's own reference becomes 3 here and 2 again on return, one of
    // them now the caller's. Null passes through uncounted.
    if (raw) raw->AddRef(); // the reference handed over; `object`'s own goes with it
    return raw;
}

} // namespace vx::com
