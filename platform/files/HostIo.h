// HostIo.h - small host-side helpers shared by the file layers of this
// module: owner-only folders and files, and the translation of host errors
// into the VB runtime's error numbers. Not for other modules.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace vx::files::detail {

// Makes `folder` and its missing parents, each new one 0700. Returns 0 or an
// errno value.
int MakeOwnerOnlyFolders(const std::filesystem::path& folder);

// True when the folder that would hold `file` exists.
bool ParentExists(const std::filesystem::path& file);

// True for an existing folder / an existing regular file.
bool IsFolder(const std::filesystem::path& path);
bool IsRegularFile(const std::filesystem::path& path);

// The VB run-time error number of a failed host call on `file`: 53 for a
// missing file (76 when its folder is missing too), 75 for access refused or
// a folder, 58 for an existing target, 61 disk full, 67 too many files,
// 57 otherwise.
int VbNumberOfErrno(int error, const std::filesystem::path& file);

// Raises the VB error of VbNumberOfErrno, naming the Windows path.
[[noreturn]] void RaiseForErrno(int error, const std::filesystem::path& file, const std::string& windowsPath);

// Opens `file` as a byte stream: for reading ("rb"), or creating it 0600 and
// truncating ("wb") or appending ("ab"), never inherited by a child process.
// Raises the VB error of RaiseForErrno when the host refuses.
std::FILE* OpenOwnerOnlyStream(const std::filesystem::path& file, const std::string& windowsPath, bool write,
                               bool append);

} // namespace vx::files::detail
