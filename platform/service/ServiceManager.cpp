// ServiceManager.cpp - services kept in the registry, started by this
// stand-in, controlled over a socket of the root.
#include "platform/service/ServiceManager.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/LocalServerSetup.h"
#include "platform/files/SystemRoot.h"
#include "platform/kernel/Handles.h"
#include "platform/registry/Registry.h"

namespace vx::service {

// Keeps services as registry keys and connects a managing process to a service process through one
// Unix socket per service. StartService forks the program, records its process id and probes the
// socket until the dispatcher listens; ControlService then sends a control and reads back a status
// and a refusal code. In the service process, StartServiceCtrlDispatcher runs the main routine on
// a thread and passes controls to the registered handler, while SetServiceStatus writes the values
// QueryServiceStatus reads. Handles carry just a kind and a name; CloseServiceHandle frees the
// manager and service ones, while the status handle is static.
struct ServiceHandle {
    enum class Kind { Manager, Service, Status } kind;
    std::string name;
};

namespace {

namespace reg = vx::registry;

constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services\\";
// StartService sets this variable in the new process, and the dispatcher compares it with the name
// in its own table.
constexpr const char* kServiceEnv = "VX_SERVICE";

// The result is 0 so that a BOOL function can return the call directly; functions that return a
// handle call it and then return null.
BOOL Failure(DWORD error) {
    kernel::SetLastError(error);
    return 0;
}

std::string KeyOf(const std::string& name) { return kServicesKey + name; }

// A service name is one registry key and one file name of the root: no
// slash or backslash (which Windows refuses in service names too), no more
// than 256 characters.
bool ValidName(const char* name) {
    if (!name || !*name || std::strlen(name) > 256) return false;
    // "." and ".." are refused only as whole names; a name such as "a.b" passes.
    return std::strpbrk(name, "/\\") == nullptr && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

bool Exists(const std::string& name) {
    reg::HKEY key = 0;
    // Any failure to open the key counts as absent, whatever its cause.
    if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, KeyOf(name).c_str(), 0, reg::KEY_READ, &key) != reg::ERROR_SUCCESS)
        return false;
    reg::RegCloseKey(key);
    return true;
}

void SetValue(reg::HKEY key, const char* name, DWORD type, const void* data, std::size_t size) {
    reg::RegSetValueEx(key, name, 0, type, static_cast<const reg::BYTE*>(data), static_cast<reg::DWORD>(size));
}
void SetText(reg::HKEY key, const char* name, const std::string& text) {
    // The size counts the terminating zero, so "abc" is stored as 4 bytes.
    SetValue(key, name, reg::REG_SZ, text.c_str(), text.size() + 1);
}
void SetNumber(reg::HKEY key, const char* name, DWORD value) { SetValue(key, name, reg::REG_DWORD, &value, 4); }

// Writes `name`'s values with `write` on the open key; false when it is missing.
template <typename F>
bool WithKey(const std::string& name, F write) {
    reg::HKEY key = 0;
    if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, KeyOf(name).c_str(), 0, reg::KEY_ALL_ACCESS, &key) !=
        reg::ERROR_SUCCESS)
        return false;
    // The key is valid only during this call. Readers use the same path, copying what they need
    // into captured variables.
    write(key);
    reg::RegCloseKey(key);
    return true;
}

// A missing value or one of another type reads as 0 and cannot be told from a stored 0.
DWORD Number(reg::HKEY key, const char* name) {
    DWORD value = 0, size = 4, type = 0;
    if (reg::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<reg::BYTE*>(&value), &size) !=
            reg::ERROR_SUCCESS ||
        type != reg::REG_DWORD)
        return 0;
    return value;
}

std::string Text(reg::HKEY key, const char* name) {
    char data[1024] = {};
    // One byte is held back from the query, so the zeroed buffer still ends in a zero when the
    // stored text has none.
    DWORD size = sizeof data - 1, type = 0;
    if (reg::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<reg::BYTE*>(data), &size) !=
        reg::ERROR_SUCCESS)
        return {};
    return std::string(data);
}

// Pairs each registry value with its status field, so ReadStatus and SetServiceStatus walk the
// same list and cannot drift apart. "Type" is also written by CreateService, so a status report
// replaces the configured type.
const struct {
    const char* value;
    DWORD SERVICE_STATUS::*field;
} kStatusValues[] = {
    {"Type", &SERVICE_STATUS::dwServiceType},
    {"CurrentState", &SERVICE_STATUS::dwCurrentState},
    {"ControlsAccepted", &SERVICE_STATUS::dwControlsAccepted},
    {"Win32ExitCode", &SERVICE_STATUS::dwWin32ExitCode},
    {"ServiceSpecificExitCode", &SERVICE_STATUS::dwServiceSpecificExitCode},
    {"CheckPoint", &SERVICE_STATUS::dwCheckPoint},
    {"WaitHint", &SERVICE_STATUS::dwWaitHint},
};

