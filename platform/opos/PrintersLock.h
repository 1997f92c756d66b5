// PrintersLock.h - what every process printing under one system root shares:
// the lock around the records of its spool files and the claims of its
// devices.
//
// Exports: PrintersLock (with Hold, Room, ClaimAnswer).
//
// The model. "<root>/printers/printers.lock" is one block of shared memory,
// mapped by every process of the root that writes a spool or claims a
// device: a robust, process-shared mutex and a table of claims. The mutex is
// taken and given back without a system call while nobody else holds it (an
// flock of the spool file cost two a record, and opening, locking and
// closing a claim file three a claim, most of what a receipt's printing
// cost). A holder that dies leaves the mutex to the next taker, as a file
// lock would. A claim names its device and the process that made it, by id
// and start time, so a claim whose process ended (a zombie included) is free
// again, as a claim file's lock ended with its holder. The block records the
// device and inode of its own file, so a copy of it (a root made from another
// root's files) is set up anew instead of being taken in the state it was
// copied in. Removing the printers folder removes the file with it: a process
// keeping the old block would no longer exclude the processes that made a new
// one, so a writer checks the file at its path whenever it had to open a
// spool file anew.
//
// Within a process, Hold serialises every thread: it holds the process's
// part from construction to destruction, and only a holder takes the root's
// mutex. Nothing else may be locked inside a Hold that is taken elsewhere
// inside one.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace vx::opos {

class PrintersLock {
public:
    struct Mapping;
    // The block of one root, kept by a claim so that it is given back in the
    // root it was made in, whatever root is open by then.
    using Room = std::shared_ptr<Mapping>;

    // The longest device name a claim records.
    static constexpr std::size_t kDeviceNameLimit = 255;

    enum class ClaimAnswer {
        Claimed, // this claim holds the device now
        Held,    // a claim of a process that still runs holds it
        Full,    // every entry of the table holds a live claim
    };

    class Hold {
    public:
        Hold();
        ~Hold(); // gives back what Take took
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        // Takes the mutex of the root open now (opening the root of VX_ROOT
        // when none is, as a printer's paths do), waiting while another
        // thread or process holds it. The block is mapped first when none of
        // that root is, or when `checkFile` is set and the file at its path
        // is not the one mapped. False when the file cannot be made or mapped
        // (nothing is held then), or after a wait of seconds (a holder
        // stopped in a debugger, a copy nobody set up).
        bool Take(bool checkFile);
        // Takes the mutex of `room` instead, mapped or not by now.
        bool Take(const Room& room);
        // Gives the mutex back.
        void Give();

        // While taken: claims `device` for this process, answering the room
        // the claim is in and its token through the pointers.
        ClaimAnswer Claim(std::string_view device, Room* room, std::uint64_t* token);
        // While `room` is taken: ends the claim `token` of `device`, when this
        // process made it (a forked child's copy of a claim ends nothing).
        void Release(std::string_view device, std::uint64_t token);

    private:
        Room taken_;
    };
};

} // namespace vx::opos
