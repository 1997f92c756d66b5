// DosThreads.cpp - threads started through the system layer, and the thread
// and process information blocks.
//
// A thread made by DosCreateThread runs a start routine that waits for the
// creation lock (so the creator has finished its start record), calls the
// function and then frees its information block and record. The block is
// made by the creator before DosCreateThread returns, and a thread asked to
// start suspended is made suspended by the kernel, so DosResumeThread and
// DosKillThread find it the moment its creator has its id: a thread that
// suspended itself would miss a resume sent before it got that far.
#include "utility/ProcessLocks.h"
#include "utility/Reports.h"
#include "utility/SystemLayer.h"

#include "platform/kernel/Handles.h"
#include "platform/kernel/SystemServices.h"
#include "platform/kernel/Threads.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vx::utility {

namespace {

constexpr kernel::DWORD kLockMs = 2000;
constexpr kernel::DWORD kStartLockMs = 4000;
constexpr std::size_t kTableGrowth = 10;
constexpr ULONG kDefaultStack = 8000;
// On Windows a thread's stack size is what it commits at first; it reserves
// the default 1 MB unless the size is named a reservation. The kernel
// stand-in takes its size as the whole stack, so it is given the reserve.
constexpr std::size_t kDefaultReserve = 1024 * 1024;

// One per thread started by DosCreateThread; owned by that thread.
struct StartRecord {
    PFNTHREAD function;
    std::uintptr_t argument;
    TIB* block;
    kernel::HANDLE thread;
    ULONG suspended;
};

// Guarded by the information block lock. Never destroyed: blocks of threads
// that DosCreateThread did not start live as long as the process.
PIB* processBlock = nullptr;
std::vector<TIB*>& blocks = *new std::vector<TIB*>; // grows by 10 slots; a freed block leaves its slot empty

[[maybe_unused]] const bool forgetInChild = [] {
    OnForkedChild([] {
        // The child is another process with other threads: its blocks are made anew.
        processBlock = nullptr;
        blocks.clear();
    });
    return true;
}();

class BlockLock {
public:
    BlockLock() : held_(TakeLocalLock(LocalLock::InfoBlocks, kLockMs) == kernel::WAIT_OBJECT_0) {}
    ~BlockLock() {
        if (held_) ReleaseLocalLock(LocalLock::InfoBlocks);
    }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;
    bool held() const { return held_; }

private:
    bool held_;
};

PIB* ProcessBlock() {
    BlockLock lock;
    if (!lock.held()) return nullptr;
    if (!processBlock) {
        processBlock = new PIB{};
        processBlock->pib_ulpid = kernel::GetCurrentProcessId();
        processBlock->pib_pchcmd = kernel::GetCommandLine();
    }
    return processBlock;
}

// The block of `tid`, with the lock held; null when it has none.
TIB* Find(TID tid) {
    const auto it = std::find_if(blocks.begin(), blocks.end(),
                                 [tid](const TIB* block) { return block && block->tib_ptib2->tib2_ultid == tid; });
    return it == blocks.end() ? nullptr : *it;
}

// The block of `tid`, made when it has none. Only the thread itself and its
// creator make one.
TIB* BlockOf(TID tid) {
    if (!ProcessBlock()) return nullptr;
    BlockLock lock;
    if (!lock.held()) return nullptr;
    if (TIB* found = Find(tid)) return found;
    auto slot = std::find(blocks.begin(), blocks.end(), nullptr);
    if (slot == blocks.end()) {
        const std::size_t used = blocks.size();
        blocks.resize(used + kTableGrowth, nullptr);
        slot = blocks.begin() + static_cast<std::ptrdiff_t>(used);
    }
    auto* block = new TIB{};
    block->tib_ptib2 = new TIB2{};
    block->tib_ptib2->tib2_ultid = tid;
    *slot = block;
    return block;
}

void FreeBlock(TIB* block) {
    BlockLock lock;
    if (!lock.held()) return; // the block stays in the table rather than dangle there
    std::replace(blocks.begin(), blocks.end(), block, static_cast<TIB*>(nullptr));
    delete block->tib_ptib2;
    delete block;
}

// The kernel thread of the block of `tid`, handed to `act` with the lock held
// so that the thread's end cannot close the handle in between. False when
// no block (or no start record) holds that id.
template <typename Act>
bool WithThread(TID tid, Act act) {
    BlockLock lock;
    if (!lock.held()) return false;
    TIB* block = Find(tid);
    if (!block || !block->tib_pstartrec) return false;
    act(static_cast<StartRecord*>(block->tib_pstartrec)->thread);
    return true;
}

kernel::DWORD StartRoutine(void* parameter) {
    auto* record = static_cast<StartRecord*>(parameter);
    // Waits until the creator has filled in the record.
    if (TakeLocalLock(LocalLock::ThreadCreation, kStartLockMs) != kernel::WAIT_OBJECT_0) return 0;
    ReleaseLocalLock(LocalLock::ThreadCreation);
    if (!record->block) {
        // The creator could not make it; the thread makes its own.
        if (TIB* block = BlockOf(kernel::GetCurrentThreadId())) {
            BlockLock lock;
            block->tib_pstartrec = record;
            record->block = block;
        }
    }
    record->function(record->argument);
    // A killed thread ends inside the function: its block and record stay.
    {
        BlockLock lock;
        if (record->block) record->block->tib_pstartrec = nullptr;
        kernel::CloseHandle(record->thread);
    }
    if (record->block) FreeBlock(record->block);
    delete record;
    return 0;
}

} // namespace

} // namespace vx::utility

