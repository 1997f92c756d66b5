// frmMPSBPopUpMessages.cpp - the MPSB terminal's two texts: the request the
// popup sends and the answer it reads, and the answer as the log shows it.
//
// Request: "BRANDEL-POS;" + "0200;" and the amount in the locale's general
// number form (sale), "0220;" and the sale's invoice number (void), or
// "0500;191" (settlement); no terminator, one send. Answer: up to sixteen
// ";"-separated fields, untrimmed, stored in order into gobjMPSBExch; the
// second is read as a 16-bit number. The log never holds a card number:
// the seventh field is masked wherever the answer has one.
//
// A sale's or void's answer is judged by the acceptance rule
// (eft/shared/ApprovalRule.h): response code exactly "00"; the message type
// of this request's answer ("0210" to a sale, "0230" to a void, by value),
// which is all the wire tells of whose answer it is; the invoice number (the
// one key a void can use) and the card (the host's tender holds it). An
// answer the rule refuses posts nothing; when the terminal had approved a
// sale, that sale is voided on the terminal once (MPSBKeptApprovals.h).
#include <cstdio>

#include "eft/data/modSessionTokens.h"
#include "eft/nz_mpsb/MPSBKeptApprovals.h"
#include "eft/nz_mpsb/MPSBText.h"
#include "eft/nz_mpsb/frmMPSBPopUp.h"
#include "eft/session/PopupShared.h"
#include "eft/session/modSessionChecks.h"
#include "eft/shared/ApprovalRule.h"
#include "eft/shared/MessageBoxes.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

constexpr const char* kApplication = "BRANDEL-POS";

// The message type of the answer to a request of `kind`, as the wire writes it.
std::string AnswerType(std::int16_t kind) { return kind == MPSB_VOID ? "0230" : "0210"; }

// The answer's message type as the rule compares it: a number written with
// four digits ("210" and "0210" alike), anything else as received.
std::string AnsweredType(const std::string& field) {
    long long value = 0;
    if (!ReadWholeNumber(field, value) || value < 0 || value > 9999) return field;
    char text[8];
    std::snprintf(text, sizeof text, "%04lld", value);
    return text;
}

} // namespace

ApprovalAnswer MPSBApprovalAnswer(const clsMPSBExch& x, const std::string& messageType, std::int16_t kind) {
    ApprovalAnswer a;
    a.peer = "MPSB terminal";
    a.result = x.ResponseCode;
    a.text = x.ResponseMessage;
    a.form = ResultForm::Text;
    a.approving = {"00"};
    a.referenceCarried = true;
    a.sentReference = AnswerType(kind);
    a.answeredReference = AnsweredType(messageType);
    a.askedAmount = x.Amount();
    // The answer carries no amount.
    a.amountCarried = false;
    a.needed = {{"invoice number", x.InvoiceNo}, {"card number", x.CardNumber}};
    return a;
}

std::vector<std::string> SplitMPSBFields(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(';', from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return parts;
}

bool frmMPSBPopUp::GetRequestDataFormat() {
    try {
        std::string request = std::string(kApplication) + ";";
        switch (enMPSBTransactionType) {
            case MPSB_SALE:
                MPSBTrace("MPSB_SALE");
                request += "0200;" + vb::CStr(vb::Variant(mdblAmount));
                break;
            case MPSB_VOID:
                MPSBTrace("MPSB_VOID");
                request += "0220;" + mstrVoidInvoiceNo;
                break;
            case MPSB_SETTLEMENT:
                MPSBTrace("MPSB_SETTLEMTNT");
                request += "0500;191";
                break;
            default:
                break;
        }
        mstrBuffer.clear();
        if (sckClient->State() == net::sckConnected) {
            sckClient->SendData(request);
            MPSBTrace("-----------------Request sent to the terminal-----------------");
        }
        MPSBTrace("-----------------In GetRequestDataFormat SckClient.State= " + std::to_string(sckClient->State()) +
                  " text=" + request);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "GetRequestDataFormat", 0);
    }
    return false;
}

