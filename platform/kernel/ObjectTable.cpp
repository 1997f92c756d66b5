// ObjectTable.cpp - the shared object table, process slots, reaping, handles
// and the wait loop.
#include "platform/kernel/ObjectTable.h"

#include "platform/files/SystemRoot.h"
#include "platform/kernel/ProcessIdentity.h"
#include "platform/kernel/SharedBlock.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace vx::kernel::detail {

namespace fs = std::filesystem;

namespace {

// Keeps objects in one memory-mapped table shared between processes and maps process-local handle
// values onto its slots. A Session locks the Local state, then the table, attaches and registers
// this process when needed, and reaps dead processes before its caller touches a slot. Handles and
// views sit in Local under a second mutex, so a handle is first looked up as an ObjectRef and then
// resolved inside a Session. FutexWake moves the word that Wait sleeps on, and Wait then opens a
// fresh Session and judges its objects again.
constexpr std::uint32_t kMagic = 0x56584b54u; // "VXKT"
constexpr std::uint32_t kLayout = 1;
// Longest single sleep in Wait. A process that dies sends no wake, so its mutexes become free only
// when somebody opens a Session and reaps it.
constexpr auto kReapInterval = std::chrono::milliseconds(50);

thread_local DWORD tlsLastError = 0;
thread_local std::shared_ptr<ThreadRecord> tlsThread;

// The shared pointers keep a thread's record or a foreign object alive for as long as the handle
// stays in the map.
struct HandleEntry {
    ObjectRef ref;
    std::shared_ptr<ThreadRecord> thread;
    std::shared_ptr<void> foreign;
};

struct ViewEntry {
    std::size_t length;
    ObjectRef ref;
};

// What this process knows of the table of the open root.
struct Local {
    std::mutex mutex; // held for the length of a Session; guards the fields below
    Table* table = nullptr;
    int process = -1;
    int fd = -1;
    std::uint64_t rootGeneration = 0;
    fs::path folder;
    bool exiting = false;
    // Copy of `table` that WakeAll and Wait read without taking `mutex`; Attach sets it and Detach
    // clears it.
    std::atomic<Table*> wakeTable{nullptr};
    std::atomic<int> sleepers{0}; // threads inside a futex wait on `table`

