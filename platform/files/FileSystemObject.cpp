// FileSystemObject.cpp - the scripting file-system object over the root.
#include "platform/files/FileSystemObject.h"

#include "platform/files/Dispatch.h"
#include "platform/files/FileMeta.h"
#include "platform/files/HostIo.h"
#include "platform/files/Versions.h"
#include "platform/files/WindowsPath.h"
#include "platform/vb/VbError.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vx::files {

namespace fs = std::filesystem;
using vx::vb::Raise;
using vx::vb::Variant;

namespace {

// GetIDOfName hands these numbers out through the table and Invoke switches on them, so both must
// use the same list.
enum : std::int32_t {
    kFileExists = 1,
    kFolderExists,
    kCreateTextFile,
    kOpenTextFile,
    kDeleteFile,
    kCopyFile,
    kGetFile,
    kGetSpecialFolder,
    kGetFileVersion,
};

constexpr detail::Member kMembers[] = {
    {"FileExists", kFileExists},         {"FolderExists", kFolderExists}, {"CreateTextFile", kCreateTextFile},
    {"OpenTextFile", kOpenTextFile},     {"DeleteFile", kDeleteFile},     {"CopyFile", kCopyFile},
    {"GetFile", kGetFile},               {"GetSpecialFolder", kGetSpecialFolder},
    {"GetFileVersion", kGetFileVersion},
};

// The fallback serves an argument that was left out at the end as well as one passed as Missing; a
// given one is converted by CBool.
bool OptionalBool(std::span<Variant> args, std::size_t index, bool fallback) {
    return detail::Given(args, index) ? vx::vb::CBool(args[index]) : fallback;
}

// Being noreturn, it lets callers go on without a return or break after the call, as the switch in
// Expand does.
[[noreturn]] void RaiseWithPath(int number, const std::string& windows) {
    Raise(number, "", vx::vb::ErrorText(number) + ": " + windows);
}

bool HasWildcard(std::string_view path) {
    return path.find_first_of("*?") != std::string_view::npos;
}

// The folder part of a path as given, to which found names are joined.
std::string FolderPart(std::string_view path) {
    // The separator stays on the result: "C:\Data\*.txt" gives "C:\Data\", "C:*.txt" gives "C:"
    // and "*.txt" gives an empty text, so a name can be appended directly.
    const std::string text(path);
    const auto cut = text.find_last_of("\\/");
    if (cut != std::string::npos) return text.substr(0, cut + 1);
    if (text.size() >= 2 && text[1] == ':') return text.substr(0, 2);
    return {};
}

// The names of the files matching a wildcard path. Raises 75/52 for a bad
// pattern and 53 when no file matches.
std::vector<std::string> Expand(std::string_view path) {
    std::vector<FoundEntry> found;
    switch (FindFiles(path, found)) {
    case PathStatus::Ok: break;
    case PathStatus::Refused: RaiseWithPath(75, std::string(path));
    case PathStatus::BadName: Raise(52);
    }
    std::vector<std::string> paths;
    const std::string folder = FolderPart(path);
    for (const auto& entry : found) {
        // Folders that match are left out, so a pattern matching nothing but folders raises 53 as
        // well.
        if (!entry.folder) paths.push_back(folder + entry.name);
    }
    if (paths.empty()) RaiseWithPath(53, std::string(path));
    return paths;
}

vx::vb::Ref<TextStream> OpenStream(const MappedPath& mapped, IOMode mode) {
    // The two flags are false and false for reading, true and false for writing, and true and true
    // for appending.
    std::FILE* stream = detail::OpenOwnerOnlyStream(mapped.host, mapped.windows, mode != ForReading, mode == ForAppending);
    return vx::vb::MakeObject<TextStream>(stream, mode, mapped.windows);
}

// Copies one file after checking it in a fixed order, which decides the error number when several
// things are wrong. Nothing is written before the last check has passed.
void CopyOne(const std::string& source, std::string_view destination, bool overwrite) {
    const MappedPath from = MapPath(source);
    std::string target(destination);
    if (!target.empty() && (target.back() == '\\' || target.back() == '/')) {
        target += from.windows.substr(from.windows.find_last_of('\\') + 1);
    }
    const MappedPath to = MapPath(target);
    // A missing file in an existing folder is 53; when the folder is missing too it is 76.
    if (!detail::IsRegularFile(from.host)) RaiseWithPath(detail::ParentExists(from.host) ? 53 : 76, from.windows);
    if (!detail::ParentExists(to.host)) RaiseWithPath(76, to.windows);
    if (detail::IsFolder(to.host)) RaiseWithPath(70, to.windows);
    const bool exists = detail::IsRegularFile(to.host);
    if (exists && !overwrite) RaiseWithPath(58, to.windows);
    // The test switches are taken after the checks for missing files and for overwriting, so a
    // copy refused there leaves them armed.
    if (TakeLockedOpen(from.host) || TakeLockedOpen(to.host)) RaiseWithPath(70, to.windows);
    if (exists && IsReadOnlyFile(to.host)) RaiseWithPath(70, to.windows);
    // Host paths are compared, so two Windows spellings that map to one file are recognised.
    // Without overwrite such a copy has already raised 58.
    if (from.host == to.host) RaiseWithPath(70, to.windows);
    // Zero means success and skips the branch; any other value is an errno to translate.
    if (const int e = CopyFileWithMeta(from.host, to.host)) detail::RaiseForErrno(e, to.host, to.windows);
}

void DeleteOne(const std::string& path, bool force) {
    const MappedPath mapped = MapPath(path);
    if (!detail::IsRegularFile(mapped.host)) RaiseWithPath(detail::ParentExists(mapped.host) ? 53 : 76, mapped.windows);
    // The lock is tested before the read-only flag and regardless of force, which overrides the
    // flag but not a lock.
    if (TakeLockedOpen(mapped.host)) RaiseWithPath(70, mapped.windows);
    if (IsReadOnlyFile(mapped.host) && !force) RaiseWithPath(70, mapped.windows);
    if (const int e = RemoveFileWithMeta(mapped.host)) detail::RaiseForErrno(e, mapped.host, mapped.windows);
}

} // namespace

