// SubAllocation.cpp - the first-fit sub-allocator inside a shared block.
//
// The headers are read and written byte by byte, little-endian, since every
// process that maps the block reads them and nothing in the block is aligned
// (pieces have the sizes callers ask for).
#include "utility/ProcessLocks.h"
#include "utility/Reports.h"
#include "utility/SharedMemory.h"
#include "utility/SharedViews.h"

#include "platform/kernel/Handles.h"

#include <cstdint>

namespace vx::utility {

namespace {

constexpr std::uint32_t kHeader = 16;

// One sub-allocation header in a mapped block.
class Header {
public:
    explicit Header(unsigned char* at) : at_(at) {}
    static Header Before(void* piece) { return Header(static_cast<unsigned char*>(piece) - kHeader); }

    std::uint32_t size() const {
        return static_cast<std::uint32_t>(at_[0]) | static_cast<std::uint32_t>(at_[1]) << 8 |
               static_cast<std::uint32_t>(at_[2]) << 16 | static_cast<std::uint32_t>(at_[3]) << 24;
    }
    void setSize(std::uint32_t size) {
        for (int i = 0; i < 4; ++i) at_[i] = static_cast<unsigned char>(size >> (8 * i));
    }
    bool free() const { return at_[8] == 1; }
    void setFree(bool free) { at_[8] = free ? 1 : 0; }
    bool end() const { return at_[9] == 1; }
    bool marked() const { return at_[10] == 'X' && at_[11] == 'Y'; }
    void clearMark() { at_[10] = at_[11] = 0; }

    // Writes a whole header: size, free flag, end marker and the mark.
    void Write(std::uint32_t size, bool free, bool end) {
        for (int i = 0; i < 16; ++i) at_[i] = 0;
        setSize(size);
        at_[8] = free ? 1 : 0;
        at_[9] = end ? 1 : 0;
        at_[10] = 'X';
        at_[11] = 'Y';
    }

    Header Next() const { return Header(at_ + kHeader + size()); }
    void* data() const { return at_ + kHeader; }

private:
    unsigned char* at_;
};

class ViewLock {
public:
    ViewLock() : answer_(TakeLocalLock(LocalLock::SharedViews, kViewLockMs)) {}
    ~ViewLock() {
        if (held()) ReleaseLocalLock(LocalLock::SharedViews);
    }
    ViewLock(const ViewLock&) = delete;
    ViewLock& operator=(const ViewLock&) = delete;
    bool held() const { return answer_ == kernel::WAIT_OBJECT_0; }
    // The kernel's error of a failed wait (the wait's answer on a time-out).
    kernel::DWORD error() const { return answer_ == kernel::WAIT_TIMEOUT ? answer_ : kernel::GetLastError(); }

private:
    kernel::DWORD answer_;
};

} // namespace

} // namespace vx::utility

using namespace vx;
using utility::Header;

extern "C" APIRET DosSubSetMem(void* base, ULONG, ULONG size) {
    const utility::ViewLock lock;
    if (!lock.held() || !utility::IsRecordedView(base)) return ERROR_INVALID_PARAMETER;
    // Below two headers the end marker would overlap the first piece.
    if (size < 2 * utility::kHeader) return ERROR_INVALID_PARAMETER;
    auto* bytes = static_cast<unsigned char*>(base);
    Header(bytes).Write(size - 2 * utility::kHeader, true, false);
    Header(bytes + size - utility::kHeader).Write(0, false, true);
    return NO_ERROR;
}

extern "C" APIRET DosSubAllocMem(void* base, void** piece, ULONG size) {
    const utility::ViewLock lock;
    if (!lock.held()) {
        UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "DosSubAllocMem WaitForSingleObject failed (error %d)",
                       static_cast<int>(lock.error()));
        return UTILITY_SUBSYSTEM_FAILURE;
    }
    *piece = nullptr;
    Header header(static_cast<unsigned char*>(base));
    bool found = false;
    while (!header.end()) {
        if (header.free() && header.size() >= size) {
            found = true;
            break;
        }
        header = header.Next();
    }
    if (!found) {
        UTILITY_REPORT(ERROR_DOSSUB_NOMEM, "could not allocate sub memory");
        return ERROR_DOSSUB_NOMEM;
    }
    header.setFree(false);
    if (header.size() > size + utility::kHeader) {
        const std::uint32_t rest = header.size() - size - utility::kHeader;
        Header(static_cast<unsigned char*>(header.data()) + size).Write(rest, true, false);
        header.setSize(size);
    }
    *piece = header.data();
    return NO_ERROR;
}

extern "C" APIRET DosSubFreeMem(void*, void* piece, ULONG) {
    const utility::ViewLock lock;
    if (!lock.held()) {
        UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "DosSubFreeMem WaitForSingleObject failed (error %d)",
                       static_cast<int>(lock.error()));
        return UTILITY_SUBSYSTEM_FAILURE;
    }
    if (!piece) return NO_ERROR;
    Header header = Header::Before(piece);
    // A piece already free, or an address without a piece, stays as it is.
    if (header.free() || header.end() || !header.marked()) return NO_ERROR;
    Header next = header.Next();
    if (!next.end() && next.free()) {
        header.setSize(header.size() + utility::kHeader + next.size());
        next.clearMark();
    }
    header.setFree(true);
    return NO_ERROR;
}

extern "C" APIRET DosSubUnsetMem(void*) { return NO_ERROR; }
