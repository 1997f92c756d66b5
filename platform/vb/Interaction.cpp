// Interaction.cpp - per-user settings, Shell and Environ.
#include "platform/vb/Interaction.h"

#include "platform/vb/SettingsStore.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <mutex>
#include <thread>

// Keeps per-application settings in the current settings store and answers requests to launch
// programs or open addresses. The settings calls join application and section into one key path
// and go straight to the store, so nothing is cached here. Launching uses one process-wide
// registry under one mutex: callables must be registered first, then Shell or ShellExecuteA looks
// one up, records the request whether or not it was found, releases the lock and runs it.
// SplitCommandLine turns a request's argument text into the argv of a host executable.
extern char** environ;

namespace vx::vb {

namespace {

// SectionKey("App", "Main") gives kVbSettingsKey followed by \App\Main. An empty section stops at
// the application's own key, which DeleteSetting uses to remove the application's settings.
std::string SectionKey(std::string_view app, std::string_view section) {
    std::string key(kVbSettingsKey);
    key += '\\';
    key += app;
    if (!section.empty()) {
        key += '\\';
        key += section;
    }
    return key;
}

// Runs before a path is built, because SectionKey would turn an empty section into the
// application's key and the value would land one level too high.
void CheckNames(std::string_view app, std::string_view section, std::string_view key) {
    if (app.empty() || section.empty() || key.empty()) Raise(5);
}

// --- Shell registry ---------------------------------------------------------------

struct Program {
    std::string name;  // upper-cased Windows path or bare file name
    ShellStandIn run;
};

// The mutex guards all other members. Program names and schemes are stored upper-cased, so lookups
// compare them with plain equality.
struct ShellState {
    std::mutex mutex;
    std::vector<Program> programs;
    std::vector<std::pair<std::string, ShellStandIn>> schemes;
    std::vector<ShellRequest> requests;
    // The first program Shell finds gets 1000, the next 1001; clearing programs or requests does
    // not reset the count.
    double nextTask = 1000;
};

// A function-local static is built on first use, so registering from another file's static
// initializer works in any initialization order.
ShellState& Shells() {
    static ShellState state;
    return state;
}

// Applied both when registering and when looking up, so "c:/tools/a.exe" and "C:\Tools\A.EXE" meet
// as the same text.
std::string Normalize(std::string_view path) {
    std::string p = UCase(path);
    for (char& c : p) {
        if (c == '/') c = '\\';
    }
    return p;
}

// The colon counts as a separator too, so the drive-relative "C:A.EXE" yields "A.EXE" just as
// "C:\DIR\A.EXE" does.
std::string FileNameOf(const std::string& normalized) {
    std::size_t slash = normalized.find_last_of("\\:");
    return slash == std::string::npos ? normalized : normalized.substr(slash + 1);
}

// The stand-in for a program path: by the full path, then by file name, also
// with ".EXE" added as Windows adds it.
ShellStandIn FindProgram(ShellState& s, std::string_view program) {
    std::string path = Normalize(program);
    std::vector<std::string> candidates = {path};
    // The dot is sought in the file name alone: "C:\V1.2\TOOL" still gets ".EXE" although its
    // folder contains a dot.
    if (FileNameOf(path).find('.') == std::string::npos) candidates.push_back(path + ".EXE");
    for (const auto& c : candidates) {
        for (const auto& p : s.programs) {
            if (p.name == c) return p.run;
        }
    }
    // Only entries registered without a folder take part here, so a program registered as
    // "C:\A\X.EXE" does not answer for "C:\B\X.EXE". Full-path matches have already won above.
    for (const auto& c : candidates) {
        std::string name = FileNameOf(c);
        for (const auto& p : s.programs) {
            if (p.name.find_first_of("\\:") == std::string::npos && p.name == name) return p.run;
        }
    }
    return nullptr;
}

std::string TrimBlanks(std::string_view text) {
    std::size_t first = text.find_first_not_of(" \t");
    // Text of blanks only must leave here, since substr would throw when given npos as its start.
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The program and arguments of a command line, or nothing when no part of it
// names a registered program.
bool ResolveCommandLine(ShellState& s, std::string_view commandLine, ShellRequest& request, ShellStandIn& run) {
    std::string line = TrimBlanks(commandLine);
    if (!line.empty() && line[0] == '"') {
        std::size_t close = line.find('"', 1);
        // The length is close - 1 because the text starts at 1: in "abc" with its quotes, close is
        // 4 and three characters are taken. Without a closing quote the rest of the line is the
        // program.
        std::string program = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        request.program = program;
        request.arguments = close == std::string::npos ? std::string() : TrimBlanks(line.substr(close + 1));
        run = FindProgram(s, program);
        return static_cast<bool>(run);
    }
    std::size_t blank = 0;
    for (;;) {
        // Each round extends the candidate to the next blank: C:\Program Files\a.exe /x tries
        // "C:\Program", then "C:\Program Files\a.exe", leaving "/x" as arguments. The last round
        // finds no blank and tries the whole line.
        blank = line.find(' ', blank + 1);
        std::string program = line.substr(0, blank);
        if (ShellStandIn found = FindProgram(s, program)) {
            request.program = program;
            request.arguments = blank == std::string::npos ? std::string() : TrimBlanks(line.substr(blank + 1));
            run = found;
            return true;
        }
        // Must end the loop here: npos + 1 wraps to 0 and the search would start over.
        if (blank == std::string::npos) break;
    }
    // Nothing matched, so the line is split at its first blank just to give the recorded request a
    // readable program and arguments.
    std::size_t first = line.find(' ');
    request.program = line.substr(0, first);
    request.arguments = first == std::string::npos ? std::string() : TrimBlanks(line.substr(first + 1));
    return false;
}

std::string SchemeOf(std::string_view address) {
    std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon < 2) return {};  // "C:\..." is a drive, not a scheme
    std::string scheme = UCase(address.substr(0, colon));
    for (char c : scheme) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return {};
    }
    return scheme;
}

} // namespace