bool FileSystemObject::FileExists(std::string_view path) const {
    MappedPath mapped;
    // ResolveWindowsPath reports a bad or refused path as a status, so the answer is False where
    // MapPath would have to raise.
    return ResolveWindowsPath(path, mapped) == PathStatus::Ok && detail::IsRegularFile(mapped.host);
}

bool FileSystemObject::FolderExists(std::string_view path) const {
    MappedPath mapped;
    return ResolveWindowsPath(path, mapped) == PathStatus::Ok && detail::IsFolder(mapped.host);
}

vx::vb::Ref<TextStream> FileSystemObject::CreateTextFile(std::string_view path, bool overwrite) {
    const MappedPath mapped = MapPath(path);
    // A folder of that name cannot be overwritten, so it gives 70 when overwriting was asked for
    // and 58 when not.
    if (detail::IsFolder(mapped.host)) RaiseWithPath(overwrite ? 70 : 58, mapped.windows);
    const bool exists = detail::IsRegularFile(mapped.host);
    if (exists && !overwrite) RaiseWithPath(58, mapped.windows);
    // An existing file proves that its folder exists, so the folder is checked only for a new
    // file.
    if (!exists && !detail::ParentExists(mapped.host)) RaiseWithPath(76, mapped.windows);
    if (TakeLockedOpen(mapped.host)) RaiseWithPath(70, mapped.windows);
    if (exists && IsReadOnlyFile(mapped.host)) RaiseWithPath(70, mapped.windows);
    return OpenStream(mapped, ForWriting);
}

vx::vb::Ref<TextStream> FileSystemObject::OpenTextFile(std::string_view path, int ioMode, bool create) {
    // The mode is checked before the path is mapped, so a wrong mode raises 5 whatever the path.
    // The cast to IOMode at the end relies on this.
    if (ioMode != ForReading && ioMode != ForWriting && ioMode != ForAppending) Raise(5);
    const MappedPath mapped = MapPath(path);
    if (detail::IsFolder(mapped.host)) RaiseWithPath(70, mapped.windows);
    const bool exists = detail::IsRegularFile(mapped.host);
    // The folder is checked before the create flag: a missing folder is 76 either way, as only the
    // file is created here.
    if (!exists && !detail::ParentExists(mapped.host)) RaiseWithPath(76, mapped.windows);
    if (!exists && !create) RaiseWithPath(53, mapped.windows);
    if (TakeLockedOpen(mapped.host)) RaiseWithPath(70, mapped.windows);
    if (exists && ioMode != ForReading && IsReadOnlyFile(mapped.host)) RaiseWithPath(70, mapped.windows);
    // Reading a file created on the way gives an empty stream.
    if (!exists && ioMode == ForReading) {
        // The file is opened without truncation, so one that another program created since the
        // check keeps its contents.
        const int fd = ::open(mapped.host.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) detail::RaiseForErrno(errno, mapped.host, mapped.windows);
        ::close(fd);
    }
    return OpenStream(mapped, static_cast<IOMode>(ioMode));
}

void FileSystemObject::DeleteFile(std::string_view path, bool force) {
    if (!HasWildcard(path)) {
        DeleteOne(std::string(path), force);
        return;
    }
    // Expand returns the complete list before the first deletion. An error on one file ends the
    // loop, and the files deleted before it stay deleted.
    for (const auto& one : Expand(path)) DeleteOne(one, force);
}

