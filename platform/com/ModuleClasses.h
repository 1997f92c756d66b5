// ModuleClasses.h - the four entries of an in-process server over the list of
// its classes.
//
// Exports: ModuleClasses, VX_COM_MODULE.
//
// Model: a module (shared library) lists its classes once with VX_COM_MODULE,
// which defines the C entries DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer and DllUnregisterServer over that list; the loader
// (ModuleLoader.h) finds them by name.
#pragma once

#include <mutex>
#include <string_view>
#include <vector>

#include "platform/com/ClassFactory.h"

namespace vx::com {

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
