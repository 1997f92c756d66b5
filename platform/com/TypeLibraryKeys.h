// TypeLibraryKeys.h - the registry keys of a type library itself, which a
// module writes beside its classes' keys when it registers.
//
// Exports: TypeLibraryKeys, RegisterTypeLibraryKeys,
// UnregisterTypeLibraryKeys, TypeLibraryPath.
//
// Model: HKCR "TypeLib\{libid}\<version>" holds the library's name as its
// default value, "FLAGS" "0", "0\win32" the library's Windows path (the
// module that carries it) and "HELPDIR" that module's folder. Unregistering
// removes the version's key; the library's key stays for other versions.
#pragma once

#include <optional>
#include <string>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

namespace vx::com {

struct TypeLibraryKeys {
    Guid libid;
    std::string version;    // "2.1"
    std::string name;       // the library's name
    std::string modulePath; // Windows path of the module holding the library
};

// Write or remove the keys; S_OK, or the registry's refusal as
// SELFREG_E_TYPELIB.
HRESULT RegisterTypeLibraryKeys(const TypeLibraryKeys& library);
HRESULT UnregisterTypeLibraryKeys(const TypeLibraryKeys& library);

// The registered Windows path of a library version; nothing when missing.
std::optional<std::string> TypeLibraryPath(const Guid& libid, const std::string& version);

inline constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);

} // namespace vx::com
