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
#include <iterator>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/files/SystemRoot.h"
#include "platform/kernel/ProcessIdentity.h"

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

// What <root>/bus/pid records: the daemon's process id and its start time
// ("<pid> <start>"); a folder written before the start time was kept holds
// the id alone (start 0).
struct DaemonRecord {
    pid_t pid = -1;
    std::uint64_t start = 0;
};

DaemonRecord ReadDaemonRecord(const fs::path& folder) {
    std::istringstream line(ReadFirstLine(folder / "pid"));
    DaemonRecord record;
    long long pid = -1;
    if (!(line >> pid) || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return {};
    record.pid = static_cast<pid_t>(pid);
    unsigned long long start = 0;
    if (line >> start) record.start = start;
    return record;
}

// True when process `pid` runs the bus daemon program with the configuration
// of `folder` (its command line, as the daemon was started by Start).
bool RunsDaemonOf(pid_t pid, const fs::path& folder) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> argv;
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = std::min(all.find('\0', at), all.size());
        argv.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    if (argv.empty() || fs::path(argv[0]).filename() != "dbus-daemon") return false;
    const std::string prefix = "--config-file=";
    const fs::path ours = fs::absolute(folder / "bus.conf");
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (argv[i].rfind(prefix, 0) != 0) continue;
        const fs::path theirs = argv[i].substr(prefix.size());
        std::error_code ec;
        if (theirs == ours || fs::equivalent(theirs, ours, ec)) return true;
    }
    return false;
}

// The daemon `record` names, when it still runs and is the bus daemon of
// `folder`: a process id left by a daemon that ended without its clean-up
// (killed, a power cut) may by now be any other process's, which must never
// be taken for the bus nor signalled. Answers a process descriptor of it
// (signals through it reach that process only), or -1.
int OpenDaemonOf(const fs::path& folder, const DaemonRecord& record) {
    if (record.pid <= 0) return -1;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, record.pid, 0U));
    if (fd < 0) return -1;
    // Checked once the descriptor holds the process: what was checked is
    // what gets the signals.
    const std::uint64_t start = kernel::ProcessStartTime(record.pid);
    const bool same = record.start != 0 ? kernel::ProcessRunning(record.pid, record.start)
                                        : start != 0 && kernel::ProcessRunning(record.pid, start);
    if (same && RunsDaemonOf(record.pid, folder)) return fd;
    ::close(fd);
    return -1;
}

// True while the daemon recorded in `folder` runs (see OpenDaemonOf).
bool DaemonRuns(const fs::path& folder) {
    const int fd = OpenDaemonOf(folder, ReadDaemonRecord(folder));
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Ends the daemon of descriptor `daemon`: SIGTERM, then SIGKILL when it has
// not ended within 10 s. Closes `daemon`.
void EndDaemon(int daemon) {
    ::syscall(SYS_pidfd_send_signal, daemon, SIGTERM, nullptr, 0U);
    pollfd ended{daemon, POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        const int ready = ::poll(&ended, 1, static_cast<int>(left.count()));
        if (ready > 0 || (ready < 0 && errno != EINTR)) break;
    }
    if (::poll(&ended, 1, 0) <= 0) ::syscall(SYS_pidfd_send_signal, daemon, SIGKILL, nullptr, 0U);
    ::close(daemon);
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
    // Made only in a root that is there: a process whose root was removed
    // under it (a server's last releases as it ends) must not make the root
    // again with a daemon in it that nobody reaches.
    if (fs::create_directory(folder, ec)) ::chmod(folder.c_str(), 0700);
    return folder;
}

bool RootBus::Running(const fs::path& root) {
    const fs::path folder = root / "bus";
    return DaemonRuns(folder) && fs::exists(folder / "socket");
}

std::string RootBus::Start(const fs::path& root, const BusOptions& options) {
    const fs::path folder = Folder(root);
    if (!fs::is_directory(folder)) throw std::runtime_error("no bus for " + root.string() + ": the root is not there");
    FolderLock lock(folder / "bus.lock");
    const int running = OpenDaemonOf(folder, ReadDaemonRecord(folder));
    if (running >= 0) {
        if (fs::exists(folder / "socket")) {
            ::close(running);
            return ReadFirstLine(folder / "address");
        }
        EndDaemon(running); // its socket is gone: nobody can reach it
    }
    // What a daemon that ended without its clean-up left goes: its address
    // answers no more.
    std::error_code ec;
    fs::remove(folder / "pid", ec);
    fs::remove(folder / "address", ec);
    fs::remove(folder / "socket", ec);
    WriteConfig(folder, options);
    if (!options.extraUsers.empty()) {
        // The other user must reach the socket; it still needs the bus's leave.
        ::chmod(root.c_str(), 0711);
        ::chmod(folder.c_str(), 0711);
    }

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for the bus daemon");
    // An absolute path, so that the daemon's command line names its root's
    // configuration however the root was named.
    const std::string config = "--config-file=" + fs::absolute(folder / "bus.conf").string();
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
    DaemonRecord record;
    try {
        record.pid = static_cast<pid_t>(std::stol(pid));
    } catch (const std::exception&) {
        record.pid = -1;
    }
    record.start = kernel::ProcessStartTime(record.pid);
    if (record.pid <= 0 || record.start == 0) {
        throw std::runtime_error("the bus daemon of " + root.string() + " ended as it started");
    }
    std::ofstream(folder / "address", std::ios::trunc) << address << "\n";
    std::ofstream(folder / "pid", std::ios::trunc) << record.pid << " " << record.start << "\n";
    WatchFolderOfDaemon(folder, record.pid);
    return address;
}

void RootBus::Stop(const fs::path& root) {
    const fs::path folder = root / "bus";
    if (!fs::exists(folder)) return;
    FolderLock lock(folder / "bus.lock");
    // Only this root's own daemon is ended; a stale record is just removed.
    const int daemon = OpenDaemonOf(folder, ReadDaemonRecord(folder));
    if (daemon >= 0) EndDaemon(daemon);
    std::error_code ec;
    fs::remove(folder / "pid", ec);
    fs::remove(folder / "address", ec);
    fs::remove(folder / "socket", ec);
}

std::string RootBus::Address() { return Start(files::SystemRoot::Path()); }

} // namespace vx::com
