// SharedBlock.cpp - mapping a block shared through a file of the root.
#include "platform/kernel/SharedBlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace vx::kernel {

SharedBlock MapSharedBlock(const std::filesystem::path& file, std::size_t bytes,
                           const std::function<void(void* base, const struct stat& file)>& setUp) {
    SharedBlock block;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        block.error = errno;
        block.step = "open";
        return block;
    }
    // The first process sets the block up; the others wait on the file lock.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    void* base = MAP_FAILED;
    // The size is read under the lock, so growth by an earlier process is seen and a larger file
    // is never cut down. The stat is taken before ftruncate, so a fresh file reaches setUp with
    // st_size 0.
    if (::fstat(fd, &block.file) != 0 ||
        (block.file.st_size < static_cast<off_t>(bytes) && ::ftruncate(fd, static_cast<off_t>(bytes)) != 0)) {
        block.error = errno;
        block.step = "size";
    } else if ((base = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) == MAP_FAILED) {
        block.error = errno;
        block.step = "map";
    } else {
        setUp(base, block.file);
        // Set last, because a non-null base marks success below and decides whether the descriptor
        // is handed over or closed.
        block.base = base;
    }
    ::flock(fd, LOCK_UN);
    if (block.base) {
        block.fd = fd;
    } else {
        ::close(fd);
    }
    return block;
}

// Call it once per mutex, while the block is first set up: initialising a mutex already in use is
// undefined. Process sharing is needed because the default attributes cover one process.
void InitRobustMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attr;
    ::pthread_mutexattr_init(&attr);
    ::pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutex_init(mutex, &attr);
    ::pthread_mutexattr_destroy(&attr);
}

} // namespace vx::kernel
