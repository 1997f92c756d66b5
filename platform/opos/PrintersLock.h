// SpoolLock.h - the lock that every process of a system root takes to append
// records to the root's spool files.
//
// Exports: SpoolLock.
//
// The model. "<root>/printers/spools.lock" holds one robust, process-shared
// mutex, mapped by every process that writes a spool under that root. Taken
// and given back without a system call while nobody else holds it (an flock
// of the spool file costs two a record, which was most of what a receipt's
// printing cost). A holder that dies leaves it to the next taker, as a file
// lock would. The file records the device and inode it was made in, so a
// copy of it (a root made from another root's files) is set up anew instead
// of being taken in the state it was copied in. Removing the printers folder
// removes the file with it: a process keeping the old file would no longer
// exclude the processes that made a new one, so the owner checks the file
// at its path whenever it had to open a spool file anew.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

namespace vx::opos {

class SpoolLock {
public:
    SpoolLock() = default;
    ~SpoolLock();
    SpoolLock(const SpoolLock&) = delete;
    SpoolLock& operator=(const SpoolLock&) = delete;

    // Takes the lock of the root open now, waiting while another thread or
    // process holds it. The file is mapped first when this object holds no
    // mapping of that root, or when `checkFile` is set and the file at its
    // path is not the one mapped. False when no root is open or the file
    // cannot be made or mapped: nothing is held then, and the caller locks
    // its file itself. Not for several threads at once: its owner serialises
    // the calls.
    bool Take(bool checkFile);

    // Gives back what the last successful Take took.
    void Give();

private:
    struct Block;

    bool Map();
    void Unmap();

    Block* block_ = nullptr;
    std::uint64_t generation_ = 0; // the root's, when the file was mapped
    std::filesystem::path file_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

} // namespace vx::opos
