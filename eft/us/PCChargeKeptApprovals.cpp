// PCChargeKeptApprovals.cpp - the PC Charge approvals kept until their sale
// is posted, and their void at the start of the POS (see
// PCChargeKeptApprovals.h).
#include "eft/us/PCChargeKeptApprovals.h"

#include <cstdio>

#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/TillNumbers.h"
#include "eft/session/PopupShared.h"
#include "eft/session/TillEvents.h"
#include "eft/shared/ApprovalRule.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/ProviderPopup.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/shared/clsTransInfo.h"
#include "eft/shared/clsXML.h"
#include "eft/us/USExchangeShared.h"
#include "eft/us/clsPCChargeExch.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"
#include "platform/xml/DOMDocument.h"

namespace vx::eft {

namespace {

// How often the start-up void looks for PC Charge's answer.
constexpr std::uint32_t kAnswerPollMs = 250;

// While an answer is read for a request the till no longer waits on (a
// stopped till's, or a withdrawn one's): it is kept for no sale.
bool takingUp = false;
// While a late answer is settled before a new request (its void writes
// requests of its own).
bool settlingLate = false;

bool PCChargeMode() { return gLocalSettings.gintProgramActivateValue == cActivateUSPCCharge; }

void Trace(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

bool IsPayment(std::int16_t command) {
    return command == PCChargeCreditSale || command == PCChargeCreditReturn || command == PCChargeDebitSale ||
           command == PCChargeDebitReturn;
}

bool IsReturn(std::int16_t command) { return command == PCChargeCreditReturn || command == PCChargeDebitReturn; }

bool IsVoid(std::int16_t command) {
    return command == PCChargeCreditVoidSale || command == PCChargeCreditVoidReturn ||
           command == PCChargeDebitVoidSale || command == PCChargeDebitVoidReturn;
}

// "25.00" whatever the locale (the record separates its fields by commas);
// "-25.00" for a return.
std::string RecordAmount(vb::Currency amount, bool negative) {
    double value = amount.ToDouble();
    if (value < 0) value = -value;
    char text[40];
    std::snprintf(text, sizeof text, "%s%.2f", negative ? "-" : "", value);
    return text;
}

bool FitsRecord(const std::string& text) { return text.find_first_of(",\r\n") == std::string::npos; }

std::string Unsigned(const std::string& amount) {
    return !amount.empty() && amount.front() == '-' ? amount.substr(1) : amount;
}

std::string SaleText(const PendingApproval& a) {
    PendingApproval shown = a;
    shown.amount = Unsigned(a.amount);
    return ApprovalCashierText(shown);
}

clsPCChargeExch& Exchange() {
    if (!gobjPCChargeExch) gobjPCChargeExch = com::CreateObject(kPCChargeExchProgId);
    return static_cast<clsPCChargeExch&>(*gobjPCChargeExch.Get());
}

// The fields of a request the till no longer waits on: its command,
// amount, card (masked, from the withdrawn note) and reference, and the
// host's sale it was for (0 when unknown).
struct StoppedRequest {
    std::int16_t command = 0;
    std::string amount;
    std::string card;
    std::string reference;
    std::int32_t sale = 0;
};

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',') fields.emplace_back();
        else fields.back() += c;
    }
    return fields;
}

// The withdrawn request's note; false when there is none or it is not one.
bool ReadWithdrawn(StoppedRequest& out) {
    std::string line;
    try {
        if (!ReadExchangeLine(PCChargeWithdrawnName(), line)) return false;
    } catch (const vb::VbError& e) {
        Trace("----------------- The note of the withdrawn PC Charge request cannot be read: " + e.Description());
        return false;
    }
    const std::vector<std::string> f = Fields(line);
    if (f.size() != 5 || !vb::IsNumeric(vb::Variant(f[0])) || !vb::IsNumeric(vb::Variant(f[4]))) {
        Trace("----------------- The note of the withdrawn PC Charge request is not one: " + line);
        return false;
    }
    out.command = vb::CInt(vb::Variant(f[0]));
    out.amount = f[1];
    out.card = f[2];
    out.reference = f[3];
    out.sale = vb::CLng(vb::Variant(f[4]));
    return true;
}

