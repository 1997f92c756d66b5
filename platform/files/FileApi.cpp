// FileApi.cpp - MoveFileEx over one POSIX rename.
#include "platform/files/FileApi.h"

#include "platform/files/FileMeta.h"
#include "platform/files/HostIo.h"
#include "platform/files/WindowsPath.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::files {

namespace fs = std::filesystem;

namespace {

// Sets errno and returns the failure value together, so each refusal is a single return statement.
int Fail(int error) {
    errno = error;
    return 0;
}

// A rename changes folder entries, so the folder itself is synced, through a read-only descriptor.
bool SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

int MoveFileEx(std::string_view existing, std::string_view newName, unsigned flags) {
    if (flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) return Fail(EINVAL);
    MappedPath from, to;
    // The source is resolved first, so its error is the one reported when both paths are bad.
    for (auto [text, mapped] : {std::pair{existing, &from}, std::pair{newName, &to}}) {
        switch (ResolveWindowsPath(text, *mapped)) {
        case PathStatus::Ok: break;
        case PathStatus::Refused: return Fail(EACCES);
        case PathStatus::BadName: return Fail(EINVAL);
        }
    }
    if (detail::IsFolder(from.host)) return Fail(EACCES);
    if (!detail::IsRegularFile(from.host)) return Fail(ENOENT);
    if (!detail::ParentExists(to.host)) return Fail(ENOENT);
    const bool replacing = detail::IsRegularFile(to.host);
    if (detail::IsFolder(to.host)) return Fail(EACCES);
    if (replacing && !(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(EEXIST);
    if (replacing && IsReadOnlyFile(to.host)) return Fail(EACCES);
    // The switches are taken after the other checks, so a move refused earlier leaves them armed.
    // When the source was armed, the destination's switch is not consulted.
    if (TakeLockedMove(from.host) || TakeLockedMove(to.host)) return Fail(EACCES);
    // The sidecar of the destination describes the file being replaced.
    const fs::path fromSidecar = SidecarPath(from.host);
    const bool sidecar = ::access(fromSidecar.c_str(), F_OK) == 0;
    if (::rename(from.host.c_str(), to.host.c_str()) != 0) return Fail(errno == EISDIR ? EACCES : errno);
    // The file has moved by now and its sidecar follows. If the source had none, the destination's
    // old sidecar must go, or the moved file would take on the replaced file's flags and versions.
    if (sidecar) {
        ::rename(fromSidecar.c_str(), SidecarPath(to.host).c_str());
    } else {
        ::unlink(SidecarPath(to.host).c_str());
    }
    // The sync comes last so that it covers the entries of both the file and its sidecar, which
    // share a folder.
    if ((flags & MOVEFILE_WRITE_THROUGH) && !SyncFolder(to.host.parent_path())) return Fail(EIO);
    return 1;
}

} // namespace vx::files
