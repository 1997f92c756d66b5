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
    // Starts the bus of `root` unless it runs; returns its address. Throws
    // std::runtime_error naming what failed (no daemon program, a config the
    // daemon refuses).
    static std::string Start(const std::filesystem::path& root, const BusOptions& options = {});
    // Stops the bus of `root` (bounded wait for the daemon's end); nothing
    // when none runs.
    static void Stop(const std::filesystem::path& root);
    // True when the bus of `root` runs.
    static bool Running(const std::filesystem::path& root);
    // The address of the open root's bus, started on first use.
    static std::string Address();
    // The root's bus folder (owner-only, made on demand).
    static std::filesystem::path Folder(const std::filesystem::path& root);
};

} // namespace vx::com
