// Guid.h - class, interface and library identifiers.
//
// Exports: Guid (the 16-byte identifier with its Windows field layout),
// ParseGuid, ToString, IID_NULL, IID_IUnknown, IID_IDispatch,
// IID_IClassFactory, IID_IConnectionPointContainer, IID_IEnumVARIANT.
//
// Identifiers are written as the registry keeps them: 32 hexadecimal digits in
// the groups 8-4-4-4-12 inside braces, upper case. Parsing accepts either case
// and the braces may be left out, as the system's own texts sometimes do.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx::com {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend auto operator<=>(const Guid&, const Guid&) = default;
    bool IsNull() const { return *this == Guid{}; }
};

// Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional, digits of
// either case); nothing for any other text.
std::optional<Guid> ParseGuid(std::string_view text);

// Parses a literal the program itself holds; a malformed literal is a bug of
// the caller and throws std::invalid_argument.
Guid GuidOf(std::string_view text);

// The registry form: braces, upper case.
std::string ToString(const Guid& guid);

inline constexpr Guid IID_NULL{};
inline constexpr Guid IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IConnectionPointContainer{0xB196B284, 0xBAB4, 0x101A,
                                                    {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr Guid IID_IEnumVARIANT{0x00020404, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

} // namespace vx::com
