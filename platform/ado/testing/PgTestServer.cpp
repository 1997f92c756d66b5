// PgTestServer.cpp - the tests' private PostgreSQL server (see
// PgTestServer.h).
#include "platform/ado/testing/PgTestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/files/testing/FreshRootTest.h"

namespace vx::ado::testing {

namespace fs = std::filesystem;

namespace {

constexpr int kPort = 5432;  // names the socket file of a server on the socket only
constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kAdmin = "vx_admin";

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("test server: " + what); }

// The user the server's programs run as: "nobody" when the tests run as root
// (the server refuses root), else the tests' own.
struct RunAs {
    bool drop = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

RunAs ServerUser() {
    RunAs as;
    if (::geteuid() != 0) return as;
    const passwd* pw = ::getpwnam("nobody");
    if (!pw) Fail("no user 'nobody' to run the server as");
    as.drop = true;
    as.uid = pw->pw_uid;
    as.gid = pw->pw_gid;
    return as;
}

void Own(const fs::path& path, const RunAs& as) {
    if (!as.drop) return;
    if (::chown(path.c_str(), as.uid, as.gid) != 0) Fail("cannot give " + path.string() + " to the server's user");
}

// Starts `argv` (as the server's user, with `asServer`), its output appended
// to `log`; with `tied`, the program is killed when this process ends.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& log, bool tied, bool asServer = true) {
    const RunAs as = asServer ? ServerUser() : RunAs{};
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0) Fail("cannot write " + log.string());
    const pid_t pid = ::fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        if (as.drop && (::setgroups(0, nullptr) != 0 || ::setgid(as.gid) != 0 || ::setuid(as.uid) != 0)) ::_exit(126);
        if (tied) ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Signals the starting program holds back are the server's to take.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out);
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

void Run(const std::vector<std::string>& argv, const fs::path& log, bool asServer = true) {
    const int status = Wait(Spawn(argv, log, true, asServer));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Fail(argv[0] + " failed: " + text.substr(text.size() > 2000 ? text.size() - 2000 : 0));
    }
}

// The folder of the server's programs, as pg_config reports it.
const std::string& BinDir() {
    static const std::string dir = [] {
        std::string out;
        if (FILE* p = ::popen("pg_config --bindir 2>/dev/null", "r")) {
            char buf[512];
            while (std::fgets(buf, sizeof buf, p)) out += buf;
            ::pclose(p);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        if (out.empty() || !fs::exists(fs::path(out) / "postgres")) Fail("no PostgreSQL server found by pg_config");
        return out;
    }();
    return dir;
}

std::string Conninfo(const fs::path& socket, int port, const std::string& database) {
    return "host=" + socket.string() + " port=" + std::to_string(port) + " user=" + kAdmin + " dbname=" + database +
           " connect_timeout=10";
}

// A port of the loopback address that nothing listens on now.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) Fail("no socket for a free port");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    ::inet_pton(AF_INET, kLoopback, &address.sin_addr);
    socklen_t size = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::close(fd);
    if (!bound) Fail("no free port on the loopback address");
    return ntohs(address.sin_port);
}

// Starts the server of `data` on a socket in `socket` (and, with
// `loopback`, on the loopback address) at `port`; waits until it takes
// connections.
pid_t Start(const fs::path& data, const fs::path& socket, const fs::path& log, int port = kPort,
            bool loopback = false) {
    const pid_t pid = Spawn({BinDir() + "/postgres", "-D", data.string(), "-k", socket.string(), "-p",
                             std::to_string(port), "-c",
                             std::string("listen_addresses=") + (loopback ? kLoopback : ""), "-c",
                             "unix_socket_permissions=0700", "-c", "fsync=off", "-c", "synchronous_commit=off", "-c",
                             "full_page_writes=off", "-c", "shared_buffers=8MB", "-c", "max_connections=40", "-c",
                             "autovacuum=off"},
                            log, true);
    const std::string info = Conninfo(socket, port, "postgres");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (PQping(info.c_str()) != PQPING_OK) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            std::ifstream in(log);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            Fail("the server ended at its start: " + text.substr(text.size() > 2000 ? text.size() - 2000 : 0));
        }
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            Wait(pid);
            Fail("the server did not start within a minute");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pid;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGINT);  // fast shutdown: a clean folder
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    Wait(pid);
}

