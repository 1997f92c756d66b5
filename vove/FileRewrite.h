// FileRewrite.h - the rewrite of a fixed-record file through its auxiliary
// copy, shared by the operation log, the resend table and REENVIOS.DAT.
//
// Exports: FileExists, PrepareCopy, ReplaceWithCopy.
//
// A rewrite writes the records it keeps to the copy, then moves the copy
// over the file in one step (MoveFileEx with MOVEFILE_REPLACE_EXISTING), so
// the file holds either all its old records or all the kept ones, whatever
// fails or wherever the process is killed.
#pragma once

#include <string>

namespace vx::vove {

// True when the Windows path names an existing file.
bool FileExists(const std::string& windowsPath);

// Puts a copy left by an interrupted rewrite in order before the next one:
// with the file missing, the copy holds the only records and becomes the
// file; with both present, every record of the copy is still in the file, so
// the copy is removed. Answers false (errno kept) when that fails.
bool PrepareCopy(const std::string& file, const std::string& copy);

// Moves the copy over the file. On failure the file is left as it was and
// the copy is removed only while the file exists (it then holds every
// record of the copy); answers false with errno kept.
bool ReplaceWithCopy(const std::string& file, const std::string& copy);

} // namespace vx::vove
