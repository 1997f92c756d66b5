// ProcessUtilities.cpp - command parameters, switches, directory listings
// and structures, socket error texts.
#include "utility/ProcessUtilities.h"

#include "utility/LookupAccessors.h"
#include "utility/Reports.h"

#include "platform/files/CRuntime.h"
#include "platform/files/WindowsPath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Applied twice in cmd_init: to the joined arguments, and again after separators have been
// inserted.
constexpr std::size_t kCommandLimit = 259;
constexpr std::size_t kMaxParameters = 24;
// Characters of a path that mapped_dir_check looks at; the rest is cut off before the path is
// split.
constexpr std::size_t kPathLimit = 99;
constexpr std::size_t kMaxLevels = 10;
// Separates parameters inside cmd_init's work text. A blank would not do, because an argument may
// contain blanks.
constexpr char kVerticalTab = '\v';

// A macro rather than a function, so that the file, function and line reported are those of the
// failing call.
#define PROCESS_REPORT(code, ...) ::event('5', __FILE__, __func__, __LINE__, (code), __VA_ARGS__)

// The process's command parameters.
struct Command {
    // Guards `parameters`, which cmd_init replaces as a whole and get_param reads.
    std::mutex mutex;
    std::vector<std::string> parameters;
};

Command& TheCommand() {
    // Built on first use, which C++ makes safe when several threads arrive together.
    static Command command;
    return command;
}

struct SocketError {
    int code;
    const char* text;
};

// GetSocErrText scans this from the top and hands out these texts themselves. The order does not
// matter to it, but a code entered twice would answer its first text.
constexpr SocketError kSocketErrors[] = {
    {0, "No Error"},
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Permission denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block."},
    {10036, "returned if any Windows Sockets API function is called while a blocking function is in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on nonsocket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Protocol not available."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "WSAENETDOWN The network subsystem has failed."},
    {10051, "Network is unreachable."},
    {10052, "Network dropped connection on reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send after socket shutdown."},
    {10059, "Too many references: cannot splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10091, "indicating that the network subsystem is unusable."},
    {10092, "indicating that the Windows Sockets DLL cannot support this application."},
    {10093, "WSANOTINITIALISED A successful WSAStartup must occur before using this FUNCTION."},
    {10101, "Disconnect."},
    {11001, "Host not found. This message indicates that the key (name, address, and so on) was not found."},
    {11002, "Nonauthoritative host not found. This error may suggest that the name service itself is not "
            "functioning."},
    {11003, "Nonrecoverable error. This error may suggest that the name service itself is not functioning."},
    {11004, "Valid name. This error indicates that the key (name, address, and so on) was not found."},
};

} // namespace

extern "C" {

// Joins the arguments with vertical tabs, starts a new parameter at each "/", and stores the
// pieces. The arguments prog and /a=1/b=2 become the parameters "prog", "/a=1" and "/b=2", so
// get_param(2) answers "2". Answers 0 and keeps the earlier parameters when there are no
// arguments, else 1.
int cmd_init(int argc, char** argv) {
    if (argc <= 0 || argv == nullptr) return 0;
    std::string work;
    for (int index = 0; index < argc; ++index) {
        if (index > 0) work += kVerticalTab;
        // A null argument still gets its separator, so it becomes an empty parameter and the later
        // ones keep their positions.
        if (argv[index] != nullptr) work += argv[index];
    }
    if (work.size() > kCommandLimit) work.resize(kCommandLimit);
    std::string text;
    for (const char c : work) {
        // Nothing is added when the slash already follows a separator, as that would put an empty
        // parameter in front of it.
        if (c == '/' && (text.empty() || text.back() != kVerticalTab)) text += kVerticalTab;
        text += c;
    }
    if (text.size() > kCommandLimit) text.resize(kCommandLimit);
    std::vector<std::string> parameters;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = text.find(kVerticalTab, start);
        // Parameters past the 24th are dropped without a report.
        if (parameters.size() == kMaxParameters) break;
        parameters.push_back(text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos) break;
        start = cut + 1;
    }
    Command& command = TheCommand();
    // The text is split before the lock is taken, so readers wait only for the move.
    std::lock_guard lock(command.mutex);
    command.parameters = std::move(parameters);
    return 1;
}

// Parameter 0 is answered whole; the others answer what follows their first "=". "/a=b=c" gives
// "b=c", "/a=" gives an empty text, and "/a" gives null, as does an index out of range. The
// pointer leads into the stored parameter and lasts only until the next successful cmd_init.
const char* get_param(int index) {
    Command& command = TheCommand();
    std::lock_guard lock(command.mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= command.parameters.size()) return nullptr;
    const std::string& parameter = command.parameters[static_cast<std::size_t>(index)];
    if (index == 0) return parameter.c_str();
    const std::size_t equals = parameter.find('=');
    return equals == std::string::npos ? nullptr : parameter.c_str() + equals + 1;
}

