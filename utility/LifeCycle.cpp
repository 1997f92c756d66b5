// LifeCycle.cpp - the exit list, the initialisation functions every library
// of the family runs, and this library's own initialisation and exit
// procedures.
#include "utility/LifeCycle.h"

#include "utility/LogControl.h"
#include "utility/LogSinks.h"
#include "utility/Lookup.h"
#include "utility/LookupAccessors.h"
#include "utility/Pools.h"
#include "utility/PoolNames.h"
#include "utility/ProcessLocks.h"
#include "utility/Reports.h"
#include "utility/RingBuffer.h"

#include "platform/kernel/Threads.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace vx::utility {

namespace {

// Bounds the wait for the exit list lock wherever the list is read or changed, as in DosExitList.
constexpr kernel::DWORD kListLockMs = 2000;
// Three minutes, against two seconds for list changes, because RunProcedures holds the lock while
// a procedure runs and another thread may have to wait for all of it.
constexpr kernel::DWORD kProcedureLockMs = 180000;
constexpr ULONG kTableHoldMs = 1250;
// Eight characters, which is also the greatest length UtilityCallback accepts for the configured
// version.
constexpr const char* kDnaVersion = "6.0.1.01";

// One module's registration. The pointers and the order are fixed by its first registration; later
// ones only raise the count. The name field holds nine characters and the terminator.
struct ExitEntry {
    EXIT_PROC threadExit;
    EXIT_PROC processExit;
    std::uint16_t order;
    char module[10];
    std::uint32_t attachedThreads;
    std::uint32_t registrations;
};

// The first count slots are filled and sorted by rising order. The current name is the module on
// whose behalf DosExitList acts, so it must be set before anything is registered or deregistered.
struct ExitList {
    ExitEntry** entries = nullptr;
    std::size_t capacity = 0;
    std::uint16_t count = 0;
    char current[10] = {};
};

ExitList& List() {
    static auto* list = new ExitList; // never destroyed: detach runs during static destruction
    return *list;
}

// Nine characters are compared because stored names are cut to nine: "abcdefghijk" is kept as
// "abcdefghi" and still matches. Two modules that share their first nine characters therefore
// share one entry.
bool SameModule(const char* a, const char* b) { return std::strncmp(a, b, 9) == 0; }

// Releases only what it obtained. A caller that must not go on without the lock tests the held
// member itself, as DosExitList does.
struct ListLock {
    explicit ListLock(kernel::DWORD ms) : held(TakeLocalLock(LocalLock::ExitList, ms) == kernel::WAIT_OBJECT_0) {}
    ~ListLock() {
        if (held) ReleaseLocalLock(LocalLock::ExitList);
    }
    bool held;
};

// Runs the chosen procedure of every entry of `module`, each under the lock.
void RunProcedures(const char* module, bool threadExit) {
    // The lock is taken anew for each matching entry, so other threads can get at the list between
    // two procedures. The registration count does not decide whether a procedure runs.
    ExitList& list = List();
    for (std::size_t i = 0; i < list.count; ++i) {
        ExitEntry* entry = list.entries[i];
        if (!SameModule(entry->module, module)) continue;
        ListLock lock(kProcedureLockMs);
        if (!lock.held) continue;
        EXIT_PROC procedure = threadExit ? entry->threadExit : entry->processExit;
        // The procedure may call deregister_exit from inside this loop, as both of this library's
        // procedures do. That only lowers a count and moves no entry, so the index stays valid.
        if (procedure) procedure(0);
        // Balances the increment made by AttachThreadProc; the test keeps the unsigned count from
        // wrapping when a thread was never attached.
        if (threadExit && entry->attachedThreads > 0) --entry->attachedThreads;
    }
}

// Makes or opens a table pool; a first initialiser clears it.
APIRET OpenTable(const char* name, ULONG bytes, void** base, HMTX* mutex, bool first) {
    int created = 0;
    if (const APIRET rc = mem_pool_allocate(name, base, bytes, mutex, 0, &created); rc != 0) return rc;
    // Only the first initialiser may clear: a later process would wipe entries that running
    // processes have already claimed.
    if (first && sem_timeout_hold(*mutex, kTableHoldMs) == 0) {
        std::memset(*base, 0, bytes);
        sem_release(*mutex);
    }
    return 0;
}

// A configured count of 0 becomes 10, so a table never has zero entries.
ULONG EntriesOf(const char* key) {
    const ULONG count = lookup_get_unsigned(key);
    return count == 0 ? 10 : count;
}

// A control table of the count that `count_key` gives (10 when 0).
template <typename Entry>
APIRET OpenEntries(const char* pool, const char* count_key, bool first, Entry*& table, ULONG& count, HMTX& mutex) {
    // The byte size is the entry count times the entry size. FreeLogState computes the same
    // product again from the stored count, so that count must not change while the table is open.
    const ULONG entries = EntriesOf(count_key);
    void* base = nullptr;
    // The table pointer and the count are set only after this succeeds, so a failed opening leaves
    // both as they were.
    if (const APIRET rc = OpenTable(pool, entries * sizeof(Entry), &base, &mutex, first); rc != 0) return rc;
    table = static_cast<Entry*>(base);
    count = entries;
    return 0;
}

// Fills the table from numbered configuration keys, once per process. When the feature is off, the
// count is 0 or the pool cannot be had, the table pointer stays null and the initialisation goes
// on.
void LoadScrambling(Process& process) {
    if (process.scramble) return;
    if (!is_lookup_field_present("logging.encrypt") || lookup_get_byte("logging.encrypt") == 0) return;
    std::snprintf(process.scrambleKey, sizeof process.scrambleKey, "%s", lookup_get_string("log_encrypt.key"));
    const ULONG count = lookup_get_unsigned("log_encrypt.countof_strings");
    if (count == 0) return;
    void* base = nullptr;
    if (OpenTable(kScramblePool, count * sizeof(ScrambleEntry), &base, &process.scrambleMutex, false) != 0) return;
    auto* table = static_cast<ScrambleEntry*>(base);
    for (ULONG i = 0; i < count; ++i) {
        char key[64];
        // The index is padded to three digits, so entry 7 is read from "log_encrypt.string_007"
        // and its option from "log_encrypt.string_007_option".
        std::snprintf(key, sizeof key, "log_encrypt.string_%03u", static_cast<unsigned>(i));
        std::snprintf(table[i].text, sizeof table[i].text, "%.99s", lookup_get_string(key));
        std::snprintf(key, sizeof key, "log_encrypt.string_%03u_option", static_cast<unsigned>(i));
        table[i].option = static_cast<std::uint16_t>(lookup_get_unsigned(key));
    }
    // Set after the loop has filled every entry, so a table pointer that is not null means a
    // complete table.
    process.scramble = table;
    process.scrambleCount = count;
}

void UtilityThreadExit(ULONG) { deregister_exit(&UtilityThreadExit); }

void UtilityProcessExit(ULONG) {
    // Gives back the table entries claimed by this process before its pools are freed. If the
    // process block or the table mutex cannot be had, the entries stay as they are, but the pools
    // are still freed.
    Process& process = ThisProcess();
    PIB* pib = nullptr;
    if (DosGetInfoBlocks(nullptr, &pib) == 0 && process.systemControl &&
        sem_timeout_hold(process.systemControlMutex, kTableHoldMs) == 0) {
        for (ULONG i = 0; i < process.systemControlCount; ++i) {
            SystemControlEntry& own = process.systemControl[i];
            if (!own.inUse || own.processId != pib->pib_ulpid) continue;
            // The index comes from the table itself, so it is checked against the log table's size
            // before use.
            if (own.logAttached && process.logControl && own.logIndex < process.logControlCount) {
                LogControlEntry& entry = process.logControl[own.logIndex];
                // The last process attached to a log clears the whole entry. Otherwise the count
                // drops by one, for example from 3 to 2, and the first writer is forgotten if it
                // was this process.
                if (entry.attached == 1) {
                    entry = LogControlEntry{};
                } else {
                    if (entry.firstWriter == pib->pib_ulpid) entry.firstWriter = 0;
                    if (entry.attached > 0) --entry.attached;
                }
            }
            // Resetting the entry also clears its in-use mark, which lets UtilityCallback hand the
            // slot to another process.
            own = SystemControlEntry{};
        }
        sem_release(process.systemControlMutex);
    }
    // Must come after the loop above, because it frees the tables and resets the Process fields
    // the loop reads.
    FreeLogState();
    deregister_exit(&UtilityProcessExit);
}

APIRET UtilityCallback(const char* configuration_file, EXIT_PROC thread_exit, EXIT_PROC process_exit, int first) {
    (void)configuration_file; // the lookup engine reads ".\system.dna" of the current directory
    // Turns off buffering of standard output; this has to come before anything is printed to it.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Process& process = ThisProcess();
    char banner[100] = {};
    // Every setting below is read through the lookup, so the configuration must be open first.
    if (const APIRET rc = lookup_open_configuration(first, banner); rc != 0) return rc;
    process.eventRecording = lookup_get_byte("event.activate");
    process.synchronising = lookup_get_byte("general.synchronise");
    process.tracing = lookup_get_byte("general.trace_enabled");

    int created = 0;
    if (const APIRET rc = mem_pool_allocate(kDirectoryPool, &process.directory, 4, &process.directoryMutex, 0,
                                            &created);
        rc != 0) {
        return rc;
    }
    // The count read here is also the number of slots searched for this process's own entry
    // further down.
    if (const APIRET rc = OpenEntries(kSystemControlPool, "general.system_control_max_users", first != 0,
                                      process.systemControl, process.systemControlCount, process.systemControlMutex);
        rc != 0) {
        return rc;
    }
    if (const APIRET rc = OpenEntries(kLogControlPool, "general.log_control_max_users", first != 0,
                                      process.logControl, process.logControlCount, process.logControlMutex);
        rc != 0) {
        return rc;
    }
    const ULONG users = process.systemControlCount;

    if (const APIRET rc = sem_timeout_hold(process.systemControlMutex, kTableHoldMs); rc != 0) {
        std::printf("system_control_sem locked\n");
        return rc;
    }
    // Claims the first vacant slot. The search and the marking happen under one hold of the mutex,
    // so two processes cannot take the same slot.
    SystemControlEntry* own = nullptr;
    for (ULONG i = 0; i < users && !own; ++i) {
        if (process.systemControl[i].inUse == 0) {
            own = &process.systemControl[i];
            *own = SystemControlEntry{};
            own->inUse = 1;
        }
    }
    sem_release(process.systemControlMutex);
    // Reached when each slot is in use, for example by an eleventh process when the table has ten
    // entries.
    if (!own) {
        std::printf("no vacant system control block\n");
        return 65001;
    }
    PIB* pib = nullptr;
    if (DosGetInfoBlocks(nullptr, &pib) != 0) return 65001;
    // FindOwnEntry and UtilityProcessExit recognise the entry by this id, so until it is written
    // neither of them finds the slot.
    own->processId = pib->pib_ulpid;

    // Files the procedures under the current module name, which start_initialisation has set just
    // before calling this function.
    if (const APIRET rc = register_exit(lookup_get_byte("exit_order.utility"), thread_exit, process_exit); rc != 0) {
        return rc;
    }
    LoadScrambling(process);
    logit(1, __FILE__, __func__, __LINE__, 0, "%s", banner);

    // Only as many characters as the configured version has are compared, without regard to case.
    // A leading part such as "6.0.1" therefore passes on five characters, while "6.0.2" fails.
    const std::string version = lookup_get_string("dna_version");
    if (::strncasecmp(version.c_str(), kDnaVersion, version.size()) != 0 || version.size() > 8) {
        event('5', __FILE__, __func__, __LINE__, 65001, "DNA version mismatch, expecting [ %s ], dna version [ %s ]",
              kDnaVersion, version.c_str());
        return 65001;
    }
    if (is_lookup_field_present("general.identifier")) {
        event('5', __FILE__, __func__, __LINE__, 0, "Drovan Identifier : [ %s ]",
              lookup_get_string("general.identifier"));
    } else {
        event('5', __FILE__, __func__, __LINE__, 0, "Drovan Identifier not present");
    }
    // Fewer than 4096 available bytes end the initialisation with 32051; exactly 4096 is enough.
    const ULONG available = available_malloc_memory();
    if (available < 4096) {
        event('2', __FILE__, __func__, __LINE__, 32051,
              "not enough allocatable memory: about %lu bytes available, %lu bytes required",
              static_cast<unsigned long>(available), 4096ul);
        return 32051;
    }
    char line[100];
    std::snprintf(line, sizeof line, "allocatable memory: at least %lu bytes available",
                  static_cast<unsigned long>(available));
    display_txt(line);
    return 0;
}

// Process detach at the process's end, for a process that initialised the
// library and has not detached yet. Registered once the kernel's own state
// exists, so it runs before that state goes.
void DetachAtExit() {
    // FreeLogState resets this pointer, so a process that has already detached does nothing here.
    // Otherwise the thread procedures run before the process procedures, as in LibraryEntry.
    if (!ThisProcess().systemControl) return;
    specific_cleanup_all("utility");
    general_cleanup_all("utility");
}

// Returns a reference so that start_initialisation can fill in the handle that utility_initialise
// later passes on for posting.
HEV& UtilitySyncEvent() {
    static HEV event = nullptr;
    return event;
}

} // namespace

