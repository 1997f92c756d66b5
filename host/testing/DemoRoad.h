// DemoRoad.h - one road of the demo (scripts/demo-roads) played by a test as
// the demo plays it, with seeding options of the test's own (a store
// elsewhere): the road's peers, its seeding run, its set-up and its sale.
//
// Exports: DemoRoad.
//
// The road's entry is read by the demo's own words (demo-road, beside this
// file, sources scripts/demo-roads), so a road changed there is the road
// played here. Peers are the build's programs, each started with its input
// open and killed when the road ends; a peer that listens on a fixed port
// ("--port N") holds the machine-wide lock of that port while the road
// plays, so two roads (or two test runs) of one port never overlap, and is
// waited for until it listens, so the till's first call finds it. The
// statements the road's set-up runs on the store are run here, through the
// till root's own connection settings, so they reach the store wherever it
// is.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/testing/VxposRun.h"

namespace vx::host::testing {

class DemoRoad {
public:
    // Reads road `name` into `folder` (the till's root "root" and the
    // road's work folder "work" are made in it). Throws std::runtime_error
    // when the road cannot be read.
    DemoRoad(std::string name, std::filesystem::path folder);
    ~DemoRoad();
    DemoRoad(const DemoRoad&) = delete;
    DemoRoad& operator=(const DemoRoad&) = delete;

    // The till's root.
    std::filesystem::path Root() const { return folder_ / "root"; }

    // Plays the road: the peers the seeding asks, the seeding run with the
    // road's options and then `seedOptions`, the other peers, the road's
    // set-up and its sale, all on the demo's clock; the peers are stopped
    // after the sale. The till's provider windows tick every 100 ms (their
    // countdowns 600 ticks long), where the demo's till ticks by seconds. Returns the sale's run (the seeding's or the set-up's
    // when that failed, with status -1 for a set-up).
    VxposRun Play(const std::vector<std::string>& seedOptions);

private:
    struct Peers;
    std::string name_;
    std::filesystem::path folder_;
    std::vector<std::string> seedArgs_;
    std::vector<std::vector<std::string>> peerArgs_;
    std::vector<bool> early_;
    bool setup_ = false;
};

} // namespace vx::host::testing
