// CRuntime.cpp - Windows C runtime file functions: streams with their own
// buffer (for text mode, commit and unbuffered writes), low-level I/O and
// folder functions, all over the path mapping.
#include "platform/files/CRuntime.h"

#include "platform/vb/Windows1252.h"
#include "platform/files/FileMeta.h"
#include "platform/files/HostIo.h"
#include "platform/files/WindowsPath.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::files {

namespace fs = std::filesystem;

// The state of one stream. At most one of `pending` and `ahead` holds unhandled bytes: reading
// flushes `pending` first, and writing gives back `ahead` first. The position the program sees is
// therefore the descriptor's offset, less the unread bytes, plus the pending ones.
struct CrtFile {
    int fd = -1;
    bool readable = false;
    bool writable = false;
    bool append = false;
    bool text = true;
    bool commit = false;
    bool unbuffered = false;
    bool eof = false;
    bool error = false;
    // Counts CR LF as two bytes, so its size can be added directly to a file offset.
    std::string pending;   // bytes written, not yet in the file (already translated)
    std::string ahead;     // bytes read from the file, not yet given out
    // Index in `ahead` of the next byte to give out; the bytes before it are already consumed.
    std::size_t aheadPos = 0;
};

namespace {

constexpr std::size_t kBufferSize = 4096;
constexpr char kCtrlZ = '\x1A';

// What every opening of a file checks, in the Windows runtime's order.
// Returns 0 or the errno value of the refusal.
int CheckOpen(std::string_view path, bool write, bool create, MappedPath& mapped) {
    switch (ResolveWindowsPath(path, mapped)) {
    case PathStatus::Ok: break;
    case PathStatus::Refused: return EACCES;
    case PathStatus::BadName: return EINVAL;
    }
    if (detail::IsFolder(mapped.host)) return EACCES;
    const bool exists = detail::IsRegularFile(mapped.host);
    // A missing file passes only if the call may create it and its folder exists, so an open for
    // creation never makes folders.
    if (!exists && (!create || !detail::ParentExists(mapped.host))) return ENOENT;
    if (TakeLockedOpen(mapped.host)) return EACCES;
    if (exists && write && IsReadOnlyFile(mapped.host)) return EACCES;
    return 0;
}

// Loops because write may take fewer bytes than asked: with 4096 to write and 1000 taken, the next
// turn starts at byte 1000 with 3096 left. An interrupted call is repeated; another error returns
// false with errno still set and perhaps part of the data written.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes what is pending; on failure marks the stream and keeps errno.
bool FlushPending(CrtFile* f) {
    if (f->pending.empty()) return true;
    const bool ok = WriteAll(f->fd, f->pending.data(), f->pending.size());
    // Emptied even after a failure, so a later flush or close does not write again the part that
    // did get through.
    f->pending.clear();
    if (!ok) f->error = true;
    return ok;
}

// Gives back what was read ahead, so the file offset is the stream's position.
void DropAhead(CrtFile* f) {
    const std::size_t unread = f->ahead.size() - f->aheadPos;
    // Example: with 4096 bytes read ahead and 10 consumed, the offset goes back by 4086 to where
    // the program stopped.
    if (unread > 0) ::lseek(f->fd, -static_cast<off_t>(unread), SEEK_CUR);
    f->ahead.clear();
    f->aheadPos = 0;
}

// Makes sure at least one unread byte is in `ahead`. False means the end of the file (`eof` set)
// or a read error (`error` set). The buffer is replaced only once it is used up, so no unread byte
// is lost.
bool Refill(CrtFile* f) {
    if (f->aheadPos < f->ahead.size()) return true;
    f->ahead.resize(kBufferSize);
    f->aheadPos = 0;
    for (;;) {
        const ssize_t n = ::read(f->fd, f->ahead.data(), kBufferSize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            f->error = true;
            f->ahead.clear();
            return false;
        }
        f->ahead.resize(static_cast<std::size_t>(n));
        if (n == 0) f->eof = true;
        return n > 0;
    }
}

// The next byte the program sees, CR LF read as "\n" in text mode; -1 at the end.
int NextByte(CrtFile* f) {
    if (!Refill(f)) return -1;
    const char c = f->ahead[f->aheadPos++];
    if (!f->text) return static_cast<unsigned char>(c);
    // Text mode reads CTRL+Z as the end of the file, as the Windows runtime does.
    if (c == kCtrlZ) {
        // Steps back onto the CTRL+Z, so that later reads stop at it again and ftell reports its
        // position, not the one after it.
        --f->aheadPos;
        f->eof = true;
        return -1;
    }
    if (c != '\r') return static_cast<unsigned char>(c);
    // The CR may be the last byte of the buffer, so the next one has to be fetched before deciding
    // whether this is a CR LF. The CR is already in `c`, so replacing the buffer does no harm.
    if (!Refill(f)) {
        f->eof = false;   // the CR itself was given; the end shows on the next read
        return '\r';
    }
    if (f->ahead[f->aheadPos] == '\n') {
        ++f->aheadPos;
        return '\n';
    }
    // A lone CR is passed on unchanged; the byte after it stays unread for the next call.
    return '\r';
}

// Puts a CR before each "\n" in text mode, even if one is already there: "a\r\n" becomes
// "a\r\r\n". Binary data is copied as it is.
std::string Translate(const char* data, std::size_t size, bool text) {
    if (!text) return std::string(data, size);
    std::string out;
    out.reserve(size + size / 16);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') out += '\r';
        out += data[i];
    }
    return out;
}

