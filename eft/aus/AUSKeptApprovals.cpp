// AUSKeptApprovals.cpp - the Australian kept approvals at the approval, the
// posting and the start of the POS (see AUSKeptApprovals.h).
#include "eft/aus/AUSKeptApprovals.h"

#include "eft/aus/AUSTrace.h"

#include "eft/data/KeptApprovals.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/CardAuth.h"
#include "eft/session/TillEvents.h"
#include "eft/session/TillNumbers.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/shared/clsTransInfo.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Format.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// Keeps, for each till, the card approvals whose sale is not yet posted, so that a till stopped in
// between does not lose sight of the money. KeepAUSApproval adds an entry; the entry goes again
// through DropAUSApproval, through the settling after a posting, or through the recovery at the
// start of the POS. They all reach the same record through KeptName, so the till number must be
// the same at each step.
std::string KeptName(std::int32_t till) { return AUSFileBase(till) + kPendingApprovalExtension; }

} // namespace

// Till 7 gives "T0000007" after the data directory. The directory is joined as it stands, so
// gstrDataDirectory must already end in its separator.
std::string AUSFileBase(std::int32_t till) {
    return gstrDataDirectory + "T000" + vb::Format(vb::Variant(till), "0000");
}

void KeepAUSApproval(const OutRecord& result, vb::Currency amount, std::int32_t till) {
    PendingApproval approval;
    approval.transaction = HostSaleNumber();
    // A refund arrives negative and is kept without its sign: -25.00 is recorded as 25.00.
    if (amount < vb::Currency()) amount = vb::Currency() - amount;
    approval.amount = ApprovalAmountText(amount);
    approval.maskedCard = MaskedCardText(result.Pan);
    approval.authCode = result.AuthorisationCode;
    approval.sequence = result.EFTSequence;
    AddPendingApproval(KeptName(till), approval, ExchangeShareGroup());
    AUSTrace("---------------------- Approval " + approval.authCode + " of sale " + std::to_string(approval.transaction) +
          " kept until the sale is posted ---------------");
}

void DropAUSApproval(const OutRecord& result, std::int32_t till) {
    RemovePendingApproval(KeptName(till), result.AuthorisationCode, result.EFTSequence, ExchangeShareGroup());
}

void RecoverAUSTillStart() {
    try {
        // The handler is registered whatever the provider, so the other modes must leave here,
        // before any file is touched.
        if (gLocalSettings.gintProgramActivateValue != kAustralianMode) return;
        const std::int32_t till = TillRegisterNumber();
        const std::string base = AUSFileBase(till);
        const std::string name = KeptName(till);
        const std::string group = ExchangeShareGroup();
        // The result line lives only while its transaction ends; one that is
        // still there is of a till stopped in between.
        DeleteExchangeFile(base + ".out");
        for (const PendingApproval& a : ReadPendingApprovals(name)) {
            // Below zero there is no answer, and the entry waits for a later start; zero means not
            // posted, so the cashier is told; above zero means posted, and the entry only needs
            // removing.
            const int posted = ApprovalPosted(a, AUSTrace);
            if (posted < 0) continue;
            if (posted == 0) {
                // The record of the stopped sale is no sale to hand on.
                DeleteExchangeFile(base + ".in");
                AUSTrace("---------------------- At the POS start the approval " + a.authCode + " of sale " +
                      std::to_string(a.transaction) + " amount " + a.amount + " card " + a.maskedCard +
                      " is not posted ---------------");
                msgResponse("The card payment of " + a.amount + " on card " + a.maskedCard + " (sale " +
                                std::to_string(a.transaction) + ", authorisation " + a.authCode +
                                ") was approved but the till stopped before the sale was completed. The card "
                                "terminal cannot reverse it from the till: refund the customer.",
                            0);
            }
            // Removal follows the message, so a till stopped before this line still has the entry
            // and tells the cashier again at its next start.
            RemovePendingApproval(name, a.authCode, a.sequence, group);
        }
    } catch (const vb::VbError& e) {
        msgError(e, "RecoverAUSTillStart", 0);
    }
}

void SettleAUSPostedApprovals() {
    try {
        if (gLocalSettings.gintProgramActivateValue != kAustralianMode) return;
        const std::string name = KeptName(TillRegisterNumber());
        DropPostedApprovals(name, AUSTrace);
    } catch (const vb::VbError& e) {
        msgError(e, "SettleAUSPostedApprovals", 0);
    }
}

VX_TILL_EVENT(TillEvent::Start, RecoverAUSTillStart);
VX_TILL_EVENT(TillEvent::Posted, SettleAUSPostedApprovals);

} // namespace vx::eft
