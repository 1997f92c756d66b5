// DemoRoad.cpp - a demo road played by a test (see DemoRoad.h).
#include "host/testing/DemoRoad.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "host/HostDatabase.h"
#include "host/HostReceipt.h"
#include "host/HostRegistry.h"
#include "platform/files/SystemRoot.h"
#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::host::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kClock = "2026-12-15 09:30:00";

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs the road reader in `mode` on the road's folders.
kernel::testing::ProgramResult Reader(const std::string& mode, const std::string& name, const fs::path& folder) {
    return kernel::testing::RunProgram(
        {"/bin/bash", VX_SOURCE_DIR "/host/testing/demo-road", mode, name}, folder, {},
        {"VX_SOURCE_DIR=" VX_SOURCE_DIR, "VX_BIN_DIR=" VX_BIN_DIR, "VX_ROAD_ROOT=" + (folder / "root").string(),
         "VX_ROAD_WORK=" + (folder / "work").string(), std::string("VX_ROAD_CLOCK=") + kClock});
}

// The machine-wide lock of a fixed port, held while it lives. The port is
// the machine's, so its lock lies in the machine's own temporary folder,
// not in the one the tests were given: two test runs on one machine (each
// with a scratch folder of its own) take turns on it too.
class PortLock {
public:
    explicit PortLock(const std::string& port) {
        const fs::path file = fs::path("/tmp") / ("vx-demo-port-" + port + ".lock");
        // Read-only and readable by all: a lock another user's run made is
        // taken all the same.
        fd_ = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + file.string());
    }
    ~PortLock() { ::close(fd_); }
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

private:
    int fd_ = -1;
};

// Whether a socket of this machine listens on TCP port `port` (as the
// kernel lists them, so no connection is made to the peer).
bool Listening(const std::string& port) {
    const long number = std::strtol(port.c_str(), nullptr, 10);
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04lX", number);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the headings
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, hex) == 0) return true;
        }
    }
    return false;
}