// The common path of fwrite, fputs and fprintf. Bytes are translated on entry and gathered until
// 4096 or more are pending, or written at once on an unbuffered stream. True may therefore mean
// merely buffered; a disk error can show up later, in fflush, fclose or another call that flushes.
bool WriteBytes(CrtFile* f, const char* data, std::size_t size) {
    if (!f->writable) {
        errno = EBADF;
        f->error = true;
        return false;
    }
    // Switching from reading to writing: the write goes where the reading stopped.
    DropAhead(f);
    f->pending += Translate(data, size, f->text);
    if (f->unbuffered || f->pending.size() >= kBufferSize) return FlushPending(f);
    return true;
}

// Fills the host open flags and the stream's own settings from the mode text. The letters after
// the first may come in any order, and the later of "b" and "t", or of "c" and "n", wins. "r+b"
// gives O_RDWR, binary, readable and writable; an unknown letter refuses the whole mode.
bool ParseMode(const char* mode, int& flags, CrtFile& f) {
    if (!mode) return false;
    bool plus = false;
    const char kind = mode[0];
    for (const char* p = mode + 1; *p; ++p) {
        switch (*p) {
        case '+': plus = true; break;
        case 'b': f.text = false; break;
        case 't': f.text = true; break;
        case 'c': f.commit = true; break;
        case 'n': f.commit = false; break;
        default: return false;
        }
    }
    switch (kind) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; f.append = true; break;
    default: return false;
    }
    f.readable = kind == 'r' || plus;
    f.writable = kind != 'r' || plus;
    return true;
}

// Low-level descriptors opened by _open, with their text mode.
struct LowTable {
    std::mutex mutex;
    std::map<int, bool> textMode;
};

LowTable& Low() {
    static LowTable table;
    return table;
}

// Serves as the check that `fd` came from _open as well as the lookup of its mode; false means it
// is not listed.
bool LowText(int fd, bool& text) {
    auto& table = Low();
    std::lock_guard lock(table.mutex);
    auto it = table.textMode.find(fd);
    if (it == table.textMode.end()) return false;
    text = it->second;
    return true;
}

// Lets a caller set errno and return -1 in one statement.
int Fail(int error) {
    errno = error;
    return -1;
}

} // namespace

CrtFile* fopen(std::string_view path, const char* mode) {
    // Owned by the unique_ptr until release(), so the refusals below free the stream by just
    // returning.
    auto f = std::make_unique<CrtFile>();
    int flags = 0;
    if (!ParseMode(mode, flags, *f)) {
        errno = EINVAL;
        return nullptr;
    }
    MappedPath mapped;
    // Must come before the open, because O_TRUNC in mode "w" would already have emptied a file
    // that is then refused.
    if (const int e = CheckOpen(path, f->writable, (flags & O_CREAT) != 0, mapped)) {
        errno = e;
        return nullptr;
    }
    f->fd = ::open(mapped.host.c_str(), flags | O_CLOEXEC, 0600);
    if (f->fd < 0) return nullptr;
    return f.release();
}

