// ErrObject.h - VB's Err object.
//
// Exports: ErrObject, Err.
//
// Model: Err holds the last run-time error a procedure caught: Number,
// Source, Description, HelpFile, HelpContext, LastDllError. A catching
// procedure records the VbError it caught with Capture (what "On Error"
// does in VB), reads the fields, and Clear resets them. Raise throws a
// VbError and records it, with VB's defaults: an empty description becomes
// the runtime's text for the number. There is one Err per thread, as the
// runtime keeps one per thread.
#pragma once

#include "platform/vb/VbError.h"

#include <cstdint>
#include <string>

namespace vx::vb {

class ErrObject {
public:
    std::int32_t Number() const noexcept { return number_; }
    const std::string& Source() const noexcept { return source_; }
    const std::string& Description() const noexcept { return description_; }
    const std::string& HelpFile() const noexcept { return helpFile_; }
    std::int32_t HelpContext() const noexcept { return helpContext_; }
    std::int32_t LastDllError() const noexcept { return lastDllError_; }

    void SetNumber(std::int32_t number) { number_ = number; }
    void SetSource(std::string source) { source_ = std::move(source); }
    void SetDescription(std::string description) { description_ = std::move(description); }
    void SetHelpContext(std::int32_t helpContext) { helpContext_ = helpContext; }
    void SetLastDllError(std::int32_t code) { lastDllError_ = code; }

    // Err.Raise: records and throws the error.
    [[noreturn]] void Raise(std::int32_t number, std::string source = {}, std::string description = {},
                            std::string helpFile = {}, std::int32_t helpContext = 0);
    // Records a caught error's fields.
    void Capture(const VbError& error);
    // Err.Clear: number 0, texts empty.
    void Clear() noexcept;

private:
    std::int32_t number_ = 0;
    std::string source_;
    std::string description_;
    std::string helpFile_;
    std::int32_t helpContext_ = 0;
    std::int32_t lastDllError_ = 0;
};

// This thread's Err object.
ErrObject& Err();

} // namespace vx::vb
