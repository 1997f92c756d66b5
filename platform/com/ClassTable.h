// ClassTable.h - the process's registered class objects.
//
// Exports: ClassTable, ScopedClass.
//
// Model: a program registers the class objects of its own classes (a test
// its fakes of outside components); creation by class identifier asks this
// table before the registry. Built-in classes, which every machine has, are
// also found by ProgID in a registry that lacks their keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ClassFactory.h"

namespace vx::com {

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
// ProgID as it would find the component's own. Both are removed at the end;
// a ProgID that named another class before the scope (a test's stand-in over
// a real class) names that class again afterwards.
class ScopedClass {
public:
    explicit ScopedClass(ClassInfo info, std::string_view windowsModulePath = {});
    ~ScopedClass();
    ScopedClass(const ScopedClass&) = delete;
    ScopedClass& operator=(const ScopedClass&) = delete;

private:
    // What a ProgID key held before the scope wrote over it.
    struct PriorProgId {
        std::string name;
        std::string description;
        std::string clsid;
        std::optional<std::string> curVer;
    };

    ClassRegistration registration_;
    bool keys_ = false;
    std::uint32_t cookie_ = 0;
    std::vector<PriorProgId> prior_;
};

} // namespace vx::com
