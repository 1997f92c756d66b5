// PortDriver.cpp - the pool of port control blocks, the common frame and
// the closing of a thread's ports.
#include "ports/driver/PortDriver.h"

#include "platform/kernel/Threads.h"
#include "utility/LifeCycle.h"
#include "utility/LookupAccessors.h"
#include "utility/Pools.h"
#include "utility/Reports.h"

#include <cstring>
#include <ctime>
#include <set>

namespace vx::ports {
namespace {

// Manages a driver's table of port blocks in shared memory and the steps common to port drivers.
// The pool is opened first; after that a port function passes through PortFrame, which refuses
// calls without a pool or with a bad handle, before it reaches a block. A block is claimed under
// the pool mutex, stamped with its process and thread, and free again once its first word is 0.
// The same stamp lets a thread's ports be found and closed when the thread ends. The generic_
// functions forward to whichever driver function they are given.
constexpr APIRET kFailure = 30001;
constexpr APIRET kUninitialised = 30005;

struct Owner {
    ULONG process = 0;
    ULONG thread = 0;
};

// Process and thread are both needed, because the pool is shared by processes and a block must be
// matched to exactly one thread.
bool CurrentOwner(Owner& owner) {
    TIB* thread = nullptr;
    PIB* process = nullptr;
    if (DosGetInfoBlocks(&thread, &process) != 0 || thread == nullptr || process == nullptr) return false;
    owner.process = process->pib_ulpid;
    owner.thread = thread->tib_ptib2->tib2_ultid;
    return true;
}

// The index counts 4-byte words: word 0 is the in-use flag, 1 the process and 2 the thread.
// Copying with memcpy avoids alignment and aliasing trouble on a raw byte block.
ULONG Field(const unsigned char* block, int index) {
    ULONG value;
    std::memcpy(&value, block + 4 * index, 4);
    return value;
}
void SetField(unsigned char* block, int index, ULONG value) { std::memcpy(block + 4 * index, &value, 4); }

} // namespace

// A macro, so that the file, function and line reported are those of the failing place and not of
// a helper.
#define PORT_REPORT(code, ...) ::event('4', __FILE__, __func__, __LINE__, (code), __VA_ARGS__)

APIRET OpenPortPool(PortDriver& driver) {
    driver.count = lookup_get_unsigned(driver.instancesKey);
    // An absent or zero setting still yields a usable table of one port.
    if (driver.count == 0) driver.count = 1;
    const ULONG size = driver.count * driver.blockSize;
    void* base = nullptr;
    int created = 0;
    const APIRET rc = mem_pool_allocate(driver.poolName, &base, size, &driver.mutex, 0, &created);
    if (rc != 0) {
        PORT_REPORT(rc, "failed to allocate control-block of %u bytes", static_cast<unsigned>(size));
        return rc;
    }
    driver.pool = static_cast<unsigned char*>(base);
    return 0;
}

void FreePortPool(PortDriver& driver) {
    mem_pool_free(driver.pool, driver.count * driver.blockSize, driver.mutex, 0);
    // From here on PortFrame answers 30005 instead of letting a call reach memory that was given
    // back.
    driver.pool = nullptr;
}

APIRET PortFrame(PortDriver& driver) {
    if (driver.pool == nullptr || synchronise(driver.sync) != 0) return kUninitialised;
    return 0;
}

APIRET PortFrame(PortDriver& driver, ULONG handle) {
    if (const APIRET rc = PortFrame(driver)) return rc;
    // Handles are unsigned, so this one comparison covers every bad value; with 4 ports, 0 to 3
    // pass and 4 is refused.
    if (handle >= driver.count) {
        PORT_REPORT(kFailure, "invalid port handle");
        return kFailure;
    }
    return 0;
}

unsigned char* PortBlock(PortDriver& driver, ULONG handle) { return driver.pool + handle * driver.blockSize; }

PORT_STATISTICS& Statistics(PortDriver& driver, ULONG handle) {
    // The statistics record occupies the end of the block, so its place follows from the block
    // size, whatever fields the driver puts in front.
    return *reinterpret_cast<PORT_STATISTICS*>(PortBlock(driver, handle) + driver.blockSize - sizeof(PORT_STATISTICS));
}

std::string PortTag(PortDriver& driver, ULONG handle) {
    const char* tag = reinterpret_cast<const char*>(PortBlock(driver, handle) + driver.tagOffset);
    return std::string(tag, strnlen(tag, driver.tagSize));
}

APIRET ClaimPortBlock(PortDriver& driver, ULONG* handle) {
    // Search and marking happen under one hold of the mutex; otherwise two processes could find
    // the same vacant block and both take it.
    if (sem_hold(driver.mutex) != 0) return kFailure;
    // The port count serves as the mark for "none found", as it is never a valid index.
    ULONG found = driver.count;
    for (ULONG index = 0; index < driver.count; ++index) {
        unsigned char* block = PortBlock(driver, index);
        if (Field(block, 0) == 0) {
            // Cleared on claiming, because a release resets only the first word and leaves the
            // earlier user's data in place.
            std::memset(block, 0, driver.blockSize);
            SetField(block, 0, 1);
            found = index;
            break;
        }
    }
    if (sem_release(driver.mutex) != 0) {
        sem_release(driver.mutex);
        // The caller is told that the claim failed, so the block is handed back and the port is
        // not lost.
        if (found < driver.count) SetField(PortBlock(driver, found), 0, 0);
        return kFailure;
    }
    if (found == driver.count) {
        PORT_REPORT(kFailure, "no vacant ports");
        return kFailure;
    }
    *handle = found;
    return 0;
}

APIRET AcquirePort(PortDriver& driver, ULONG* handle, const char* tag) {
    Owner owner;
    // Settled before a block is claimed, so a failure here leaves nothing to undo.
    if (!CurrentOwner(owner)) {
        PORT_REPORT(kFailure, "DosGetInfoBlocks failed");
        return kFailure;
    }
    ULONG index = 0;
    if (const APIRET rc = ClaimPortBlock(driver, &index)) return rc;
    unsigned char* block = PortBlock(driver, index);
    SetField(block, 1, owner.process);
    SetField(block, 2, owner.thread);
    Statistics(driver, index).start_time = static_cast<ULONG>(std::time(nullptr));
    const char* stored = tag == nullptr || tag[0] == '\0' ? driver.defaultTag : tag;
    char* field = reinterpret_cast<char*>(block + driver.tagOffset);
    // A longer tag is cut to tagSize - 1 characters. strncpy adds no terminator in that case, so
    // the last byte is set separately.
    std::strncpy(field, stored, driver.tagSize - 1);
    field[driver.tagSize - 1] = '\0';
    *handle = index;
    return 0;
}

APIRET ReleasePort(PortDriver& driver, ULONG handle) {
    SetField(PortBlock(driver, handle), 0, 0);
    return 0;
}

APIRET CopyStatistics(PortDriver& driver, ULONG handle, PORT_STATISTICS* record) {
    std::memcpy(record, &Statistics(driver, handle), sizeof *record);
    return 0;
}

void ClosePortsOfThread(PortDriver& driver) {
    Owner owner;
    if (driver.pool != nullptr && CurrentOwner(owner)) {
        for (ULONG index = 0; index < driver.count; ++index) {
            const unsigned char* block = PortBlock(driver, index);
            if (Field(block, 0) != 0 && Field(block, 1) == owner.process && Field(block, 2) == owner.thread) {
                // Closed before it is released, since a released block may be claimed by someone
                // else at once. The results are ignored, so one failing port does not keep the
                // others open.
                driver.close(index);
                driver.release(index);
            }
        }
    } else if (driver.pool != nullptr) {
        PORT_REPORT(kFailure, "DosGetInfoBlocks failed");
    }
    sem_release(driver.mutex);
}

void NoteCallingThread(const char* module) {
    static thread_local std::set<std::string> noted;
    // The set belongs to the thread, so the attachment and the exit hook are made once for each
    // thread and module, however many calls follow.
    if (!noted.insert(module).second) return;
    AttachThreadProc(module);
    // The hook runs much later, at the end of the thread, and therefore keeps its own copy of the
    // name.
    const std::string name = module;
    vx::kernel::AtThreadExit([name] { specific_cleanup_all(name.c_str()); });
}

void MonitorPort(PortDriver& driver, ULONG handle, int direction, const void* data, ULONG length,
                 ULONG timeout_ms) {
    const std::string tag = PortTag(driver, handle);
    // Looked up for each message, so monitoring can be switched on or off while a port is open.
    if (lookup_tagged_get_byte(tag.c_str(), "monitor_enabled") == 0) return;
    monitor(lookup_tagged_get_byte(tag.c_str(), "monitor_mode"), direction, tag.c_str(), "", data, length,
            timeout_ms);
}

} // namespace vx::ports

