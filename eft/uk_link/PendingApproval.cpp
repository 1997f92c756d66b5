// PendingApproval.cpp - the kept approvals of the till and their settling at
// the start of the POS and after a posting (see PendingApproval.h).
#include "eft/uk_link/PendingApproval.h"

#include <set>

#include "eft/session/CardAuth.h"
#include "eft/session/TillEvents.h"
#include "eft/session/TillNumbers.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/uk_link/UKExchangeModes.h"
#include "eft/uk_link/UKLinkText.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Clock.h"
#include "platform/forms/DeadlineWait.h"
#include "platform/forms/MessageQueue.h"
#include "platform/net/Winsock.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Format.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

constexpr const char* kTesselLog = "tessel.log";
// The exchange files of one transaction, in the order the sweep removes them.
constexpr const char* kExchangeExtensions[] = {".in", ".out", ".cnf", ".ccr", ".ccv", ".tin", ".tou", ".tcn"};

std::string PendingName(const std::string& base) { return base + kPendingApprovalExtension; }

} // namespace

std::string ExchangeFileBase(const std::string& dataDirectory, std::int32_t till) {
    return dataDirectory + "T000" + vb::Format(vb::Variant(till), "0000");
}

std::string WebApprovalReference(const std::string& resultId, const std::string& transactionId) {
    return resultId + "/" + transactionId;
}

