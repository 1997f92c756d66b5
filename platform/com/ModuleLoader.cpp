// ModuleLoader.cpp - dlopen of in-process servers from the module folders.
#include "platform/com/ModuleLoader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/files/SystemRoot.h"

namespace vx::com {

namespace fs = std::filesystem;

namespace {

struct LoaderState {
    std::mutex mutex;
    std::vector<fs::path> added;
    std::map<fs::path, std::unique_ptr<Module>> byFile;
    // A module once found stays the module of its Windows path for the same
    // search folders (a loaded library stays loaded): no second search.
    std::map<std::string, Module*> byWindowsPath;
    // The same while the search folders are made of the same things (the
    // root's generation, the folders added, the variable's text), so that
    // finding a loaded module again builds no folder list and no key: it is
    // looked up at every creation of an object.
    struct SearchFolders {
        std::uint64_t generation = 0;
        std::size_t added = 0;
        bool envSet = false;
        std::string env;
        bool operator==(const SearchFolders&) const = default;
    };
    SearchFolders searched;
    std::map<std::string, Module*, std::less<>> bySearch;

    // The modules found for `folders`, forgotten when they are not those of
    // the modules kept; the caller holds the mutex.
    std::map<std::string, Module*, std::less<>>& FoundIn(const SearchFolders& folders) {
        if (!(searched == folders)) {
            bySearch.clear();
            searched = folders;
        }
        return bySearch;
    }
};

// What the search folders are made of now; `added` is read under the mutex.
struct SearchNow {
    bool rootOpen = false;
    LoaderState::SearchFolders folders;
};

LoaderState& State() {
    static LoaderState state;
    return state;
}

bool AllowedNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == ' ';
}

template <typename Fn>
Fn Symbol(void* handle, const char* name) {
    return reinterpret_cast<Fn>(::dlsym(handle, name));
}

} // namespace

HRESULT Module::GetClassObject(const Guid& clsid, const Guid& iid, void** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    return getClassObject_ ? getClassObject_(&clsid, &iid, out) : E_PROCNOTFOUND;
}

HRESULT Module::CanUnloadNow() const { return canUnloadNow_ ? canUnloadNow_() : E_PROCNOTFOUND; }
HRESULT Module::RegisterServer() const { return registerServer_ ? registerServer_() : E_PROCNOTFOUND; }
HRESULT Module::UnregisterServer() const { return unregisterServer_ ? unregisterServer_() : E_PROCNOTFOUND; }

std::optional<std::string> ModuleSharedObjectName(std::string_view windowsPath) {
    const auto slash = windowsPath.find_last_of("\\/");
    std::string_view base = slash == std::string_view::npos ? windowsPath : windowsPath.substr(slash + 1);
    if (base.empty() || base.front() == '.') return std::nullopt;
    if (!std::all_of(base.begin(), base.end(), AllowedNameChar)) return std::nullopt;
    const auto dot = base.find_last_of('.');
    if (dot != std::string_view::npos) base = base.substr(0, dot);
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    if (base.empty()) return std::nullopt;
    std::string name = "lib";
    for (char c : base) name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return name + ".so";
}

std::vector<fs::path> ModuleDirectories() {
    std::vector<fs::path> dirs{files::SystemRoot::Path() / "modules"};
    auto& state = State();
    {
        std::lock_guard lock(state.mutex);
        dirs.insert(dirs.end(), state.added.begin(), state.added.end());
    }
    const auto listed = FoldersOfVariable("VX_MODULE_PATH");
    dirs.insert(dirs.end(), listed.begin(), listed.end());
    return dirs;
}

std::vector<fs::path> FoldersOfVariable(const char* name) {
    std::vector<fs::path> folders;
    if (const char* env = std::getenv(name); env && *env) {
        std::string_view rest(env);
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const auto part = rest.substr(0, colon);
            if (!part.empty()) folders.emplace_back(std::string(part));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return folders;
}

void AddModuleDirectory(const fs::path& folder) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    const fs::path absolute = fs::absolute(folder).lexically_normal();
    if (std::find(state.added.begin(), state.added.end(), absolute) == state.added.end()) {
        state.added.push_back(absolute);
    }
}