void AdminRun(const fs::path& socket, int port, const std::string& database, const std::string& sql) {
    PGconn* conn = PQconnectdb(Conninfo(socket, port, database).c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(conn);
        PQfinish(conn);
        Fail("cannot connect as the administrator: " + msg);
    }
    PGresult* r = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    std::string msg = ok ? "" : PQerrorMessage(conn);
    PQclear(r);
    PQfinish(conn);
    if (!ok) Fail(sql + ": " + msg);
}

// A folder the server's user may pass through but not list.
fs::path PassableFolder(const char* prefix) {
    fs::path folder = files::testing::MakeTempFolder(prefix);
    ::chmod(folder.c_str(), 0711);
    return folder;
}

fs::path OwnedFolder(const fs::path& path) {
    fs::create_directories(path);
    ::chmod(path.c_str(), 0700);
    Own(path, ServerUser());
    return path;
}

// The cluster every test's data folder is copied from, made once: initdb,
// then the catalogue schema of the engine in template1, so every database
// made from it has the schema already.
fs::path Template() {
    std::string version;
    for (char c : BinDir()) version += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    const fs::path base = fs::temp_directory_path();
    const fs::path cluster = base / ("vx-pg-template-1-" + std::to_string(::geteuid()) + version);
    const fs::path lockFile = base / ("vx-pg-template-" + std::to_string(::geteuid()) + version + ".lock");
    const int lock = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) Fail("cannot lock " + lockFile.string());
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};
    if (fs::exists(cluster / "PG_VERSION") && fs::exists(cluster / "vx-ready")) return cluster;
    std::error_code ec;
    fs::remove_all(cluster, ec);
    const fs::path work = PassableFolder("vxpg-template-");
    struct Remove {
        fs::path p;
        ~Remove() {
            std::error_code e;
            fs::remove_all(p, e);
        }
    } remove{work};
    const fs::path data = OwnedFolder(work / "data");
    const fs::path socket = OwnedFolder(work / "run");
    const fs::path log = work / "log";
    Run({BinDir() + "/initdb", "-D", data.string(), "-U", kAdmin, "-A", "trust", "-E", "UTF8", "--locale=C.UTF-8",
         "--no-sync", "--no-instructions", "--wal-segsize=1"},
        log);
    const pid_t pid = Start(data, socket, log);
    try {
        PgSession session("template", {socket.string(), kPort}, "template1", kAdmin, "", 10);
    } catch (...) {
        Stop(pid);
        throw;
    }
    Stop(pid);
    std::ofstream(data / "vx-ready") << "ready\n";
    fs::create_directories(cluster.parent_path());
    // Moved whole into place: a test that finds the cluster finds it complete.
    fs::rename(data, cluster);
    return cluster;
}

} // namespace

bool PgTestsWanted() {
    const char* engine = std::getenv("VX_TEST_ENGINE");
    return engine && std::string(engine) == "pg";
}

