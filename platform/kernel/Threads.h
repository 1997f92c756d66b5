// Threads.h - threads, their exit codes, suspension and termination, sleeping,
// thread and process ids, the tick count, and per-thread exit hooks.
//
// Exports: CreateThread (Win32 form and a C++ form), ResumeThread,
// SuspendThread, TerminateThread, ExitThread, GetExitCodeThread,
// GetCurrentThread, GetCurrentThreadId, GetCurrentProcess,
// GetCurrentProcessId, SetThreadPriority, GetThreadPriority, Sleep,
// GetTickCount, SetTickCountSource, AtThreadExit.
//
// A thread handle is a waitable object of the root's table, signalled once the
// thread has ended: after its exit hooks and the destructors of its
// thread-local objects have run. Suspension and termination cannot stop a running thread
// from outside on POSIX, so both act at the thread's next cancellation point:
// every wait, Sleep and SuspendThread of the stand-ins. A terminated thread
// ends there with the given exit code and abandons the mutexes it owns; a
// thread that never reaches a cancellation point is not stopped. Priorities
// are kept and have no effect.
#pragma once

#include "platform/kernel/WinBase.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vx::kernel {

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

// Starts `start(parameter)` on a new thread, suspended when `flags` holds
// CREATE_SUSPENDED (it then runs after ResumeThread). `stackSize` 0 gives the
// default stack. `threadId` (optional) gets the thread's id. Answers null with
// 87 for a null routine or an unusable stack size, 164 when the system has no
// more threads, 1450 when the object table is full.
HANDLE CreateThread(SECURITY_ATTRIBUTES* attributes, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD flags, DWORD* threadId);

// The same for C++ callers: the thread's exit code is what `body` returns.
HANDLE CreateThread(std::function<DWORD()> body, DWORD flags = 0, DWORD* threadId = nullptr);

// Lowers the suspend count; the thread runs again at 0. Answers the count
// before, or 0xFFFFFFFF with 6 for a handle not made by CreateThread.
DWORD ResumeThread(HANDLE thread);

// Raises the suspend count and answers the count before. A thread that
// suspends itself blocks here until resumed; another thread stops at its next
// cancellation point.
DWORD SuspendThread(HANDLE thread);

// Asks the thread to end with `exitCode` at its next cancellation point (at
// once when it is the calling thread). FALSE with 6 for a handle not made by
// CreateThread.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);

// Ends the calling thread (one made by CreateThread) with `exitCode`.
[[noreturn]] void ExitThread(DWORD exitCode);

// STILL_ACTIVE (259) while the thread runs, then its exit code.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

HANDLE GetCurrentThread();  // the pseudo-handle (HANDLE)-2
HANDLE GetCurrentProcess(); // the pseudo-handle (HANDLE)-1
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Priorities are accepted (87 for a value Windows does not know) and kept.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);

// Sleeps; a cancellation point. Sleep(0) gives up the rest of the time slice.
void Sleep(DWORD milliseconds);

// Milliseconds of the clock service's monotonic clock (platform/vb), as 32
// bits that wrap after 49.7 days.
DWORD GetTickCount();

// Replaces the millisecond source behind GetTickCount (a test shows the
// wrap). An empty function restores the clock service.
void SetTickCountSource(std::function<std::uint64_t()> milliseconds);

// Runs `hook` when the calling thread ends (before its handle is signalled,
// for a thread made by CreateThread). This is the thread-detach notification
// a library registers for every thread that calls into it.
void AtThreadExit(std::function<void()> hook);

} // namespace vx::kernel
