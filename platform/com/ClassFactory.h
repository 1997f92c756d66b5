// ClassFactory.h - class objects: what creates instances of a class.
//
// Exports: ClassFactory, ClassInfo, DescribeClass, QueryInterface,
// SupportsInterface, StandardClassFactory.
//
// Model: every creatable class has one class factory, which makes instances
// and gives them as one of the interfaces the class lists. Within one process
// an interface is the C++ class the object derives from (QueryInterface is a
// dynamic_cast). The process's class table (ClassTable.h) and the entries of
// in-process servers (ModuleClasses.h) hand factories out.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Registration.h"
#include "platform/vb/Object.h"

namespace vx::com {

class ClassFactory : public vb::Object {
public:
    // Creates an instance and gives it as `iid`. CLASS_E_NOAGGREGATION when
    // `outer` is given (no class aggregates), E_POINTER for a null `out`,
    // E_NOINTERFACE when the class lacks `iid`; a run-time error of the class's
    // initialise becomes its status, with the error information left.
    virtual HRESULT CreateInstance(vb::Object* outer, const Guid& iid, vb::ObjectRef* out) = 0;
    // Keeps the server loaded; modules stay loaded anyway, so this only counts.
    virtual HRESULT LockServer(bool lock);

private:
    int locks_ = 0;
};

// A creatable class: its registration, the interfaces it gives besides
// IUnknown and IDispatch, and how an instance is made. A class whose
// self-registration does more than write its keys (a control that creates
// its component categories through the category manager) gives `extra`: it
// runs after the keys are written (`registering` true) and before they are
// removed (false), and a failing status stops the registration.
struct ClassInfo {
    ClassRegistration registration;
    std::vector<Guid> interfaces;
    std::function<vb::ObjectRef()> create;
    std::function<HRESULT(const ClassRegistration&, bool registering)> extra = {};
};

// The ClassInfo of C++ class T, made with its default constructor.
template <typename T>
ClassInfo DescribeClass(ClassRegistration registration, std::vector<Guid> interfaces = {}) {
    return ClassInfo{std::move(registration), std::move(interfaces), [] { return vb::ObjectRef(new T()); }, {}};
}

// The interface `I` of an object (QueryInterface in one process): null when
// the object does not give it.
template <typename I>
I* QueryInterface(const vb::ObjectRef& object) {
    return dynamic_cast<I*>(object.Get());
}

// True when instances of `info` give `iid`.
bool SupportsInterface(const ClassInfo& info, const Guid& iid);

class StandardClassFactory : public ClassFactory {
public:
    explicit StandardClassFactory(ClassInfo info) : info_(std::move(info)) {}
    HRESULT CreateInstance(vb::Object* outer, const Guid& iid, vb::ObjectRef* out) override;
    const ClassInfo& Info() const { return info_; }

private:
    ClassInfo info_;
};

} // namespace vx::com

// Callers that include this header for creation and registration also get the
// class table and the module entries.
#include "platform/com/ClassTable.h"
#include "platform/com/ModuleClasses.h"