void FileSystemObject::CopyFile(std::string_view source, std::string_view destination, bool overwrite) {
    if (!HasWildcard(source)) {
        CopyOne(std::string(source), destination, overwrite);
        return;
    }
    // Several sources need a folder to go to.
    std::string folder(destination);
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    // The folder is checked before the pattern is expanded, so a missing one raises 76 even when
    // no source matches.
    if (!FolderExists(folder)) RaiseWithPath(76, folder);
    for (const auto& one : Expand(source)) CopyOne(one, folder, overwrite);
}

vx::vb::Ref<File> FileSystemObject::GetFile(std::string_view path) const {
    const MappedPath mapped = MapPath(path);
    // A missing folder gives 53 here too, unlike in CopyOne and DeleteOne. The File keeps both
    // paths and checks the file again at each read of its attributes or size.
    if (!detail::IsRegularFile(mapped.host)) RaiseWithPath(53, mapped.windows);
    return vx::vb::MakeObject<File>(mapped.host, mapped.windows);
}

std::string FileSystemObject::GetSpecialFolder(int folder) const {
    const char* path = nullptr;
    switch (folder) {
    case WindowsFolder: path = "C:\\Windows"; break;
    case SystemFolder: path = "C:\\Windows\\System32"; break;
    case TemporaryFolder: path = "C:\\Windows\\Temp"; break;
    default: Raise(5);
    }
    const MappedPath mapped = MapPath(path);
    // The folder is created when the root lacks it, so a program can write into the returned path
    // at once.
    if (const int e = detail::MakeOwnerOnlyFolders(mapped.host)) detail::RaiseForErrno(e, mapped.host, mapped.windows);
    return mapped.windows;
}

std::string FileSystemObject::GetFileVersion(std::string_view path) const {
    // The qualifier is needed: without it the name would find this member and the call would
    // recurse.
    return files::GetFileVersion(path);
}

std::int32_t FileSystemObject::GetIDOfName(std::string_view name) {
    return detail::FindMember(kMembers, name);
}

Variant FileSystemObject::Invoke(std::int32_t dispid, vx::vb::InvokeKind kind, std::span<Variant> args) {
    // Property writes go to the base class, as no member here can be assigned.
    if (!detail::IsCall(kind)) return Object::Invoke(dispid, kind, args);
    using vx::vb::CStr;
    switch (dispid) {
    case kFileExists:
        detail::CheckArgumentCount(args, 1, 1);
        return FileExists(CStr(args[0]));
    case kFolderExists:
        detail::CheckArgumentCount(args, 1, 1);
        return FolderExists(CStr(args[0]));
    case kCreateTextFile:
        detail::CheckArgumentCount(args, 1, 3);
        // The third argument asks for a Unicode file. True raises 5 before the path is looked at,
        // so no file is created or emptied.
        if (OptionalBool(args, 2, false)) Raise(5);
        return CreateTextFile(CStr(args[0]), OptionalBool(args, 1, true));
    case kOpenTextFile: {
        detail::CheckArgumentCount(args, 1, 4);
        // Format: 0 (8-bit) or -2 (the system default, 8-bit here); -1 would be Unicode.
        if (detail::Given(args, 3)) {
            const std::int32_t format = vx::vb::CLng(args[3]);
            if (format != 0 && format != -2) Raise(5);
        }
        // Without a mode the file is opened for reading. A given number is passed on unchecked
        // because OpenTextFile tests its range.
        const int mode = detail::Given(args, 1) ? vx::vb::CLng(args[1]) : ForReading;
        return OpenTextFile(CStr(args[0]), mode, OptionalBool(args, 2, false));
    }
    case kDeleteFile:
        detail::CheckArgumentCount(args, 1, 2);
        // Force defaults to False, so a late-bound call without it stops at a read-only file.
        DeleteFile(CStr(args[0]), OptionalBool(args, 1, false));
        return {};
    case kCopyFile:
        detail::CheckArgumentCount(args, 2, 3);
        // Overwrite defaults to True, as in CreateTextFile, so a call with two arguments replaces
        // an existing target.
        CopyFile(CStr(args[0]), CStr(args[1]), OptionalBool(args, 2, true));
        return {};
    case kGetFile:
        detail::CheckArgumentCount(args, 1, 1);
        return GetFile(CStr(args[0]));
    case kGetSpecialFolder:
        detail::CheckArgumentCount(args, 1, 1);
        return GetSpecialFolder(vx::vb::CLng(args[0]));
    case kGetFileVersion:
        detail::CheckArgumentCount(args, 1, 1);
        return GetFileVersion(CStr(args[0]));
    default:
        return Object::Invoke(dispid, kind, args);
    }
}

} // namespace vx::files