std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                       std::string_view defaultValue) {
    CheckNames(app, section, key);
    auto value = CurrentSettingsStore().ReadText(SectionKey(app, section), key);
    return value ? *value : std::string(defaultValue);
}

void SaveSetting(std::string_view app, std::string_view section, std::string_view key, std::string_view value) {
    CheckNames(app, section, key);
    CurrentSettingsStore().WriteText(SectionKey(app, section), key, value);
}

void DeleteSetting(std::string_view app, std::string_view section, std::string_view key) {
    if (app.empty()) Raise(5);
    SettingsStore& store = CurrentSettingsStore();
    bool removed;
    // The section is tested before the key, so with an empty section the key is not looked at and
    // the application's key is deleted.
    if (section.empty()) removed = store.DeleteKey(SectionKey(app, {}));
    else if (key.empty()) removed = store.DeleteKey(SectionKey(app, section));
    else removed = store.DeleteValue(SectionKey(app, section), key);
    if (!removed) Raise(5);
}

Variant GetAllSettings(std::string_view app, std::string_view section) {
    if (app.empty() || section.empty()) Raise(5);
    SettingsStore& store = CurrentSettingsStore();
    std::string keyPath = SectionKey(app, section);
    std::vector<std::string> names = store.ValueNames(keyPath);
    // Leaves before the array is made, as zero names would give the rows an upper bound of -1.
    if (names.empty()) return Variant();
    VbArray table({{0, static_cast<std::int32_t>(names.size()) - 1}, {0, 1}}, VarKind::String);
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto row = static_cast<std::int32_t>(i);
        table.At(row, 0) = names[i];
        table.At(row, 1) = store.ReadText(keyPath, names[i]).value_or(std::string());
    }
    return Variant(std::move(table));
}

void RegisterShellProgram(std::string_view program, ShellStandIn run) {
    ShellState& s = Shells();
    std::lock_guard lock(s.mutex);
    std::string name = Normalize(program);
    // Registering a name again replaces its callable in place, so each name occurs once in the
    // list.
    for (auto& p : s.programs) {
        if (p.name == name) {
            p.run = std::move(run);
            return;
        }
    }
    s.programs.push_back({name, std::move(run)});
}

void RegisterShellExecutable(std::string_view program, std::string hostPath) {
    RegisterShellProgram(program, [hostPath](const ShellRequest& request) {
        std::vector<std::string> args = SplitCommandLine(request.arguments);
        // These pointers refer to the characters of first and args, so neither may change until
        // posix_spawn returns. The copy in first is needed because the captured hostPath is const
        // and argv wants char*.
        std::vector<char*> argv;
        std::string first = hostPath;
        argv.push_back(first.data());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, hostPath.c_str(), nullptr, nullptr, argv.data(), environ) != 0) Raise(53);
        // Not waited for by the caller; a reaper collects the exit status.
        std::thread([pid] {
            int status = 0;
            // Without this wait the exited child would remain a zombie. The pid is captured by
            // value because the detached thread outlives the call.
            waitpid(pid, &status, 0);
        }).detach();
    });
}

