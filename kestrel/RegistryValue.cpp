// RegistryValue.cpp - named registry values with defaults, caching and
// write-through.
#include "kestrel/RegistryValue.h"

namespace vx::kestrel {

// Values are loaded and stored as raw bytes by Read and Write, on which the DWORD helpers and the
// typed classes build. Each typed constructor reads once and falls back to writing its default;
// later Get calls use the cached member. Both paths ask the key for its handle, so even a read can
// create the key.
RegistryValue::RegistryValue(std::string_view name, RegistryKey& key) : key_(key), name_(name) {}

bool RegistryValue::Read(registry::DWORD type, std::string& bytes) {
    const registry::HKEY handle = key_.Handle();
    if (handle == 0) return false;
    std::string buffer(4, '\0');
    for (;;) {
        registry::DWORD size = static_cast<registry::DWORD>(buffer.size());
        registry::DWORD actual = registry::REG_NONE;
        const registry::LSTATUS status = registry::RegQueryValueEx(
            handle, name_.c_str(), nullptr, &actual, reinterpret_cast<registry::BYTE*>(buffer.data()), &size);
        if (status == registry::ERROR_MORE_DATA) {
            // The registry has put the needed size into size; looping also covers a value that
            // grows between two queries.
            buffer.resize(size);
            continue;
        }
        if (status != registry::ERROR_SUCCESS || actual != type) return false;
        buffer.resize(size);
        bytes = std::move(buffer);
        return true;
    }
}

bool RegistryValue::Write(registry::DWORD type, std::string_view bytes) {
    const registry::HKEY handle = key_.Handle();
    if (handle == 0) return false;
    return registry::RegSetValueEx(handle, name_.c_str(), 0, type, reinterpret_cast<const registry::BYTE*>(bytes.data()),
                                   static_cast<registry::DWORD>(bytes.size())) == registry::ERROR_SUCCESS;
}

bool RegistryValue::WriteDword(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    // Lowest byte first, as REG_DWORD is stored: 258 becomes 02 01 00 00.
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    return Write(registry::REG_DWORD, std::string_view(bytes, 4));
}

bool RegistryValue::ReadDword(std::int32_t& value) {
    std::string bytes;
    if (!Read(registry::REG_DWORD, bytes)) return false;
    std::uint32_t v = 0;
    // Data shorter than four bytes leaves the upper bytes zero, and bytes past the fourth are
    // ignored.
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) {
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    value = static_cast<std::int32_t>(v);
    return true;
}

RegistryString::RegistryString(std::string_view name, RegistryKey& key) : RegistryValue(name, key) {
    std::string bytes;
    if (Read(registry::REG_SZ, bytes)) {
        if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
        value_ = std::move(bytes);
        ok_ = true;
    } else {
        // The explicit length 1 takes in the literal's terminating zero, so one byte is written
        // and not none.
        ok_ = Write(registry::REG_SZ, std::string_view("", 1));
    }
}

RegistryNumber::RegistryNumber(std::string_view name, RegistryKey& key) : RegistryValue(name, key) {
    // The default is written only if the read fails, and value_ is then still 0.
    ok_ = ReadDword(value_) || WriteDword(0);
}

std::int32_t RegistryNumber::Set(std::int32_t value) {
    // Testing ok_ as well lets a repeated Set retry a write that failed.
    if (value == value_ && ok_) return value;
    ok_ = WriteDword(value);
    value_ = value;
    return value;
}

RegistryFlag::RegistryFlag(std::string_view name, RegistryKey& key) : RegistryValue(name, key) {
    std::int32_t stored = 0;
    ok_ = ReadDword(stored) || WriteDword(0);
    value_ = (stored & 0xFF) != 0;
}

void RegistryFlag::Set(bool value) {
    if (value == value_ && ok_) return;
    ok_ = WriteDword(value ? 1 : 0);
    value_ = value;
}

} // namespace vx::kestrel
