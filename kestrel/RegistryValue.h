// RegistryValue.h - one named value of a RegistryKey, read once with a default,
// cached, and written through.
//
// Exports: RegistryValue (the shared part), RegistryString, RegistryNumber,
// RegistryFlag.
//
// Model. Construction reads the value: the query starts with a 4-byte buffer
// and asks again with the size the registry reports for as long as the buffer
// is too small. A string counts as read only when it is a REG_SZ (read without
// its terminating zero), a number or a flag only when it is a REG_DWORD (the
// number read as signed 32-bit; the flag true when the lowest byte of the DWORD
// is not zero, so 256 reads false). A value that is missing or of another type
// is written back with its kind's default ("" as REG_SZ with its terminating
// zero, 0, false as the DWORD 0), creating the key when needed. Ok() is the
// success of the last read or write; no other failure is reported, and a value
// whose read and write both failed works with its default in memory. Setting a
// number or a flag to what is cached while Ok() holds writes nothing; any
// other set writes (a flag as 1 or 0), caches the new value and keeps the
// write's success in Ok(). The key is shared, not owned, and must outlive its
// values.
#pragma once

#include "kestrel/RegistryKey.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vx::kestrel {

class RegistryValue {
public:
    const std::string& Name() const { return name_; }
    bool Ok() const { return ok_; }

protected:
    RegistryValue(std::string_view name, RegistryKey& key);
    ~RegistryValue() = default;
    RegistryValue(const RegistryValue&) = delete;
    RegistryValue& operator=(const RegistryValue&) = delete;

    // Reads the value's bytes; true only when it exists with the type `type`.
    bool Read(registry::DWORD type, std::string& bytes);
    // Writes the value; true when the registry took it.
    bool Write(registry::DWORD type, std::string_view bytes);
    // A REG_DWORD as signed 32-bit; `value` is left alone when it is not read.
    bool ReadDword(std::int32_t& value);
    bool WriteDword(std::int32_t value);

    RegistryKey& key_;
    std::string name_;
    bool ok_ = false;
};

class RegistryString : public RegistryValue {
public:
    RegistryString(std::string_view name, RegistryKey& key);
    const std::string& Get() const { return value_; }

private:
    std::string value_;
};

class RegistryNumber : public RegistryValue {
public:
    RegistryNumber(std::string_view name, RegistryKey& key);
    std::int32_t Get() const { return value_; }
    // Writes `value` through (see the file comment) and returns it.
    std::int32_t Set(std::int32_t value);

private:
    std::int32_t value_ = 0;
};

class RegistryFlag : public RegistryValue {
public:
    RegistryFlag(std::string_view name, RegistryKey& key);
    bool Get() const { return value_; }
    void Set(bool value);

private:
    bool value_ = false;
};

} // namespace vx::kestrel
