// RegistrySettingsStore.h - the current user's settings of the VB runtime
// (regional settings, GetSetting/SaveSetting) served from the root's registry.
//
// Exports: RegistrySettingsStore, kLocaleVariable.
//
// Model: a vx::vb::SettingsStore over HKEY_CURRENT_USER of registry.db, so
// every process of a root sees the same settings at once. This library
// installs one store for the process whenever a root opens (and the VB
// runtime's in-memory default again when it closes). When a root is created,
// "Control Panel\International" is seeded from the locale profile that the
// environment variable VX_LOCALE names ("en-US", "en-GB", "es-ES"; en-US when
// unset or unknown), as a fresh machine of that region would have it.
#pragma once

#include "platform/vb/SettingsStore.h"

namespace vx::registry {

inline constexpr const char* kLocaleVariable = "VX_LOCALE";

class RegistrySettingsStore final : public vb::SettingsStore {
public:
    // Text of a REG_SZ (less one final NUL), or a REG_DWORD as decimal text.
    std::optional<std::string> ReadText(std::string_view keyPath, std::string_view name) override;
    std::optional<std::uint32_t> ReadDword(std::string_view keyPath, std::string_view name) override;
    // The writers raise VB error 5 when the registry refuses the write.
    void WriteText(std::string_view keyPath, std::string_view name, std::string_view value) override;
    void WriteDword(std::string_view keyPath, std::string_view name, std::uint32_t value) override;
    bool DeleteValue(std::string_view keyPath, std::string_view name) override;
    bool DeleteKey(std::string_view keyPath) override;
    std::vector<std::string> ValueNames(std::string_view keyPath) override;
};

} // namespace vx::registry
