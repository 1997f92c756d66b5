// MPSBKeptApprovals.cpp - the MPSB approvals kept until their sale is posted,
// and their void at the start of the POS (see MPSBKeptApprovals.h).
#include "eft/nz_mpsb/MPSBKeptApprovals.h"

#include <algorithm>
#include <cstdio>

#include "eft/data/modSessionSettings.h"
#include "eft/shared/ApprovalRule.h"
#include "eft/data/modSessionStartup.h"
#include "eft/nz_mpsb/MPSBText.h"
#include "eft/nz_mpsb/clsMPSBExch.h"
#include "eft/nz_mpsb/frmMPSBPopUp.h"
#include "eft/session/PopupShared.h"
#include "eft/session/TillEvents.h"
#include "eft/session/TillNumbers.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/clsTransInfo.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/net/Winsock.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// Keeps a record of terminal approvals whose sale is not yet posted, and voids those that must not
// stand. KeepMPSBApproval adds an entry, SettlePostedMPSBApprovals drops entries after a posting,
// and VoidUnpostedMPSBApprovals works through what is left at the till's start.
// VoidRefusedMPSBApproval handles one approval at once. Both void paths go through
// VoidAtMPSBTerminal, which talks to the terminal over its own socket, and they drop an entry once
// an answer has come, whether approved or refused.
bool MPSBMode() { return gLocalSettings.gintProgramActivateValue == cActivateMPSB; }

// The record is one comma-separated line: a field may hold neither.
bool FitsRecord(const std::string& text) { return text.find_first_of(",\r\n") == std::string::npos; }


} // namespace

// Till 12 gives "MPSB0012" plus the extension. The directory string must already end in its
// separator, as none is added here.
std::string MPSBKeptApprovalsName() {
    return gstrDataDirectory + "MPSB" + vb::Format(vb::Variant(TillRegisterNumber()), "0000") + kPendingApprovalExtension;
}

// A VbError from storing the entry is not caught here and reaches the caller. An empty invoice
// number is stored like any other; the start of the till deals with it.
void KeepMPSBApproval(const clsMPSBExch& x) {
    if (!MPSBMode()) return;
    PendingApproval a;
    a.transaction = HostSaleNumber();
    a.amount = ApprovalAmountText(x.Amount());
    a.maskedCard = MaskedCardText(vb::Trim(x.CardNumber));
    // The host stores the invoice number as the tender's approval code.
    a.authCode = x.InvoiceNo;
    // The same invoice number serves twice: authCode is matched with the host's tender, and
    // sequence is what the void sends to the terminal. Together they also identify the entry when
    // it is removed.
    a.sequence = x.InvoiceNo;
    // A comma or line end would break the one-line entry into wrong fields, so such an approval is
    // not stored and the cashier is told at once to void it by hand if needed.
    if (!FitsRecord(a.authCode) || !FitsRecord(a.maskedCard)) {
        MPSBTrace("----------------- The approval of sale " + std::to_string(a.transaction) +
                  " cannot be kept: the terminal's invoice number or card holds a comma or a line end");
        msgResponse("The MPSB terminal's invoice number \"" + a.authCode +
                        "\" cannot be kept for a void. If this sale is not completed, void it on the terminal.",
                    0);
        return;
    }
    AddPendingApproval(MPSBKeptApprovalsName(), a, ExchangeShareGroup());
    MPSBTrace("----------------- Approval of invoice " + a.sequence + " of sale " + std::to_string(a.transaction) +
              " kept until the sale is posted or voided");
}

