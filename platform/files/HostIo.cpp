// HostIo.cpp - host-side helpers of the file layers.
#include "platform/files/HostIo.h"

#include "platform/vb/VbError.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <system_error>

#include <sys/stat.h>

namespace vx::files::detail {

namespace fs = std::filesystem;

// Wraps the POSIX file calls behind the file layers and turns their failures into VB errors. A
// failed call's errno goes through VbNumberOfErrno, and RaiseForErrno throws the number with the
// Windows path in the text. The folder and file tests use stat, so they follow symbolic links.
int MakeOwnerOnlyFolders(const fs::path& folder) {
    if (IsFolder(folder)) return 0;
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (const int e = MakeOwnerOnlyFolders(folder.parent_path())) return e;
    }
    // EEXIST passes because another process can make the folder after the IsFolder test above.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return 0;
}

bool ParentExists(const fs::path& file) {
    return IsFolder(file.parent_path());
}

bool IsFolder(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int VbNumberOfErrno(int error, const fs::path& file) {
    switch (error) {
    // ENOENT alone does not tell a missing file from a missing folder, so the parent is looked up.
    case ENOENT: return ParentExists(file) ? 53 : 76;
    case ENOTDIR: return 76;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return 75;
    case EEXIST:
    case ENOTEMPTY: return 58;
    case ENOSPC:
    case EDQUOT: return 61;
    case EMFILE:
    case ENFILE: return 67;
    case ENAMETOOLONG: return 52;
    default: return 57;
    }
}

void RaiseForErrno(int error, const fs::path& file, const std::string& windowsPath) {
    const int number = VbNumberOfErrno(error, file);
    vx::vb::Raise(number, "", vx::vb::ErrorText(number) + ": " + windowsPath);
}

std::FILE* OpenOwnerOnlyStream(const fs::path& file, const std::string& windowsPath, bool write, bool append) {
    int flags = O_CLOEXEC;
    const char* streamMode = "rb";
    if (append) {
        flags |= O_WRONLY | O_CREAT | O_APPEND;
        streamMode = "ab";
    } else if (write) {
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        streamMode = "wb";
    } else {
        flags |= O_RDONLY;
    }
    // The mode 0600 applies to a file created here; an existing one keeps its own.
    const int fd = ::open(file.c_str(), flags, 0600);
    if (fd < 0) RaiseForErrno(errno, file, windowsPath);
    std::FILE* stream = ::fdopen(fd, streamMode);
    if (!stream) {
        // Saved first, since close may overwrite errno.
        const int e = errno;
        ::close(fd);
        RaiseForErrno(e, file, windowsPath);
    }
    // The stream now owns the descriptor: the caller's fclose closes both.
    return stream;
}

} // namespace vx::files::detail
