// FileApi.h - the Win32 file call the system needs beyond the C runtime:
// moving a file over an existing one.
//
// Exports: MoveFileEx with its MOVEFILE_* flags; the test switch LockNextMove.
//
// MoveFileEx with MOVEFILE_REPLACE_EXISTING is how a program replaces a file
// by a rewritten copy in one step: the destination holds either its old
// bytes or the copy's, never neither (one POSIX rename in the same folder).
// files::rename (CRuntime.h) refuses an existing destination, as Windows'
// runtime does, so a rewrite through it must remove the file first. Paths
// are Windows paths through the mapping (WindowsPath.h); a file's hidden
// sidecar moves with it.
#pragma once

#include <string_view>

namespace vx::files {

inline constexpr unsigned MOVEFILE_REPLACE_EXISTING = 0x00000001u;
inline constexpr unsigned MOVEFILE_COPY_ALLOWED = 0x00000002u;
inline constexpr unsigned MOVEFILE_WRITE_THROUGH = 0x00000008u;

// Moves the file `existing` to `newName`. With MOVEFILE_REPLACE_EXISTING an
// existing destination file is replaced atomically; without it an existing
// destination is refused. MOVEFILE_WRITE_THROUGH returns only once the move
// is on disk (the folder is synced). MOVEFILE_COPY_ALLOWED is accepted: the
// root is one file system, so a move never needs a copy.
// Returns non-zero on success; 0 with errno, changing nothing: EEXIST for an
// existing destination without the flag; EACCES for a refused path, a folder
// at either end, a read-only destination or a file in use (LockNextMove);
// ENOENT for a missing source or destination folder; EINVAL for a bad name
// or unknown flags.
int MoveFileEx(std::string_view existing, std::string_view newName, unsigned flags);

// Test switch: the next MoveFileEx from or onto `windowsPath` (in the open
// root) fails as a file in use by another program (EACCES), leaving both
// files as they were. Each call arms one move.
void LockNextMove(std::string_view windowsPath);

} // namespace vx::files
