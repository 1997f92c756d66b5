// clsRegistry.cpp - the add-in's registry access and the hook-list writers.
#include "eft/shared/clsRegistry.h"

#include "eft/EftModule.h"
#include "eft/shared/modRegistry.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Window.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

using namespace vx::registry;

namespace {

// Gives COM callers access to registry keys and values and maintains the host's hook list, a key
// whose subkeys are the entries and whose count value says how many of them are in use. The hook
// writers build on the plain members: GetData fetches the count, CompareData tests one entry and
// SetValueAndData stores a raised count. No state is kept between calls; a member that needs an
// open key holds it in an OpenKey for that call. Adding a hook has to look for a duplicate before
// it looks for a free entry, and fills the entry before it raises the count.
com::ClassInfo DescribeClsRegistry() {
    return com::DescribeClass<clsRegistry>(
        EftRegistration("EFT.clsRegistry", "{3DB65F2E-5642-42EA-8404-6E1E19FBCA3D}"));
}

// A key handle closed when the procedure leaves, also on a run-time error.
struct OpenKey {
    // 0 means there is nothing to close. Code that gives a handle up, or whose open failed, sets
    // this to 0 so that the destructor leaves it alone. Copying is barred because two owners would
    // close the same handle twice.
    HKEY handle = 0;
    OpenKey() = default;
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    ~OpenKey() {
        if (handle != 0) RegCloseKey(handle);
    }
};

// The hive of a 32-bit root key argument: converted to the 16-bit number
// first, which raises 6 (overflow) outside its range.
HKEY Hive(std::int32_t rootKey) {
    // Root key 2 passes through to MapRootKey, while 40000 raises 6 here. The callers convert
    // inside their try blocks, so the overflow ends in ShowError and not in their caller.
    return MapRootKey(vb::CInt(vb::Variant(rootKey)));
}

// The general members' reaction to a run-time error: its description in a
// plain box with the default title.
void ShowError(const vb::VbError& error) {
    // Runs inside the members' catch handlers, where a second vb::VbError would escape to the
    // member's caller, so one raised by the box itself is swallowed.
    try {
        forms::MsgBox(error.Description(), forms::vbOKOnly);
    } catch (const vb::VbError&) {
        // Nothing is left to report it with.
    }
}

// Reads a value into the buffer of kValueBufferSize bytes; on success `text`
// receives it.
LSTATUS ReadValue(HKEY key, const std::string& valueName, std::string& text) {
    std::string buffer(kValueBufferSize, '\0');
    DWORD type = 0;
    // Goes in as the room in the buffer and comes back as the number of bytes the value holds,
    // which is then used to cut the text. A longer value answers 234 and leaves `text` as it was.
    DWORD size = kValueBufferSize;
    const LSTATUS status =
        RegQueryValueEx(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (status == ERROR_SUCCESS) {
        std::int32_t length = static_cast<std::int32_t>(size);
        text = TrimToReturnedLength(buffer, length);
    }
    return status;
}

// The name of the subkey at `position` in enumeration order.
LSTATUS SubkeyAt(HKEY key, std::int32_t position, std::string& name) {
    // A registry key name has at most 255 characters, so 256 bytes hold it with its closing null.
    // Positions count from 0, and one past the last subkey answers 259.
    char buffer[256] = {};
    const LSTATUS status = RegEnumKey(key, static_cast<DWORD>(position), buffer, sizeof buffer);
    if (status == ERROR_SUCCESS) name = buffer;
    return status;
}

// Row 0's name and data of a pair array (the ObjectName row).
std::string PairName(const vb::Variant& pairs) {
    return vb::CStr(pairs.GetArray().At(0, 0));
}
std::string PairData(const vb::Variant& pairs) {
    return vb::CStr(pairs.GetArray().At(0, 1));
}

// The count text as a 16-bit whole number, 0 when empty; raises 13 for a
// text that is no number.
std::int16_t CountOf(const std::string& countText) {
    // "12" gives 12 and "" gives 0, so a list whose count was never written is treated as having
    // no entries in use. The run-time error for other texts is caught in the hook members, which
    // then answer 0.
    return countText.empty() ? std::int16_t{0} : vb::CInt(vb::Variant(countText));
}

std::int16_t LastRow(const vb::Variant& pairs) {
    // The upper bound of the first dimension, not the number of rows: an array with rows 0 to 4
    // gives 4.
    return vb::CInt(vb::Variant(vb::UBound(pairs, 1)));
}

} // namespace

VX_EFT_CLASS(DescribeClsRegistry);

// Walks the entries in use by position and rewrites the first one whose name matches, then returns
// at once, so a second entry with the same name stays as it is. The count is only read: a freed
// entry remains among those in use, where SetHookKey can find it again.
std::int32_t clsRegistry::ReSetHookKey(std::int16_t RootKey, const std::string& Key, const vb::Variant& arrValueAndData,
                                       const std::string& Value, const std::string& strObjectName) {
    try {
        std::string countText;
        LSTATUS status = GetData(RootKey, Key, Value, countText);
        if (status != ERROR_SUCCESS) return status;
        if (countText.empty()) return 0;
        const std::int16_t count = CountOf(countText);
        OpenKey list;
        status = OpenRegistryKey(MapRootKey(RootKey), Key, list.handle);
        if (status != ERROR_SUCCESS) return status;
        const std::string valueName = PairName(arrValueAndData);
        for (std::int32_t position = 0; position < count; ++position) {
            std::string entry;
            status = SubkeyAt(list.handle, position, entry);
            if (status != ERROR_SUCCESS) return status;
            bool same = false;
            // The status is not needed: CompareData sets `same` to False before it opens anything,
            // so an entry that cannot be read, or lacks the value, is passed over as no match.
            CompareData(RootKey, Key + "\\" + entry, valueName, strObjectName, same);
            if (!same) continue;
            OpenKey slot;
            status = OpenRegistryKey(MapRootKey(RootKey), Key + "\\" + entry, slot.handle);
            if (status != ERROR_SUCCESS) return status;
            status = WriteValuePairs(slot.handle, arrValueAndData, LastRow(arrValueAndData));
            // From here on OpenKey no longer closes this handle; without the 0 its destructor
            // would call RegCloseKey on it after WriteValuePairs has had it.
            slot.handle = 0;
            return status;
        }
        return 0;
    } catch (const vb::VbError&) {
        return 0;
    }
}

// With a count of 3 and position 1 free, the pairs go into that entry and the count stays 3. With
// no free entry the search ends after positions 0 to 2, the subkey at position 3 is filled and the
// count becomes "4".
std::int32_t clsRegistry::SetHookKey(std::int16_t RootKey, const std::string& Key, const vb::Variant& arrValueAndData,
                                     const std::string& Value) {
    try {
        std::string countText;
        // A failed read needs no test here, because CheckDuplicateHook reads the same value again
        // and hands back the failure before the count is used.
        GetData(RootKey, Key, Value, countText);
        bool duplicate = false;
        LSTATUS status = CheckDuplicateHook(RootKey, Key, arrValueAndData, Value, duplicate);
        // Tested before the status, which belongs to the last comparison made: a duplicate found
        // early in the list may be followed by an entry whose read failed.
        if (duplicate) return 0;
        if (status != ERROR_SUCCESS) return status;
        const std::int16_t count = CountOf(countText);

        OpenKey list;
        status = OpenRegistryKey(MapRootKey(RootKey), Key, list.handle);
        if (status != ERROR_SUCCESS) return status;
        const std::string valueName = PairName(arrValueAndData);
        std::string slot;
        bool reused = false;
        for (std::int32_t position = 0; position < count && !reused; ++position) {
            std::string entry;
            status = SubkeyAt(list.handle, position, entry);
            if (status != ERROR_SUCCESS) return status;
            bool empty = false;
            // An entry without the value answers 2 (file not found) with `empty` False. It is not
            // taken as free and the search goes on; other failures end the call.
            status = CompareData(RootKey, Key + "\\" + entry, valueName, "", empty);
            if (status == ERROR_SUCCESS && empty) {
                slot = entry;
                reused = true;
            } else if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
                return status;
            }
        }
        if (!reused) {
            // The host provides the entries; when it has none left at
            // position `count`, nothing is written: not into the list key
            // itself, and the count stays.
            status = SubkeyAt(list.handle, count, slot);
            if (status != ERROR_SUCCESS) return status;
        }

        OpenKey entry;
        status = OpenRegistryKey(MapRootKey(RootKey), Key + "\\" + slot, entry.handle);
        if (status != ERROR_SUCCESS) return status;
        status = WriteValuePairs(entry.handle, arrValueAndData, LastRow(arrValueAndData));
        entry.handle = 0;
        // A reused entry already lies within the first `count` subkeys, so only an entry taken at
        // position `count` makes the list longer.
        if (!reused) status = SetValueAndData(RootKey, Key, Value, std::to_string(count + 1));
        return status;
    } catch (const vb::VbError&) {
        return 0;
    }
}

