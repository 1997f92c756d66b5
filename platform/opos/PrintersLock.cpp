// PrintersLock.cpp - the shared block of a root's printers: its robust
// process-shared mutex and its table of device claims.
#include "platform/opos/PrintersLock.h"

#include "platform/files/SystemRoot.h"
#include "platform/kernel/ProcessIdentity.h"
#include "platform/kernel/SharedBlock.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace vx::opos {

namespace fs = std::filesystem;

namespace {

// Marks a block that was set up; a block of another layout has another.
constexpr std::uint64_t kMagic = 0x324B434C52505856ULL;

// A record is written in microseconds. A holder that keeps the mutex this
// long is stopped (a debugger) or the mutex is a copy that nobody will ever
// give back: the caller then does without rather than hang.
constexpr long kTakeLimitSeconds = 5;

// More devices than a store's till has, claimed at once.
constexpr int kClaimSlots = 64;

struct ClaimSlot {
    char device[PrintersLock::kDeviceNameLimit + 1]; // empty: a free entry
    std::int32_t pid;
    std::uint64_t start; // of that process
    std::uint64_t token;
};

struct Block {
    std::uint64_t magic;
    std::uint64_t device; // of the file the block was set up in
    std::uint64_t inode;
    pthread_mutex_t mutex;
    std::uint64_t lastToken;
    ClaimSlot claims[kClaimSlots];
};

} // namespace

struct PrintersLock::Mapping {
    Block* block = nullptr;
    std::uint64_t generation = 0; // the root's, when the file was mapped
    fs::path file;
    dev_t device = 0;
    ino_t inode = 0;

    ~Mapping() {
        if (block) ::munmap(block, sizeof(Block));
    }
};

namespace {

// This process's part, under one mutex. A forked child keeps the mapping
// (nobody holds the block's mutex at the fork: Hold holds the process's
// mutex while it is taken) and learns its own id.
struct State {
    std::mutex mutex;
    PrintersLock::Room current;
    pid_t pid = 0;
    std::uint64_t start = 0; // read when first needed

    std::uint64_t Start() {
        if (start == 0) start = kernel::ProcessStartTime(pid);
        return start;
    }
};

State& TheState() {
    static auto* state = [] {
        auto* s = new State; // outlives every static that prints
        s->pid = ::getpid();
        ::pthread_atfork([] { TheState().mutex.lock(); }, [] { TheState().mutex.unlock(); },
                         [] {
                             State& child = TheState();
                             child.pid = ::getpid();
                             child.start = 0;
                             child.mutex.unlock();
                         });
        return s;
    }();
    return *state;
}

// The block of the root open now (the root of VX_ROOT opened when none is,
// as for every path of a printer), its file made when missing; null when it
// cannot be made or mapped.
PrintersLock::Room Map() {
    auto mapping = std::make_shared<PrintersLock::Mapping>();
    mapping->file = files::SystemRoot::Path() / "printers" / "printers.lock";
    const std::uint64_t generation = files::SystemRoot::Generation();
    // Set up anew unless it was set up in this very file: a copy of another
    // root's file is not taken in the state it was copied in.
    const auto setUp = [](void* base, const struct stat& file) {
        auto* block = static_cast<Block*>(base);
        if (__atomic_load_n(&block->magic, __ATOMIC_ACQUIRE) == kMagic &&
            block->device == static_cast<std::uint64_t>(file.st_dev) &&
            block->inode == static_cast<std::uint64_t>(file.st_ino)) {
            return;
        }
        std::memset(block, 0, sizeof(Block));
        kernel::InitRobustMutex(&block->mutex);
        block->device = static_cast<std::uint64_t>(file.st_dev);
        block->inode = static_cast<std::uint64_t>(file.st_ino);
        __atomic_store_n(&block->magic, kMagic, __ATOMIC_RELEASE);
    };
    kernel::SharedBlock shared = kernel::MapSharedBlock(mapping->file, sizeof(Block), setUp);
    // The printers folder is made when it is missing, not looked for at
    // every mapping.
    if (!shared.base && shared.error == ENOENT) {
        std::error_code ec;
        fs::create_directories(mapping->file.parent_path(), ec);
        shared = kernel::MapSharedBlock(mapping->file, sizeof(Block), setUp);
    }
    if (!shared.base) return nullptr;
    ::close(shared.fd); // the mapping stays
    mapping->block = static_cast<Block*>(shared.base);
    mapping->device = shared.file.st_dev;
    mapping->inode = shared.file.st_ino;
    // Kept for the root only when it did not change meanwhile.
    if (files::SystemRoot::IsOpen() && files::SystemRoot::Generation() == generation) {
        mapping->generation = generation;
    }
    return mapping;
}

bool LockBlock(Block* block) {
    timespec limit {};
    ::clock_gettime(CLOCK_MONOTONIC, &limit);
    limit.tv_sec += kTakeLimitSeconds;
    int rc;
    while ((rc = ::pthread_mutex_clocklock(&block->mutex, CLOCK_MONOTONIC, &limit)) == EINTR) {
    }
    // A holder died inside: what it wrote is in the spool file, which the
    // next writer reads as it finds it, and its claims end by its death.
    if (rc == EOWNERDEAD) rc = ::pthread_mutex_consistent(&block->mutex);
    return rc == 0;
}

bool Names(const ClaimSlot& slot, std::string_view device) {
    return device.size() == std::strlen(slot.device) && device.compare(0, device.size(), slot.device) == 0;
}

} // namespace

