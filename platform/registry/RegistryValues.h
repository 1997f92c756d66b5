// RegistryValues.h - the small C++ face over the registry functions that other
// stand-ins use: read and write text and DWORD values by key path, list
// subkeys and values, delete trees, and name the predefined keys.
//
// Exports: ReadText, ReadDword, WriteText, WriteDword, KeyExists, DeleteValue,
// DeleteKeyTree, SubkeyNames, KeyValues, RootFromName, RootName, SplitKeyPath.
//
// Every function (but the ReadText of an open key) opens the key, does one
// thing and closes it again, through the functions of Registry.h, so it sees
// and makes exactly what a caller of those functions would. Texts are 1252 bytes. Text is written as REG_SZ with
// its terminating NUL, and read back without one final NUL.
#pragma once

#include "platform/registry/Registry.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx::registry {

// The value `name` of the key `path` below `root` as text: the bytes of a
// REG_SZ or REG_EXPAND_SZ less one final NUL. nullopt when the key or value is
// missing, or the value has another type.
std::optional<std::string> ReadText(HKEY root, std::string_view path, std::string_view name);
// The same of the value `name` of an open key: one open for many reads.
std::optional<std::string> ReadText(HKEY key, std::string_view name);

// A REG_DWORD value; nullopt when missing or of another type or size.
std::optional<DWORD> ReadDword(HKEY root, std::string_view path, std::string_view name);

// Writes REG_SZ text (with its NUL), creating the key and every missing key
// of the path. Returns the status of the create or of the write.
LSTATUS WriteText(HKEY root, std::string_view path, std::string_view name, std::string_view text);

// Writes a REG_DWORD, creating the key path as WriteText does.
LSTATUS WriteDword(HKEY root, std::string_view path, std::string_view name, DWORD value);

bool KeyExists(HKEY root, std::string_view path);

// Deletes a value; returns the registry's status (2 when missing).
LSTATUS DeleteValue(HKEY root, std::string_view path, std::string_view name);

// Deletes the key `path` with everything below it (RegDeleteTree); 2 when
// the key is missing.
LSTATUS DeleteKeyTree(HKEY root, std::string_view path);

// The subkey names of a key in enumeration order; empty when missing.
std::vector<std::string> SubkeyNames(HKEY root, std::string_view path);

// A value as stored: name, type and bytes.
struct StoredValue {
    std::string name;
    DWORD type = REG_NONE;
    std::string bytes;
};

// The values of a key in the order they were first written; empty when
// the key is missing.
std::vector<StoredValue> KeyValues(HKEY root, std::string_view path);

// The predefined key a full root name stands for ("HKEY_LOCAL_MACHINE",
// any case); with `allowShort`, also "HKLM", "HKCU", "HKCR", "HKU", "HKCC".
// Returns 0 for any other name.
HKEY RootFromName(std::string_view name, bool allowShort = false);

// The full name of a predefined key ("HKEY_CLASSES_ROOT"); "" for others.
std::string RootName(HKEY root);

// Splits "HKEY_LOCAL_MACHINE\SOFTWARE\x" at its first "\" into the root and
// the rest; the root is 0 when the first name is not a root name.
std::pair<HKEY, std::string> SplitKeyPath(std::string_view fullPath, bool allowShort = false);

} // namespace vx::registry
