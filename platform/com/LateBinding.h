// LateBinding.h - the caller's side of a late-bound call: by member name or
// by DISPID, through default members and chains of child objects.
//
// Exports: InvokeByName, InvokeById, Call, Get, Let, SetRef, GetPath,
// ValueOf, GetOrCall.
//
// Model: as a VB client: a name is bound with GetIDOfName (case-insensitive)
// and unknown names raise 438; a member call on Nothing raises 91. Call asks
// for a method and Get for a property get, each alone, as every object of the
// system understands them (a member table answers either for both, as VB
// clients asked for both at once). Arguments go in call order; pass a by-reference argument as a
// ByRef variant of the caller's variable to see what the callee wrote.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

namespace vx::com {

// The call flags a VB client used to read `x = o.Member`: method or property
// get at once. Member tables answer them; objects that compare the kind
// exactly (the runtime's Collection) want Call or Get instead.
vb::InvokeKind GetOrCall();

// Binds `name` on `object` and invokes it as `kind`. Raises 91 for Nothing,
// 438 for an unknown name, and whatever the member raises.
vb::Variant InvokeByName(const vb::ObjectRef& object, std::string_view name, vb::InvokeKind kind,
                         std::span<vb::Variant> args);

// Invokes member `dispid` of `object` as `kind`. Raises 91 for Nothing.
vb::Variant InvokeById(const vb::ObjectRef& object, std::int32_t dispid, vb::InvokeKind kind,
                       std::span<vb::Variant> args);

// `o.Name args...`, or `x = o.Name(args...)` of a function: a method call.
template <typename... A>
vb::Variant Call(const vb::ObjectRef& object, std::string_view name, A&&... args) {
    std::array<vb::Variant, sizeof...(A)> list{vb::Variant(std::forward<A>(args))...};
    return InvokeByName(object, name, vb::InvokeKind::Method, list);
}

// `x = o.Name(index...)`: a property get.
template <typename... A>
vb::Variant Get(const vb::ObjectRef& object, std::string_view name, A&&... index) {
    std::array<vb::Variant, sizeof...(A)> list{vb::Variant(std::forward<A>(index))...};
    return InvokeByName(object, name, vb::InvokeKind::PropertyGet, list);
}

// `o.Name(index...) = value`: the value is the last argument.
template <typename... A>
void Let(const vb::ObjectRef& object, std::string_view name, A&&... indexThenValue) {
    std::array<vb::Variant, sizeof...(A)> list{vb::Variant(std::forward<A>(indexThenValue))...};
    InvokeByName(object, name, vb::InvokeKind::PropertyPut, list);
}

// `Set o.Name(index...) = object`: the object (or Nothing) is the last argument.
template <typename... A>
void SetRef(const vb::ObjectRef& object, std::string_view name, A&&... indexThenObject) {
    std::array<vb::Variant, sizeof...(A)> list{vb::Variant(std::forward<A>(indexThenObject))...};
    InvokeByName(object, name, vb::InvokeKind::PropertyPutRef, list);
}

// Reads a chain of child objects and properties, such as
// "comMSR.CommPort" of `gobjPopup`: each name but the last must give an
// object (91 when it gives Nothing).
vb::Variant GetPath(const vb::ObjectRef& object, std::string_view dottedPath);

// The value of `value` where a value is wanted: an object's default member
// (DISPID 0) read without arguments, repeatedly, until it is no object. A
// Nothing raises 91, an object without a default member 438.
vb::Variant ValueOf(const vb::Variant& value);

} // namespace vx::com
