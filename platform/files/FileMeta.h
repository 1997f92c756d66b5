// FileMeta.h - what Windows keeps beside a file's bytes: attributes and
// version information, held in a hidden sidecar "<file>.vxmeta".
//
// Exports: FileMeta, ReadFileMeta, WriteFileMeta, IsReadOnlyFile,
// CopyFileWithMeta, RemoveFileWithMeta, RenameFileWithMeta,
// LockNextOpen, TakeLockedOpen.
//
// The sidecar is INI text with the keys FileVersion, ProductVersion,
// ProductName, Hidden and ReadOnly. It exists only while one of them is set.
// A read-only file also has its write bits cleared, but the flag, not the
// bits, decides: a process of the host's administrator could write through
// the bits. Listings never show a sidecar; copies, renames and deletions
// carry it with its file. All functions here work on host paths that came
// out of the mapping (WindowsPath.h).
//
// The test switch: Windows' share modes are not emulated, so a "file locked"
// failure exists only when a test asks for it with LockNextOpen; the next
// open of that path through any layer then fails as a sharing violation.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vx::files {

struct FileMeta {
    std::string fileVersion;     // "2.0.1234.0"
    std::string productVersion;
    std::string productName;
    bool hidden = false;
    bool readOnly = false;

    bool Empty() const {
        return fileVersion.empty() && productVersion.empty() && productName.empty() && !hidden && !readOnly;
    }
};

// The sidecar's host path of a file.
std::filesystem::path SidecarPath(const std::filesystem::path& file);

// The file's sidecar, or an empty FileMeta when it has none.
FileMeta ReadFileMeta(const std::filesystem::path& file);

// Writes (or, when `meta` is empty, removes) the file's sidecar and sets the
// file's write bits to match the read-only flag. Returns false when the
// sidecar cannot be written.
bool WriteFileMeta(const std::filesystem::path& file, const FileMeta& meta);

// True when the file is read-only (flag in the sidecar, or no owner write bit).
bool IsReadOnlyFile(const std::filesystem::path& file);

// Copies `from` over `to` (replacing it) with its sidecar; a sidecar of the
// old `to` goes. Returns 0 or an errno value.
int CopyFileWithMeta(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the file and its sidecar. Returns 0 or an errno value.
int RemoveFileWithMeta(const std::filesystem::path& file);

// Renames the file and its sidecar; the caller has checked that `to` is free.
// Returns 0 or an errno value.
int RenameFileWithMeta(const std::filesystem::path& from, const std::filesystem::path& to);

// Test switch: the next open of `windowsPath` (in the open root) fails as a
// locked file (VB 70, C runtime EACCES). Each call arms one open.
void LockNextOpen(std::string_view windowsPath);

// Used by every layer that opens a file: true (and disarmed) when the next
// open of `file` was armed to fail.
bool TakeLockedOpen(const std::filesystem::path& file);

// Used by MoveFileEx: true (and disarmed) when the next move from or onto
// `file` was armed to fail (LockNextMove, FileApi.h).
bool TakeLockedMove(const std::filesystem::path& file);

} // namespace vx::files
