// HResult.h - automation status codes and how a caller sees them.
//
// Exports: HRESULT and the status codes the system meets (S_OK, E_FAIL,
// CONNECT_E_NOCONNECTION, DISP_E_...), Succeeded/Failed, ErrorFromHResult
// (status to VB run-time error), HResultFromError (the way back) and
// RaiseHResult.
//
// Model: boundaries that COM gave a status (module entries, class factories,
// connection points) return an HRESULT; a late-bound call that fails reaches
// its caller as a VB run-time error. The translation is the automation
// layer's: a class missing is 429, an unknown member 438, argument faults 13,
// 6, 450 and 449, a component's own error 0x800A0000 + n arrives as n, and any
// other failing status arrives as itself, a negative number, keeping the
// callee's source and description.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vb/VbError.h"

namespace vx::com {

using HRESULT = std::int32_t;

constexpr HRESULT MakeHResult(std::uint32_t value) { return static_cast<HRESULT>(value); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
inline constexpr HRESULT E_MODNOTFOUND = MakeHResult(0x8007007E);  // the module file is missing
inline constexpr HRESULT E_PROCNOTFOUND = MakeHResult(0x8007007F); // an entry point is missing
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResult(0x80040200);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHResult(0x8002000F);
// The facility of VB and control errors: 0x800A0000 + the error number.
inline constexpr std::uint32_t kControlFacilityBase = 0x800A0000u;

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

// The error information a failing callee leaves for its caller on the
// calling thread (SetErrorInfo/GetErrorInfo of the original): source and
// description of the last failure reported through a status.
struct ErrorInfo {
    std::string source;
    std::string description;
};

// Leaves `info` for the caller of the status boundary about to fail.
void SetErrorInfo(ErrorInfo info);
// Takes (and clears) the information left on this thread; empty texts when none.
ErrorInfo TakeErrorInfo();

// Returns the status for a run-time error caught at a status boundary and
// leaves its source and description as the thread's error information.
HRESULT ReportError(const vb::VbError& error);

// Turns a failing status, with the error information the callee left (source
// and description, either may be empty), into the run-time error its caller
// sees, by the table in this file's header. An empty description becomes the
// runtime's text for the resulting number, or "Automation error" for a status
// the runtime does not name.
vb::VbError ErrorFromHResult(HRESULT hr, std::string source = {}, std::string description = {});

// Throws ErrorFromHResult(hr, ...) when hr fails; returns hr otherwise.
HRESULT CheckHResult(HRESULT hr, std::string source = {}, std::string description = {});

// Throws the run-time error a caller sees for a failing `hr`, with the error
// information the callee left on this thread.
[[noreturn]] void RaiseFromStatus(HRESULT hr);

// Throws the run-time error a caller sees for `hr` (which must fail).
[[noreturn]] void RaiseHResult(HRESULT hr, std::string source = {}, std::string description = {});

// The status that carries a run-time error over a status boundary: error n
// (1 to 65535) becomes 0x800A0000 + n, a negative number passes as it stands,
// anything else is E_FAIL.
HRESULT HResultFromError(const vb::VbError& error);

} // namespace vx::com
