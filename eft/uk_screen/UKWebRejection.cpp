// UKWebRejection.cpp - the start's rejection of an approval the terminal web
// service gave that no posting settled (customer not present), through the
// window's exchange class; set into the UK start's recovery
// (eft/uk_link/PendingApproval.h).
#include <cstdint>
#include <string>

#include "eft/uk_link/PendingApproval.h"
#include "eft/uk_screen/clsPellamExch.h"
#include "platform/forms/Clock.h"
#include "platform/forms/DeadlineWait.h"
#include "platform/forms/MessageQueue.h"
#include "platform/net/Inet.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// How long the start waits for the service's answer.
constexpr std::int64_t kPeerWaitMs = 30000;

// What the start's transfer control reports of its one request.
class WebEvents : public net::InetEvents {
public:
    void StateChanged(std::int16_t state) override { last = state; }
    std::int16_t last = net::icNone;
};

// Mode 12, the customer not present: the rejecting confirmation ("Command"
// 2) of the approval kept under "<ResultID>/<TransactionID>", posted to the
// web service's confirmation address as the window posts one. The service
// took it once it answers with status 200.
std::string RejectWebApproval(const PendingApproval& a) {
    const std::size_t slash = a.sequence.find('/');
    std::string failure;
    try {
        const std::string url = PellamServiceUrl(true);
        if (!PellamSecureAddress(url)) return "the address is not https: " + url;
        const vb::Ref<clsPellamExch> exchange = vb::MakeObject<clsPellamExch>();
        exchange->strResultID = a.sequence.substr(0, slash);
        exchange->strTransactionID = a.sequence.substr(slash + 1);
        exchange->strAuthCode = a.authCode;
        exchange->strCommandValue = "2";
        exchange->CreateRequest(ConfTxn);
        const std::string body = "xmlStream=" + exchange->strConfTxn;
        WebEvents events;
        const vb::Ref<net::Inet> transfer = vb::MakeObject<net::Inet>();
        transfer->SetEvents(&events);
        transfer->SetRequestTimeout(static_cast<std::int32_t>(kPeerWaitMs / 1000));
        const std::int64_t deadline = forms::clock::NowMs() + kPeerWaitMs + 1000;
        try {
            transfer->Execute(url, "POST", body, PellamHeaderText(body.size(), true));
            forms::PumpUntilDeadline(
                forms::ThreadQueue::Current(),
                [&] { return events.last == net::icResponseCompleted || events.last == net::icError; }, deadline,
                "the web service's answer to the rejection");
        } catch (const vb::VbError& e) {
            failure = e.Description();
        }
        const bool answered = events.last == net::icResponseCompleted || events.last == net::icError;
        if (failure.empty() && !answered) failure = "no answer";
        if (failure.empty() && (events.last == net::icError || transfer->ResponseCode() != 200)) {
            failure = std::to_string(transfer->ResponseCode()) + " " + transfer->ResponseInfo();
        }
        transfer->Cancel();
        transfer->SetEvents(nullptr);
    } catch (const vb::VbError& e) {
        failure = e.Description();
    }
    return failure;
}

const bool kRegistered = (SetWebApprovalRejection(&RejectWebApproval), true);

} // namespace

} // namespace vx::eft
