// RegistryKey.cpp - a registry key named by a full path text.
#include "kestrel/RegistryKey.h"

#include "platform/registry/RegistryValues.h"

namespace vx::kestrel {

// Ties one registry handle to the lifetime of the object: the constructor tries full access and
// falls back to reading only when access is denied, Handle() creates what is still absent, and the
// destructor closes it.
RegistryKey::RegistryKey(std::string_view path) : path_(path) {
    auto [root, subKey] = registry::SplitKeyPath(path_);
    root_ = root;
    subKey_ = std::move(subKey);
    if (root_ == 0) return;
    registry::HKEY handle = 0;
    registry::LSTATUS status =
        registry::RegOpenKeyEx(root_, subKey_.c_str(), 0, registry::KEY_ALL_ACCESS, &handle);
    if (status == registry::ERROR_ACCESS_DENIED) {
        status = registry::RegOpenKeyEx(root_, subKey_.c_str(), 0, registry::KEY_READ, &handle);
    }
    if (status == registry::ERROR_SUCCESS) handle_ = handle;
}

RegistryKey::~RegistryKey() {
    if (handle_ != 0) registry::RegCloseKey(handle_);
}

registry::HKEY RegistryKey::Handle() {
    if (handle_ == 0 && root_ != 0) {
        registry::HKEY handle = 0;
        // RegCreateKeyEx also opens a key that has come into being since construction. After a
        // failure handle_ stays 0, so the next call tries again.
        if (registry::RegCreateKeyEx(root_, subKey_.c_str(), 0, nullptr, 0, registry::KEY_ALL_ACCESS, nullptr,
                                     &handle, nullptr) == registry::ERROR_SUCCESS) {
            handle_ = handle;
        }
    }
    return handle_;
}

void RegistryKey::Flush() {
    if (handle_ != 0) registry::RegFlushKey(handle_);
}

} // namespace vx::kestrel
