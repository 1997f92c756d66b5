// SettingsStore.h - the current user's settings as the VB runtime reads them:
// named values under HKEY_CURRENT_USER key paths.
//
// Exports: SettingsStore (the interface), MemorySettingsStore (the default),
// InstallSettingsStore, CurrentSettingsStore.
//
// Model: the regional settings ("Control Panel\International") and the
// per-user settings of GetSetting/SaveSetting ("Software\VB and VBA Program
// Settings\<app>\<section>") live in the current user's registry hive. This
// runtime reads and writes them only through this interface, so the registry
// stand-in can serve them from the system root: it implements SettingsStore
// over its database and installs it when a root opens (and installs nullptr
// when the root closes). Until one is installed, a process-wide in-memory
// store serves, seeded with the en-US regional settings.
//
// Key paths are relative to HKEY_CURRENT_USER, components separated by "\"
// ("Control Panel\International"); key paths and value names compare without
// regard to case, as in the registry. Values are text (REG_SZ, the form of
// every regional setting) or 32-bit numbers (REG_DWORD). Implementations
// must be safe to call from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::vb {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The text value `name` of the key; a number value reads as its decimal
    // text. Nothing when the key or value does not exist.
    virtual std::optional<std::string> ReadText(std::string_view keyPath, std::string_view name) = 0;
    // The number value `name`; nothing when it does not exist or is text.
    virtual std::optional<std::uint32_t> ReadDword(std::string_view keyPath, std::string_view name) = 0;
    // Stores a value, creating the key and its parents as needed and
    // replacing a value of the same name (of either type).
    virtual void WriteText(std::string_view keyPath, std::string_view name, std::string_view value) = 0;
    virtual void WriteDword(std::string_view keyPath, std::string_view name, std::uint32_t value) = 0;
    // Removes a value; false when it did not exist.
    virtual bool DeleteValue(std::string_view keyPath, std::string_view name) = 0;
    // Removes a key with its values and subkeys; false when it did not exist.
    virtual bool DeleteKey(std::string_view keyPath) = 0;
    // The names of the key's values in the order they were first written;
    // empty when the key does not exist.
    virtual std::vector<std::string> ValueNames(std::string_view keyPath) = 0;
};

// A store held in memory (the default when no other is installed).
class MemorySettingsStore final : public SettingsStore {
public:
    std::optional<std::string> ReadText(std::string_view keyPath, std::string_view name) override;
    std::optional<std::uint32_t> ReadDword(std::string_view keyPath, std::string_view name) override;
    void WriteText(std::string_view keyPath, std::string_view name, std::string_view value) override;
    void WriteDword(std::string_view keyPath, std::string_view name, std::uint32_t value) override;
    bool DeleteValue(std::string_view keyPath, std::string_view name) override;
    bool DeleteKey(std::string_view keyPath) override;
    std::vector<std::string> ValueNames(std::string_view keyPath) override;

private:
    struct Value {
        std::string name;  // as first written
        bool isDword = false;
        std::string text;
        std::uint32_t dword = 0;
    };
    struct Key {
        std::vector<Value> values;
    };
    Value* Find(std::string_view keyPath, std::string_view name);

    std::mutex mutex_;
    std::map<std::string, Key> keys_;  // by upper-cased path without trailing "\"
};

// Makes `store` the current store (not owned; it must outlive its
// installation), or restores the default in-memory store for nullptr. The
// regional settings are then read again from the new store (ReloadLocale).
void InstallSettingsStore(SettingsStore* store);
// The installed store, or the default in-memory store.
SettingsStore& CurrentSettingsStore();

} // namespace vx::vb