// Flushes, commits if the mode asked for it, then closes. The stream is deleted whether or not
// these steps succeed, so the pointer must not be used again even after EOF.
int fclose(CrtFile* stream) {
    if (!stream) return Fail(EINVAL);
    bool ok = FlushPending(stream);
    if (ok && stream->commit && stream->writable) ok = ::fsync(stream->fd) == 0;
    // Saved because close and delete may change errno before the cause of a failed flush or commit
    // is reported.
    const int e = errno;
    if (::close(stream->fd) != 0) ok = false;
    delete stream;
    if (!ok) {
        errno = e;
        return EOF;
    }
    return 0;
}

std::size_t fread(void* buffer, std::size_t size, std::size_t count, CrtFile* stream) {
    if (!stream || size == 0 || count == 0) return 0;
    if (!stream->readable) {
        errno = EBADF;
        stream->error = true;
        return 0;
    }
    // Switching from writing to reading: what was written reaches the file first.
    if (!FlushPending(stream)) return 0;
    const std::size_t want = size * count;
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t got = 0;
    while (got < want) {
        const int c = NextByte(stream);
        if (c < 0) break;
        out[got++] = static_cast<unsigned char>(c);
    }
    // Counts whole elements only: 10 bytes read with a size of 4 give 2. The 2 bytes left over are
    // in the buffer and have been consumed from the stream.
    return got / size;
}

std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count, CrtFile* stream) {
    if (!stream || size == 0 || count == 0) return 0;
    // All or nothing in the result: a failed write gives 0, even if some of the bytes reached the
    // file.
    return WriteBytes(stream, static_cast<const char*>(buffer), size * count) ? count : 0;
}

