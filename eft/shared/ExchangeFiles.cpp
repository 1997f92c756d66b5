// ExchangeFiles.cpp - exchange files written owner-only (or to the sharing
// group), handed over by rename; the log mask of a record.
#include "eft/shared/ExchangeFiles.h"

#include "platform/files/WindowsPath.h"
#include "platform/files/FileMeta.h"
#include "platform/registry/Registry.h"
#include "platform/vb/VbError.h"

#include <cerrno>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vx::eft {

namespace {

// Turns exchange names into host paths and writes, reads, deletes and tests the files behind them,
// raising VB file errors from errno. The three writers meet in WriteLine, which opens through
// OpenForWrite, sends the bytes through WriteAll and closes the descriptor. WriteExchangeFile adds
// the order that durability rests on: flush the temporary, rename it, then flush the folder.
// Deleting and testing answer false where writing raises. The remaining functions are pure text
// work: masking a record for the log and formatting amounts and numbers. The one shared state is
// the step observer.
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

constexpr std::int32_t kPermissionDenied = 70;
constexpr std::int32_t kPathFileAccess = 75;
constexpr std::int32_t kPathNotFound = 76;

// The one translation of errno into the VB file errors of these files.
[[noreturn]] void RaiseFileError(int error, std::string_view name) {
    const std::string source(name);
    switch (error) {
    case ENOENT: vb::Raise(kPathNotFound, source, "Path not found");
    case ENOTDIR: vb::Raise(kPathNotFound, source, "Path not found");
    case EACCES:
    case EPERM: vb::Raise(kPermissionDenied, source, "Permission denied");
    // Takes whatever is not listed above, for example ELOOP when O_NOFOLLOW meets a symbolic link,
    // or EEXIST when O_EXCL finds the name already there.
    default: vb::Raise(kPathFileAccess, source, "Path/File access error");
    }
}

// The group id of `shareGroup` when the process may give files to it.
bool ShareGroupId(const std::string& shareGroup, gid_t& gid) {
    // Leaves `gid` untouched on a false answer. An unknown group, a failed lookup or an entry too
    // big for the buffer counts as no sharing, so the file stays owner-only instead of raising.
    if (shareGroup.empty()) return false;
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (getgrnam_r(shareGroup.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    // The effective group is tested by itself because POSIX leaves open whether getgroups lists
    // it.
    if (found->gr_gid == getegid()) {
        gid = found->gr_gid;
        return true;
    }
    // A size of 0 asks for the number of supplementary groups, which then sizes the vector for the
    // second call.
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgroups(count, groups.data()) < 0) return false;
    for (gid_t g : groups) {
        if (g == found->gr_gid) {
            gid = g;
            return true;
        }
    }
    return false;
}

std::filesystem::path HostPath(std::string_view name) {
    return files::MapPath(name).host;
}

// Opens `file` for writing with exactly the exchange permissions. A new file
// is created 0600 (the mask can only narrow that); its group and bits are
// then set on the open descriptor before a byte is written.
int OpenForWrite(const std::filesystem::path& file, int extraFlags, const std::string& shareGroup,
                 std::string_view name) {
    // A locked file is reported as EACCES, so the caller sees error 70. The test comes before the
    // open because O_TRUNC would already have emptied the file.
    if (files::TakeLockedOpen(file)) RaiseFileError(EACCES, name);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | extraFlags, 0600);
    if (fd < 0) RaiseFileError(errno, name);
    mode_t mode = 0600;
    gid_t gid = 0;
    // The owner argument -1 leaves the owner as it is. Group access is granted only after fchown
    // succeeds; in the opposite order the file's former group could briefly read the record. If
    // fchown fails, the mode stays 0600.
    if (ShareGroupId(shareGroup, gid) && ::fchown(fd, static_cast<uid_t>(-1), gid) == 0) mode = 0660;
    // fchmod ignores the process mask and also resets the bits of a file that existed before,
    // which the mode given to open does not do.
    if (::fchmod(fd, mode) != 0) {
        // errno is saved first because close may overwrite it.
        const int e = errno;
        ::close(fd);
        RaiseFileError(e, name);
    }
    return fd;
}

// Owns `fd` on failure: it closes the descriptor before raising, so a caller must not close it
// again. On success the descriptor stays open for the caller.
void WriteAll(int fd, std::string_view bytes, std::string_view name) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            RaiseFileError(e, name);
        }
        // write may accept fewer bytes than offered. If 100 of 250 bytes go out, the next turn
        // offers the remaining 150.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

DurableStepObserver gObserver = nullptr;

void Observe(DurableStep step, const std::filesystem::path& path) {
    if (gObserver) gObserver(step, path.string());
}

