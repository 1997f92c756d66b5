// FileMeta.cpp - sidecars of files, and the test switches of locked files.
#include "platform/files/FileMeta.h"

#include "platform/vb/Windows1252.h"
#include "platform/files/FileApi.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/WindowsPath.h"

#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::files {

namespace fs = std::filesystem;

namespace {

// A carriage return is cut at the end because the sidecar is read in binary mode and its lines end
// in CR LF: "1\r" must become "1" for IsTrue.
std::string TrimBlanks(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r')) --e;
    return std::string(text.substr(b, e - b));
}

// Any other value, an empty one included, counts as false.
bool IsTrue(const std::string& value) {
    return value == "1" || vb::EqualNoCase1252(value, "true") || vb::EqualNoCase1252(value, "yes");
}

bool WriteWhole(const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    // write may take fewer bytes than offered, so the loop continues from what is done and retries
    // after a signal.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // A failed close counts as a failed write, since an error may be reported only then.
    return ::close(fd) == 0;
}

void SetWriteBits(const fs::path& file, bool readOnly) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    // The whole mode is replaced, so group and other permissions are dropped in either case.
    const mode_t mode = readOnly ? 0400 : 0600;
    ::chmod(file.c_str(), mode);
}

// Test switches armed on a file: its next open, or its next move.
enum class Armed { Open, Move };

// The counts are kept per kind and host path, guarded by the mutex. The generation records which
// opening of the root they belong to.
struct LockState {
    std::mutex mutex;
    std::uint64_t generation = 0;
    std::map<std::pair<Armed, fs::path>, int> armed;
};

LockState& Locks() {
    static LockState state;
    return state;
}

void Arm(Armed kind, const fs::path& file) {
    auto& state = Locks();
    std::lock_guard lock(state.mutex);
    // Switches left from another generation of the root are dropped before the new one is counted.
    if (state.generation != SystemRoot::Generation()) {
        state.armed.clear();
        state.generation = SystemRoot::Generation();
    }
    // A new entry starts at 0, so arming the same file twice gives 2 and fails its next two uses.
    ++state.armed[{kind, file}];
}

bool TakeArmed(Armed kind, const fs::path& file) {
    auto& state = Locks();
    std::lock_guard lock(state.mutex);
    if (state.generation != SystemRoot::Generation()) {
        state.armed.clear();
        state.generation = SystemRoot::Generation();
        // The counts were just cleared, so nothing can be armed for this file.
        return false;
    }
    auto it = state.armed.find({kind, file});
    if (it == state.armed.end()) return false;
    // The entry goes when its count reaches 0, so an entry in the map means at least one pending
    // failure.
    if (--it->second == 0) state.armed.erase(it);
    return true;
}

} // namespace

fs::path SidecarPath(const fs::path& file) {
    fs::path sidecar = file;
    // The suffix is appended to the full name instead of replacing the extension, so a.txt and
    // a.doc keep separate sidecars.
    sidecar += ".vxmeta";
    return sidecar;
}

FileMeta ReadFileMeta(const fs::path& file) {
    FileMeta meta;
    std::ifstream in(SidecarPath(file), std::ios::binary);
    if (!in) return meta;
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // Lines without "=", such as the [File] heading, are skipped. Unknown keys are ignored
        // too, and the last of several equal keys wins.
        if (eq == std::string::npos) continue;
        const std::string key = TrimBlanks(std::string_view(line).substr(0, eq));
        const std::string value = TrimBlanks(std::string_view(line).substr(eq + 1));
        if (vb::EqualNoCase1252(key, "FileVersion")) meta.fileVersion = value;
        else if (vb::EqualNoCase1252(key, "ProductVersion")) meta.productVersion = value;
        else if (vb::EqualNoCase1252(key, "ProductName")) meta.productName = value;
        else if (vb::EqualNoCase1252(key, "Hidden")) meta.hidden = IsTrue(value);
        else if (vb::EqualNoCase1252(key, "ReadOnly")) meta.readOnly = IsTrue(value);
    }
    return meta;
}

bool WriteFileMeta(const fs::path& file, const FileMeta& meta) {
    // The write bits are set before the sidecar is touched, so they follow the flag even when the
    // sidecar cannot be written.
    SetWriteBits(file, meta.readOnly);
    const fs::path sidecar = SidecarPath(file);
    if (meta.Empty()) {
        std::error_code ec;
        fs::remove(sidecar, ec);
        // Removing a sidecar that does not exist sets no error, so that case counts as success.
        return !ec;
    }
    std::ostringstream out;
    out << "[File]\r\n";
    if (!meta.fileVersion.empty()) out << "FileVersion=" << meta.fileVersion << "\r\n";
    if (!meta.productVersion.empty()) out << "ProductVersion=" << meta.productVersion << "\r\n";
    if (!meta.productName.empty()) out << "ProductName=" << meta.productName << "\r\n";
    // Once a sidecar is written, both flags are stated even when 0; version strings appear only
    // when set.
    out << "Hidden=" << (meta.hidden ? 1 : 0) << "\r\n";
    out << "ReadOnly=" << (meta.readOnly ? 1 : 0) << "\r\n";
    return WriteWhole(sidecar, out.str());
}

bool IsReadOnlyFile(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    // A cleared owner write bit decides at once; otherwise the sidecar's flag does. A file that
    // cannot be examined counts as writable.
    if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return true;
    return ReadFileMeta(file).readOnly;
}

int CopyFileWithMeta(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    // The copy is written under a temporary name and moved over the target,
    // so a failed copy never leaves a half-written target.
    fs::path temp = to;
    // The suffix keeps the temporary file in the target's folder, so the later rename stays within
    // one file system.
    temp += ".vxcopy";
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    char buffer[65536];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        ssize_t done = 0;
        // A short write advances done, and the rest of the block is offered again before more is
        // read.
        while (done < n) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            done += w;
        }
        // The break after a failed write leaves just the inner loop; this one ends the copy.
        if (error) break;
    }
    ::close(in);
    // The close runs in every case, but its error is recorded only when no earlier one exists, so
    // the first cause is reported.
    if (::close(out) != 0 && !error) error = errno;
    if (!error && ::rename(temp.c_str(), to.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(temp.c_str());
        return error;
    }
    // The target now has the mode of the temporary file. Writing the source's data sets its write
    // bits and, when that data is empty, removes the sidecar of the replaced file.
    const FileMeta meta = ReadFileMeta(from);
    WriteFileMeta(to, meta);
    return 0;
}

int RemoveFileWithMeta(const fs::path& file) {
    // The sidecar is removed after the file, so a failed deletion leaves the file's attributes in
    // place.
    if (::unlink(file.c_str()) != 0) return errno;
    ::unlink(SidecarPath(file).c_str());
    return 0;
}

int RenameFileWithMeta(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return errno;
    const fs::path sidecar = SidecarPath(from);
    // Most of the data lives in the file itself, so it moves first; the sidecar follows only if
    // there is one.
    if (::access(sidecar.c_str(), F_OK) == 0) ::rename(sidecar.c_str(), SidecarPath(to).c_str());
    return 0;
}

// The switch is stored under the mapped host path because TakeLockedOpen is asked with host paths.
void LockNextOpen(std::string_view windowsPath) { Arm(Armed::Open, MapPath(windowsPath).host); }

bool TakeLockedOpen(const fs::path& file) { return TakeArmed(Armed::Open, file); }

void LockNextMove(std::string_view windowsPath) { Arm(Armed::Move, MapPath(windowsPath).host); }

bool TakeLockedMove(const fs::path& file) { return TakeArmed(Armed::Move, file); }

} // namespace vx::files
