// clsRegistry.h - the add-in's registry access ("EFT.clsRegistry"): reading
// and writing its text settings, key and value maintenance, the host's hook
// list, and two window helpers.
//
// Exports: clsRegistry, kHookValueCount (the shared instance gobjRegistry is
// declared in eft/shared/SessionObjects.h).
//
// Model. Root keys are numbers (MapRootKey: 0 HKEY_CLASSES_ROOT, 1
// HKEY_CURRENT_USER, 2 HKEY_LOCAL_MACHINE, 3 HKEY_CURRENT_CONFIG; every
// caller of the system passes 2). Every value written is REG_SZ; every value
// is read into 1024 bytes and returned as text. Results are Win32 status
// codes as the registry functions returned them (0, 2 missing, 5 denied, 234
// more data, 259 no more items...). A read that fails leaves the caller's
// variable as it was, which callers use as their default. No member but
// CreateNewKey creates a key.
//
// The hook list lies under the host key: subkey "Hooks" with the value
// `Count` (entries in use, decimal text) and the entries the host provides
// ("000", "001", ...), each with ObjectName, Description, Parameter,
// HookType and Caption. Entries in use are the first `Count` subkeys in the
// registry's enumeration order, and the add-in addresses them by position
// only; a free entry is one in use whose ObjectName is empty.
//
// Failures: the hook writers end silently on a run-time error and answer 0;
// the other members show the error's description in a plain OK box and
// answer what they had so far.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/vb/Variant.h"

#include <cstdint>
#include <string>

namespace vx::eft {

// The five values of a hook entry the console writes.
inline constexpr int kHookValueCount = 5;

class clsRegistry : public com::Dispatchable<clsRegistry> {
public:
    // Frees (or rewrites) the entry in use whose value named by the pairs'
    // row 0 (ObjectName) equals `strObjectName`, writing every row of the
    // pair array into it. Answers the status of reading `Value` (the count),
    // 0 with nothing done for an empty count or a name not listed, else the
    // status of opening or writing the entry.
    std::int32_t ReSetHookKey(std::int16_t RootKey, const std::string& Key, const vb::Variant& arrValueAndData,
                              const std::string& Value, const std::string& strObjectName);

    // Adds a hook: answers 0 and writes nothing when an entry in use already
    // has row 0's data; else fills the first free entry in use (leaving the
    // count), or the entry at position count and raises the count by one.
    // When the host provides no entry at that position, answers 259 (no more
    // items) and writes nothing.
    std::int32_t SetHookKey(std::int16_t RootKey, const std::string& Key, const vb::Variant& arrValueAndData,
                            const std::string& Value);

    // Sets `blnDuplicate` True when an entry in use has row 0's data in the
    // value named by row 0's name; never sets it False. Answers the status of
    // the last comparison (0 when the count is 0), or of reading the count
    // or opening the list key.
    std::int32_t CheckDuplicateHook(std::int16_t RootKey, const std::string& Key, const vb::Variant& arrValueAndData,
                                    const std::string& Value, bool& blnDuplicate);

    // Creates the key (or opens an existing one) and writes rows 0 to the
    // first upper bound of the pair array when that bound is 1 or more.
    // Answers 0, or the failure of creating the key or of reopening a key
    // that existed.
    std::int32_t CreateNewKey(std::int32_t RootKey, const std::string& Key, const vb::Variant& arrValueAndData);

    // Sets `blnAnswer` True when the key opens for reading; answers the
    // open's status (`blnAnswer` untouched on failure).
    std::int32_t CheckIfKeyExists(std::int32_t RootKey, const std::string& Key, bool& blnAnswer);

    // Deletes the key (it must have no subkeys); answers the status.
    std::int32_t DeleteExistingKey(std::int32_t RootKey, const std::string& Key);

    // Sets `Answer` True when the value exists, whatever its type and length.
    // An empty `Value` answers 0 and leaves `Answer`.
    std::int32_t CheckIfValueExists(std::int32_t RootKey, const std::string& Key, const std::string& Value,
                                    bool& Answer);

    // Deletes the value when `Value` is not empty; always answers 0.
    std::int32_t DeleteExistingValue(std::int32_t RootKey, const std::string& Key, const std::string& Value);

    // Writes `data` as REG_SZ under an existing key; answers the status of
    // the open (2 for a missing key, which is not created) or of the write.
    std::int32_t SetValueAndData(std::int32_t RootKey, const std::string& Key, const std::string& Value,
                                 const std::string& data);

    // Sets `Answer` to whether the value's text equals `data` exactly (False
    // for a missing key or value); answers the status of the read.
    std::int32_t CompareData(std::int32_t RootKey, const std::string& Key, const std::string& Value,
                             const std::string& data, bool& Answer);

    // Reads the value into `strData`; on any failure `strData` keeps what it
    // held. An empty `Value` answers 0 without reading.
    std::int32_t GetData(std::int32_t RootKey, const std::string& Key, const std::string& Value, std::string& strData);

    // Looks for a top-level window by class name and caption and, when one
    // is found, stores its handle in `hwndParent`; always answers 0.
    std::int32_t FindExeHandle(const std::string& strClassName, const std::string& strWindowName,
                               std::int32_t& hwndParent);

    // Makes `hwndMyNewParent` the parent of window `hwndMe`; always answers 0.
    std::int32_t SetMyParent(std::int32_t& hwndMe, std::int32_t& hwndMyNewParent);

    static const com::MemberTable& Members();
};

} // namespace vx::eft