PrintersLock::Hold::Hold() { TheState().mutex.lock(); }

PrintersLock::Hold::~Hold() {
    if (taken_) Give();
    TheState().mutex.unlock();
}

bool PrintersLock::Hold::Take(bool checkFile) {
    State& state = TheState();
    const Room& mapped = state.current;
    bool current = mapped && mapped->generation != 0 && files::SystemRoot::IsOpen() &&
                   mapped->generation == files::SystemRoot::Generation();
    if (current && checkFile) {
        struct stat st {};
        current = ::lstat(mapped->file.c_str(), &st) == 0 && st.st_dev == mapped->device && st.st_ino == mapped->inode;
    }
    if (!current) {
        state.current = Map();
        if (!state.current) return false;
    }
    return Take(state.current);
}

bool PrintersLock::Hold::Take(const Room& room) {
    if (!room || !LockBlock(room->block)) return false;
    taken_ = room;
    return true;
}

void PrintersLock::Hold::Give() {
    if (!taken_) return;
    ::pthread_mutex_unlock(&taken_->block->mutex);
    taken_.reset();
}

PrintersLock::ClaimAnswer PrintersLock::Hold::Claim(std::string_view device, Room* room, std::uint64_t* token) {
    if (!taken_ || device.empty() || device.size() > kDeviceNameLimit) return ClaimAnswer::Full;
    State& state = TheState();
    Block& block = *taken_->block;
    const auto runs = [&](const ClaimSlot& slot) {
        if (slot.pid == state.pid) return slot.start == state.Start();
        return kernel::ProcessRunning(slot.pid, slot.start);
    };
    ClaimSlot* chosen = nullptr;
    ClaimSlot* free = nullptr;
    for (ClaimSlot& slot : block.claims) {
        if (slot.device[0] == '\0') {
            if (!free) free = &slot;
        } else if (Names(slot, device)) {
            if (runs(slot)) return ClaimAnswer::Held;
            chosen = &slot; // its process ended
            break;
        }
    }
    if (!chosen) chosen = free;
    // A full table still has room where a claim's process has ended.
    for (int i = 0; !chosen && i < kClaimSlots; ++i) {
        if (!runs(block.claims[i])) chosen = &block.claims[i];
    }
    if (!chosen) return ClaimAnswer::Full;
    std::memset(chosen, 0, sizeof *chosen);
    std::memcpy(chosen->device, device.data(), device.size());
    chosen->pid = state.pid;
    chosen->start = state.Start();
    chosen->token = ++block.lastToken;
    *room = taken_;
    *token = chosen->token;
    return ClaimAnswer::Claimed;
}

void PrintersLock::Hold::Release(std::string_view device, std::uint64_t token) {
    if (!taken_) return;
    State& state = TheState();
    for (ClaimSlot& slot : taken_->block->claims) {
        if (slot.token == token && slot.pid == state.pid && slot.start == state.Start() && Names(slot, device)) {
            std::memset(&slot, 0, sizeof slot);
            return;
        }
    }
}

} // namespace vx::opos
