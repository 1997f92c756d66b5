// Instances.cpp - the library's life cycle and its instance table: one
// 128-byte entry per calling thread in the shared pool "\PROXY\FTBROKER",
// taken on the thread's first call and freed by its thread-exit procedure.
// Taking and freeing run under the pool's named semaphore; lookups read the
// table without it, since only the owning thread and its exit change an
// entry it can find.
#include "ftbroker/Ftbroker.h"

#include "platform/kernel/Threads.h"
#include "utility/LogSinks.h"
#include "utility/LookupAccessors.h"
#include "utility/Pools.h"
#include "utility/Reports.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Keeps a table of per-thread entries in shared memory and ties it to the start and end of the
// library. ftbroker_initialise hands ftbroker_init_callback to start_initialisation; the callback
// obtains the pool, fills the single Library object and registers the exit procedures. From then
// on find_instance looks up the calling thread's entry and allocate_instance takes a free one,
// which also raises the thread attach and arranges the detach. Reader handles live apart, in a
// per-process map keyed by the entry's index under its own mutex. Thread exit frees entry and
// handle; process exit gives back the pool.
constexpr APIRET kFailure = 30001;
constexpr const char* kPool = "\\PROXY\\FTBROKER";

// The table, its size and its count are set together and cleared together. A null table means that
// there is no pool to use, and the count is then 0, so a loop over the entries does nothing.
struct Library {
    FTBROKER_INSTANCE* table = nullptr;
    ULONG bytes = 0;
    ULONG count = 0;
    HMTX mutex = nullptr;
    HEV sync = nullptr;
};

Library& Lib() {
    static Library library;
    return library;
}

// Module handles do not fit the entry's 32 bits: this process keeps them.
std::mutex& ReaderMutex() {
    // Allocated once and not deleted, so an exit procedure that runs while static objects are
    // being destroyed still finds a live mutex. The map below is kept the same way.
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::map<ULONG, HMODULE>& ReaderModules() {
    static auto* modules = new std::map<ULONG, HMODULE>;
    return *modules;
}

#define FTBROKER_EVENT(cls, code, ...) ::event((cls), __FILE__, __func__, __LINE__, (code), __VA_ARGS__)

APIRET CallerIds(ULONG& process, ULONG& thread) {
    TIB* tib = nullptr;
    PIB* pib = nullptr;
    if (const APIRET rc = DosGetInfoBlocks(&tib, &pib); rc != 0 || tib == nullptr || pib == nullptr) {
        FTBROKER_EVENT('2', rc, "DosGetInfoBlocks failed");
        return kFailure;
    }
    process = pib->pib_ulpid;
    thread = tib->tib_ptib2->tib2_ultid;
    return 0;
}

// A thread's first entry ties the thread's end to the thread detach.
void NoteCallingThread() {
    static thread_local bool noted = false;
    if (noted) return;
    // Set before the attach call, so a nested entry on the same thread returns at once instead of
    // registering the exit twice.
    noted = true;
    ftbroker_dll_entry(FTBROKER_THREAD_ATTACH);
    vx::kernel::AtThreadExit([] { ftbroker_dll_entry(FTBROKER_THREAD_DETACH); });
}

void Display(const char* text) {
    // Text beyond 199 characters is cut off; display_txt gets a writable local copy.
    char line[200];
    std::snprintf(line, sizeof line, "%s", text);
    display_txt(line);
}

} // namespace

namespace vx::ftbroker {

HMODULE ReaderModule(ULONG index) {
    std::lock_guard lock(ReaderMutex());
    const auto found = ReaderModules().find(index);
    return found == ReaderModules().end() ? nullptr : found->second;
}

void SetReaderModule(ULONG index, HMODULE module) {
    std::lock_guard lock(ReaderMutex());
    // A null module removes the key. An index at or past the table's count still changes the map,
    // but no shared entry.
    if (module == nullptr) {
        ReaderModules().erase(index);
    } else {
        ReaderModules()[index] = module;
    }
    if (Lib().table != nullptr && index < Lib().count) Lib().table[index].reader_module = module != nullptr ? 1 : 0;
}

FTBROKER_INSTANCE* InstanceTable(ULONG* count) {
    if (count != nullptr) *count = Lib().count;
    return Lib().table;
}

} // namespace vx::ftbroker

