// SystemRoot.cpp - opening, creating and closing the system root.
#include "platform/files/SystemRoot.h"

#include "platform/files/Versions.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace vx::files {

namespace fs = std::filesystem;

namespace {

// Keeps the process's one open system root in a single shared state and tells registered listeners
// when a root is created, opened or about to close. Open closes the old root, makes the folders,
// publishes the new path, then installs the deliverables and notifies; Path opens a root on
// demand, while OpenPath and Exists never do. The mutex guards the path and the listeners. It is
// recursive because Open calls Close, and because listeners run while it is held and may call back
// into SystemRoot. The open flag and the generation are atomics, read without it.
struct RootState {
    std::recursive_mutex mutex;
    std::optional<fs::path> path;
    // Readable without the mutex: listeners of other modules run under it, and
    // their own locks must never be taken before it elsewhere.
    std::atomic<bool> open{false};
    std::atomic<std::uint64_t> generation{0};
    int nextListener = 1;
    std::map<int, SystemRoot::Listener> listeners;
};

RootState& State() {
    static RootState state;
    return state;
}

void MakeOwnerOnlyFolder(const fs::path& folder) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
}

// The folders every fresh machine has; the installed deliverables follow
// once the root is open, since they are placed through the path mapping.
void CreateFreshMachine(const fs::path& root) {
    // Parents stand before their children, so each level is made and restricted on its own;
    // create_directories would give a parent it had to make itself the default permissions. The
    // empty name is the root.
    for (const char* sub : {"", "drive_c", "drive_c/Windows", "drive_c/Windows/Temp", "drive_c/Windows/System32",
                            "printers"}) {
        MakeOwnerOnlyFolder(root / sub);
    }
}

void Notify(RootState& state, RootEvent event, const fs::path& root) {
    // Copy first: a listener may add or remove listeners.
    std::vector<SystemRoot::Listener> listeners;
    for (auto& [id, listener] : state.listeners) listeners.push_back(listener);
    // Ids rise with registration and the map keeps them in order, so walking backwards lets a
    // later listener drop its state before the earlier ones it may build on.
    if (event == RootEvent::Closing) {
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) (*it)(event, root);
    } else {
        for (auto& listener : listeners) listener(event, root);
    }
}

} // namespace

NoSystemRoot::NoSystemRoot(const fs::path& path)
    : std::runtime_error("no system root at " + path.string() + " (make one with vxroot create " + path.string() + ")") {}

fs::path SystemRoot::Named(const std::string& given) {
    if (!given.empty()) return given;
    const char* env = std::getenv("VX_ROOT");
    // A VX_ROOT that is set but empty counts as not set.
    return env && *env ? fs::path(env) : fs::path("./vxroot");
}

bool SystemRoot::Exists(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return false;
    if (fs::is_regular_file(path / ".vxroot", ec)) return true;
    return fs::is_directory(path / "drive_c/Windows/System32", ec) &&
           fs::is_regular_file(path / "drive_c/Program Files/Zarezuzedu/Vx Tender/EFT.dll", ec);
}

void SystemRoot::OpenExisting(const fs::path& path) {
    if (!Exists(path)) throw NoSystemRoot(path);
    Open(path);
}

void SystemRoot::Open(const fs::path& path) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    Close();
    // Made absolute once, so a later change of the working directory does not move the root:
    // "./vxroot" opened in /srv/x stays /srv/x/vxroot.
    const fs::path root = fs::absolute(path).lexically_normal();
    // Must be asked before CreateFreshMachine, which makes drive_c itself; asked later, no root
    // would count as fresh and Created would never be sent.
    const bool fresh = !fs::exists(root / "drive_c");
    CreateFreshMachine(root);
    state.path = root;
    ++state.generation;
    state.open = true;
    InstallDeliverables();
    if (fresh) Notify(state, RootEvent::Created, root);
    Notify(state, RootEvent::Opened, root);
}

void SystemRoot::Close() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.path) return;
    const fs::path root = *state.path;
    // The path and the flag are cleared only after the listeners return, so a listener that calls
    // Path gets the closing root instead of opening another one.
    Notify(state, RootEvent::Closing, root);
    state.open = false;
    state.path.reset();
}

bool SystemRoot::IsOpen() {
    return State().open.load();
}

fs::path SystemRoot::Path() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.path) {
        Open(Named({}));
    }
    return *state.path;
}

std::optional<fs::path> SystemRoot::OpenPath() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.path;
}

std::uint64_t SystemRoot::Generation() {
    return State().generation.load();
}

int SystemRoot::AddListener(Listener listener) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    const int id = state.nextListener++;
    state.listeners.emplace(id, std::move(listener));
    return id;
}

void SystemRoot::RemoveListener(int id) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.listeners.erase(id);
}

} // namespace vx::files