using namespace vx;
using utility::BlockLock;
using utility::LocalLock;

extern "C" APIRET DosCreateThread(TID* thread_id, PFNTHREAD function, std::uintptr_t argument, ULONG flags,
                                  ULONG stack_size) {
    if (!function) {
        UTILITY_REPORT(ERROR_INVALID_PARAMETER, "CreateThread failure");
        return ERROR_INVALID_PARAMETER;
    }
    if (utility::TakeLocalLock(LocalLock::ThreadCreation, utility::kLockMs) != kernel::WAIT_OBJECT_0) {
        UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "CreateThread failure - thread creation lock not had");
        return UTILITY_SUBSYSTEM_FAILURE;
    }
    const bool suspended = (flags & DOS_CREATE_SUSPENDED) != 0;
    flags &= ~static_cast<ULONG>(DOS_CREATE_SUSPENDED);
    auto* record = new utility::StartRecord{function, argument, nullptr, nullptr, suspended ? 1u : 0u};
    const std::size_t commit = stack_size ? stack_size : utility::kDefaultStack;
    const std::size_t stack = (flags & kernel::STACK_SIZE_PARAM_IS_A_RESERVATION)
                                  ? commit
                                  : std::max(commit, utility::kDefaultReserve);
    kernel::DWORD id = 0;
    kernel::HANDLE thread = kernel::CreateThread(nullptr, stack, utility::StartRoutine, record,
                                                 flags | (suspended ? kernel::CREATE_SUSPENDED : 0), &id);
    if (!thread) {
        const APIRET error = kernel::GetLastError();
        delete record;
        UTILITY_REPORT(error, "CreateThread failure");
        utility::ReleaseLocalLock(LocalLock::ThreadCreation);
        return error;
    }
    record->thread = thread;
    if (TIB* block = utility::BlockOf(id)) {
        BlockLock lock;
        block->tib_pstartrec = record;
        record->block = block;
    }
    // Kept by the kernel without effect: raising a priority needs privileges here.
    kernel::SetThreadPriority(thread, kernel::THREAD_PRIORITY_ABOVE_NORMAL);
    if (thread_id) *thread_id = id;
    utility::ReleaseLocalLock(LocalLock::ThreadCreation);
    return NO_ERROR;
}

extern "C" APIRET DosResumeThread(TID thread_id) {
    APIRET result = NO_ERROR;
    const bool found = utility::WithThread(thread_id, [&](kernel::HANDLE thread) {
        if (kernel::ResumeThread(thread) == 0xFFFFFFFFu) result = kernel::GetLastError();
    });
    if (!found) {
        UTILITY_REPORT(ERROR_INVALID_FUNCTION, "DosResumeThread failure - unable to find TIB");
        return ERROR_INVALID_FUNCTION;
    }
    if (result != NO_ERROR) UTILITY_REPORT(result, "ResumeThread failure");
    return result;
}

extern "C" APIRET DosKillThread(TID thread_id) {
    kernel::HANDLE target = nullptr;
    APIRET error = NO_ERROR;
    const bool self = thread_id == kernel::GetCurrentThreadId();
    const bool found = utility::WithThread(thread_id, [&](kernel::HANDLE thread) {
        target = thread;
        if (!self && !kernel::TerminateThread(thread, 0)) error = kernel::GetLastError();
    });
    if (!found) {
        UTILITY_REPORT(ERROR_INVALID_THREADID, "DosKilThread failure - unable to find TIB");
        return ERROR_INVALID_THREADID;
    }
    // A thread that kills itself ends at once, so it lets go of the lock first.
    if (self && !kernel::TerminateThread(target, 0)) error = kernel::GetLastError();
    if (error == NO_ERROR) return NO_ERROR;
    if (error != ERROR_INVALID_PARAMETER) UTILITY_REPORT(error, "TerminateThread failure");
    return ERROR_INVALID_THREADID;
}

extern "C" APIRET DosGetInfoBlocks(TIB** thread_block, PIB** process_block) {
    PIB* process = utility::ProcessBlock();
    TIB* thread = process ? utility::BlockOf(kernel::GetCurrentThreadId()) : nullptr;
    if (!process || !thread) {
        UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "DosGetInfoBlocks failed");
        return UTILITY_SUBSYSTEM_FAILURE;
    }
    if (thread_block) *thread_block = thread;
    if (process_block) *process_block = process;
    return NO_ERROR;
}
