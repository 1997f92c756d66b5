// RingBuffer.cpp - the shared ring buffers.
#include "utility/RingBuffer.h"

#include "utility/PoolNames.h"
#include "utility/Reports.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

using namespace vx;

namespace {

// Keeps a stream of bytes in a named shared memory block, guarded by a mutex. W is the offset
// where the next byte is written and R where the next is read, both counted from the start of the
// block; C is the capacity and T the offset just after the data area. Equal W and R mean empty.
// write_buffer and read_buffer hold the mutex while Append and Take move the bytes and the
// offsets. create_buffer lays out the header that the other operations rely on, and no message
// boundaries are stored.
constexpr std::uint32_t kData = 16; // the data area starts after the header

// The header, read and written little-endian.
class Header {
public:
    explicit Header(void* buffer) : at_(static_cast<unsigned char*>(buffer)) {}
    std::uint32_t W() const { return Get(0); }
    std::uint32_t R() const { return Get(4); }
    std::uint32_t C() const { return Get(8); }
    std::uint32_t T() const { return Get(12); }
    void setW(std::uint32_t value) { Set(0, value); }
    void setR(std::uint32_t value) { Set(4, value); }
    void Reset(std::uint32_t capacity) {
        Set(0, kData);
        Set(4, kData);
        Set(8, capacity);
        Set(12, capacity + kData);
    }
    unsigned char* at(std::uint32_t offset) const { return at_ + offset; }

private:
    // Put together byte by byte, highest first, so the result does not depend on the machine's
    // byte order.
    std::uint32_t Get(int offset) const {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | at_[offset + i];
        return value;
    }
    void Set(int offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) at_[offset + i] = static_cast<unsigned char>(value >> (8 * i));
    }
    unsigned char* at_;
};

// Releases the mutex after an operation; a failed release is tried once more
// and its code answered.
APIRET Release(HMTX mutex) {
    if (sem_release(mutex) == NO_ERROR) return NO_ERROR;
    return sem_release(mutex);
}

std::uint32_t FreeSpace(const Header& header) {
    const std::uint32_t w = header.W();
    const std::uint32_t r = header.R();
    if (w == r) return header.C();
    // With C 100, W 86 and R 36, 50 bytes are unread and 50 are free. When W has wrapped below R,
    // the gap between them is the free space.
    return w > r ? header.C() - (w - r) : r - w;
}

// Where W stands after `length` more bytes.
std::uint32_t WriteEnd(const Header& header, std::uint32_t length) {
    const std::uint32_t w = header.W();
    const std::uint32_t t = header.T();
    // These cases must stay the same as Append's, since write_buffer judges a write by this answer
    // before Append carries it out.
    if (w == t) return kData + length;
    if (length > t - w) return kData + (length - (t - w));
    return w + length;
}

void Append(Header& header, const unsigned char* data, std::uint32_t length) {
    const std::uint32_t w = header.W();
    const std::uint32_t t = header.T();
    if (w == t) {
        std::memcpy(header.at(kData), data, length);
        header.setW(kData + length);
    } else if (length > t - w) {
        // With T 116, W 100 and 20 bytes, 16 are copied up to T and 4 to the start of the data
        // area, and W becomes 20.
        const std::uint32_t first = t - w;
        std::memcpy(header.at(w), data, first);
        std::memcpy(header.at(kData), data + first, length - first);
        header.setW(kData + (length - first));
    } else {
        std::memcpy(header.at(w), data, length);
        header.setW(w + length);
    }
}

std::uint32_t Take(Header& header, unsigned char* out, std::uint32_t maximum) {
    const std::uint32_t w = header.W();
    const std::uint32_t r = header.R();
    const std::uint32_t t = header.T();
    if (w == r) return 0;
    if (r < w) {
        const std::uint32_t n = std::min(maximum, w - r);
        std::memcpy(out, header.at(r), n);
        // R may come to rest on T when W stands there too; that reads as empty, and the next
        // Append starts at 16.
        header.setR(r + n);
        return n;
    }
    const std::uint32_t first = std::min(maximum, t - r);
    std::memcpy(out, header.at(r), first);
    if (maximum > t - r) {
        // With T 116, R 100, W 30 and a maximum of 20, 16 bytes come from the end and 4 from the
        // start, leaving R at 20.
        const std::uint32_t second = std::min(maximum - (t - r), w - kData);
        std::memcpy(out + first, header.at(kData), second);
        header.setR(kData + second);
        return first + second;
    }
    header.setR(r + maximum == t ? kData : r + maximum);
    return maximum;
}

} // namespace

