// Object.cpp - reference counting and late binding of automation objects.
#include "platform/vb/Object.h"

#include "platform/vb/VbError.h"

#include <limits>

namespace vx::vb {

namespace detail {

void AddRefObject(Object* object) noexcept { object->AddRef(); }

void ReleaseObject(Object* object) noexcept { object->Release(); }

} // namespace detail

namespace {

// Held while Class_Terminate runs, so that references taken and dropped by the
// hook cannot delete the object a second time.
constexpr std::uint32_t kTerminating = std::numeric_limits<std::uint32_t>::max() / 2;

} // namespace

Object::~Object() = default;

std::uint32_t Object::AddRef() noexcept { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

std::uint32_t Object::Release() noexcept {
    std::uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        refs_.store(kTerminating, std::memory_order_release);
        try {
            Class_Terminate();
        } catch (...) {
            // A terminate hook's error has no caller to reach, as in VB.
        }
        delete this;
    }
    return left;
}

std::int32_t Object::GetIDOfName(std::string_view) { return kDispidUnknown; }

Variant Object::Invoke(std::int32_t, InvokeKind, std::span<Variant>) { Raise(438); }

std::string Object::TypeName() const { return "Object"; }

std::vector<Variant> Object::NewEnum() { Raise(438); }

Variant CallByName(const ObjectRef& object, std::string_view name, InvokeKind kind, std::span<Variant> args) {
    if (!object) Raise(91);
    // Hold a reference for the call: the member may drop the caller's last one.
    ObjectRef keep = object;
    std::int32_t dispid = keep->GetIDOfName(name);
    if (dispid == kDispidUnknown) Raise(438);
    return keep->Invoke(dispid, kind, args);
}

Variant CallByName(const ObjectRef& object, std::string_view name, InvokeKind kind,
                   std::initializer_list<Variant> args) {
    std::vector<Variant> copy(args);
    return CallByName(object, name, kind, std::span<Variant>(copy));
}

Variant CallByName(const Variant& object, std::string_view name, InvokeKind kind, std::span<Variant> args) {
    if (object.Kind() != VarKind::Object) Raise(424);
    return CallByName(object.GetObject(), name, kind, args);
}

Variant CallByName(const Variant& object, std::string_view name, InvokeKind kind,
                   std::initializer_list<Variant> args) {
    std::vector<Variant> copy(args);
    return CallByName(object, name, kind, std::span<Variant>(copy));
}

std::vector<Variant> ForEachItems(const Variant& group) {
    switch (group.Kind()) {
    case VarKind::Array: {
        auto items = group.GetArray().Items();
        return {items.begin(), items.end()};
    }
    case VarKind::Object: {
        ObjectRef object = group.GetObject();
        if (!object) Raise(91);
        return object->NewEnum();
    }
    default:
        Raise(424);
    }
}

} // namespace vx::vb