Module* LoadModule(std::string_view windowsPath, HRESULT* status) {
    HRESULT ignored = S_OK;
    HRESULT& result = status ? *status : ignored;
    result = CO_E_DLLNOTFOUND;
    auto& state = State();
    SearchNow search;
    if (const std::uint64_t generation = files::SystemRoot::Generation(); files::SystemRoot::IsOpen()) {
        search.rootOpen = true;
        search.folders.generation = generation;
        if (const char* env = std::getenv("VX_MODULE_PATH")) {
            search.folders.envSet = true;
            search.folders.env = env;
        }
        std::lock_guard lock(state.mutex);
        search.folders.added = state.added.size();
        auto& found = state.FoundIn(search.folders);
        if (auto it = found.find(windowsPath); it != found.end()) {
            result = S_OK;
            return it->second;
        }
    }
    // Kept under the search folders looked at first: a module found after
    // they changed is found again by the next call.
    auto keep = [&](Module* module) {
        if (search.rootOpen) state.FoundIn(search.folders).insert_or_assign(std::string(windowsPath), module);
    };
    // Only a path that names a module was kept, so the name is checked once
    // the kept modules did not answer.
    const auto name = ModuleSharedObjectName(windowsPath);
    if (!name) return nullptr;

    const std::vector<fs::path> dirs = ModuleDirectories();
    std::string found = std::string(windowsPath);
    for (const auto& dir : dirs) found += '\n' + dir.native();
    {
        std::lock_guard lock(state.mutex);
        if (auto it = state.byWindowsPath.find(found); it != state.byWindowsPath.end()) {
            keep(it->second);
            result = S_OK;
            return it->second;
        }
    }

    fs::path file;
    for (const auto& dir : dirs) {
        std::error_code ec;
        const fs::path candidate = dir / *name;
        if (fs::is_regular_file(candidate, ec)) {
            file = fs::weakly_canonical(candidate, ec);
            if (ec) file = candidate;
            break;
        }
    }
    if (file.empty()) return nullptr;

    std::lock_guard lock(state.mutex);
    if (auto it = state.byFile.find(file); it != state.byFile.end()) {
        state.byWindowsPath[found] = it->second.get();
        keep(it->second.get());
        result = S_OK;
        return it->second.get();
    }
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        result = CO_E_ERRORINDLL;
        return nullptr;
    }
    auto module = std::make_unique<Module>();
    module->windowsPath_ = std::string(windowsPath);
    module->file_ = file;
    module->handle_ = handle;
    module->getClassObject_ = Symbol<VxDllGetClassObject>(handle, "DllGetClassObject");
    module->canUnloadNow_ = Symbol<VxDllCanUnloadNow>(handle, "DllCanUnloadNow");
    module->registerServer_ = Symbol<VxDllRegisterServer>(handle, "DllRegisterServer");
    module->unregisterServer_ = Symbol<VxDllUnregisterServer>(handle, "DllUnregisterServer");
    for (const void* anchor : {reinterpret_cast<const void*>(module->getClassObject_),
                               reinterpret_cast<const void*>(module->registerServer_)}) {
        Dl_info info{};
        if (anchor && ::dladdr(anchor, &info) && info.dli_fbase) {
            module->base_ = info.dli_fbase;
            break;
        }
    }
    Module* loaded = module.get();
    state.byFile.emplace(file, std::move(module));
    state.byWindowsPath[found] = loaded;
    keep(loaded);
    result = S_OK;
    return loaded;
}

std::optional<std::string> LoadedModuleWindowsPath(const void* address) {
    Dl_info info{};
    if (!address || !::dladdr(address, &info) || !info.dli_fbase) return std::nullopt;
    auto& state = State();
    std::lock_guard lock(state.mutex);
    for (const auto& [file, module] : state.byFile) {
        if (module->base_ == info.dli_fbase) return module->windowsPath_;
    }
    return std::nullopt;
}

} // namespace vx::com
