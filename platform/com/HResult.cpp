// HResult.cpp - the automation layer's status-to-error table.
#include "platform/com/HResult.h"

#include <utility>

namespace vx::com {

namespace {

// One row of a one-way lookup: several statuses share 429, so HResultFromError cannot reverse it
// and encodes the number instead.
struct Mapping {
    HRESULT hr;
    std::int32_t number;
};

// Statuses the automation layer turns into the runtime's own error numbers.
constexpr Mapping kMappings[] = {
    {REGDB_E_CLASSNOTREG, 429},     {CLASS_E_CLASSNOTAVAILABLE, 429}, {CO_E_CLASSSTRING, 429},
    {CO_E_DLLNOTFOUND, 429},        {CO_E_ERRORINDLL, 429},           {E_MODNOTFOUND, 429},
    {E_PROCNOTFOUND, 429},          {E_NOINTERFACE, 430},             {DISP_E_UNKNOWNNAME, 438},
    {DISP_E_MEMBERNOTFOUND, 438},   {DISP_E_TYPEMISMATCH, 13},        {DISP_E_OVERFLOW, 6},
    {DISP_E_BADPARAMCOUNT, 450},    {DISP_E_PARAMNOTOPTIONAL, 449},   {DISP_E_NONAMEDARGS, 446},
    {DISP_E_BADINDEX, 9},           {E_OUTOFMEMORY, 7},
};

// Kept per thread, so a status must be turned into an error on the thread that reported it.
thread_local ErrorInfo tErrorInfo;

} // namespace

void SetErrorInfo(ErrorInfo info) { tErrorInfo = std::move(info); }

// Clearing while reading keeps one failure's texts from being attached to a later one.
ErrorInfo TakeErrorInfo() { return std::exchange(tErrorInfo, ErrorInfo{}); }

HRESULT ReportError(const vb::VbError& error) {
    SetErrorInfo({error.Source(), error.Description()});
    return HResultFromError(error);
}

void RaiseFromStatus(HRESULT hr) {
    ErrorInfo info = TakeErrorInfo();
    throw ErrorFromHResult(hr, std::move(info.source), std::move(info.description));
}

vb::VbError ErrorFromHResult(HRESULT hr, std::string source, std::string description) {
    for (const auto& m : kMappings) {
        if (m.hr == hr) return vb::VbError(m.number, std::move(source), std::move(description));
    }
    const auto bits = static_cast<std::uint32_t>(hr);
    // Undoes HResultFromError: 0x800A01B6 has low word 0x01B6 and gives error 438. A zero low word
    // carries no error number, so that status falls through and is kept whole.
    if ((bits & 0xFFFF0000u) == kControlFacilityBase && (bits & 0xFFFFu) != 0) {
        return vb::VbError(static_cast<std::int32_t>(bits & 0xFFFFu), std::move(source), std::move(description));
    }
    if (description.empty()) description = "Automation error";
    return vb::VbError(hr, std::move(source), std::move(description));
}

// Success statuses come back unchanged, so a caller can still tell S_FALSE from S_OK.
HRESULT CheckHResult(HRESULT hr, std::string source, std::string description) {
    if (Failed(hr)) throw ErrorFromHResult(hr, std::move(source), std::move(description));
    return hr;
}

void RaiseHResult(HRESULT hr, std::string source, std::string description) {
    throw ErrorFromHResult(hr, std::move(source), std::move(description));
}

HRESULT HResultFromError(const vb::VbError& error) {
    const std::int32_t n = error.Number();
    // Only numbers that fit the low 16 bits can be carried: 13 becomes 0x800A000D. Zero and
    // anything above 65535 end as E_FAIL, losing the number.
    if (n > 0 && n <= 0xFFFF) return static_cast<HRESULT>(kControlFacilityBase | static_cast<std::uint32_t>(n));
    if (n < 0) return n;
    return E_FAIL;
}

} // namespace vx::com
