// StoreTills.h - the tills of a store selling at once, each a vxpos process
// on a root of its own, as the registers of a store sell.
//
// Exports: TillScript, SellAtOnce, SeedMpsbTill.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vx::host::testing {

// One till: its root, the script it plays and any further vxpos options
// ("--clock", "2026-12-15 09:30:00").
struct TillScript {
    std::filesystem::path root;
    std::filesystem::path script;
    std::vector<std::string> options;
};

// Starts every till of `tills` on its script at once and waits for each
// (within `bound`: a till still running then is killed and fails the test).
// Expects of every till that it ends 0 without a failure and names
// `salesEach` sales on its "posted:" line, and of the store that no sale
// number was posted twice, by one till or two. Returns the numbers each
// till posted, in the order of `tills`.
std::vector<std::vector<std::string>> SellAtOnce(const std::vector<TillScript>& tills, std::size_t salesEach,
                                                 std::chrono::seconds bound = std::chrono::seconds(180));

// Seeds `root` (made when missing) as the machine of register `number` of
// the store `store` (vxpos's --store value), with the add-in's part for the
// MPSB terminal at 127.0.0.1:`port` (ProgramActivate 13) and the terminal
// window's send tick made short, as a store's card till is set up. A step
// that fails fails the test.
void SeedMpsbTill(const std::filesystem::path& root, int number, const std::string& store, std::uint16_t port);

} // namespace vx::host::testing