// The nine dispatch names share one body for each argument count.
namespace {
template <typename Function, typename... Arguments>
APIRET Dispatch(Function function, Arguments... arguments) {
    // A null function gives 65001 without any call; otherwise the driver's own code is returned
    // unchanged.
    return function == nullptr ? 65001 : function(arguments...);
}
} // namespace

extern "C" {

APIRET generic_open(PORT_HANDLE_FN function, ULONG handle) { return Dispatch(function, handle); }
APIRET generic_close(PORT_HANDLE_FN function, ULONG handle) { return Dispatch(function, handle); }
APIRET generic_release(PORT_HANDLE_FN function, ULONG handle) { return Dispatch(function, handle); }
APIRET generic_checkpoint(PORT_HANDLE_FN function, ULONG handle) { return Dispatch(function, handle); }
APIRET generic_acquire(PORT_ACQUIRE_FN function, ULONG* handle, const char* tag) {
    return Dispatch(function, handle, tag);
}
APIRET generic_statistics(PORT_STATISTICS_FN function, ULONG handle, PORT_STATISTICS* record) {
    return Dispatch(function, handle, record);
}
APIRET generic_listen(PORT_LISTEN_FN function, ULONG handle, ULONG* new_handle, ULONG timeout_ms) {
    return Dispatch(function, handle, new_handle, timeout_ms);
}
APIRET generic_transmit(PORT_TRANSMIT_FN function, ULONG handle, const void* data, ULONG length) {
    return Dispatch(function, handle, data, length);
}
APIRET generic_receive(PORT_RECEIVE_FN function, ULONG handle, void* buffer, ULONG size, ULONG* received,
                       ULONG timeout_ms) {
    return Dispatch(function, handle, buffer, size, received, timeout_ms);
}

} // extern "C"
