// ServerModule.cpp - start-up, switches, registration and the run loop.
#include "kestrel/ServerModule.h"

#include <cstdlib>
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
#include "platform/registry/Registry.h"
#include "platform/vb/VbError.h"

namespace vx::kestrel {

namespace {

using namespace vx::registry;

constexpr const char* kLogKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Veltra\\Log";

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string AppIdKeyPath() { return "AppID\\" + com::ToString(kAppId); }
std::string TypeLibKeyPath() { return "TypeLib\\" + com::ToString(kLibId); }

// Writes the default value of HKCR `path` (and `name` = `value` under it).
LSTATUS SetText(const std::string& path, const char* name, const std::string& value) {
    HKEY key = 0;
    LSTATUS status = RegCreateKey(HKEY_CLASSES_ROOT, path.c_str(), &key);
    if (status != ERROR_SUCCESS) return status;
    status = RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return status;
}

// The type library: version 1.3, language 0x409, kept in the program itself.
LSTATUS RegisterTypeLibrary() {
    const std::string base = TypeLibKeyPath() + "\\1.3";
    const std::string path = kProgramPath;
    const std::string folder = path.substr(0, path.rfind('\\'));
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
    if (lifetime.Get() <= 0) return;
    ServerLog& log = TheServerLog();
    log.SetBase(directory.Get() + "\\EFT-");
    log.SetLifetime(lifetime.Get());
    log.SetEnabled(true);
}

// The messages of a local server go to standard output.
void LogEvent(const std::string& text) { std::cout << text << std::endl; }

// Serves both classes until the lock count ends the loop.
int Run() {
    com::UseLocalServers();
    DeclareKestrelInterfaces();
    if (!com::ClaimAppId(kAppId)) {
        std::cerr << "kestrel: another process already serves the application\n";
        return 1;
    }
    vb::ObjectRef posFactory(new CPOSInterfaceFactorySingleton);
    vb::ObjectRef eftFactory(new CEFTInterfaceFactory);
    std::uint32_t posCookie = 0, eftCookie = 0;
    // The remaining class is not registered after a failure; the loop runs.
    if (com::Succeeded(com::RegisterClassObject(CLSID_POSInterface, posFactory, true, &posCookie))) {
        com::RegisterClassObject(CLSID_EFTInterface, eftFactory, true, &eftCookie);
    }
    LogEvent("Service started");
    return com::RunServerLoop();
}

} // namespace

ServerSwitch FindSwitch(std::string_view commandLine) {
    static const struct {
        const char* word;
        ServerSwitch value;
    } kWords[] = {{"UNREGSERVER", ServerSwitch::UnregServer},
                  {"REGSERVER", ServerSwitch::RegServer},
                  {"SERVICE", ServerSwitch::Service}};
    for (std::size_t at = commandLine.find_first_of("-/"); at != std::string_view::npos;
         at = commandLine.find_first_of("-/", at + 1)) {
        const std::string rest = Upper(commandLine.substr(at + 1));
        for (const auto& w : kWords) {
            if (rest == w.word) return w.value;
        }
    }
    return ServerSwitch::None;
}

com::LocalServerApp ServerApp() {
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

int RegisterServer() {
    try {
        com::RegisterLocalServerApp(ServerApp());
    } catch (const vb::VbError& e) {
        return com::HResultFromError(e);
    }
    HKEY appIds = 0, app = 0;
    LSTATUS status = RegOpenKeyEx(HKEY_CLASSES_ROOT, "AppID", 0, KEY_WRITE, &appIds);
    if (status != ERROR_SUCCESS) return static_cast<int>(status);
    status = RegOpenKeyEx(appIds, com::ToString(kAppId).c_str(), 0, KEY_WRITE, &app);
    RegCloseKey(appIds);
    if (status != ERROR_SUCCESS) return static_cast<int>(status);
    RegDeleteValue(app, "LocalService");
    RegCloseKey(app);
    return static_cast<int>(RegisterTypeLibrary());
}

int UnregisterServer() {
    com::UnregisterLocalServerApp(ServerApp());
    RegDeleteTree(HKEY_CLASSES_ROOT, AppIdKeyPath().c_str());
    UnregisterTypeLibrary();
    return 0;
}

int ServerMain(std::string_view commandLine) {
    ServerLog& log = TheServerLog(); // takes today's date
    std::optional<RegistryKey> logKey(std::in_place, kLogKey);
    StartLog(*logKey);
    log.Enter("EFT-WinMain");
    log.Line("EFT-WinMain\tlog started");
    CreateConnectionState();

    int code = 0;
    bool stoppedLine = true;
    switch (FindSwitch(commandLine)) {
    case ServerSwitch::UnregServer:
        code = UnregisterServer();
        break;
    case ServerSwitch::RegServer:
        code = RegisterServer();
        break;
    case ServerSwitch::Service:
        std::cerr << "kestrel: running as a service is not available on this machine\n";
        code = 1;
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
        RegCloseKey(app);
        code = Run();
        break;
    }
    }
    if (stoppedLine) log.Line("EFT-WinMain\tlog stopped");
    DeleteConnectionState();
    log.Leave("EFT-WinMain");
    logKey.reset();
    log.Close();
    return code;
}

} // namespace vx::kestrel