// Compares the entries in use with row 0 of the pairs, going through the whole list even after a
// match. The caller has to set `blnDuplicate` to False beforehand, as SetHookKey does.
std::int32_t clsRegistry::CheckDuplicateHook(std::int16_t RootKey, const std::string& Key,
                                             const vb::Variant& arrValueAndData, const std::string& Value,
                                             bool& blnDuplicate) {
    try {
        std::string countText;
        LSTATUS status = GetData(RootKey, Key, Value, countText);
        if (status != ERROR_SUCCESS) return status;
        const std::int16_t count = CountOf(countText);
        OpenKey list;
        status = OpenRegistryKey(MapRootKey(RootKey), Key, list.handle);
        if (status != ERROR_SUCCESS) return status;
        const std::string valueName = PairName(arrValueAndData);
        const std::string objectName = PairData(arrValueAndData);
        for (std::int32_t position = 0; position < count; ++position) {
            std::string entry;
            status = SubkeyAt(list.handle, position, entry);
            // An entry that cannot be enumerated does not stop the search; its status is kept only
            // until a later position replaces it.
            if (status != ERROR_SUCCESS) continue;
            bool same = false;
            status = CompareData(RootKey, Key + "\\" + entry, valueName, objectName, same);
            // Set on a match and left alone otherwise, so a later entry that differs does not
            // cancel a duplicate already found.
            if (same) blnDuplicate = true;
        }
        return status;
    } catch (const vb::VbError&) {
        return 0;
    }
}

