// SpainKeptApprovals.cpp - the Spanish popup's kept approvals and their
// settling at the start of the POS and after a posting (see
// SpainKeptApprovals.h).
#include "eft/spain/SpainKeptApprovals.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/CardAuth.h"
#include "eft/session/TillEvents.h"
#include "eft/session/TillNumbers.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/OutRecord.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/shared/clsTransInfo.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Format.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// The plug-in's local refusal of a void whose original is voided already.
constexpr const char* kAlreadyVoided = "534";

void Trace(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

// The card number of a keyed number or of a track ("B4512...^..." or
// "4512...=..."): its leading digits after a format code.
std::string CardNumberOf(const std::string& card) {
    std::size_t i = 0;
    while (i < card.size() && !std::isdigit(static_cast<unsigned char>(card[i]))) ++i;
    std::string digits;
    while (i < card.size() && std::isdigit(static_cast<unsigned char>(card[i]))) digits += card[i++];
    return digits;
}

struct Reference {
    std::string eps, store, pos, date;
};

bool ParseReference(const std::string& text, Reference& r) {
    std::string parts[4];
    std::size_t start = 0;
    for (int k = 0; k < 4; ++k) {
        const std::size_t slash = text.find('/', start);
        if ((k < 3) == (slash == std::string::npos)) return false;
        parts[k] = text.substr(start, k < 3 ? slash - start : std::string::npos);
        start = slash + 1;
    }
    r = {parts[0], parts[1], parts[2], parts[3]};
    return !r.eps.empty();
}

std::string Describe(const PendingApproval& a) {
    return "the approval " + a.authCode + " of sale " + std::to_string(a.transaction) + " amount " + a.amount +
           " card " + a.maskedCard;
}

// The void of `a` through the card authorisation: "" when the plug-in
// approved it or found it voided already, else the reason it was not.
std::string VoidApproval(const PendingApproval& a) {
    Reference ref;
    vb::Currency amount;
    if (!ParseReference(a.sequence, ref) || !ParseApprovalAmount(a.amount, amount)) return "its record cannot be read";
    vb::Ref<OutRecord> original = vb::MakeObject<OutRecord>();
    original->AuthorisationCode = a.authCode;
    original->EFTSequence = ref.eps;
    original->Issue = ref.store;
    original->TerminalID = ref.pos;
    original->DateTime = ref.date;
    // The void of a purchase goes back to the customer (a negative amount);
    // that of a refund is taken from him.
    vb::Variant cAmount(-amount);
    vb::Variant record{vb::ObjectRef(original)};
    vb::Variant cCash(vb::Currency{});
    vb::Variant fromTenderScreen(false);
    std::int32_t& recall = gLocalSettings.gintRecallType;
    const std::int32_t heldRecall = recall;
    recall = 3;
    bool voided = false;
    try {
        const vb::ObjectRef auth = com::CreateObject(kCardAuthProgId);
        voided = vb::CBool(com::Call(auth, "PreRecorded", vb::Variant::ByRef(cAmount), vb::Variant::ByRef(record),
                                     vb::Variant::ByRef(cCash), vb::Variant::ByRef(fromTenderScreen)));
    } catch (...) {
        recall = heldRecall;
        gflagPreRecorded = false;
        throw;
    }
    // As the tender screen does after a pre-recorded card: the next tender
    // is read afresh.
    recall = heldRecall;
    gflagPreRecorded = false;
    if (voided) return {};
    std::string code;
    if (gobjSpainPopup) {
        const vb::ObjectRef label = com::Get(gobjSpainPopup, "lblCompletionCodeDesc").GetObject();
        code = vb::CStr(com::Get(label, "Caption")).substr(0, 3);
    }
    if (code == kAlreadyVoided) return {};
    return code.empty() ? std::string("the plug-in gave no answer") : "the plug-in answered " + code;
}

} // namespace

std::string SpainApprovalsName() {
    return gstrDataDirectory + "S000" + vb::Format(vb::Variant(TillRegisterNumber()), "0000") + kPendingApprovalExtension;
}

std::string SpainApprovalReference(const clsDCCRecord& record) {
    return record.EPSReferenceNumber + "/" + record.Store_ID + "/" + record.POS_ID + "/" + record.TxnDate;
}

void KeepSpainApproval(const clsDCCRecord& record, vb::Currency amount, const std::vector<std::string>& cards) {
    try {
        PendingApproval approval;
        approval.transaction = HostSaleNumber();
        approval.amount = ApprovalAmountText(amount);
        for (const std::string& card : cards) {
            if (approval.maskedCard.empty()) approval.maskedCard = MaskedCardText(CardNumberOf(card));
        }
        if (approval.maskedCard.empty()) approval.maskedCard = std::string(16, 'X');
        approval.authCode = record.ApprovalCode;
        approval.sequence = SpainApprovalReference(record);
        AddPendingApproval(SpainApprovalsName(), approval, ExchangeShareGroup());
        Trace("---------------- Kept " + Describe(approval) + " until the sale is posted or voided");
    } catch (const vb::VbError& e) {
        msgError(e, "KeepSpainApproval", 0);
    }
}

void RecoverSpainTillStart() {
    try {
        if (gLocalSettings.gintProgramActivateValue != cActivateSpainVivored) return;
        const std::string name = SpainApprovalsName();
        const std::string group = ExchangeShareGroup();
        for (const PendingApproval& a : ReadPendingApprovals(name)) {
            const int posted = ApprovalPosted(a, Trace);
            if (posted < 0) continue;
            if (posted == 1) {
                Trace("---------------- At the POS start " + Describe(a) + " is posted; nothing to void");
                RemovePendingApproval(name, a.authCode, a.sequence, group);
                continue;
            }
            const std::string failure = VoidApproval(a);
            if (!failure.empty()) {
                Trace("---------------- At the POS start " + Describe(a) + " could not be voided: " + failure);
                msgResponse(ApprovalCashierText(a) + " was not completed when the till stopped, and it could not be voided now (" +
                                failure + "). It will be voided at the next start.",
                            0);
                continue;
            }
            RemovePendingApproval(name, a.authCode, a.sequence, group);
            Trace("---------------- At the POS start voided the unposted " + Describe(a));
            msgResponse(ApprovalCashierText(a) + " was not completed when the till stopped. It has been voided: the customer is not "
                            "charged.",
                        0);
        }
    } catch (const vb::VbError& e) {
        msgError(e, "RecoverSpainTillStart", 0);
    }
}

void SettleSpainPostedApprovals() {
    try {
        if (gLocalSettings.gintProgramActivateValue != cActivateSpainVivored) return;
        const std::string name = SpainApprovalsName();
        DropPostedApprovals(name, Trace);
    } catch (const vb::VbError& e) {
        msgError(e, "SettleSpainPostedApprovals", 0);
    }
}

VX_TILL_EVENT(TillEvent::Start, RecoverSpainTillStart);
VX_TILL_EVENT(TillEvent::Posted, SettleSpainPostedApprovals);

} // namespace vx::eft