// Never destroyed, because the detach at exit still reads it. FreeLogState replaces the contents,
// not the object, so references to it stay valid.
Process& ThisProcess() {
    static auto* process = new Process;
    return *process;
}

// Null before the initialisation, after FreeLogState, or when the process has no entry. The
// pointer leads into the table itself, so it must not be used once the tables are freed.
SystemControlEntry* FindOwnEntry() {
    Process& process = ThisProcess();
    if (!process.systemControl) return nullptr;
    PIB* pib = nullptr;
    if (DosGetInfoBlocks(nullptr, &pib) != 0) return nullptr;
    for (ULONG i = 0; i < process.systemControlCount; ++i) {
        SystemControlEntry& entry = process.systemControl[i];
        if (entry.inUse == 1 && entry.processId == pib->pib_ulpid) return &entry;
    }
    return nullptr;
}

// The lock lets one thread create the buffer while others wait and then find it made. After a
// failure the pointer is null again, so the next call tries once more.
bool EnsureBuffer(const char* name, ULONG capacity, void*& buffer, HMTX& mutex) {
    static auto* making = new std::mutex;
    std::lock_guard lock(*making);
    if (buffer) return true;
    if (create_buffer(name, &buffer, capacity, &mutex) == 0) return true;
    buffer = nullptr;
    return false;
}