    std::mutex handlesMutex; // guards handles and views
    std::unordered_map<std::uintptr_t, HandleEntry> handles;
    // Not reset when the handle map is cleared, so a handle value from a closed root does not come
    // to name an object of the next one.
    std::uintptr_t nextHandle = 4;
    std::map<void*, ViewEntry> views;
};

Local& L();

std::int32_t Gettid() { return static_cast<std::int32_t>(::syscall(SYS_gettid)); }

// Reads state and start time of a process from /proc; false when it is gone.
bool ProcessAlive(const ProcessSlot& slot) { return ProcessRunning(slot.pid, slot.startTime); }

// Counts over all process slots, views included. A total of zero is what lets an object be freed.
std::uint32_t HandleTotal(const Object& object) {
    std::uint32_t total = 0;
    for (auto count : object.handles) total += count;
    return total;
}

// The word changes before the wake call, so a waiter that read the old value but is not asleep yet
// gets a mismatch from FUTEX_WAIT and returns at once instead of missing the change.
void FutexWake(Table* table) {
    __atomic_add_fetch(&table->wakeSeq, 1, __ATOMIC_SEQ_CST);
    ::syscall(SYS_futex, &table->wakeSeq, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void LockTable(Table* table) {
    const int rc = ::pthread_mutex_lock(&table->lock);
    // With EOWNERDEAD the lock is held by this thread all the same. Unlocking it without the
    // consistent call would leave the mutex unusable for every process.
    if (rc == EOWNERDEAD) {
        // A process died inside the lock; the reaping that follows drops what
        // it held, so the table is made usable again.
        ::pthread_mutex_consistent(&table->lock);
    } else if (rc != 0) {
        throw std::system_error(rc, std::generic_category(), "kernel object table lock");
    }
}

// The slot keeps its old generation; stale references fail on the Free kind now and on the new
// generation once Allocate reuses the slot.
void FreeObject(Local& local, Object& object, int slot) {
    if (object.kind == Kind::Mapping) {
        std::error_code ec;
        // The name must match what Session::MappingFile builds, for example "map-5-12" for slot 5
        // and generation 12. The error_code form keeps a failed removal from throwing while the
        // table is locked.
        fs::remove(local.folder / ("map-" + std::to_string(slot) + "-" + std::to_string(object.generation)), ec);
    }
    object.kind = Kind::Free;
    object.name[0] = '\0';
}

// An owner slot of -1 makes the mutex signalled for any waiter, while `abandoned` stays set until
// the next Acquire reports and clears it.
void AbandonMutex(Object& object) {
    object.ownerProcess = -1;
    object.ownerThread = 0;
    object.recursion = 0;
    object.abandoned = 1;
}

// Drops every handle of process slot `p`, abandons its mutexes, frees its slot.
void DropProcess(Local& local, Table& table, int p) {
    for (int i = 0; i < kMaxObjects; ++i) {
        Object& object = table.objects[i];
        if (object.kind == Kind::Free) continue;
        // The whole count goes at once, however many handles and views the process held. Other
        // processes' counts stay, so an object they still use survives.
        object.handles[p] = 0;
        if (object.kind == Kind::Mutex && object.ownerProcess == p) AbandonMutex(object);
        if (HandleTotal(object) == 0) FreeObject(local, object, i);
    }
    table.processes[p] = ProcessSlot{};
}

// The caller must hold the table lock. This process's own slot is skipped, and a single wake at
// the end covers all dropped processes, since their abandoned mutexes may now be free for waiters.
void ReapDead(Local& local, Table& table) {
    bool changed = false;
    for (int p = 0; p < kMaxProcesses; ++p) {
        if (!table.processes[p].used || p == local.process) continue;
        if (!ProcessAlive(table.processes[p])) {
            DropProcess(local, table, p);
            changed = true;
        }
    }
    if (changed) FutexWake(&table);
}

// Drops this process's part of the table (root closing, process exiting).
void Detach(Local& local) {
    if (!local.table) return;
    Table* table = local.table;
    // A slot of -1 means this process is not registered, as in a forked child before its first
    // Session, so there is nothing of its own to drop.
    if (local.process >= 0) {
        LockTable(table);
        DropProcess(local, *table, local.process);
        FutexWake(table);
        ::pthread_mutex_unlock(&table->lock);
    }
    // Cleared before the unmapping, so a WakeAll that loads the pointer from here on finds null
    // and does nothing.
    local.wakeTable.store(nullptr);
    // A thread still asleep on the futex word would fault if the table went away.
    if (local.sleepers.load() == 0) ::munmap(table, sizeof(Table));
    if (local.fd >= 0) ::close(local.fd);
    local.table = nullptr;
    local.fd = -1;
    local.process = -1;
    {
        // `handlesMutex` is taken while the caller holds `mutex`. Code that needs both must keep
        // this order, as the fork handlers do, or two threads can deadlock.
        std::lock_guard lock(local.handlesMutex);
        local.handles.clear();
        local.views.clear();
    }
}

Table* MapTable(const fs::path& folder, int* fdOut) {
    fs::create_directories(folder);
    // Replacing the mode also strips group and other access from a folder that existed before,
    // leaving it open to its owner only.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path file = folder / "objects";
    const SharedBlock block = MapSharedBlock(file, sizeof(Table), [](void* base, const struct stat&) {
        auto* table = static_cast<Table*>(base);
        // The magic marks a table whose lock is already set up. Initialising that lock again while
        // another process uses it would break the mutual exclusion.
        if (table->magic == kMagic) return;
        InitRobustMutex(&table->lock);
        table->layout = kLayout;
        // Written last, so whoever sees the magic also sees a ready lock. The slots are not
        // touched here: zero bytes already read as Kind::Free and as an unused process slot.
        __atomic_store_n(&table->magic, kMagic, __ATOMIC_SEQ_CST);
    });
    if (!block.base) throw std::system_error(block.error, std::generic_category(), block.step + (" " + file.string()));
    *fdOut = block.fd;
    return static_cast<Table*>(block.base);
}

void Attach(Local& local, const fs::path& root, std::uint64_t generation) {
    local.folder = root / "kernel";
    local.table = MapTable(local.folder, &local.fd);
    local.rootGeneration = generation;
    local.wakeTable.store(local.table);
}

void RegisterProcess(Local& local) {
    Table& table = *local.table;
    // Reaping first gives back the slots of dead processes, so the search below fails only when
    // all 64 belong to processes that still run.
    ReapDead(local, table);
    for (int p = 0; p < kMaxProcesses; ++p) {
        if (table.processes[p].used) continue;
        table.processes[p] = ProcessSlot{static_cast<std::int32_t>(::getpid()), 1, ProcessStartTime(::getpid())};
        local.process = p;
        return;
    }
    throw std::system_error(ENOSPC, std::generic_category(), "kernel object table: too many processes");
}

void AtExit() {
    Local& local = L();
    std::lock_guard lock(local.mutex);
    Detach(local);
    local.exiting = true;
}

// Both locks are held across the fork so that the child does not inherit one locked by a thread
// that does not exist there. Parent and child each release their own copy.
void AtForkPrepare() { L().mutex.lock(); L().handlesMutex.lock(); }
void AtForkParent() { L().handlesMutex.unlock(); L().mutex.unlock(); }
void AtForkChild() {
    // The child shares the table mapping but not the parent's handles: it
    // registers as a process of its own on its first call.
    Local& local = L();
    local.handlesMutex.unlock();
    local.mutex.unlock();
    local.process = -1;
    local.handles.clear();
    local.views.clear();
    local.sleepers.store(0);
    tlsThread.reset();
}

// The first call creates the state and registers the root listener, the exit handler and the fork
// handlers exactly once, since a static local is initialised under the language's own guard.
Local& L() {
    static Local* local = [] {
        auto* created = new Local; // never destroyed: threads may outlive static destruction
        files::SystemRoot::AddListener([](files::RootEvent event, const fs::path&) {
            if (event != files::RootEvent::Closing) return;
            Local& l = L();
            std::lock_guard lock(l.mutex);
            Detach(l);
        });
        std::atexit(AtExit);
        ::pthread_atfork(AtForkPrepare, AtForkParent, AtForkChild);
        return created;
    }();
    return *local;
}

} // namespace

// ---- Session ----

Session::Session(bool openDefaultRoot) {
    Local& local = L();
    // The root's lock is taken before ours when it closes (our listener runs
    // under it), so the root is read before our lock is held: opening the
    // default root calls listeners too.
    fs::path root;
    std::uint64_t generation = 0;
    for (;;) {
        if (openDefaultRoot) {
            root = files::SystemRoot::Path();
        } else {
            const auto open = files::SystemRoot::OpenPath();
            if (!open) throw std::system_error(ENOENT, std::generic_category(), "no root is open");
            root = *open;
        }
        generation = files::SystemRoot::Generation();
        local_ = std::unique_lock(local.mutex);
        if (files::SystemRoot::IsOpen() && files::SystemRoot::Generation() == generation) break;
        local_.unlock(); // the root changed in between: read it again
    }
    // Set by AtExit after its Detach; without this test a late call would attach and register the
    // process again.
    if (local.exiting) throw std::system_error(ESHUTDOWN, std::generic_category(), "process is exiting");
    // A table from an earlier root is dropped before the new one is mapped, which also clears the
    // handles and views that referred to it.
    if (local.table && local.rootGeneration != generation) Detach(local);
    if (!local.table) Attach(local, root, generation);
    table_ = local.table;
    LockTable(table_);
    // The destructor does not run when a constructor throws, so the table lock has to be released
    // by hand here. The member `local_` releases the process lock itself.
    try {
        if (local.process < 0) {
            RegisterProcess(local);
        } else if (table_->processes[local.process].pid != ::getpid()) {
            // Our slot was taken over: only possible if we were reaped as dead.
            RegisterProcess(local);
        } else {
            ReapDead(local, *table_);
        }
    } catch (...) {
        ::pthread_mutex_unlock(&table_->lock);
        throw;
    }
    process_ = local.process;
    folder_ = local.folder;
}

// The table lock goes first and `local_` is released after this body, the reverse of the locking
// order. The process lock is not recursive, so a thread must not open a second Session while it
// holds one.
Session::~Session() { ::pthread_mutex_unlock(&table_->lock); }

Object* Session::Resolve(const ObjectRef& ref) {
    if (ref.slot < 0 || ref.slot >= kMaxObjects) return nullptr;
    Object& object = table_->objects[ref.slot];
    // Kind and generation together catch a slot that was freed and reused since the reference was
    // made.
    if (object.kind == Kind::Free || object.kind != ref.kind || object.generation != ref.generation) return nullptr;
    // An object that lives on through other processes still fails here once this process has no
    // handle or view of it left.
    if (object.handles[process_] == 0) return nullptr;
    return &object;
}

// Unnamed objects are passed over, so an empty name finds nothing. The kind is not compared: a
// search may return an object of another kind than the caller wants.
Object* Session::FindNamed(const std::string& name, int* slot) {
    for (int i = 0; i < kMaxObjects; ++i) {
        Object& object = table_->objects[i];
        if (object.kind != Kind::Free && object.name[0] != '\0' && name == object.name) {
            *slot = i;
            return &object;
        }
    }
    return nullptr;
}

Object* Session::Allocate(Kind kind, const std::string& name, int* slot) {
    for (int i = 0; i < kMaxObjects; ++i) {
        Object& object = table_->objects[i];
        if (object.kind != Kind::Free) continue;
        // Clears what the last object left behind, including every process's handle count and the
        // byte that ends the name.
        std::memset(&object, 0, sizeof(Object));
        object.kind = kind;
        // The counter is shared by the whole table and incremented before use, so the first object
        // gets 1 and a default ObjectRef with generation 0 does not match it.
        object.generation = ++table_->nextGeneration;
        // At most 263 bytes are copied, which leaves the last of the 264 as terminator.
        std::memcpy(object.name, name.data(), std::min(name.size(), kNameBytes - 1));
        object.ownerProcess = -1;
        object.ownerUser = static_cast<std::uint32_t>(::geteuid());
        object.handles[process_] = 1;
        *slot = i;
        return &object;
    }
    return nullptr;
}

void Session::Release(int slot) {
    Object& object = table_->objects[slot];
    // The test keeps the unsigned count from wrapping below zero. With counts of 2 here and 1 in
    // another process, one release leaves a total of 2 and the object stays.
    if (object.handles[process_] > 0) --object.handles[process_];
    if (HandleTotal(object) == 0) {
        FreeObject(L(), object, slot);
        Wake();
    }
}

void Session::AbandonThread(std::int32_t tid) {
    bool changed = false;
    for (auto& object : table_->objects) {
        // The process slot is compared as well as the thread id, so only mutexes held through this
        // process are touched.
        if (object.kind == Kind::Mutex && object.ownerProcess == process_ && object.ownerThread == tid) {
            AbandonMutex(object);
            changed = true;
        }
    }
    if (changed) Wake();
}

// FreeObject builds the same name on its own; a change to the format must be made in both places.
fs::path Session::MappingFile(int slot, std::uint32_t generation) const {
    return folder_ / ("map-" + std::to_string(slot) + "-" + std::to_string(generation));
}

void Session::Wake() { FutexWake(table_); }

// ---- Names ----

bool NormaliseName(const char* name, std::string* out) {
    // A null name becomes an empty one, which is accepted and stands for an unnamed object.
    std::string text = name ? name : "";
    for (const char* prefix : {"Global\\", "Local\\"}) {
        const std::size_t length = std::strlen(prefix);
        // At most one prefix is removed. "Global\Local\x" becomes "Local\x", which the backslash
        // test below then refuses.
        if (text.compare(0, length, prefix) == 0) {
            text.erase(0, length);
            break;
        }
    }
    // Measured after the prefix is gone, so the prefix does not count towards the 260. What passes
    // fits the table's name field with its terminator.
    if (text.size() > 260) {
        SetLastErrorValue(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    if (text.find('\\') != std::string::npos) {
        SetLastErrorValue(ERROR_PATH_NOT_FOUND);
        return false;
    }
    *out = std::move(text);
    return true;
}

// ---- Handles and views ----

HANDLE AddHandle(const ObjectRef& ref, std::shared_ptr<ThreadRecord> thread, std::shared_ptr<void> foreign) {
    Local& local = L();
    std::lock_guard lock(local.handlesMutex);
    // Values run 4, 8, 12 and so on, so zero is not handed out at the start and a removed handle's
    // value is not given to the next one.
    const std::uintptr_t value = local.nextHandle;
    local.nextHandle += 4;
    local.handles.emplace(value, HandleEntry{ref, std::move(thread), std::move(foreign)});
    return reinterpret_cast<HANDLE>(value);
}

// Null means either that the handle is unknown or that it names an object of the table; the two
// cases are not told apart.
std::shared_ptr<void> LookupForeign(HANDLE handle) {
    Local& local = L();
    std::lock_guard lock(local.handlesMutex);
    const auto it = local.handles.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == local.handles.end() ? nullptr : it->second.foreign;
}

bool LookupHandle(HANDLE handle, ObjectRef* ref, std::shared_ptr<ThreadRecord>* thread) {
    // GetCurrentThread's pseudo-handle names the calling thread.
    if (handle == reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2))) {
        // Only a thread with a record set has an object to name, so the pseudo-handle fails on
        // other threads.
        if (!tlsThread) return false;
        *ref = tlsThread->object;
        if (thread) *thread = tlsThread;
        return true;
    }
    Local& local = L();
    std::lock_guard lock(local.handlesMutex);
    const auto it = local.handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == local.handles.end()) return false;
    *ref = it->second.ref;
    if (thread) *thread = it->second.thread;
    return true;
}

// Only the process-local entry goes. The count in the shared table is untouched, so for a table
// object the caller must also give that up through Session::Release.
bool RemoveHandle(HANDLE handle, ObjectRef* ref) {
    Local& local = L();
    std::unique_lock lock(local.handlesMutex);
    const auto it = local.handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == local.handles.end()) return false;
    *ref = it->second.ref;
    // Moved out of the entry so that erasing it does not run the foreign object's destructor while
    // `handlesMutex` is held.
    auto foreign = std::move(it->second.foreign);
    local.handles.erase(it);
    lock.unlock(); // the foreign object's destructor may call back into the stand-in
    foreign.reset();
    return true;
}

