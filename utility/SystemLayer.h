// SystemLayer.h - the OS/2-style system interface of the utility library:
// threads and their information blocks, event and mutex semaphores, modules,
// sleeping and beeping, and the process-local locks behind them.
//
// Exports (C names): DosCreateThread, DosResumeThread, DosKillThread,
// DosGetInfoBlocks, DosCreateEventSem, DosOpenEventSem, DosWaitEventSem,
// DosPostEventSem, DosPulseEventSem, DosResetEventSem, DosCloseEventSem,
// DosCreateMutexSem, DosOpenMutexSem, DosRequestMutexSem, DosReleaseMutexSem,
// DosCloseMutexSem, DosLoadModule, DosQueryProcAddr, DosSleep, DosBeep,
// InitMapping, ExitMapping; the types PIB, TIB, TIB2, HEV, HMTX, HMODULE,
// TID, PFNTHREAD, PFN.
//
// Each call answers 0 or a code (ReturnCodes.h) and hands its results back
// through pointer arguments, as OS/2 calls do. It stands on platform/kernel:
// a semaphore is a kernel event or mutex, a thread a kernel thread, a module
// a library found by its Windows name. Object names are OS/2 paths
// (\SEM32\LOOKUP\00001234.SEM); every "\" and "/" of a copy becomes "_"
// before the kernel sees it (_SEM32_LOOKUP_00001234.SEM). Failures are
// reported through `event` (Reports.h) with class '5' before the code is
// answered.
//
// What this layer keeps of OS/2: an event semaphore that was posted stays
// posted for every waiter until it is reset, although the kernel event under
// it is auto-reset (each wait that gets it sets it again); a mutex is never
// created owned. What differs here: thread priorities are kept by the kernel
// without effect, a thread is killed only at its next wait or sleep, a
// module is found by its base name (the folder part of a module name
// chooses nothing), entry points are found by name only (an ordinal answers
// 127), the beep is silent, and pointer fields of the information blocks are
// as wide as a pointer of this machine.
#pragma once

#include "utility/ReturnCodes.h"

#include <cstddef>
#include <cstdint>

