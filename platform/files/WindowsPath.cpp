// WindowsPath.cpp - mapping Windows paths into the root, the current
// directory, wildcard matching and listings.
#include "platform/files/WindowsPath.h"

#include "platform/vb/Windows1252.h"
#include "platform/files/SystemRoot.h"
#include "platform/vb/VbError.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <system_error>

#include <sys/stat.h>

namespace vx::files {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSidecarSuffix = ".vxmeta";

// The default value means the root folder of drive C, which is what a newly opened root resets to.
// Split stores components here with "." and ".." already resolved.
struct SplitPath {
    char drive = 'C';
    std::vector<std::string> components;
};

// The mutex guards both other fields. The generation records which opened root cwd belongs to, so
// a folder set in one root does not carry over to the next.
struct CwdState {
    std::mutex mutex;
    std::uint64_t generation = 0;
    SplitPath cwd;
};

CwdState& Cwd() {
    static CwdState state;
    return state;
}

// The current directory of the open root; a newly opened root starts at "C:\".
SplitPath CurrentSplit() {
    // The result is dropped; the call is there so that a root is open before its generation is
    // compared below.
    SystemRoot::Path();
    auto& state = Cwd();
    std::lock_guard lock(state.mutex);
    if (state.generation != SystemRoot::Generation()) {
        state.generation = SystemRoot::Generation();
        state.cwd = SplitPath{};
    }
    // The copy is made while the lock is held, so callers work on a snapshot without the mutex.
    return state.cwd;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    // The length is tested first because the subtraction would wrap around for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && vb::EqualNoCase1252(text.substr(text.size() - suffix.size()), suffix);
}

bool IsDeviceName(std::string_view component) {
    // An extension and the spaces before it do not count: "con.txt" and "aux .log" are devices,
    // "console" is not.
    std::string_view base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL"};
    for (auto device : kDevices) {
        if (vb::EqualNoCase1252(base, device)) return true;
    }
    // Exactly four characters ending in 1 to 9: "COM1" and "lpt9" match, "COM0" and "COM10" do
    // not.
    if (base.size() == 4 && base[3] >= '1' && base[3] <= '9' &&
        (vb::EqualNoCase1252(base.substr(0, 3), "COM") || vb::EqualNoCase1252(base.substr(0, 3), "LPT"))) {
        return true;
    }
    return false;
}

bool IsBadNameChar(unsigned char c) {
    // The parameter is unsigned so that 1252 letters above 0x7F cannot turn negative and pass for
    // control characters.
    return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
}

// Turns the text into a drive and components, resolving "." and ".." and
// relative forms against the current directory.
PathStatus Split(std::string_view path, SplitPath& out, bool allowWildcardsInLast = false) {
    if (path.empty()) return PathStatus::BadName;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return PathStatus::Refused;
    const SplitPath cwd = CurrentSplit();

    std::string_view rest = path;
    // A prefix such as "1:" is no drive; it takes the other branch, where its ":" makes the name
    // bad.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        out.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        rest = path.substr(2);
        const bool sameDrive = out.drive == cwd.drive;
        // "C:x" is relative to the current directory when it is on drive C,
        // else to the drive's root folder.
        if (rest.empty() || !IsSeparator(rest[0])) out.components = sameDrive ? cwd.components : std::vector<std::string>{};
    } else {
        out.drive = cwd.drive;
        if (!IsSeparator(rest[0])) out.components = cwd.components;
    }

    // out.components now holds the starting folder and the loop appends to it. A path that starts
    // with a separator leaves it as the caller passed it, so callers hand in a fresh SplitPath.
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        std::size_t end = pos;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        const std::string_view component = rest.substr(pos, end - pos);
        const bool last = end >= rest.size();
        pos = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            // "C:\a\..\..\x" pops "a" and then fails at the second "..". A relative path may climb
            // through the current folder: in "C:\POS", "..\x" becomes "C:\x".
            if (out.components.empty()) return PathStatus::Refused;
            out.components.pop_back();
            continue;
        }
        for (unsigned char c : component) {
            // Wildcards pass in the final component alone, so "C:\*\a.txt" is a bad name even for
            // FindFiles.
            if (allowWildcardsInLast && last && (c == '*' || c == '?')) continue;
            if (IsBadNameChar(c)) return PathStatus::BadName;
        }
        if (IsDeviceName(component)) return PathStatus::Refused;
        out.components.emplace_back(component);
    }
    if (!out.components.empty() && EndsWithNoCase(out.components.back(), kSidecarSuffix)) return PathStatus::Refused;
    return PathStatus::Ok;
}