std::int32_t clsRegistry::CreateNewKey(std::int32_t RootKey, const std::string& Key,
                                       const vb::Variant& arrValueAndData) {
    try {
        const HKEY hive = Hive(RootKey);
        OpenKey key;
        // Filled by the creation with whether the key is new or was there before; it decides below
        // whether a failed reopening is reported.
        DWORD disposition = 0;
        const LSTATUS created = CreateRegistryKey(hive, Key, key.handle, disposition);
        // A key that could not be made has nothing to write into.
        if (created != ERROR_SUCCESS) return created;
        // The handle from the creation is given back before the key is opened again through
        // OpenRegistryKey. Setting it to 0 keeps the destructor from closing it a second time
        // should the next call raise an error.
        RegCloseKey(key.handle);
        key.handle = 0;
        const LSTATUS opened = OpenRegistryKey(hive, Key, key.handle);
        if (opened != ERROR_SUCCESS) {
            key.handle = 0;
            if (disposition == REG_OPENED_EXISTING_KEY) return opened;
        }
        // The bound is asked for only when the argument is an array, so a caller can create a bare
        // key by passing something else. A single-row array has the bound 0 and writes nothing.
        if (vb::IsArray(arrValueAndData) && vb::UBound(arrValueAndData, 1) >= 1) {
            WriteValuePairs(key.handle, arrValueAndData, LastRow(arrValueAndData));
            key.handle = 0;
        }
    } catch (const vb::VbError& error) {
        ShowError(error);
    }
    return 0;
}