PgTestServer::PgTestServer(const PgServerOptions& options) {
    const fs::path cluster = Template();
    if (options.folder.empty()) {
        folder_ = PassableFolder("vxpg-");
    } else {
        std::error_code ec;
        if (fs::exists(options.folder, ec) && !fs::is_empty(options.folder, ec))
            Fail(options.folder.string() + " is not empty");
        fs::create_directories(options.folder);
        ::chmod(options.folder.c_str(), 0711);
        folder_ = fs::absolute(options.folder);
    }
    const fs::path data = folder_ / "data";
    const fs::path socket = OwnedFolder(folder_ / "run");
    const fs::path log = LogFile();
    // A copy by root keeps the files the server's user's.
    Run({"/bin/cp", "-a", cluster.string(), data.string()}, log, false);
    {
        std::ofstream hba(data / "pg_hba.conf", std::ios::trunc);
        hba << "local all " << kAdmin << " trust\nlocal all all scram-sha-256\n";
        if (options.loopback) hba << "host all all " << kLoopback << "/32 scram-sha-256\n";
    }
    Own(data / "pg_hba.conf", ServerUser());
    loopback_ = options.loopback;
    if (!options.loopback) {
        port_ = kPort;
        pid_ = Start(data, socket, log);
        return;
    }
    // The port is free when picked; another program may take it before the
    // server does, and the server then ends at its start: another is picked.
    for (int attempt = 1;; ++attempt) {
        port_ = FreeLoopbackPort();
        try {
            pid_ = Start(data, socket, log, port_, true);
            return;
        } catch (const std::runtime_error&) {
            if (attempt == 5) throw;
        }
    }
}

PgTestServer::~PgTestServer() {
    // The folder goes with the server: an immediate stop, no checkpoint.
    if (pid_ > 0) {
        ::kill(pid_, SIGQUIT);
        Wait(pid_);
    }
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

PgAddress PgTestServer::Address() const { return {(folder_ / "run").string(), port_}; }

PgAddress PgTestServer::LoopbackAddress() const { return {kLoopback, port_}; }

fs::path PgTestServer::LogFile() const { return folder_ / "log"; }

void PgTestServer::Admin(const std::string& sql, const std::string& database) {
    AdminRun(folder_ / "run", port_, database, sql);
}

void PgTestServer::AddRole(const std::string& name, const std::string& password) {
    std::string quoted = "'";
    for (char c : password) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    Admin("CREATE ROLE \"" + name + "\" LOGIN PASSWORD " + quoted + "'");
}

void PgTestServer::AddDatabase(const std::string& name, const std::string& owner) {
    Admin("CREATE DATABASE \"" + name + "\" OWNER \"" + owner + "\" STRATEGY FILE_COPY");
}

void PgTestServer::Kill() {
    if (pid_ <= 0) return;
    // The server commits without waiting for its log (synchronous_commit
    // off, for speed), and its log writer writes what was committed only
    // every 200 ms: a checkpoint writes the log and the pages of every
    // commit before it, so what was committed survives as on a server that
    // waits. (A commit that waits is no such barrier: one that wrote no log
    // of its own, as a transaction that only takes an id, is not waited for
    // either.)
    try {
        Admin("CHECKPOINT");
    } catch (const std::runtime_error&) {
        // a server that no longer answers has nothing more to write
    }
    // Held first, so that it starts no process while its own are killed;
    // then its processes (a backend in the middle of a statement, the
    // writers) and itself.
    ::kill(pid_, SIGSTOP);
    std::vector<pid_t> children;
    {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
        for (pid_t child; in >> child;) children.push_back(child);
    }
    for (pid_t child : children) ::kill(child, SIGKILL);
    ::kill(pid_, SIGKILL);
    Wait(pid_);
    pid_ = -1;
    // Gone once the process has ended (a zombie no longer holds the data
    // folder's shared memory), within a bound only a stuck machine misses.
    const auto ended = [](pid_t child) {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string pid, name, state;
        return !(stat >> pid >> name >> state) || state == "Z" || state == "X";
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (pid_t child : children) {
        while (!ended(child)) {
            if (std::chrono::steady_clock::now() > until) Fail("a process of the killed server did not end");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

void PgTestServer::Restart() {
    if (pid_ > 0) return;
    pid_ = Start(folder_ / "data", folder_ / "run", LogFile(), port_, loopback_);
}

} // namespace vx::ado::testing