char* fgets(char* buffer, int size, CrtFile* stream) {
    if (!stream || !buffer || size <= 0) {
        errno = EINVAL;
        return nullptr;
    }
    if (!stream->readable) {
        errno = EBADF;
        stream->error = true;
        return nullptr;
    }
    // On a "+" stream, written bytes must reach the file before reading goes on from the position
    // after them.
    if (!FlushPending(stream)) return nullptr;
    int n = 0;
    // Leaves room for the closing NUL: a size of 10 takes at most 9 bytes. A line break counts as
    // one of them, since CR LF has already become "\n".
    while (n < size - 1) {
        const int c = NextByte(stream);
        if (c < 0) break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (n == 0) return nullptr;
    buffer[n] = '\0';
    return buffer;
}

int fputs(const char* text, CrtFile* stream) {
    if (!stream || !text) {
        errno = EINVAL;
        return EOF;
    }
    return WriteBytes(stream, text, std::strlen(text)) ? 0 : EOF;
}

int fprintf(CrtFile* stream, const char* format, ...) {
    if (!stream || !format) return Fail(EINVAL);
    va_list args;
    va_start(args, format);
    // A va_list is used up by one pass, and the text is formatted twice: first to measure it, then
    // to fill a string of that length.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) {
        va_end(args);
        return -1;
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    // The NUL that vsnprintf adds is left out of the write. The result is the length before
    // translation, so a "\n" counts as one although text mode stores two bytes.
    return WriteBytes(stream, text.data(), static_cast<std::size_t>(length)) ? length : -1;
}

long ftell(CrtFile* stream) {
    if (!stream) return Fail(EINVAL);
    // Append writes land at the end of the file wherever the offset is, so pending bytes are
    // counted from the file's size: 100 bytes in the file and 5 pending give 105.
    if (stream->append && !stream->pending.empty()) {
        struct stat st {};
        if (::fstat(stream->fd, &st) != 0) return -1;
        return static_cast<long>(st.st_size + static_cast<off_t>(stream->pending.size()));
    }
    const off_t at = ::lseek(stream->fd, 0, SEEK_CUR);
    if (at < 0) return -1;
    // Offset less unread plus pending. After reading 10 bytes of a 4096-byte buffer this is 4096 -
    // 4086 + 0 = 10. Positions are bytes in the file, so in text mode a CR LF moves them by two.
    return static_cast<long>(at - static_cast<off_t>(stream->ahead.size() - stream->aheadPos) +
                             static_cast<off_t>(stream->pending.size()));
}

int fseek(CrtFile* stream, long offset, int origin) {
    if (!stream || (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END)) return Fail(EINVAL);
    off_t target = offset;
    // Worked out before the flush and the clearing below, because ftell needs both buffers to find
    // the position. The move then becomes an absolute one.
    if (origin == SEEK_CUR) {
        const long at = ftell(stream);
        if (at < 0) return -1;
        target = at + offset;
    }
    if (!FlushPending(stream)) return -1;
    // The read-ahead can be dropped without moving the offset back, since the seek below is
    // absolute.
    stream->ahead.clear();
    stream->aheadPos = 0;
    // The size is taken after the flush, so that pending bytes count as part of the file.
    if (origin == SEEK_END) {
        struct stat st {};
        if (::fstat(stream->fd, &st) != 0) return -1;
        target = st.st_size + offset;
    }
    if (target < 0) return Fail(EINVAL);
    if (::lseek(stream->fd, target, SEEK_SET) < 0) return -1;
    // A successful seek clears the end mark but leaves `error` set; clearerr resets both.
    stream->eof = false;
    return 0;
}

int fflush(CrtFile* stream) {
    if (!stream) return 0;
    if (!FlushPending(stream)) return EOF;
    // Only the "c" mode reaches the disk here; otherwise the bytes are just handed to the system.
    if (stream->commit && stream->writable && ::fsync(stream->fd) != 0) {
        stream->error = true;
        return EOF;
    }
    return 0;
}

int feof(CrtFile* stream) { return stream && stream->eof ? 1 : 0; }

int ferror(CrtFile* stream) { return stream && stream->error ? 1 : 0; }

void clearerr(CrtFile* stream) {
    if (!stream) return;
    stream->eof = false;
    stream->error = false;
}

// The caller's buffer and size are ignored, as the stream keeps its own. _IOLBF behaves like
// _IOFBF, and _IONBF affects writing alone: reads still fetch up to 4096 bytes ahead.
int setvbuf(CrtFile* stream, char*, int mode, std::size_t) {
    if (!stream || (mode != _IONBF && mode != _IOFBF && mode != _IOLBF)) return Fail(EINVAL);
    if (!FlushPending(stream)) return -1;
    stream->unbuffered = mode == _IONBF;
    return 0;
}

// Tells a folder (EACCES) from a missing file (ENOENT) before the lock and read-only checks. The
// removal goes through RemoveFileWithMeta, not a plain unlink, because a file's metadata is kept
// beside it.
int remove(std::string_view path) {
    MappedPath mapped;
    switch (ResolveWindowsPath(path, mapped)) {
    case PathStatus::Ok: break;
    case PathStatus::Refused: return Fail(EACCES);
    case PathStatus::BadName: return Fail(EINVAL);
    }
    if (detail::IsFolder(mapped.host)) return Fail(EACCES);
    if (!detail::IsRegularFile(mapped.host)) return Fail(ENOENT);
    if (TakeLockedOpen(mapped.host) || IsReadOnlyFile(mapped.host)) return Fail(EACCES);
    if (const int e = RemoveFileWithMeta(mapped.host)) return Fail(e);
    return 0;
}

int rename(std::string_view oldName, std::string_view newName) {
    MappedPath from, to;
    // Both names are resolved before anything is touched, so a bad new name leaves the old file as
    // it was.
    for (auto [text, mapped] : {std::pair{oldName, &from}, std::pair{newName, &to}}) {
        switch (ResolveWindowsPath(text, *mapped)) {
        case PathStatus::Ok: break;
        case PathStatus::Refused: return Fail(EACCES);
        case PathStatus::BadName: return Fail(EINVAL);
        }
    }
    struct stat st {};
    // lstat looks at the entry itself without following a link, so files and folders are both
    // accepted as the source.
    if (::lstat(from.host.c_str(), &st) != 0) return Fail(ENOENT);
    // The Windows runtime never replaces: an existing destination is refused.
    if (::lstat(to.host.c_str(), &st) == 0) return Fail(EACCES);
    if (!detail::ParentExists(to.host)) return Fail(ENOENT);
    if (TakeLockedOpen(from.host)) return Fail(EACCES);
    // A destination that appears after the check above can still make the call fail; those two
    // errors are turned into the same EACCES.
    if (const int e = RenameFileWithMeta(from.host, to.host)) return Fail(e == EEXIST || e == ENOTEMPTY ? EACCES : e);
    return 0;
}

int mkdir(std::string_view path) {
    MappedPath mapped;
    switch (ResolveWindowsPath(path, mapped)) {
    case PathStatus::Ok: break;
    case PathStatus::Refused: return Fail(EACCES);
    case PathStatus::BadName: return Fail(EINVAL);
    }
    // When part of the parent path is a file the host says ENOTDIR, which is reported as a missing
    // folder, ENOENT.
    if (::mkdir(mapped.host.c_str(), 0700) != 0) return Fail(errno == ENOTDIR ? ENOENT : errno);
    return 0;
}

int rmdir(std::string_view path) {
    MappedPath mapped;
    switch (ResolveWindowsPath(path, mapped)) {
    case PathStatus::Ok: break;
    case PathStatus::Refused: return Fail(EACCES);
    case PathStatus::BadName: return Fail(EINVAL);
    }
    struct stat st {};
    if (::stat(mapped.host.c_str(), &st) != 0) return Fail(ENOENT);
    if (!S_ISDIR(st.st_mode)) return Fail(ENOTEMPTY);
    // A drive's root such as "C:\" has three characters, so the length alone recognises it. The
    // current directory is compared without regard to case, as Windows names are.
    if (mapped.windows.size() <= 3 || vb::EqualNoCase1252(mapped.windows, CurrentDirectory())) return Fail(ENOTEMPTY);
    if (::rmdir(mapped.host.c_str()) == 0) return 0;
    if (errno != ENOTEMPTY && errno != EEXIST) return -1;
    // A sidecar left without its file is nothing the folder holds.
    std::error_code ec;
    // Names are gathered first and deleted only after the whole listing proved to be sidecars. One
    // ordinary file refuses the call with no sidecar lost.
    std::vector<fs::path> orphans;
    for (const auto& entry : fs::directory_iterator(mapped.host, ec)) {
        const std::string name = entry.path().filename().string();
        if (!IsSidecarName(name)) return Fail(ENOTEMPTY);
        orphans.push_back(entry.path());
    }
    for (const auto& orphan : orphans) fs::remove(orphan, ec);
    if (::rmdir(mapped.host.c_str()) != 0) return Fail(ENOTEMPTY);
    return 0;
}

char* getcwd(char* buffer, int size) {
    const std::string cwd = CurrentDirectory();
    if (!buffer) {
        // Example: "C:\POS" needs 7 bytes with its NUL, so a size of 3 allocates 7 and a size of
        // 260 allocates 260. The caller releases the result with free.
        const std::size_t length = std::max<std::size_t>(cwd.size() + 1, size > 0 ? static_cast<std::size_t>(size) : 0);
        buffer = static_cast<char*>(std::malloc(length));
        if (!buffer) {
            errno = ENOMEM;
            return nullptr;
        }
        std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
        return buffer;
    }
    if (size <= 0) {
        errno = EINVAL;
        return nullptr;
    }
    // The closing NUL counts too: a 6-character directory does not fit in 6 bytes and gives
    // ERANGE.
    if (cwd.size() + 1 > static_cast<std::size_t>(size)) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
    return buffer;
}

int chdir(std::string_view path) {
    MappedPath mapped;
    // Every refusal becomes ENOENT here, unlike the other calls, which tell a refused path from a
    // bad name.
    if (ResolveWindowsPath(path, mapped) != PathStatus::Ok) return Fail(ENOENT);
    return SetCurrentDirectory(path) ? 0 : Fail(ENOENT);
}

int _open(std::string_view path, int flags, int permission) {
    int host = O_CLOEXEC;
    // The two lowest bits hold the access mode, and their fourth combination, 3, is refused. The
    // remaining flags are mapped one by one because the host's values differ from the Windows
    // ones.
    switch (flags & 3) {
    case LowOpen::ReadOnly: host |= O_RDONLY; break;
    case LowOpen::WriteOnly: host |= O_WRONLY; break;
    case LowOpen::ReadWrite: host |= O_RDWR; break;
    default: return Fail(EINVAL);
    }
    if (flags & LowOpen::Append) host |= O_APPEND;
    if (flags & LowOpen::Create) host |= O_CREAT;
    if (flags & LowOpen::Truncate) host |= O_TRUNC;
    if (flags & LowOpen::Exclusive) host |= O_EXCL;
    // Truncating changes the file even when it is opened for reading, so it counts as writing and
    // a read-only file is refused before it can be emptied.
    const bool write = (flags & 3) != LowOpen::ReadOnly || (flags & LowOpen::Truncate);
    MappedPath mapped;
    if (const int e = CheckOpen(path, write, (flags & LowOpen::Create) != 0, mapped)) return Fail(e);
    // Has to be asked before the open, which may create the file; afterwards a new file could not
    // be told from an old one.
    const bool existed = detail::IsRegularFile(mapped.host);
    if (existed && (flags & LowOpen::Create) && (flags & LowOpen::Exclusive)) return Fail(EEXIST);
    const int fd = ::open(mapped.host.c_str(), host, 0600);
    if (fd < 0) return -1;
    // A file created without write permission is read-only from then on.
    if (!existed && (flags & LowOpen::Create) && !(permission & LowOpen::PermWrite)) {
        FileMeta meta = ReadFileMeta(mapped.host);
        meta.readOnly = true;
        WriteFileMeta(mapped.host, meta);
    }
    auto& table = Low();
    std::lock_guard lock(table.mutex);
    // Text is the default: leaving out Binary is what selects it, and the Text flag itself is not
    // looked at.
    table.textMode[fd] = !(flags & LowOpen::Binary);
    return fd;
}

int _read(int fd, void* buffer, unsigned count) {
    bool text = false;
    if (!LowText(fd, text)) return Fail(EBADF);
    if (!buffer) return Fail(EINVAL);
    ssize_t n;
    do {
        n = ::read(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    // End of file (0), an error (-1) and binary data need no translation.
    if (n <= 0 || !text) return static_cast<int>(n);
    auto* bytes = static_cast<char*>(buffer);
    for (ssize_t i = 0; i < n; ++i) {
        if (bytes[i] == kCtrlZ) {
            // The end of a text file: the next read starts at the CTRL+Z again.
            ::lseek(fd, -static_cast<off_t>(n - i), SEEK_CUR);
            n = i;
            break;
        }
    }
    // Translates in place: `out` never passes `i`, so no byte is overwritten before it is read.
    // "a\r\nb" becomes "a\nb" and gives 3.
    ssize_t out = 0;
    for (ssize_t i = 0; i < n; ++i) {
        if (bytes[i] == '\r') {
            if (i + 1 < n) {
                if (bytes[i + 1] == '\n') continue;
            } else {
                // A CR at the end of what was read: look at the next byte.
                char next = 0;
                // Without this look ahead, a CR LF split between two calls would come out as a CR
                // and then a "\n". If the next byte is "\n" it is consumed and replaces the CR, so
                // the result still fits in `count`.
                if (::read(fd, &next, 1) == 1) {
                    if (next == '\n') {
                        bytes[out++] = '\n';
                        break;
                    }
                    ::lseek(fd, -1, SEEK_CUR);
                }
            }
        }
        bytes[out++] = bytes[i];
    }
    return static_cast<int>(out);
}

int _write(int fd, const void* buffer, unsigned count) {
    bool text = false;
    if (!LowText(fd, text)) return Fail(EBADF);
    if (!buffer) return Fail(EINVAL);
    const std::string bytes = Translate(static_cast<const char*>(buffer), count, text);
    if (!WriteAll(fd, bytes.data(), bytes.size())) return errno == ENOSPC ? Fail(ENOSPC) : -1;
    // Returns the caller's count, not the bytes stored: "a\n" in text mode puts 3 bytes in the
    // file and gives 2.
    return static_cast<int>(count);
}

long _lseek(int fd, long offset, int origin) {
    bool text = false;
    if (!LowText(fd, text)) return Fail(EBADF);
    if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) return Fail(EINVAL);
    // Offsets are bytes in the file, so in text mode they can differ from the sum of what _read
    // returned. There is no buffer to settle first, as _read and _write go straight to the
    // descriptor.
    const off_t at = ::lseek(fd, offset, origin);
    if (at < 0) return Fail(EINVAL);
    return static_cast<long>(at);
}

int _commit(int fd) {
    bool text = false;
    if (!LowText(fd, text)) return Fail(EBADF);
    return ::fsync(fd) == 0 ? 0 : Fail(EBADF);
}

int _close(int fd) {
    {
        auto& table = Low();
        std::lock_guard lock(table.mutex);
        // Removed from the table before the descriptor is closed. Once closed, its number may be
        // reused by an _open on another thread, whose new entry would then be erased. A second
        // _close finds no entry and gives EBADF without touching the descriptor.
        if (!table.textMode.erase(fd)) return Fail(EBADF);
    }
    return ::close(fd) == 0 ? 0 : -1;
}

} // namespace vx::files
