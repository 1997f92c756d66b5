// Modules.h - loading libraries and finding their exports by name.
//
// Exports: FARPROC, LoadLibrary, GetProcAddress, FreeLibrary, ResolveModule,
// ModuleDirectories.
//
// A Windows module name "x.dll" (any folder part and extension dropped) is the
// shared library "libx.so" in the module directories: "<root>/modules", then
// each folder of VX_MODULE_PATH, then the folder holding the platform
// libraries. The name is tried as given, then in lower case. Process attach and
// detach of a library are its constructor and destructor; thread detach is an
// AtThreadExit hook (Threads.h). Exports are found by name only: ordinals are
// not offered (127).
#pragma once

#include "platform/kernel/WinBase.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vx::kernel {

using FARPROC = void (*)();

// Loads (or adds a reference to) a module. Null with 126 when no module
// directory holds it or it cannot be loaded.
HMODULE LoadLibrary(LPCSTR name);

// The export `name` of `module`; null with 127 when it has none or `name` is
// an ordinal (a value below 0x10000), 6 for a handle LoadLibrary did not give.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// Drops one reference; the library is unloaded with the last. FALSE with 6 for
// a handle LoadLibrary did not give.
BOOL FreeLibrary(HMODULE module);

// Where `name` (a Windows module name) is found, for other loaders (the COM
// stand-in's in-process servers); nothing when no module directory holds it.
std::optional<std::filesystem::path> ResolveModule(const std::string& name);

// The folders searched, in order.
std::vector<std::filesystem::path> ModuleDirectories();

} // namespace vx::kernel
