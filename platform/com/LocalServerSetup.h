// LocalServerSetup.h - what makes a program a local server on a machine: its
// AppID keys, its classes' keys, the "/RegServer" and "-UnregServer" switches,
// and the program a LocalServer32 path stands for.
//
// Exports: LocalServerApp, RegisterLocalServerApp, UnregisterLocalServerApp,
// RegistrationSwitch, ServeRegistrationSwitch, LocalServerProgram,
// ProgramDirectories, AddProgramDirectory, RegisterLocalServer.
//
// Keys written (HKCR):
//   AppID\{appid}                  = the application's name (never removed)
//   AppID\<program file name>      AppID = {appid}
//   CLSID\{clsid}                  LocalServer32 = the program's Windows path,
//                                  AppID = {appid}; ProgIDs as in-process
// A server that runs as a service writes LocalService and ServiceParameters
// into its AppID key itself.
//
// Like InprocServer32, LocalServer32 is used only for its base name:
// "C:\Program Files\Veltra\Kestrel.exe" is the program "Kestrel" (or
// "kestrel") found in the program folders and nowhere else: <root>/programs,
// the folder of the running program (the build's programs live together), the
// folders added at start and those of VX_PROGRAM_PATH (":"-separated).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ClassFactory.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

namespace vx::com {

struct LocalServerApp {
    Guid appId;
    std::string name;        // the AppID key's default text ("Kestrel")
    std::string programName; // its key by program file name ("Kestrel.EXE")
    std::string programPath; // the Windows path written as LocalServer32
    std::vector<ClassRegistration> classes;
};

// Writes the AppID keys and every class's keys; throws vb::VbError when the
// registry refuses.
void RegisterLocalServerApp(const LocalServerApp& app);
// Removes the classes' keys and the program-name key; keeps AppID\{appid}.
void UnregisterLocalServerApp(const LocalServerApp& app);

enum class RegistrationSwitch { None, Register, Unregister };

// The registration switch of a command line: "/RegServer" or "-RegServer",
// "/UnregServer" or "-UnregServer", in any case, as an argument of its own.
RegistrationSwitch RegistrationSwitchOf(std::span<const std::string> args);

// Serves the switch of `args` for `app`: registers or unregisters and answers
// the program's exit status (0, or 1 with a line on standard error); nothing
// when the command line has no switch and the program should run.
std::optional<int> ServeRegistrationSwitch(std::span<const std::string> args, const LocalServerApp& app);

// The program file a LocalServer32 path stands for, or nothing when the base
// name is not a plain program name or no program folder holds it.
std::optional<std::filesystem::path> LocalServerProgram(std::string_view windowsPath);

std::vector<std::filesystem::path> ProgramDirectories();
void AddProgramDirectory(const std::filesystem::path& folder);

// The environment a program of the open root starts with: this process's,
// with VX_ROOT naming the open root ("NAME=value" entries).
std::vector<std::string> ProgramEnvironment();

// Runs the program of `windowsPath` with "/RegServer" in the open root (as a
// new root's seeding registers its in-process servers) and waits for its end.
// S_OK when it ended with 0; CO_E_APPNOTFOUND when there is no such program;
// E_FAIL when it failed.
HRESULT RegisterLocalServer(std::string_view windowsPath);

inline constexpr HRESULT CO_E_APPNOTFOUND = MakeHResult(0x800401F5);

} // namespace vx::com
