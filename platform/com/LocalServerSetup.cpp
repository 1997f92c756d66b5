// LocalServerSetup.cpp - AppID keys, registration switches and the program
// folders of local servers.
#include "platform/com/LocalServerSetup.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "platform/com/ClassesRoot.h"
#include "platform/com/ModuleLoader.h"
#include "platform/com/Registration.h"
#include "platform/files/SystemRoot.h"

// Writes and removes a local server's registry keys, answers its registration switches, and finds
// and runs the program behind a Windows path. RegisterLocalServer ties the two sides together: it
// resolves the path to a file through the program folders, then starts that file with the switch
// which ServeRegistrationSwitch handles in the child. The child's exit status carries the outcome
// back. The folders added at run time are the only state kept here, guarded by their own mutex.
extern char** environ;

namespace vx::com {

namespace fs = std::filesystem;

namespace {

struct ProgramFolders {
    std::mutex mutex;
    std::vector<fs::path> added;
};

ProgramFolders& Folders() {
    static ProgramFolders folders;
    return folders;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts keep bytes above 127 from reaching tolower as negative values, which is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The program's base name without its extension, when it is a plain name
// (the rule of module names, ModuleSharedObjectName).
std::optional<std::string> ProgramBaseName(std::string_view windowsPath) {
    // Only the verdict on the name is used here, not the shared object name it returns.
    auto so = ModuleSharedObjectName(windowsPath);
    if (!so) return std::nullopt;
    const auto slash = windowsPath.find_last_of("\\/");
    std::string base(slash == std::string_view::npos ? windowsPath : windowsPath.substr(slash + 1));
    // Cuts at the last dot, so "C:\Apps\My.Tool.exe" gives "My.Tool".
    if (const auto dot = base.find_last_of('.'); dot != std::string::npos) base.resize(dot);
    return base;
}

} // namespace

void RegisterLocalServerApp(const LocalServerApp& app) {
    const std::string appKey = "AppID\\" + ToString(app.appId);
    ClassesRoot::SetText(appKey, "", app.name);
    if (!app.programName.empty()) ClassesRoot::SetText("AppID\\" + app.programName, "AppID", ToString(app.appId));
    for (const auto& cls : app.classes) RegisterLocalServerClassKeys(cls, app.programPath, app.appId);
}

void UnregisterLocalServerApp(const LocalServerApp& app) {
    if (!app.programName.empty()) ClassesRoot::DeleteTree("AppID\\" + app.programName);
    for (const auto& cls : app.classes) UnregisterClassKeys(cls);
}

// The first matching argument decides: "-UnregServer /RegServer" unregisters. Other arguments are
// passed over, whether or not they look like switches.
RegistrationSwitch RegistrationSwitchOf(std::span<const std::string> args) {
    for (const auto& arg : args) {
        if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) continue;
        const std::string_view word = std::string_view(arg).substr(1);
        if (EqualNoCase(word, "RegServer")) return RegistrationSwitch::Register;
        if (EqualNoCase(word, "UnregServer")) return RegistrationSwitch::Unregister;
    }
    return RegistrationSwitch::None;
}

std::optional<int> ServeRegistrationSwitch(std::span<const std::string> args, const LocalServerApp& app) {
    const RegistrationSwitch which = RegistrationSwitchOf(args);
    if (which == RegistrationSwitch::None) return std::nullopt;
    try {
        if (which == RegistrationSwitch::Register) {
            RegisterLocalServerApp(app);
        } else {
            UnregisterLocalServerApp(app);
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << app.name << ": " << (which == RegistrationSwitch::Register ? "registration" : "unregistration")
                  << " failed: " << e.what() << "\n";
        return 1;
    }
}

// The order of the result is the search order: the open root's programs, the running program's
// folder, added folders, then the variable's. A folder that cannot be determined is left out
// rather than failing the list.
std::vector<fs::path> ProgramDirectories() {
    std::vector<fs::path> folders;
    if (files::SystemRoot::IsOpen()) folders.push_back(files::SystemRoot::Path() / "programs");
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) folders.push_back(self.parent_path());
    {
        std::lock_guard lock(Folders().mutex);
        folders.insert(folders.end(), Folders().added.begin(), Folders().added.end());
    }
    const auto listed = FoldersOfVariable("VX_PROGRAM_PATH");
    folders.insert(folders.end(), listed.begin(), listed.end());
    return folders;
}

void AddProgramDirectory(const fs::path& folder) {
    std::lock_guard lock(Folders().mutex);
    auto& added = Folders().added;
    if (std::find(added.begin(), added.end(), folder) == added.end()) added.push_back(folder);
}

std::optional<fs::path> LocalServerProgram(std::string_view windowsPath) {
    const auto base = ProgramBaseName(windowsPath);
    if (!base) return std::nullopt;
    std::string lower = *base;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& folder : ProgramDirectories()) {
        // Both spellings are tried in one folder before the next, so "kestrel" in an earlier
        // folder wins over "Kestrel" in a later one.
        for (const auto& name : {*base, lower}) {
            const fs::path candidate = folder / name;
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
    }
    return std::nullopt;
}

std::vector<std::string> ProgramEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // The inherited entry is dropped so that the one appended below is the only one. Comparing
        // 8 characters includes the "=", so a variable whose name merely begins with VX_ROOT is
        // kept.
        if (std::strncmp(*e, "VX_ROOT=", 8) != 0) env.emplace_back(*e);
    }
    env.push_back("VX_ROOT=" + files::SystemRoot::Path().string());
    return env;
}

HRESULT RegisterLocalServer(std::string_view windowsPath) {
    const auto program = LocalServerProgram(windowsPath);
    if (!program) return CO_E_APPNOTFOUND;
    // Everything the child needs is made before the fork.
    std::vector<std::string> env = ProgramEnvironment();
    std::vector<char*> envp;
    // These pointers lead into the strings of env, which must stay unchanged and alive until the
    // child has called execve.
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program->string();
    std::string regServer = "/RegServer";
    char* argv[] = {path.data(), regServer.data(), nullptr};
    // In a process with several threads the child gets only the calling one, and a lock held by
    // another, such as the allocator's, would never be released. The child therefore does nothing
    // but execve and _exit.
    const pid_t child = ::fork();
    if (child < 0) return E_FAIL;
    if (child == 0) {
        ::execve(path.c_str(), argv, envp.data());
        ::_exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait before the child ends, so it is repeated.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A program that could not be executed ends with 127, and one killed by a signal has not
    // exited normally; both give E_FAIL.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? S_OK : E_FAIL;
}

} // namespace vx::com
