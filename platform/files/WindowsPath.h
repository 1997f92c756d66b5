// WindowsPath.h - the one mapping from Windows paths to the system root.
//
// Exports: PathStatus, MappedPath, ResolveWindowsPath, MapPath,
// CurrentDirectory, SetCurrentDirectory, WindowsPathOf, WildcardMatch,
// FoundEntry, FindFiles.
//
// Every layer that touches a file goes through ResolveWindowsPath (or MapPath,
// its throwing form); nothing else turns a Windows path into a host path.
// The model:
//   - A drive letter maps to <root>/drive_<letter>/ ("C:\x" -> drive_c/x).
//   - "\" and "/" both separate; repeated separators count as one.
//   - Each component that exists is found by its exact name first, then
//     without regard to letter case (Windows 1252 letters); a component that
//     does not exist keeps the case it was given, and so does the rest.
//   - "." and ".." are resolved on the text, before the host is asked; a ".."
//     above the drive's root folder leaves the root and is refused.
//   - UNC paths ("\\host\share"), device paths ("\\.\COM1", "\\?\C:\x") and
//     the reserved device names (CON, PRN, AUX, NUL, COM1-9, LPT1-9) are
//     refused; so is a name ending in ".vxmeta", the hidden sidecar of a file.
//   - A relative path ("x", ".\x", "\x", "C:x") resolves against the
//     per-process current directory, a Windows path ("C:\" until a program
//     sets its own folder), never against the host's working directory.
// Names are 1252 texts; on the host they are stored as UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vx::files {

enum class PathStatus {
    Ok,
    Refused,   // leaves the root, UNC, device or sidecar: VB 75, C runtime EACCES
    BadName,   // empty, or a character Windows does not allow in a name: VB 52, EINVAL
};

struct MappedPath {
    // Absolute host path inside the open root.
    std::filesystem::path host;
    // The path in Windows normal form: capital drive letter, "\" separators,
    // existing components spelt as they exist ("C:\Program Files\x.ini");
    // the root folder of a drive is "C:\".
    std::string windows;
};

// Maps `windowsPath` into the open root (opening the VX_ROOT root first when
// none is open). Returns Ok and fills `out`, or the reason it is refused;
// never throws for a bad path.
PathStatus ResolveWindowsPath(std::string_view windowsPath, MappedPath& out);

// The same, raising VB run-time error 75 "Path/File access error" for a
// refused path and 52 "Bad file name or number" for a bad name.
MappedPath MapPath(std::string_view windowsPath);

// The current directory of the process, in Windows normal form ("C:\POS").
// It starts as "C:\" in every newly opened root.
std::string CurrentDirectory();

// Makes `windowsPath` (resolved against the current directory) the current
// directory. Returns false, changing nothing, when the path is refused or is
// not an existing folder.
bool SetCurrentDirectory(std::string_view windowsPath);

// The Windows path of a host path inside the open root ("C:\Windows\Temp");
// an empty text for a path outside it or above the drive folders.
std::string WindowsPathOf(const std::filesystem::path& hostPath);

// Windows wildcard matching of one name, without regard to letter case: "*"
// matches any run of characters, "?" exactly one; a pattern ending in ".*"
// also matches the name without an extension, so "*.*" matches every name.
bool WildcardMatch(std::string_view pattern, std::string_view name);

struct FoundEntry {
    std::string name;   // 1252 name as it exists
    bool folder = false;
    std::uint64_t size = 0;
};

// Lists the files and folders that match the last component of
// `windowsPattern` ("C:\Logs\EFT-Log_????-??-??.txt", "*.in") in the folder
// the rest names. Sidecars, "." and ".." are never listed. Entries come in
// the order of their names without regard to case. A missing folder or no
// match gives an empty list and Ok; a refused folder its status.
PathStatus FindFiles(std::string_view windowsPattern, std::vector<FoundEntry>& out);

// True when a host file name is the sidecar of another file.
bool IsSidecarName(std::string_view hostName);

} // namespace vx::files
