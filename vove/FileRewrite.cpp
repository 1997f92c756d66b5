// FileRewrite.cpp - the auxiliary copy and its atomic replacement.
#include "vove/FileRewrite.h"

#include "platform/files/CRuntime.h"
#include "platform/files/FileApi.h"
#include "platform/files/WindowsPath.h"

#include <cerrno>
#include <filesystem>

namespace vx::vove {

// Settles leftover copies before a rewrite and moves the finished copy into place after it, both
// steps relying on this test, which answers false for folders and for paths that cannot be
// resolved.
bool FileExists(const std::string& windowsPath) {
    files::MappedPath mapped;
    if (files::ResolveWindowsPath(windowsPath, mapped) != files::PathStatus::Ok) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(mapped.host, ec);
}

bool PrepareCopy(const std::string& file, const std::string& copy) {
    if (!FileExists(copy)) return true;
    if (!FileExists(file)) return files::MoveFileEx(copy, file, 0) != 0;
    return files::remove(copy) == 0;
}

bool ReplaceWithCopy(const std::string& file, const std::string& copy) {
    if (files::MoveFileEx(copy, file, files::MOVEFILE_REPLACE_EXISTING | files::MOVEFILE_WRITE_THROUGH)) return true;
    // Saved first because the test and the removal below may overwrite errno, and the caller needs
    // the reason of the failed move.
    const int error = errno;
    if (FileExists(file)) files::remove(copy);
    errno = error;
    return false;
}

} // namespace vx::vove
