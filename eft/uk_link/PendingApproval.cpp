// PendingApproval.cpp - the kept approvals of the till and their settling at
// the start of the POS and after a posting (see PendingApproval.h).
#include "eft/uk_link/PendingApproval.h"

#include <fstream>
#include <sstream>

#include "eft/data/clsDatabase.h"
#include "eft/session/CardAuth.h"
#include "eft/session/TillEvents.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/uk_link/ExchangeFiles.h"
#include "eft/uk_link/UKExchangeModes.h"
#include "eft/uk_link/UKLinkText.h"
#include "platform/ado/Command.h"
#include "platform/ado/Fields.h"
#include "platform/com/LateBinding.h"
#include "platform/files/WindowsPath.h"
#include "platform/vb/Format.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

constexpr const char* kTemporaryExtension = ".apt";
constexpr const char* kTesselLog = "tessel.log";
// The exchange files of one transaction, in the order the sweep removes them.
constexpr const char* kExchangeExtensions[] = {".in", ".out", ".cnf", ".ccr", ".ccv", ".tin", ".tou", ".tcn"};

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

std::string LineOf(const PendingApproval& a) {
    return std::to_string(a.transaction) + "," + a.amount + "," + a.maskedCard + "," + a.authCode + "," + a.sequence;
}

// The lines of a text file of the root; none when it cannot be read.
std::vector<std::string> FileLines(const std::string& name) {
    files::MappedPath mapped;
    std::vector<std::string> lines;
    if (files::ResolveWindowsPath(name, mapped) != files::PathStatus::Ok) return lines;
    std::ifstream in(mapped.host, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

void WriteApprovals(const std::string& name, const std::vector<PendingApproval>& approvals,
                    const std::string& shareGroup) {
    if (approvals.empty()) {
        DeleteExchangeFile(name);
        return;
    }
    std::string text;
    for (const PendingApproval& a : approvals) {
        if (!text.empty()) text += "\r\n";
        text += LineOf(a);
    }
    const std::string base = name.substr(0, name.size() - std::string(kPendingApprovalExtension).size());
    WriteExchangeFile(base + kTemporaryExtension, name, text, shareGroup);
}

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

std::string MaskedCardText(const std::string& card) {
    if (card.empty()) return {};
    const std::string tail = card.size() > 4 ? card.substr(card.size() - 4) : card;
    const std::string mask = std::string(16, 'X') + tail;
    return mask.substr(mask.size() - 16);
}

std::vector<PendingApproval> ReadPendingApprovals(const std::string& name) {
    std::vector<PendingApproval> approvals;
    for (const std::string& line : FileLines(name)) {
        const std::vector<std::string> f = Split(line);
        if (f.size() != 5) continue;
        PendingApproval a;
        try {
            a.transaction = static_cast<std::int32_t>(std::stol(f[0]));
        } catch (const std::exception&) {
            continue;
        }
        a.amount = f[1];
        a.maskedCard = f[2];
        a.authCode = f[3];
        a.sequence = f[4];
        approvals.push_back(std::move(a));
    }
    return approvals;
}

void AddPendingApproval(const std::string& name, const PendingApproval& approval, const std::string& shareGroup) {
    std::vector<PendingApproval> approvals = ReadPendingApprovals(name);
    std::erase_if(approvals, [&](const PendingApproval& a) {
        return a.authCode == approval.authCode && a.sequence == approval.sequence;
    });
    approvals.push_back(approval);
    WriteApprovals(name, approvals, shareGroup);
}

void RemovePendingApproval(const std::string& name, const std::string& authCode, const std::string& sequence,
                           const std::string& shareGroup) {
    std::vector<PendingApproval> approvals = ReadPendingApprovals(name);
    const std::size_t removed = std::erase_if(
        approvals, [&](const PendingApproval& a) { return a.authCode == authCode && a.sequence == sequence; });
    if (removed) WriteApprovals(name, approvals, shareGroup);
}

int ApprovalPosted(const PendingApproval& approval) {
    if (approval.transaction == 0) return 0;
    try {
        if (!gobjDatabase || !gobjDatabase->Connection()) return -1;
        vb::Ref<ado::Command> command = vb::MakeObject<ado::Command>();
        command->SetActiveConnection(gobjDatabase->Connection());
        command->SetCommandType(ado::adCmdText);
        // At the posting the row carries the card (masked as here); the
        // approval code is written into it after the posting.
        command->SetCommandText(
            "SELECT COUNT(*) FROM TenderEntry WHERE TransactionNumber = ? AND (CreditCardApprovalCode = ? OR "
            "CreditCardNumber = ?)");
        command->Parameters()->Append(
            command->CreateParameter("TransactionNumber", ado::adInteger, ado::adParamInput, 0, vb::Variant(approval.transaction)));
        command->Parameters()->Append(
            command->CreateParameter("CreditCardApprovalCode", ado::adVarWChar, ado::adParamInput, 50,
                                     vb::Variant(approval.authCode)));
        command->Parameters()->Append(command->CreateParameter("CreditCardNumber", ado::adVarWChar, ado::adParamInput,
                                                               25, vb::Variant(approval.maskedCard)));
        vb::Ref<ado::Recordset> rs = command->Execute();
        const bool posted = rs && !rs->EOF() && vb::CLng(rs->Field(vb::Variant(0))) > 0;
        if (rs) rs->Close();
        return posted ? 1 : 0;
    } catch (const vb::VbError& e) {
        LinkLog("---------------- Pending approval of sale " + std::to_string(approval.transaction) +
                " not checked against the host's tenders: " + e.Description());
        return -1;
    }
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
            const int posted = ApprovalPosted(a);
            if (posted < 0) continue;
            if (posted == 1) {
                LinkLog("---------------- At the POS start the approval " + a.authCode + " of sale " +
                        std::to_string(a.transaction) + " is posted; nothing to reverse");
                RemovePendingApproval(name, a.authCode, a.sequence, group);
                continue;
            }
            const std::string record = "2," + a.authCode + "," + a.sequence + ",.00";
            bool sent = false;
            for (const std::string& line : FileLines(gstrDataDirectory + kTesselLog)) sent = sent || line == record;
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
            if (ApprovalPosted(a) == 1) RemovePendingApproval(name, a.authCode, a.sequence, ExchangeShareGroup());
        }
    } catch (const vb::VbError& e) {
        msgError(e, "SettlePostedApprovals", 0);
    }
}

VX_TILL_EVENT(TillEvent::Start, RecoverUKTillStart);
VX_TILL_EVENT(TillEvent::Posted, SettlePostedApprovals);

} // namespace vx::eft