// Counts each calling thread once and arranges the matching cleanup for its end. A call made
// before the library is initialised does not mark the thread, so a later call can still count it.
void NoteCallingThread() {
    static thread_local bool noted = false;
    if (noted || !ThisProcess().systemControl) return;
    noted = true;
    AttachThreadProc("utility");
    kernel::AtThreadExit([] { specific_cleanup_all("utility"); });
}

// A missing key and a key with the value 0 both give false; testing for presence first avoids
// reading a missing key.
bool IsSet(const char* key) { return is_lookup_field_present(key) && lookup_get_byte(key) != 0; }

// Frees the tables and buffers, then resets the fields. The reset must come last, since the calls
// above it read the pointers, counts and mutexes.
void FreeLogState() {
    Process& process = ThisProcess();
    mem_pool_free(process.systemControl, process.systemControlCount * sizeof(SystemControlEntry),
                  process.systemControlMutex, 0);
    mem_pool_free(process.logControl, process.logControlCount * sizeof(LogControlEntry), process.logControlMutex, 0);
    mem_pool_free(process.scramble, process.scrambleCount * sizeof(ScrambleEntry), process.scrambleMutex, 0);
    // The two buffers are freed only when they exist.
    if (process.eventBuffer) free_buffer(process.eventBuffer, process.eventBufferMutex);
    if (process.loggerBuffer) free_buffer(process.loggerBuffer, process.loggerBufferMutex);
    mem_pool_free(process.directory, 4, process.directoryMutex, 0);
    process = Process{};
}