void ForgetWithdrawn() { DeleteExchangeFile(PCChargeWithdrawnName()); }

bool ReadStoppedRequest(const std::string& text, StoppedRequest& out) {
    try {
        const xml::DocumentPtr document = xml::DOMDocument::Create();
        document->async(false);
        document->loadXML(text);
        const xml::NodePtr root = document->documentElement();
        if (!root) return false;
        vb::Ref<clsXML> reader = vb::MakeObject<clsXML>();
        reader->xmlDocument = document;
        reader->xmlParentNode = root;
        const xml::NodePtr request = reader->XMLChild("XML_REQUEST");
        if (!request) return false;
        reader->xmlParentNode = request;
        out.command = reader->XMLInteger("Command");
        out.amount = reader->XMLString("TRANS_AMOUNT");
        out.card = reader->XMLString("ACCT_NUM");
        out.reference = reader->XMLString("REFERENCE");
        return true;
    } catch (const vb::VbError& e) {
        Trace("----------------- At the POS start the stopped PC Charge request cannot be read: " + e.Description());
        return false;
    }
}

void DropByReference(const std::string& reference) {
    const std::string name = PCChargeKeptApprovalsName();
    for (const PendingApproval& a : ReadPendingApprovals(name)) {
        if (a.sequence == reference) RemovePendingApproval(name, a.authCode, a.sequence, ExchangeShareGroup());
    }
}

// The request an answer in the folder belongs to: the one still beside it,
// else the withdrawn one. False when neither is there.
bool RequestOfAnswer(clsPCChargeExch& x, StoppedRequest& out) {
    std::string text;
    if (ReadWholeExchangeFile(x.FileSystemObject(), x.RequestFileName(), text) && ReadStoppedRequest(text, out))
        return true;
    return ReadWithdrawn(out);
}

// Reads the answer in the folder as the answer to `request` (which parsing
// then removes, with the answer, once what it holds is kept).
void TakeUpAnswer(clsPCChargeExch& x, const StoppedRequest& request) {
    x.TransactionType = request.command;
    x.AccountNumber = request.card;
    x.Reference = request.reference;
    x.Amount(vb::CCur(vb::Variant(vb::Val(request.amount))));
    takingUp = true;
    try {
        x.ReadAnswerFile();
    } catch (const vb::VbError&) {
        takingUp = false;
        x.AccountNumber.clear();
        throw;
    }
    takingUp = false;
    x.AccountNumber.clear();
}

// An answer the stopped till did not read, read now as the answer to the
// request beside it, or to the one a wait withdrew.
void TakeUpStoppedAnswer(clsPCChargeExch& x) {
    if (!ExchangeFileExists(x.AnswerFileName())) return;
    StoppedRequest stopped;
    if (!RequestOfAnswer(x, stopped)) {
        // Without its request the answer was read already: the approval it
        // holds was kept before the files went.
        Trace("----------------- At the POS start a PC Charge answer without its request is removed");
        return;
    }
    Trace("----------------- At the POS start taking up PC Charge's unread answer to command " +
          std::to_string(stopped.command));
    TakeUpAnswer(x, stopped);
    if (!x.ResponseRead()) Trace("----------------- At the POS start the unread PC Charge answer cannot be read");
}

struct VoidOutcome {
    bool answered = false;
    bool approved = false;
    std::string text;
};

