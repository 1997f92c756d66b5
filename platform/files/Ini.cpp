// Ini.cpp - reading and writing profile strings.
#include "platform/files/Ini.h"

#include "platform/vb/Windows1252.h"
#include "platform/files/FileMeta.h"
#include "platform/files/HostIo.h"
#include "platform/files/WindowsPath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::files {

namespace fs = std::filesystem;

namespace {

// Handles INI files as a vector of text lines, finding sections and entries by scanning that text
// at each lookup. IniPath turns the file name into a host path, ReadLines splits the file, and
// FindSection and EntryOf locate an entry, returning views or indexes into the lines that last
// only while those stay unchanged. Reads end in a copy to the caller's buffer. A write must hold a
// WriterTurn before it calls ReadLines, then edits the vector and passes it to WriteLines, which
// replaces the whole file.
std::string_view Trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    return text.substr(b, e - b);
}

std::optional<fs::path> IniPath(const char* fileName) {
    if (!fileName || !*fileName) return std::nullopt;
    std::string name(fileName);
    // "app.ini" becomes "C:\Windows\app.ini"; one slash, backslash or colon is enough to leave the
    // name as given.
    if (name.find_first_of("\\/:") == std::string::npos) name = "C:\\Windows\\" + name;
    MappedPath mapped;
    if (ResolveWindowsPath(name, mapped) != PathStatus::Ok) return std::nullopt;
    return mapped.host;
}

std::vector<std::string> ReadLines(const fs::path& file, bool& exists) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    // Opening a folder for reading can succeed on the host, so the stream's state alone does not
    // prove there is a file.
    exists = static_cast<bool>(in) && detail::IsRegularFile(file);
    if (!exists) return lines;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        // A last line without a line end still counts: "a=1\nb=2" gives two lines, and so does
        // "a=1\nb=2\n".
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    return lines;
}

// The section name of a header line "[name]", if it is one.
std::optional<std::string_view> SectionOf(std::string_view line) {
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    const auto close = t.find(']');
    // Text after the bracket is ignored, and a missing bracket is tolerated: "[Forms" gives
    // "Forms".
    return Trim(t.substr(1, (close == std::string_view::npos ? t.size() : close) - 1));
}

struct Entry {
    std::string_view key;
    std::string_view value;
};

std::optional<Entry> EntryOf(std::string_view line) {
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view value = Trim(t.substr(eq + 1));
    // The length test keeps a lone quote, which is both front and back, from being taken as a
    // pair. One pair goes at most, and blanks inside it stay.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return Entry{Trim(t.substr(0, eq)), value};
}

// Lines [begin, end) of the section's body; begin is the header's index.
struct SectionRange {
    std::size_t header;
    std::size_t end;
};

