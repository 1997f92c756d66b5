// RegistryValues.cpp - text and DWORD values by key path.
#include "platform/registry/RegistryValues.h"

#include "platform/vb/Windows1252.h"

#include <array>
#include <cstring>

namespace vx::registry {

namespace {

// Closes the handle it holds.
class KeyHandle {
public:
    KeyHandle() = default;
    // A handle of 0 means that nothing was opened, so there is nothing to close.
    ~KeyHandle() {
        if (key_) RegCloseKey(key_);
    }
    // A copy would close the same handle a second time.
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    // The open functions store their handle through this pointer. A handle already held would be
    // overwritten without being closed, so each object serves one open.
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = 0;
};

std::optional<StoredValue> ReadFrom(HKEY key, std::string_view name) {
    const std::string valueName(name);
    // One query for a value that fits the first buffer, as most do; a longer
    // one is asked again at its size (and again if another process grew it
    // meanwhile).
    std::string bytes(64, '\0');
    for (;;) {
        DWORD type = 0;
        // The call takes the buffer's capacity in `size` and leaves the value's length there, so
        // it is set anew on each pass. A value of 200 bytes fails with ERROR_MORE_DATA at 64, the
        // buffer grows to 200 and the second pass reads it.
        auto size = static_cast<DWORD>(bytes.size());
        const LSTATUS status =
            RegQueryValueEx(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
        if (status == ERROR_MORE_DATA) {
            bytes.resize(size);
            continue;
        }
        if (status != ERROR_SUCCESS) return std::nullopt;
        // Cuts the buffer to what was read: a value of 10 bytes leaves 10 of the 64.
        bytes.resize(size);
        // The name is the caller's spelling, not the stored one, which may differ in case;
        // KeyValues returns the stored one.
        return StoredValue{valueName, type, std::move(bytes)};
    }
}

std::optional<StoredValue> Read(HKEY root, std::string_view path, std::string_view name) {
    KeyHandle key;
    const std::string sub(path);
    if (RegOpenKeyEx(root, sub.c_str(), 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) return std::nullopt;
    return ReadFrom(key.get(), name);
}

std::optional<std::string> TextOf(std::optional<StoredValue> value) {
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return std::nullopt;
    // Only one NUL goes: the bytes "ab" with two NULs keep one of them, and text stored without a
    // NUL comes back whole.
    if (!value->bytes.empty() && value->bytes.back() == '\0') value->bytes.pop_back();
    return std::move(value->bytes);
}

LSTATUS Write(HKEY root, std::string_view path, std::string_view name, DWORD type, const void* data, DWORD size) {
    KeyHandle key;
    const std::string sub(path);
    // Creating also opens a key that exists already. Success is 0, so any other status leaves here
    // before a value is written. When the value write below fails instead, keys made by this call
    // remain.
    if (LSTATUS status = RegCreateKeyEx(root, sub.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.out(), nullptr)) {
        return status;
    }
    const std::string valueName(name);
    return RegSetValueEx(key.get(), valueName.c_str(), 0, type, static_cast<const BYTE*>(data), size);
}

struct RootNameRow {
    HKEY key;
    const char* full;
    const char* shortName;
};

// The names must be upper case, because RootFromName upper-cases its argument before comparing.
constexpr std::array<RootNameRow, 5> kRoots = {{
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "HKCR"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "HKCU"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "HKLM"},
    {HKEY_USERS, "HKEY_USERS", "HKU"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG", "HKCC"},
}};

} // namespace

std::optional<std::string> ReadText(HKEY root, std::string_view path, std::string_view name) {
    return TextOf(Read(root, path, name));
}

std::optional<std::string> ReadText(HKEY key, std::string_view name) { return TextOf(ReadFrom(key, name)); }

std::optional<DWORD> ReadDword(HKEY root, std::string_view path, std::string_view name) {
    auto value = Read(root, path, name);
    // The size test must come before the four byte reads below, as a value can carry the type
    // REG_DWORD with any length.
    if (!value || value->type != REG_DWORD || value->bytes.size() != 4) return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(value->bytes.data());
    // The lowest byte is stored first: 0A 01 00 00 gives 10 + 1 * 256 = 266. Reading through
    // unsigned char keeps a byte such as F0 from being sign-extended into the higher bits.
    return static_cast<DWORD>(b[0]) | static_cast<DWORD>(b[1]) << 8 | static_cast<DWORD>(b[2]) << 16 |
           static_cast<DWORD>(b[3]) << 24;
}

LSTATUS WriteText(HKEY root, std::string_view path, std::string_view name, std::string_view text) {
    // The NUL counts in the stored size, so "abc" is written as 4 bytes and empty text as 1.
    // TextOf takes off just this one, so text that itself ends in a NUL survives the round trip.
    const std::string withNul = std::string(text) + '\0';
    return Write(root, path, name, REG_SZ, withNul.data(), static_cast<DWORD>(withNul.size()));
}

LSTATUS WriteDword(HKEY root, std::string_view path, std::string_view name, DWORD value) {
    // The mirror of ReadDword: shifting makes the stored order independent of the machine's own,
    // and 266 becomes 0A 01 00 00.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return Write(root, path, name, REG_DWORD, bytes, 4);
}

bool KeyExists(HKEY root, std::string_view path) {
    KeyHandle key;
    const std::string sub(path);
    // An open that fails for another reason than a missing key also counts as false.
    return RegOpenKeyEx(root, sub.c_str(), 0, KEY_QUERY_VALUE, key.out()) == ERROR_SUCCESS;
}

LSTATUS DeleteValue(HKEY root, std::string_view path, std::string_view name) {
    KeyHandle key;
    const std::string sub(path);
    // Opens rather than creates, so that deleting from a missing key does not bring it into being.
    if (LSTATUS status = RegOpenKeyEx(root, sub.c_str(), 0, KEY_SET_VALUE, key.out())) return status;
    const std::string valueName(name);
    return RegDeleteValue(key.get(), valueName.c_str());
}

LSTATUS DeleteKeyTree(HKEY root, std::string_view path) {
    if (path.empty()) return ERROR_ACCESS_DENIED;  // a hive itself is never deleted
    const std::string sub(path);
    return RegDeleteTree(root, sub.c_str());
}

std::vector<std::string> SubkeyNames(HKEY root, std::string_view path) {
    std::vector<std::string> names;
    KeyHandle key;
    const std::string sub(path);
    if (RegOpenKeyEx(root, sub.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, key.out()) != ERROR_SUCCESS) return names;
    // Room for the longest key name the registry allows, 255 characters, and its NUL.
    char name[256];
    for (DWORD i = 0; RegEnumKey(key.get(), i, name, sizeof name) == ERROR_SUCCESS; ++i) names.emplace_back(name);
    return names;
}

std::vector<StoredValue> KeyValues(HKEY root, std::string_view path) {
    std::vector<StoredValue> values;
    KeyHandle key;
    const std::string sub(path);
    if (RegOpenKeyEx(root, sub.c_str(), 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) return values;
    std::string name(16384, '\0');
    std::string data;
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = static_cast<DWORD>(name.size());
        DWORD type = 0;
        // `data` starts empty and keeps the largest size met so far. Values of 4, 20 and 8 bytes
        // therefore take two calls, two calls and one.
        DWORD dataSize = static_cast<DWORD>(data.size());
        LSTATUS status = RegEnumValue(key.get(), i, name.data(), &nameSize, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data.data()), &dataSize);
        if (status == ERROR_MORE_DATA) {
            data.resize(dataSize);
            // The first call may have changed the name's size, so the full capacity is given again
            // before the same index is retried.
            nameSize = static_cast<DWORD>(name.size());
            status = RegEnumValue(key.get(), i, name.data(), &nameSize, nullptr, &type,
                                  reinterpret_cast<BYTE*>(data.data()), &dataSize);
        }
        // The normal way out is the status for an index past the last value; another failure also
        // ends the list, keeping what was gathered.
        if (status != ERROR_SUCCESS) break;
        // Both buffers are reused and can be longer than this value, so only the reported lengths
        // are copied.
        values.push_back(StoredValue{name.substr(0, nameSize), type, data.substr(0, dataSize)});
    }
    return values;
}

HKEY RootFromName(std::string_view name, bool allowShort) {
    const std::string upper = vb::UpperWindows1252(name);
    for (const auto& row : kRoots) {
        // "hklm" matches only with allowShort, while "hkey_local_machine" matches either way.
        if (upper == row.full || (allowShort && upper == row.shortName)) return row.key;
    }
    return 0;
}

std::string RootName(HKEY root) {
    for (const auto& row : kRoots) {
        if (row.key == root) return row.full;
    }
    return {};
}

std::pair<HKEY, std::string> SplitKeyPath(std::string_view fullPath, bool allowShort) {
    const std::size_t slash = fullPath.find('\\');
    // Without a backslash `slash` is npos, and substr then takes the whole text as the root name,
    // leaving the rest empty.
    const std::string_view first = fullPath.substr(0, slash);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : fullPath.substr(slash + 1);
    // The rest is returned even when the root is unknown: "Foo\Bar" gives 0 and "Bar", so callers
    // test the root first.
    return {RootFromName(first, allowShort), std::string(rest)};
}

} // namespace vx::registry
