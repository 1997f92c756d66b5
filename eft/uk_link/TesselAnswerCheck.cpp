// TesselAnswerCheck.cpp - what a final answer of the transaction server must
// be before the till takes it as the approval of its request, the refusal of
// one that is not, and the till's durable record of an approval until the
// sale is posted or the approval reversed.
#include "eft/uk_link/UKLinkWindow.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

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

// The results that approve, read as the records define them: 0 and 1
// complete, 6 authorises; a 6 may carry its four verification digits after
// it ("61240"), which are no part of the outcome.
std::vector<std::string> ApprovingResults(const std::string& result) {
    std::vector<std::string> codes = {"0", "1", "6"};
    if (result.size() > 1 && result.size() <= 5 && result[0] == '6' &&
        result.find_first_not_of("0123456789") == std::string::npos) {
        codes.push_back(result);
    }
    return codes;
}

// An amount as the records write it: an optional sign, digits with at most
// one point and four decimals, nothing else (".50" is half a pound; "",
// "5O.OO", "1e3" and " 5" are no amount).
std::optional<vb::Currency> ReadAmount(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t raw = 0;
    int digits = 0;
    int decimals = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        if (decimals >= 0 && ++decimals > 4) return std::nullopt;
        if (++digits > 14) return std::nullopt;
        raw = raw * 10 + (c - '0');
    }
    if (digits == 0) return std::nullopt;
    for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d) raw *= 10;
    return vb::Currency::FromRaw(negative ? -raw : raw);
}

vb::Currency Size(vb::Currency amount) { return amount < vb::Currency() ? -amount : amount; }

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

ApprovalAnswer UKLinkWindow::FinalAnswer(const std::string& peer, const AnswerAmounts* amounts) const {
    const OutRecord& out = WorkingOutRecord();
    ApprovalAnswer answer;
    answer.peer = peer;
    answer.result = out.Result;
    answer.text = out.Message;
    answer.form = ResultForm::Text;
    answer.approving = ApprovingResults(out.Result);
    // The records carry no reference of the request: the card names it.
    answer.sentCard = mstrRequestCard;
    answer.answeredCard = out.Pan;
    if (amounts) {
        // A refund is asked with a negative amount and answered by its size.
        answer.amountCarried = true;
        answer.approvedAmountText = amounts->amount;
        answer.askedAmount = Size(amounts->askedAmount);
        if (const std::optional<vb::Currency> approved = ReadAmount(amounts->amount)) answer.approvedAmount = Size(*approved);
        answer.cashBackCarried = true;
        answer.approvedCashBackText = amounts->cashBack;
        answer.askedCashBack = amounts->askedCashBack;
        if (amounts->cashBack.empty() && amounts->emptyCashBackIsZero) {
            answer.approvedCashBack = vb::Currency();
        } else if (const std::optional<vb::Currency> cash = ReadAmount(amounts->cashBack)) {
            answer.approvedCashBack = Size(*cash);
        }
    }
    answer.needed.push_back({"card number", CardNumberDigits(out.Pan)});
    answer.needed.push_back({"authorisation code", out.AuthorisationCode});
    // The reversal of every mode names the approval by its sequence.
    answer.needed.push_back({"EFT sequence number", out.EFTSequence});
    return answer;
}

void UKLinkWindow::RefuseApproval(const ApprovalAnswer& answer, const ApprovalVerdict& verdict) {
    LinkLog("---------------- In " + std::string(answer.peer == "transaction server" ? "Tessel_Result" : "Portway_Result") +
            " approval refused and reversed: " + verdict.refusal);
    gblnSuccess = false;
    m_State = Complete;
    // The box comes before the reversal, so that the peer's answer to it
    // cannot arrive while the box is open and be lost with this record (a
    // till stopped at the box keeps the approval for its next start).
    ReportRefusedApproval(answer, verdict, kRefusedReversed);
    if (gstrMotsValue == "False") PrintHalfReversalSlip();
    m_State = Finalising;
    Tessel_Reversal();
    gblnReversed = true;
    gblnSuccess = false;
    m_State = Complete;
    // Nothing downstream may take the refused answer for an approval.
    WorkingOutRecord().AuthorisationCode.clear();
    Form_Resize();
}

void UKLinkWindow::KeepPendingApproval(const std::string& reference) {
    if (!FindUKExchangeMode(gLocalSettings.gintProgramActivateValue) || gstrDataDirectory.empty()) return;
    const OutRecord& out = WorkingOutRecord();
    PendingApproval approval;
    approval.transaction = HostSaleNumber();
    approval.amount = ApprovalAmountText(gcurrAmount + gcurrCash);
    const std::string answeredCard = CardNumberDigits(out.Pan);
    approval.maskedCard = MaskedCardText(answeredCard.empty() ? CardNumberDigits(mstrRequestCard) : answeredCard);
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