extern "C" APIRET create_buffer(const char* name, void** buffer, ULONG capacity, HMTX* mutex) {
    hello(__FILE__, __func__);
    if (!name || !*name) return UTILITY_SUBSYSTEM_FAILURE;
    int created = 0;
    void* base = nullptr;
    if (const APIRET rc = mem_pool_allocate(name, &base, kData + capacity, mutex, 0, &created); rc != NO_ERROR) {
        return rc;
    }
    Header(base).Reset(capacity);
    *buffer = base;
    return NO_ERROR;
}

extern "C" APIRET open_buffer(const char* name, void** buffer, HMTX* mutex) {
    hello(__FILE__, __func__);
    if (!name || !*name) return UTILITY_SUBSYSTEM_FAILURE;
    if (const APIRET rc = sem_create(name, mutex); rc != NO_ERROR) return rc;
    // From here on each failure undoes the steps already taken and sets the caller's mutex to
    // null; `*buffer` is set only on success.
    if (const APIRET rc = sem_timeout_hold(*mutex, utility::kPoolHoldMs); rc != NO_ERROR) {
        sem_close(*mutex);
        *mutex = nullptr;
        return rc;
    }
    const std::string block = utility::BlockName(name);
    void* base = nullptr;
    if (DosGetNamedSharedMem(&base, block.c_str(), 0) != NO_ERROR) {
        sem_release(*mutex);
        sem_close(*mutex);
        *mutex = nullptr;
        return UTILITY_SUBSYSTEM_FAILURE;
    }
    if (const APIRET rc = Release(*mutex); rc != NO_ERROR) {
        DosFreeMem(base);
        sem_close(*mutex);
        *mutex = nullptr;
        return rc;
    }
    *buffer = base;
    return NO_ERROR;
}

extern "C" APIRET write_buffer(void* buffer, HMTX mutex, const void* data, ULONG length, ULONG timeout_ms) {
    hello(__FILE__, __func__);
    if (!buffer || !data) return UTILITY_SUBSYSTEM_FAILURE;
    if (const APIRET rc = sem_timeout_hold(mutex, timeout_ms); rc != NO_ERROR) return rc;
    Header header(buffer);
    // Bytes that would bring W round to R would read as an empty buffer and
    // be lost, so such a write is refused as one that does not fit.
    const bool fits = length <= header.C() && length <= FreeSpace(header) &&
                      (length == 0 || WriteEnd(header, length) != header.R());
    // With C 100 and both offsets at 36, 100 bytes would bring W back to 36 and are refused, while
    // 99 fit. Nothing is written in part.
    if (!fits) {
        Release(mutex);
        return UTILITY_SUBSYSTEM_FAILURE;
    }
    // An empty write must skip Append, which would move W from T to 16 even for no bytes.
    if (length > 0) Append(header, static_cast<const unsigned char*>(data), length);
    // The bytes are already in place, so a code from the release does not mean that the write was
    // undone.
    return Release(mutex);
}

extern "C" APIRET read_buffer(void* buffer, HMTX mutex, void* destination, ULONG maximum, ULONG* count,
                              ULONG timeout_ms) {
    hello(__FILE__, __func__);
    if (!buffer || !destination) return UTILITY_SUBSYSTEM_FAILURE;
    if (const APIRET rc = sem_timeout_hold(mutex, timeout_ms); rc != NO_ERROR) return rc;
    Header header(buffer);
    *count = Take(header, static_cast<unsigned char*>(destination), maximum);
    return Release(mutex);
}

extern "C" APIRET reset_buffer(void* buffer, HMTX mutex, ULONG timeout_ms) {
    hello(__FILE__, __func__);
    if (!buffer) return UTILITY_SUBSYSTEM_FAILURE;
    if (const APIRET rc = sem_timeout_hold(mutex, timeout_ms); rc != NO_ERROR) return rc;
    Header header(buffer);
    // Moving both offsets to 16, not just making them equal, lets a single write fill the whole
    // capacity again. C and T stay as they are.
    header.setW(kData);
    header.setR(kData);
    return Release(mutex);
}

extern "C" APIRET free_buffer(void* buffer, HMTX mutex) {
    hello(__FILE__, __func__);
    if (!buffer) return UTILITY_SUBSYSTEM_FAILURE;
    // T is the capacity plus the 16 header bytes, the same size that create_buffer asked for.
    return mem_pool_free(buffer, Header(buffer).T(), mutex, 0);
}
