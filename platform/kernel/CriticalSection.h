// CriticalSection.h - critical sections and the interlocked operations.
//
// Exports: CRITICAL_SECTION, InitializeCriticalSection, DeleteCriticalSection,
// EnterCriticalSection, TryEnterCriticalSection, LeaveCriticalSection,
// InterlockedIncrement, InterlockedDecrement, InterlockedExchange,
// InterlockedExchangeAdd, InterlockedCompareExchange.
//
// A critical section is a recursive lock of one process, as on Windows; it is
// not a cancellation point. The interlocked operations are sequentially
// consistent and answer what Windows answers (the new value for increment and
// decrement, the old value for the exchanges).
#pragma once

#include "platform/kernel/WinBase.h"

#include <pthread.h>

namespace vx::kernel {

struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
// TRUE when the section was free or already the caller's, which then owns it once more.
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

inline LONG InterlockedIncrement(LONG volatile* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
// Stores `exchange` when the target holds `comparand`; answers the old value.
inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

} // namespace vx::kernel
