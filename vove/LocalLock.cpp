// LocalLock.cpp - the in-process lock over a critical section.
#include "vove/LocalLock.h"

namespace vx::vove {

LocalLock::LocalLock() { kernel::InitializeCriticalSection(&section_); }
LocalLock::~LocalLock() { kernel::DeleteCriticalSection(&section_); }
void LocalLock::Enter() { kernel::EnterCriticalSection(&section_); }
void LocalLock::Leave() { kernel::LeaveCriticalSection(&section_); }

} // namespace vx::vove
