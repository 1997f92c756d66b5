// modRegistry.h - the low-level registry routines under clsRegistry: root
// key numbers, the returned-length rule of value reads, writing value/data
// pairs and opening or creating keys with the add-in's access rights.
//
// Exports: MapRootKey, TrimToReturnedLength, WriteValuePairs,
// CreateRegistryKey, OpenRegistryKey, kMaintenanceAccess, kValueBufferSize,
// WriteTextValue.
//
// Model: the Windows registry functions of platform/registry, as the add-in
// called their ANSI forms. Every value the add-in writes is REG_SZ: the text's
// Windows-1252 bytes with a terminating NUL, or no bytes at all for an empty
// text. Registry failures are status codes; a run-time error inside a routine
// (a pair array that is no two-column array, for instance) is reported with
// msgError with an empty procedure name and statement 0.
#pragma once

#include "platform/registry/Registry.h"
#include "platform/vb/Variant.h"

#include <cstdint>
#include <string>

namespace vx::eft {

// Read control plus query value, set value, create subkey, enumerate
// subkeys, notify and create link: no delete or ownership rights.
inline constexpr registry::DWORD kMaintenanceAccess = 0x2003F;
// Every value is read into a buffer of this many bytes.
inline constexpr registry::DWORD kValueBufferSize = 1024;

// The hive of a root key number: 0 HKEY_CLASSES_ROOT, 1 HKEY_CURRENT_USER,
// 2 HKEY_LOCAL_MACHINE, 3 HKEY_CURRENT_CONFIG; any other number gives handle
// 0, on which every registry call fails.
registry::HKEY MapRootKey(std::int16_t rootKey);

// The text of a value read into `buffer` with `length` bytes returned: ""
// for 0, else the first `length` characters less one when the last of them
// is a NUL.
std::string TrimToReturnedLength(const std::string& buffer, std::int32_t& length);

// Writes `text` as REG_SZ under `valueName` of the open key; returns the
// registry's status.
registry::LSTATUS WriteTextValue(registry::HKEY key, const std::string& valueName, const std::string& text);

// Writes rows 0 to `lastRow` of the two-column pair array held in `pairs`
// (row, 0) name and (row, 1) data; a row with a Null name or data is skipped,
// Empty is written as "". The first failing write ends the loop. The key is
// closed afterwards. Returns the first failing write's status, or 0.
registry::LSTATUS WriteValuePairs(registry::HKEY& key, const vb::Variant& pairs, std::int16_t lastRow);

// Opens `subKey` below `hive`, creating the missing keys of the path, with
// no access requested; `disposition` receives 1 (created) or 2 (opened an
// existing key). Returns the registry's status.
registry::LSTATUS CreateRegistryKey(registry::HKEY hive, const std::string& subKey, registry::HKEY& key,
                                    registry::DWORD& disposition);

// Opens the existing `subKey` below `hive` with kMaintenanceAccess.
registry::LSTATUS OpenRegistryKey(registry::HKEY hive, const std::string& subKey, registry::HKEY& key);

} // namespace vx::eft