extern "C" {

APIRET find_instance(ULONG* index) {
    ULONG process = 0, thread = 0;
    if (const APIRET rc = CallerIds(process, thread)) return rc;
    Library& lib = Lib();
    for (ULONG i = 0; i < lib.count && lib.table != nullptr; ++i) {
        const FTBROKER_INSTANCE& entry = lib.table[i];
        // Both ids must match because the pool is shared between processes. in_use must be tested
        // too, since a freed entry keeps its old ids.
        if (entry.in_use != 0 && entry.process_id == process && entry.thread_id == thread) {
            *index = i;
            return 0;
        }
    }
    return FT_SUBSYSTEM_FAILURE;
}

APIRET allocate_instance(ULONG* index) {
    ULONG process = 0, thread = 0;
    if (const APIRET rc = CallerIds(process, thread)) return rc;
    Library& lib = Lib();
    if (lib.table == nullptr || sem_hold(lib.mutex) != 0) return kFailure;
    // The count itself stands for "none free": with 50 entries the valid indexes are 0 to 49, and
    // 50 survives the loop only when all are taken.
    ULONG free = lib.count;
    for (ULONG i = 0; i < lib.count; ++i) {
        if (lib.table[i].in_use == 0) {
            free = i;
            break;
        }
    }
    if (free == lib.count) {
        FTBROKER_EVENT('2', FT_RETRY,
                       "ftbroker maximum instances already active (dna ftbroker.max_instances currently set to %u)",
                       static_cast<unsigned>(lib.count));
        sem_release(lib.mutex);
        return FT_RETRY;
    }
    FTBROKER_INSTANCE& entry = lib.table[free];
    // Thread exit clears in_use alone, so the previous owner's remaining fields, such as
    // reader_module, are wiped here.
    std::memset(&entry, 0, sizeof entry);
    entry.process_id = process;
    entry.thread_id = thread;
    entry.in_use = 1;
    if (sem_release(lib.mutex) != 0) {
        entry.in_use = 0;
        sem_release(lib.mutex);
        return kFailure;
    }
    *index = free;
    // Called after the semaphore is released, so the attach work does not hold up other threads'
    // allocations.
    NoteCallingThread();
    return 0;
}

APIRET ftbroker_init_callback(const char*, EXIT_PROC thread_exit, EXIT_PROC process_exit, int) {
    hello(__FILE__, __func__);
    Display("ftbroker is hardwired to use port_sockets communications");
    const ULONG count = lookup_get_unsigned("ftbroker.max_instances");
    if (count < 1) {
        FTBROKER_EVENT('2', FT_NOT_CONFIGURED, "ftbroker.max_instances not set in dna");
        return FT_NOT_CONFIGURED;
    }
    Library& lib = Lib();
    void* base = nullptr;
    int created = 0;
    // With 128-byte entries, a setting of 50 asks for 6400 bytes.
    const ULONG bytes = count * sizeof(FTBROKER_INSTANCE);
    if (const APIRET rc = mem_pool_allocate(kPool, &base, bytes, &lib.mutex, 0, &created)) return rc;
    lib.table = static_cast<FTBROKER_INSTANCE*>(base);
    lib.bytes = bytes;
    lib.count = count;
    Display("ftbroker does not support Callback");
    if (const APIRET rc = register_exit(lookup_get_byte("exit_order.ftbroker"), thread_exit, process_exit)) {
        FTBROKER_EVENT('2', rc, "register_exit failed");
        return FT_SUBSYSTEM_FAILURE;
    }
    return 0;
}

APIRET ftbroker_initialise(const char* configuration_file) {
    Library& lib = Lib();
    const APIRET started = start_initialisation("ftbroker", &ftbroker_init_callback, configuration_file,
                                                &ftbroker_process_exit, &ftbroker_thread_exit, &lib.sync);
    if (started != 0) return started;
    char version[300];
    std::snprintf(version, sizeof version, "%s, created %s", "ftbroker agent proxy (linux, gcc " __VERSION__ ") 6.0.1.01",
                  __DATE__ " " __TIME__);
    return finish_initialisation("ftbroker", version, lib.sync);
}

void ftbroker_thread_exit(ULONG) {
    hello(__FILE__, __func__);
    ULONG process = 0, thread = 0;
    Library& lib = Lib();
    if (CallerIds(process, thread) == 0 && lib.table != nullptr && sem_hold(lib.mutex) == 0) {
        // The scan does not stop at the first match, so each entry the thread holds is freed.
        // ReaderMutex is taken inside the semaphore; code that needs both must keep this order or
        // risk a deadlock.
        for (ULONG i = 0; i < lib.count; ++i) {
            FTBROKER_INSTANCE& entry = lib.table[i];
            if (entry.in_use != 0 && entry.process_id == process && entry.thread_id == thread) {
                entry.in_use = 0;
                std::lock_guard lock(ReaderMutex());
                ReaderModules().erase(i);
            }
        }
        sem_release(lib.mutex);
    }
    deregister_exit(&ftbroker_thread_exit);
}

void ftbroker_process_exit(ULONG) {
    hello(__FILE__, __func__);
    Library& lib = Lib();
    // The pool is given back while its size and semaphore are still recorded; the null table then
    // makes a repeated call skip this step.
    if (lib.table != nullptr) mem_pool_free(lib.table, lib.bytes, lib.mutex, 0);
    lib.table = nullptr;
    lib.bytes = 0;
    lib.count = 0;
    {
        std::lock_guard lock(ReaderMutex());
        ReaderModules().clear();
    }
    deregister_exit(&ftbroker_process_exit);
}

// Each known reason passes the same initialise function to LibraryEntry and differs only in the
// EntryReason; an unknown reason does nothing and returns 1.
int ftbroker_dll_entry(ULONG reason) {
    using vx::utility::EntryReason;
    switch (reason) {
    case FTBROKER_PROCESS_ATTACH:
        return vx::utility::LibraryEntry("ftbroker", &ftbroker_initialise, EntryReason::ProcessAttach);
    case FTBROKER_THREAD_ATTACH:
        return vx::utility::LibraryEntry("ftbroker", &ftbroker_initialise, EntryReason::ThreadAttach);
    case FTBROKER_THREAD_DETACH:
        return vx::utility::LibraryEntry("ftbroker", &ftbroker_initialise, EntryReason::ThreadDetach);
    case FTBROKER_PROCESS_DETACH:
        return vx::utility::LibraryEntry("ftbroker", &ftbroker_initialise, EntryReason::ProcessDetach);
    default:
        return 1;
    }
}

} // extern "C"
