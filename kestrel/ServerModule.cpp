// ServerModule.cpp - start-up, switches, registration and the run loop.
#include "kestrel/ServerModule.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <iostream>
#include <optional>

#include "kestrel/Connections.h"
#include "kestrel/KestrelInterfaces.h"
#include "kestrel/RegistryKey.h"
#include "kestrel/RegistryValue.h"
#include "kestrel/ServerLog.h"
#include "kestrel/SingletonFactories.h"
#include "platform/com/LocalServers.h"
#include "platform/com/Registration.h"
#include "platform/eventlog/EventLog.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Operator.h"
#include "platform/registry/Registry.h"
#include "platform/service/ServiceManager.h"
#include "platform/vb/VbError.h"

namespace vx::kestrel {

namespace {

using namespace vx::registry;

// Carries the process from its command line to its exit code. ServerMain starts the log, creates
// the connection state and lets FindSwitch choose between registering, unregistering and running.
// A run reaches Run directly as a local server, or through the service dispatcher and ServiceMain.
// Both ways share gModule: the mode, the queue to which ControlHandler posts the quit, and the
// status record whose exit code ServerMain returns. Registration and removal both work from the
// description ServerApp builds, so they address the same classes.
constexpr const char* kLogKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Veltra\\Log";

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // Only ASCII letters change, whatever the locale; the switch words need no more.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string AppIdKeyPath() { return "AppID\\" + com::ToString(kAppId); }
std::string TypeLibKeyPath() { return "TypeLib\\" + com::ToString(kLibId); }

// Writes the default value of HKCR `path` (and `name` = `value` under it).
LSTATUS SetText(const std::string& path, const char* name, const std::string& value) {
    HKEY key = 0;
    // RegCreateKey opens a key that already exists, so registering again overwrites the value
    // instead of failing.
    LSTATUS status = RegCreateKey(HKEY_CLASSES_ROOT, path.c_str(), &key);
    if (status != ERROR_SUCCESS) return status;
    // A null `name` selects the key's default value. The size counts the terminating null, as
    // REG_SZ data requires: "0" is written as 2 bytes.
    status = RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return status;
}

// The type library: version 1.3, language 0x409, kept in the program itself.
LSTATUS RegisterTypeLibrary() {
    const std::string base = TypeLibKeyPath() + "\\1.3";
    const std::string path = kProgramPath;
    // The program's folder without its trailing backslash, for HELPDIR.
    const std::string folder = path.substr(0, path.rfind('\\'));
    // The first failure ends the loop, and the rows written before it stay in the registry.
    for (const auto& [key, name, value] :
         {std::tuple<std::string, const char*, std::string>{base, nullptr, "Kestrel 1.3 Type Library"},
          {base + "\\409\\win32", nullptr, path},
          {base + "\\FLAGS", nullptr, "0"},
          {base + "\\HELPDIR", nullptr, folder}}) {
        if (LSTATUS status = SetText(key, name, value); status != ERROR_SUCCESS) return status;
    }
    return ERROR_SUCCESS;
}

void UnregisterTypeLibrary() {
    RegDeleteTree(HKEY_CLASSES_ROOT, (TypeLibKeyPath() + "\\1.3").c_str());
    // The library's key goes with its last version.
    HKEY key = 0;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, TypeLibKeyPath().c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char name[256];
        // Index 0 asks for the first remaining subkey; when there is none, no other version is
        // registered and the parent key can go. The handle is closed before the delete.
        const bool empty = RegEnumKey(key, 0, name, sizeof name) != ERROR_SUCCESS;
        RegCloseKey(key);
        if (empty) RegDeleteKey(HKEY_CLASSES_ROOT, TypeLibKeyPath().c_str());
    }
}

// Reads the log settings and switches the log on when they ask for it.
void StartLog(RegistryKey& key) {
    if (!key.IsOpen()) return;
    RegistryString directory("LogDirectory", key);
    RegistryNumber lifetime("LogLifetimeEFT", key);
    // A lifetime of 0 or less leaves the log off. With 1, yesterday's files survive the purge and
    // older ones go.
    if (lifetime.Get() <= 0) return;
    ServerLog& log = TheServerLog();
    log.SetBase(directory.Get() + "\\EFT-");
    log.SetLifetime(lifetime.Get());
    // Switched on last: the first nested line purges and opens files, and needs the base and the
    // lifetime in place by then.
    log.SetEnabled(true);
}

// Module state, one per process.
struct Module {
    bool serviceMode = true;
    // The queue of the thread that runs the message loop: the quit's target.
    std::shared_ptr<forms::ThreadQueue> mainQueue;
    // Guards `status` and `statusHandle`, which ServiceMain, Run and the control handler all
    // touch.
    std::mutex statusLock;
    service::SERVICE_STATUS status;
    service::SERVICE_STATUS_HANDLE statusHandle = nullptr;
};
Module gModule;

// A message goes to the event log in service mode, to standard output else.
void LogEvent(const std::string& text) {
    // ServerMain settles the mode before Run logs anything, so a local server's messages go to its
    // console.
    if (!gModule.serviceMode) {
        std::cout << text << std::endl;
        return;
    }
    eventlog::HANDLE source = eventlog::RegisterEventSource(nullptr, kServiceName);
    if (!source) return;
    const char* strings[] = {text.c_str()};
    eventlog::ReportEvent(source, eventlog::EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
    eventlog::DeregisterEventSource(source);
}

// The install and removal failures: a modal box with only OK, captioned with
// the service name (and a line on standard error, for a machine without an
// operator).
void ShowFailure(const std::string& text) {
    std::cerr << "kestrel: " << text << "\n";
    try {
        forms::MessageBox(0, text, kServiceName, forms::vbOKOnly);
    } catch (const std::exception&) {
        // Nobody there to answer it.
    }
}

// Records the state and reports it under one lock, so that two callers cannot send their states in
// a different order from the record. Until ServiceMain has stored the handle, only the record
// changes.
void SetServiceState(service::DWORD state) {
    std::lock_guard lock(gModule.statusLock);
    gModule.status.dwCurrentState = state;
    if (gModule.statusHandle) service::SetServiceStatus(gModule.statusHandle, &gModule.status);
}

// Answers true only when the service could be opened. A manager that cannot be opened also gives
// false.
bool IsInstalled() {
    service::SC_HANDLE manager = service::OpenSCManager(nullptr, nullptr, service::SC_MANAGER_ALL_ACCESS);
    if (!manager) return false;
    service::SC_HANDLE svc = service::OpenService(manager, kServiceName, service::SERVICE_QUERY_CONFIG);
    if (svc) service::CloseServiceHandle(svc);
    service::CloseServiceHandle(manager);
    return svc != nullptr;
}

bool InstallService() {
    // An existing service is left as it is, with its present settings; RegisterServer therefore
    // calls RemoveService first.
    if (IsInstalled()) return true;
    service::SC_HANDLE manager = service::OpenSCManager(nullptr, nullptr, service::SC_MANAGER_ALL_ACCESS);
    if (!manager) {
        ShowFailure("Couldn't open service manager");
        return false;
    }
    // The dependency list must end in two nulls: the written one after RPCSS and the literal's
    // own. The null account name means LocalSystem, which an interactive service has to run under.
    service::SC_HANDLE svc = service::CreateService(
        manager, kServiceName, kServiceName, service::SERVICE_ALL_ACCESS,
        service::SERVICE_WIN32_OWN_PROCESS | service::SERVICE_INTERACTIVE_PROCESS, service::SERVICE_DEMAND_START,
        service::SERVICE_ERROR_NORMAL, kProgramPath, nullptr, nullptr, "RPCSS\0", nullptr, nullptr);
    if (!svc) {
        service::CloseServiceHandle(manager);
        ShowFailure("Couldn't create service");
        return false;
    }
    service::CloseServiceHandle(svc);
    service::CloseServiceHandle(manager);
    return true;
}

bool RemoveService() {
    if (!IsInstalled()) return true;
    service::SC_HANDLE manager = service::OpenSCManager(nullptr, nullptr, service::SC_MANAGER_ALL_ACCESS);
    if (!manager) {
        ShowFailure("Couldn't open service manager");
        return false;
    }
    // The handle asks for just the two rights used below, stopping and deleting.
    service::SC_HANDLE svc = service::OpenService(manager, kServiceName, service::SERVICE_STOP | service::DELETE);
    if (!svc) {
        service::CloseServiceHandle(manager);
        ShowFailure("Couldn't open service");
        return false;
    }
    service::SERVICE_STATUS status;
    service::ControlService(svc, service::SERVICE_CONTROL_STOP, &status); // its answer does not matter
    // DeleteService only marks the service; the manager drops it once it has stopped and its open
    // handles are closed, so the handle is closed right after.
    const bool deleted = service::DeleteService(svc) != 0;
    service::CloseServiceHandle(svc);
    service::CloseServiceHandle(manager);
    if (!deleted) ShowFailure("Service could not be deleted");
    return deleted;
}

// Serves both classes until the lock count (a local server) or the stop
// control (a service) ends the loop.
void Run() {
    // Must run on the thread that will run the loop, since Current() takes the calling thread's
    // queue. ControlHandler, which is called on another thread, posts the quit there.
    gModule.mainQueue = forms::ThreadQueue::Current().Shared();
    com::UseLocalServers();
    com::SetServiceMode(gModule.serviceMode);
    DeclareKestrelInterfaces();
    // The callers a service admits are those of the root's bus, which is
    // owner-only, with the same-user check on every call.
    if (!com::ClaimAppId(kAppId)) {
        std::cerr << "kestrel: another process already serves the application\n";
        std::lock_guard lock(gModule.statusLock);
        // ServerMain returns this 1 as the exit code; in a service run it also goes out with
        // ServiceMain's STOPPED report.
        gModule.status.dwWin32ExitCode = 1;
        return;
    }
    // Both factories, and with them both singletons, exist before either class is registered,
    // because clients can ask for an object from the moment of registration.
    vb::ObjectRef posFactory(new CPOSInterfaceFactorySingleton);
    vb::ObjectRef eftFactory(new CEFTInterfaceFactory);
    std::uint32_t posCookie = 0, eftCookie = 0;
    // The remaining class is not registered after a failure; the loop runs.
    if (com::Succeeded(com::RegisterClassObject(CLSID_POSInterface, posFactory, true, &posCookie))) {
        com::RegisterClassObject(CLSID_EFTInterface, eftFactory, true, &eftCookie);
    }
    LogEvent("Service started");
    // RUNNING is reported only after the registration attempts, so the manager sees START_PENDING
    // until then.
    if (gModule.serviceMode) SetServiceState(service::SERVICE_RUNNING);
    com::RunServerLoop();
}

// Called by the service manager with each control. A stop only posts WM_QUIT; the loop then
// returns from Run, and ServiceMain reports STOPPED.
void ControlHandler(service::DWORD control) {
    switch (control) {
    case service::SERVICE_CONTROL_STOP:
        SetServiceState(service::SERVICE_STOP_PENDING);
        if (gModule.mainQueue) gModule.mainQueue->PostMsg(forms::Msg{0, forms::WM_QUIT, 0, 0});
        break;
    case service::SERVICE_CONTROL_PAUSE:
    case service::SERVICE_CONTROL_CONTINUE:
    case service::SERVICE_CONTROL_INTERROGATE:
    // These known controls need no action here and pass silently; only an unknown code is logged.
    case service::SERVICE_CONTROL_SHUTDOWN:
        break;
    default:
        LogEvent("Bad service request");
    }
}

void ServiceMain(service::DWORD, char**) {
    {
        std::lock_guard lock(gModule.statusLock);
        gModule.status.dwCurrentState = service::SERVICE_START_PENDING;
    }
    // The handler has to be registered before any state can be reported, since the call yields the
    // handle that SetServiceStatus needs.
    service::SERVICE_STATUS_HANDLE handle = service::RegisterServiceCtrlHandler(kServiceName, ControlHandler);
    if (!handle) {
        LogEvent("Handler not installed");
        return;
    }
    {
        std::lock_guard lock(gModule.statusLock);
        gModule.statusHandle = handle;
        // Cleared before Run, so that the 1 Run sets on a failed claim survives to the STOPPED
        // report.
        gModule.status.dwWin32ExitCode = 0;
        gModule.status.dwCheckPoint = 0;
        gModule.status.dwWaitHint = 0;
    }
    SetServiceState(service::SERVICE_START_PENDING);
    Run();
    SetServiceState(service::SERVICE_STOPPED);
    LogEvent("Service stopped");
}

// Writes the service's values into the AppID key.
LSTATUS WriteServiceValues(HKEY app) {
    // `LocalService` makes COM start the named service instead of the program, and
    // `ServiceParameters` is what COM passes to it. The first entry spells out std::pair so that
    // the list's type can be deduced.
    for (const auto& [name, value] : {std::pair{"LocalService", kServiceName}, {"ServiceParameters", "-Service"}}) {
        const std::string text = value;
        const LSTATUS status = RegSetValueEx(app, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                             static_cast<DWORD>(text.size() + 1));
        if (status != ERROR_SUCCESS) return status;
    }
    return ERROR_SUCCESS;
}

} // namespace

ServerSwitch FindSwitch(std::string_view commandLine) {
    static const struct {
        const char* word;
        ServerSwitch value;
    } kWords[] = {{"UNREGSERVER", ServerSwitch::UnregServer},
                  {"REGSERVER", ServerSwitch::RegServer},
                  {"SERVICE", ServerSwitch::Service}};
    // Every "-" or "/" is tried, because the program path may hold some. In "C:\a-b\k.exe
    // -Service" the first dash leaves "B\K.EXE -SERVICE", which matches nothing; the second leaves
    // "SERVICE", which does.
    for (std::size_t at = commandLine.find_first_of("-/"); at != std::string_view::npos;
         at = commandLine.find_first_of("-/", at + 1)) {
        const std::string rest = Upper(commandLine.substr(at + 1));
        for (const auto& w : kWords) {
            // The whole rest must match, so "UNREGSERVER" is never taken for "REGSERVER" and text
            // after the word spoils the match.
            if (rest == w.word) return w.value;
        }
    }
    return ServerSwitch::None;
}

com::LocalServerApp ServerApp() {
    // Builds one class's registration from its name: "POSInterface" gives "Kestrel.POSInterface.1"
    // and, without the version, "Kestrel.POSInterface".
    const auto script = [](const com::Guid& clsid, const std::string& name, bool programmable) {
        com::ClassRegistration r;
        r.clsid = clsid;
        r.description = name + " Class";
        r.progId = "Kestrel." + name + ".1";
        r.versionIndependentProgId = "Kestrel." + name;
        r.programmable = programmable;
        r.typeLib = kLibId;
        return r;
    };
    return com::LocalServerApp{kAppId,
                               kServiceName,
                               "Kestrel.EXE",
                               kProgramPath,
                               {script(CLSID_POSInterface, "POSInterface", true),
                                script(CLSID_EFTInterface, "EFTInterface", false)}};
}

int RegisterServer(bool service) {
    // Comes first for both switches, so a change from service to local server leaves no service
    // behind. Its answer is not used, and registration goes on.
    RemoveService();
    try {
        com::RegisterLocalServerApp(ServerApp());
    } catch (const vb::VbError& e) {
        // This path answers an HRESULT, while the later ones answer plain registry error codes.
        return com::HResultFromError(e);
    }
    HKEY appIds = 0, app = 0;
    // The keys are opened, not created: RegisterLocalServerApp has just written them, and a
    // missing one ends the registration here.
    LSTATUS status = RegOpenKeyEx(HKEY_CLASSES_ROOT, "AppID", 0, KEY_WRITE, &appIds);
    if (status != ERROR_SUCCESS) return static_cast<int>(status);
    status = RegOpenKeyEx(appIds, com::ToString(kAppId).c_str(), 0, KEY_WRITE, &app);
    RegCloseKey(appIds);
    if (status != ERROR_SUCCESS) return static_cast<int>(status);
    // Dropped even when it is written again below, since ServerMain takes the mere presence of
    // this value as service mode. The result is ignored because the value may be absent.
    RegDeleteValue(app, "LocalService");
    if (service) {
        status = WriteServiceValues(app);
        // The service is installed only once COM's values are in place. A failure here shows its
        // box and does not change the answer.
        if (status == ERROR_SUCCESS) InstallService();
    }
    RegCloseKey(app);
    if (status != ERROR_SUCCESS) return static_cast<int>(status);
    return static_cast<int>(RegisterTypeLibrary());
}

int UnregisterServer() {
    RegDeleteTree(HKEY_CLASSES_ROOT, AppIdKeyPath().c_str());
    RegDeleteTree(HKEY_CLASSES_ROOT, "AppID\\Kestrel.EXE");
    RemoveService();
    com::UnregisterLocalServerApp(ServerApp());
    UnregisterTypeLibrary();
    return 0;
}

int ServerMain(std::string_view commandLine) {
    ServerLog& log = TheServerLog(); // takes today's date
    try {
        forms::AttachOperatorFromEnvironment(false);
    } catch (const std::exception& e) {
        // The server serves without an operator; only its boxes need one.
        std::cerr << "kestrel: " << e.what() << "\n";
    }
    {
        std::lock_guard lock(gModule.statusLock);
        // A fresh record has exit code 0, which is what a run without trouble returns.
        gModule.status = {};
        gModule.status.dwServiceType = service::SERVICE_WIN32_OWN_PROCESS;
        gModule.status.dwCurrentState = service::SERVICE_STOPPED;
        gModule.status.dwControlsAccepted = service::SERVICE_ACCEPT_STOP;
    }
    // Held in an optional so that the key can be closed by reset() near the end, before the log
    // closes.
    std::optional<RegistryKey> logKey(std::in_place, kLogKey);
    StartLog(*logKey);
    log.Enter("EFT-WinMain");
    log.Line("EFT-WinMain\tlog started");
    // Must exist before Run, because the POS factory marks the connection in it at each creation;
    // it is deleted only after the run is over.
    CreateConnectionState();

    int code = 0;
    bool stoppedLine = true;
    switch (FindSwitch(commandLine)) {
    case ServerSwitch::UnregServer:
        code = UnregisterServer();
        break;
    case ServerSwitch::RegServer:
        code = RegisterServer(false);
        break;
    case ServerSwitch::Service:
        code = RegisterServer(true);
        break;
    case ServerSwitch::None: {
        HKEY appIds = 0, app = 0;
        LSTATUS status = RegOpenKeyEx(HKEY_CLASSES_ROOT, "AppID", 0, KEY_READ, &appIds);
        if (status == ERROR_SUCCESS) {
            status = RegOpenKeyEx(appIds, com::ToString(kAppId).c_str(), 0, KEY_READ, &app);
            RegCloseKey(appIds);
        }
        if (status != ERROR_SUCCESS) {
            // Never registered: the process ends at once.
            code = static_cast<int>(status);
            stoppedLine = false;
            break;
        }
        // Only the presence of the value counts; neither its type nor its data is read. Any
        // failure of the query means local server.
        gModule.serviceMode = RegQueryValueEx(app, "LocalService", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(app);
        if (gModule.serviceMode) {
            char name[256];
            // The table takes a writable name, so the constant is copied into a local buffer,
            // which outlives the dispatcher call.
            std::snprintf(name, sizeof name, "%s", kServiceName);
            // The null pair marks the end of the table. The dispatcher call returns only after the
            // service has stopped, or at once with failure.
            const service::SERVICE_TABLE_ENTRY table[] = {{name, ServiceMain}, {nullptr, nullptr}};
            // A process the service manager did not start runs as a local server.
            if (!service::StartServiceCtrlDispatcher(table)) {
                // Cleared before Run, which hands the mode to the COM layer and uses it to pick
                // the output for its messages.
                gModule.serviceMode = false;
                Run();
            }
        } else {
            Run();
        }
        code = static_cast<int>(gModule.status.dwWin32ExitCode);
        break;
    }
    }
    if (stoppedLine) log.Line("EFT-WinMain\tlog stopped");
    DeleteConnectionState();
    // Pairs with the Enter at start-up on every path, and has to come before Close, which switches
    // logging off.
    log.Leave("EFT-WinMain");
    logKey.reset();
    log.Close();
    return code;
}

} // namespace vx::kestrel
