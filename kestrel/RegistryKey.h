// RegistryKey.h - a registry key of the server named by a full path text
// ("HKEY_LOCAL_MACHINE\SOFTWARE\Corvane\Veltra\Log").
//
// Exports: RegistryKey.
//
// Model. The text is split at its first backslash into the root name and the
// subkey path (the whole rest). Only the five root names written in full count,
// in any case: a short form such as "HKLM" names no root, so such a key never
// opens and nothing is created under it. Construction opens an existing key
// only, so looking at a key creates nothing; a missing key is created along its
// whole path when a value operation first asks for the handle (RegistryValue's
// read and default write-back). A key that refuses write rights is opened for
// reading, so its values can still be read while every write to them fails.
// No failure is reported beyond a closed key and a zero handle.
#pragma once

#include "platform/registry/Registry.h"

#include <string>
#include <string_view>

namespace vx::kestrel {

class RegistryKey {
public:
    // Keeps a copy of `path` and opens the key when it exists.
    explicit RegistryKey(std::string_view path);
    // Closes the handle.
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Whether a handle is held.
    bool IsOpen() const { return handle_ != 0; }

    // The handle for a value operation: when none is held, the key is created
    // along its whole path first. 0 when the root is unknown or the key can
    // neither be opened nor created.
    registry::HKEY Handle();

    // Flushes the key to disk (each registry call is already stored when it
    // returns, so this only asks for it).
    void Flush();

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    registry::HKEY root_ = 0;
    std::string subKey_;
    registry::HKEY handle_ = 0;
};

} // namespace vx::kestrel