namespace {

// What the start did with one unposted approval.
enum class Reversal {
    Sent,        // the reversal went to the peer now
    SentBefore,  // the peer holds it already (a till stopped after sending it)
    Later,       // it cannot go now: the approval stays for the next start
};

// How long the start waits for a peer's connection and for its send.
constexpr std::int64_t kPeerWaitMs = 30000;

std::string ApprovalText(const PendingApproval& a) {
    return "the approval " + a.authCode + " of sale " + std::to_string(a.transaction);
}

// Modes 2 and 5: the reversal record in the confirmation file, through its
// temporary name; mode 2 also logs it in "tessel.log". One reversal file at
// a time: writing another over one the peer has not read would lose it.
Reversal ReverseByFile(const std::string& base, const std::string& record, bool tesselLog, const std::string& group,
                       const PendingApproval& a) {
    bool sent = false;
    if (tesselLog) {
        for (const std::string& line : ReadTextLines(gstrDataDirectory + kTesselLog)) sent = sent || line == record;
    }
    if (sent) return Reversal::SentBefore;
    if (HoldsUnreadReversal(base + ".cnf")) {
        const std::vector<std::string> lines = ReadTextLines(base + ".cnf");
        if (!lines.empty() && lines.front() == record) return Reversal::SentBefore;
        LinkLog("---------------- At the POS start " + ApprovalText(a) +
                " waits for the peer to take the reversal before it");
        return Reversal::Later;
    }
    WriteExchangeFile(base + ".tcn", base + ".cnf", record, group);
    if (tesselLog) AppendExchangeLine(gstrDataDirectory + kTesselLog, record, group);
    return Reversal::Sent;
}

// What the start's client hears of its one connection.
class PeerEvents : public net::WinsockEvents {
public:
    void SendComplete() override { sent = true; }
    void Close() override { closed = true; }
    void Error(std::int32_t number, const std::string& description) override {
        failure = std::to_string(number) + " " + description;
    }
    bool sent = false;
    bool closed = false;
    std::string failure;
};

// Modes 3, 6 and 12: the reversal record on a connection of its own to the
// peer at `host`:`portText`, the till's setting of that mode.
Reversal ReverseOnSocket(const std::string& host, const std::string& portText, const std::string& record,
                         const PendingApproval& a) {
    std::int32_t port = 0;
    if (vb::IsNumeric(vb::Variant(portText))) port = vb::CLng(vb::Variant(portText));
    if (vb::Trim(host).empty() || port < 1 || port > 65535) {
        LinkLog("---------------- At the POS start " + ApprovalText(a) + " cannot be reversed: no peer at \"" + host +
                "\":\"" + portText + "\"");
        return Reversal::Later;
    }
    PeerEvents events;
    const vb::Ref<net::Winsock> client = vb::MakeObject<net::Winsock>();
    client->SetEvents(&events);
    client->SetConnectTimeout(kPeerWaitMs);
    const auto over = [&] { return !events.failure.empty() || events.closed; };
    const std::int64_t deadline = forms::clock::NowMs() + kPeerWaitMs;
    try {
        client->Connect(vb::Trim(host), port);
        forms::ThreadQueue& queue = forms::ThreadQueue::Current();
        forms::PumpUntilDeadline(
            queue, [&] { return client->State() == net::sckConnected || over(); }, deadline,
            "the link's connection for a reversal");
        if (client->State() == net::sckConnected) {
            client->SendData(record);
            forms::PumpUntilDeadline(queue, [&] { return events.sent || over(); }, deadline, "a reversal's sending");
        }
    } catch (const vb::VbError& e) {
        events.failure = e.Description();
    }
    client->Close();
    client->SetEvents(nullptr);
    if (events.sent) return Reversal::Sent;
    LinkLog("---------------- At the POS start " + ApprovalText(a) + " cannot be reversed now, the peer at " + host +
            ":" + portText + (events.failure.empty() ? std::string(" does not answer") : " failed: " + events.failure));
    return Reversal::Later;
}

std::int32_t ErrorCount(const vb::ObjectRef& object) {
    const vb::ObjectRef errors = com::Get(object, "Errors").GetObject();
    return errors ? vb::CLng(com::Get(errors, "NumOfErrors")) : 0;
}

// Mode 4: Abort of a transaction that carries the approval, through a
// channel of the comms library to the provider's host. The channel connects
// on the loop, and a text sent before it is up only waits in its queue, so
// the Abort goes once the channel is connected, and the reversal counts as
// made once the host has answered it (its final record is read into the
// transaction the channel carries). A host that cannot be reached or does
// not answer within the wait leaves the approval for the next start.
Reversal ReverseThroughCommsLibrary(const PendingApproval& a) {
    constexpr std::int16_t kChannelConnected = 2;
    std::string failure;
    try {
        const vb::ObjectRef channel = com::CreateObject("Sendrix.SSL");
        com::Let(channel, "TestMode", vb::Variant(false));
        com::Let(channel, "LogTransactions", vb::Variant(true));
        com::Let(channel, "UpdateDatabaseAccounts", vb::Variant(false));
        const vb::ObjectRef transaction = com::CreateObject("Sendrix.Transaction");
        com::Let(transaction, "AuthCode", vb::Variant(a.authCode));
        com::Let(transaction, "EFTSeqNum", vb::Variant(a.sequence));
        com::SetRef(channel, "TransactionObject", transaction);
        const auto connected = [&] { return vb::CInt(com::Get(channel, "State")) == kChannelConnected; };
        const auto failed = [&] { return ErrorCount(channel) > 0 || ErrorCount(transaction) > 0; };
        const std::int64_t deadline = forms::clock::NowMs() + kPeerWaitMs;
        com::Call(channel, "Connect", vb::Variant(gLocalSettings.gstrKittockIPAddress),
                  vb::Variant(vb::CInt(vb::Variant(gLocalSettings.gstrKittockPortNo))));
        forms::ThreadQueue& queue = forms::ThreadQueue::Current();
        forms::PumpUntilDeadline(queue, [&] { return connected() || failed(); }, deadline,
                                 "the comms library's channel for a reversal");
        if (connected() && !failed()) {
            com::Call(transaction, "Abort", vb::Variant(channel));
            const auto answered = [&] { return !vb::CStr(com::Get(transaction, "TxnResult")).empty(); };
            forms::PumpUntilDeadline(queue, [&] { return answered() || failed() || !connected(); }, deadline,
                                     "the provider's host's answer to a reversal");
            if (failed()) {
                failure = "the comms library reports an error";
            } else if (!answered()) {
                failure = "the provider's host did not answer the reversal";
            } else {
                LinkLog("---------------- At the POS start the provider's host answered the reversal of " +
                        ApprovalText(a) + " with result " + vb::CStr(com::Get(transaction, "TxnResult")));
            }
        } else {
            failure = failed() ? "the comms library reports an error" : "no connection to the provider's host";
        }
        com::Call(channel, "Disconnect");
    } catch (const vb::VbError& e) {
        if (failure.empty()) failure = e.Description();
    }
    if (failure.empty()) return Reversal::Sent;
    LinkLog("---------------- At the POS start " + ApprovalText(a) + " cannot be reversed now: " + failure);
    return Reversal::Later;
}

WebApprovalRejection gWebRejection = nullptr;

// The kept approvals whose reversal the cashier has been told of in this
// run, by the record they were kept in (the machine's own path of it, so
// that another system root keeps apart) and the approval.
std::set<std::string> gToldReversals;

std::string ToldKey(const std::string& record, const PendingApproval& a) {
    return files::MapPath(record).host.string() + "|" + std::to_string(a.transaction) + "," + a.authCode + "," +
           a.sequence;
}

// Mode 12, the customer not present: the rejection of the approval kept
// under "<ResultID>/<TransactionID>", through the window that speaks the web
// service.
Reversal ReverseOnWebService(const PendingApproval& a) {
    const std::string failure = gWebRejection ? gWebRejection(a) : "the web service cannot be reached from here";
    if (failure.empty()) return Reversal::Sent;
    LinkLog("---------------- At the POS start " + ApprovalText(a) + " cannot be reversed now, the web service: " +
            failure);
    return Reversal::Later;
}

Reversal Reverse(const UKExchangeMode& mode, const std::string& base, const std::string& group,
                 const PendingApproval& a) {
    const std::string record = "2," + a.authCode + "," + a.sequence + ",.00";
    switch (mode.value) {
    case kModeSelvaneFile:
    case kModeSelvanePortwayfile: return ReverseByFile(base, record, mode.logsToTesselLog, group, a);
    case kModeSelvaneSocket:
        return ReverseOnSocket(gLocalSettings.gstrIPAddress, gLocalSettings.gstrPortNo, record, a);
    case kModeSelvanePortwaysocket:
        return ReverseOnSocket(gLocalSettings.gstrPortwayIPAddress, gLocalSettings.gstrPortwayPortNo, record, a);
    case kModeSelvanePellam:
        if (a.sequence.find('/') != std::string::npos) return ReverseOnWebService(a);
        return ReverseOnSocket(gLocalSettings.gstrPellamForPCIPAddress, gLocalSettings.gstrPellamForPCPortNo, record,
                               a);
    case kModeSelvaneKittock: return ReverseThroughCommsLibrary(a);
    default: return Reversal::Later;
    }
}

} // namespace