// The result follows the list, so it is sorted by rising order; among equal orders the latest
// registered comes first.
std::vector<ExitListEntryView> ExitListEntries() {
    ListLock lock(kListLockMs);
    std::vector<ExitListEntryView> views;
    ExitList& list = List();
    for (std::size_t i = 0; i < list.count; ++i) {
        const ExitEntry& e = *list.entries[i];
        views.push_back({e.module, e.order, static_cast<long>(e.registrations), static_cast<long>(e.attachedThreads)});
    }
    return views;
}

// The returned string is built before the lock is released, so a change of name by another thread
// cannot alter it.
std::string CurrentModuleName() {
    ListLock lock(kListLockMs);
    return List().current;
}

// Cuts the name to nine characters, the length SameModule compares. Null becomes an empty name.
void SetCurrentModuleName(const char* module_name) {
    ListLock lock(kListLockMs);
    std::snprintf(List().current, sizeof List().current, "%.9s", module_name ? module_name : "");
}

// Keeps a use count per module and passes each event on to the exit list. False tells the caller
// that the attach or detach did not complete.
bool LibraryEntry(const char* module_name, APIRET (*initialise)(const char*), EntryReason reason) {
    switch (reason) {
    case EntryReason::ProcessAttach: {
        // Done before the first pool is allocated below.
        InitMapping();
        void* count = nullptr;
        HMTX mutex = nullptr;
        int created = 0;
        const std::string pool = std::string("\\USECOUNT\\") + module_name;
        if (mem_pool_allocate(pool.c_str(), &count, 4, &mutex, 0, &created) != 0) return false;
        if (sem_hold(mutex) != 0) return false;
        ++*static_cast<std::uint32_t*>(count);
        if (sem_release(mutex) != 0) {
            sem_release(mutex);
            return false;
        }
        return initialise("") == 0;
    }
    // Raises the module's thread count, which the cleanup in the detach case below lowers again.
    case EntryReason::ThreadAttach:
        AttachThreadProc(module_name);
        return true;
    case EntryReason::ThreadDetach:
        specific_cleanup_all(module_name);
        return true;
    case EntryReason::ProcessDetach: {
        void* count = nullptr;
        HMTX mutex = nullptr;
        int created = 0;
        const std::string pool = std::string("\\USECOUNT\\") + module_name;
        if (mem_pool_allocate(pool.c_str(), &count, 4, &mutex, 0, &created) != 0) return false;
        if (sem_hold(mutex) != 0) return false;
        auto& uses = *static_cast<std::uint32_t*>(count);
        // The count is unsigned, so it is held at 0 rather than wrapped.
        if (uses > 0) --uses;
        if (sem_release(mutex) != 0) {
            sem_release(mutex);
            return false;
        }
        // Thread procedures go first, because the process procedures may free what they use. Both
        // run whatever the use count has become.
        specific_cleanup_all(module_name);
        general_cleanup_all(module_name);
        return true;
    }
    }
    return true;
}

} // namespace vx::utility

