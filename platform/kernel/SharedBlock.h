// SharedBlock.h - a block of memory that every process of a root maps from
// one file of the root, set up by whichever process maps it first.
//
// Exports: SharedBlock, MapSharedBlock, InitRobustMutex.
//
// The file is opened (made owner-only when missing) and held under its
// flock while it is sized and mapped and the block is checked and set up, so
// a process never sees a block another is still setting up. The mapping
// outlives the descriptor, which the caller keeps or closes.
#pragma once

#include <pthread.h>
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <functional>

namespace vx::kernel {

struct SharedBlock {
    void* base = nullptr; // null when a step failed
    int fd = -1;          // the file's, open (close-on-exec) when base is set
    struct stat file {};  // the file as mapped
    int error = 0;        // errno of the step that failed
    const char* step = ""; // "open", "size" or "map"
};

// Maps `bytes` of `file` shared, after sizing the file to them when it is
// shorter, and calls `setUp(base, file)` under the file's lock: it sets the
// block up when it finds it is not (a fresh file is all zeros). On failure
// nothing is left open or mapped.
SharedBlock MapSharedBlock(const std::filesystem::path& file, std::size_t bytes,
                           const std::function<void(void* base, const struct stat& file)>& setUp);

// Sets `mutex` up as process-shared and robust: a holder that dies leaves it
// to the next taker with EOWNERDEAD.
void InitRobustMutex(pthread_mutex_t* mutex);

} // namespace vx::kernel
