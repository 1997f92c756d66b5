// Interaction.h - VB's per-user settings, Shell and the shell's "open" of a
// document or web address, and Environ.
//
// Exports: GetSetting, SaveSetting, DeleteSetting, GetAllSettings,
// kVbSettingsKey; Shell, ShellExecuteA, ShellRequest, ShellStandIn,
// RegisterShellProgram, RegisterShellExecutable, RegisterUrlHandler,
// ClearShellPrograms, ShellRequests, ClearShellRequests, SplitCommandLine,
// the vb* window styles; Environ.
//
// Settings: as the runtime does, values live under HKEY_CURRENT_USER
// "Software\VB and VBA Program Settings\<app>\<section>", read and written
// through the settings store (SettingsStore.h), so they persist with the
// system root once the registry's store is installed.
//
// Shell: this platform starts no program it was not told about. Every request
// is recorded (ShellRequests); a program runs only when registered as a
// stand-in, by its Windows path (case-insensitive) or by its file name: an
// in-process callable, or a host executable started without waiting and
// without a command interpreter (the arguments are split as Windows splits a
// command line and passed as they are). Shell of any other program raises 53.
// ShellExecuteA opens a web address with the handler registered for its
// scheme, as the system's default program for it would.
#pragma once

#include "platform/vb/Variant.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::vb {

inline constexpr std::string_view kVbSettingsKey = "Software\\VB and VBA Program Settings";

// The value, or `defaultValue` when the key, section or application has
// none. Raises 5 for an empty application, section or key name.
std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                       std::string_view defaultValue = {});
// Stores a text value, creating the section as needed. Raises 5 for an
// empty application, section or key name.
void SaveSetting(std::string_view app, std::string_view section, std::string_view key, std::string_view value);
// Removes a value, a whole section (key empty) or the application's settings
// (section empty). Raises 5 when there is nothing to remove.
void DeleteSetting(std::string_view app, std::string_view section = {}, std::string_view key = {});
// The section's settings as a 2-dimensional String array (row, 0 = key /
// 1 = value), rows from 0; Empty when the section has none.
Variant GetAllSettings(std::string_view app, std::string_view section);

// --- Shell ------------------------------------------------------------------

inline constexpr int vbHide = 0;
inline constexpr int vbNormalFocus = 1;
inline constexpr int vbMinimizedFocus = 2;
inline constexpr int vbMaximizedFocus = 3;
inline constexpr int vbNormalNoFocus = 4;
inline constexpr int vbMinimizedNoFocus = 6;

struct ShellRequest {
    std::string commandLine;  // as asked: program and arguments, or a web address
    std::string program;      // the program part ("" when none was found)
    std::string arguments;    // the rest of the command line
    int windowStyle = vbMinimizedFocus;
    bool started = false;     // a stand-in ran it
};

using ShellStandIn = std::function<void(const ShellRequest& request)>;

// Registers an in-process stand-in for the program at a Windows path
// ("C:\Windows\System32\msinfo32.exe") or with a bare file name
// ("msinfo32.exe", matching that name in any folder).
void RegisterShellProgram(std::string_view program, ShellStandIn run);
// Registers a host executable as the stand-in: started with the request's
// arguments, not waited for.
void RegisterShellExecutable(std::string_view program, std::string hostPath);
// Registers the handler of a web address scheme ("http", "https", "mailto").
void RegisterUrlHandler(std::string_view scheme, ShellStandIn open);
void ClearShellPrograms();
// Every request made since the last ClearShellRequests, in order.
std::vector<ShellRequest> ShellRequests();
void ClearShellRequests();

// VB's Shell: starts the program of a command line without waiting and
// returns its task identifier. The program is the first quoted part, or else
// the shortest leading part, up to a blank, that names a registered program
// (as Windows tries "C:\Program" before "C:\Program Files\..."). Raises 53
// when no registered program matches, 5 for an empty command line or an
// unknown window style.
double Shell(std::string_view commandLine, int windowStyle = vbMinimizedFocus);
// The shell's open: a web address goes to its scheme's handler, a program or
// document to its registered stand-in. Returns a value above 32 on success,
// 2 when the file is not known and 31 when no handler is registered for the
// address, as the Windows call does. Operation must be "open" or null.
std::intptr_t ShellExecuteA(void* window, const char* operation, const char* file, const char* parameters,
                            const char* directory, int showCommand);
// The arguments of a Windows command line, split as Windows splits them
// (blanks separate, quotes group, backslashes escape only before a quote).
std::vector<std::string> SplitCommandLine(std::string_view arguments);

// VB's Environ: the value of an environment variable, "" if unset.
std::string Environ(std::string_view name);

} // namespace vx::vb
