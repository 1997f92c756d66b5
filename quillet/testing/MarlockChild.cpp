// MarlockChild.cpp - the client program in a child process.
#include "quillet/testing/MarlockChild.h"

#include "platform/files/SystemRoot.h"
#include "platform/forms/MessageQueue.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vx::quillet::testing {

using peers::marlock::MarlockPeer;
using peers::marlock::SendResult;

// The length field is the byte count of the text, so "abc" is planned with 3. The plan itself is
// returned, so calls can be chained.
PeerPlan& PeerPlan::Then(const std::string& text) {
    return ThenRaw(static_cast<std::uint32_t>(text.size()), text);
}

PeerPlan& PeerPlan::ThenRaw(std::uint32_t lengthField, const std::string& text) {
    sends.emplace_back(lengthField, text);
    return *this;
}

// The plan is copied into the child's body. After the last planned send the child waits for one
// more byte before it stops, and with an empty plan it waits at once, so the peer keeps its
// presence meanwhile. A peer that cannot start returns 1 before 'r' is sent.
MarlockChild::MarlockChild(PeerPlan plan) {
    child_ = std::make_unique<kernel::testing::ChildProcess>([plan](kernel::testing::ChildChannel& channel) {
        MarlockPeer peer(plan.options);
        if (!peer.Start()) return 1;
        channel.Send('r');
        std::size_t next = 0;
        for (char step = channel.Receive(); step == 's' && next < plan.sends.size(); step = channel.Receive()) {
            const auto& [length, bytes] = plan.sends[next++];
            const SendResult result = peer.SendRaw(length, bytes);
            channel.Send(result == SendResult::Delivered           ? 'd'
                         : result == SendResult::NoAcknowledgement ? 'n'
                         : result == SendResult::MutexTimeout      ? 't'
                                                                   : 'x');
        }
        peer.Stop();
        return 0;
    });
    EXPECT_EQ(child_->Receive("the peer's start"), 'r');
}

// Call this at most once per planned message: a further 's' ends the child's loop without an
// answer. 0 stands for "no answer yet".
char MarlockChild::SendNext() {
    child_->Send('s');
    // The peer's send may wait for our side's receive mutex, which our
    // receive thread holds while this thread serves the hand-over.
    std::atomic<char> answer{0};
    std::thread waiter([&] { answer.store(child_->Receive("the peer's send")); });
    PumpUntil([&] { return answer.load() != 0; }, "the peer's send");
    // The waiter writes to a local of this call, so it must have ended before the return.
    waiter.join();
    return answer.load();
}

MarlockProgram::MarlockProgram(const std::vector<std::string>& arguments) {
    static int started = 0;
    const auto root = files::SystemRoot::Path();
    // The counter runs for the whole test process, so a second program gets marlock-run-2 and its
    // output stays apart from the first one's.
    const auto scratch = root / ("marlock-run-" + std::to_string(++started));
    std::filesystem::create_directories(scratch);
    std::vector<std::string> argv{MARLOCK_PROGRAM, "--root", root.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    process_ = std::make_unique<kernel::testing::ProgramProcess>(argv, scratch);
    kernel::testing::WaitUntil([&] { return process_->Output().find("marlock: ready") != std::string::npos; },
                               "the program marlock ready");
}

void MarlockProgram::Kill() {
    ::kill(process_->pid(), SIGKILL);
    process_->Wait();
}

std::vector<peers::marlock::ReceivedRecord> RecordsOfThePeer() { return peers::marlock::ReadRecords(); }

// The count is a lower bound; the records are read afresh after the wait and may be more.
std::vector<peers::marlock::ReceivedRecord> WaitForRecords(std::size_t count) {
    PumpUntil([&] { return RecordsOfThePeer().size() >= count; },
              "the peer's record of " + std::to_string(count) + " message(s)");
    return RecordsOfThePeer();
}

bool PumpUntil(const std::function<bool()>& condition, const std::string& what) {
    return kernel::testing::WaitUntil(
        [&] {
            // The queue is drained before each check, so the condition sees the effect of reports
            // already posted. Only the calling thread's queue is served, so call this on the
            // thread that owns the link's window.
            while (forms::ThreadQueue::Current().ProcessOne()) {
            }
            return condition();
        },
        what);
}

} // namespace vx::quillet::testing
