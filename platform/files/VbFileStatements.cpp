// VbFileStatements.cpp - VB's file table and sequential file statements.
#include "platform/files/VbFileStatements.h"

#include "platform/files/FileMeta.h"
#include "platform/files/HostIo.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/WindowsPath.h"
#include "platform/vb/VbError.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::files {

namespace fs = std::filesystem;
using vx::vb::Raise;

namespace {

// Keeps one process-wide table from file numbers to open C streams and builds the sequential file
// statements on it. Open checks the number, the path and the mode before it adds an entry; the
// statements that read, print or measure an open file look the entry up under the table's mutex.
// Close, CloseAll and a listener on the system root close streams and take their entries out.
// FileLen, Kill and FileCopy work from paths alone and do not consult the table.
constexpr int kMaxFileNumber = 511;
// FreeFile offers numbers only up to here, while Open takes them up to 511; a caller that wants
// 256 to 511 has to pick the number itself.
constexpr int kMaxFreeFile = 255;

struct OpenFile {
    std::FILE* stream = nullptr;
    OpenMode mode = OpenMode::Input;
    fs::path host;
    std::string windows;
};

struct FileTable {
    std::recursive_mutex mutex;
    std::map<int, OpenFile> files;
    int listener = 0;
};

void CloseStreams(FileTable& table) {
    // An entry holds a bare FILE*, so clearing the map closes nothing; each stream has to be
    // closed first.
    for (auto& [number, file] : table.files) std::fclose(file.stream);
    table.files.clear();
}

FileTable& Table() {
    // The table is made on first use and never freed, so the pointer the listener captured stays
    // valid however late a Closing event comes.
    static FileTable* table = [] {
        auto* t = new FileTable;
        // Files of one root never stay open into the next.
        t->listener = SystemRoot::AddListener([t](RootEvent event, const fs::path&) {
            if (event != RootEvent::Closing) return;
            std::lock_guard lock(t->mutex);
            CloseStreams(*t);
        });
        return t;
    }();
    return *table;
}

// The reference points into the map and is good only while the entry exists, so callers hold the
// table's mutex for as long as they use it.
OpenFile& Find(FileTable& table, int fileNumber) {
    auto it = table.files.find(fileNumber);
    if (it == table.files.end()) Raise(52);
    return it->second;
}

OpenFile& FindForReading(FileTable& table, int fileNumber) {
    OpenFile& file = Find(table, fileNumber);
    if (file.mode != OpenMode::Input) Raise(54);
    return file;
}

bool ArmedLocked(const fs::path& host) { return TakeLockedOpen(host); }

[[noreturn]] void RaiseWithPath(int number, const std::string& windows) {
    Raise(number, "", vx::vb::ErrorText(number) + ": " + windows);
}

void RemoveOne(const MappedPath& mapped) {
    // A missing file is 53 when its folder is there and 76 when the folder is missing too.
    if (!detail::IsRegularFile(mapped.host)) RaiseWithPath(detail::ParentExists(mapped.host) ? 53 : 76, mapped.windows);
    if (ArmedLocked(mapped.host)) RaiseWithPath(70, mapped.windows);
    if (IsReadOnlyFile(mapped.host)) RaiseWithPath(75, mapped.windows);
    if (const int e = RemoveFileWithMeta(mapped.host)) detail::RaiseForErrno(e, mapped.host, mapped.windows);
}

bool HasWildcard(std::string_view path) {
    return path.find_first_of("*?") != std::string_view::npos;
}

} // namespace

int FreeFile() {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    // With 1 and 3 open the answer is 2. The number is not reserved: a second call before Open
    // gives the same one.
    for (int n = 1; n <= kMaxFreeFile; ++n) {
        if (!table.files.count(n)) return n;
    }
    Raise(67);
}

