// VbError.h - the VB run-time error, as every layer of the system raises and
// catches it.
//
// Exports: VbError (number, source, description, help context), Raise, the
// standard description of an error number (ErrorText) and vbObjectError.
//
// A run-time error of the VB runtime or of an automation call is thrown as a
// VbError; a procedure that handles errors catches it at its top, as the
// original's "On Error GoTo" did. Numbers are VB's: small positive numbers for
// the runtime's own errors, HRESULTs (negative as signed 32-bit) passed as they
// stand. Descriptions default to VB's English texts.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vx::vb {

// &H80040000: the base of component-defined errors.
inline constexpr std::int32_t vbObjectError = static_cast<std::int32_t>(0x80040000u);

class VbError : public std::runtime_error {
public:
    // Takes the error number, the source (project or class name) and the
    // description; an empty description becomes the runtime's standard text
    // for the number (ErrorText).
    VbError(std::int32_t number, std::string source = {}, std::string description = {},
            std::int32_t helpContext = 0);

    std::int32_t Number() const noexcept { return number_; }
    const std::string& Source() const noexcept { return source_; }
    const std::string& Description() const noexcept { return description_; }
    std::int32_t HelpContext() const noexcept { return helpContext_; }

private:
    std::int32_t number_;
    std::string source_;
    std::string description_;
    std::int32_t helpContext_;
};

// Raises run-time error `number` (Err.Raise).
[[noreturn]] void Raise(std::int32_t number, std::string source = {}, std::string description = {},
                        std::int32_t helpContext = 0);

// The runtime's standard English description of an error number, for example
// 13 "Type mismatch"; "Application-defined or object-defined error" for a
// number the runtime does not name.
std::string ErrorText(std::int32_t number);

} // namespace vx::vb