VoidOutcome VoidThroughPCCharge(clsPCChargeExch& x, const PendingApproval& a, int seconds) {
    VoidOutcome outcome;
    x.CardType = 0;
    x.AccountNumber.clear();
    x.ExpiryDate.clear();
    x.TrackData.clear();
    x.Street.clear();
    x.ZipCode.clear();
    x.CVV2.clear();
    x.PIN.clear();
    x.CardholderName.clear();
    x.ManualFlag = 0;
    x.Amount(vb::CCur(vb::Variant(vb::Val(Unsigned(a.amount)))));
    x.CashBack(vb::Currency());
    x.gratuity(vb::Currency());
    x.Reference = a.sequence;
    x.TransactionType = PCChargeVoidCommand(a);
    x.Status = 0;
    forms::ThreadQueue& queue = forms::ThreadQueue::Current();
    bool timedOut = false;
    std::string failure;
    try {
        x.CreateRequestFile();
        Trace("----------------- At the POS start sent PC Charge the void (command " +
              std::to_string(x.TransactionType) + ") of reference " + a.sequence);
        const std::uintptr_t limit = queue.SetTimer(0, 0, static_cast<std::uint32_t>(seconds) * 1000u,
                                                    [&timedOut] { timedOut = true; });
        const std::uintptr_t poll = queue.SetTimer(0, 0, kAnswerPollMs, [&x, &failure] {
            if (!failure.empty()) return;
            try {
                x.ReadAnswerFile();
            } catch (const vb::VbError& e) {
                failure = e.Description();
            }
        });
        queue.PumpUntil([&] { return x.ResponseRead() || timedOut || !failure.empty(); },
                        "PC Charge's answer to a void");
        queue.KillTimer(0, poll);
        queue.KillTimer(0, limit);
    } catch (const vb::VbError& e) {
        failure = e.Description();
    }
    if (x.ResponseRead() && x.GotAnswer()) {
        x.Reference.clear();
        outcome.answered = true;
        outcome.approved = x.Status == kStatusSucess;
        outcome.text = PeerTextForTheLog(x.ResultDescription);
        return outcome;
    }
    // Not answered: the request goes, so that PC Charge never takes it up
    // after the cashier was told it is still to be voided; a late answer to
    // it settles the approval (SettlePCChargeAnswer).
    if (timedOut) WithdrawPCChargeRequest(x);
    else RemoveExchangeFiles({x.RequestFileName(), x.TemporaryFileName()});
    x.Reference.clear();
    if (!failure.empty()) outcome.text = failure;
    else if (x.ResponseRead()) outcome.text = "PC Charge's answer cannot be read";
    else outcome.text = "PC Charge did not answer within " + std::to_string(seconds) + " seconds";
    Trace("----------------- The void of reference " + a.sequence + " was not answered: " + outcome.text);
    return outcome;
}

// Voids the kept approval `a` through PC Charge and tells the cashier; `why`
// says how it came to need a void, `when` names the moment in the log.
void VoidAndTell(clsPCChargeExch& x, const PendingApproval& a, const std::string& why, const std::string& when) {
    const VoidOutcome outcome = VoidThroughPCCharge(x, a, DeviceTimeOutSeconds());
    if (!outcome.answered) {
        msgResponse(SaleText(a) + " " + why + " and could not be voided now: " + outcome.text +
                        ". The till voids it at its next start.",
                    0);
        return;
    }
    Trace("----------------- " + when + " voided the unposted approval " + a.authCode + " of sale " +
          std::to_string(a.transaction) + " amount " + a.amount + " card " + a.maskedCard +
          (outcome.approved ? "" : ", refused by PC Charge: " + outcome.text));
    if (outcome.approved) {
        msgResponse(SaleText(a) + " " + why + ". It has been voided through PC Charge: the customer is not charged.",
                    0);
    } else {
        msgResponse(SaleText(a) + " " + why + ". PC Charge refused its void: " + outcome.text +
                        ". Check the payment in PC Charge.",
                    0);
    }
}

