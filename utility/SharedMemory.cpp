// SharedMemory.cpp - named blocks on kernel file mappings, and the table of
// the views this process mapped.
#include "utility/SharedMemory.h"

#include "utility/ObjectNames.h"
#include "utility/ProcessLocks.h"
#include "utility/Reports.h"
#include "utility/SharedViews.h"

#include "platform/kernel/FileMapping.h"
#include "platform/kernel/Handles.h"

#include <array>
#include <cstring>
#include <string>

namespace vx::utility {

namespace {

constexpr std::size_t kViewSlots = 256;

// One mapped view. The mapping handle is kept beside the address because DosFreeMem gets only the
// address and has to close both.
struct View {
    bool used = false;
    std::string name;
    void* base = nullptr;
    kernel::HANDLE mapping = nullptr;
};

// Guarded by the shared view lock.
std::array<View, kViewSlots>& Views() {
    // Allocated once and never deleted, so the table outlives static destruction and late callers
    // can still use it.
    static auto* views = new std::array<View, kViewSlots>;
    return *views;
}

// Initialising this constant registers both hooks when the library is loaded. They only clear the
// slots and unmap nothing.
[[maybe_unused]] const bool forgetViews = [] {
    // The kernel drops this process's views and handles with them.
    OnForkedChild([] { Views().fill(View{}); });
    OnRootClosing([] { Views().fill(View{}); });
    return true;
}();

// Records a view; false only when the lock cannot be had. A full table
// leaves the view unrecorded.
bool Record(const char* name, void* base, kernel::HANDLE mapping) {
    // The lock covers both the search for a known address and the claim of a slot, so two threads
    // cannot take the same slot.
    if (TakeLocalLock(LocalLock::SharedViews, kViewLockMs) != kernel::WAIT_OBJECT_0) return false;
    auto& views = Views();
    bool known = false;
    for (const auto& view : views) known = known || (view.used && view.base == base);
    // An address already in the table keeps its first entry, so an address never fills two slots.
    if (!known) {
        for (auto& view : views) {
            if (view.used) continue;
            view = View{true, name ? name : "", base, mapping};
            break;
        }
    }
    ReleaseLocalLock(LocalLock::SharedViews);
    return true;
}

// Maps a block made or opened as `mapping` and records it.
APIRET MapAndRecord(kernel::HANDLE mapping, const char* name, std::size_t zeroBytes, void** base) {
    // A length of 0 maps the whole block, which lets an opener map it without knowing its size.
    void* view = kernel::MapViewOfFile(mapping, kernel::FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view) {
        // Read before CloseHandle, which may replace the thread's last error.
        const APIRET error = kernel::GetLastError();
        kernel::CloseHandle(mapping);
        return error;
    }
    // Only a newly made block passes a size here; an opened one passes 0 and keeps its contents.
    if (zeroBytes > 0) std::memset(view, 0, zeroBytes);
    if (!Record(name, view, mapping)) {
        kernel::UnmapViewOfFile(view);
        kernel::CloseHandle(mapping);
        return UTILITY_SUBSYSTEM_FAILURE;
    }
    *base = view;
    return NO_ERROR;
}

} // namespace

// Matches the start address only, so a pointer into the middle of a block is not found. The `used`
// test keeps a null `base` from matching an empty slot.
bool IsRecordedView(const void* base) {
    for (const auto& view : Views()) {
        if (view.used && view.base == base) return true;
    }
    return false;
}

} // namespace vx::utility

using namespace vx;

extern "C" APIRET DosAllocSharedMem(void** base, const char* name, ULONG size, ULONG) {
    const utility::KernelName kernelName(name);
    // Rounds up to a multiple of 8: 13 becomes 20 and then 16, while 16 becomes 23 and then 16
    // again.
    const ULONG rounded = (size + 7u) & ~7u;
    kernel::HANDLE mapping = kernel::CreateFileMapping(kernel::INVALID_HANDLE_VALUE, nullptr, kernel::PAGE_READWRITE,
                                                       0, rounded, kernelName.c_str());
    if (!mapping) return kernel::GetLastError();
    // For an existing name the kernel still returns a valid handle, to the old block, and tells
    // the difference only through the last error. That handle must be closed, or it would keep the
    // block alive.
    if (kernel::GetLastError() == ERROR_ALREADY_EXISTS) {
        kernel::CloseHandle(mapping);
        return ERROR_ALREADY_EXISTS;
    }
    return utility::MapAndRecord(mapping, name, rounded, base);
}

extern "C" APIRET DosGetNamedSharedMem(void** base, const char* name, ULONG) {
    const utility::KernelName kernelName(name);
    kernel::HANDLE mapping = kernel::OpenFileMapping(kernel::FILE_MAP_ALL_ACCESS, kernel::FALSE, kernelName.c_str());
    if (!mapping) return kernel::GetLastError();
    return utility::MapAndRecord(mapping, name, 0, base);
}

extern "C" APIRET DosFreeMem(void* base) {
    using utility::LocalLock;
    const kernel::DWORD locked = utility::TakeLocalLock(LocalLock::SharedViews, utility::kViewLockMs);
    // A time-out sets no last error, so the wait's own answer is returned for it.
    if (locked != kernel::WAIT_OBJECT_0) return locked == kernel::WAIT_TIMEOUT ? locked : kernel::GetLastError();
    APIRET result = NO_ERROR;
    for (auto& view : utility::Views()) {
        if (!view.used || view.base != base) continue;
        // The slot is kept when unmapping fails, so the view stays recorded and can be freed
        // again.
        if (!kernel::UnmapViewOfFile(base)) {
            result = kernel::GetLastError();
            UTILITY_REPORT(result, "UnmapViewOfFile failed");
            break;
        }
        if (!kernel::CloseHandle(view.mapping)) {
            result = kernel::GetLastError();
            UTILITY_REPORT(result, "CloseHandle failed");
        }
        // Reached even when closing the handle failed: the view is gone by now, and its address
        // must not be found again.
        view = utility::View{};
        break;
    }
    utility::ReleaseLocalLock(LocalLock::SharedViews);
    return result;
}
