// Modules.cpp - modules on dlopen, found in the root's module directories.
#include "platform/kernel/Modules.h"

#include "platform/files/SystemRoot.h"
#include "platform/kernel/ObjectTable.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

namespace vx::kernel {

namespace fs = std::filesystem;

namespace {

// Guards the reference counts below, which also tell GetProcAddress and FreeLibrary which handles
// came from LoadLibrary.
std::mutex modulesMutex;
std::map<void*, int> loaded; // dlopen handle -> references taken through LoadLibrary

// The folder of this library, where the other platform libraries are built.
fs::path PlatformFolder() {
    // Looks up the library file that contains the address of one of its own functions. If that
    // fails the path is empty and ModuleDirectories leaves it out.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&ModuleDirectories), &info) && info.dli_fname) {
        return fs::path(info.dli_fname).parent_path();
    }
    return {};
}

// "C:\Program Files\X\Util.DLL" -> "Util"
std::string BaseName(const std::string& name) {
    const auto cut = name.find_last_of("\\/");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    // Only the last extension goes: "a.b.dll" gives "a.b". A dot in first place is kept, so ".dll"
    // stays whole, and a name ending in a separator gives an empty base.
    const auto dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return base;
}

} // namespace

std::vector<fs::path> ModuleDirectories() {
    std::vector<fs::path> folders;
    folders.push_back(files::SystemRoot::Path() / "modules");
    if (const char* extra = std::getenv("VX_MODULE_PATH")) {
        std::stringstream list(extra);
        std::string folder;
        while (std::getline(list, folder, ':')) {
            // An empty piece, as in "/a::/b", is skipped; as a path it would stand for the current
            // directory.
            if (!folder.empty()) folders.emplace_back(folder);
        }
    }
    if (auto own = PlatformFolder(); !own.empty()) folders.push_back(own);
    return folders;
}

std::optional<fs::path> ResolveModule(const std::string& name) {
    const std::string base = BaseName(name);
    if (base.empty()) return std::nullopt;
    std::string lower = base;
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Both spellings are tried in one folder before the next, so "Util.DLL" finds libutil.so in an
    // earlier folder ahead of libUtil.so in a later one.
    for (const auto& folder : ModuleDirectories()) {
        for (const auto& candidate : {base, lower}) {
            const fs::path file = folder / ("lib" + candidate + ".so");
            // With an error code a folder that cannot be read counts as no match instead of
            // throwing.
            std::error_code ec;
            if (fs::is_regular_file(file, ec)) return file;
        }
    }
    return std::nullopt;
}

HMODULE LoadLibrary(LPCSTR name) {
    const auto file = name ? ResolveModule(name) : std::nullopt;
    if (!file) {
        detail::SetLastErrorValue(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // RTLD_NOW makes missing function symbols fail here, not at a later call; RTLD_LOCAL keeps the
    // module's symbols from resolving references of libraries loaded later.
    void* handle = ::dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        detail::SetLastErrorValue(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard lock(modulesMutex);
    // dlopen answers the same handle for a library already loaded, so a repeated load raises the
    // same count.
    ++loaded[handle];
    detail::SetLastErrorValue(ERROR_SUCCESS);
    return handle;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    {
        std::lock_guard lock(modulesMutex);
        if (!loaded.count(module)) {
            detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
            return nullptr;
        }
    }
    // Windows passes ordinals as small numbers in the name pointer, so this test must come before
    // dlsym reads it as a string. A null name ends here too.
    if (reinterpret_cast<std::uintptr_t>(name) < 0x10000u) {
        detail::SetLastErrorValue(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    ::dlerror();
    void* symbol = ::dlsym(module, name);
    if (!symbol) {
        detail::SetLastErrorValue(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    std::lock_guard lock(modulesMutex);
    const auto it = loaded.find(module);
    if (it == loaded.end()) {
        detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Each call matches one dlopen with one dlclose. At zero the entry goes, so further use of the
    // handle fails with ERROR_INVALID_HANDLE.
    if (--it->second == 0) loaded.erase(it);
    ::dlclose(module);
    return TRUE;
}

} // namespace vx::kernel
