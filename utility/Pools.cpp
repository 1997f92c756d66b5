// Pools.cpp - shared pools: a named block made once and zero-filled under its
// pool mutex, sub-allocation under that mutex, and two memory helpers.
#include "utility/Pools.h"

#include "utility/PoolNames.h"
#include "utility/Reports.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace vx;

namespace {

// The counter of the mutex names of unnamed pools in this process.
std::atomic<unsigned> unnamedPools{0};

} // namespace

// The mutex is taken before the block is touched, so a process that makes the pool finishes
// zero-filling and formatting it before another caller that passes a mutex can open it. Steps
// after that record their failure in `rc` and fall through to one clean-up at the end. *base is
// written only on success.
extern "C" APIRET mem_pool_allocate(const char* name, void** base, ULONG size, HMTX* mutex, int suballocate,
                                    int* created) {
    const std::string pool = name ? name : "";
    int ignored = 0;
    // Gives the later writes a place to go, so the branches need no null test.
    if (!created) created = &ignored;
    bool held = false;
    if (mutex) {
        std::string mutexName = pool;
        // An unnamed pool still needs a mutex name of its own. The atomic counter hands each call
        // a different number: the first gets "\00000000", which sem_create turns into
        // "\SEM32\00000000.SEM".
        if (mutexName.empty()) {
            char number[16];
            std::snprintf(number, sizeof number, "\\%08u", unnamedPools.fetch_add(1));
            mutexName = number;
        }
        if (const APIRET rc = sem_create(mutexName.c_str(), mutex); rc != NO_ERROR) return rc;
        if (const APIRET rc = sem_timeout_hold(*mutex, utility::kPoolHoldMs); rc != NO_ERROR) {
            // The hold failed, so the mutex is only closed here, not released.
            sem_close(*mutex);
            *mutex = nullptr;
            return rc;
        }
        held = true;
    }

    // Everything after the mutex undoes itself on failure.
    void* block = nullptr;
    APIRET rc = NO_ERROR;
    if (!pool.empty()) {
        const std::string blockName = utility::BlockName(pool);
        // Making is tried before opening, so the answer itself tells whether this call is the
        // maker; no separate existence test could go stale in between.
        const APIRET made = DosAllocSharedMem(&block, blockName.c_str(), size, 0);
        if (made == NO_ERROR) {
            std::memset(block, 0, size);
            *created = 1;
            // Formatting comes after the zero-fill, which would otherwise wipe the sub-allocation
            // data. `block` stays set on failure so that the clean-up frees it.
            if (suballocate == 1 && DosSubSetMem(block, 1, size) != NO_ERROR) {
                UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "DosSubSetMem %s failed", pool.c_str());
                rc = UTILITY_SUBSYSTEM_FAILURE;
            }
        } else if (made == ERROR_ALREADY_EXISTS) {
            *created = 0;
            // An opened block is neither cleared nor formatted, since other processes may already
            // keep data in it. `size` plays no part here.
            if (DosGetNamedSharedMem(&block, blockName.c_str(), 0) != NO_ERROR) {
                block = nullptr;
                UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "DosGetNamedSharedMem failed");
                rc = UTILITY_SUBSYSTEM_FAILURE;
            }
        } else {
            block = nullptr;
            UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "DosAllocSharedMem %s failed", pool.c_str());
            rc = UTILITY_SUBSYSTEM_FAILURE;
        }
    } else if (DosAllocSharedMem(&block, nullptr, size, 0) != NO_ERROR) {
        block = nullptr;
        UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "DosAllocSharedMem failed");
        rc = UTILITY_SUBSYSTEM_FAILURE;
    } else {
        std::memset(block, 0, size);
        *created = 1;
        if (suballocate == 1 && DosSubSetMem(block, 1, size) != NO_ERROR) {
            UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "DosSubSetMem failed");
            rc = UTILITY_SUBSYSTEM_FAILURE;
        }
    }

    if (rc == NO_ERROR && held) {
        rc = sem_release(*mutex);
        // If the release fails, `held` stays true and the clean-up tries it once more.
        held = rc != NO_ERROR;
    }
    if (rc != NO_ERROR) {
        if (held) sem_release(*mutex);
        if (block) DosFreeMem(block);
        if (mutex) {
            sem_close(*mutex);
            *mutex = nullptr;
        }
        return rc;
    }
    *base = block;
    return NO_ERROR;
}