// Opens the key for reading values and closes it again. A key that exists but denies that access
// answers 5 with `blnAnswer` untouched, so a caller sets it to False first and uses the status to
// tell 2 (missing) from 5.
std::int32_t clsRegistry::CheckIfKeyExists(std::int32_t RootKey, const std::string& Key, bool& blnAnswer) {
    // Declared outside the try so that it survives a run-time error: a root key that overflows
    // shows the box and answers this 0, with nothing opened.
    LSTATUS status = 0;
    try {
        OpenKey key;
        status = RegOpenKeyEx(Hive(RootKey), Key.c_str(), 0, KEY_QUERY_VALUE, &key.handle);
        if (status == ERROR_SUCCESS) blnAnswer = true;
        else key.handle = 0;
    } catch (const vb::VbError& error) {
        ShowError(error);
    }
    return status;
}

std::int32_t clsRegistry::DeleteExistingKey(std::int32_t RootKey, const std::string& Key) {
    LSTATUS status = 0;
    try {
        // Takes the path from the hive directly, so no handle has to be opened or closed here.
        status = RegDeleteKey(Hive(RootKey), Key.c_str());
    } catch (const vb::VbError& error) {
        ShowError(error);
    }
    return status;
}

std::int32_t clsRegistry::CheckIfValueExists(std::int32_t RootKey, const std::string& Key, const std::string& Value,
                                             bool& Answer) {
    LSTATUS status = 0;
    try {
        // To Windows an empty name means the key's unnamed value, so it is turned away before
        // anything is opened.
        if (Value.empty()) return 0;
        OpenKey key;
        status = RegOpenKeyEx(Hive(RootKey), Key.c_str(), 0, KEY_QUERY_VALUE, &key.handle);
        if (status != ERROR_SUCCESS) {
            key.handle = 0;
            return status;
        }
        // A size probe: any type and length counts.
        DWORD type = 0;
        DWORD size = 0;
        // With no data buffer Windows answers success and the size only. A value of 5000 bytes
        // therefore counts as existing here, while GetData, with its fixed buffer, would answer
        // 234 for it.
        status = RegQueryValueEx(key.handle, Value.c_str(), nullptr, &type, nullptr, &size);
        if (status == ERROR_SUCCESS) Answer = true;
    } catch (const vb::VbError& error) {
        ShowError(error);
    }
    return status;
}

std::int32_t clsRegistry::DeleteExistingValue(std::int32_t RootKey, const std::string& Key, const std::string& Value) {
    try {
        if (Value.empty()) return 0;
        OpenKey key;
        if (OpenRegistryKey(Hive(RootKey), Key, key.handle) != ERROR_SUCCESS) {
            key.handle = 0;
            return 0;
        }
        // The result is dropped, so a missing value and a refused deletion both answer 0; a caller
        // that has to know can ask CheckIfValueExists afterwards.
        RegDeleteValue(key.handle, Value.c_str());
    } catch (const vb::VbError& error) {
        ShowError(error);
    }
    return 0;
}

std::int32_t clsRegistry::SetValueAndData(std::int32_t RootKey, const std::string& Key, const std::string& Value,
                                          const std::string& data) {
    LSTATUS status = 0;
    try {
        OpenKey key;
        // Asks only for the right to set values, and opening does not create: SetHookKey can raise
        // the count of an existing list key but cannot bring that key into being.
        status = RegOpenKeyEx(Hive(RootKey), Key.c_str(), 0, KEY_SET_VALUE, &key.handle);
        if (status != ERROR_SUCCESS) {
            key.handle = 0;
            return status;
        }
        status = WriteTextValue(key.handle, Value, data);
    } catch (const vb::VbError& error) {
        ShowError(error);
    }
    return status;
}