// Writes `line` and CR LF to `file`; with `flush` its bytes are on the disk
// before the file is closed.
void WriteLine(const std::filesystem::path& file, int extraFlags, std::string_view line, const std::string& shareGroup,
               std::string_view name, bool flush = false) {
    const int fd = OpenForWrite(file, extraFlags, shareGroup, name);
    // The line and its end are joined first so that they normally go out in one write; with
    // O_APPEND this keeps another writer from getting between them.
    std::string bytes(line);
    bytes += "\r\n";
    WriteAll(fd, bytes, name);
    Observe(DurableStep::FileWritten, file);
    if (flush) {
        if (::fsync(fd) != 0) {
            const int e = errno;
            ::close(fd);
            RaiseFileError(e, name);
        }
        Observe(DurableStep::FileFlushed, file);
    }
    // close can still report a delayed write error, so its result counts as part of the write.
    if (::close(fd) != 0) RaiseFileError(errno, name);
}

// Puts a rename or a removal in `file`'s folder on the disk: without it a
// power cut can leave the folder as it was, or the new name with no bytes.
void FlushFolderOf(const std::filesystem::path& file, std::string_view name) {
    // A bare file name has an empty parent path, which open would refuse; "." stands for the
    // current folder.
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) RaiseFileError(errno, name);
    const bool ok = ::fsync(fd) == 0;
    const int e = errno;
    ::close(fd);
    if (!ok) RaiseFileError(e, name);
    Observe(DurableStep::FolderFlushed, folder);
}

} // namespace

std::string ExchangeShareGroup() {
    registry::HKEY key = 0;
    if (registry::RegOpenKeyEx(registry::HKEY_LOCAL_MACHINE, kAddInKey, 0, registry::KEY_READ, &key) != 0) return {};
    registry::DWORD type = 0;
    registry::DWORD size = 0;
    std::string out;
    // The first query passes no buffer and only obtains the size in bytes; the second fills the
    // string. A registry text may count its closing NUL in that size, so trailing NULs are
    // stripped afterwards, or the group lookup and the empty test would see a different text.
    if (registry::RegQueryValueEx(key, kExchangeShareGroupValue, nullptr, &type, nullptr, &size) == 0 && size > 0) {
        out.resize(size);
        if (registry::RegQueryValueEx(key, kExchangeShareGroupValue, nullptr, &type,
                                      reinterpret_cast<registry::BYTE*>(out.data()), &size) != 0) {
            out.clear();
        }
        while (!out.empty() && out.back() == '\0') out.pop_back();
    }
    registry::RegCloseKey(key);
    return out;
}

// Answers from group membership alone and touches no file. OpenForWrite can still end at 0600 when
// fchown is refused.
unsigned ExchangeFileMode(const std::string& shareGroup) {
    gid_t gid = 0;
    return ShareGroupId(shareGroup, gid) ? 0660u : 0600u;
}

void WriteExchangeFile(std::string_view tempName, std::string_view watchedName, std::string_view record,
                       const std::string& shareGroup) {
    const std::filesystem::path temp = HostPath(tempName);
    const std::filesystem::path watched = HostPath(watchedName);
    // A temporary left by someone else may carry other permissions; start anew.
    ::unlink(temp.c_str());
    // O_EXCL makes the open fail if the name is still there after the unlink or has come back
    // since, so the record never goes into a file that someone else created.
    WriteLine(temp, O_TRUNC | O_EXCL, record, shareGroup, tempName, true);
    // Tested before the rename because rename replaces the target even while other processes hold
    // it open.
    if (files::TakeLockedOpen(watched)) {
        ::unlink(temp.c_str());
        RaiseFileError(EACCES, watchedName);
    }
    if (::rename(temp.c_str(), watched.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        RaiseFileError(e, watchedName);
    }
    Observe(DurableStep::Renamed, watched);
    // A failure here raises after the rename, so the caller gets an error although the record
    // already stands under the watched name.
    FlushFolderOf(watched, watchedName);
}

void SetDurableStepObserver(DurableStepObserver observer) { gObserver = observer; }

void WriteExchangeFileDirect(std::string_view name, std::string_view record, const std::string& shareGroup) {
    WriteLine(HostPath(name), O_TRUNC, record, shareGroup, name);
}

void AppendExchangeLine(std::string_view name, std::string_view line, const std::string& shareGroup) {
    WriteLine(HostPath(name), O_APPEND, line, shareGroup, name);
}

// An existing but empty file answers true with an empty `line`, which differs from the false of a
// missing one. `line` is assigned last, so a raised error leaves it unchanged too.
bool ReadExchangeLine(std::string_view name, std::string& line) {
    const std::filesystem::path file = HostPath(name);
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) {
        if (errno == ENOENT) return false;
        RaiseFileError(errno, name);
    }
    std::string text;
    int c = 0;
    while ((c = std::fgetc(in)) != EOF) {
        if (c == '\r' || c == '\n') break;
        text.push_back(static_cast<char>(c));
    }
    std::fclose(in);
    line = std::move(text);
    return true;
}

// A missing file also answers false, since unlink fails on it; false therefore does not mean that
// the file is still there.
bool DeleteExchangeFile(std::string_view name) {
    files::MappedPath mapped;
    if (files::ResolveWindowsPath(name, mapped) != files::PathStatus::Ok) return false;
    if (files::TakeLockedOpen(mapped.host)) return false;
    return ::unlink(mapped.host.c_str()) == 0;
}

