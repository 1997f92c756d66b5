// Synchronization.h - named and unnamed mutexes, events and semaphores, and the
// waits on them.
//
// Exports: CreateMutex, OpenMutex, ReleaseMutex, CreateEvent, OpenEvent,
// SetEvent, ResetEvent, PulseEvent, CreateSemaphore, OpenSemaphore,
// ReleaseSemaphore, WaitForSingleObject, WaitForMultipleObjects,
// MsgWaitForMultipleObjects, OpenWaitDescriptor, CloseWaitDescriptor.
//
// The model is the Windows one. Names live in the namespace of the open system
// root (two roots never share an object); "Global\" and "Local\" are stripped,
// names are case-sensitive and every kind shares one namespace, so opening a
// name of another kind answers 6. A mutex is owned by a thread, recursively;
// when its owning thread or process ends it is abandoned, and the next wait
// that obtains it answers WAIT_ABANDONED (+ index). Waits answer
// WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i, WAIT_TIMEOUT or WAIT_FAILED; a
// time-out of INFINITE never ends and 0 only tests. Waits are cancellation
// points for TerminateThread and SuspendThread.
#pragma once

#include "platform/kernel/WinBase.h"

namespace vx::kernel {

// Creates a mutex, owned by the calling thread when `initialOwner`; a null
// name makes an unnamed one. An existing name opens it, ignores
// `initialOwner` and sets last error 183 (0 otherwise). Answers null with 6
// when the name belongs to another kind, 3 for a name holding "\" after its
// prefix, 206 for one longer than MAX_PATH.
HANDLE CreateMutex(SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCSTR name);

// Opens an existing named mutex; null with 2 when missing, 6 for another kind.
HANDLE OpenMutex(DWORD access, BOOL inherit, LPCSTR name);

// Releases one level of ownership. FALSE with 288 when the calling thread does
// not own the mutex, 6 for a handle that is not a mutex.
BOOL ReleaseMutex(HANDLE mutex);

// Creates an event, manual-reset or auto-reset, signalled when `initialState`.
// An existing name opens it (183), keeping its own kind and state.
HANDLE CreateEvent(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE OpenEvent(DWORD access, BOOL inherit, LPCSTR name);

// SetEvent signals: a manual-reset event releases every waiter and stays set,
// an auto-reset one releases one waiter (or stays set until one comes).
// ResetEvent clears. PulseEvent releases the threads waiting at that moment
// (all of them, or one for auto-reset) and leaves the event clear; with no
// waiter it only clears. Each answers FALSE with 6 for a non-event handle.
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL PulseEvent(HANDLE event);

// Creates a semaphore with `initial` of `maximum` counts (87 unless
// 0 <= initial <= maximum and maximum > 0); an existing name opens it (183).
HANDLE CreateSemaphore(SECURITY_ATTRIBUTES* attributes, LONG initial, LONG maximum, LPCSTR name);
HANDLE OpenSemaphore(DWORD access, BOOL inherit, LPCSTR name);

// Adds `count` (> 0) to the semaphore; FALSE with 298 when that would pass the
// maximum, leaving the count as it was. `previous` (optional) gets the count before.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG count, LONG* previous);

// Waits until the object is signalled and takes it (a mutex is then owned, an
// auto-reset event cleared, a semaphore decremented). A thread handle is
// signalled once the thread has ended. A file mapping cannot be waited on (6).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Waits for any of `count` (1..64) objects, the lowest signalled index
// winning and only that object being taken, or for all of them at once when
// `waitAll` (a handle given twice then answers 87).
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// As WaitForMultipleObjects, and answers WAIT_OBJECT_0 + count when the calling
// thread's message queue (platform/forms; made on first use) holds work of a
// kind in `wakeMask` (QS_* bits: sent messages, posted messages, input, paint,
// due timers). Signalled objects are looked at first. The queue is only looked
// at, never served: the caller pumps after this answer. A posted message
// wakes it only under QS_POSTMESSAGE (the mask 0xF7 leaves it out, WM_QUIT
// included). On the virtual clock of tests the time-out is virtual: the
// operator gets the idle turn (its wait step moves the clock without serving
// the queue), and when it offers nothing the wait lets other threads act for
// a real moment, then moves the clock to its end or to the thread's next
// timer.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);

// A descriptor for loops that wait on descriptors (the UI loop's pumping
// wait): it becomes readable once the object of `handle` is signalled (or the
// handle has become invalid), without taking the object; the loop then takes
// it with WaitForSingleObject(handle, 0), and opens a new descriptor when
// another waiter was quicker. Answers -1 with 6 for an invalid handle. The
// descriptor belongs to the stand-in: give it back with CloseWaitDescriptor,
// never close(2) it.
int OpenWaitDescriptor(HANDLE handle);
void CloseWaitDescriptor(int descriptor);

} // namespace vx::kernel
