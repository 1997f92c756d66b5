// AUSClient.h - the simulated Australian client program (the program
// `marlock`) beside an Australian test: started on the test's root, it
// answers DoTransaction with one scripted transaction event, held until the
// operator's watching step lets it go, so the reply never comes before the
// operator has a screen to watch.
//
// Other requests are scripted line by line (AUSScript): a settlement
// screen's client answers DoDisplaySettlement or DoSettlement with the
// events a case needs.
//
// Exports: AUSProps, kAUSApproved, AUSScript, AUSClient.
#pragma once

#include <cstddef>
#include <functional>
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

// An approval of the MasterCard test card, naming the reference the
// request carried.
extern const AUSProps kAUSApproved;

// Whole lines of the client's script ("DoSettlement event SettlementEvent
// Success=1"; "DoSettlement#2 ..." answers only the second request).
struct AUSScript {
    std::vector<std::string> lines;
};

class AUSClient {
public:
    // Starts the client answering as `script` says, its replies held until
    // released; the test runs on the real clock from here on.
    explicit AUSClient(const AUSScript& script);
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
    // The operator's step after a press that sends `method`: once request
    // number `count` of it has reached the client, lets the replies go and
    // waits (bounded, serving the control's link) until `done` holds.
    forms::Step AwaitRequest(const std::string& method, std::size_t count, std::function<bool()> done,
                             const std::string& what);
    // Lets the held replies go.
    void Release();
    // Holds the replies from here on again, until the next release.
    void Hold();
    // The requests of `method` the client received.
    static std::vector<peers::marlock::ParsedRequest> Requests(const std::string& method);
    // The DoTransaction requests the client received.
    static std::vector<peers::marlock::ParsedRequest> Transactions();

private:
    void Start(const std::string& lines);
    kernel::HANDLE release_ = nullptr;
    std::optional<quillet::testing::MarlockProgram> program_;
};

} // namespace vx::eft::testing