// An exchange with the configuration of `x` and requests of its own.
clsPCChargeExch& SideExchange(const clsPCChargeExch& x, vb::ObjectRef& holder) {
    holder = com::CreateObject(kPCChargeExchProgId);
    auto& side = static_cast<clsPCChargeExch&>(*holder.Get());
    side.UserID = x.UserID;
    side.Path(x.Path());
    side.MSCN = x.MSCN;
    side.PrimaryCCProcessCoMerchantID = x.PrimaryCCProcessCoMerchantID;
    side.PrimaryDCProcessCoIndex = x.PrimaryDCProcessCoIndex;
    side.SecondaryDCProcessCoIndex = x.SecondaryDCProcessCoIndex;
    side.ORLScriptInstalled = x.ORLScriptInstalled;
    try {
        side.PrimaryCCProcessCoIndex(x.PrimaryCCProcessCoIndex());
    } catch (const vb::VbError&) {
        // The index was refused for `x` too; its processor code stays empty.
    }
    return side;
}

} // namespace

std::string PCChargeKeptApprovalsName() {
    return gstrDataDirectory + "PCCharge" + vb::Format(vb::Variant(TillRegisterNumber()), "0000") + kPendingApprovalExtension;
}

std::int16_t PCChargeVoidCommand(const PendingApproval& approval) {
    return !approval.amount.empty() && approval.amount.front() == '-' ? PCChargeCreditVoidReturn
                                                                      : PCChargeCreditVoidSale;
}

std::string PCChargeWithdrawnName() {
    return gstrDataDirectory + "PCCharge" + vb::Format(vb::Variant(TillRegisterNumber()), "0000") + ".wdr";
}

void SettlePCChargeAnswer(const clsPCChargeExch& x, const std::string& requestReference) {
    if (!PCChargeMode() || !x.GotAnswer()) return;
    // An answer was read: a request withdrawn earlier is not answered now.
    ForgetWithdrawn();
    if (IsVoid(x.TransactionType)) {
        // Approved or refused, the void has had its answer.
        if (!requestReference.empty()) DropByReference(requestReference);
        return;
    }
    if (!IsPayment(x.TransactionType)) return;
    // An approval the till refuses is kept too, for no sale, until its void
    // is answered; one without a reference the till cannot void (the
    // cashier is told to void it by hand).
    const bool accepted = x.Status == kStatusSucess;
    if (!accepted && (!x.Verdict().peerApproved || vb::Trim(x.Reference).empty())) return;
    PendingApproval a;
    a.transaction = takingUp || !accepted ? 0 : HostSaleNumber();
    a.amount = RecordAmount(x.Amount(), IsReturn(x.TransactionType));
    a.maskedCard = MaskedCardText(vb::Trim(x.AccountNumber));
    a.authCode = x.AuthCode;
    a.sequence = x.Reference;
    if (!FitsRecord(a.authCode) || !FitsRecord(a.sequence) || !FitsRecord(a.maskedCard)) {
        Trace("----------------- The approval of sale " + std::to_string(a.transaction) +
              " cannot be kept: PC Charge's authorisation code or reference holds a comma or a line end");
        msgResponse("PC Charge's approval \"" + a.authCode +
                        "\" cannot be kept for a void. If this sale is not completed, void it in PC Charge.",
                    0);
        return;
    }
    AddPendingApproval(PCChargeKeptApprovalsName(), a, ExchangeShareGroup());
    Trace("----------------- Approval " + a.authCode + " (reference " + a.sequence + ") of sale " +
          std::to_string(a.transaction) + " kept until the sale is posted or voided");
}

