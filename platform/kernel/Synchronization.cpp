// Synchronization.cpp - mutexes, events, semaphores, waits and handle closing.
#include "platform/kernel/Synchronization.h"

#include "platform/kernel/Handles.h"
#include "platform/kernel/ObjectTable.h"
#include "platform/kernel/SynchronizationInternal.h"

#include "platform/forms/Clock.h"
#include "platform/forms/MessageQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <system_error>
#include <vector>

namespace vx::kernel {

using detail::Kind;
using detail::Object;
using detail::ObjectRef;
using detail::Session;

namespace detail {

// Lookup, allocation and init run inside one Session, so two creators of the same name cannot both
// miss it and make two objects. An empty normalised name means an unnamed object and skips the
// lookup. For an existing object init is not called, so the caller's initial values have no effect
// on it.
HANDLE CreateObject(Kind kind, LPCSTR rawName, const std::function<bool(Session&, Object&, int slot)>& init) {
    std::string name;
    if (!NormaliseName(rawName, &name)) return nullptr;
    try {
        Session session;
        int slot = -1;
        if (!name.empty()) {
            if (Object* existing = session.FindNamed(name, &slot)) {
                if (existing->kind != kind) {
                    SetLastErrorValue(ERROR_INVALID_HANDLE);
                    return nullptr;
                }
                // Counts the new handle for this process; CloseHandle gives the count back through
                // Release.
                ++existing->handles[session.process()];
                const HANDLE handle = AddHandle(ObjectRef{slot, existing->generation, kind});
                SetLastErrorValue(ERROR_ALREADY_EXISTS);
                return handle;
            }
        }
        Object* object = session.Allocate(kind, name, &slot);
        if (!object) {
            SetLastErrorValue(ERROR_NO_SYSTEM_RESOURCES);
            return nullptr;
        }
        // A refusing init has already set the last error, so it is left alone here and the slot is
        // given back before a handle exists.
        if (!init(session, *object, slot)) {
            session.Release(slot);
            return nullptr;
        }
        const HANDLE handle = AddHandle(ObjectRef{slot, object->generation, kind});
        session.Wake();
        SetLastErrorValue(ERROR_SUCCESS);
        return handle;
    } catch (const std::system_error&) {
        SetLastErrorValue(ERROR_NO_SYSTEM_RESOURCES);
        return nullptr;
    }
}

HANDLE OpenObject(Kind kind, LPCSTR rawName) {
    // Unlike CreateObject, a null or empty name is an error here, since an unnamed object cannot
    // be looked up.
    if (!rawName || !*rawName) {
        SetLastErrorValue(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string name;
    if (!NormaliseName(rawName, &name)) return nullptr;
    try {
        Session session;
        int slot = -1;
        Object* existing = session.FindNamed(name, &slot);
        if (!existing) {
            SetLastErrorValue(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        if (existing->kind != kind) {
            SetLastErrorValue(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        ++existing->handles[session.process()];
        SetLastErrorValue(ERROR_SUCCESS);
        return AddHandle(ObjectRef{slot, existing->generation, kind});
    } catch (const std::system_error&) {
        SetLastErrorValue(ERROR_NO_SYSTEM_RESOURCES);
        return nullptr;
    }
}

// The kind is checked on the handle's own reference before the table is locked, then the reference
// is resolved under the lock, since the object may have gone meanwhile. The action's answer is
// passed on as it is, so an action that returns FALSE must set the last error itself.
BOOL WithObject(HANDLE handle, Kind kind, const std::function<BOOL(Session&, Object&)>& action) {
    ObjectRef ref;
    if (!LookupHandle(handle, &ref) || ref.kind != kind) {
        SetLastErrorValue(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    try {
        Session session;
        Object* object = session.Resolve(ref);
        if (!object) {
            SetLastErrorValue(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        return action(session, *object);
    } catch (const std::system_error&) {
        SetLastErrorValue(ERROR_INVALID_HANDLE);
        return FALSE;
    }
}

} // namespace detail

namespace {

// How long, in real time, a message wait on virtual time lets other threads
// signal or send before its own time passes.
constexpr DWORD kVirtualGraceMs = 50;

// Shared by the three public waits. It turns all handles into references before waiting, so one
// bad handle fails the call with nothing taken. A count of 0, even with null handles, is accepted
// for message waits that watch the queue alone through `ready`.
DWORD WaitOn(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
             const std::function<bool()>& ready) {
    if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
        detail::SetLastErrorValue(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<ObjectRef> refs(count);
    for (DWORD i = 0; i < count; ++i) {
        if (!detail::LookupHandle(handles[i], &refs[i])) {
            detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    try {
        return detail::Wait(refs.data(), count, waitAll != FALSE, milliseconds, ready);
    } catch (const std::system_error&) {
        detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
}

} // namespace

// ---- Handles ----

BOOL CloseHandle(HANDLE handle) {
    // The pseudo handles of GetCurrentProcess (-1) and GetCurrentThread (-2) have no table entry;
    // closing them succeeds and does nothing.
    if (handle == reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)) ||
        handle == reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2))) {
        return TRUE;
    }
    ObjectRef ref;
    // The handle is removed before its object is released, so closing it a second time finds
    // nothing and fails with ERROR_INVALID_HANDLE.
    if (!detail::RemoveHandle(handle, &ref)) {
        detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (ref.kind == Kind::Free) return TRUE; // another stand-in's object, dropped above
    try {
        Session session;
        if (session.Resolve(ref)) session.Release(ref.slot);
    } catch (const std::system_error&) {
        // The root has gone: its objects went with it.
    }
    return TRUE;
}

// Stores an object that lives outside the shared table. The stored void pointer is the
// HandleObject address itself, which is what lets FindHandleObject cast it back; storing a derived
// class's address instead could break that cast.
HANDLE AddHandleObject(std::shared_ptr<HandleObject> object) {
    return detail::AddHandle(ObjectRef{}, nullptr, std::shared_ptr<void>(object, object.get()));
}

std::shared_ptr<HandleObject> FindHandleObject(HANDLE handle) {
    auto foreign = detail::LookupForeign(handle);
    return std::static_pointer_cast<HandleObject>(foreign);
}

DWORD GetLastError() { return detail::LastErrorValue(); }
void SetLastError(DWORD error) { detail::SetLastErrorValue(error); }

// ---- Mutexes ----

HANDLE CreateMutex(SECURITY_ATTRIBUTES*, BOOL initialOwner, LPCSTR name) {
    // The owner is the pair of process and thread, the same pair ReleaseMutex compares. Ownership
    // starts at one level, so a single ReleaseMutex frees the mutex.
    return detail::CreateObject(Kind::Mutex, name, [&](Session& session, Object& object, int) {
        if (initialOwner) {
            object.ownerProcess = session.process();
            object.ownerThread = detail::CurrentThreadId();
            object.recursion = 1;
            detail::WatchThreadExit();
        }
        return true;
    });
}

// The access and inherit arguments are ignored, as in OpenEvent and OpenSemaphore.
HANDLE OpenMutex(DWORD, BOOL, LPCSTR name) { return detail::OpenObject(Kind::Mutex, name); }

BOOL ReleaseMutex(HANDLE mutex) {
    return detail::WithObject(mutex, Kind::Mutex, [](Session& session, Object& object) {
        if (object.ownerProcess != session.process() || object.ownerThread != detail::CurrentThreadId() ||
            object.recursion == 0) {
            detail::SetLastErrorValue(ERROR_NOT_OWNER);
            return FALSE;
        }
        // Only the last level frees the mutex: with a recursion of 3, two calls leave 2 and then 1
        // and wake nobody, and the third clears the owner and wakes the waiters. The free mark is
        // -1 because process() is used as an array index, where 0 can be a real process.
        if (--object.recursion == 0) {
            object.ownerProcess = -1;
            object.ownerThread = 0;
            session.Wake();
        }
        return TRUE;
    });
}

// ---- Events ----

HANDLE CreateEvent(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCSTR name) {
    return detail::CreateObject(Kind::Event, name, [&](Session&, Object& object, int) {
        object.manualReset = manualReset ? 1 : 0;
        object.signalled = initialState ? 1 : 0;
        return true;
    });
}

HANDLE OpenEvent(DWORD, BOOL, LPCSTR name) { return detail::OpenObject(Kind::Event, name); }

BOOL SetEvent(HANDLE event) {
    return detail::WithObject(event, Kind::Event, [](Session& session, Object& object) {
        // The signal is a flag and not a count, so two calls before any wait leave the same state
        // as one.
        object.signalled = 1;
        session.Wake();
        return TRUE;
    });
}

BOOL ResetEvent(HANDLE event) {
    return detail::WithObject(event, Kind::Event, [](Session&, Object& object) {
        object.signalled = 0;
        return TRUE;
    });
}

BOOL PulseEvent(HANDLE event) {
    return detail::WithObject(event, Kind::Event, [](Session& session, Object& object) {
        // Cleared even when nobody waits, so a pulse also undoes an earlier SetEvent and a thread
        // that comes later finds the event clear.
        object.signalled = 0;
        if (object.waiters > 0) {
            // Only the threads registered before this pulse may take it.
            ++object.pulseSeq;
            // An auto-reset pulse carries one token, for the one thread it may release. A
            // manual-reset pulse releases all registered waiters, so it needs no token count.
            object.pulseTokens = object.manualReset ? 0 : 1;
            session.Wake();
        }
        return TRUE;
    });
}

// ---- Semaphores ----

HANDLE CreateSemaphore(SECURITY_ATTRIBUTES*, LONG initial, LONG maximum, LPCSTR name) {
    // Checked before the name is looked up, so bad counts fail even when the semaphore already
    // exists.
    if (maximum <= 0 || initial < 0 || initial > maximum) {
        detail::SetLastErrorValue(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return detail::CreateObject(Kind::Semaphore, name, [&](Session&, Object& object, int) {
        object.count = initial;
        object.maximum = maximum;
        return true;
    });
}

HANDLE OpenSemaphore(DWORD, BOOL, LPCSTR name) { return detail::OpenObject(Kind::Semaphore, name); }

BOOL ReleaseSemaphore(HANDLE semaphore, LONG count, LONG* previous) {
    if (count <= 0) {
        detail::SetLastErrorValue(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return detail::WithObject(semaphore, Kind::Semaphore, [&](Session& session, Object& object) {
        // Added in 64 bits so that a large count cannot overflow LONG and pass the test. With a
        // count of 3 and a maximum of 5, releasing 3 gives 6 and is refused, leaving both the
        // count and `previous` untouched.
        if (static_cast<std::int64_t>(object.count) + count > object.maximum) {
            detail::SetLastErrorValue(ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
        if (previous) *previous = object.count;
        object.count += count;
        session.Wake();
        return TRUE;
    });
}

// ---- Waits ----

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitOn(1, &handle, FALSE, milliseconds, {});
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    // Refused here because WaitOn lets a count of 0 through for message waits.
    if (count == 0) {
        detail::SetLastErrorValue(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return WaitOn(count, handles, waitAll, milliseconds, {});
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
    forms::ThreadQueue& queue = forms::ThreadQueue::Current();
    // Whatever is queued, from whichever thread, makes blocked waits look again.
    thread_local bool listening = false;
    // The queue belongs to the thread, so one listener per thread is enough; without the flag each
    // call would add another.
    if (!listening) {
        queue.AddWakeListener([] { detail::WakeAll(); });
        listening = true;
    }
    std::function<bool()> ready = [&] { return (queue.Status() & wakeMask) != 0; };
    // A zero time-out is a plain test that lets no time pass, so it needs no virtual clock
    // handling.
    if (!forms::clock::IsVirtual() || milliseconds == 0) {
        return WaitOn(count, handles, waitAll, milliseconds, ready);
    }
    // Virtual time: the time-out runs on the virtual clock. The thread is
    // blocked here and serves nothing; the operator has its idle turn (a wait
    // step then moves the clock only); when it has nothing to offer, other
    // threads get a real moment to signal or send, after which the wait's
    // own time passes up to its end or the thread's next timer.
    const std::int64_t deadline =
        milliseconds == INFINITE ? -1 : forms::clock::NowMs() + static_cast<std::int64_t>(milliseconds);
    forms::ThreadQueue::LookOnly look(queue, wakeMask, deadline);
    for (;;) {
        // Objects and queue are tested before the deadline, so something that became ready exactly
        // at the deadline still wins over WAIT_TIMEOUT.
        DWORD answer = WaitOn(count, handles, waitAll, 0, ready);
        if (answer != WAIT_TIMEOUT) return answer;
        if (deadline >= 0 && forms::clock::NowMs() >= deadline) return WAIT_TIMEOUT;
        if (queue.OfferIdleTurn("MsgWaitForMultipleObjects")) continue;
        answer = WaitOn(count, handles, waitAll, kVirtualGraceMs, ready);
        if (answer != WAIT_TIMEOUT) return answer;
        std::int64_t next = queue.NextTimerDue();
        // Such a timer cannot end this wait, and keeping it would hold the clock where it is;
        // dropping it lets time move on to the deadline.
        if (next >= 0 && next <= forms::clock::NowMs()) next = -1;   // due, yet outside the mask
        std::int64_t until = deadline;
        // Takes the earlier of deadline and timer, where -1 means none. At 1000 with a time-out of
        // 200 and a timer due at 1100, the clock moves to 1100; if the mask leaves timers out, the
        // next round moves it to 1200 and the wait times out. With neither, the clock stays put
        // and the loop repeats.
        if (next >= 0 && (until < 0 || next < until)) until = next;
        if (until >= 0) forms::clock::AdvanceTo(until);
    }
}

namespace {

// One watcher thread per descriptor; it owns the descriptor and closes it
// when it ends, so a number is never reused under its feet.
struct DescriptorWatch {
    // Read without the mutex by the running wait, hence atomic; it is set under the mutex for the
    // sake of `changed`.
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
};
// Guards the map alone. The map and the watcher thread share ownership of each watch, so erasing
// an entry does not free it under the thread.
std::mutex watchesMutex;
std::map<int, std::shared_ptr<DescriptorWatch>> watches;

} // namespace

int OpenWaitDescriptor(HANDLE handle) {
    ObjectRef ref;
    if (!detail::LookupHandle(handle, &ref) || ref.kind == Kind::Mapping) {
        detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
        return -1;
    }
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
        detail::SetLastErrorValue(ERROR_NO_SYSTEM_RESOURCES);
        return -1;
    }
    auto watch = std::make_shared<DescriptorWatch>();
    {
        std::lock_guard lock(watchesMutex);
        watches[fd] = watch;
    }
    std::thread([fd, ref, watch] {
        DWORD answer = WAIT_FAILED;
        try {
            // The stop flag serves as the extra ready condition, so CloseWaitDescriptor can end an
            // otherwise endless wait.
            answer = detail::Wait(&ref, 1, false, INFINITE, [&] { return watch->stop.load(); }, false);
        } catch (...) {
            // The root went away: the descriptor reports it as ready.
        }
        // WAIT_OBJECT_0 + 1 is the answer for `ready` when one object is watched, meaning the
        // descriptor was given back. Any other result, a failed wait included, makes it readable
        // so that the loop looks at the handle again.
        if (answer != WAIT_OBJECT_0 + 1) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
        }
        // Closed only once the owner gave it back, so the number stays its own.
        {
            std::unique_lock lock(watch->mutex);
            watch->changed.wait(lock, [&] { return watch->stop.load(); });
        }
        ::close(fd);
    }).detach();
    return fd;
}

void CloseWaitDescriptor(int descriptor) {
    std::shared_ptr<DescriptorWatch> watch;
    {
        std::lock_guard lock(watchesMutex);
        const auto it = watches.find(descriptor);
        if (it == watches.end()) return;
        watch = it->second;
        // Erased before the stop is set, while the watcher still holds the descriptor open. Were
        // it done later, the number could already belong to a new watch, whose entry would be
        // lost. A second call for the same descriptor finds no entry and returns.
        watches.erase(it);
    }
    {
        std::lock_guard lock(watch->mutex);
        // Set under the mutex so the watcher cannot miss the notification between testing the flag
        // and going to sleep.
        watch->stop = true;
    }
    watch->changed.notify_all();
    // The watcher may be in either of two waits: the notification above reaches the one on
    // `changed`, and this call makes the one on the object test the stop flag again.
    detail::WakeAll();
}

} // namespace vx::kernel
