// ServiceManager.h - the Windows service control manager of the system root:
// what a program calls to install, start, control and remove a service, and
// what a service process calls to run under the manager.
//
// Exports: SC_HANDLE, SERVICE_STATUS, SERVICE_TABLE_ENTRY and the constants
// of types, start types, states, controls and access rights; the manager's
// calls OpenSCManager, CreateService, OpenService, DeleteService,
// StartService, ControlService, QueryServiceStatus, CloseServiceHandle; the
// service's calls StartServiceCtrlDispatcher, RegisterServiceCtrlHandler,
// SetServiceStatus; and WaitForServiceProcess for tests.
//
// Model. A service is the registry key
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\<name> with its
// configuration as Windows keeps it ("DisplayName", "Type", "Start",
// "ErrorControl", "ImagePath", "DependOnService" as REG_MULTI_SZ,
// "ObjectName") and the last status report the service made ("CurrentState",
// "Win32ExitCode", "ServiceSpecificExitCode", "CheckPoint", "WaitHint",
// "ControlsAccepted") with its "ProcessId". Every process of the root sees the
// same services. The account of the configuration is kept, not used: a
// service runs under the user that starts it, the owner of the root.
//
// StartService runs the program that the image path's base name names (as a
// local server's LocalServer32 is found, LocalServerSetup.h) in its own
// session, with VX_ROOT naming the root and VX_SERVICE naming the service, and
// returns once the process has reached StartServiceCtrlDispatcher (at most
// 30 s). Only such a process is let in by StartServiceCtrlDispatcher: any
// other gets FALSE with ERROR_FAILED_SERVICE_CONTROLLER_CONNECT (1063), as a
// program started by hand does. The dispatcher runs the service's main
// routine on a thread of its own and serves the controls that ControlService
// sends (over the socket <root>/services/<name>.ctl, owner-only) by calling the
// registered handler on the dispatcher's thread; it returns once the main
// routine has returned. Errors come back through GetLastError (platform/kernel).
// Left out: remote machines, service groups, failure actions, the "Services"
// control panel and the manager's lock.
#pragma once

#include <cstdint>

namespace vx::service {

using DWORD = std::uint32_t;
using BOOL = int;
struct ServiceHandle;
using SC_HANDLE = ServiceHandle*;
using SERVICE_STATUS_HANDLE = ServiceHandle*;

inline constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
inline constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;
inline constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
inline constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
inline constexpr DWORD SERVICE_START = 0x0010;
inline constexpr DWORD SERVICE_STOP = 0x0020;
inline constexpr DWORD DELETE = 0x00010000;

inline constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr DWORD SERVICE_INTERACTIVE_PROCESS = 0x100;
inline constexpr DWORD SERVICE_DEMAND_START = 3;
inline constexpr DWORD SERVICE_ERROR_NORMAL = 1;

inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_START_PENDING = 2;
inline constexpr DWORD SERVICE_STOP_PENDING = 3;
inline constexpr DWORD SERVICE_RUNNING = 4;

inline constexpr DWORD SERVICE_ACCEPT_STOP = 1;
inline constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 2;
inline constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 4;

inline constexpr DWORD SERVICE_CONTROL_STOP = 1;
inline constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
inline constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
inline constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
inline constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;

inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
inline constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr DWORD ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
inline constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr DWORD ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063;
inline constexpr DWORD ERROR_SERVICE_EXISTS = 1073;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;

struct SERVICE_STATUS {
    DWORD dwServiceType = 0;
    DWORD dwCurrentState = 0;
    DWORD dwControlsAccepted = 0;
    DWORD dwWin32ExitCode = 0;
    DWORD dwServiceSpecificExitCode = 0;
    DWORD dwCheckPoint = 0;
    DWORD dwWaitHint = 0;
};

using LPSERVICE_MAIN_FUNCTION = void (*)(DWORD argc, char** argv);
using LPHANDLER_FUNCTION = void (*)(DWORD control);

struct SERVICE_TABLE_ENTRY {
    const char* lpServiceName;
    LPSERVICE_MAIN_FUNCTION lpServiceProc;
};

// Opens the manager of this machine (a machine name other than null, "" or
// "." is refused with ERROR_INVALID_PARAMETER).
SC_HANDLE OpenSCManager(const char* machine, const char* database, DWORD access);
// Creates a service; null with ERROR_SERVICE_EXISTS when the name is taken
// and ERROR_INVALID_NAME for a name with a slash or backslash (it names one
// registry key and one socket of the root).
// `dependencies` is a list of names each ended by a zero, the list by one
// more; `account` null means the local system account.
SC_HANDLE CreateService(SC_HANDLE manager, const char* name, const char* displayName, DWORD access, DWORD type,
                        DWORD startType, DWORD errorControl, const char* imagePath, const char* loadOrderGroup,
                        DWORD* tagId, const char* dependencies, const char* account, const char* password);
// Null with ERROR_SERVICE_DOES_NOT_EXIST for an unknown service.
SC_HANDLE OpenService(SC_HANDLE manager, const char* name, DWORD access);
BOOL DeleteService(SC_HANDLE service);
BOOL StartService(SC_HANDLE service, DWORD argc, const char** argv);
// Sends `control` to the running service and answers its status;
// ERROR_SERVICE_NOT_ACTIVE when it does not run. A control other than an
// interrogation that the service does not accept now (it has no handler yet,
// it is starting, stopping or stopped, or its last status does not list the
// control) is refused with ERROR_SERVICE_CANNOT_ACCEPT_CTRL and the status;
// StartService returns while the service may still be starting, so a
// caller waits for SERVICE_RUNNING in QueryServiceStatus first.
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);
// The service's last status report.
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
BOOL CloseServiceHandle(SC_HANDLE handle);

BOOL StartServiceCtrlDispatcher(const SERVICE_TABLE_ENTRY* table);
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandler(const char* name, LPHANDLER_FUNCTION handler);
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, const SERVICE_STATUS* status);

// Tests: waits (at most `limitMs`) for the process StartService made for
// `name` in this process to end and answers its exit status (128 + the
// signal that ended it; -1 when it did not end or none was started).
int WaitForServiceProcess(const char* name, int limitMs = 30000);

} // namespace vx::service
