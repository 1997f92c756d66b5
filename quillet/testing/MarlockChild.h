// MarlockChild.h - the simulated client program run in a child process of
// the test, on the test's root, for the link's and the control's tests: it
// starts, says so, and on each "go on" sends its next planned message and
// answers how that went. Killing it leaves its presence mutex abandoned, as
// a crashed client program does.
//
// A peer that starts while the test's link already runs is the program
// instead (MarlockProgram): a child forked from a process whose threads are
// busy in the root could inherit a lock one of them held.
//
// Exports: PeerPlan, MarlockChild, MarlockProgram, RecordsOfThePeer,
// WaitForRecords, PumpUntil.
#pragma once

#include "peers/marlock/MarlockPeer.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "platform/kernel/testing/ProgramProcess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vx::quillet::testing {

struct PeerPlan {
    peers::marlock::MarlockOptions options;
    // What the peer sends, in order: the length field it writes and the bytes.
    std::vector<std::pair<std::uint32_t, std::string>> sends;

    // Adds a message whose length field tells the truth.
    PeerPlan& Then(const std::string& text);
    // Adds a message whose length field is `lengthField`.
    PeerPlan& ThenRaw(std::uint32_t lengthField, const std::string& text);
};

class MarlockChild {
public:
    // Forks the peer and waits until it holds its presence.
    explicit MarlockChild(PeerPlan plan = {});
    // Sends the next planned message; answers 'd' delivered, 'n' not
    // acknowledged, 't' the control's receive mutex busy, 'x' no control.
    char SendNext();
    // SIGKILL: the peer dies where it stands.
    void Kill() { child_->Kill(); }

private:
    std::unique_ptr<kernel::testing::ChildProcess> child_;
};

// The program `marlock` on the test's root, started with `arguments` after
// "--root"; waits until it holds its presence. Killed by its destructor.
class MarlockProgram {
public:
    explicit MarlockProgram(const std::vector<std::string>& arguments = {});
    pid_t pid() const { return process_->pid(); }
    // SIGKILL, then reaps it.
    void Kill();

private:
    std::unique_ptr<kernel::testing::ProgramProcess> process_;
};

// The peer's record of the open root.
std::vector<peers::marlock::ReceivedRecord> RecordsOfThePeer();
// Waits (bounded) until the peer has recorded `count` messages, pumping the
// calling thread's queue meanwhile; answers the records.
std::vector<peers::marlock::ReceivedRecord> WaitForRecords(std::size_t count);

// Waits (bounded) until `condition` holds, serving the calling thread's
// queue meanwhile, so the link's window reports reach the control.
bool PumpUntil(const std::function<bool()>& condition, const std::string& what);

} // namespace vx::quillet::testing
