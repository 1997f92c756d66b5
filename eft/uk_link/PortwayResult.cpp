// PortwayResult.cpp - the result record of the link service and the card
// terminal (modes 5, 6 and 12): its two layouts, the amounts and labels, the
// verification texts and the outcome of a final record.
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
#include "platform/vb/Format.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// An amount field: empty reads as 0; a text that is no number also reads as
// 0 and is logged, so that one bad field never ends the window abnormally.
vb::Currency AmountField(const std::string& text, const char* what) {
    if (text.empty()) return {};
    const vb::Variant value(text);
    if (vb::IsNumeric(value)) {
        try {
            return vb::CCur(value);
        } catch (const vb::VbError&) {
        }
    }
    LinkLog(std::string("---------------- In Portway_Result the ") + what + " field \"" + text +
            "\" is no number and reads as 0");
    return {};
}

std::string Money(vb::Currency amount) { return vb::Format(vb::Variant(amount), "0.00"); }

} // namespace

bool UKLinkWindow::Portway_Result(std::string& strResult) {
    const int mode = gLocalSettings.gintProgramActivateValue;
    const bool terminal = mode == kModeSelvanePellam;
    const bool afterD = mblnDRecord;

    LinkLog("---------------- In Portway_Result text = " +
            (afterD ? MaskCardFields(strResult, 4, 5, 16) : MaskCardFields(strResult, 5, 6, 17)));

    if (strResult.find(',') == std::string::npos) {
        msgResponse(strResult, 0);
        UnloadWindow();
        return false;
    }

    // Every field in one run of the shared token reader: nothing in between
    // processes events, so no other reader takes the buffer over.
    OutRecord& out = WorkingOutRecord();
    out.Result = GetNextToken(vb::Variant(strResult), ",");
    out.TerminateLoop = GetNextToken(vb::Variant::Null(), ",");
    const std::string amountText = GetNextToken(vb::Variant::Null(), ",");
    const std::string cashText = GetNextToken(vb::Variant::Null(), ",");
    const std::string gratuityText = afterD ? std::string() : GetNextToken(vb::Variant::Null(), ",");
    for (std::string* field : {&out.Pan, &out.Expiry, &out.Issue, &out.Start, &out.DateTime, &out.Merchant,
                               &out.TerminalID, &out.Scheme, &out.FloorLimit, &out.EFTSequence,
                               &out.AuthorisationCode, &out.Referral, &out.Message}) {
        *field = GetNextToken(vb::Variant::Null(), ",");
    }

    vb::Currency amount = AmountField(amountText, "amount");
    // After a "D" request the cash-back field is always converted: an empty
    // one reads as 0 too, and is logged.
    if (afterD && cashText.empty()) {
        LinkLog("---------------- In Portway_Result the cash-back field is empty and reads as 0");
    }
    vb::Currency cash = AmountField(cashText, "cash-back");
    const vb::Currency gratuity = AmountField(gratuityText, "gratuity");
    if (!gratuityText.empty()) mstrGratuity = gratuityText;

    // The amount label: the terminal answers the amount of a refund as it
    // stands and the cash of a cash-only sale in the amount field.
    if (!terminal) {
        LinkInfoLabel(6).Caption(Money(amount));
    } else if (gcurrAmount < vb::Currency()) {
        LinkInfoLabel(6).Caption(Money(amount < vb::Currency() ? -amount : amount));
    } else if (gcurrAmount > vb::Currency()) {
        if (gintTransactionKind == 4) {
            cash = amount;
            amount = vb::Currency();
        }
        LinkInfoLabel(6).Caption(Money(amount));
    }
    LinkInfoLabel(14).Caption(Money(cash));
    SetBoxText(UKBox::txtCityPin, Money(gratuity));

    gcurrAmount = amount;
    gcurrCash = cash;
    SetWindowAmounts(amount, cash);
    out.InvoiceErrorField = "0";
    out.InvoiceErrorLine = "0";
    strResult.clear();

    if (EndedOnErrorCode(out)) return false;
    if (!ShowResultLabels(out)) return true;

    // An approval is kept the moment it arrives, and taken only when it is
    // exactly one, for the amount and the cash-back the request asked (not
    // those of a progress record before it), with the card, authorisation
    // code and sequence its slip and reversal need; otherwise it is reversed
    // and nothing is posted. One that merely reads as an approval ("+1",
    // "1.5") is reversed too. The answer to a reversal already sent is none.
    bool exact = true;
    const int code = ResultOutcomeCode(out.Result, exact);
    if (!gblnReversed && !mblnReversalSent && (code == 0 || code == 1 || code == 6)) {
        KeepPendingApproval();
        const AnswerAmounts amounts{amountText, mcurrAskedAmount, cashText, mcurrAskedCashBack, !afterD};
        const ApprovalAnswer answer = FinalAnswer(terminal ? "card terminal" : "link service", &amounts);
        const ApprovalVerdict verdict = JudgeApproval(answer);
        if (!verdict.accepted) {
            RefuseApproval(answer, verdict);
            return true;
        }
    }

    if ((code == 5 || code == 6) && m_State == authorising && (gstrAVSValue == "True" || gstrCV2Value == "True")) {
        if (out.Result.size() == 1) {
            msgResponse(kVerificationNeglected, 0);
        } else {
            out.Message += VerificationTexts(out.Result, "");
            forms::MsgBox(out.Message, forms::vbOKOnly);
        }
    }

    switch (code) {
    case 0:
    case 1:
        // The answer to a reversal already sent settles the reversal: the
        // sale stays unpaid.
        if (!mblnReversalSent) gblnSuccess = true;
        m_State = Complete;
        break;
    case 2:
        m_State = Referral;
        gblnReferralRequested = true;
        break;
    case 5: {
        // Whatever the mode, the cashier is told the peer reversed the sale,
        // with its code and text as received; before the till's reversal
        // goes, so that the peer's answer to it is not taken while the box
        // is open (the caller empties the mailbox after this record).
        const std::string peer = terminal ? "card terminal" : "link service";
        LinkLog("---------------- In Portway_Result the " + peer + " reversed the transaction: code \"" + out.Result +
                "\" text \"" + out.Message + "\"");
        msgResponse("The " + peer + " reversed this sale (code \"" + out.Result + "\", text \"" + out.Message +
                        "\"). No card payment is taken.",
                    0);
        gblnReversed = true;
        m_State = Finalising;
        PrintHalfReversalSlip();
        Tessel_Reversal();
        break;
    }
    case 6:
        if (gintActivePrinterType == NoPrinter) {
            m_State = Finalising;
            SetBoxText(UKBox::txtIssue, "");
            Tessel_Confirm();
        } else if (gflagPreRecorded) {
            PrintRecordSlip();
            m_State = Finalising;
            Tessel_Confirm();
        } else {
            m_State = Signature;
            PrintHalfSignatureSlip();
        }
        break;
    case 7:
        m_State = Complete;
        gblnSuccess = false;
        LinkInfoLabel(7).Caption(LinkTranslate("Cancelled"));
        msgResponse("Error: " + out.Message, 0);
        m_finished = true;
        UnloadWindow();
        return false;
    default:
        m_State = Complete;
        PrintHalfReversalSlip();
        break;
    }
    Form_Resize();
    return true;
}

} // namespace vx::eft