// Waits until the peer on `port` listens (the till's first call may come
// at once), within a bound only a stuck machine misses.
void AwaitListening(const std::string& port, const fs::path& log) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Listening(port)) {
        if (std::chrono::steady_clock::now() > until) {
            throw std::runtime_error("the peer of port " + port + " does not listen: " + Slurp(log));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Runs the statements of the road's set-up on the store of `root`, as the
// till reaches it (its Data Source, catalogue and login).
void RunStoreStatements(const fs::path& root, const std::string& statements) {
    if (statements.empty()) return;
    files::SystemRoot::OpenExisting(root);
    struct Close {
        ~Close() { files::SystemRoot::Close(); }
    } close;
    const std::string key = std::string(DozezRoot) + "\\Server\\Database";
    HostConnectionSettings settings;
    settings.dataSource = ReadHostValue(key, "Data Source").value_or(settings.dataSource);
    settings.catalog = ReadHostValue(key, "Initial Catalog").value_or(settings.catalog);
    settings.user = ReadHostValue(key, "User ID").value_or(settings.user);
    vb::Ref<ado::Connection> db = OpenHostDatabase(settings);
    for (std::size_t at = 0; at < statements.size();) {
        const std::size_t end = statements.find('\0', at);
        db->Execute(statements.substr(at, end - at));
        at = end == std::string::npos ? statements.size() : end + 1;
    }
    db->Close();
}

// The till's provider windows tick every 100 ms instead of every second or
// two, each countdown of 600 ticks still giving its peer a minute, and the
// US windows write their request at once: the sale waits for its peers, not
// for the clock. The add-in key of the till's root, written after its seed.
void SetQuickTicks(const fs::path& root) {
    files::SystemRoot::OpenExisting(root);
    struct Close {
        ~Close() { files::SystemRoot::Close(); }
    } close;
    for (const char* tick : {"UK_WaitTimerValue", "Pellam_WebTimerValue", "US_WaitTimerValue", "AUS_WaitTimerValue",
                             "Corvane_SendTimerValue", "MPSB_SendTimerValue"}) {
        WriteHostValue(kAddInKey, tick, "100");
    }
    WriteHostValue(kAddInKey, "US_SendTimerValue", "10");
    WriteHostValue(kAddInKey, "DeviceTimeOut", "600");
}

} // namespace

// The road's running peers and the locks of their ports.
struct DemoRoad::Peers {
    std::vector<std::unique_ptr<PortLock>> locks;
    std::vector<std::unique_ptr<kernel::testing::ProgramProcess>> running;
};

DemoRoad::DemoRoad(std::string name, fs::path folder) : name_(std::move(name)), folder_(std::move(folder)) {
    fs::create_directories(folder_ / "work");
    const auto parts = Reader("parts", name_, folder_);
    if (parts.exitCode != 0) throw std::runtime_error("the road " + name_ + " cannot be read: " + parts.out + parts.err);
    const fs::path work = folder_ / "work";
    seedArgs_ = Lines(work / "seed.args");
    const std::vector<std::string> when = Lines(work / "peers");
    for (std::size_t i = 0; i < when.size(); ++i) {
        peerArgs_.push_back(Lines(work / ("peer" + std::to_string(i) + ".args")));
        early_.push_back(when[i] == "early");
    }
    setup_ = fs::exists(work / "setup");
}

DemoRoad::~DemoRoad() = default;

VxposRun DemoRoad::Play(const std::vector<std::string>& seedOptions) {
    const fs::path work = folder_ / "work";
    Peers peers;
    std::set<std::string> ports;
    for (const auto& args : peerArgs_) {
        for (std::size_t i = 0; i + 1 < args.size(); ++i) {
            if (args[i] == "--port") ports.insert(args[i + 1]);
        }
    }
    // Taken in one order by every road, so two roads never wait on each other.
    for (const std::string& port : ports) peers.locks.push_back(std::make_unique<PortLock>(port));
    // A peer's output goes to the file the road's set-up reads it from.
    const auto start = [&](std::size_t i) {
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" >\"$VX_PEER_LOG\" 2>&1",
                                      std::string(VX_BIN_DIR) + "/" + peerArgs_[i].front()};
        argv.insert(argv.end(), peerArgs_[i].begin() + 1, peerArgs_[i].end());
        const fs::path log = work / ("peer" + std::to_string(i) + ".log");
        peers.running.push_back(std::make_unique<kernel::testing::ProgramProcess>(
            argv, work, std::vector<std::string>{"VX_PEER_LOG=" + log.string()}));
        const auto& args = peerArgs_[i];
        for (std::size_t a = 0; a + 1 < args.size(); ++a) {
            if (args[a] == "--port") AwaitListening(args[a + 1], log);
        }
    };
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {VX_VXPOS, "--root", Root().string(), "--clock", kClock});
        kernel::testing::ProgramProcess till(args, work);
        VxposRun result;
        result.status = till.Wait(std::chrono::seconds(180));
        result.output = till.Output() + till.Errors();
        return result;
    };
    for (std::size_t i = 0; i < peerArgs_.size(); ++i) {
        if (early_[i]) start(i);
    }
    std::ofstream(work / "seed.txt", std::ios::binary).flush();
    std::vector<std::string> seed = seedArgs_;
    seed.insert(seed.end(), seedOptions.begin(), seedOptions.end());
    seed.insert(seed.end(), {"--script", (work / "seed.txt").string()});
    VxposRun seeded = run(seed);
    if (seeded.status != 0) return seeded;
    SetQuickTicks(Root());
    for (std::size_t i = 0; i < peerArgs_.size(); ++i) {
        if (!early_[i]) start(i);
    }
    if (setup_) {
        const auto setup = Reader("setup", name_, folder_);
        if (setup.exitCode != 0) return {-1, "the road's set-up failed: " + setup.out + setup.err};
        RunStoreStatements(Root(), Slurp(work / "store.sql"));
    }
    return run({"--script", (work / "sale.txt").string()});
}

} // namespace vx::host::testing
