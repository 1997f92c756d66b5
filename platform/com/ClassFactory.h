// ClassFactory.h - class objects: what creates instances of a class, the
// process's table of them, and the four entries of an in-process server.
//
// Exports: ClassFactory, ClassInfo, DescribeClass, QueryInterface, StandardClassFactory,
// ClassTable, ScopedClass, ModuleClasses, VX_COM_MODULE.
//
// Model: every creatable class has one class factory. A module (shared
// library) lists its classes once with VX_COM_MODULE, which defines the
// C entries DllGetClassObject, DllCanUnloadNow, DllRegisterServer and
// DllUnregisterServer over that list. The process's class table holds class
// objects registered at run time (a program's own classes, a test's fakes);
// creation by class identifier asks it before the registry.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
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
// IUnknown and IDispatch, and how an instance is made.
struct ClassInfo {
    ClassRegistration registration;
    std::vector<Guid> interfaces;
    std::function<vb::ObjectRef()> create;
};

// The ClassInfo of C++ class T, made with its default constructor.
template <typename T>
ClassInfo DescribeClass(ClassRegistration registration, std::vector<Guid> interfaces = {}) {
    return ClassInfo{std::move(registration), std::move(interfaces), [] { return vb::ObjectRef(new T()); }};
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

// The process's registered class objects.
class ClassTable {
public:
    // Registers `factory` for `clsid` and returns the registration's cookie
    // (never 0). A later registration of the same class hides an earlier one
    // until it is revoked.
    static std::uint32_t Register(const Guid& clsid, vb::ObjectRef factory);
    // Registers a StandardClassFactory of `info`.
    static std::uint32_t Register(ClassInfo info);
    // Registers a class every machine has (the standard font, the category
    // manager, the scripting and XML objects): besides its class identifier,
    // its ProgID is found even in a registry that lacks its keys.
    static std::uint32_t RegisterBuiltIn(ClassInfo info);
    // The class of a built-in ProgID (case-insensitive), or nothing.
    static std::optional<Guid> FindBuiltInProgId(std::string_view progId);
    // Revokes a registration; E_INVALIDARG for an unknown cookie.
    static HRESULT Revoke(std::uint32_t cookie);
    // The newest class object registered for `clsid`, or null.
    static vb::ObjectRef Find(const Guid& clsid);
};

// Registers a class of the program (a test's fake of an outside component)
// for the life of the scope: in the class table and, when a module path is
// given, with its HKCR keys in the open root, so that CreateObject finds it by
// ProgID as it would find the component's own. Both are removed at the end.
class ScopedClass {
public:
    explicit ScopedClass(ClassInfo info, std::string_view windowsModulePath = {});
    ~ScopedClass();
    ScopedClass(const ScopedClass&) = delete;
    ScopedClass& operator=(const ScopedClass&) = delete;

private:
    ClassRegistration registration_;
    bool keys_ = false;
    std::uint32_t cookie_ = 0;
};

// The classes of one module and its four entries.
class ModuleClasses {
public:
    explicit ModuleClasses(std::vector<ClassInfo> classes);

    // DllGetClassObject: the one factory of `clsid`, with a reference for the
    // caller, as IID_IClassFactory or IID_IUnknown. CLASS_E_CLASSNOTAVAILABLE
    // for a class the module lacks, E_NOINTERFACE for another `iid`.
    HRESULT GetClassObject(const Guid* clsid, const Guid* iid, void** out);

    // DllRegisterServer: writes every class's keys with the Windows path the
    // module was loaded under (or `defaultWindowsPath` when it was linked into
    // the program). `anchor` is any address inside the module.
    HRESULT RegisterServer(std::string_view defaultWindowsPath, const void* anchor);

    // DllUnregisterServer: removes every class's keys.
    HRESULT UnregisterServer();

    const std::vector<ClassInfo>& Classes() const { return classes_; }

private:
    std::vector<ClassInfo> classes_;
    std::mutex mutex_;
    std::vector<vb::ObjectRef> factories_;
};

} // namespace vx::com

// In one source file of a module: defines its four C entries over the classes
// of `classesExpression` (a std::vector<ClassInfo>), with `windowsPath` the
// module's path when it is linked into a program instead of loaded.
#define VX_COM_MODULE(windowsPath, classesExpression)                                                        \
    static ::vx::com::ModuleClasses& VxComModuleClasses() {                                                  \
        static ::vx::com::ModuleClasses classes(classesExpression);                                          \
        return classes;                                                                                      \
    }                                                                                                        \
    extern "C" __attribute__((visibility("default"))) ::vx::com::HRESULT DllGetClassObject(                  \
        const ::vx::com::Guid* clsid, const ::vx::com::Guid* iid, void** out) {                              \
        return VxComModuleClasses().GetClassObject(clsid, iid, out);                                         \
    }                                                                                                        \
    /* Modules stay loaded until the process ends. */                                                        \
    extern "C" __attribute__((visibility("default"))) ::vx::com::HRESULT DllCanUnloadNow() {                 \
        return ::vx::com::S_FALSE;                                                                           \
    }                                                                                                        \
    extern "C" __attribute__((visibility("default"))) ::vx::com::HRESULT DllRegisterServer() {               \
        return VxComModuleClasses().RegisterServer(windowsPath, reinterpret_cast<const void*>(&VxComModuleClasses)); \
    }                                                                                                        \
    extern "C" __attribute__((visibility("default"))) ::vx::com::HRESULT DllUnregisterServer() {             \
        return VxComModuleClasses().UnregisterServer();                                                      \
    }
