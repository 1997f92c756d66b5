// ObjectTable.h - the table of kernel objects that every process of one system
// root shares, and this process's handles into it. Internal to platform/kernel.
//
// Exports (vx::kernel::detail): Kind, Object, Table, Session (the locked table
// with this process's view of it), the handle table, Wait (the one wait loop
// behind every wait call), Wake, the current thread's cancellation state.
//
// The model. The table is the file "<root>/kernel/objects", mapped shared by
// every process that uses a kernel object under that root, so two roots never
// see each other's objects and removing a root removes them all. It is guarded
// by a robust process-shared mutex: a process that dies holding it does not
// block the others. Each object slot records kind, name, state, owner (process
// slot, thread id, recursion) and a handle count per process; a process slot
// records pid and start time, so a dead process is told from a live one that
// reused its pid. Whoever takes the lock first reaps dead processes: their
// handles are dropped, their mutexes abandoned, and objects left without a
// handle are freed (a mapping's backing file "map-<slot>-<generation>" is
// unlinked with it). Waiters sleep on a futex word in the table that every
// state change bumps, and wake at least every 50 ms to reap.
//
// Files rather than named POSIX shared memory: the root is then the namespace
// by construction, and a crashed test leaves nothing behind outside its root.
#pragma once

#include "platform/kernel/WinBase.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vx::kernel::detail {

inline constexpr int kMaxProcesses = 64;
inline constexpr int kMaxObjects = 2048;
inline constexpr std::size_t kNameBytes = 264; // MAX_PATH and its terminator, rounded

enum class Kind : std::uint32_t { Free = 0, Mutex, Event, Semaphore, Mapping, Thread };

struct ProcessSlot {
    std::int32_t pid;
    std::uint32_t used;
    std::uint64_t startTime; // clock ticks since boot, from /proc/<pid>/stat
};

struct Object {
    Kind kind;
    std::uint32_t generation; // bumped when the slot is freed, so stale references fail
    char name[kNameBytes];    // empty for an unnamed object

    // Mutex: owner process slot (-1 when free), owner thread id, recursion.
    std::int32_t ownerProcess;
    std::int32_t ownerThread;
    std::uint32_t recursion;
    std::uint32_t abandoned; // set when the owner ended; the next acquirer is told

    // Event (and thread: signalled once it has ended).
    std::uint32_t manualReset;
    std::uint32_t signalled;
    std::uint32_t waiters;     // threads blocked on it now, for PulseEvent
    std::uint32_t pulseSeq;    // bumped by every PulseEvent that found waiters
    std::uint32_t pulseTokens; // waiters an auto-reset pulse may still release

    // Semaphore.
    std::int32_t count;
    std::int32_t maximum;

    // Mapping.
    std::uint64_t size;
    std::uint32_t readOnly;

    // Thread.
    std::uint32_t exitCode;

    std::uint32_t handles[kMaxProcesses]; // handles and views per process slot

    // The user the object belongs to: the effective user of the process that
    // created it (ObjectOwner.h).
    std::uint32_t ownerUser;
};

struct Table {
    std::uint32_t magic;
    std::uint32_t layout;
    pthread_mutex_t lock;
    std::uint32_t wakeSeq; // futex word; bumped on every state change
    std::uint32_t nextGeneration;
    ProcessSlot processes[kMaxProcesses];
    Object objects[kMaxObjects];
};

// A reference to one object of the table, checked against slot reuse.
struct ObjectRef {
    int slot = -1;
    std::uint32_t generation = 0;
    Kind kind = Kind::Free;
};

struct ThreadRecord;

// The table locked, with this process's slot. Opens the root's table on first
// use and after the root changed. Throws std::system_error when the table
// cannot be opened or mapped (the callers turn that into a Windows error).
// With `openDefaultRoot` false it throws when no root is open instead of
// opening the default one (work done as a thread ends, which must not bring
// a closed root back).
class Session {
public:
    Session() : Session(true) {}
    explicit Session(bool openDefaultRoot);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Table& table() { return *table_; }
    int process() const { return process_; }
    const std::filesystem::path& folder() const { return folder_; }

