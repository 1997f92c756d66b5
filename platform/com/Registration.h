// Registration.h - the HKCR keys that make a class creatable by ProgID and by
// class identifier, and their lookup.
//
// Exports: ClassRegistration, RegisterClassKeys, UnregisterClassKeys,
// ClsidFromProgId, InprocServerPath, ThreadingModelOf, ProgIdOfClass.
//
// Keys written for a class (HKCR):
//   <ProgID>                       = description; CLSID = {clsid}
//   <VersionIndependentProgID>     = description; CLSID = {clsid}; CurVer = <ProgID>
//   CLSID\{clsid}                  = description
//     InprocServer32               = Windows module path; ThreadingModel
//     (or LocalServer32            = Windows program path, and the value AppID)
//     ProgID, VersionIndependentProgID, Programmable, TypeLib, Version,
//     Control, Insertable, MiscStatus = "0" with MiscStatus\1 = the status,
//     Implemented Categories\{catid}
// Unregistration removes the ProgID keys and the class key, nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Guid.h"

namespace vx::com {

struct ClassRegistration {
    Guid clsid;
    std::string description;              // "ScriptInterfaceUSB Class"
    std::string progId;                   // "PadBridge.ScriptInterfaceUSB.1"; empty: none
    std::string versionIndependentProgId; // "PadBridge.ScriptInterfaceUSB"; empty: none
    std::string threadingModel = "Apartment";
    bool programmable = true;
    std::optional<Guid> typeLib;
    std::string version;                  // "1.0"; empty: no Version key
    bool control = false;                 // a control: Control and Insertable keys
    std::optional<std::uint32_t> miscStatus;
    std::vector<Guid> categories;         // Implemented Categories
};

// Writes the keys of `info` with `modulePath` (the Windows path of the module,
// for example "C:\Program Files\Zarezuzedu\Vx Tender\EFT.dll") as its
// in-process server. Throws vb::VbError when the registry refuses.
void RegisterClassKeys(const ClassRegistration& info, std::string_view modulePath);

// Writes the keys of `info` for a local server: `programPath` (the program's
// Windows path, "C:\\Program Files\\...\\Kestrel.exe") as LocalServer32 in
// place of InprocServer32 (no ThreadingModel: the server decides), and the
// class's value AppID. The class key is removed and rewritten as a whole.
void RegisterLocalServerClassKeys(const ClassRegistration& info, std::string_view programPath, const Guid& appId);

// The Windows program path of a class's LocalServer32; nothing when missing.
std::optional<std::string> LocalServerPath(const Guid& clsid);

// The AppID value of a class; nothing when missing or malformed.
std::optional<Guid> AppIdOfClass(const Guid& clsid);

// Removes what RegisterClassKeys wrote for `info`; missing keys are no error.
void UnregisterClassKeys(const ClassRegistration& info);

// The class a ProgID names, without regard to case: its CLSID value, or for a
// version-independent ProgID without one, the class of the ProgID its CurVer
// names. Accepts a class identifier text ("{...}") as it stands. Nothing when
// unregistered.
std::optional<Guid> ClsidFromProgId(std::string_view progId);

// The Windows module path of a class's InprocServer32; nothing when missing.
std::optional<std::string> InprocServerPath(const Guid& clsid);

// The ThreadingModel of a class's InprocServer32 ("" when the value is
// missing, which means the main apartment).
std::optional<std::string> ThreadingModelOf(const Guid& clsid);

// The class's ProgID value; nothing when missing.
std::optional<std::string> ProgIdOfClass(const Guid& clsid);

} // namespace vx::com