void Open(std::string_view path, OpenMode mode, int fileNumber) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    if (fileNumber < 1 || fileNumber > kMaxFileNumber) Raise(52);
    if (table.files.count(fileNumber)) Raise(55);
    const MappedPath mapped = MapPath(path);
    const bool writing = mode != OpenMode::Input;
    // Several Input opens of one file may stand side by side, but a pair with a writer in it
    // raises 55. Host paths are compared, so two Windows spellings that map to the same host file
    // count as one.
    for (const auto& [number, file] : table.files) {
        if (file.host == mapped.host && (writing || file.mode != OpenMode::Input)) RaiseWithPath(55, mapped.windows);
    }
    // Asked before the checks for a missing file: a folder is no regular file, so Input mode would
    // otherwise report it as 53 instead of 75.
    if (detail::IsFolder(mapped.host)) RaiseWithPath(75, mapped.windows);
    const bool exists = detail::IsRegularFile(mapped.host);
    if (!exists && !detail::ParentExists(mapped.host)) RaiseWithPath(76, mapped.windows);
    if (!exists && !writing) RaiseWithPath(53, mapped.windows);
    if (ArmedLocked(mapped.host)) RaiseWithPath(70, mapped.windows);
    if (exists && writing && IsReadOnlyFile(mapped.host)) RaiseWithPath(75, mapped.windows);

    // The stream is opened last, so a check that raises leaves neither an open stream nor an entry
    // behind.
    std::FILE* stream = detail::OpenOwnerOnlyStream(mapped.host, mapped.windows, writing, mode == OpenMode::Append);
    table.files.emplace(fileNumber, OpenFile{stream, mode, mapped.host, mapped.windows});
}

void Close(int fileNumber) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.files.find(fileNumber);
    if (it == table.files.end()) return;
    const bool failed = std::fclose(it->second.stream) != 0;
    // Copied before the erase destroys the entry, for the message below. The entry goes even when
    // fclose failed, since the stream is gone either way, and the number is free again.
    const std::string windows = it->second.windows;
    table.files.erase(it);
    // The data did not reach the disk: say so rather than lose it quietly.
    if (failed) RaiseWithPath(57, windows);
}

void CloseAll() {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    CloseStreams(table);
}

std::string LineInput(int fileNumber) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    std::FILE* stream = FindForReading(table, fileNumber).stream;
    int c = std::fgetc(stream);
    if (c == EOF) Raise(62);
    std::string line;
    // Only CR stops the loop: "ab\ncd\r\nef" gives "ab\ncd" and then "ef".
    while (c != EOF && c != '\r') {
        line += static_cast<char>(c);
        c = std::fgetc(stream);
    }
    if (c == '\r') {
        const int next = std::fgetc(stream);
        // After a lone CR this character already belongs to the next line, so it goes back.
        if (next != '\n' && next != EOF) std::ungetc(next, stream);
    }
    return line;
}

std::string Input(int fileNumber) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    std::FILE* stream = FindForReading(table, fileNumber).stream;
    int c = std::fgetc(stream);
    while (c == ' ' || c == '\t') c = std::fgetc(stream);
    // Blanks with nothing after them count as the end of the file, not as an empty item.
    if (c == EOF) Raise(62);

    // Consumes the end of an item: a comma, CR LF, CR or LF.
    auto endItem = [stream](int at) {
        // A comma or an LF was already consumed by the read that found it; only a CR can have a
        // second character, its LF, still waiting.
        if (at == '\r') {
            const int next = std::fgetc(stream);
            if (next != '\n' && next != EOF) std::ungetc(next, stream);
        }
    };

    std::string item;
    if (c == '"') {
        // The line "a,b" x,7 with its quotes gives a,b and then 7: the comma inside the quotes is
        // kept, and the blank and the x are dropped. Without a closing quote the item runs to the
        // end of the file.
        for (c = std::fgetc(stream); c != EOF && c != '"'; c = std::fgetc(stream)) item += static_cast<char>(c);
        // Whatever follows the closing quote up to the delimiter is not part of the item.
        if (c == '"') {
            c = std::fgetc(stream);
            while (c != EOF && c != ',' && c != '\r' && c != '\n') c = std::fgetc(stream);
            endItem(c);
        }
        return item;
    }
    // Blanks before the delimiter stay in the item, and two commas in a row give an empty item: a
    // ,,b reads as "a ", "" and "b".
    while (c != EOF && c != ',' && c != '\r' && c != '\n') {
        item += static_cast<char>(c);
        c = std::fgetc(stream);
    }
    endItem(c);
    return item;
}

