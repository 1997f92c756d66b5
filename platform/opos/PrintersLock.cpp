// SpoolLock.cpp - the robust process-shared lock of a root's spool files.
#include "platform/opos/SpoolLock.h"

#include "platform/files/SystemRoot.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace vx::opos {

namespace fs = std::filesystem;

namespace {

// Marks a block that was set up.
constexpr std::uint64_t kMagic = 0x314B434C4C4F5053ULL;

// A record is written in microseconds. A holder that keeps the lock this
// long is stopped (a debugger) or the mutex is a copy that nobody will ever
// give back: the caller then locks its file itself rather than hang.
constexpr long kTakeLimitSeconds = 5;

} // namespace

struct SpoolLock::Block {
    std::uint64_t magic;
    std::uint64_t device; // of the file the block was set up in
    std::uint64_t inode;
    pthread_mutex_t mutex;
};

SpoolLock::~SpoolLock() { Unmap(); }

void SpoolLock::Unmap() {
    if (block_) ::munmap(block_, sizeof(Block));
    block_ = nullptr;
}

bool SpoolLock::Map() {
    Unmap();
    if (!files::SystemRoot::IsOpen()) return false;
    generation_ = files::SystemRoot::Generation();
    file_ = files::SystemRoot::Path() / "printers" / "spools.lock";
    int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == ENOENT) {
        std::error_code ec;
        fs::create_directories(file_.parent_path(), ec);
        fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (fd < 0) return false;
    // The first process sets the block up; the others wait on the file lock.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st {};
    void* base = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && (st.st_size >= static_cast<off_t>(sizeof(Block)) ||
                                  ::ftruncate(fd, sizeof(Block)) == 0)) {
        base = ::mmap(nullptr, sizeof(Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (base != MAP_FAILED) {
        auto* block = static_cast<Block*>(base);
        const bool ours = __atomic_load_n(&block->magic, __ATOMIC_ACQUIRE) == kMagic &&
                          block->device == static_cast<std::uint64_t>(st.st_dev) &&
                          block->inode == static_cast<std::uint64_t>(st.st_ino);
        if (!ours) {
            pthread_mutexattr_t attr;
            ::pthread_mutexattr_init(&attr);
            ::pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
            ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
            ::pthread_mutex_init(&block->mutex, &attr);
            ::pthread_mutexattr_destroy(&attr);
            block->device = static_cast<std::uint64_t>(st.st_dev);
            block->inode = static_cast<std::uint64_t>(st.st_ino);
            __atomic_store_n(&block->magic, kMagic, __ATOMIC_RELEASE);
        }
        block_ = block;
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
    ::flock(fd, LOCK_UN);
    ::close(fd); // the mapping stays
    return block_ != nullptr;
}

bool SpoolLock::Take(bool checkFile) {
    if (!files::SystemRoot::IsOpen()) return false;
    bool current = block_ && generation_ == files::SystemRoot::Generation();
    if (current && checkFile) {
        struct stat st {};
        current = ::lstat(file_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
    }
    if (!current && !Map()) return false;
    timespec limit {};
    ::clock_gettime(CLOCK_MONOTONIC, &limit);
    limit.tv_sec += kTakeLimitSeconds;
    int rc;
    while ((rc = ::pthread_mutex_clocklock(&block_->mutex, CLOCK_MONOTONIC, &limit)) == EINTR) {
    }
    // A holder died while writing: what it wrote is in the file, which the
    // next writer reads as it finds it.
    if (rc == EOWNERDEAD) rc = ::pthread_mutex_consistent(&block_->mutex);
    return rc == 0;
}

void SpoolLock::Give() {
    if (block_) ::pthread_mutex_unlock(&block_->mutex);
}

} // namespace vx::opos