bool ExistsOnHost(const fs::path& p) {
    struct stat st {};
    // lstat does not follow links, so a link whose target is missing still counts as an existing
    // name.
    return ::lstat(p.c_str(), &st) == 0;
}

// The name of an entry of `folder` equal to `name` without regard to case;
// the lowest such name when several are, for a stable answer.
bool FindNoCase(const fs::path& folder, const std::string& name, std::string& found) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    bool any = false;
    std::string lowest;
    for (const auto& entry : it) {
        const std::string hostName = entry.path().filename().string();
        if (IsSidecarName(hostName)) continue;
        const std::string candidate = vb::Windows1252FromUtf8(hostName);
        // Names are compared as 1252 text, but the host's own spelling is handed back because the
        // host path is built from it. If "Readme" and "README" both exist, "readme" finds
        // "README", in whatever order the host lists them.
        if (vb::EqualNoCase1252(candidate, name) && (!any || candidate < lowest)) {
            found = hostName;
            lowest = candidate;
            any = true;
        }
    }
    return any;
}

void Resolve(const SplitPath& split, MappedPath& out) {
    fs::path host = SystemRoot::Path() / (std::string("drive_") + static_cast<char>(std::tolower(split.drive)));
    std::string windows{split.drive, ':'};
    // This turns false at the first missing component and stays false, which ends the host
    // lookups. With just Windows present, "c:\windows\New\sub" gives "C:\Windows\New\sub". A
    // missing path is no error here; callers learn of it when they use the host path.
    bool existing = ExistsOnHost(host);
    for (const auto& component : split.components) {
        std::string hostName = vb::Utf8FromWindows1252(component);
        std::string windowsName = component;
        if (existing && !ExistsOnHost(host / hostName)) {
            std::string found;
            if (FindNoCase(host, component, found)) {
                hostName = found;
                windowsName = vb::Windows1252FromUtf8(found);
            } else {
                existing = false;
            }
        }
        host /= hostName;
        windows += '\\';
        windows += windowsName;
    }
    if (split.components.empty()) windows += '\\';
    out.host = host;
    out.windows = windows;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(vb::Upper1252(static_cast<unsigned char>(c)));
    return out;
}

bool Match(std::string_view p, std::string_view n) {
    // Greedy match with one back-tracking point per "*".
    std::size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
    // On a mismatch the last "*" takes one more character and matching resumes after it. For "*AB"
    // and "AAB", "A" matches, "B" fails against the second "A", the star then takes the first "A",
    // and "AB" matches the rest. Earlier stars need no second try.
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (starP != std::string_view::npos) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

} // namespace

bool IsSidecarName(std::string_view hostName) {
    return hostName.size() > kSidecarSuffix.size() && EndsWithNoCase(hostName, kSidecarSuffix);
}

PathStatus ResolveWindowsPath(std::string_view windowsPath, MappedPath& out) {
    SplitPath split;
    const PathStatus status = Split(windowsPath, split);
    if (status != PathStatus::Ok) return status;
    Resolve(split, out);
    return PathStatus::Ok;
}

MappedPath MapPath(std::string_view windowsPath) {
    MappedPath mapped;
    switch (ResolveWindowsPath(windowsPath, mapped)) {
    case PathStatus::Ok: return mapped;
    // These cases have no break and rely on Raise not returning; otherwise a refused path would
    // fall through to error 52.
    case PathStatus::Refused: vx::vb::Raise(75, "", "Path/File access error: " + std::string(windowsPath));
    case PathStatus::BadName: vx::vb::Raise(52);
    }
    vx::vb::Raise(52);
}

std::string CurrentDirectory() {
    const SplitPath cwd = CurrentSplit();
    MappedPath mapped;
    Resolve(cwd, mapped);
    return mapped.windows;
}