bool ReadStatus(const std::string& name, SERVICE_STATUS* status) {
    // When the key is missing the callback does not run and `status` keeps what it held.
    return WithKey(name, [&](reg::HKEY key) {
        *status = {};
        for (const auto& v : kStatusValues) status->*v.field = Number(key, v.value);
        // 0 is no valid state; a key without a recorded state reads as a stopped service.
        if (status->dwCurrentState == 0) status->dwCurrentState = SERVICE_STOPPED;
    });
}

std::filesystem::path SocketPath(const std::string& name) {
    return files::SystemRoot::Path() / "services" / (name + ".ctl");
}

// Both bind and connect build their address here, so the two sides agree on it.
sockaddr_un AddressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    std::strncpy(address.sun_path, text.c_str(), sizeof(address.sun_path) - 1);
    return address;
}

// A connection to the running service's dispatcher; -1 when none listens.
int ConnectToService(const std::string& name) {
    const sockaddr_un address = AddressOf(SocketPath(name));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // This fails when the socket file is absent and also when a dead process left its file behind,
    // so a leftover file does not count as a running service.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Collects exactly `size` bytes, as a stream may deliver a 4-byte control as 1 and then 3. The
// limit applies to each wait, not to the whole read.
bool ReadFully(int fd, void* data, std::size_t size, int limitMs) {
    auto* bytes = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, limitMs) <= 0) return false;
        const ssize_t n = ::recv(fd, bytes + got, size - got, 0);
        // 0 means that the peer closed before sending everything, as a start probe does.
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Processes this process started as services, by service name.
std::mutex gProcessesLock;
// Guarded by gProcessesLock. StartService adds an entry, and whoever reaps the process,
// StartService or WaitForServiceProcess, removes it.
std::map<std::string, pid_t> gProcesses;

// The dispatcher of this process (a service process runs one).
std::mutex gDispatcherLock;
// gDispatcherLock guards this name and gHandler, which are used from both the dispatcher's thread
// and the service's main thread.
std::string gDispatchedName;
// Stays null until the service registers; until then Accepts refuses all controls.
LPHANDLER_FUNCTION gHandler = nullptr;

} // namespace

