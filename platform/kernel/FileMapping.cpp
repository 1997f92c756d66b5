// FileMapping.cpp - mappings backed by files of the root's kernel folder.
#include "platform/kernel/FileMapping.h"

#include "platform/kernel/ObjectTable.h"
#include "platform/kernel/SynchronizationInternal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <system_error>

namespace vx::kernel {

using detail::Kind;
using detail::Object;
using detail::ObjectRef;
using detail::Session;

namespace {
// View offsets must be multiples of this, as with the 64 KB allocation granularity of Windows.
constexpr std::uint64_t kGranularity = 65536;
}

HANDLE CreateFileMapping(HANDLE file, SECURITY_ATTRIBUTES*, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                         LPCSTR name) {
    if (file != INVALID_HANDLE_VALUE) {
        detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and low 0
    // give 4294967296 bytes.
    const std::uint64_t size = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;
    if (size == 0 || (protect != PAGE_READONLY && protect != PAGE_READWRITE)) {
        detail::SetLastErrorValue(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The callback gives the object its backing file, size and protection. It answers false on
    // failure, having set the last error first.
    return detail::CreateObject(Kind::Mapping, name, [&](Session& session, Object& object, int slot) {
        // The name comes from slot and generation, and MapViewOfFile builds the same path from its
        // reference to find the file again.
        const auto path = session.MappingFile(slot, object.generation);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            detail::SetLastErrorValue(ERROR_NO_SYSTEM_RESOURCES);
            return false;
        }
        // A file grown by ftruncate reads as zeros: the new mapping is zero-filled.
        const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
        ::close(fd);
        object.size = size;
        object.readOnly = protect == PAGE_READONLY ? 1 : 0;
        // Tested only after the close, so the descriptor is released on both paths. No descriptor
        // is kept, because each view opens the file anew.
        if (!sized) {
            detail::SetLastErrorValue(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        return true;
    });
}

HANDLE OpenFileMapping(DWORD, BOOL, LPCSTR name) { return detail::OpenObject(Kind::Mapping, name); }

// Turns the handle into an object reference, checks the range against the object's size, then maps
// the backing file and records the view for UnmapViewOfFile.
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes) {
    ObjectRef ref;
    if (!detail::LookupHandle(mapping, &ref) || ref.kind != Kind::Mapping) {
        detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const std::uint64_t offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
    if (offset % kGranularity != 0) {
        detail::SetLastErrorValue(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    const bool write = (access & FILE_MAP_WRITE) != 0;
    try {
        Session session;
        // The handle may be known here while its object is no longer in the table, so the
        // reference is resolved as well.
        Object* object = session.Resolve(ref);
        if (!object) {
            detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // Ruling out an offset beyond the size here keeps the subtraction below from wrapping
        // round.
        if (offset > object->size || (write && object->readOnly)) {
            detail::SetLastErrorValue(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // With a size of 100000, offset 65536 and bytes 0 the view gets 34464 bytes. An offset
        // equal to the size leaves 0, which is refused.
        const std::uint64_t length = bytes == 0 ? object->size - offset : bytes;
        if (length == 0 || offset + length > object->size) {
            detail::SetLastErrorValue(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        const auto path = session.MappingFile(ref.slot, ref.generation);
        const int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (fd < 0) {
            detail::SetLastErrorValue(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // MAP_SHARED makes writes visible in other views of the same file. The mapping outlasts
        // the descriptor, which can be closed at once.
        void* base = ::mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd,
                            static_cast<off_t>(offset));
        ::close(fd);
        if (base == MAP_FAILED) {
            detail::SetLastErrorValue(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // A view counts like one more handle of this process, which keeps the object alive after
        // CloseHandle; the Release in UnmapViewOfFile takes it back.
        ++object->handles[session.process()];
        detail::AddView(base, length, ref);
        detail::SetLastErrorValue(ERROR_SUCCESS);
        return base;
    } catch (const std::system_error&) {
        detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
        return nullptr;
    }
}

BOOL UnmapViewOfFile(const void* base) {
    std::size_t length = 0;
    ObjectRef ref;
    // The view record supplies the length munmap needs and the object to release. Removing it also
    // makes a second unmap of the same address fail.
    if (!detail::RemoveView(const_cast<void*>(base), &length, &ref)) {
        detail::SetLastErrorValue(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    ::munmap(const_cast<void*>(base), length);
    try {
        Session session;
        // Runs after the memory is unmapped, and only if the object still exists. If the session
        // cannot be opened, the call still succeeds, as the view itself is gone.
        if (session.Resolve(ref)) session.Release(ref.slot);
    } catch (const std::system_error&) {
        // The root has gone, and its mapping with it.
    }
    return TRUE;
}

} // namespace vx::kernel
