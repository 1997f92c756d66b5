// ArgConversion.h - what the automation layer needs of a Variant: by-reference
// access, omitted arguments, objects and conversion to a declared type.
//
// Exports: MissingValue, IsByRef, Deref, HoldsObject,
// IsNothing, ObjectOf, Coerce, AdoptObject, DetachObject.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

namespace vx::com {

// The value of an omitted optional argument.
vb::Variant MissingValue();

bool IsByRef(const vb::Variant& value);
// The variable a ByRef variant refers to; the variant itself otherwise.
vb::Variant& Deref(vb::Variant& value);
const vb::Variant& Deref(const vb::Variant& value);

// An object reference other than Nothing.
bool HoldsObject(const vb::Variant& value);
// The object value Nothing.
bool IsNothing(const vb::Variant& value);
// The object held (null for Nothing or a value that is no object).
vb::ObjectRef ObjectOf(const vb::Variant& value);

// `value` converted to `type` as an argument passed to a parameter of that
// type: 13 when it cannot be, 6 when out of range. For Object: an object or
// Nothing (Empty becomes Nothing), else 13. Variant: the value as it stands.
// An object given for a parameter of another type gives its default value
// (`Fields("x")` passed as text is its Value). A Boolean keeps its raw value.
vb::Variant Coerce(const vb::Variant& value, ArgType type);

// Takes over a reference handed over a C entry (the pointer comes with one
// reference) / hands one over.
vb::ObjectRef AdoptObject(vb::Object* object);
void* DetachObject(vb::ObjectRef object);

} // namespace vx::com