void Print(int fileNumber, std::string_view text, bool newLine) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    OpenFile& file = Find(table, fileNumber);
    if (file.mode == OpenMode::Input) Raise(54);
    bool ok = std::fwrite(text.data(), 1, text.size(), file.stream) == text.size();
    // The line end is tried only when the text went through, so errno below still belongs to the
    // write that failed.
    if (newLine) ok = ok && std::fwrite("\r\n", 1, 2, file.stream) == 2;
    if (!ok) RaiseWithPath(errno == ENOSPC ? 61 : 57, file.windows);
}

bool Eof(int fileNumber) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    OpenFile& file = Find(table, fileNumber);
    if (file.mode != OpenMode::Input) return true;
    const int c = std::fgetc(file.stream);
    if (c == EOF) return true;
    std::ungetc(c, file.stream);
    return false;
}

std::int64_t LOF(int fileNumber) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    OpenFile& file = Find(table, fileNumber);
    // fstat sees only what has reached the file, so buffered output is flushed first: after Print
    // of "abc" to a new file the length is 5, CR LF included.
    std::fflush(file.stream);
    struct stat st {};
    if (::fstat(::fileno(file.stream), &st) != 0) RaiseWithPath(57, file.windows);
    return st.st_size;
}

std::int64_t FileLen(std::string_view path) {
    const MappedPath mapped = MapPath(path);
    struct stat st {};
    // Anything but a regular file, a folder included, counts as not found.
    if (::stat(mapped.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) RaiseWithPath(53, mapped.windows);
    return st.st_size;
}

void Kill(std::string_view path) {
    if (!HasWildcard(path)) {
        RemoveOne(MapPath(path));
        return;
    }
    std::vector<FoundEntry> found;
    switch (FindFiles(path, found)) {
    case PathStatus::Ok: break;
    // RaiseWithPath does not return, so this case cannot run on into the next one.
    case PathStatus::Refused: RaiseWithPath(75, std::string(path));
    case PathStatus::BadName: Raise(52);
    }
    const std::string text(path);
    // The names found are joined to the pattern's folder part as given ("C:x*" keeps "C:").
    const auto cut = text.find_last_of("\\/");
    std::string folder;
    if (cut != std::string::npos) folder = text.substr(0, cut + 1);
    else if (text.size() >= 2 && text[1] == ':') folder = text.substr(0, 2);
    bool any = false;
    for (const auto& entry : found) {
        // Folders that match are passed over, and a pattern that matches nothing else raises 53.
        // The first file that cannot be removed ends the loop, and those removed before it stay
        // removed.
        if (entry.folder) continue;
        any = true;
        RemoveOne(MapPath(folder + entry.name));
    }
    if (!any) RaiseWithPath(53, text);
}

void FileCopy(std::string_view source, std::string_view destination) {
    const MappedPath from = MapPath(source);
    const MappedPath to = MapPath(destination);
    if (!detail::IsRegularFile(from.host)) RaiseWithPath(detail::ParentExists(from.host) ? 53 : 76, from.windows);
    if (!detail::ParentExists(to.host)) RaiseWithPath(76, to.windows);
    if (detail::IsFolder(to.host)) RaiseWithPath(75, to.windows);
    if (ArmedLocked(from.host)) RaiseWithPath(70, from.windows);
    if (ArmedLocked(to.host)) RaiseWithPath(70, to.windows);
    if (detail::IsRegularFile(to.host) && IsReadOnlyFile(to.host)) RaiseWithPath(75, to.windows);
    // Copying a file onto itself does nothing, but only after the checks above, so a read-only
    // file still raises 75.
    if (from.host == to.host) return;
    if (const int e = CopyFileWithMeta(from.host, to.host)) detail::RaiseForErrno(e, to.host, to.windows);
}

} // namespace vx::files