void SetWebApprovalRejection(WebApprovalRejection rejection) { gWebRejection = rejection; }

void RecoverUKTillStart() {
    try {
        const UKExchangeMode* mode = FindUKExchangeMode(gLocalSettings.gintProgramActivateValue);
        if (!mode) return;
        const std::string base = ExchangeFileBase(gstrDataDirectory, TillRegisterNumber());
        const std::string group = ExchangeShareGroup();
        if (mode->transaction == UKTransport::ExchangeFiles) {
            // A request, an answer or a card read of the stopped transaction
            // would otherwise be taken up by the peer or the next sale. A
            // reversal the peer has not taken yet stays: it is the only
            // trace of an approval already cleared when it was written.
            for (const char* extension : kExchangeExtensions) {
                if (std::string(extension) == ".cnf" && HoldsUnreadReversal(base + ".cnf")) continue;
                if (ExchangeFileExists(base + extension)) {
                    DeleteExchangeFile(base + extension);
                    LinkLog(std::string("---------------- At the POS start removed the unfinished exchange file ") +
                            extension);
                }
            }
        }
        const std::string name = PendingName(base);
        for (const PendingApproval& a : ReadPendingApprovals(name)) {
            const int posted = ApprovalPosted(a, LinkLog);
            if (posted < 0) continue;
            if (posted == 1) {
                LinkLog("---------------- At the POS start " + ApprovalText(a) + " is posted; nothing to reverse");
                RemovePendingApproval(name, a.authCode, a.sequence, group);
                continue;
            }
            const Reversal done = Reverse(*mode, base, group, a);
            if (done == Reversal::Later) continue;
            RemovePendingApproval(name, a.authCode, a.sequence, group);
            LinkLog("---------------- At the POS start reversed the unposted " + ApprovalText(a) + " amount " + a.amount +
                    " card " + a.maskedCard +
                    (done == Reversal::SentBefore ? " (its reversal had been sent already)" : ""));
            // The cashier hears of each kept approval once, however many
            // entries of this run look at the record again.
            if (gToldReversals.insert(ToldKey(name, a)).second) {
                msgResponse(ApprovalCashierText(a) +
                                " was not completed when the till stopped. It has been reversed: the customer is "
                                "not charged.",
                            0);
            }
        }
    } catch (const vb::VbError& e) {
        msgError(e, "RecoverUKTillStart", 0);
    }
}

void SettlePostedApprovals() {
    try {
        if (!FindUKExchangeMode(gLocalSettings.gintProgramActivateValue)) return;
        const std::string name = PendingName(ExchangeFileBase(gstrDataDirectory, TillRegisterNumber()));
        DropPostedApprovals(name, LinkLog);
    } catch (const vb::VbError& e) {
        msgError(e, "SettlePostedApprovals", 0);
    }
}

VX_TILL_EVENT(TillEvent::Start, RecoverUKTillStart);
VX_TILL_EVENT(TillEvent::Posted, SettlePostedApprovals);

} // namespace vx::eft