const char* do_switch(const char* tag, int number) {
    char key[32];
    // At least two digits: number 7 reads the key "switch_07" under the tag, and 123 reads
    // "switch_123". A missing switch gives the lookup's empty text, not null.
    std::snprintf(key, sizeof key, "switch_%02d", number);
    return lookup_tagged_get_string(tag, key);
}

APIRET dir_listing(const char* directory, const char* pattern, const char* output_file) {
    const std::string folder = directory == nullptr ? "" : directory;
    const std::string wanted = pattern == nullptr ? "" : pattern;
    const std::string search = wanted.find(folder) != std::string::npos ? wanted : folder + "/" + wanted;
    std::vector<vx::files::FoundEntry> found;
    vx::files::FindFiles(search, found);
    // Returns before the output file is opened, so with no match an existing file keeps its old
    // content.
    if (found.empty()) return 0;
    vx::files::CrtFile* out = vx::files::fopen(output_file == nullptr ? "" : output_file, "w");
    if (out == nullptr) {
        PROCESS_REPORT(65001, "error creating directory output file in %s", folder.c_str());
        return 65001;
    }
    for (const auto& entry : found) vx::files::fprintf(out, "%s\n", entry.name.c_str());
    vx::files::fclose(out);
    return 0;
}

// Option 1 creates every level of the path; option 0 tests that the last one exists. Answers 0 on
// success, -1 when the path is unusable or the working directory cannot be had, and 65001 for a
// failed create or test or an unknown option.
int mapped_dir_check(const char* path, int option) {
    const std::string given = path == nullptr ? "" : path;
    std::string copy = given.substr(0, kPathLimit);
    // One leading ".\" or "./" is dropped, so it does not count as a level; "./" alone is then
    // empty and refused below.
    if (copy.rfind(".\\", 0) == 0 || copy.rfind("./", 0) == 0) copy.erase(0, 2);
    if (copy.empty()) {
        PROCESS_REPORT(0, "invalid directory structure specified : '%s'", given.c_str());
        return -1;
    }
    if (copy == ".") {
        PROCESS_REPORT(0, "no directory structure to create : '%s'", given.c_str());
        return -1;
    }
    char cwd[260];
    if (vx::files::getcwd(cwd, sizeof cwd) == nullptr) {
        PROCESS_REPORT(0, "unable to retrieve working directory");
        return -1;
    }
    std::vector<std::string> levels;
    std::string level;
    // The added separator closes the last level, which would otherwise never be stored. Empty
    // names from doubled or trailing separators are skipped, and levels past the tenth are
    // ignored.
    for (const char c : copy + '\\') {
        if (c != '\\' && c != '/') {
            if (level.size() < kPathLimit) level += c;
            continue;
        }
        if (!level.empty() && levels.size() < kMaxLevels) levels.push_back(level);
        level.clear();
    }
    std::vector<std::string> paths;
    // Builds the growing prefixes, so that parents come before children: "a/b/c" gives "a", "a\b"
    // and "a\b\c".
    for (const auto& name : levels) paths.push_back(paths.empty() ? name : paths.back() + "\\" + name);
    if (paths.empty()) {
        PROCESS_REPORT(0, "invalid directory structure specified : '%s'", given.c_str());
        return -1;
    }

    if (option == 1) {
        for (const auto& made : paths) {
            // A level that already exists is fine. The first other failure ends the loop, and the
            // levels made before it stay.
            if (vx::files::mkdir(made) != 0 && errno != EEXIST) {
                PROCESS_REPORT(-1, "unable to create directory %s in structure %s", made.c_str(), given.c_str());
                return 65001;
            }
        }
        return 0;
    }
    if (option == 0) {
        const std::string& last = paths.back();
        // Existence is tested by trying to create the directory: EEXIST means it is there. If the
        // creation succeeds it was missing, so the new directory is removed again and the path
        // reported as invalid.
        if (vx::files::mkdir(last) != 0) {
            if (errno == EEXIST) return 0;
            PROCESS_REPORT(65001, "unable to create directory %s in structure %s", last.c_str(), given.c_str());
            return 65001;
        }
        vx::files::rmdir(last);
        PROCESS_REPORT(65001, "invalid directory path %s", given.c_str());
        return 65001;
    }
    PROCESS_REPORT(65001, "unknown option [ %d ] in mapped_dir_check", option);
    return 65001;
}

// The answer is a constant text that callers must not free; a code outside the table gets "Unknown
// Error", never null.
const char* GetSocErrText(int code) {
    for (const auto& error : kSocketErrors) {
        if (error.code == code) return error.text;
    }
    return "Unknown Error";
}

int stime(const time_t*) { return 0; }

} // extern "C"