bool DeleteExchangeFileFlushed(std::string_view name) {
    files::MappedPath mapped;
    if (files::ResolveWindowsPath(name, mapped) != files::PathStatus::Ok) return false;
    if (files::TakeLockedOpen(mapped.host)) return false;
    if (::unlink(mapped.host.c_str()) != 0) return false;
    Observe(DurableStep::Removed, mapped.host);
    try {
        FlushFolderOf(mapped.host, name);
    } catch (const vb::VbError&) {
        // The file is gone for every reader; only its durability is in doubt.
        return true;
    }
    return true;
}

bool HoldsUnreadReversal(std::string_view cnfName) {
    std::string line;
    try {
        if (!ReadExchangeLine(cnfName, line)) return false;
    } catch (const vb::VbError&) {
        return false;
    }
    // rfind with position 0 matches at the start only: "2,17" is a reversal, "12,17" is not.
    return line.rfind("2,", 0) == 0;
}

std::vector<std::string> ReadTextLines(const std::string& name) {
    files::MappedPath mapped;
    std::vector<std::string> lines;
    if (files::ResolveWindowsPath(name, mapped) != files::PathStatus::Ok) return lines;
    std::ifstream in(mapped.host, std::ios::binary);
    std::string line;
    // A file that could not be opened fails the first getline, so the list stays empty. A last
    // line without an end is still returned.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

bool ExchangeFileExists(std::string_view name) {
    files::MappedPath mapped;
    if (files::ResolveWindowsPath(name, mapped) != files::PathStatus::Ok) return false;
    struct stat st{};
    // stat follows symbolic links, so a link to a regular file counts as existing; a folder does
    // not.
    return ::stat(mapped.host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string MaskCardFields(const std::string& strText, int intPANField, int intExpiryField, int vFieldCount) {
    auto blank = [](const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; };
    if (blank(strText)) return {};
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = strText.find(',', start);
        // Empty fields are kept so that the indexes hold: "a,,b" gives three fields, the second
        // empty.
        fields.push_back(strText.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    const int upper = static_cast<int>(fields.size()) - 1;
    // `upper` is the last index, so at least 15 commas are needed: 16 fields pass, 15 give "".
    if (upper < 15) return {};
    if (intPANField >= 0 && intPANField <= upper && !blank(fields[intPANField])) {
        std::string& pan = fields[intPANField];
        // The original hid characters 4 to 14 only, which leaves five digits
        // of a 19-digit number; a longer field also hides all but its last four.
        const std::size_t len = pan.size();
        // With 16 digits `last` is 14, so indexes 3 to 13 are hidden and two digits remain at the
        // end. With 19 digits it is 15, and four remain.
        const std::size_t last = len > 18 ? len - 4 : std::min<std::size_t>(len, 14);
        for (std::size_t i = 3; i < last; ++i) pan[i] = 'X';
    }
    if (intExpiryField >= 0 && intExpiryField <= upper && !blank(fields[intExpiryField])) {
        std::string& expiry = fields[intExpiryField];
        // A short expiry is padded, so "12" becomes "XXXX" and its length is not shown; "122026"
        // becomes "XXXX26".
        for (std::size_t i = 0; i < 4; ++i) {
            if (i < expiry.size()) expiry[i] = 'X';
            else expiry.push_back('X');
        }
    }
    int n = vFieldCount;
    // `n` is an index, not a count: 15 keeps 16 fields. Masking came first, so the two field
    // positions refer to the whole text whatever is cut here.
    if (n == 0 || n > upper) n = upper;
    std::string collected;
    for (int i = 0; i <= n; ++i) {
        collected += fields[i];
        collected += ',';
    }
    // A negative `vFieldCount` keeps no field and leaves `collected` empty; returning here keeps
    // pop_back from running on an empty string.
    if (blank(collected)) return {};
    collected.pop_back();
    return collected;
}

std::string UKAmountText(vb::Currency amount, bool leadingZero) {
    // Currency holds ten-thousandths, so 1.2345 is raw 12345: (12345 + 50) / 100 gives 123 cents
    // and "1.23", while raw 12350 gives 124.
    std::int64_t raw = amount.Raw();
    if (raw < 0) raw = -raw;
    // Two decimals, halves away from zero.
    const std::int64_t cents = (raw + 50) / 100;
    const std::int64_t whole = cents / 100;
    const std::int64_t fraction = cents % 100;
    char buffer[48];
    // Tested after rounding: 0.995 is raw 9950, which becomes 100 cents and prints "1.00" whatever
    // `leadingZero` says.
    if (whole == 0 && !leadingZero) {
        std::snprintf(buffer, sizeof buffer, ".%02lld", static_cast<long long>(fraction));
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld.%02lld", static_cast<long long>(whole),
                      static_cast<long long>(fraction));
    }
    return buffer;
}

std::string PlainNumberText(double value) {
    char buffer[64];
    // Fifteen significant digits hide binary noise, so 0.1 + 0.2 gives "0.3". The decimal sign
    // follows the C locale, hence the replacement of a comma below.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text(buffer);
    for (char& c : text) {
        if (c == ',') c = '.';
    }
    return text;
}

} // namespace vx::eft