extern "C" {

typedef std::uint32_t ULONG;
typedef std::uint16_t USHORT;
typedef std::uint32_t TID;
typedef void* HEV;      // event semaphore: a kernel event handle
typedef void* HMTX;     // mutex semaphore: a kernel mutex handle
typedef void* HMODULE;  // a module loaded by DosLoadModule
typedef void (*PFN)();  // an entry point found by DosQueryProcAddr

// A thread function and its argument; the argument is as wide as a pointer,
// so callers may pass one.
typedef void (*PFNTHREAD)(std::uintptr_t argument);

// The flag value that starts a thread suspended; DosResumeThread lets it run.
enum : ULONG { DOS_CREATE_SUSPENDED = 4 };

// Thread information block, second part: the thread's own values.
struct TIB2 {
    ULONG tib2_ultid;         // the thread id
    ULONG tib2_ulpri;         // 0
    ULONG tib2_version;       // 0
    USHORT tib2_usMCCount;    // 0
    USHORT tib2_fMCForceFlag; // 0
};

// Thread information block; one per thread that asked for one or was started
// by DosCreateThread.
struct TIB {
    void* tib_pexchain;    // 0
    void* tib_pstartrec;   // the start record of a thread made by DosCreateThread, else 0
    void* tib_pstacklimit; // 0
    TIB2* tib_ptib2;
    ULONG tib_version;     // 0
    ULONG tib_ordinal;     // 0
};

// Process information block; one per process, never freed.
struct PIB {
    ULONG pib_ulpid;        // the process id
    ULONG pib_ulppid;       // 0
    ULONG pib_hmte;         // 0
    const char* pib_pchcmd; // the command line of the process
    const char* pib_pchenv; // 0
    ULONG pib_flstatus;     // 0
    ULONG pib_ultype;       // 0
};

// Starts function(argument) on a new thread and stores its id in
// *thread_id. A stack size of 0 means 8000 bytes; the flag value 4 starts the
// thread suspended (DosResumeThread lets it run), other flags go to the
// kernel unchanged. Answers 0; 65001 when the thread creation lock cannot be
// had; the kernel's error when the thread cannot be made ("CreateThread
// failure" reported).
APIRET DosCreateThread(TID* thread_id, PFNTHREAD function, std::uintptr_t argument, ULONG flags,
                       ULONG stack_size);

// Resumes a thread started suspended. Answers 0; 1 when no information block
// holds that id ("DosResumeThread failure - unable to find TIB" reported);
// the kernel's error when resuming fails.
APIRET DosResumeThread(TID thread_id);

// Ends a thread started by DosCreateThread, at its next wait or sleep; its
// information block and start record stay. Answers 0, or 309 when no
// information block holds that id or the kernel refuses.
APIRET DosKillThread(TID thread_id);

// The calling thread's information block and the process's, each made on
// first use; either pointer may be null. Answers 0, or 65001 ("DosGetInfoBlocks
// failed" reported) when a block cannot be had.
APIRET DosGetInfoBlocks(TIB** thread_block, PIB** process_block);

// Event semaphores. DosCreateEventSem makes the named event (a null name an
// unnamed one), posted when `initially_posted`, or opens the existing one (0
// as well); `flags` is ignored. A kernel 183 becomes 285.
APIRET DosCreateEventSem(const char* name, HEV* handle, ULONG flags, ULONG initially_posted);
APIRET DosOpenEventSem(const char* name, HEV* handle);
// Waits, -1 (0xFFFFFFFF) for ever. 0 when posted (the event stays posted);
// 1460 when the time ran out; 128 for an abandoned wait; otherwise the
// kernel's wait answer.
APIRET DosWaitEventSem(HEV handle, ULONG milliseconds);
APIRET DosPostEventSem(HEV handle);
APIRET DosPulseEventSem(HEV handle);
APIRET DosResetEventSem(HEV handle);
APIRET DosCloseEventSem(HEV handle);

// Mutex semaphores, never created owned (`flags` and `initially_owned` are
// ignored). DosCreateMutexSem answers 285, keeping no handle, when the name
// exists: the caller then opens it with DosOpenMutexSem.
APIRET DosCreateMutexSem(const char* name, HMTX* handle, ULONG flags, ULONG initially_owned);
APIRET DosOpenMutexSem(const char* name, HMTX* handle);
// Waits for ownership, -1 for ever. 0 when owned; 1460 on time-out; 105 when
// the previous owner ended without releasing it (the caller owns it then);
// 65001 for a failed wait ("DosRequestMutexSem WaitForSingleObject failed"
// reported with the kernel's error).
APIRET DosRequestMutexSem(HMTX handle, ULONG milliseconds);
// 0, or unreported 288 (not the owner) or 6 (a bad handle).
APIRET DosReleaseMutexSem(HMTX handle);
APIRET DosCloseMutexSem(HMTX handle);

// Loads the module `module_name` (a Windows module name; "/" is turned into
// "\" in a copy). On failure the name, cut to fit with its terminator, goes
// into error_buffer, *module_handle is 0, " LoadLibrary failure %s" is
// reported and the kernel's error (126 for a missing module) answered.
APIRET DosLoadModule(char* error_buffer, ULONG error_buffer_length, const char* module_name,
                     HMODULE* module_handle);

// Finds an entry point by name (an ordinal, when nonzero, answers 127). 6
// when module_handle is 0; else 0 or the kernel's error, *address then 0.
APIRET DosQueryProcAddr(HMODULE module_handle, ULONG ordinal, const char* procedure_name, PFN* address);

APIRET DosSleep(ULONG milliseconds);
// Takes `duration_ms` and answers 0; nothing is heard.
APIRET DosBeep(ULONG frequency, ULONG duration_ms);

// Creates, once per process, the four process-local locks of this layer (the
// thread creation lock, the information block lock, the exit list lock and
// the shared view lock); answers 1. Every call of this layer that needs them
// calls it first. ExitMapping does nothing and answers 0.
int InitMapping(void);
int ExitMapping(void);

} // extern "C"
