// RootBus.cpp - one bus daemon per system root.
#include "platform/com/RootBus.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/files/SystemRoot.h"

namespace vx::com {

namespace fs = std::filesystem;

namespace {

// Holds an exclusive lock on a file of the bus folder for its scope.
class FolderLock {
public:
    explicit FolderLock(const fs::path& file) {
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) throw std::runtime_error("cannot open the lock file " + file.string() + ": " + std::strerror(errno));
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() { ::close(fd_); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

std::string ReadFirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

pid_t DaemonPid(const fs::path& folder) {
    const std::string text = ReadFirstLine(folder / "pid");
    if (text.empty()) return -1;
    try {
        return static_cast<pid_t>(std::stol(text));
    } catch (const std::exception&) {
        return -1;
    }
}

bool Alive(pid_t pid) {
    if (pid <= 0) return false;
    if (::kill(pid, 0) != 0) return errno == EPERM;
    // A daemon that ended but was not reaped yet is no bus.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    std::getline(stat, all);
    const auto close = all.rfind(')');
    return close == std::string::npos || all.size() < close + 3 || all[close + 2] != 'Z';
}

std::string UserName(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid)) return pw->pw_name;
    return std::to_string(uid);
}

// The configuration names the socket's path and the users as they are: a
// path with XML markup in it is refused rather than escaped.
std::string PlainXml(const std::string& text) {
    if (text.find_first_of("&<>\"'") != std::string::npos) {
        throw std::runtime_error("the bus cannot be configured for \"" + text + "\": it holds XML markup characters");
    }
    return text;
}

void WriteConfig(const fs::path& folder, const BusOptions& options) {
    std::ostringstream users;
    users << "    <allow user=\"" << PlainXml(UserName(::getuid())) << "\"/>\n";
    for (uid_t extra : options.extraUsers) users << "    <allow user=\"" << PlainXml(UserName(extra)) << "\"/>\n";
    std::ofstream out(folder / "bus.conf", std::ios::trunc);
    out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path="
        << PlainXml((folder / "socket").string())
        << "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <!-- No reply_timeout: the daemon's default never expires a pending call. -->\n"
           "  <policy context=\"default\">\n"
        << users.str()
        << "    <allow send_destination=\"*\" eavesdrop=\"false\"/>\n"
           "    <allow receive_sender=\"*\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
    if (!out) throw std::runtime_error("cannot write the bus configuration in " + folder.string());
}

// Stops the daemon `pid` once the bus folder it serves is gone (its root
// removed, or renamed whole): a daemon of a removed root would otherwise run
// on with no one able to reach it. A watcher of its own, detached from the
// caller (no child of it, none of its descriptors), looks once a second
// while the daemon runs; it holds the daemon by a process descriptor, so a
// number used again by another process after the daemon's end is never hit.
void WatchFolderOfDaemon(const fs::path& folder, pid_t pid) {
    struct stat made {};
    if (pid <= 0 || ::stat(folder.c_str(), &made) != 0) return;
    const int daemon = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
    if (daemon < 0) return; // no watcher: the bus still works and Stop still stops it
    const std::string path = folder.string(); // made before the fork
    const pid_t middle = ::fork();
    if (middle == 0) {
        // Only calls that are safe after a fork of a process with threads.
        if (daemon > 0) ::syscall(SYS_close_range, 0U, static_cast<unsigned>(daemon - 1), 0U);
        ::syscall(SYS_close_range, static_cast<unsigned>(daemon + 1), ~0U, 0U);
        ::setsid();
        if (::fork() != 0) ::_exit(0);
        for (;;) {
            pollfd ended{daemon, POLLIN, 0};
            const int ready = ::poll(&ended, 1, 1000);
            if (ready > 0 || (ready < 0 && errno != EINTR)) ::_exit(0); // it ended (or cannot be watched)
            struct stat now {};
            if (::stat(path.c_str(), &now) != 0 || now.st_dev != made.st_dev || now.st_ino != made.st_ino) {
                ::syscall(SYS_pidfd_send_signal, daemon, SIGTERM, nullptr, 0U);
                ::_exit(0);
            }
        }
    }
    ::close(daemon);
    if (middle < 0) return;
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

fs::path RootBus::Folder(const fs::path& root) {
    const fs::path folder = root / "bus";
    std::error_code ec;
    // Owner-only whatever the umask: the socket inside is the bus's door.
    // (A bus that admits another user opens the way to it when it starts.)
    if (fs::create_directories(folder, ec)) ::chmod(folder.c_str(), 0700);
    return folder;
}

bool RootBus::Running(const fs::path& root) {
    const fs::path folder = root / "bus";
    return Alive(DaemonPid(folder)) && fs::exists(folder / "socket");
}

std::string RootBus::Start(const fs::path& root, const BusOptions& options) {
    const fs::path folder = Folder(root);
    FolderLock lock(folder / "bus.lock");
    if (Alive(DaemonPid(folder)) && fs::exists(folder / "socket")) return ReadFirstLine(folder / "address");
    std::error_code ec;
    fs::remove(folder / "socket", ec);
    WriteConfig(folder, options);
    if (!options.extraUsers.empty()) {
        // The other user must reach the socket; it still needs the bus's leave.
        ::chmod(root.c_str(), 0711);
        ::chmod(folder.c_str(), 0711);
    }

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for the bus daemon");
    const std::string config = "--config-file=" + (folder / "bus.conf").string();
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot start the bus daemon");
    if (child == 0) {
        // The daemon keeps only its standard descriptors: it tells its
        // address and process id on standard output.
        ::dup2(pipeFds[1], 1);
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) ::dup2(devnull, 0);
        ::execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--fork", "--print-address=1", "--print-pid=1",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::istringstream lines(text);
    std::string address, pid;
    std::getline(lines, address);
    std::getline(lines, pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || address.empty() || pid.empty()) {
        throw std::runtime_error(WIFEXITED(status) && WEXITSTATUS(status) == 127
                                     ? "the bus daemon program dbus-daemon is not installed"
                                     : "the bus daemon of " + root.string() + " did not start");
    }
    std::ofstream(folder / "address", std::ios::trunc) << address << "\n";
    std::ofstream(folder / "pid", std::ios::trunc) << pid << "\n";
    WatchFolderOfDaemon(folder, DaemonPid(folder));
    return address;
}

void RootBus::Stop(const fs::path& root) {
    const fs::path folder = root / "bus";
    if (!fs::exists(folder)) return;
    FolderLock lock(folder / "bus.lock");
    const pid_t pid = DaemonPid(folder);
    if (Alive(pid)) {
        ::kill(pid, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Alive(pid) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (Alive(pid)) ::kill(pid, SIGKILL);
    }
    std::error_code ec;
    fs::remove(folder / "pid", ec);
    fs::remove(folder / "address", ec);
    fs::remove(folder / "socket", ec);
}

std::string RootBus::Address() { return Start(files::SystemRoot::Path()); }

} // namespace vx::com
