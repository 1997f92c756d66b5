// TesselAnswerCheck.cpp - what a final answer of the transaction server must
// be before the till takes it as the approval of its request, the refusal of
// one that is not, and the till's durable record of an approval until the
// sale is posted or the approval reversed.
#include "eft/uk_link/UKLinkWindow.h"

#include <cmath>
#include <cstdio>

#include "eft/data/modSessionSettings.h"
#include "eft/session/TillNumbers.h"
#include "eft/session/CardAuth.h"
#include "eft/shared/clsTransInfo.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/uk_link/PendingApproval.h"
#include "eft/uk_link/UKExchangeModes.h"
#include "eft/uk_link/UKLinkText.h"
#include "eft/session/PopupShared.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Format.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

std::string Trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The card number a request or an answer names: a track's sentinel and
// everything from its "=" left out, and leading zeros, which the request
// drops from a read card.
std::string CardDigits(const std::string& text) {
    std::string card = Trimmed(text);
    if (!card.empty() && card[0] == ';') card.erase(0, 1);
    card = card.substr(0, card.find('='));
    card.erase(0, std::min(card.find_first_not_of('0'), card.size()));
    return card;
}

// The answer names the card of the request: the same number, where a digit
// the server masked ("X" or "*") matches any.
bool SameCard(const std::string& request, const std::string& answer) {
    const std::string sent = CardDigits(request);
    const std::string got = CardDigits(answer);
    if (sent.size() != got.size()) return false;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (got[i] != sent[i] && got[i] != 'X' && got[i] != 'x' && got[i] != '*') return false;
    }
    return true;
}

// The till's record of kept approvals, in every mode (the socket modes name
// no exchange files).
std::string PendingName() {
    return ExchangeFileBase(gstrDataDirectory, gCardAuth.TillID) + kPendingApprovalExtension;
}

} // namespace

int UKLinkWindow::ResultOutcomeCode(const std::string& strResult, bool& exact) {
    exact = !strResult.empty() && strResult.find_first_not_of("0123456789") == std::string::npos;
    if (exact) return strResult[0] - '0';
    const vb::Variant text(strResult);
    if (strResult.empty() || !vb::IsNumeric(text)) return -1;
    double value = 0;
    try {
        value = vb::CDbl(text);
    } catch (const vb::VbError&) {
        return -1;
    }
    if (!(value >= 0)) return -1;
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.0f", std::floor(value));
    return digits[0] - '0';
}

std::string UKLinkWindow::ApprovalRefusal(bool exact) const {
    const OutRecord& out = WorkingOutRecord();
    if (!exact) return "the result code \"" + out.Result + "\" is not an approval code";
    if (CardDigits(out.Pan).empty()) return "the answer names no card";
    if (!CardDigits(mstrRequestCard).empty() && !SameCard(mstrRequestCard, out.Pan)) {
        return "the answer names another card than the one of this sale";
    }
    if (Trimmed(out.AuthorisationCode).empty()) return "the answer carries no authorisation code";
    return {};
}

void UKLinkWindow::RefuseApproval(const std::string& reason) {
    LinkLog("---------------- In Tessel_Result approval refused and reversed: " + reason);
    if (gstrMotsValue == "False") PrintHalfReversalSlip();
    m_State = Finalising;
    Tessel_Reversal();
    gblnReversed = true;
    gblnSuccess = false;
    m_State = Complete;
    // Nothing downstream may take the refused answer for an approval.
    WorkingOutRecord().AuthorisationCode.clear();
    msgResponse("The transaction server's answer does not approve this sale: " + reason +
                    ". The approval has been reversed and no card payment is taken.",
                0);
    Form_Resize();
}

void UKLinkWindow::KeepPendingApproval(const std::string& reference) {
    if (!FindUKExchangeMode(gLocalSettings.gintProgramActivateValue) || gstrDataDirectory.empty()) return;
    const OutRecord& out = WorkingOutRecord();
    PendingApproval approval;
    approval.transaction = HostSaleNumber();
    approval.amount = ApprovalAmountText(gcurrAmount + gcurrCash);
    approval.maskedCard = MaskedCardText(CardDigits(out.Pan).empty() ? CardDigits(mstrRequestCard) : CardDigits(out.Pan));
    approval.authCode = out.AuthorisationCode;
    approval.sequence = reference.empty() ? out.EFTSequence : reference;
    AddPendingApproval(PendingName(), approval, ExchangeShareGroup());
    LinkLog("---------------- Approval " + approval.authCode + " of sale " + std::to_string(approval.transaction) +
            " kept until the sale is posted or reversed");
}

void UKLinkWindow::DropPendingApproval() {
    if (!FindUKExchangeMode(gLocalSettings.gintProgramActivateValue) || gstrDataDirectory.empty()) return;
    const OutRecord& out = WorkingOutRecord();
    RemovePendingApproval(PendingName(), out.AuthorisationCode, out.EFTSequence, ExchangeShareGroup());
}

} // namespace vx::eft
