// LateBinding.cpp - late-bound calls from the caller's side.
#include "platform/com/LateBinding.h"

#include "platform/com/ArgConversion.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/VbError.h"

namespace vx::com {

// Makes late-bound calls from the caller's side, by name or by member id, and builds two readers
// on top of them. GetPath walks a dotted path by feeding each object it reads into the next
// property get by name. ValueOf follows default members by id until it holds a plain value. No
// state is kept between calls.
vb::InvokeKind GetOrCall() {
    return static_cast<vb::InvokeKind>(static_cast<int>(vb::InvokeKind::Method) |
                                       static_cast<int>(vb::InvokeKind::PropertyGet));
}

vb::Variant InvokeByName(const vb::ObjectRef& object, std::string_view name, vb::InvokeKind kind,
                         std::span<vb::Variant> args) {
    return vb::CallByName(object, name, kind, args);
}

vb::Variant InvokeById(const vb::ObjectRef& object, std::int32_t dispid, vb::InvokeKind kind,
                       std::span<vb::Variant> args) {
    if (!object) vb::Raise(91);
    // Hold a reference for the call: the member may drop the caller's last one.
    vb::ObjectRef keep = object;
    return keep->Invoke(dispid, kind, args);
}

vb::Variant GetPath(const vb::ObjectRef& object, std::string_view dottedPath) {
    vb::ObjectRef current = object;
    for (;;) {
        const auto dot = dottedPath.find('.');
        const std::string_view name = dottedPath.substr(0, dot);
        vb::Variant value = InvokeByName(current, name, vb::InvokeKind::PropertyGet, {});
        if (dot == std::string_view::npos) return value;
        // Nothing passes this test so that the next get raises 91 for it; a plain value in
        // mid-path, such as the number in "Count.Name", raises 424.
        if (!HoldsObject(value) && !IsNothing(value)) vb::Raise(424);
        current = ObjectOf(value);
        dottedPath.remove_prefix(dot + 1);
    }
}

vb::Variant ValueOf(const vb::Variant& value) {
    vb::Variant current = Deref(const_cast<vb::Variant&>(value));
    // A default member that keeps returning objects would loop for ever.
    for (int depth = 0; depth < 16; ++depth) {
        if (IsNothing(current)) vb::Raise(91);
        if (!HoldsObject(current)) return current;
        current = InvokeById(ObjectOf(current), DISPID_VALUE, vb::InvokeKind::PropertyGet, {});
    }
    // Reached after 16 default reads; the result of the sixteenth is not examined, so a chain must
    // reach its plain value within 15.
    vb::Raise(438);
}

} // namespace vx::com