extern "C" APIRET DosExitList(ULONG code, EXIT_PROC thread_exit, EXIT_PROC process_exit) {
    using namespace vx::utility;
    // The low byte is the operation and the next byte the order: 0x0501 adds an entry with order
    // 5. Operation 1 adds, 2 takes one registration back, and 3 succeeds without touching the
    // list.
    const ULONG operation = code & 0xFF;
    if (operation == 3) return 0;
    ListLock lock(kListLockMs);
    if (!lock.held) return 640; // ERROR_TIMEOUT: the list is not changed
    ExitList& list = List();
    APIRET result = 0;
    if (operation == 1) {
        // A module has one entry. Registering again only raises its count; the new procedures and
        // order are ignored.
        for (std::size_t i = 0; i < list.count; ++i) {
            if (SameModule(list.entries[i]->module, list.current)) {
                ++list.entries[i]->registrations;
                return 0;
            }
        }
        // Capacity starts at 0, so the first registration allocates ten slots and the eleventh
        // module makes it twenty. Only the pointers are copied; the entries stay where they are.
        if (list.count == list.capacity) {
            auto** grown = new (std::nothrow) ExitEntry*[list.capacity + 10]();
            if (!grown) {
                event('5', __FILE__, __func__, __LINE__, 65001, "DosExitList error - malloc failed");
                return 65001;
            }
            std::copy(list.entries, list.entries + list.count, grown);
            delete[] list.entries;
            list.entries = grown;
            list.capacity += 10;
        }
        const auto order = static_cast<std::uint16_t>((code >> 8) & 0xFF);
        // Finds the first entry whose order is not lower. With orders 1, 3 and 5, a new 3 goes to
        // index 1, ahead of the old 3.
        std::size_t at = 0;
        while (at < list.count && list.entries[at]->order < order) ++at;
        // Moves the pointers from the back so that none is overwritten before it is copied. The
        // slot at the end exists because of the growth step above.
        for (std::size_t i = list.count; i > at; --i) list.entries[i] = list.entries[i - 1];
        auto* entry = new ExitEntry{thread_exit, process_exit, order, {}, 0, 1};
        std::memcpy(entry->module, list.current, sizeof entry->module);
        list.entries[at] = entry;
        ++list.count;
    } else if (operation == 2) {
        // Looks for the current module and ignores the procedure arguments. The entry stays in the
        // list even at count 0, and ExitListProc is what frees it.
        for (std::size_t i = 0; i < list.count; ++i) {
            if (SameModule(list.entries[i]->module, list.current) && list.entries[i]->registrations > 0) {
                --list.entries[i]->registrations;
                break;
            }
        }
    } else {
        event('5', __FILE__, __func__, __LINE__, 1, "DosExitList failed - invalid parameter");
        result = 1;
    }
    return result;
}

