// HookListFixture.h - a host's hook list as REGEDIT4 text, in the exact form
// an export writes, for the import and export tests.
#pragma once

namespace vx::registry::testing {

// The path has no root name, so callers pass it beside HKEY_LOCAL_MACHINE or put the root's name
// in front. It must agree with the headings of the fixture and end in "Hooks", whose five letters
// a test replaces.
inline constexpr const char* kHooksKey = "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud\\Hooks";

// Exports are compared with this text byte for byte, so the order, the CRLFs and the blank lines
// all count. The pound sign is the single 1252 byte A3, and the space after it ends the escape.
// "Raw" is hex(1) because its two bytes have no closing NUL, which the quoted form would add.
inline constexpr const char* kHookListFixture =
    "REGEDIT4\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud\\Hooks]\r\n"
    "\"Count\"=\"3\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud\\Hooks\\000]\r\n"
    "\"ObjectName\"=\"EFT.clsShowTender\"\r\n"
    "\"Description\"=\"Show \\\"EFT\\\" tender\"\r\n"
    "\"Parameter\"=\"C:\\\\POS\\\\x\"\r\n"
    "\"HookType\"=\"1\"\r\n"
    "\"Caption\"=\"\xA3 Card\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud\\Hooks\\001]\r\n"
    "\"ObjectName\"=\"\"\r\n"
    "\"Description\"=\"\"\r\n"
    "\"Parameter\"=\"\"\r\n"
    "\"HookType\"=\"\"\r\n"
    "\"Caption\"=\"\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud\\Hooks\\002]\r\n"
    "\"ObjectName\"=\"EFT.clsSettlement\"\r\n"
    "\"HookType\"=dword:0000000b\r\n"
    "@=\"default\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud\\Hooks\\002\\Extra]\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud\\Hooks\\003]\r\n"
    "\"Raw\"=hex(1):61,62\r\n"
    "\"Blob\"=hex:00,ff\r\n"
    "\r\n";

} // namespace vx::registry::testing
