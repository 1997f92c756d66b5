// TesselResult.cpp - the transaction-server result record: its 18 fields,
// the chip and PIN flags, the progress labels, the verification texts and
// the outcome of a final record.
#include "eft/uk_link/UKLinkWindow.h"

#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"

#include "eft/data/modSessionTokens.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/uk_link/UKExchangeModes.h"
#include "eft/uk_link/UKLinkText.h"

#include "platform/forms/Controls.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

// The verification texts by value, per position (security code, post code,
// house number, authorising entity); nullptr where a value adds nothing.
struct VerificationRow {
    int value;
    const char* texts[4];
};

constexpr VerificationRow kVerification[] = {
    {0, {" CV2 Matched ", " PostCode Matched ", " House Number  Matched ", nullptr}},
    {1, {" CV2 Not checked ", " PostCode Not checked ", " House Number  Not checked ", " Authorising Entity Merchant "}},
    {2, {nullptr, " PostCode Partial match ", " House Number  Partial match ", " Authorising Entity Acquirer "}},
    {3,
     {" CV2 Not supported by acquirer ", " PostCode Not supported by acquirer ",
      " House Number  Not supported by acquirer ", nullptr}},
    {4, {" CV2 Not matched ", " PostCode Not matched ", " House Number  Not matched ", " Authorising Entity Card scheme "}},
    {5, {" CV2 Add On not enabled ", " PostCode Add On not enabled ", " House Number  Add On not enabled ", nullptr}},
    {8, {nullptr, nullptr, nullptr, " Authorising Entity Issuer "}},
};

int DigitAt(const std::string& text, std::size_t index) {
    if (index >= text.size()) return 0;
    const char c = text[index];
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

} // namespace

std::string VerificationTexts(const std::string& resultCode, const std::string& separator) {
    std::string text;
    for (int position = 0; position < 4; ++position) {
        const int value = DigitAt(resultCode, static_cast<std::size_t>(position) + 1);
        for (const VerificationRow& row : kVerification) {
            if (row.value == value && row.texts[position]) {
                text += separator;
                text += row.texts[position];
            }
        }
    }
    return text;
}

bool UKLinkWindow::Tessel_Result(std::string& strData) {
    // The 18 fields in one run of the shared token reader: nothing in between
    // processes events, so no other reader can take the buffer over.
    OutRecord& out = WorkingOutRecord();
    out.Result = GetNextToken(vb::Variant(strData), ",");
    std::string* const fields[] = {&out.TerminateLoop, &out.InvoiceErrorLine, &out.InvoiceErrorField, &out.Pan,
                                   &out.Expiry,        &out.Issue,            &out.Start,             &out.DateTime,
                                   &out.Merchant,      &out.TerminalID,       &out.Scheme,            &out.FloorLimit,
                                   &out.EFTSequence,   &out.AuthorisationCode, &out.Referral,         &out.Message,
                                   &mstrICCData};
    for (std::string* field : fields) *field = GetNextToken(vb::Variant::Null(), ",");

    if (!mstrICCData.empty() && mstrICCData[0] == 'I') {
        mblnChipRead = true;
        gCardReadState = ICCChipRead;
    }
    if (!mstrICCData.empty() && mstrICCData[0] == 'P') {
        mblnPINVerified = true;
        gCardReadState = PINVerified;
    }

    LinkLog("---------------- In Tessel_Result before Verification of data text = " +
            MaskCardFields(strData, 4, 5, 16));
    strData.clear();

    if (EndedOnErrorCode(out)) return false;
    if (!ShowResultLabels(out)) return true;

    // The code read as a number (" 4" is 4). An approval is kept the moment
    // it arrives, and taken only when it is exactly one and answers this
    // request; otherwise it is reversed and nothing is posted. The server's
    // answer to a reversal already sent is no approval.
    bool exact = true;
    const int code = ResultOutcomeCode(out.Result, exact);
    if (!gblnReversed && !mblnReversalSent && (code == 0 || code == 1 || code == 6)) {
        KeepPendingApproval();
        const ApprovalAnswer answer = FinalAnswer("transaction server", nullptr);
        const ApprovalVerdict verdict = JudgeApproval(answer);
        if (!verdict.accepted) {
            RefuseApproval(answer, verdict);
            return true;
        }
    }
    if ((code == 5 || code == 6) && m_State == authorising &&
        (gstrAVSValue == "True" || gstrCV2Value == "True")) {
        if (out.Result.size() == 1) {
            msgResponse(kVerificationNeglected, 0);
        } else {
            forms::MsgBox(VerificationTexts(out.Result, "\r\n"), forms::vbOKOnly);
        }
    }

    const bool motsFalse = gstrMotsValue == "False";
    switch (code) {
    case 0:
    case 1:
        if (mblnReversalSent) {
            // The server's answer to the reversal: the sale stays unpaid.
            m_State = Complete;
            break;
        }
        if (mblnPINVerified) {
            PrintHalfSignatureSlip();
            PrintRecordSlip();
        }
        gblnSuccess = true;
        m_State = Complete;
        break;
    case 2:
        gblnReferralRequested = true;
        m_State = Referral;
        break;
    case 5:
        gblnReversed = true;
        m_State = Finalising;
        if (motsFalse) PrintHalfReversalSlip();
        Tessel_Reversal();
        break;
    case 6:
        if (gintActivePrinterType == NoPrinter) {
            m_State = Finalising;
            SetBoxText(UKBox::txtIssue, "");
            Tessel_Confirm();
        } else if (gstrMotsValue == "True") {
            PrintRecordSlip();
            m_State = Finalising;
            Tessel_Confirm();
        } else {
            m_State = Signature;
            PrintHalfSignatureSlip();
        }
        break;
    case 7:
        if (mblnChipRead || mblnPINVerified) {
            gblnReversed = true;
            m_State = Finalising;
            if (motsFalse) PrintHalfReversalSlip();
        } else {
            m_State = Complete;
        }
        msgResponse("Error: " + out.Message, 0);
        m_finished = true;
        gblnSuccess = false;
        UnloadWindow();
        return false;
    case 3:
    case 4:
    case 8:
    case 9:
        m_State = Complete;
        PrintHalfReversalSlip();
        break;
    default: break;
    }
    Form_Resize();
    return true;
}

} // namespace vx::eft