// The sub-allocation is undone while the block is still mapped, then the block is freed, then the
// mutex released. Each step runs only when the one before it succeeded.
extern "C" APIRET mem_pool_free(void* base, ULONG size, HMTX mutex, int suballocated) {
    if (!base || size == 0) return NO_ERROR;
    if (suballocated && DosSubUnsetMem(base) != NO_ERROR) {
        UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "DosSubUnsetMem failed");
        return UTILITY_SUBSYSTEM_FAILURE;
    }
    if (const APIRET rc = DosFreeMem(base); rc != NO_ERROR) {
        // An invalid handle goes unreported, but the caller still gets the failure code.
        if (rc != ERROR_INVALID_HANDLE) UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "DosFreeMem failed");
        return UTILITY_SUBSYSTEM_FAILURE;
    }
    if (mutex && sem_release(mutex) != NO_ERROR) {
        UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "sem_release failed");
        return UTILITY_SUBSYSTEM_FAILURE;
    }
    return NO_ERROR;
}

extern "C" APIRET mem_allocate(void* base, void** piece, ULONG size, HMTX mutex) {
    if (const APIRET rc = sem_timeout_hold(mutex, utility::kPoolHoldMs); rc != NO_ERROR) return rc;
    if (DosSubAllocMem(base, piece, size) != NO_ERROR) {
        // Only the base address is passed in, so the report has no pool name to give.
        UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "DosSubAllocMem %s failed", "UNKNOWN");
        sem_release(mutex);
        return UTILITY_SUBSYSTEM_FAILURE;
    }
    std::memset(*piece, 0, size);
    if (const APIRET rc = sem_release(mutex); rc != NO_ERROR) {
        // The caller is told of a failure and so will not free the piece; it goes back to the pool
        // here.
        DosSubFreeMem(base, *piece, size);
        sem_release(mutex);
        return rc;
    }
    return NO_ERROR;
}

extern "C" APIRET mem_free(void* base, void* piece, ULONG size, HMTX mutex) {
    if (!base || !piece || size == 0) return NO_ERROR;
    const APIRET first = sem_timeout_hold(mutex, utility::kPoolHoldMs);
    if (first != NO_ERROR) {
        // One more try; the piece goes back then, but the first try's code stands.
        if (sem_timeout_hold(mutex, utility::kPoolHoldMs) == NO_ERROR) {
            DosSubFreeMem(base, piece, size);
            sem_release(mutex);
        }
        return first;
    }
    // The result of the sub-allocator is not looked at; the answer speaks for the mutex alone.
    DosSubFreeMem(base, piece, size);
    if (sem_release(mutex) != NO_ERROR) return sem_release(mutex);
    return NO_ERROR;
}

// Searches by halving steps, 32767, 16383 and so on down to 1, going up after a success and down
// after a failure. If 65535 fails, 32768 is tried next; if that succeeds, `best` is 32768 and
// 49151 follows. Each trial block is freed at once.
extern "C" ULONG available_malloc_memory(void) {
    // Called through a volatile pointer, so the trial allocations are real.
    static void* (*volatile const allocate)(std::size_t) = std::malloc;
    constexpr ULONG kMost = 65535;
    ULONG size = kMost;
    ULONG best = 0;
    ULONG step = kMost;
    for (int round = 0; round < 24; ++round) {
        step /= 2;
        if (step == 0) break;
        void* trial = allocate(size);
        if (!trial) {
            size = size > step ? size - step : 0;
            continue;
        }
        std::free(trial);
        // The same size succeeded twice, which happens when the cap holds it at 65535, so more
        // rounds would learn nothing.
        if (size == best) break;
        best = size;
        size = size + step > kMost ? kMost : size + step;
    }
    return best;
}

extern "C" void* mem_mem(const void* haystack, ULONG haystack_length, const void* needle, ULONG needle_length) {
    const auto* hay = static_cast<const unsigned char*>(haystack);
    // Tested before the null checks, so an empty needle answers the haystack pointer as given,
    // even a null one.
    if (needle_length == 0) return const_cast<unsigned char*>(hay);
    if (!haystack || !needle || needle_length > haystack_length) return nullptr;
    // The length test above guarantees at least one round, and the bound keeps memcmp inside the
    // haystack: 5 bytes with a needle of 2 are tried at 0 to 3.
    for (ULONG at = 0; at + needle_length <= haystack_length; ++at) {
        if (std::memcmp(hay + at, needle, needle_length) == 0) return const_cast<unsigned char*>(hay + at);
    }
    return nullptr;
}