// The first section of that name wins; a later one with the same name is not searched. The range
// runs to the next header or the end of the file, so it takes in comments and blank lines.
std::optional<SectionRange> FindSection(const std::vector<std::string>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionOf(lines[i]);
        if (!name || !vb::EqualNoCase1252(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !SectionOf(lines[end])) ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::uint32_t CopyOut(std::string_view text, char* buffer, std::uint32_t size) {
    if (!buffer || size == 0) return 0;
    // Leaves room for the NUL: "abcdef" with a size of 4 gives "abc" and returns 3.
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<std::uint32_t>(n);
}

// A list of names, each ended by NUL, plus a final NUL.
std::uint32_t CopyList(const std::vector<std::string>& names, char* buffer, std::uint32_t size) {
    if (!buffer || size == 0) return 0;
    // Handled apart because size - 2 below would wrap around for a size of 1.
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    std::string all;
    for (const auto& name : names) {
        all += name;
        all += '\0';
    }
    // The names "A" and "BC" take 5 bytes with their NULs, so a size of 6 holds the list and
    // returns 5. With a size of 5, three bytes are copied, two NULs follow and 3 is returned.
    if (all.size() + 1 <= size) {
        std::memcpy(buffer, all.data(), all.size());
        buffer[all.size()] = '\0';
        return static_cast<std::uint32_t>(all.empty() ? 0 : all.size());
    }
    // Too small: Windows cuts the list and reports size - 2.
    std::memcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

// The writers' own files beside an INI file end like a sidecar, so listings
// and paths of the emulated system never see them.
constexpr std::string_view kHiddenSuffix = ".vxmeta";
constexpr const char* kLockSuffix = ".vxini-lock.vxmeta";
constexpr const char* kTempInfix = ".vxini-";

// Writers of one file, in this process or another, take turns: each holds
// the lock file beside it from reading the file to moving the new one in, so
// no change is written over by a writer that read the file before it.
class WriterTurn {
public:
    // The lock sits on a file of its own because WriteLines replaces the INI file by rename, and a
    // lock on the INI file would stay with the replaced one. Each turn opens the lock file anew,
    // so flock also makes threads of one process wait for each other.
    explicit WriterTurn(const fs::path& file) {
        fs::path lock = file;
        lock += kLockSuffix;
        fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~WriterTurn() {
        // Closing the descriptor releases the lock. The lock file stays, since removing it would
        // let a new writer lock a fresh file while another still waits on the old one.
        if (fd_ >= 0) ::close(fd_);
    }
    WriterTurn(const WriterTurn&) = delete;
    WriterTurn& operator=(const WriterTurn&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool WriteLines(const fs::path& file, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    // Written beside the file, under a name of this writer's own, and moved
    // over it, so a failed write leaves the old file. The file keeps its mode.
    std::string temp = file.string() + kTempInfix + "XXXXXX" + std::string(kHiddenSuffix);
    // The six X's are replaced by a unique part; the suffix length tells mkostemps where they end.
    // Being in the same folder keeps the later rename within one file system.
    const int fd = ::mkostemps(temp.data(), static_cast<int>(kHiddenSuffix.size()), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Without this, an existing file would take on the temporary file's 0600; a new INI file does
    // keep 0600.
    if (::stat(file.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // A write may take fewer bytes than asked, so the loop goes on from what is done.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so this must pass before the rename.
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), file.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

} // namespace

ProfileFile::ProfileFile(const char* fileName) {
    bool exists = false;
    const auto path = IniPath(fileName);
    // Without a path or a file the lines stay empty, and every key lookup then gives its default.
    if (path) lines_ = ReadLines(*path, exists);
}

std::uint32_t ProfileFile::GetString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                     std::uint32_t size) const {
    if (!section) {
        std::vector<std::string> names;
        for (const auto& line : lines_) {
            if (const auto name = SectionOf(line)) names.emplace_back(*name);
        }
        return CopyList(names, buffer, size);
    }
    const auto range = FindSection(lines_, Trim(section));
    if (!key) {
        std::vector<std::string> keys;
        if (range) {
            for (std::size_t i = range->header + 1; i < range->end; ++i) {
                if (const auto entry = EntryOf(lines_[i])) keys.emplace_back(entry->key);
            }
        }
        return CopyList(keys, buffer, size);
    }
    if (range) {
        const std::string_view wanted = Trim(key);
        for (std::size_t i = range->header + 1; i < range->end; ++i) {
            const auto entry = EntryOf(lines_[i]);
            // The first matching key wins. An empty value is still a match, so it returns 0
            // instead of the default.
            if (entry && vb::EqualNoCase1252(entry->key, wanted)) return CopyOut(entry->value, buffer, size);
        }
    }
    // The default comes back without its trailing blanks, as Windows gives it.
    std::string_view fallback = defaultValue ? defaultValue : "";
    while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
    return CopyOut(fallback, buffer, size);
}

std::uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                       char* buffer, std::uint32_t size, const char* fileName) {
    return ProfileFile(fileName).GetString(section, key, defaultValue, buffer, size);
}

int WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* fileName) {
    if (!section) return 0;
    const auto path = IniPath(fileName);
    // Checked before the turn is taken, because the lock file is created in that same folder.
    if (!path || !detail::ParentExists(*path) || detail::IsFolder(*path)) return 0;
    const WriterTurn turn(*path);
    if (!turn.Held()) return 0;
    bool exists = false;
    std::vector<std::string> lines = ReadLines(*path, exists);
    // Tested explicitly because a rename needs write permission on the folder, not on the file it
    // replaces.
    if (exists && IsReadOnlyFile(*path)) return 0;

    const std::string_view sectionName = Trim(section);
    const auto range = FindSection(lines, sectionName);
    if (!key) {
        // Deleting what is not there counts as success and leaves the file untouched.
        if (!range) return 1;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                    lines.begin() + static_cast<std::ptrdiff_t>(range->end));
        return WriteLines(*path, lines) ? 1 : 0;
    }
    const std::string_view keyName = Trim(key);
    if (!range) {
        if (!value) return 1;
        lines.push_back("[" + std::string(sectionName) + "]");
        lines.push_back(std::string(keyName) + "=" + value);
        return WriteLines(*path, lines) ? 1 : 0;
    }
    // Tracks the last line that is not blank, so a new key goes before the blank lines that part
    // this section from the next. With the header at 0, "a=1" at 1 and a blank at 2, the new key
    // is inserted at 2.
    std::size_t last = range->header;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        const auto entry = EntryOf(lines[i]);
        if (entry && vb::EqualNoCase1252(entry->key, keyName)) {
            if (value) {
                // Keeps the key's spelling from the file but not the blanks around "=" or quotes
                // around the old value. The new text is complete before the assignment, which
                // matters because entry->key points into this line.
                lines[i] = std::string(entry->key) + "=" + value;
            } else {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            }
            return WriteLines(*path, lines) ? 1 : 0;
        }
        if (!Trim(lines[i]).empty()) last = i;
    }
    if (!value) return 1;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last + 1), std::string(keyName) + "=" + value);
    return WriteLines(*path, lines) ? 1 : 0;
}

} // namespace vx::files