void AddView(void* base, std::size_t length, const ObjectRef& ref) {
    Local& local = L();
    std::lock_guard lock(local.handlesMutex);
    local.views[base] = ViewEntry{length, ref};
}

// Forgets the view and hands back its length and reference; the unmapping and the release of the
// table count are left to the caller.
bool RemoveView(void* base, std::size_t* length, ObjectRef* ref) {
    Local& local = L();
    std::lock_guard lock(local.handlesMutex);
    const auto it = local.views.find(base);
    if (it == local.views.end()) return false;
    *length = it->second.length;
    *ref = it->second.ref;
    local.views.erase(it);
    return true;
}

// ---- Threads ----

std::shared_ptr<ThreadRecord> CurrentThreadRecord() { return tlsThread; }
void SetCurrentThreadRecord(std::shared_ptr<ThreadRecord> record) { tlsThread = std::move(record); }

std::int32_t CurrentThreadId() {
    thread_local const std::int32_t tid = Gettid();
    return tid;
}

void CancellationPoint() {
    // The local copy keeps the record and its mutex alive while this thread is blocked on it.
    const auto record = tlsThread;
    if (!record) return;
    std::unique_lock lock(record->mutex);
    for (;;) {
        // Tested before the suspension, so a suspended thread can still be ended. Whoever sets
        // `terminate` or lowers `suspendCount` must notify `changed`, or the thread sleeps on.
        if (record->terminate) throw ThreadEnd{record->terminateCode};
        if (record->suspendCount <= 0) return;
        record->changed.wait(lock);
    }
}