// Packs the order into the second byte with operation 1: order 5 gives 1281. DosExitList keeps
// eight bits of it, so the order should lie between 0 and 255; 256 would arrive as 0.
extern "C" APIRET register_exit(ULONG order, EXIT_PROC thread_exit, EXIT_PROC process_exit) {
    return DosExitList(order * 256 + 1, thread_exit, process_exit);
}

// The argument does not select an entry; the current module's registration is what gets counted
// down.
extern "C" APIRET deregister_exit(EXIT_PROC procedure) { return DosExitList(2, procedure, procedure); }

// Does nothing for a module without an entry, so threads count only after the module has
// registered its procedures.
extern "C" void AttachThreadProc(const char* module_name) {
    using namespace vx::utility;
    ListLock lock(kListLockMs);
    ExitList& list = List();
    for (std::size_t i = 0; i < list.count; ++i) {
        if (SameModule(list.entries[i]->module, module_name ? module_name : "")) {
            ++list.entries[i]->attachedThreads;
            return;
        }
    }
}

extern "C" void specific_cleanup_all(const char* module_name) {
    vx::utility::RunProcedures(module_name ? module_name : "", true);
}

// The memory layer is released after the procedures because they still free pools, as
// UtilityProcessExit does through FreeLogState.
extern "C" APIRET general_cleanup_all(const char* module_name) {
    vx::utility::RunProcedures(module_name ? module_name : "", false);
    DosSubUnsetMem(nullptr);
    return 0;
}

// Runs the thread procedures of all modules and then empties the list; process procedures are not
// called. Returns 1 when done and 258 when the lock was not had.
extern "C" ULONG ExitListProc(void) {
    using namespace vx::utility;
    ListLock lock(kListLockMs);
    if (!lock.held) return 258;
    ExitList& list = List();
    for (std::size_t i = 0; i < list.count; ++i) {
        if (list.entries[i]->threadExit) list.entries[i]->threadExit(0);
    }
    // Deleting starts only after the last procedure has returned, since a procedure may call
    // DosExitList, which walks these entries.
    for (std::size_t i = 0; i < list.count; ++i) delete list.entries[i];
    delete[] list.entries;
    list.entries = nullptr;
    list.count = 0;
    // With capacity back at 0, the next registration allocates a new array.
    list.capacity = 0;
    return 1;
}

