// RootBus.h - the message bus of a system root, over which local servers and
// their clients talk.
//
// Exports: RootBus, BusOptions.
//
// Model: every root has its own bus daemon, started from a configuration
// generated into the owner-only folder <root>/bus/: it listens on the socket
// <root>/bus/socket and admits only the root owner's user (a test may admit
// one more user, against which the servers' own same-user check is what
// refuses). The folder also keeps the daemon's address and process id, and the
// lock files of starting the bus and the servers. Nothing here touches a
// desktop bus: connections go to the open root's address only.
//
// The daemon's identity. The file "pid" holds "<process id> <start time>"
// (ProcessIdentity.h; a folder of an earlier build holds the id alone). A
// daemon that ended without its clean-up (killed, a power cut) leaves the
// file, and its id may later be any other process's: the recorded process is
// this root's daemon only while it runs with the recorded start time (with no
// start time recorded: while it runs at all) and runs the bus daemon program
// with this folder's configuration. Nothing else is taken for the bus or
// signalled; a folder whose daemon is not running is started afresh.
//
// Pending replies never expire: the daemon's default keeps a call open for as
// long as the callee takes (a settlement waits on the operator), and the
// connections ask for no time-out of their own.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vx::com {

struct BusOptions {
    // Users admitted besides the root owner (tests of the same-user check).
    std::vector<uid_t> extraUsers;
};

class RootBus {
public:
    // Starts the bus of `root` unless its daemon runs (see above); returns its
    // address. What a daemon that ended left (address, socket) goes. Throws
    // std::runtime_error naming what failed (no daemon program, a config the
    // daemon refuses, a root that is not there).
    static std::string Start(const std::filesystem::path& root, const BusOptions& options = {});
    // Stops the bus of `root` (SIGTERM, SIGKILL after 10 s) and removes its
    // address, process id and socket; signals nothing when the recorded
    // process is not this root's daemon.
    static void Stop(const std::filesystem::path& root);
    // True when the daemon of `root` runs and its socket is there.
    static bool Running(const std::filesystem::path& root);
    // The address of the open root's bus, started on first use.
    static std::string Address();
    // The root's bus folder (owner-only, made on demand in a root that is
    // there; a missing root is not made).
    static std::filesystem::path Folder(const std::filesystem::path& root);
};

} // namespace vx::com