namespace {
struct ThreadExitWatch {
    bool armed = false;
    ~ThreadExitWatch() {
        if (!armed) return;
        try {
            // A thread ending after its root was closed (by the process's
            // exit or a test's end) has nothing left there to abandon, and
            // opening the default root now would race the exit's clean-up.
            Session session(false);
            session.AbandonThread(CurrentThreadId());
        } catch (...) {
            // The process is exiting or the root has gone: nothing is left to abandon.
        }
    }
};
thread_local ThreadExitWatch tlsExitWatch;
} // namespace

// Touching the thread-local also constructs it, and that is what makes its destructor run at the
// end of this thread. Acquire calls this for every mutex taken.
void WatchThreadExit() { tlsExitWatch.armed = true; }

void SetLastErrorValue(DWORD error) { tlsLastError = error; }

DWORD LastErrorValue() { return tlsLastError; }

// Takes no lock, so it may be called while other locks are held. With no table attached there is
// nobody to wake.
void WakeAll() {
    if (Table* table = L().wakeTable.load()) FutexWake(table);
}

// ---- The wait loop ----

namespace {

bool Signalled(const Object& object, int process, std::int32_t tid, bool registered, std::uint32_t entrySeq) {
    switch (object.kind) {
    case Kind::Mutex:
        // A mutex this very thread holds counts as signalled, which lets it be taken again without
        // blocking.
        return object.ownerProcess < 0 || (object.ownerProcess == process && object.ownerThread == tid);
    case Kind::Event:
        if (object.signalled) return true;
        // A pulse reaches only waiters registered before it. If `pulseSeq` was 7 at registration
        // and is 8 now, a manual-reset event passes, while an auto-reset one also needs a token
        // left.
        return registered && entrySeq != object.pulseSeq && (object.manualReset || object.pulseTokens > 0);
    case Kind::Semaphore:
        return object.count > 0;
    case Kind::Thread:
        return object.signalled != 0;
    default:
        return false;
    }
}

// Takes the object for the waiter; answers whether it was an abandoned mutex.
bool Acquire(Object& object, int process, std::int32_t tid) {
    // Call only after Signalled answered true under the same table lock; otherwise a semaphore's
    // count could drop below zero. Manual-reset events and threads stay signalled for other
    // waiters.
    switch (object.kind) {
    case Kind::Mutex: {
        if (object.ownerProcess == process && object.ownerThread == tid) {
            ++object.recursion;
        } else {
            object.ownerProcess = process;
            object.ownerThread = tid;
            object.recursion = 1;
        }
        WatchThreadExit();
        const bool abandoned = object.abandoned != 0;
        object.abandoned = 0;
        return abandoned;
    }
    case Kind::Event:
        // A plain signal is used up before a pulse token, so one wait consumes only one of the
        // two.
        if (object.signalled) {
            if (!object.manualReset) object.signalled = 0;
        } else if (!object.manualReset && object.pulseTokens > 0) {
            --object.pulseTokens;
        }
        return false;
    case Kind::Semaphore:
        --object.count;
        return false;
    default:
        return false;
    }
}

} // namespace

