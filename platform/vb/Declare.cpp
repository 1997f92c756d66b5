// Declare.cpp - binding declared externals with dlopen and dlsym.
#include "platform/vb/Declare.h"

#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace vx::vb {

namespace {

// One mutex guards both the mapping and the handles. Handles are not closed, because bound
// addresses point into those libraries.
struct Loader {
    std::mutex mutex;
    std::function<std::string(std::string_view)> mapping;
    std::map<std::string, void*> handles;  // by mapped path
};

// A function-local static is built on first use, so a call made during another file's static
// initialization still finds it ready.
Loader& State() {
    static Loader loader;
    return loader;
}

std::string DefaultMapping(std::string_view library) {
    std::string name(library);
    std::size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    name = LCase(name);
    // The length test leaves a bare ".dll" as it is. "C:\X\QSRules.dll" ends up as
    // "libqsrules.so".
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) name.resize(name.size() - 4);
    return "lib" + name + ".so";
}

} // namespace

void SetLibraryMapping(std::function<std::string(std::string_view library)> mapping) {
    Loader& s = State();
    std::lock_guard lock(s.mutex);
    // Affects later lookups only; handles already opened stay cached under their mapped path.
    s.mapping = std::move(mapping);
}

std::string MapLibraryName(std::string_view library) {
    Loader& s = State();
    std::function<std::string(std::string_view)> mapping;
    {
        // Copied under the lock but called outside it, so a mapping may itself call
        // SetLibraryMapping without deadlocking on the non-recursive mutex.
        std::lock_guard lock(s.mutex);
        mapping = s.mapping;
    }
    return mapping ? mapping(library) : DefaultMapping(library);
}

void* BindExport(std::string_view library, std::string_view entry) {
    std::string path = MapLibraryName(library);
    Loader& s = State();
    void* handle;
    {
        std::lock_guard lock(s.mutex);
        auto found = s.handles.find(path);
        if (found != s.handles.end()) {
            handle = found->second;
        } else {
            // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a later
            // call.
            handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) Raise(53, {}, "File not found: " + std::string(library));
            // Reached only on success, so a failed load is tried again at the next call.
            s.handles.emplace(path, handle);
        }
    }
    std::string name(entry);
    void* address = dlsym(handle, name.c_str());
    if (!address && name.find('@') != std::string::npos) {
        // ELF exports cannot carry "@" (it marks a symbol version), so a
        // decorated Windows name such as "_name@8" is exported as "_name$8".
        std::string elf = name;
        for (char& c : elf) {
            if (c == '@') c = '$';
        }
        address = dlsym(handle, elf.c_str());
    }
    if (!address) {
        Raise(453, {}, "Can't find DLL entry point " + std::string(entry) + " in " + std::string(library));
    }
    return address;
}

} // namespace vx::vb
