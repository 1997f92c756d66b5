// Pools.h - shared pools, and the semaphore and event wrappers that every
// library of this family uses.
//
// Exports (C names): mem_pool_allocate, mem_pool_free, mem_allocate,
// mem_free, available_malloc_memory, mem_mem, sem_create, sem_hold,
// sem_timeout_hold, sem_release, sem_close, event_create, event_post,
// event_wait.
//
// A shared pool P is the named block "\SHAREMEM" + P + "601.01" + ".MEM"
// guarded by the mutex "\SEM32" + P + ".SEM" (for \COMMS\ASYNCP the kernel
// names _SHAREMEM_COMMS_ASYNCP601.01.MEM and _SEM32_COMMS_ASYNCP.SEM). The
// first process makes and zero-fills it under the mutex; later ones open it
// and find what the others wrote. A pool with an empty name is a block of
// this process only, with the mutex "\SEM32\%08d.SEM" from a counter of the
// process. A module M's event is "\M\601.01\EVENT.SEM". The mutexes are
// machine-wide and owned per thread; a thread that owns one may take it
// again. Failures answer 65001 (65002 for a time-out), reported through
// `event` with class '5'.
#pragma once

#include "utility/SharedMemory.h"

extern "C" {

// Makes or opens the pool `name` of `size` bytes at *base. `mutex` may be
// null (no mutex, no lock); otherwise it receives the pool mutex, open and
// not held. `suballocate` 1 formats a new block for mem_allocate. *created
// is 1 when this call made the block (zero-filled), 0 when it opened one.
// Failures leave nothing held or mapped by this call.
APIRET mem_pool_allocate(const char* name, void** base, ULONG size, HMTX* mutex, int suballocate, int* created);

// Unmaps this process's view and releases (does not close) the pool mutex;
// 0 and nothing done when `base` is null or `size` 0.
APIRET mem_pool_free(void* base, ULONG size, HMTX mutex, int suballocated);

// Takes a zero-filled piece of `size` bytes from a sub-allocated pool, and
// gives one back, under the pool mutex (750 ms).
APIRET mem_allocate(void* base, void** piece, ULONG size, HMTX mutex);
APIRET mem_free(void* base, void* piece, ULONG size, HMTX mutex);

// The largest heap block of at most 65535 bytes that a trial allocation
// obtained; 65535 wherever the system overcommits memory.
ULONG available_malloc_memory(void);

// The first place of the needle bytes in the haystack bytes, or null; an
// empty needle is found at the start.
void* mem_mem(const void* haystack, ULONG haystack_length, const void* needle, ULONG needle_length);

// Makes or opens the mutex "\SEM32" + name + ".SEM" (*mutex 0 until then).
// The full name has at most 99 characters.
APIRET sem_create(const char* name, HMTX* mutex);
// sem_timeout_hold with 30000 ms.
APIRET sem_hold(HMTX mutex);
// Takes the mutex in three tries of milliseconds / 3 each: 0; 65002 after
// three time-outs; 65001 when the previous owner ended without releasing it
// (reported; the mutex is released again and stays open, so later holds
// work); 65001 for any other failure.
APIRET sem_timeout_hold(HMTX mutex, ULONG milliseconds);
// 0, also for a caller that does not own the mutex or a bad handle.
APIRET sem_release(HMTX mutex);

// Makes or opens the event of `module_name`, not posted; a posted event
// stays posted until reset.
APIRET event_create(const char* module_name, HEV* event);
APIRET event_post(HEV event);
// 0 when posted, 65002 on time-out, else 65001.
APIRET event_wait(HEV event, ULONG milliseconds);

} // extern "C"

// Closes the mutex handle: 0; 288 or 6 ("DosCloseMutexSem failure"
// reported); 65001 for any other failure. The one export with C++ linkage:
// the C library of this system has a "sem_close" of its own (POSIX
// semaphores), which a C export of that name would replace for every
// library of the process. Callers write sem_close(mutex) all the same; the
// overload is told apart by its argument.
APIRET sem_close(HMTX mutex);
