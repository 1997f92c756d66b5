// ClassesRoot.h - the few operations the automation layer needs on
// HKEY_CLASSES_ROOT of the root's registry.
//
// Exports: ClassesRoot (value read, value write along the whole path, key
// creation, existence and tree deletion, writes in one commit).
//
// Key paths are relative to HKCR and separated by "\"; names are compared
// without regard to case and keep the case they were written with. A value
// name "" is the key's default value. Texts are REG_SZ, numbers REG_DWORD.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vx::com {

class ClassesRoot {
public:
    // The text of a REG_SZ value (its final NUL dropped); nothing when the key
    // or value is missing or holds another type.
    static std::optional<std::string> Text(std::string_view key, std::string_view name = {});
    // The number of a REG_DWORD value; nothing when missing or of another type.
    static std::optional<std::uint32_t> Number(std::string_view key, std::string_view name = {});
    static bool KeyExists(std::string_view key);

    // Create every missing key of the path, then write the value. Throw
    // vb::VbError (the registry's status as a negative number) when the
    // registry refuses.
    static void CreateKey(std::string_view key);
    static void SetText(std::string_view key, std::string_view name, std::string_view text);
    static void SetNumber(std::string_view key, std::string_view name, std::uint32_t value);

    // Deletes the key with all its subkeys and values; a missing key is no
    // error.
    static void DeleteTree(std::string_view key);

    // Runs `writes` (the calls above) as one commit of the registry
    // (registry::WriteBatch), `key` naming them when the commit fails; what
    // `writes` wrote before it threw is kept, as it would be without.
    static void InOneCommit(std::string_view key, const std::function<void()>& writes);
};

} // namespace vx::com