// Opens the connection, sends one request and collects the answer, pumping messages meanwhile. A
// VbError during the exchange is treated like a socket error, so the caller gets an unanswered
// outcome with its text.
MPSBVoidOutcome VoidAtMPSBTerminal(const std::string& invoice, int seconds) {
    // The handlers do no more than record what happened; the decisions are made by the conditions
    // of the two PumpUntil calls and after them.
    struct Sink : net::WinsockEvents {
        bool connected = false;
        bool closed = false;
        bool failed = false;
        std::string data;
        std::string error;
        vb::Ref<net::Winsock>* socket = nullptr;
        void Connect() override { connected = true; }
        // Appends because TCP is a byte stream: one answer may arrive in several pieces, each
        // raising its own event.
        void DataArrival(std::int32_t) override { data += (*socket)->GetData(); }
        void Close() override { closed = true; }
        void Error(std::int32_t number, const std::string& description) override {
            failed = true;
            error = description + " (" + std::to_string(number) + ")";
        }
    };
    MPSBVoidOutcome outcome;
    vb::Ref<net::Winsock> socket = vb::MakeObject<net::Winsock>();
    Sink sink;
    sink.socket = &socket;
    // Set before Connect, so that the connection's own events are received.
    socket->SetEvents(&sink);
    forms::ThreadQueue& queue = forms::ThreadQueue::Current();
    bool timedOut = false;
    // One deadline covers both connecting and waiting for the answer; a slow connection leaves
    // less time for the reply. Zero or negative seconds count as 1, giving 1000 ms.
    const std::uintptr_t timer = queue.SetTimer(0, 0, static_cast<std::uint32_t>(seconds < 1 ? 1 : seconds) * 1000u,
                                                [&timedOut] { timedOut = true; });
    const auto ended = [&] { return sink.closed || sink.failed || timedOut; };
    // A whole answer has at least its message (the tenth field).
    const auto whole = [&] { return std::count(sink.data.begin(), sink.data.end(), ';') >= 10; };
    try {
        socket->SetProtocol(net::sckTCPProtocol);
        socket->SetRemoteHost(gLocalSettings.gstrMPSBIPAddress);
        socket->SetRemotePort(vb::CLng(vb::Variant(gLocalSettings.gstrMPSBPortNo)));
        socket->Connect();
        queue.PumpUntil([&] { return sink.connected || ended(); }, "the MPSB terminal's connection for a void");
        // A connection that was made but closed, failed or ran out of time in the same pumping
        // gets no request.
        if (sink.connected && !ended()) {
            const std::string request = "BRANDEL-POS;0220;" + invoice;
            socket->SendData(request);
            MPSBTrace("----------------- At the POS start sent to the terminal: " + request);
            // Ten semicolons mean the tenth field is closed, so its message is complete and the
            // wait ends without needing the terminal to hang up. A shorter answer waits for the
            // close, an error or the deadline and is judged below.
            queue.PumpUntil([&] { return whole() || ended(); }, "the MPSB terminal's answer to a void");
        }
    } catch (const vb::VbError& e) {
        sink.failed = true;
        sink.error = e.Description();
    }
    queue.KillTimer(0, timer);
    // The sink is a local and is destroyed before the socket, so it is taken off first; closing
    // then has no sink left to call.
    socket->SetEvents(nullptr);
    socket->Close();

    std::vector<std::string> fields = SplitMPSBFields(sink.data);
    // Nine fields are enough, as the verdict is in fields[8]. An answer cut short before its
    // message is therefore still accepted, with an empty text. This is tested before the failure
    // flags, so an answer followed by a hang-up counts as an answer.
    if (!sink.data.empty() && fields.size() >= 9) {
        // Masked before the fields are joined again for the trace, so the line written there
        // carries the masked card.
        if (fields.size() >= 7) fields[6] = MaskMPSBCard(fields[6]);
        std::string logged;
        for (const std::string& f : fields) logged += (logged.empty() ? "" : ";") + f;
        MPSBTrace("----------------- At the POS start the terminal answered the void: " + logged);
        outcome.answered = true;
        // Any response code but "00" is a refusal. It still counts as answered, and the callers
        // then drop the entry.
        outcome.approved = fields[8] == "00";
        outcome.text = fields.size() >= 10 ? fields[9] : "";
        return outcome;
    }
    // The most telling cause comes first: data too short to judge, then a socket or VB error, then
    // a hang-up. What remains is the deadline.
    if (!sink.data.empty()) {
        outcome.text = "the terminal's answer cannot be read";
    } else if (sink.failed) {
        outcome.text = sink.error;
    } else if (sink.closed) {
        outcome.text = "the terminal closed the connection without an answer";
    } else {
        outcome.text = "the terminal did not answer within " + std::to_string(seconds) + " seconds";
    }
    MPSBTrace("----------------- At the POS start the void of invoice " + invoice + " was not answered: " +
              outcome.text);
    return outcome;
}

