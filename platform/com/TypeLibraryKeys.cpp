// TypeLibraryKeys.cpp - a type library's own keys under HKCR\TypeLib.
#include "platform/com/TypeLibraryKeys.h"

#include "platform/com/ClassesRoot.h"
#include "platform/vb/VbError.h"

namespace vx::com {
namespace {

// Writes, removes and looks up the registry entries that lead from a library's identifier and
// version to its module. All three operations build their path through VersionKey, so what one
// writes the others find. Registry errors raised as VbError while writing or removing become a
// result code.
std::string LibraryKey(const Guid& libid) { return "TypeLib\\" + ToString(libid); }

std::string VersionKey(const Guid& libid, const std::string& version) {
    return LibraryKey(libid) + "\\" + version;
}

// Cuts at the last separator of either kind: "C:\App\lib.dll" gives "C:\App", and a bare file name
// gives an empty text.
std::string FolderOf(const std::string& windowsPath) {
    const std::size_t slash = windowsPath.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : windowsPath.substr(0, slash);
}

} // namespace

HRESULT RegisterTypeLibraryKeys(const TypeLibraryKeys& library) {
    const std::string key = VersionKey(library.libid, library.version);
    try {
        ClassesRoot::SetText(key, "", library.name);
        ClassesRoot::SetText(key + "\\FLAGS", "", "0");
        ClassesRoot::SetText(key + "\\0\\win32", "", library.modulePath);
        ClassesRoot::SetText(key + "\\HELPDIR", "", FolderOf(library.modulePath));
    } catch (const vb::VbError&) {
        return SELFREG_E_TYPELIB;
    }
    return S_OK;
}

HRESULT UnregisterTypeLibraryKeys(const TypeLibraryKeys& library) {
    try {
        // Deletes from the version downwards, so sibling versions keep their keys.
        ClassesRoot::DeleteTree(VersionKey(library.libid, library.version));
    } catch (const vb::VbError&) {
        return SELFREG_E_TYPELIB;
    }
    return S_OK;
}

std::optional<std::string> TypeLibraryPath(const Guid& libid, const std::string& version) {
    return ClassesRoot::Text(VersionKey(libid, version) + "\\0\\win32");
}

} // namespace vx::com