bool SetCurrentDirectory(std::string_view windowsPath) {
    SplitPath split;
    // Split goes through CurrentSplit, which brings the stored generation up to date. Without
    // that, the folder stored below would be reset at the next read.
    if (Split(windowsPath, split) != PathStatus::Ok) return false;
    MappedPath mapped;
    Resolve(split, mapped);
    std::error_code ec;
    if (!fs::is_directory(mapped.host, ec)) return false;
    // Keep the components as they exist, so the text reads back as Windows shows it.
    SplitPath stored;
    stored.drive = split.drive;
    // Dropping "C:" leaves "\POS\data", which the loop cuts into "POS" and "data". The empty piece
    // before the first separator is skipped, so "C:\" stores no components.
    std::string_view rest = std::string_view(mapped.windows).substr(2);
    std::size_t pos = 0;
    while (pos < rest.size()) {
        std::size_t end = rest.find('\\', pos);
        if (end == std::string_view::npos) end = rest.size();
        if (end > pos) stored.components.emplace_back(rest.substr(pos, end - pos));
        pos = end + 1;
    }
    // The lock is taken this late because Split locks the same non-recursive mutex; holding it
    // earlier would deadlock.
    auto& state = Cwd();
    std::lock_guard lock(state.mutex);
    state.cwd = std::move(stored);
    return true;
}

std::string WindowsPathOf(const fs::path& hostPath) {
    // This works on the text alone, so the host path need not exist. A path outside the root
    // starts with ".." and fails the drive folder test below.
    const fs::path relative = hostPath.lexically_normal().lexically_relative(SystemRoot::Path());
    auto it = relative.begin();
    if (relative.empty() || it == relative.end()) return {};
    const std::string first = it->string();
    if (first.size() != 7 || first.compare(0, 6, "drive_") != 0 || !std::isalpha(static_cast<unsigned char>(first[6]))) {
        return {};
    }
    std::string windows{static_cast<char>(std::toupper(static_cast<unsigned char>(first[6]))), ':'};
    bool any = false;
    for (++it; it != relative.end(); ++it) {
        const std::string part = it->string();
        if (part.empty() || part == ".") continue;
        windows += '\\';
        windows += vb::Windows1252FromUtf8(part);
        any = true;
    }
    if (!any) windows += '\\';
    return windows;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    const std::string p = Upper(pattern);
    const std::string n = Upper(name);
    if (Match(p, n)) return true;
    // "*.*" does not match "README" at first, as there is no dot; with ".*" cut off, the remaining
    // "*" does.
    if (p.size() >= 2 && p.compare(p.size() - 2, 2, ".*") == 0 && n.find('.') == std::string::npos) {
        return Match(std::string_view(p).substr(0, p.size() - 2), n);
    }
    return false;
}

PathStatus FindFiles(std::string_view windowsPattern, std::vector<FoundEntry>& out) {
    out.clear();
    SplitPath split;
    const PathStatus status = Split(windowsPattern, split, true);
    if (status != PathStatus::Ok) return status;
    // A pattern ending in a separator names no entry.
    if (split.components.empty() || IsSeparator(windowsPattern.back())) return PathStatus::Ok;
    // The pattern is copied before it is popped; what remains in split is the folder to list.
    const std::string pattern = split.components.back();
    split.components.pop_back();
    MappedPath folder;
    Resolve(split, folder);

    std::error_code ec;
    fs::directory_iterator it(folder.host, ec);
    if (ec) return PathStatus::Ok;
    for (const auto& entry : it) {
        const std::string hostName = entry.path().filename().string();
        if (IsSidecarName(hostName)) continue;
        const std::string name = vb::Windows1252FromUtf8(hostName);
        if (!WildcardMatch(pattern, name)) continue;
        FoundEntry found;
        found.name = name;
        found.folder = entry.is_directory(ec);
        if (!found.folder) found.size = entry.file_size(ec);
        out.push_back(std::move(found));
    }
    // Names equal but for case are ordered by their exact bytes, so the result does not depend on
    // the host's listing order.
    std::sort(out.begin(), out.end(), [](const FoundEntry& a, const FoundEntry& b) {
        const std::string ua = Upper(a.name), ub = Upper(b.name);
        return ua != ub ? ua < ub : a.name < b.name;
    });
    return PathStatus::Ok;
}

} // namespace vx::files
