// CRuntime.h - the Windows C runtime's file functions over the system root.
//
// Exports: CrtFile, fopen, fclose, fread, fwrite, fgets, fputs, fprintf,
// fseek, ftell, fflush, feof, ferror, clearerr, setvbuf; remove, rename,
// mkdir, rmdir, getcwd, chdir; the low-level _open, _read, _write, _lseek,
// _commit, _close with their LowOpen flags.
//
// The names and statuses are those of the Windows C runtime, so C-style code
// reads as it was written: a failure returns NULL, -1 or EOF and sets errno.
// Paths are Windows paths and go through the mapping (WindowsPath.h); a
// refused path, a folder, a read-only file opened for writing and a locked
// file (LockNextOpen) give EACCES, a bad name EINVAL, a missing file or
// folder ENOENT. What the Windows runtime does and POSIX does not:
//   - fopen modes r, w, a with "+", "b" (binary), "t" (text, the default:
//     "\n" is written as CR LF and CR LF read as "\n"), "c" (fflush and
//     fclose also commit the file to disk) and "n" (no commit);
//   - rename refuses an existing destination (EACCES) and leaves both files;
//   - mkdir of an existing file or folder gives EEXIST; rmdir of a folder
//     that is not empty, not a folder, the current directory or a drive's
//     root gives ENOTEMPTY;
//   - getcwd gives the Windows current directory ("C:\POS").
// A "+" stream may switch between reading and writing without an fseek in
// between; the stream does the repositioning itself.
// Call these qualified (files::fopen): with a using-directive, a call with a
// const char* path would quietly pick the host's function of the same name.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace vx::files {

struct CrtFile;

CrtFile* fopen(std::string_view path, const char* mode);
int fclose(CrtFile* stream);
std::size_t fread(void* buffer, std::size_t size, std::size_t count, CrtFile* stream);
std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count, CrtFile* stream);
char* fgets(char* buffer, int size, CrtFile* stream);
int fputs(const char* text, CrtFile* stream);
int fprintf(CrtFile* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
// origin: SEEK_SET, SEEK_CUR or SEEK_END. Returns 0 or -1 (EINVAL).
int fseek(CrtFile* stream, long offset, int origin);
long ftell(CrtFile* stream);
int fflush(CrtFile* stream);
int feof(CrtFile* stream);
int ferror(CrtFile* stream);
void clearerr(CrtFile* stream);
// mode: _IONBF (every write goes straight to the file), _IOFBF or _IOLBF.
int setvbuf(CrtFile* stream, char* buffer, int mode, std::size_t size);

int remove(std::string_view path);
int rename(std::string_view oldName, std::string_view newName);
int mkdir(std::string_view path);
int rmdir(std::string_view path);
// Copies the current directory into `buffer` (allocated with malloc when
// `buffer` is NULL, at least `size` bytes); NULL with ERANGE when it does not fit.
char* getcwd(char* buffer, int size);
int chdir(std::string_view path);

// Flags of _open, with the Windows runtime's values.
struct LowOpen {
    static constexpr int ReadOnly = 0x0000;
    static constexpr int WriteOnly = 0x0001;
    static constexpr int ReadWrite = 0x0002;
    static constexpr int Append = 0x0008;
    static constexpr int Create = 0x0100;
    static constexpr int Truncate = 0x0200;
    static constexpr int Exclusive = 0x0400;
    static constexpr int Text = 0x4000;
    static constexpr int Binary = 0x8000;
    // Permission argument for a created file: without PermWrite it is read-only.
    static constexpr int PermRead = 0x0100;
    static constexpr int PermWrite = 0x0080;
};

// Opens a file for low-level I/O; returns a descriptor or -1 with errno.
// Text mode (the default without LowOpen::Binary) translates as fopen does.
int _open(std::string_view path, int flags, int permission = LowOpen::PermRead | LowOpen::PermWrite);
int _read(int fd, void* buffer, unsigned count);
int _write(int fd, const void* buffer, unsigned count);
long _lseek(int fd, long offset, int origin);
// Commits the file's data to disk; 0 or -1 (EBADF).
int _commit(int fd);
int _close(int fd);

} // namespace vx::files
