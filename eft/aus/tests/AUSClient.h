// AUSClient.h - the simulated Australian client program (the program
// `marlock`) beside an Australian test: started on the test's root, it
// answers DoTransaction with one scripted transaction event, held until the
// operator's watching step lets it go, so the reply never comes before the
// operator has a screen to watch.
//
// Exports: AUSProps, kAUSApproved, AUSClient.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "peers/marlock/MarlockPeer.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/kernel/WinBase.h"
#include "quillet/testing/MarlockChild.h"

namespace vx::eft::testing {

using AUSProps = std::vector<std::pair<std::string, std::string>>;

// An approval of the MasterCard test card, reference "41".
extern const AUSProps kAUSApproved;

class AUSClient {
public:
    // Starts the client answering DoTransaction with a transaction event of
    // `reply`; the test runs on the real clock from here on.
    explicit AUSClient(const AUSProps& reply);
    // The same, with the control events `before` ("PrintReceiptEvent
    // Receipt=ABC") sent ahead of the transaction event.
    AUSClient(const AUSProps& reply, const std::vector<std::string>& before);
    ~AUSClient();
    AUSClient(const AUSClient&) = delete;
    AUSClient& operator=(const AUSClient&) = delete;

    // The operator's step while the popup waits: once the request has reached
    // the client (and no reply has come yet), lets the reply go and waits
    // (bounded, serving the control's link) until the transaction has ended.
    forms::Step AwaitResult();
    // Lets the held replies go.
    void Release();
    // The DoTransaction requests the client received.
    static std::vector<peers::marlock::ParsedRequest> Transactions();

private:
    kernel::HANDLE release_ = nullptr;
    std::optional<quillet::testing::MarlockProgram> program_;
};

} // namespace vx::eft::testing
