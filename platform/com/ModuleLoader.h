// ModuleLoader.h - in-process servers: finding and loading a component's
// shared library from the Windows path the registry gives for it.
//
// Exports: the module entry point types (DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer, DllUnregisterServer), Module, LoadModule,
// ModuleSharedObjectName, ModuleDirectories, AddModuleDirectory,
// LoadedModuleWindowsPath.
//
// Model: `InprocServer32` keeps the Windows path of the module, for example
// "C:\Program Files\Zarezuzedu\Vx Tender\EFT.dll". Only its base name is used
// to find the shared library: "EFT.dll" becomes "libeft.so", which is looked
// for in the module directories and nowhere else: the root's "modules"
// folder, the folders a program adds at start (AddModuleDirectory) and those
// of the environment variable VX_MODULE_PATH (separated by ":"). A registry
// value therefore can never make the process load a file outside them. A
// module is loaded once, by its file, and stays loaded until the process ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

extern "C" {
// `out` receives the class factory of `clsid` (a vx::com::ClassFactory with one
// reference for the caller) when `iid` is IID_IClassFactory or IID_IUnknown.
using VxDllGetClassObject = vx::com::HRESULT (*)(const vx::com::Guid* clsid, const vx::com::Guid* iid, void** out);
using VxDllCanUnloadNow = vx::com::HRESULT (*)();
using VxDllRegisterServer = vx::com::HRESULT (*)();
using VxDllUnregisterServer = vx::com::HRESULT (*)();
}

namespace vx::com {

class Module {
public:
    // The Windows path the module was first loaded under.
    const std::string& WindowsPath() const { return windowsPath_; }
    // The shared library's file.
    const std::filesystem::path& File() const { return file_; }

    // The module's entries; a missing entry answers E_PROCNOTFOUND.
    HRESULT GetClassObject(const Guid& clsid, const Guid& iid, void** out) const;
    HRESULT CanUnloadNow() const;
    HRESULT RegisterServer() const;
    HRESULT UnregisterServer() const;

private:
    friend Module* LoadModule(std::string_view, HRESULT*);
    friend std::optional<std::string> LoadedModuleWindowsPath(const void*);
    const void* Base() const { return base_; }
    std::string windowsPath_;
    std::filesystem::path file_;
    void* handle_ = nullptr;
    const void* base_ = nullptr;
    VxDllGetClassObject getClassObject_ = nullptr;
    VxDllCanUnloadNow canUnloadNow_ = nullptr;
    VxDllRegisterServer registerServer_ = nullptr;
    VxDllUnregisterServer unregisterServer_ = nullptr;
};

// The shared library name for a Windows module path: "lib" + the lower-cased
// base name without its extension + ".so" (EFT.dll -> libeft.so, Quillet.OCX
// -> libquillet.so). Nothing when the base name is empty or holds anything but
// letters, digits, ".", "_", "-" and blanks, or begins with ".".
std::optional<std::string> ModuleSharedObjectName(std::string_view windowsPath);

// The folders searched, in order: <root>/modules, the added folders, then
// VX_MODULE_PATH.
std::vector<std::filesystem::path> ModuleDirectories();

// The folders an environment variable lists, separated by ":" (empty ones
// left out).
std::vector<std::filesystem::path> FoldersOfVariable(const char* name);

// Adds a folder to search (process-wide; a program's start or a test adds the
// folder its deliverables are built into). Adding one twice keeps one.
void AddModuleDirectory(const std::filesystem::path& folder);

// Loads the module for `windowsPath` once and returns it; it stays loaded
// until exit. On failure returns null and sets `*status` (when given) to
// CO_E_DLLNOTFOUND for a name that maps to no file of the module folders and
// CO_E_ERRORINDLL for a file that does not load.
Module* LoadModule(std::string_view windowsPath, HRESULT* status = nullptr);

// The Windows path under which the loaded module containing `address` (any
// function or object of it) was loaded; nothing when that module was not
// loaded through LoadModule (for example when it is linked into the program).
std::optional<std::string> LoadedModuleWindowsPath(const void* address);

} // namespace vx::com
