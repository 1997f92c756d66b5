// CriticalSection.cpp - critical sections on recursive pthread mutexes.
#include "platform/kernel/CriticalSection.h"

namespace vx::kernel {

// Sets up a section as one recursive pthread mutex, which lets a thread enter again what it
// already holds; each entry then needs its own leave. This must run before any other call on the
// section.
void InitializeCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutexattr_t attr;
    ::pthread_mutexattr_init(&attr);
    ::pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    ::pthread_mutex_init(&section->mutex, &attr);
    ::pthread_mutexattr_destroy(&attr);
}

void DeleteCriticalSection(CRITICAL_SECTION* section) { ::pthread_mutex_destroy(&section->mutex); }

void EnterCriticalSection(CRITICAL_SECTION* section) { ::pthread_mutex_lock(&section->mutex); }

// Does not wait: a mutex held by another thread makes trylock fail, which becomes FALSE.
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
    return ::pthread_mutex_trylock(&section->mutex) == 0 ? TRUE : FALSE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) { ::pthread_mutex_unlock(&section->mutex); }

} // namespace vx::kernel