std::int32_t clsRegistry::CompareData(std::int32_t RootKey, const std::string& Key, const std::string& Value,
                                      const std::string& data, bool& Answer) {
    LSTATUS status = 0;
    try {
        // Cleared before anything can fail, so callers need not prepare `Answer`, and the hook
        // members can rely on it without looking at the status.
        Answer = false;
        OpenKey key;
        status = RegOpenKeyEx(Hive(RootKey), Key.c_str(), 0, KEY_QUERY_VALUE, &key.handle);
        if (status != ERROR_SUCCESS) {
            key.handle = 0;
            return status;
        }
        std::string text;
        status = ReadValue(key.handle, Value, text);
        // Byte for byte and so case-sensitive: "Abc" does not match "abc", although registry names
        // themselves ignore case.
        if (status == ERROR_SUCCESS) Answer = text == data;
    } catch (const vb::VbError& error) {
        ShowError(error);
    }
    return status;
}

std::int32_t clsRegistry::GetData(std::int32_t RootKey, const std::string& Key, const std::string& Value,
                                  std::string& strData) {
    LSTATUS status = 0;
    try {
        if (Value.empty()) return 0;
        OpenKey key;
        status = RegOpenKeyEx(Hive(RootKey), Key.c_str(), 0, KEY_QUERY_VALUE, &key.handle);
        if (status != ERROR_SUCCESS) {
            key.handle = 0;
            return status;
        }
        // Read into a local first, so `strData` changes only after the whole read has succeeded
        // and a default placed there by the caller survives a failure.
        std::string text;
        status = ReadValue(key.handle, Value, text);
        if (status == ERROR_SUCCESS) strData = text;
    } catch (const vb::VbError& error) {
        ShowError(error);
    }
    return status;
}

std::int32_t clsRegistry::FindExeHandle(const std::string& strClassName, const std::string& strWindowName,
                                        std::int32_t& hwndParent) {
    try {
        const forms::Hwnd found = forms::FindWindow(strClassName, strWindowName);
        // Window handles carry no more than 32 significant bits, so the cast loses nothing. When
        // no window is found the caller's number stays, so presetting it to 0 tells the two cases
        // apart.
        if (found != 0) hwndParent = static_cast<std::int32_t>(found);
    } catch (const vb::VbError& error) {
        ShowError(error);
    }
    return 0;
}

std::int32_t clsRegistry::SetMyParent(std::int32_t& hwndMe, std::int32_t& hwndMyNewParent) {
    try {
        // Going through the unsigned type first keeps a handle with its top bit set from being
        // sign-extended: the negative number for 0x80000010 becomes 0x80000010, not a wider value
        // with leading ones.
        forms::SetParent(static_cast<forms::Hwnd>(static_cast<std::uint32_t>(hwndMe)),
                         static_cast<forms::Hwnd>(static_cast<std::uint32_t>(hwndMyNewParent)));
    } catch (const vb::VbError& error) {
        ShowError(error);
    }
    return 0;
}

const com::MemberTable& clsRegistry::Members() {
    // Built at the first call and kept for the life of the program, so the returned reference
    // stays valid. Callers reach the members by these texts; changing one breaks them even though
    // the C++ still compiles.
    static const com::MemberTable table = com::MemberTableBuilder<clsRegistry>("clsRegistry")
                                              .Method("ReSetHookKey", &clsRegistry::ReSetHookKey)
                                              .Method("SetHookKey", &clsRegistry::SetHookKey)
                                              .Method("CheckDuplicateHook", &clsRegistry::CheckDuplicateHook)
                                              .Method("CreateNewKey", &clsRegistry::CreateNewKey)
                                              .Method("CheckIfKeyExists", &clsRegistry::CheckIfKeyExists)
                                              .Method("DeleteExistingKey", &clsRegistry::DeleteExistingKey)
                                              .Method("CheckIfValueExists", &clsRegistry::CheckIfValueExists)
                                              .Method("DeleteExistingValue", &clsRegistry::DeleteExistingValue)
                                              .Method("SetValueAndData", &clsRegistry::SetValueAndData)
                                              .Method("CompareData", &clsRegistry::CompareData)
                                              .Method("GetData", &clsRegistry::GetData)
                                              .Method("FindExeHandle", &clsRegistry::FindExeHandle)
                                              .Method("SetMyParent", &clsRegistry::SetMyParent)
                                              .Build();
    return table;
}

} // namespace vx::eft
