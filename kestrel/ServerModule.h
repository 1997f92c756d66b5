// ServerModule.h - the server process: its start-up, the command-line
// switches, the registration of its classes, application and type library,
// the run loop and its log lines.
//
// Exports: ServerMain, FindSwitch, ServerSwitch, ServerApp, RegisterServer,
// UnregisterServer, kProgramPath, kServiceName.
//
// Start-up, in order: the log's date; the log key
// "HKEY_LOCAL_MACHINE\SOFTWARE\Corvane\Veltra\Log", opened, never created
// ("LogDirectory" and "LogLifetimeEFT" read and written back with their
// defaults; a lifetime above 0 turns the log on with the base
// "<directory>\EFT-"); the enter line "EFT-WinMain" and the plain line
// "EFT-WinMain<TAB>log started"; the connection-state record; the switch of
// the command line. Without a switch the AppID key must open (else the
// process ends at once with that registry error and no "log stopped" line);
// the process then runs as a local server: it registers the class objects
// of both classes (which builds the two singletons), writes "Service
// started" to standard output and serves until the lock count ends the loop.
// With the value `LocalService` in the AppID key the process is a service:
// it hands its main routine to the service manager's dispatcher, runs while
// the manager keeps it (the last release does not end it), reports its
// states and logs "Service started" and "Service stopped" to the event log;
// the stop control posts the quit to the loop. A process the manager did not
// start runs as a local server instead. Every other path writes
// "EFT-WinMain<TAB>log stopped"; the exit code is the service status's. At the end of every
// path the record goes, the leave line "EFT-WinMain" is written and the log
// is closed.
//
// The registration keeps the original's three scripts as data: the
// application's keys (AppID\{appid} = "Kestrel", AppID\Kestrel.EXE with its
// AppID value) and one class script each (ProgIDs, CLSID key with
// LocalServer32, TypeLib and AppID; `Programmable` for POSInterface only);
// LocalServer32 holds the program's Windows path, which the local-server
// layer maps to this program. The type library's registration is its
// TypeLib\{libid}\1.3 key (help string, the 409\win32 path, FLAGS, HELPDIR).
#pragma once

#include <string>
#include <string_view>

#include "platform/com/LocalServerSetup.h"

namespace vx::kestrel {

inline constexpr const char* kServiceName = "Kestrel";
inline constexpr const char* kProgramPath = "C:\\Program Files\\Corvane\\Veltra\\Kestrel.exe";

enum class ServerSwitch { None, RegServer, UnregServer, Service };

// The switch of a whole command line (program path included): the text
// after a "-" or "/" must be one of the switch words to its end, in any case;
// otherwise the scan goes on after that character.
ServerSwitch FindSwitch(std::string_view commandLine);

// The application and its two classes as the registration writes them.
com::LocalServerApp ServerApp();

// "RegServer": removes the service when installed, writes the application's
// and classes' keys and the type library and drops `LocalService`;
// "Service" (`service` true) then writes `LocalService` = "Kestrel" and
// `ServiceParameters` = "-Service" and installs the service "Kestrel"
// (demand start, dependency "RPCSS"). Answers 0 or the failing status or
// registry error; install and removal failures show a box and go on.
int RegisterServer(bool service);
// "UnregServer": removes the application's keys (AppID\{appid} too, keeping
// HKCR\AppID itself), the service, the classes' keys and the type library.
// Answers 0.
int UnregisterServer();

// The whole process: start-up, the switch or the run; answers the exit code.
int ServerMain(std::string_view commandLine);

} // namespace vx::kestrel