void RecoverPCChargeTillStart() {
    try {
        if (!PCChargeMode()) return;
        clsPCChargeExch& x = Exchange();
        if (x.UserID.empty() || x.ExchangeFolder().empty()) return;
        TakeUpStoppedAnswer(x);
        // What is left of a stopped exchange is no request to answer now.
        RemoveExchangeFiles({x.RequestFileName(), x.TemporaryFileName(), x.AnswerFileName()});

        const std::string name = PCChargeKeptApprovalsName();
        const std::string group = ExchangeShareGroup();
        for (const PendingApproval& a : ReadPendingApprovals(name)) {
            const int posted = ApprovalPosted(a, Trace);
            if (posted < 0) continue;
            if (posted == 1) {
                Trace("----------------- At the POS start the approval " + a.authCode + " of sale " +
                      std::to_string(a.transaction) + " is posted; nothing to void");
                RemovePendingApproval(name, a.authCode, a.sequence, group);
                continue;
            }
            if (vb::Trim(a.sequence).empty()) {
                RemovePendingApproval(name, a.authCode, a.sequence, group);
                Trace("----------------- At the POS start the approval " + a.authCode + " has no reference to void");
                msgResponse(SaleText(a) +
                                " was not completed when the till stopped. PC Charge gave it no reference, so the "
                                "till cannot void it: void authorisation " +
                                a.authCode + " in PC Charge.",
                            0);
                continue;
            }
            // The answer to the void drops the approval (SettlePCChargeAnswer)
            // before the exchange files go: a till stopped after it does not
            // send the void again.
            VoidAndTell(x, a, "was not completed when the till stopped", "At the POS start");
        }
    } catch (const vb::VbError& e) {
        msgError(e, "RecoverPCChargeTillStart", 0);
    }
}

void WithdrawPCChargeRequest(const clsPCChargeExch& x) {
    try {
        if (!PCChargeMode()) return;
        const std::string card = MaskedCardText(vb::Trim(x.AccountNumber));
        const std::string amount = RecordAmount(x.Amount(), IsReturn(x.TransactionType));
        if (FitsRecord(x.Reference) && FitsRecord(card)) {
            WriteExchangeFile(PCChargeWithdrawnName() + ".tmp", PCChargeWithdrawnName(),
                              std::to_string(x.TransactionType) + "," + amount + "," + card + "," + x.Reference + "," +
                                  std::to_string(takingUp ? 0 : HostSaleNumber()),
                              ExchangeShareGroup());
        } else {
            ForgetWithdrawn();
            Trace("----------------- The withdrawn PC Charge request cannot be noted: its reference holds a comma "
                  "or a line end");
        }
    } catch (const vb::VbError& e) {
        Trace("----------------- The withdrawn PC Charge request cannot be noted: " + e.Description());
    }
    RemoveExchangeFiles({x.RequestFileName(), x.TemporaryFileName()});
    Trace("----------------- PC Charge did not answer command " + std::to_string(x.TransactionType) +
          ": its request is withdrawn");
}

void SettleLatePCChargeAnswer(const clsPCChargeExch& x) {
    if (settlingLate || !PCChargeMode() || !ExchangeFileExists(x.AnswerFileName())) return;
    settlingLate = true;
    try {
        vb::ObjectRef holder;
        clsPCChargeExch& side = SideExchange(x, holder);
        StoppedRequest request;
        const bool known = RequestOfAnswer(side, request);
        if (known) {
            Trace("----------------- Before a new request: PC Charge's late answer to command " +
                  std::to_string(request.command) + " is read");
            TakeUpAnswer(side, request);
        } else {
            Trace("----------------- Before a new request: PC Charge's answer to a request the till does not know");
            side.ReadAnswerFile();
        }
        // Whatever it held is settled: it must never be read as the answer
        // to the request that follows.
        RemoveExchangeFiles({side.AnswerFileName(), side.RequestFileName(), side.TemporaryFileName()});
        // An approval the rule refuses was still charged: it is voided too.
        const bool approved = side.GotAnswer() && (side.Status == kStatusSucess || side.Verdict().peerApproved);
        if (!side.GotAnswer()) {
            Trace("----------------- The late PC Charge answer cannot be read and is removed");
        } else if (!approved) {
            Trace("----------------- PC Charge's late answer \"" + PeerTextForTheLog(side.ResultDescription) +
                  "\" is removed");
        } else if (known && IsPayment(request.command)) {
            bool kept = false;
            for (const PendingApproval& a : ReadPendingApprovals(PCChargeKeptApprovalsName())) {
                if (a.authCode != side.AuthCode || a.sequence != side.Reference) continue;
                kept = true;
                if (vb::Trim(a.sequence).empty()) {
                    RemovePendingApproval(PCChargeKeptApprovalsName(), a.authCode, a.sequence, ExchangeShareGroup());
                    msgResponse(SaleText(a) +
                                    " was approved by PC Charge after the till had stopped waiting for it. PC Charge "
                                    "gave it no reference, so the till cannot void it: void authorisation " +
                                    a.authCode + " in PC Charge.",
                                0);
                } else {
                    VoidAndTell(side, a, "was approved by PC Charge after the till had stopped waiting for it",
                                "Before a new request");
                }
                break;
            }
            if (!kept) {
                msgResponse("PC Charge approved an earlier payment after the till had stopped waiting for it "
                            "(authorisation " + side.AuthCode + ", reference " + side.Reference +
                                "), and the till could not keep it: void it in PC Charge.",
                            0);
            }
        } else if (!known || !IsVoid(request.command)) {
            msgResponse("PC Charge approved a request the till no longer knows (authorisation " + side.AuthCode +
                            ", reference " + side.Reference + "): void it in PC Charge.",
                        0);
        }
    } catch (const vb::VbError& e) {
        Trace("----------------- PC Charge's late answer not settled: " + e.Description());
        RemoveExchangeFiles({x.AnswerFileName()});
    }
    settlingLate = false;
}

