// SysInfo.h - the operating system's system-information program, found
// through the registry, and the registry reader it uses; the About window
// and the start-up window share them.
//
// Exports: StartSysInfo, GetKeyValue.
//
// Model. The program is the value "PATH" of HKEY_LOCAL_MACHINE
// "SOFTWARE\Microsoft\Shared Tools\MSINFO", else "MSINFO32.EXE" in the folder
// named by "MSINFO" of "SOFTWARE\Microsoft\Shared Tools Location" when that
// file exists. It is started through Shell as a normal window with the focus,
// without waiting for it.
#pragma once

#include <string>

#include "platform/registry/Registry.h"

namespace vx::eft {

// Starts the system-information program; no program found, or a run-time
// error, shows the error box with an empty procedure name and starts nothing.
void StartSysInfo();

// Reads value `SubKeyRef` of key `KeyName` below `KeyRoot` (opened with the
// access mask 0x2003F) into `KeyVal`: a text value unchanged, a 32-bit number
// as the decimal text of "&h" and the hexadecimal digits of its bytes from the
// last to the first, each without a leading zero. Other types leave `KeyVal`
// as it was. True when the key and value were read; any failure answers False
// with `KeyVal` empty. The key is closed in every case.
bool GetKeyValue(registry::HKEY KeyRoot, const std::string& KeyName, const std::string& SubKeyRef,
                 std::string& KeyVal);

} // namespace vx::eft