void RegisterUrlHandler(std::string_view scheme, ShellStandIn open) {
    ShellState& s = Shells();
    std::lock_guard lock(s.mutex);
    std::string name = UCase(scheme);
    for (auto& entry : s.schemes) {
        if (entry.first == name) {
            entry.second = std::move(open);
            return;
        }
    }
    s.schemes.emplace_back(name, std::move(open));
}

void ClearShellPrograms() {
    ShellState& s = Shells();
    std::lock_guard lock(s.mutex);
    // Recorded requests stay; ClearShellRequests empties those.
    s.programs.clear();
    s.schemes.clear();
}

std::vector<ShellRequest> ShellRequests() {
    ShellState& s = Shells();
    std::lock_guard lock(s.mutex);
    return s.requests;
}

void ClearShellRequests() {
    ShellState& s = Shells();
    std::lock_guard lock(s.mutex);
    s.requests.clear();
}

double Shell(std::string_view commandLine, int windowStyle) {
    if (TrimBlanks(commandLine).empty()) Raise(5);
    // Accepts 0 to 4 and 6, the values that have a vb* constant.
    if (windowStyle < 0 || windowStyle > 6 || windowStyle == 5) Raise(5);
    ShellState& s = Shells();
    ShellRequest request;
    request.commandLine = std::string(commandLine);
    request.windowStyle = windowStyle;
    ShellStandIn run;
    double task;
    {
        std::lock_guard lock(s.mutex);
        bool found = ResolveCommandLine(s, commandLine, request, run);
        request.started = found;
        // Recorded before the raise below, so a failed Shell also shows up in ShellRequests, with
        // started false.
        s.requests.push_back(request);
        if (!found) Raise(53);
        task = s.nextTask++;
    }
    // Runs on a copy of the callable with the mutex released, so it may call Shell or the Register
    // functions itself without deadlocking.
    run(request);
    return task;
}

std::intptr_t ShellExecuteA(void*, const char* operation, const char* file, const char* parameters, const char*,
                            int showCommand) {
    if (operation && *operation && UCase(operation) != "OPEN") return 31;
    if (!file || !*file) return 2;
    ShellState& s = Shells();
    ShellRequest request;
    request.commandLine = file;
    request.windowStyle = showCommand;
    request.arguments = parameters ? parameters : "";
    ShellStandIn run;
    std::string scheme = SchemeOf(file);
    {
        std::lock_guard lock(s.mutex);
        if (!scheme.empty()) {
            for (const auto& entry : s.schemes) {
                if (entry.first == scheme) run = entry.second;
            }
        } else {
            // The whole text is taken as the program, blanks included; unlike Shell, nothing is
            // split off it as arguments.
            request.program = file;
            run = FindProgram(s, file);
        }
        request.started = static_cast<bool>(run);
        s.requests.push_back(request);
    }
    if (!run) return scheme.empty() ? 2 : 31;
    run(request);
    return 42;
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> args;
    std::string current;
    bool inQuotes = false, any = false;
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == '\\') {
            std::size_t n = 0;
            while (i < line.size() && line[i] == '\\') {
                ++n;
                ++i;
            }
            // Only a run of backslashes that ends at a quote is halved. Two before a quote give
            // one backslash and leave the quote to toggle quoting in the next round; one before a
            // quote gives a literal quote. In C:\dir\a the backslashes stay as they are.
            if (i < line.size() && line[i] == '"') {
                current.append(n / 2, '\\');
                if (n % 2 == 1) {
                    current += '"';
                    ++i;
                }
            } else {
                current.append(n, '\\');
            }
            any = true;
            continue;
        }
        if (c == '"') {
            inQuotes = !inQuotes;
            any = true;
            ++i;
            continue;
        }
        if ((c == ' ' || c == '\t') && !inQuotes) {
            // The any flag, not the length of current, decides whether an argument exists: "" in
            // quotes yields an empty argument, while a run of blanks yields none.
            if (any) args.push_back(current);
            current.clear();
            any = false;
            ++i;
            continue;
        }
        current += c;
        any = true;
        ++i;
    }
    if (any) args.push_back(current);
    return args;
}

std::string Environ(std::string_view name) {
    // getenv needs a terminated string, which a string_view does not promise, hence the temporary
    // copy.
    const char* value = std::getenv(std::string(name).c_str());
    return value ? value : "";
}

} // namespace vx::vb