std::string VoidRefusedPCChargeApproval(const clsPCChargeExch& x) {
    try {
        if (!PCChargeMode()) return kRefusedNotCharged;
        if (vb::Trim(x.Reference).empty()) {
            Trace("----------------- PC Charge's refused approval " + x.AuthCode +
                  " has no reference: the cashier is told to void it in PC Charge");
            return "PC Charge gave it no reference, so the till cannot void it: void authorisation \"" + x.AuthCode +
                   "\" in PC Charge.";
        }
        for (const PendingApproval& a : ReadPendingApprovals(PCChargeKeptApprovalsName())) {
            if (a.authCode != x.AuthCode || a.sequence != x.Reference || a.transaction != 0) continue;
            // An exchange of its own: `x` keeps the answer the cashier sees.
            vb::ObjectRef holder;
            clsPCChargeExch& side = SideExchange(x, holder);
            const VoidOutcome outcome = VoidThroughPCCharge(side, a, DeviceTimeOutSeconds());
            Trace("----------------- The void of PC Charge's refused approval " + a.authCode + " (reference " +
                  a.sequence + "): " +
                  (!outcome.answered ? "not answered, " + outcome.text
                                     : outcome.approved ? std::string("approved") : "refused, " + outcome.text));
            if (!outcome.answered) {
                return "It could not be voided now: " + outcome.text + ". The till voids it at its next start.";
            }
            if (outcome.approved) return kRefusedReversed;
            return "PC Charge refused its void: " + outcome.text + ". Check the payment in PC Charge.";
        }
        Trace("----------------- PC Charge's refused approval " + x.AuthCode + " was not kept for its void");
        return "The till could not keep it for a void: void authorisation \"" + x.AuthCode + "\" in PC Charge.";
    } catch (const vb::VbError& e) {
        Trace("----------------- PC Charge's refused approval not voided: " + e.Description());
        return "It could not be voided (" + e.Description() + "): void authorisation \"" + x.AuthCode +
               "\" in PC Charge.";
    }
}

void SettlePostedPCChargeApprovals() {
    try {
        if (!PCChargeMode()) return;
        const std::string name = PCChargeKeptApprovalsName();
        DropPostedApprovals(name, Trace);
    } catch (const vb::VbError& e) {
        msgError(e, "SettlePostedPCChargeApprovals", 0);
    }
}

VX_TILL_EVENT(TillEvent::Start, RecoverPCChargeTillStart);
VX_TILL_EVENT(TillEvent::Posted, SettlePostedPCChargeApprovals);

} // namespace vx::eft
