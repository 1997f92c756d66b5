// PendingApproval.cpp - the kept approvals of the till and their settling at
// the start of the POS and after a posting (see PendingApproval.h).
#include "eft/uk_link/PendingApproval.h"

#include "eft/session/CardAuth.h"
#include "eft/session/TillEvents.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/uk_link/UKExchangeModes.h"
#include "eft/uk_link/UKLinkText.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Format.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

constexpr const char* kTesselLog = "tessel.log";
// The exchange files of one transaction, in the order the sweep removes them.
constexpr const char* kExchangeExtensions[] = {".in", ".out", ".cnf", ".ccr", ".ccv", ".tin", ".tou", ".tcn"};

std::int32_t TillNumber() {
    try {
        if (gobjSession) return vb::CLng(com::GetPath(gobjSession, "Register.Number"));
    } catch (const vb::VbError&) {
        // No register in the session: the till of the last card transaction.
    }
    return gCardAuth.TillID;
}

std::string PendingName(const std::string& base) { return base + kPendingApprovalExtension; }

} // namespace

std::string ExchangeFileBase(const std::string& dataDirectory, std::int32_t till) {
    return dataDirectory + "T000" + vb::Format(vb::Variant(till), "0000");
}

void RecoverUKTillStart() {
    try {
        if (gLocalSettings.gintProgramActivateValue != kModeSelvaneFile) return;
        const std::string base = ExchangeFileBase(gstrDataDirectory, TillNumber());
        const std::string group = ExchangeShareGroup();
        // A request, an answer or a card read of the stopped transaction
        // would otherwise be taken up by the server or the next sale.
        // A reversal the server has not taken yet stays: it is the only
        // trace of an approval already cleared when it was written.
        auto unreadReversal = [&] { return HoldsUnreadReversal(base + ".cnf"); };
        for (const char* extension : kExchangeExtensions) {
            if (std::string(extension) == ".cnf" && unreadReversal()) continue;
            if (ExchangeFileExists(base + extension)) {
                DeleteExchangeFile(base + extension);
                LinkLog(std::string("---------------- At the POS start removed the unfinished exchange file ") +
                        extension);
            }
        }
        const std::string name = PendingName(base);
        for (const PendingApproval& a : ReadPendingApprovals(name)) {
            const int posted = ApprovalPosted(a, LinkLog);
            if (posted < 0) continue;
            if (posted == 1) {
                LinkLog("---------------- At the POS start the approval " + a.authCode + " of sale " +
                        std::to_string(a.transaction) + " is posted; nothing to reverse");
                RemovePendingApproval(name, a.authCode, a.sequence, group);
                continue;
            }
            const std::string record = "2," + a.authCode + "," + a.sequence + ",.00";
            bool sent = false;
            for (const std::string& line : ReadTextLines(gstrDataDirectory + kTesselLog)) sent = sent || line == record;
            if (!sent && unreadReversal()) {
                // One reversal file at a time: writing another over one the
                // server has not read would lose it. This approval is
                // reversed at a later start.
                LinkLog("---------------- At the POS start the approval " + a.authCode + " of sale " +
                        std::to_string(a.transaction) + " waits for the server to take the reversal before it");
                continue;
            }
            if (!sent) {
                WriteExchangeFile(base + ".tcn", base + ".cnf", record, group);
                AppendExchangeLine(gstrDataDirectory + kTesselLog, record, group);
            }
            RemovePendingApproval(name, a.authCode, a.sequence, group);
            LinkLog("---------------- At the POS start reversed the unposted approval " + a.authCode + " of sale " +
                    std::to_string(a.transaction) + " amount " + a.amount + " card " + a.maskedCard +
                    (sent ? " (its reversal had been sent already)" : ""));
            msgResponse("The card payment of " + a.amount + " on card " + a.maskedCard + " (sale " +
                            std::to_string(a.transaction) +
                            ") was not completed when the till stopped. It has been reversed: the customer is not "
                            "charged.",
                        0);
        }
    } catch (const vb::VbError& e) {
        msgError(e, "RecoverUKTillStart", 0);
    }
}

void SettlePostedApprovals() {
    try {
        if (gLocalSettings.gintProgramActivateValue != kModeSelvaneFile) return;
        const std::string name = PendingName(ExchangeFileBase(gstrDataDirectory, TillNumber()));
        for (const PendingApproval& a : ReadPendingApprovals(name)) {
            if (ApprovalPosted(a, LinkLog) == 1) RemovePendingApproval(name, a.authCode, a.sequence, ExchangeShareGroup());
        }
    } catch (const vb::VbError& e) {
        msgError(e, "SettlePostedApprovals", 0);
    }
}

VX_TILL_EVENT(TillEvent::Start, RecoverUKTillStart);
VX_TILL_EVENT(TillEvent::Posted, SettlePostedApprovals);

} // namespace vx::eft
