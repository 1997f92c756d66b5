// RealWindows.cpp - loading the window back end on demand.
#include "platform/forms/RealWindows.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace vx::forms {

namespace {

// The back end's entry, exported unmangled so that it is found by name.
constexpr const char* kEntry = "vx_forms_window_start_if_wanted";
constexpr const char* kModule = "libvx_forms_window.so";

bool Load() {
    const char* op = std::getenv("VX_OPERATOR");
    if (op && *op) return false;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    // Beside this library, wherever the build or the installation put both.
    Dl_info self {};
    std::string module = kModule;
    if (::dladdr(reinterpret_cast<void*>(&StartRealWindowsIfWanted), &self) && self.dli_fname) {
        module = (std::filesystem::path(self.dli_fname).parent_path() / kModule).string();
    }
    std::error_code ec;
    if (!std::filesystem::exists(module, ec)) return false; // a build without the back end
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "real windows: %s\n", ::dlerror());
        return false;
    }
    auto* start = reinterpret_cast<bool (*)()>(::dlsym(handle, kEntry));
    if (!start) {
        std::fprintf(stderr, "real windows: %s has no %s\n", module.c_str(), kEntry);
        return false;
    }
    return start();
}

} // namespace

bool StartRealWindowsIfWanted() {
    static std::mutex mutex;
    static std::optional<bool> started;
    std::lock_guard lock(mutex);
    if (!started) started = Load();
    return *started;
}

} // namespace vx::forms