extern "C" APIRET start_initialisation(const char* module_name, INIT_CALLBACK init_callback,
                                       const char* configuration_file, EXIT_PROC process_exit, EXIT_PROC thread_exit,
                                       HEV* sync_event) {
    using namespace vx::utility;
    if (const APIRET rc = event_create(module_name, sync_event); rc != 0) {
        event('5', __FILE__, __func__, __LINE__, rc, "event_create failed");
        return rc;
    }
    HMTX first_mutex = nullptr;
    const std::string name = std::string("\\") + module_name + kRelease + "\\CONFIG";
    if (const APIRET rc = sem_create(name.c_str(), &first_mutex); rc != 0) return rc;
    int first = 0;
    // Decides which process is the first. The one that gets the mutex keeps it, so others fail
    // after 250 milliseconds and go to synchronise instead.
    if (DosRequestMutexSem(first_mutex, 250) == 0) {
        first = 1; // owned for the life of the process
    } else if (const APIRET rc = synchronise(*sync_event); rc != 0) {
        return rc;
    }
    // Must precede the callback, because register_exit files its entry under this name.
    SetCurrentModuleName(module_name);
    const char* file = configuration_file && *configuration_file ? configuration_file : ".\\system.dna";
    // The callback takes the thread procedure before the process procedure, the reverse of this
    // function's own parameters.
    return init_callback(file, thread_exit, process_exit, first);
}

extern "C" APIRET finish_initialisation(const char* module_name, const char* version_text, HEV sync_event) {
    // Posting comes at the end of a successful start and is the signal that synchronise waits for
    // in other processes.
    if (const APIRET rc = event_post(sync_event); rc != 0) {
        event('5', __FILE__, __func__, __LINE__, rc, "event_post failed");
        return rc;
    }
    if (lookup_get_byte("logging.show_dll_usage") != 0) {
        char line[1024];
        std::snprintf(line, sizeof line, "%s [ %s\\%s ]", version_text ? version_text : "",
                      lookup_get_string("general.libpath"), module_name ? module_name : "");
        display_txt(line);
    }
    return 0;
}

extern "C" APIRET synchronise(HEV sync_event) {
    // The flag is read from the configuration in UtilityCallback, so the setting has no effect
    // until this library's own callback has got that far.
    if (!vx::utility::ThisProcess().synchronising) return 0;
    for (int i = 0; i < 10; ++i) {
        const APIRET rc = event_wait(sync_event, 1000);
        if (rc != 0 && rc != 65002) {
            event('5', __FILE__, __func__, __LINE__, rc, "event_wait failed");
            return rc;
        }
    }
    return 0;
}

// Takes the stack size before the argument, unlike DosCreateThread. A failure is logged and its
// code returned unchanged.
extern "C" APIRET start_thread(PFNTHREAD function, TID* thread_id, ULONG stack_size, std::uintptr_t argument) {
    const APIRET rc = DosCreateThread(thread_id, function, argument, 2, stack_size);
    if (rc != 0) event('5', __FILE__, __func__, __LINE__, rc, "DosCreateThread failed");
    return rc;
}

// A thread that passes its own id ends inside DosKillThread, so it gets back here only on failure.
extern "C" APIRET kill_thread(TID thread_id) {
    const APIRET rc = DosKillThread(thread_id);
    if (rc != 0) event('5', __FILE__, __func__, __LINE__, rc, "DosKillThread failed");
    return rc;
}

// Starts, arranges the detach at exit and then announces the library as ready. The event is posted
// only when the start succeeded.
extern "C" APIRET utility_initialise(const char* configuration_file) {
    using namespace vx::utility;
    HEV& sync = UtilitySyncEvent();
    const APIRET started = start_initialisation("utility", &UtilityCallback, configuration_file,
                                                &UtilityProcessExit, &UtilityThreadExit, &sync);
    // Registered after the first use of everything the detach needs, and
    // also when the initialisation failed after claiming its entry.
    static const bool detachAtExit = std::atexit(&DetachAtExit) == 0;
    (void)detachAtExit;
    if (started != 0) return started;
    char version[200];
    std::snprintf(version, sizeof version, "%s, created %s", "utility runtime support 6.0.1.01", __DATE__);
    return finish_initialisation("utility", version, sync);
}