SC_HANDLE OpenSCManager(const char* machine, const char*, DWORD) {
    if (machine && *machine && std::strcmp(machine, ".") != 0) {
        Failure(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The database name and access mask have no effect here. The caller owns the handle and frees
    // it with CloseServiceHandle.
    return new ServiceHandle{ServiceHandle::Kind::Manager, {}};
}

SC_HANDLE CreateService(SC_HANDLE manager, const char* name, const char* displayName, DWORD, DWORD type,
                        DWORD startType, DWORD errorControl, const char* imagePath, const char* loadOrderGroup,
                        DWORD* tagId, const char* dependencies, const char* account, const char*) {
    if (!manager || manager->kind != ServiceHandle::Kind::Manager) {
        Failure(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!ValidName(name)) {
        Failure(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (!imagePath) {
        Failure(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // This comes before RegCreateKey, which also opens an existing key; without it the values
    // below would overwrite a service already installed.
    if (Exists(name)) {
        Failure(ERROR_SERVICE_EXISTS);
        return nullptr;
    }
    reg::HKEY key = 0;
    if (reg::RegCreateKey(reg::HKEY_LOCAL_MACHINE, KeyOf(name).c_str(), &key) != reg::ERROR_SUCCESS) {
        Failure(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    SetText(key, "DisplayName", displayName ? displayName : name);
    SetNumber(key, "Type", type);
    SetNumber(key, "Start", startType);
    SetNumber(key, "ErrorControl", errorControl);
    SetText(key, "ImagePath", imagePath);
    if (loadOrderGroup && *loadOrderGroup) SetText(key, "Group", loadOrderGroup);
    if (dependencies && *dependencies) {
        // Finds the first pair of zeros. For "A\0B\0\0" the loop stops at 3, and 3 + 2 stores all
        // 5 bytes with both terminators.
        std::size_t size = 0;
        while (dependencies[size] || dependencies[size + 1]) ++size;
        SetValue(key, "DependOnService", reg::REG_MULTI_SZ, dependencies, size + 2);
    }
    SetText(key, "ObjectName", account ? account : "LocalSystem");
    // A service that has never run can thus be queried at once.
    SetNumber(key, "CurrentState", SERVICE_STOPPED);
    reg::RegCloseKey(key);
    // Load order groups are not put to use, so no tag is handed out.
    if (tagId) *tagId = 0;
    return new ServiceHandle{ServiceHandle::Kind::Service, name};
}

SC_HANDLE OpenService(SC_HANDLE manager, const char* name, DWORD) {
    if (!manager || manager->kind != ServiceHandle::Kind::Manager) {
        Failure(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!ValidName(name)) {
        Failure(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (!Exists(name)) {
        Failure(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    return new ServiceHandle{ServiceHandle::Kind::Service, name};
}

BOOL DeleteService(SC_HANDLE service) {
    if (!service || service->kind != ServiceHandle::Kind::Service) return Failure(ERROR_INVALID_HANDLE);
    const std::string key = KeyOf(service->name);
    // Removes the key with all its values. The handle stays allocated and still has to be closed.
    if (reg::RegDeleteTree(reg::HKEY_LOCAL_MACHINE, key.c_str()) != reg::ERROR_SUCCESS)
        return Failure(ERROR_SERVICE_DOES_NOT_EXIST);
    return 1;
}

// Checks that the service is installed and idle, forks its program, and returns 1 once a
// connection to its dispatcher succeeds.
BOOL StartService(SC_HANDLE service, DWORD argc, const char** argv) {
    if (!service || service->kind != ServiceHandle::Kind::Service) return Failure(ERROR_INVALID_HANDLE);
    const std::string name = service->name;
    std::string imagePath;
    if (!WithKey(name, [&](reg::HKEY key) { imagePath = Text(key, "ImagePath"); }))
        return Failure(ERROR_SERVICE_DOES_NOT_EXIST);
    // A successful connection is the test for a running service; the recorded state is not
    // consulted, since a process that died may have left it at running.
    const int probe = ConnectToService(name);
    if (probe >= 0) {
        ::close(probe);
        return Failure(ERROR_SERVICE_ALREADY_RUNNING);
    }
    // Resolved before the registry is touched, so a missing program leaves the last status as it
    // was.
    const auto program = com::LocalServerProgram(imagePath);
    if (!program) return Failure(ERROR_FILE_NOT_FOUND);
    // Written before the fork so that it cannot overwrite a report from the new process. Clearing
    // the id keeps that of an earlier run from being taken for this one.
    WithKey(name, [](reg::HKEY key) {
        SetNumber(key, "CurrentState", SERVICE_START_PENDING);
        SetNumber(key, "ProcessId", 0);
    });
    // The program path becomes argv[0], and a null argument becomes an empty string. These go to
    // the process's command line; the service main routine receives just the service name.
    std::vector<std::string> args{program->string()};
    for (DWORD i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    const std::string root = files::SystemRoot::Path().string();
    // The process goes on only once its id is recorded: the dispatcher lets
    // in the recorded process alone, and the new program may reach it sooner
    // than this thread records the id.
    int recorded[2] = {-1, -1};
    // Close-on-exec keeps both ends of the pipe out of the service program.
    if (::pipe2(recorded, O_CLOEXEC) != 0) return Failure(ERROR_ACCESS_DENIED);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(recorded[0]);
        ::close(recorded[1]);
        return Failure(ERROR_ACCESS_DENIED);
    }
    if (pid == 0) {
        ::close(recorded[1]);
        char ignored;
        // Nothing is ever written to this pipe: the read returns 0 when the parent closes its
        // write end. The child has to close its own copy first, or it would wait for itself
        // forever.
        while (::read(recorded[0], &ignored, 1) < 0 && errno == EINTR) {
        }
        ::setsid();
        ::setenv("VX_ROOT", root.c_str(), 1);
        ::setenv(kServiceEnv, name.c_str(), 1);
        // execv takes a null-terminated array of pointers; these point into `args`, which stays
        // alive until the program is replaced.
        std::vector<char*> raw;
        for (auto& a : args) raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    {
        std::lock_guard lock(gProcessesLock);
        // A later start of the same service replaces the id of the earlier process.
        gProcesses[name] = pid;
    }
    ::close(recorded[0]);
    // Has to stand before the write end is closed, which is what releases the child.
    WithKey(name, [pid](reg::HKEY key) { SetNumber(key, "ProcessId", static_cast<DWORD>(pid)); });
    ::close(recorded[1]);
    // The start is done once the process has reached its dispatcher.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Tries a connection about every 10 ms for up to 30 seconds.
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ConnectToService(name);
        if (fd >= 0) {
            ::close(fd);
            return 1;
        }
        int status = 0;
        // The process ended before it listened, for instance with 127 when execv failed. It is
        // reaped here and the state set back from start pending, so the failure shows without
        // waiting for the deadline.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            std::lock_guard lock(gProcessesLock);
            gProcesses.erase(name);
            WithKey(name, [](reg::HKEY key) { SetNumber(key, "CurrentState", SERVICE_STOPPED); });
            return Failure(ERROR_SERVICE_REQUEST_TIMEOUT);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // At the deadline the process is not stopped and stays in gProcesses, where
    // WaitForServiceProcess can still find it.
    return Failure(ERROR_SERVICE_REQUEST_TIMEOUT);
}

BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) {
    if (!service || service->kind != ServiceHandle::Kind::Service) return Failure(ERROR_INVALID_HANDLE);
    const int fd = ConnectToService(service->name);
    if (fd < 0) return Failure(ERROR_SERVICE_NOT_ACTIVE);
    SERVICE_STATUS answer;
    DWORD refusal = 0;
    // The exchange is a control out, then a status and a refusal code back, in that order and as
    // raw memory, so both ends need the same SERVICE_STATUS layout. MSG_NOSIGNAL turns a vanished
    // peer into a failed send instead of a SIGPIPE.
    const bool ok = ::send(fd, &control, sizeof control, MSG_NOSIGNAL) == sizeof control &&
                    ReadFully(fd, &answer, sizeof answer, 30000) && ReadFully(fd, &refusal, sizeof refusal, 30000);
    ::close(fd);
    if (!ok) return Failure(ERROR_SERVICE_REQUEST_TIMEOUT);
    // Filled in before the refusal is looked at, so a refused caller still learns the current
    // state.
    if (status) *status = answer;
    return refusal ? Failure(refusal) : 1;
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
    if (!service || service->kind != ServiceHandle::Kind::Service || !status) return Failure(ERROR_INVALID_HANDLE);
    // Answers from the registry without contacting the process, so it also works for a stopped
    // service.
    return ReadStatus(service->name, status) ? 1 : Failure(ERROR_SERVICE_DOES_NOT_EXIST);
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    // The status handle lives in static storage and must not reach the delete below.
    if (!handle || handle->kind == ServiceHandle::Kind::Status) return Failure(ERROR_INVALID_HANDLE);
    delete handle;
    return 1;
}

namespace {

// Decides from the last reported status. With dwControlsAccepted 1, a running service takes a stop
// but refuses a pause, since 1 & 2 is 0.
bool Accepts(bool hasHandler, const SERVICE_STATUS& status, DWORD control) {
    if (!hasHandler) return false;
    // Interrogation is allowed in any state, but it still needs a handler to call.
    if (control == SERVICE_CONTROL_INTERROGATE) return true;
    if (status.dwCurrentState == SERVICE_STOPPED || status.dwCurrentState == SERVICE_START_PENDING ||
        status.dwCurrentState == SERVICE_STOP_PENDING) {
        return false;
    }
    switch (control) {
        case SERVICE_CONTROL_STOP: return (status.dwControlsAccepted & SERVICE_ACCEPT_STOP) != 0;
        // Pause and continue share one acceptance bit.
        case SERVICE_CONTROL_PAUSE:
        case SERVICE_CONTROL_CONTINUE: return (status.dwControlsAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE) != 0;
        case SERVICE_CONTROL_SHUTDOWN: return (status.dwControlsAccepted & SERVICE_ACCEPT_SHUTDOWN) != 0;
        default: return true;  // a service's own controls
    }
}

} // namespace

BOOL StartServiceCtrlDispatcher(const SERVICE_TABLE_ENTRY* table) {
    // Just the first table entry is used; further ones are not looked at.
    if (!table || !table[0].lpServiceName || !table[0].lpServiceProc) return Failure(ERROR_INVALID_PARAMETER);
    const char* started = std::getenv(kServiceEnv);
    const std::string name = table[0].lpServiceName;
    if (!ValidName(name.c_str())) return Failure(ERROR_INVALID_NAME);
    // Stays 0 when the key is missing, and no process has that id, so the check below fails.
    DWORD recorded = 0;
    WithKey(name, [&](reg::HKEY key) { recorded = Number(key, "ProcessId"); });
    // Only the process the manager started for this service is let in.
    if (!started || name != started || recorded != static_cast<DWORD>(::getpid()))
        return Failure(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    const std::filesystem::path socketPath = SocketPath(name);
    std::error_code ignored;
    std::filesystem::create_directories(socketPath.parent_path(), ignored);
    ::chmod(socketPath.parent_path().c_str(), 0700);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A socket file left by an earlier run is removed next, because bind fails on a path that
    // exists.
    const sockaddr_un address = AddressOf(socketPath);
    ::unlink(socketPath.c_str());
    // This pipe tells the loop below that the main routine has returned.
    int ended[2] = {-1, -1};
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0 || ::pipe2(ended, O_CLOEXEC) != 0) {
        if (listener >= 0) ::close(listener);
        return Failure(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    }
    {
        // Set before the thread starts, because RegisterServiceCtrlHandler compares its name with
        // this one.
        std::lock_guard lock(gDispatcherLock);
        gDispatchedName = name;
    }
    // The lambda captures locals by reference, which holds because the join below comes before
    // this function returns.
    std::thread main([&] {
        std::string first = name;
        char* argv[] = {first.data(), nullptr};
        table[0].lpServiceProc(1, argv);
        // One byte makes the read end ready and wakes the poll, which has no time limit of its
        // own.
        const char done = 1;
        (void)!::write(ended[1], &done, 1);
    });
    for (;;) {
        pollfd watch[2] = {{listener, POLLIN, 0}, {ended[0], POLLIN, 0}};
        // An interrupted poll is simply repeated.
        if (::poll(watch, 2, -1) < 0) continue;
        // Checked ahead of the listener, so once the main routine has returned no further
        // connection is served.
        if (watch[1].revents) break;
        if (!(watch[0].revents & POLLIN)) continue;
        // Connections are served one at a time; while a handler runs, others wait in the listen
        // queue.
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        DWORD control = 0;
        // The manager's probe for a started dispatcher sends nothing.
        if (ReadFully(fd, &control, sizeof control, 30000)) {
            LPHANDLER_FUNCTION handler = nullptr;
            {
                // The handler is copied under the lock and called after its release, so a handler
                // that registers another one does not deadlock.
                std::lock_guard lock(gDispatcherLock);
                handler = gHandler;
            }
            SERVICE_STATUS status;
            ReadStatus(name, &status);
            // A control reaches the handler only once the service has one
            // and, but for an interrogation, runs and accepts that control;
            // any other is refused, as a service still starting or already
            // stopping refuses it.
            const DWORD refusal = Accepts(handler != nullptr, status, control) ? 0 : ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
            if (!refusal) {
                handler(control);
                // Read again so that the answer carries what the handler has just reported, such
                // as a stop pending.
                ReadStatus(name, &status);
            }
            ::send(fd, &status, sizeof status, MSG_NOSIGNAL);
            ::send(fd, &refusal, sizeof refusal, MSG_NOSIGNAL);
        }
        ::close(fd);
    }
    // The thread writes to ended[1], so the pipe may be closed only after the join. Removing the
    // socket then makes later controls fail as not active.
    main.join();
    ::close(listener);
    ::close(ended[0]);
    ::close(ended[1]);
    ::unlink(socketPath.c_str());
    return 1;
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandler(const char* name, LPHANDLER_FUNCTION handler) {
    std::lock_guard lock(gDispatcherLock);
    // The name is empty until the dispatcher has run, so a service that registers earlier is
    // refused.
    if (!name || !handler || gDispatchedName != name) {
        Failure(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    gHandler = handler;
    // One handle serves the whole process: registering again replaces the handler and returns the
    // same pointer.
    static ServiceHandle status{ServiceHandle::Kind::Status, {}};
    status.name = name;
    return &status;
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, const SERVICE_STATUS* status) {
    if (!handle || handle->kind != ServiceHandle::Kind::Status || !status) return Failure(ERROR_INVALID_HANDLE);
    const bool ok = WithKey(handle->name, [&](reg::HKEY key) {
        // Writes all the fields together, zeros included, so a report replaces the previous one
        // whole. "ProcessId" is not in the list and stays.
        for (const auto& v : kStatusValues) SetNumber(key, v.value, status->*v.field);
    });
    return ok ? 1 : Failure(ERROR_SERVICE_DOES_NOT_EXIST);
}

int WaitForServiceProcess(const char* name, int limitMs) {
    pid_t pid = 0;
    {
        std::lock_guard lock(gProcessesLock);
        auto it = gProcesses.find(name ? name : "");
        if (it == gProcesses.end()) return -1;
        // The id is copied out so that the lock is not held during the wait.
        pid = it->second;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        int status = 0;
        // WNOHANG keeps the time limit in force. A process can be reaped once, so the entry goes
        // with it and a second call answers -1.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            std::lock_guard lock(gProcessesLock);
            gProcesses.erase(name);
            // An exit code of 3 gives 3; a process ended by SIGKILL (9) gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // Tested after waitpid, so even a limit of 0 collects a process that has already ended.
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace vx::service
