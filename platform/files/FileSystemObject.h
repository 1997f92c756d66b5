// FileSystemObject.h - the scripting file-system object the system creates
// as "Scripting.FileSystemObject".
//
// Exports: FileSystemObject, SpecialFolder.
//
// The members the system calls, with the original's names and arguments:
// FileExists, FolderExists, CreateTextFile, OpenTextFile, DeleteFile,
// CopyFile, GetFile, GetSpecialFolder and GetFileVersion. Paths go through
// the mapping (WindowsPath.h); text files are 8-bit (Windows-1252 bytes)
// only. Failures raise VbError with the numbers the original raises:
// 5 invalid argument, 53 file not found, 58 file already exists,
// 70 permission denied (a read-only or locked file), 75 a refused path,
// 76 path not found.
#pragma once

#include "platform/files/File.h"
#include "platform/files/TextStream.h"

#include <memory>
#include <string>
#include <string_view>

namespace vx::files {

enum SpecialFolder {
    WindowsFolder = 0,
    SystemFolder = 1,
    TemporaryFolder = 2,
};

class FileSystemObject {
public:
    // True for an existing file (not a folder); false for a refused path.
    bool FileExists(std::string_view path) const;
    // True for an existing folder; false for a refused path.
    bool FolderExists(std::string_view path) const;

    // Creates the file (truncating it when `overwrite`) and opens it for
    // writing. Raises 58 when it exists and `overwrite` is false, 70 when it
    // is read-only or locked, 76 when its folder is missing.
    std::shared_ptr<TextStream> CreateTextFile(std::string_view path, bool overwrite = true);

    // Opens the file for reading (1), writing (2, truncating) or appending
    // (8). A missing file raises 53 unless `create` is set (also for writing);
    // raises 5 for another mode, 70 for a read-only file opened to write or a
    // locked file, 76 for a missing folder.
    std::shared_ptr<TextStream> OpenTextFile(std::string_view path, int ioMode = ForReading, bool create = false);

    // Deletes the file, or every file matching "*"/"?" in the last
    // component, with its sidecar. A read-only file raises 70 unless `force`;
    // nothing to delete raises 53.
    void DeleteFile(std::string_view path, bool force = false);

    // Copies the file (or the files matching a wildcard) to `destination`, a
    // file path or a folder ending in "\". Raises 53 for a missing source,
    // 58 when the target exists and `overwrite` is false, 70 for a read-only
    // or locked target, 76 for a missing target folder.
    void CopyFile(std::string_view source, std::string_view destination, bool overwrite = true);

    // The file at `path`. Raises 53 when it does not exist.
    std::shared_ptr<File> GetFile(std::string_view path) const;

    // The path of the Windows (0), system (1) or temporary (2) folder,
    // "C:\Windows\Temp" for 2, made when missing. Raises 5 for another number.
    std::string GetSpecialFolder(int folder) const;

    // The file's version text ("2.0.1234.0"), "" when it has none.
    std::string GetFileVersion(std::string_view path) const;
};

} // namespace vx::files
