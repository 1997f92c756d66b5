// Object.h - the automation object base that every class, control and form
// of the system derives from, and late binding by name.
//
// Exports: InvokeKind, kDispidUnknown, kDispidValue, kDispidNewEnum, Object,
// Ref<T>, MakeObject, CallByName, ForEachItems.
//
// Model (dispatch-shaped, as automation objects are): an Object carries an
// intrusive reference count; ObjectRef and Ref<T> hold counted references and
// the object is destroyed synchronously when the last one goes, after its
// Class_Terminate hook. Callers bind late: GetIDOfName maps a member name
// (case-insensitive) to a dispatch identifier, and Invoke calls it as a
// method, property get, property let (PropertyPut) or property set
// (PropertyPutRef). Arguments come in call order, first argument first; for a
// property put the new value is the last argument; an argument passed by
// reference is a ByRef Variant whose Target() the member writes. Objects are
// always created on the heap (MakeObject), never on the stack.
//
// This is only the base: member tables, class registration and events are
// built on it by the COM layer.
#pragma once

#include "platform/vb/ObjectRef.h"
#include "platform/vb/Variant.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vx::vb {

enum class InvokeKind : int { Method = 1, PropertyGet = 2, PropertyPut = 4, PropertyPutRef = 8 };

// GetIDOfName's answer for a name the object does not have.
inline constexpr std::int32_t kDispidUnknown = -1;
// The default member (`obj(1)` or `obj` used as a value).
inline constexpr std::int32_t kDispidValue = 0;
// The member For Each asks for.
inline constexpr std::int32_t kDispidNewEnum = -4;

class Object {
public:
    Object() noexcept = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // Adds a reference; returns the new count.
    std::uint32_t AddRef() noexcept;
    // Drops a reference; returns the new count. At zero the object runs
    // Class_Terminate and is deleted before Release returns.
    std::uint32_t Release() noexcept;
    std::uint32_t RefCount() const noexcept { return refs_.load(std::memory_order_acquire); }

    // The dispatch identifier of a member, the name compared without regard
    // to case; kDispidUnknown when there is none. The base knows no members.
    virtual std::int32_t GetIDOfName(std::string_view name);
    // Calls a member. Raises 438 for a dispatch identifier or kind the object
    // does not support (the base supports none), and whatever the member
    // raises.
    virtual Variant Invoke(std::int32_t dispid, InvokeKind kind, std::span<Variant> args);
    // The class name TypeName shows.
    virtual std::string TypeName() const;
    // For Each: the items in the order the loop visits them. The base raises
    // 438 (an object that cannot be enumerated).
    virtual std::vector<Variant> NewEnum();

protected:
    // Runs once, just before the last reference's release deletes the object.
    // It may use the object but must not keep it alive.
    virtual void Class_Terminate() {}

private:
    std::atomic<std::uint32_t> refs_{0};
};

// A counted reference to an object of a known class.
template <class T>
class Ref {
    static_assert(std::is_base_of_v<Object, T>, "Ref holds Object classes");

public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    explicit Ref(T* object) noexcept : object_(object) {
        if (object_) object_->AddRef();
    }
    Ref(const Ref& other) noexcept : Ref(other.object_) {}
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) noexcept : Ref(other.Get()) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() {
        if (object_) object_->Release();
    }

    T* Get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    operator ObjectRef() const noexcept { return ObjectRef(object_); }
    void Reset() noexcept { Ref().Swap(*this); }
    void Swap(Ref& other) noexcept { std::swap(object_, other.object_); }

    // The object of an ObjectRef if it is a T, else an empty Ref.
    static Ref From(const ObjectRef& ref) noexcept { return Ref(dynamic_cast<T*>(ref.Get())); }

private:
    T* object_ = nullptr;
};

// Creates an object on the heap and returns the first reference to it.
template <class T, class... Args>
Ref<T> MakeObject(Args&&... args) {
    return Ref<T>(new T(std::forward<Args>(args)...));
}

// VB's CallByName: looks the member up by name and invokes it. Raises 91 for
// Nothing, 438 for a name the object does not have, and whatever the member
// raises.
Variant CallByName(const ObjectRef& object, std::string_view name, InvokeKind kind, std::span<Variant> args);
Variant CallByName(const ObjectRef& object, std::string_view name, InvokeKind kind,
                   std::initializer_list<Variant> args = {});
// The same on a Variant holding the object (424 if it holds no object).
Variant CallByName(const Variant& object, std::string_view name, InvokeKind kind, std::span<Variant> args);
Variant CallByName(const Variant& object, std::string_view name, InvokeKind kind,
                   std::initializer_list<Variant> args = {});

// The items For Each visits in a Variant: an array's elements in storage
// order, or an object's NewEnum items. Raises 91 for Nothing and 424 for
// another kind.
std::vector<Variant> ForEachItems(const Variant& group);

} // namespace vx::vb