    // The object `ref` names, or null when it no longer exists.
    Object* Resolve(const ObjectRef& ref);
    // Finds a named object; null when none has that name.
    Object* FindNamed(const std::string& name, int* slot);
    // Claims a free slot for a new object of `kind`, with one handle of this
    // process; null when the table is full.
    Object* Allocate(Kind kind, const std::string& name, int* slot);
    // Drops one handle (or view) of this process; frees the object with its last.
    void Release(int slot);
    // Marks every mutex that thread `tid` of this process owns as abandoned.
    void AbandonThread(std::int32_t tid);

    // The path of a mapping's backing file.
    std::filesystem::path MappingFile(int slot, std::uint32_t generation) const;

    // Bumps the futex word and wakes every waiter of the root.
    void Wake();

private:
    Table* table_ = nullptr;
    int process_ = -1;
    std::filesystem::path folder_;
    std::unique_lock<std::mutex> local_;
};

// Validates and normalises an object name: strips "Global\" and "Local\";
// a name longer than MAX_PATH gives 206, one with another "\" gives 3.
// Returns false and sets the last error when the name is refused.
bool NormaliseName(const char* name, std::string* out);

// Process-local handles. A handle names an object of the table, or an object
// of another stand-in (ref.kind Free, `foreign` set).
HANDLE AddHandle(const ObjectRef& ref, std::shared_ptr<ThreadRecord> thread = {},
                 std::shared_ptr<void> foreign = {});
std::shared_ptr<void> LookupForeign(HANDLE handle);
bool LookupHandle(HANDLE handle, ObjectRef* ref, std::shared_ptr<ThreadRecord>* thread = nullptr);
// Removes the handle; answers its reference (Free for a foreign object).
bool RemoveHandle(HANDLE handle, ObjectRef* ref);

// Views of mappings, by base address.
void AddView(void* base, std::size_t length, const ObjectRef& ref);
bool RemoveView(void* base, std::size_t* length, ObjectRef* ref);

// The thread state that TerminateThread and SuspendThread act on; one per
// thread started by CreateThread.
struct ThreadRecord {
    std::mutex mutex;
    std::condition_variable changed;
    int suspendCount = 0;
    bool terminate = false;
    DWORD terminateCode = 0;
    std::int32_t tid = 0;
    bool started = false;
    int priority = 0;
    ObjectRef object;
    std::function<DWORD()> body;
};

// Thrown inside a thread at a cancellation point once TerminateThread (or
// ExitThread) asked it to end; caught by the thread's start routine wrapper.
// Not derived from std::exception, so ordinary handlers let it pass.
struct ThreadEnd {
    DWORD code;
};

// The calling thread's record, when CreateThread started it.
std::shared_ptr<ThreadRecord> CurrentThreadRecord();
void SetCurrentThreadRecord(std::shared_ptr<ThreadRecord> record);

// A cancellation point: throws ThreadEnd when termination was asked, and
// blocks while a suspension is pending.
void CancellationPoint();

// Makes sure the calling thread abandons its mutexes when it ends.
void WatchThreadExit();

// The wait loop. Waits for any (or all) of `refs` with a time-out in ms
// (INFINITE or 0 for a test); `ready` (optional) is polled too and, when it
// answers true, the wait answers WAIT_OBJECT_0 + count. Answers what
// WaitForMultipleObjects answers; sets the last error on WAIT_FAILED.
// With `take` false the signalled object is only reported, not taken.
DWORD Wait(const ObjectRef* refs, DWORD count, bool all, DWORD milliseconds,
           const std::function<bool()>& ready, bool take = true);

// Wakes every waiter of the root (a thread asked to end, a queue got input).
void WakeAll();

// The calling thread's id (the kernel's tid).
std::int32_t CurrentThreadId();

void SetLastErrorValue(DWORD error);
DWORD LastErrorValue();

} // namespace vx::kernel::detail
