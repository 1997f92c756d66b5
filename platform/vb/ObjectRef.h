// ObjectRef.h - the reference to an automation object that a Variant or a
// variable holds (VB's object variable).
//
// Exports: ObjectRef (intrusive, reference-counted, Nothing when empty), Is.
//
// Model: an ObjectRef holds one counted reference to an Object (Object.h);
// copying adds a reference, destruction releases it, and the object dies
// synchronously with its last reference. Identity comparison is `Is`, as in
// VB. Kept apart from Object.h so that Variant can hold an object without
// knowing the class.
#pragma once

#include <cstddef>
#include <utility>

namespace vx::vb {

class Object;
template <class T>
class Ref;

namespace detail {
void AddRefObject(Object* object) noexcept;
void ReleaseObject(Object* object) noexcept;
} // namespace detail

class ObjectRef {
public:
    constexpr ObjectRef() noexcept = default;
    constexpr ObjectRef(std::nullptr_t) noexcept {}
    // Holds `object` (may be null, giving Nothing) and adds a reference.
    explicit ObjectRef(Object* object) noexcept : object_(object) {
        if (object_) detail::AddRefObject(object_);
    }
    ObjectRef(const ObjectRef& other) noexcept : object_(other.object_) {
        if (object_) detail::AddRefObject(object_);
    }
    ObjectRef(ObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ObjectRef& operator=(ObjectRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ObjectRef() {
        if (object_) detail::ReleaseObject(object_);
    }

    // Takes over a reference the caller already counted (no AddRef).
    static ObjectRef Adopt(Object* object) noexcept {
        ObjectRef ref;
        ref.object_ = object;
        return ref;
    }

    Object* Get() const noexcept { return object_; }
    Object* operator->() const noexcept { return object_; }
    Object& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    bool IsNothing() const noexcept { return object_ == nullptr; }
    // VB's `Is`: the same object (two Nothings are the same).
    bool Is(const ObjectRef& other) const noexcept { return object_ == other.object_; }
    // Sets the variable to Nothing, releasing its reference.
    void Reset() noexcept { ObjectRef().Swap(*this); }
    void Swap(ObjectRef& other) noexcept { std::swap(object_, other.object_); }

private:
    Object* object_ = nullptr;
};

inline bool Is(const ObjectRef& a, const ObjectRef& b) noexcept { return a.Is(b); }

} // namespace vx::vb
