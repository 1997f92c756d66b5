// modRegistry.cpp - the low-level registry routines.
#include "eft/shared/modRegistry.h"

#include "eft/shared/MessageBoxes.h"

namespace vx::eft {

using namespace vx::registry;

HKEY MapRootKey(std::int16_t rootKey) {
    switch (rootKey) {
    case 0: return HKEY_CLASSES_ROOT;
    case 1: return HKEY_CURRENT_USER;
    case 2: return HKEY_LOCAL_MACHINE;
    // Number 3 is HKEY_CURRENT_CONFIG, not HKEY_USERS, as in the original.
    case 3: return HKEY_CURRENT_CONFIG;
    default: return 0;
    }
}

// With length 4, "abc" plus its NUL gives "abc"; with length 3, an unterminated "abc" is kept
// whole. Only one NUL is dropped, so further ones stay in the text.
std::string TrimToReturnedLength(const std::string& buffer, std::int32_t& length) {
    try {
        if (length <= 0) return {};
        // A length beyond the buffer raises 5, which the handler below shows before answering "".
        if (static_cast<std::size_t>(length) > buffer.size()) vb::Raise(5);
        std::string text = buffer.substr(0, static_cast<std::size_t>(length));
        // Length is at least 1 here, so back() has a character to look at.
        if (text.back() == '\0') text.pop_back();
        return text;
    } catch (const vb::VbError& error) {
        msgError(error, "", 0);
        return {};
    }
}

LSTATUS WriteTextValue(HKEY key, const std::string& valueName, const std::string& text) {
    // An empty text is stored with no bytes at all, not as a lone NUL.
    const DWORD size = text.empty() ? 0 : static_cast<DWORD>(text.size() + 1);
    // The size counts the terminator: "abc" is stored as four bytes.
    return RegSetValueEx(key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size);
}

LSTATUS WriteValuePairs(HKEY& key, const vb::Variant& pairs, std::int16_t lastRow) {
    LSTATUS status = ERROR_SUCCESS;
    try {
        const vb::VbArray& rows = pairs.GetArray();
        for (std::int32_t row = 0; row <= lastRow; ++row) {
            const vb::Variant& name = rows.At(row, 0);
            const vb::Variant& data = rows.At(row, 1);
            // Skipping comes before CStr, which raises an error for Null.
            if (vb::IsNull(name) || vb::IsNull(data)) continue;
            status = WriteTextValue(key, vb::CStr(name), vb::CStr(data));
            if (status != ERROR_SUCCESS) break;
        }
    } catch (const vb::VbError& error) {
        msgError(error, "", 0);
    }
    // This runs after a failed write or a caught error too. Zeroing the caller's handle keeps it
    // from being used or closed again.
    RegCloseKey(key);
    key = 0;
    return status;
}

LSTATUS CreateRegistryKey(HKEY hive, const std::string& subKey, HKEY& key, DWORD& disposition) {
    // No access is requested, so writing values takes a handle from OpenRegistryKey.
    return RegCreateKeyEx(hive, subKey.c_str(), 0, nullptr, 0, 0, nullptr, &key, &disposition);
}

LSTATUS OpenRegistryKey(HKEY hive, const std::string& subKey, HKEY& key) {
    return RegOpenKeyEx(hive, subKey.c_str(), 0, kMaintenanceAccess, &key);
}

} // namespace vx::eft
