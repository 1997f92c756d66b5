// KeptApprovals.cpp - the record of approvals no posting or reversal has
// settled yet (see KeptApprovals.h).
#include "eft/data/KeptApprovals.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "eft/data/clsDatabase.h"
#include "eft/shared/ExchangeFiles.h"
#include "platform/ado/Command.h"
#include "platform/ado/Fields.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/WindowsPath.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

constexpr const char* kTemporaryExtension = ".apt";

// The files of kept approvals found missing, by root and name: the path on
// the host each name resolved to. Only the add-in makes such a file, and it
// makes it under the name it resolves to, which is that path while the
// folder holds no file of the name in another case. So while the path is
// missing the file is, and the look after each posting costs one stat
// rather than a walk of the path and a listing of its folder.
std::mutex gMissingMutex;
std::map<std::string, std::filesystem::path> gMissing;

std::string MissingKey(const std::string& name) { return files::SystemRoot::Path().string() + '\n' + name; }

// True when `name` is known missing and still is.
bool StillMissing(const std::string& key) {
    std::lock_guard lock(gMissingMutex);
    const auto it = gMissing.find(key);
    if (it == gMissing.end()) return false;
    struct stat st {};
    if (::stat(it->second.c_str(), &st) != 0 && errno == ENOENT) return true;
    gMissing.erase(it);
    return false;
}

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

void WriteApprovals(const std::string& name, const std::vector<PendingApproval>& approvals,
                    const std::string& shareGroup) {
    if (approvals.empty()) {
        DeleteExchangeFileFlushed(name);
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

} // namespace

std::string MaskedCardText(const std::string& card) {
    if (card.empty()) return {};
    const std::string tail = card.size() > 4 ? card.substr(card.size() - 4) : card;
    const std::string mask = std::string(16, 'X') + tail;
    return mask.substr(mask.size() - 16);
}

std::string ApprovalAmountText(vb::Currency amount) {
    const std::int64_t raw = amount.Raw();
    const std::int64_t cents = ((raw < 0 ? -raw : raw) + 50) / 100;
    char text[40];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", raw < 0 && cents ? "-" : "", static_cast<long long>(cents / 100),
                  static_cast<long long>(cents % 100));
    return text;
}

void DropPostedApprovals(const std::string& name, void (*log)(const std::string& line)) {
    for (const PendingApproval& a : ReadPendingApprovals(name)) {
        if (ApprovalPosted(a, log) == 1) RemovePendingApproval(name, a.authCode, a.sequence, ExchangeShareGroup());
    }
}

std::string ApprovalCashierText(const PendingApproval& approval) {
    std::string text = "The card payment of " + approval.amount + " on card " + approval.maskedCard;
    if (approval.transaction != 0) text += " (sale " + std::to_string(approval.transaction) + ")";
    return text;
}

bool ParseApprovalAmount(const std::string& text, vb::Currency& amount) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string body = negative ? text.substr(1) : text;
    const std::size_t point = body.find('.');
    if (point == std::string::npos || point == 0 || body.size() != point + 3) return false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (i != point && !std::isdigit(static_cast<unsigned char>(body[i]))) return false;
    }
    const std::int64_t cents = std::atoll(body.substr(0, point).c_str()) * 100 + std::atoll(body.substr(point + 1).c_str());
    amount = vb::Currency::FromRaw((negative ? -cents : cents) * 100);
    return true;
}

std::vector<PendingApproval> ReadPendingApprovals(const std::string& name) {
    std::vector<PendingApproval> approvals;
    const std::string key = MissingKey(name);
    if (StillMissing(key)) return approvals;
    files::MappedPath mapped;
    if (files::ResolveWindowsPath(name, mapped) != files::PathStatus::Ok) return approvals;
    struct stat st {};
    if (::stat(mapped.host.c_str(), &st) != 0 && errno == ENOENT) {
        std::lock_guard lock(gMissingMutex);
        gMissing.insert_or_assign(key, mapped.host);
        return approvals;
    }
    for (const std::string& line : ReadTextLines(name)) {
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

int ApprovalPosted(const PendingApproval& approval, void (*log)(const std::string& line)) {
    if (approval.transaction == 0) return 0;
    try {
        if (!gobjDatabase || !gobjDatabase->Connection()) return -1;
        vb::Ref<ado::Command> command = vb::MakeObject<ado::Command>();
        command->SetActiveConnection(gobjDatabase->Connection());
        command->SetCommandType(ado::adCmdText);
        // At the posting the row carries the card (masked as here); the
        // approval code is written into it after the posting. A row with
        // another approval code is another sale's (the host gives the number
        // of a sale it never posted to the next one).
        command->SetCommandText(
            "SELECT COUNT(*) FROM TenderEntry WHERE TransactionNumber = ? AND (CreditCardApprovalCode = ? OR "
            "(CreditCardNumber = ? AND CreditCardApprovalCode = ''))");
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
        if (log) {
            log("---------------- Pending approval of sale " + std::to_string(approval.transaction) +
                " not checked against the host's tenders: " + e.Description());
        }
        return -1;
    }
}

} // namespace vx::eft
