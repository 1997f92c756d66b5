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
//
// The classes are automation objects (vx::vb::Object): create them with
// vx::vb::MakeObject, call them directly, or bind late by member name
// through Invoke. Late binding takes VB's optional arguments (omitted or
// Missing) and raises 449 for a required one left out, 450 for too many.
// GetSpecialFolder answers the folder's path, the default member of the
// original's folder object. CreateTextFile's and OpenTextFile's Unicode
// arguments accept only the 8-bit choice (False; 0 or -2), else raise 5.
#pragma once

#include "platform/files/File.h"
#include "platform/files/TextStream.h"
#include "platform/vb/Object.h"

#include <memory>
#include <string>
#include <string_view>

namespace vx::files {

enum SpecialFolder {
    WindowsFolder = 0,
    SystemFolder = 1,
    TemporaryFolder = 2,
};

class FileSystemObject : public vx::vb::Object {
public:
    // True for an existing file (not a folder); false for a refused path.
    bool FileExists(std::string_view path) const;
    // True for an existing folder; false for a refused path.
    bool FolderExists(std::string_view path) const;

    // Creates the file (truncating it when `overwrite`) and opens it for
    // writing. Raises 58 when it exists and `overwrite` is false, 70 when it
    // is read-only or locked, 76 when its folder is missing.
    vx::vb::Ref<TextStream> CreateTextFile(std::string_view path, bool overwrite = true);

    // Opens the file for reading (1), writing (2, truncating) or appending
    // (8). A missing file raises 53 unless `create` is set (also for writing);
    // raises 5 for another mode, 70 for a read-only file opened to write or a
    // locked file, 76 for a missing folder.
    vx::vb::Ref<TextStream> OpenTextFile(std::string_view path, int ioMode = ForReading, bool create = false);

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
    vx::vb::Ref<File> GetFile(std::string_view path) const;

    // The path of the Windows (0), system (1) or temporary (2) folder,
    // "C:\Windows\Temp" for 2, made when missing. Raises 5 for another number.
    std::string GetSpecialFolder(int folder) const;

    // The file's version text ("2.0.1234.0"), "" when it has none.
    std::string GetFileVersion(std::string_view path) const;

    std::int32_t GetIDOfName(std::string_view name) override;
    vx::vb::Variant Invoke(std::int32_t dispid, vx::vb::InvokeKind kind, std::span<vx::vb::Variant> args) override;
    std::string TypeName() const override { return "FileSystemObject"; }
};

} // namespace vx::files