bool frmMPSBPopUp::MPSB_Result(const std::string& strData) {
    try {
        MPSBTrace("-----------------Inside MPSB_Result-----------------");
        clsMPSBExch& x = Exch();
        bool first = true;
        const auto next = [&first, &strData]() {
            const std::string token = GetNextToken(first ? vb::Variant(strData) : vb::Variant::Null(), ";");
            first = false;
            return token;
        };
        x.Header = next();
        const std::string messageType = next();
        long long type = 0;
        if (Settlement()) {
            x.MessageType = vb::CInt(vb::Variant(messageType));
        } else {
            // A sale's or void's answer whose type is no 16-bit number is
            // refused below, by the rule, as another request's answer.
            x.MessageType = ReadWholeNumber(messageType, type) && type >= -32768 && type <= 32767
                                ? static_cast<std::int16_t>(type)
                                : std::int16_t{0};
        }
        x.ApprovalCode = next();
        x.InvoiceNo = next();
        x.TerminalID = next();
        x.MerchantID = next();
        x.CardNumber = next();
        x.RetrievalRefNo = next();
        x.ResponseCode = next();
        x.ResponseMessage = next();
        x.TransDate = next();
        x.TransTime = next();
        x.CardHolderName = next();
        x.CardIssuerName = next();
        x.BatchNo = next();
        x.BatchDetails = next();

        mstrMaskedCard = x.CardNumber;
        if (!vb::Trim(mstrMaskedCard).empty()) mstrMaskedCard = MaskMPSBCard(mstrMaskedCard);
        MPSBTrace("-----------------  Result = " + MaskCCDetail(strData, 6, 0));
        m_finished = true;
        if (Settlement()) {
            if (x.ResponseCode == "00") {
                x.Status = Sucess;
                m_DidItWork = true;
                MPSBFinish();
            } else {
                x.Status = FAILED;
                msgResponse("Error: " + x.ResponseMessage, 0);
                m_DidItWork = false;
                MPSBError();
            }
        } else {
            const ApprovalAnswer answer = MPSBApprovalAnswer(x, messageType, enMPSBTransactionType);
            const ApprovalVerdict verdict = JudgeApproval(answer);
            if (verdict.accepted) {
                x.Status = Sucess;
                m_DidItWork = true;
                MPSBFinish();
            } else {
                x.Status = FAILED;
                m_DidItWork = false;
                RefuseAnswer(answer, verdict);
                MPSBError();
            }
        }
        m_State = static_cast<enmState>(8);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "MPSB_Result", 0);
    }
    return false;
}

void frmMPSBPopUp::RefuseAnswer(const ApprovalAnswer& answer, const ApprovalVerdict& verdict) {
    std::string tail = kRefusedNotCharged;
    if (verdict.peerApproved && enMPSBTransactionType == MPSB_SALE) {
        // The terminal has charged the card: the sale is voided now, once.
        tail = VoidRefusedMPSBApproval(Exch());
    } else if (verdict.peerApproved) {
        tail = "The terminal approved the void: check the sale on the MPSB terminal. No void is taken.";
    }
    ReportRefusedApproval(answer, verdict, tail);
}

std::string frmMPSBPopUp::MaskCCDetail(const std::string& strData, std::int32_t intIndex, std::int32_t varUpper) {
    try {
        if (vb::Trim(strData).empty()) return strData;
        std::vector<std::string> parts = SplitMPSBFields(strData);
        // Masked by position whenever the answer has the field, however many
        // fields it has; an answer without it carries no card number.
        const auto index = static_cast<std::size_t>(intIndex);
        if (intIndex >= 0 && index < parts.size() && !vb::Trim(parts[index]).empty())
            parts[index] = MaskMPSBCard(parts[index]);
        std::size_t upper = parts.size() - 1;
        if (varUpper > 0 && static_cast<std::size_t>(varUpper) < parts.size()) upper = static_cast<std::size_t>(varUpper);
        std::string joined;
        for (std::size_t i = 0; i <= upper; ++i) joined += parts[i] + ";";
        joined.pop_back();
        return joined;
    } catch (const vb::VbError& e) {
        msgError(e, "MaskCCDetail", 0);
    }
    return {};
}

} // namespace vx::eft