DWORD Wait(const ObjectRef* refs, DWORD count, bool all, DWORD milliseconds, const std::function<bool()>& ready,
           bool take) {
    // Zero objects are allowed when `ready` is given, which makes this a wait on the queue check
    // alone.
    if (count > MAXIMUM_WAIT_OBJECTS || (count == 0 && !ready)) {
        SetLastErrorValue(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    for (DWORD i = 0; i < count; ++i) {
        if (refs[i].kind == Kind::Mapping || refs[i].kind == Kind::Free) {
            SetLastErrorValue(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // Waiting for all refuses the same slot twice, since each object is taken once per entry
        // and one signal cannot serve two. Waiting for any accepts duplicates.
        if (all) {
            for (DWORD j = 0; j < i; ++j) {
                if (refs[j].slot == refs[i].slot) {
                    SetLastErrorValue(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
            }
        }
    }

    // A wait never outlives its root: once the root closes, it fails.
    const std::uint64_t rootGeneration = files::SystemRoot::IsOpen() ? files::SystemRoot::Generation() : 0;
    // Nor does it open another: a thread still waiting when the root closed
    // (a worker at a process's exit) must not bring the default root up.
    const bool opensRoot = rootGeneration == 0;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(milliseconds);
    const std::int32_t tid = CurrentThreadId();
    Local& local = L();
    std::vector<std::uint32_t> entrySeq(count, 0);
    bool registered = false;

    // Leaves the waiter count of the events consistent whichever way the wait ends.
    auto unregister = [&](Session& session) {
        if (!registered) return;
        for (DWORD i = 0; i < count; ++i) {
            if (Object* object = session.Resolve(refs[i])) {
                if (object->waiters > 0) --object->waiters;
                // With the last waiter gone, leftover tokens are dropped so that a later waiter
                // does not live off an old pulse.
                if (object->waiters == 0) object->pulseTokens = 0;
            }
        }
        registered = false;
    };

    for (;;) {
        Table* table = local.wakeTable.load();
        // Read before anything is checked. A change made between the check and the sleep then
        // moves the word away from `seq`, and the futex call returns at once.
        const std::uint32_t seq = table ? __atomic_load_n(&table->wakeSeq, __ATOMIC_SEQ_CST) : 0;
        try {
            CancellationPoint();
        } catch (const ThreadEnd&) {
            // The thread is leaving through an exception, so its waiter counts are taken back
            // first; otherwise the events would go on counting a thread that no longer waits.
            if (registered) {
                try {
                    Session session(opensRoot);
                    unregister(session);
                } catch (const std::system_error&) {
                    // The root went with the table the waiter was counted in.
                }
            }
            throw;
        }
        if (rootGeneration != 0 &&
            (!files::SystemRoot::IsOpen() || files::SystemRoot::Generation() != rootGeneration)) {
            SetLastErrorValue(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // The queue check takes the queue's own lock, so it runs outside the table lock.
        const bool input = ready && ready();
        {
            Session session(opensRoot);
            table = &session.table();
            const int process = session.process();
            std::vector<Object*> objects(count);
            for (DWORD i = 0; i < count; ++i) {
                objects[i] = session.Resolve(refs[i]);
                // Also reached in the middle of a wait, for instance when this process gives up
                // its last handle to one of the objects.
                if (!objects[i]) {
                    unregister(session);
                    SetLastErrorValue(ERROR_INVALID_HANDLE);
                    return WAIT_FAILED;
                }
            }
            if (all && count > 0) {
                // All objects are judged before one is taken, under a single lock, so the wait
                // gets all of them or none.
                bool every = true;
                for (DWORD i = 0; i < count && every; ++i) {
                    every = Signalled(*objects[i], process, tid, registered, entrySeq[i]);
                }
                if (every) {
                    DWORD answer = WAIT_OBJECT_0;
                    for (DWORD i = 0; i < count && take; ++i) {
                        // Only the first abandoned mutex shapes the answer: with entries 1 and 2
                        // abandoned it is WAIT_ABANDONED_0 + 1, though both are taken.
                        if (Acquire(*objects[i], process, tid) && answer == WAIT_OBJECT_0) answer = WAIT_ABANDONED_0 + i;
                    }
                    unregister(session);
                    session.Wake();
                    return answer;
                }
            } else {
                // The lowest signalled index wins when several are ready, and the others are left
                // untouched.
                for (DWORD i = 0; i < count; ++i) {
                    if (!Signalled(*objects[i], process, tid, registered, entrySeq[i])) continue;
                    const bool abandoned = take && Acquire(*objects[i], process, tid);
                    unregister(session);
                    session.Wake();
                    return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
                }
            }
            // Signalled objects take precedence over input found in the same round.
            if (input) {
                unregister(session);
                return WAIT_OBJECT_0 + count;
            }
            const auto now = std::chrono::steady_clock::now();
            // Comes after the checks, so a time-out of 0 still takes an object that is ready and
            // otherwise returns without being counted as a waiter.
            if (milliseconds != INFINITE && now >= deadline) {
                unregister(session);
                return WAIT_TIMEOUT;
            }
            // Done once, in the first round that has to sleep. Repeating it would count the thread
            // twice and overwrite the sequence numbers that reveal a pulse.
            if (!registered) {
                for (DWORD i = 0; i < count; ++i) {
                    ++objects[i]->waiters;
                    entrySeq[i] = objects[i]->pulseSeq;
                }
                registered = true;
            }
        }
        auto slice = std::chrono::duration_cast<std::chrono::nanoseconds>(kReapInterval);
        // The last sleep is cut to the time left: a wait of 120 ms sleeps about 50, 50 and 20 ms
        // when nothing wakes it.
        if (milliseconds != INFINITE) {
            slice = std::min(slice, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        deadline - std::chrono::steady_clock::now()));
        }
        // The deadline passed after the test above. A negative time-out would be refused by the
        // kernel, so another round is run and ends in WAIT_TIMEOUT if nothing is ready.
        if (slice.count() <= 0) continue;
        // Seconds and the remaining nanoseconds are split: a 50 ms slice gives 0 and 50000000.
        // FUTEX_WAIT takes this as a relative time.
        timespec timeout{static_cast<time_t>(slice.count() / 1000000000),
                         static_cast<long>(slice.count() % 1000000000)};
        local.sleepers.fetch_add(1);
        ::syscall(SYS_futex, &table->wakeSeq, FUTEX_WAIT, seq, &timeout, nullptr, 0);
        local.sleepers.fetch_sub(1);
    }
}

} // namespace vx::kernel::detail