// Handles the entries in turn, each void finishing before the next begins. A VbError that leaves
// the loop body ends the run with an error box, and entries not yet reached stay in the record.
void VoidUnpostedMPSBApprovals() {
    try {
        if (!MPSBMode()) return;
        const std::string name = MPSBKeptApprovalsName();
        const std::string group = ExchangeShareGroup();
        for (const PendingApproval& a : ReadPendingApprovals(name)) {
            const int posted = ApprovalPosted(a, MPSBTrace);
            // A negative answer leaves the entry as it is, neither voided nor dropped. 1 means
            // posted, and 0 goes on to the void.
            if (posted < 0) continue;
            if (posted == 1) {
                MPSBTrace("----------------- At the POS start the approval of invoice " + a.sequence + " of sale " +
                          std::to_string(a.transaction) + " is posted; nothing to void");
                RemovePendingApproval(name, a.authCode, a.sequence, group);
                continue;
            }
            // The invoice number is the void's sole reference, so without it no later start could
            // do better. The entry is dropped and the void handed to the cashier.
            if (vb::Trim(a.sequence).empty()) {
                RemovePendingApproval(name, a.authCode, a.sequence, group);
                MPSBTrace("----------------- At the POS start the approval of sale " + std::to_string(a.transaction) +
                          " has no invoice number to void");
                msgResponse(ApprovalCashierText(a) +
                                " was not completed when the till stopped. The MPSB terminal gave it no invoice "
                                "number, so the till cannot void it: void it on the terminal.",
                            0);
                continue;
            }
            const MPSBVoidOutcome outcome = VoidAtMPSBTerminal(a.sequence, DeviceTimeOutSeconds());
            // The entry is left in the record on purpose: it is what makes the next start send the
            // void again.
            if (!outcome.answered) {
                msgResponse(ApprovalCashierText(a) + " was not completed when the till stopped and could not be voided now: " +
                                outcome.text + ". The till voids it at its next start.",
                            0);
                continue;
            }
            // Dropped before the cashier reads of it: a till stopped in the
            // box does not send the void again.
            RemovePendingApproval(name, a.authCode, a.sequence, group);
            MPSBTrace("----------------- At the POS start voided the unposted approval of invoice " + a.sequence +
                      " of sale " + std::to_string(a.transaction) + " amount " + a.amount + " card " + a.maskedCard +
                      (outcome.approved ? "" : ", refused by the terminal: " + outcome.text));
            // The entry has been dropped by now in both cases, so after a refusal the till does
            // not retry and the box asks the cashier to check the payment.
            if (outcome.approved) {
                msgResponse(ApprovalCashierText(a) +
                                " was not completed when the till stopped. It has been voided on the MPSB terminal: "
                                "the customer is not charged.",
                            0);
            } else {
                msgResponse(ApprovalCashierText(a) + " was not completed when the till stopped. The MPSB terminal refused its "
                                          "void: " +
                                outcome.text + ". Check the payment on the terminal.",
                            0);
            }
        }
    } catch (const vb::VbError& e) {
        msgError(e, "VoidUnpostedMPSBApprovals", 0);
    }
}

// Stores the entry first, then voids, then drops it, so a till that stops in between still has the
// entry at its next start. The returned text depends on both the terminal's answer and whether the
// entry could be stored.
std::string VoidRefusedMPSBApproval(const clsMPSBExch& x) {
    const std::string invoice = x.InvoiceNo;
    if (vb::Trim(invoice).empty()) {
        MPSBTrace("----------------- The terminal approved a sale it gave no invoice number: it cannot be voided here");
        return "The terminal gave it no invoice number, so the till cannot void it: void it on the MPSB terminal. No "
               "card payment is taken.";
    }
    const std::string name = MPSBKeptApprovalsName();
    const std::string group = ExchangeShareGroup();
    PendingApproval a;
    // Under no sale: ApprovalPosted never finds it posted.
    a.transaction = 0;
    a.amount = ApprovalAmountText(x.Amount());
    a.maskedCard = MaskedCardText(vb::Trim(x.CardNumber));
    a.authCode = invoice;
    a.sequence = invoice;
    bool kept = false;
    try {
        // The void is sent even when the entry cannot be stored; kept then stays false and no
        // later attempt is promised to the cashier.
        if (MPSBMode() && FitsRecord(invoice) && FitsRecord(a.maskedCard)) {
            AddPendingApproval(name, a, group);
            kept = true;
        }
    } catch (const vb::VbError& e) {
        MPSBTrace("----------------- The refused approval of invoice " + invoice + " could not be kept: " + e.Description());
    }
    MPSBTrace("----------------- Voiding the refused approval of invoice " + invoice);
    const MPSBVoidOutcome outcome = VoidAtMPSBTerminal(invoice, DeviceTimeOutSeconds());
    // With kept true the next start repeats the void; with kept false the cashier has to do it on
    // the terminal.
    if (!outcome.answered) {
        return "It could not be voided now: " + outcome.text +
               (kept ? ". The till voids it at its next start." : ". Void it on the MPSB terminal.") +
               " No card payment is taken.";
    }
    // A failed removal is traced and goes no further, so the cashier still learns how the void
    // ended.
    try {
        if (kept) RemovePendingApproval(name, a.authCode, a.sequence, group);
    } catch (const vb::VbError& e) {
        MPSBTrace("----------------- The voided approval of invoice " + invoice + " could not be dropped: " +
                  e.Description());
    }
    MPSBTrace("----------------- The terminal answered the void of invoice " + invoice +
              (outcome.approved ? "" : ", refused: " + outcome.text));
    if (outcome.approved) return kRefusedReversed;
    return "The MPSB terminal refused its void: " + outcome.text +
           ". Check the payment on the terminal; no card payment is taken.";
}

// Sends nothing to the terminal: it removes the posted entries and leaves the others for the start
// of the till.
void SettlePostedMPSBApprovals() {
    try {
        if (!MPSBMode()) return;
        const std::string name = MPSBKeptApprovalsName();
        DropPostedApprovals(name, MPSBTrace);
    } catch (const vb::VbError& e) {
        msgError(e, "SettlePostedMPSBApprovals", 0);
    }
}

// Both handlers check the mode on entry, so they can be registered whichever provider the till
// uses.
VX_TILL_EVENT(TillEvent::Start, VoidUnpostedMPSBApprovals);
VX_TILL_EVENT(TillEvent::Posted, SettlePostedMPSBApprovals);

} // namespace vx::eft
