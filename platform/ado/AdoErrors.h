// AdoErrors.h - the provider's error numbers and the one way the stand-in
// raises them.
//
// Exports: the HRESULTs and ADO error numbers the system relies on
// (kErr...), kProviderSource and RaiseProvider.
//
// Every failure of platform/ado reaches its caller as a vx::vb::VbError
// whose number is one of these, whose Source is kProviderSource and whose
// Description names the object or value at fault. The stand-in never shows
// a box.
#pragma once

#include <cstdint>
#include <string>

namespace vx::ado {

inline constexpr std::int32_t kErrCommandText = -2147217900;     // 0x80040E14: syntax, unknown column
inline constexpr std::int32_t kErrUnknownTable = -2147217865;    // 0x80040E37
inline constexpr std::int32_t kErrIntegrity = -2147217873;       // 0x80040E2F: NOT NULL, key violation
inline constexpr std::int32_t kErrTooLong = -2147217833;         // 0x80040E57: value longer than column
inline constexpr std::int32_t kErrMissingParameter = -2147217904; // 0x80040E10: fewer parameters than markers
inline constexpr std::int32_t kErrConversion = -2147217913;      // 0x80040E07
inline constexpr std::int32_t kErrLoginFailed = -2147217843;     // 0x80040E4D
inline constexpr std::int32_t kErrUnspecified = -2147467259;     // 0x80004005: server, catalogue, lock
inline constexpr std::int32_t kErrNoCurrentRow = -2146825267;    // 3021
inline constexpr std::int32_t kErrObjectClosed = -2146824584;    // 3704
inline constexpr std::int32_t kErrItemNotFound = -2146825023;    // 3265
inline constexpr std::int32_t kErrProviderNotFound = -2146824582; // 3706
inline constexpr std::int32_t kErrInvalidArgument = -2146825287;  // 3001: arguments of the wrong type or out of range

// The Source of every error the stand-in raises.
inline constexpr const char* kProviderSource = "Vx Data Provider";

// Raises VbError(number, kProviderSource, description).
[[noreturn]] void RaiseProvider(std::int32_t number, const std::string& description);

} // namespace vx::ado
