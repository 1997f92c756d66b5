// frmSADrovanPopUPSale.cpp - the agent transaction of one run: the opening
// calls, the amounts, the card (reader or keyed entry), the gift-voucher
// rule and the completion (expiry, budget period, cash-back, gratuity,
// pre-authorisation, commit, the load record, receipts and the signature
// question).
#include "eft/south_africa/frmSADrovanPopUP.h"

#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/session/modSessionChecks.h"
#include "eft/session/modSessionHooks.h"
#include "eft/shared/ApprovalRule.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsTranslate.h"
#include "eft/south_africa/DrovanApi.h"
#include "eft/south_africa/DrovanShared.h"
#include "eft/south_africa/SAKeptApprovals.h"
#include "eft/us/frmUSKeyboardMSR.h"
#include "platform/ado/Command.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using drovan::DrovanStep;
using drovan::FT_VOUCHER;

std::string TrueFalse(bool value) { return value ? "True" : "False"; }

std::string Tr(const std::string& text) { return gobjTranslate ? gobjTranslate->TranslateString(text) : text; }

// Blank text gives 0 without reaching CInt, so a card record with no expiry yields month 0 and
// year 0; "07" gives 7. Any other text goes to the conversion, whose error StartProcessing
// catches.
std::int16_t WholeOrZero(const std::string& text) {
    return vb::Trim(text).empty() ? std::int16_t{0} : vb::CInt(vb::Variant(text));
}

// Reads the default instance of the keyed-entry window, the same one CaptureCardInformation shows
// and unloads.
bool KeyboardGiftCard() { return forms::DefaultInstance<frmUSKeyboardMSR>().CardType(); }

} // namespace

// Runs one transaction on two exchange objects: the per-run one makes the agent calls, the shared
// one carries status, errors and card values to the rest of the session. True does not mean
// approved: it is also returned while the operator still has to press OK, while the budget period
// is being asked, and after AbortRun has ended a failed authorisation. The outcome is in the
// shared drvTransStatus.
bool frmSADrovanPopUP::StartProcessing() {
    try {
        m_blnManualPending = false;
        gblnNotAllowedForGC = false;
        DrovanStep("---------------------- Inside StartProcessing ----------");
        clsSADrovanExch& x = Shared();
        clsSADrovanExch& run = *m_objDrovanExch;
        run.drvTransStatus = clsSADrovanExch::Processing;
        // The poll, Cancel and the result read the shared status: it must
        // not keep an earlier run's outcome.
        x.drvTransStatus = clsSADrovanExch::Processing;
        DrovanStep("---------------------- StartProcessing drvTransStatus=Processing");
        // The card values of an earlier run never reach this run's result
        // or history: the reader or the keyed card sets them afresh.
        x.strDrvPanNo.clear();
        x.Street.clear();
        x.Zip.clear();
        ForgetPin();
        // The chain runs left to right and stops at the first failure. Opening comes first because
        // the setters after it describe the transaction it opens.
        if (!run.DrvOpenTransaction() || !run.DrvSetSubtenant() || !run.DrvSetLineofBusiness() ||
            !run.DrvSetWorkstation() || !run.DrvSetDepartment() || !run.DrvSetTill() || !run.DrvSetCashier())
            return false;
        // A load sends its amount through DrvSetpayment instead of the purchase calls. With the
        // balance flag on, no amount is sent in either branch.
        if (gflagGiftCardLoad) {
            if (!gflagGiftCardBalance && !run.DrvSetpayment()) return false;
            DrovanStep("---------------------- blnChkBalance=" + TrueFalse(gflagGiftCardBalance) +
                       "  blnGC=" + TrueFalse(gflagGiftCardLoad) + " m_selTransactionType=" + m_selTransactionType +
                       "  blnNotAllowedForGC=" + TrueFalse(gblnNotAllowedForGC));
        } else if (!gflagGiftCardBalance) {
            // Type "1" and "3" send the purchase amount and "4" the refund amount. Type "2" sends
            // nothing here: its cash-back goes out in EndProcessesing, as does the cash-back part
            // of "3". Type "1" alone leaves gblnNotAllowedForGC false.
            if (m_selTransactionType == "1") {
                if (!run.DrvSetPurchaseAmount()) return false;
            } else if (m_selTransactionType == "3") {
                gblnNotAllowedForGC = true;
                if (!run.DrvSetPurchaseAmount()) return false;
            } else if (m_selTransactionType == "2") {
                gblnNotAllowedForGC = true;
            } else if (m_selTransactionType == "4") {
                if (!run.DrvSetRefundAmount()) return false;
                gblnNotAllowedForGC = true;
            }
        }
        x.blnReceivedTokenDtl = false;
        run.blnDrvManualTokenDtl = false;

        bool reader = false;
        // Case and outer blanks do not matter, so " True " also skips the reader and leads
        // straight to keyed entry.
        if (vb::LCase(vb::Trim(gstrMotsValue)) == "true") {
            x.blnDrvPinpad = false;
        } else {
            // CardReadState is 1 while the reader is asked and 2 for keyed entry; 3 afterwards
            // means the operator cancelled the window.
            m_objTrackData->CardReadState = 1;
            if (!run.DrvGetTokenDetails()) {
                // This refusal alone is aborted and displayed from here, and not while a keyed
                // entry is pending. Other failures just return false.
                if (x.ErrorDescription == drovan::kNotAGiftCard && !m_blnManualPending) {
                    DrovanStep("---------------------- ShowBalanceonCard /load gc falied after swipe,  "
                               "gobjDrovanExch.intTenderType =" +
                               std::to_string(x.intTenderType));
                    run.DrvAbortTransaction();
                    x.Status = clsSADrovanExch::Cancel;
                    x.drvTransStatus = clsSADrovanExch::Aborted;
                    DisplayResult();
                }
                return false;
            }
            // The token call can succeed and still leave blnDrvPinpad false; the run then goes on
            // with keyed entry.
            reader = x.blnDrvPinpad;
        }
        if (reader) {
            if (!ValidateGiftVoucher()) return false;
        } else {
            Label1.Caption(Tr("Switching to manual..."));
            m_blnManualPending = true;
            // Set before the window opens, because SetCardInformation later uses 2 to choose how
            // the expiry fields are read.
            m_objTrackData->CardReadState = 2;
            if (!CaptureCardInformation()) {
                x.drvTransStatus = clsSADrovanExch::Aborted;
                x.Status = clsSADrovanExch::Cancel;
                Label1.Caption(Tr("Transaction Cancelled."));
                // No commit has been sent at this point, so there is no kept approval to drop and
                // the plain abort is enough. It goes out before the form is unloaded.
                run.DrvAbortTransaction();
                forms::Unload(*this);
                return false;
            }
            if (!SetCardInformation()) return false;
            // The flag was cleared at the start of the run, so true here means the keyed details
            // have already been taken and must not be requested twice.
            if (!run.blnDrvManualTokenDtl && !run.DrvManualTokenDetail()) return false;
            run.blnReceivedTokenDtl = true;
        }
        if (!gCardAuth.PopupModal) {
            // The operator goes on with OK (or gives up with Cancel).
            cmdok.Enabled(true);
            cmdCancel.Enabled(true);
            return true;
        }

        // The budget period is asked when no gift-card case applies, EnableBudgetPeriod is 1, the
        // tender type is 0 and the transaction type is "1". With the same settings but type "3",
        // the run authorises at once.
        const bool authorise = KeyboardGiftCard() || gflagGiftCardBalance || gflagGiftCardLoad ||
                               vb::CInt(com::Get(gobjDrovanConfig, "EnableBudgetPeriod")) != 1 ||
                               x.intTenderType != 0 || m_selTransactionType != "1";
        m_State = authorise ? authorising : BudgetPeriod;
        StateView();
        if (m_State == authorising) {
            // A false result may come after a successful commit, so the abort must follow every
            // failure here. The timer is started for both outcomes.
            if (!EndProcessesing()) AbortRun();
            tmrWait.Enabled(true);
        }
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "StartProcessing", 0);
        DrovanStep("-----Error handling  part startprocessing Err.desc=" + e.Description());
        return false;
    }
}

// Ends a failed authorisation: abort first, then mark the shared status, then tell the operator.
// The message comes last because its wording depends on whether the abort went.
void frmSADrovanPopUP::AbortRun() {
    // Read before the abort, which makes an agent call of its own and could replace the code of
    // the step that failed.
    const std::int32_t failed = m_objDrovanExch->TransRC();
    const bool aborted = AbortAgentTransaction();
    clsSADrovanExch& x = Shared();
    x.Status = clsSADrovanExch::Cancel;
    x.drvTransStatus = clsSADrovanExch::Aborted;
    if (m_objDrovanExch->CommitJudged()) {
        ReportRefusedCommit(aborted);
    } else {
        ReportLostAgent(failed);
    }
}

// Speaks up for codes that mean the agent's answer was lost; for other codes it returns without a
// message.
void frmSADrovanPopUP::ReportLostAgent(std::int32_t code) {
    if (!clsSADrovanExch::AgentAnswerLost(code)) return;
    // The translation call writes into a buffer of fixed size, so the string is made 512 blanks
    // long first and the padding is trimmed off below.
    std::string text(512, ' ');
    DrovanApi::gf_translate_rc(code, text);
    const std::string line = "The payment agent did not answer, or its answer was lost (code \"" +
                             std::to_string(code) + "\", text \"" + vb::Trim(text) + "\"). " + kRefusedNotCharged;
    DrovanStep(" ***** " + line);
    msgResponse(line, 0);
}

// Does nothing unless a commit was judged and refused. The closing sentence has to match what
// happened to the money at the agent.
void frmSADrovanPopUP::ReportRefusedCommit(bool aborted) {
    const clsSADrovanExch& run = *m_objDrovanExch;
    if (!run.CommitJudged() || run.CommitVerdict().accepted) return;
    std::string tail = kRefusedNotCharged;
    // A commit whose answer was lost may have been approved at the agent as
    // well: while its abort has not gone it stays kept.
    if (run.CommitVerdict().peerApproved || (run.CommitMayBeApproved() && !aborted)) {
        // An approved commit whose abort went is reported as reversed; if the abort did not go,
        // the message promises the reversal at the next start. A lost answer with a successful
        // abort, and no known approval, keeps the "not charged" wording.
        tail = aborted ? kRefusedReversed
                       : "The approval could not be reversed now; it will be reversed when the till starts again. "
                         "No card payment is taken.";
    }
    ReportRefusedApproval(run.CommitAnswer(), run.CommitVerdict(), tail);
}

// Aborts at the agent and returns whether the abort itself went, which is wider than the result of
// DrvAbortTransaction.
bool frmSADrovanPopUP::AbortAgentTransaction() {
    clsSADrovanExch& x = Shared();
    const std::int32_t shown = x.ErrorCode;
    // Cleared so that a code found afterwards must come from the abort. If the run failed with 5
    // and the abort leaves 0, 5 is put back; if the abort leaves 7, 7 stays.
    x.ErrorCode = 0;
    const bool aborted = m_objDrovanExch->DrvAbortTransaction();
    const std::int32_t code = x.ErrorCode;
    // The error of the run stays what the result shows, unless the abort
    // brought one of its own.
    if (code == 0) x.ErrorCode = shown;
    // False also when only the abort's slip failed: the abort itself went.
    const bool went = aborted || code == drovan::FT_DOCUMENT_PRINT_FAILED || code == drovan::FT_UNSUPPORTED;
    // The kept approval is dropped only once the abort went; otherwise it has to remain for the
    // next start to reverse.
    if (went) DropSAApproval(lngDrvTransHandle);
    return went;
}

// Shows the keyed-entry window and returns its result. After a cancel m_blnManualPending stays
// true until the next StartProcessing clears it; otherwise it is cleared here.
bool frmSADrovanPopUP::CaptureCardInformation() {
    DrovanStep("---------------------- Inside CaptureCardInformation ----------");
    m_State = Manual;
    auto& window = forms::DefaultInstance<frmUSKeyboardMSR>();
    window.OrgState(m_State);
    const bool captured = window.GetTrackInfo(*m_objTrackData);
    forms::Unload(window);
    // The window can be unloaded before this test because its answer is in m_objTrackData, not in
    // its controls.
    if (m_objTrackData->CardReadState == 3) {
        DrovanStep("---m_objTrackData.CardReadState = CancelledByUser ----------");
        return false;
    }
    m_blnManualPending = false;
    return captured;
}

// Copies the card record to the shared exchange and to udtDrvExpiry. A conversion error is not
// caught here but in StartProcessing.
bool frmSADrovanPopUP::SetCardInformation() {
    clsSADrovanExch& x = Shared();
    clsTrackData& card = *m_objTrackData;
    if (card.CardReadState != 2) {
        x.ProcessingType = clsSADrovanExch::ProcessSwiped;
        // A swiped expiry is one text with the month first: "1227" gives month 12 and year 27.
        udtDrvExpiry.Month = WholeOrZero(vb::Left(card.ExpiryDate, 2));
        udtDrvExpiry.Year = WholeOrZero(vb::Right(card.ExpiryDate, 2));
    } else {
        x.ProcessingType = clsSADrovanExch::ProcessManual;
        // For a keyed card the month has its own field and ExpiryDate holds the year alone: "12"
        // and "27".
        udtDrvExpiry.Month = WholeOrZero(card.ExpiryMonth);
        udtDrvExpiry.Year = WholeOrZero(card.ExpiryDate);
    }
    x.AccountNumber = card.Card();
    // The keyed number is the card of the run, as the reader's would be.
    x.strDrvPanNo = card.Card();
    x.CardScheme = card.CardScheme();
    // The blank between the names is added even when one is empty, so the result is never an empty
    // string.
    const std::string holder = vb::Trim(vb::CStr(CustomerField("FirstName"))) + " " +
                               vb::Trim(vb::CStr(CustomerField("LastName")));
    com::Let(gobjDrovanExch, "CustomerName", vb::Variant(holder));
    x.Street = card.Address;
    x.Zip = card.Zip;
    x.Track2Data = card.StartSentinel + card.EndSentinel;
    x.StartSentinel = card.StartSentinel;
    x.CVV = card.CVV;
    x.CardType = card.CardType;
    // Nothing sends the keyed PIN: it is not kept on the exchange, and the
    // card record lets it go as soon as its details are taken.
    ForgetPin();
    // For a debit card the cash-back becomes part of the amount: 100 with 50 cash-back becomes
    // 150. A second call in the same run would add it again.
    if (x.CardType == clsSADrovanExch::DebitCard) x.LetAmount(x.GetAmount() + x.GetCashBack());
    return true;
}

// Refuses a voucher read by the reader unless the run is a balance, a load or type "1". A voucher
// with type "4" therefore returns false, with the reason in the shared ErrorDescription.
bool frmSADrovanPopUP::ValidateGiftVoucher() {
    try {
        const clsSADrovanExch& x = Shared();
        DrovanStep("----------------------ValidateGiftVoucher intTenderType=" + std::to_string(x.intTenderType));
        if (x.intTenderType != FT_VOUCHER || gflagGiftCardBalance || gflagGiftCardLoad || m_selTransactionType == "1")
            return true;
        DrovanStep("---------------------- enTenderType <> FT_VOUCHER And blnLoadGC = True ");
        Shared().ErrorDescription = "Only sell is allowed on the Gift Cards ";
        DrovanStep("----------------------ValidateGiftVoucher = False");
        return false;
    } catch (const vb::VbError& e) {
        msgError(e, "ValidateGiftVoucher", 0);
        return false;
    }
}

// Takes the run from the remaining agent settings to the confirmed sale, stored load or shown
// balance. On false the caller must abort, since the commit may already have been approved.
bool frmSADrovanPopUP::EndProcessesing() {
    try {
        clsSADrovanExch& x = Shared();
        clsSADrovanExch& run = *m_objDrovanExch;
        // A keyed card skips this request: SetCardInformation has already filled its expiry.
        if (x.intTenderType != 1 && x.intTenderType != FT_VOUCHER && x.ProcessingType == clsSADrovanExch::ProcessSwiped) {
            DrovanStep("EndProcessesing process=swipe");
            if (!run.DrvGetTokenExpDate()) return false;
        }
        // Balance and load runs skip these steps. The pre-authorisation comes last so that budget
        // period, cash-back and gratuity are already set on the transaction.
        if (!gflagGiftCardBalance && !gflagGiftCardLoad) {
            if (!run.DrvSetBudgetPeriod()) return false;
            if ((m_selTransactionType == "2" || m_selTransactionType == "3") && !run.DrvSetCashBackAmount())
                return false;
            if (x.Getgratuity() != vb::Currency() && !run.DrvSetGratuityAmount()) return false;
            if (!run.DrvPreAuth()) return false;
        }
        if (gflagGiftCardBalance) {
            // A reader card that is not a voucher has no gift balance to ask for. A keyed card
            // passes, because blnDrvPinpad is false for it.
            if (x.blnDrvPinpad && x.intTenderType != FT_VOUCHER) {
                DrovanStep("---------------------- EndProcessesing ,  gobjDrovanExch.intTenderType <> FT_VOUCHER");
                x.ErrorCode = drovan::FT_CARD_DISALLOWED;
                x.ErrorDescription = drovan::kNotAGiftCard;
                return false;
            }
            gdblGiftCardBalance = x.DrvGetBalance();
            // Tested after the first query; the second answer replaces the first, and clearing the
            // flag limits this to one repeat.
            if (gblnBalanceAgain) {
                gdblGiftCardBalance = x.DrvGetBalance();
                gblnBalanceAgain = false;
            }
            // Set before the receipt question, so the balance counts as processed even if printing
            // then fails.
            m_blnProcessed = true;
            if (forms::MsgBox(Tr("Do you need receipt?"), forms::vbYesNo, Tr("Vx EFT") + " - " + Tr("Request")) ==
                forms::vbYes) {
                ++run.intRctNo;
                if (!run.DrvPrintData()) return false;
            }
            DrovanStep("---------------------- EndProcessesing lngCardBalance =" +
                       vb::CStr(vb::Variant(gdblGiftCardBalance)));
            m_blnProcessed = true;
            return true;
        }
        if (!run.DrvCommitTrans()) {
            // A refused commit that the agent approved, or whose answer was
            // lost, is kept as an approval until the run's abort has gone:
            // a till stopped before that aborts it at its next start.
            if (run.CommitMayBeApproved()) {
                std::string code = vb::Trim(run.CommitAnswer().needed.front().value);
                // An empty code, or one containing a comma such as "12,34", is stored as the word
                // "none".
                if (code.empty() || code.find(',') != std::string::npos) code = "none";
                KeepSAApproval(lngDrvTransHandle, code, m_curOrgAmount + m_curOrgCash, vb::Trim(x.strDrvPanNo));
            }
            return false;
        }
        // Kept before anything else: a till stopped from here on finds it at
        // its next start unless the sale gets posted. A load is kept the
        // same way until its own row is stored, which then stands for it
        // (the next tender aborts a load the receipt never confirmed).
        KeepSAApproval(lngDrvTransHandle, vb::Trim(x.AuthorisationCode), m_curOrgAmount + m_curOrgCash,
                       vb::Trim(x.strDrvPanNo));
        if (gflagGiftCardLoad) {
            // If the row cannot be stored, the approval stays kept and the caller's abort deals
            // with it.
            if (!InsertLoadGCDtls()) return false;
            DropSAApproval(lngDrvTransHandle, "its load row is stored");
        } else {
            // The receipt number goes up before each print: from 0, slip 1 is printed for the
            // signature and slip 2 after the confirmation.
            ++run.intRctNo;
            if (!run.DrvPrintData()) return false;
            const int answer = forms::MsgBox(Tr("Is signature Verified?"), forms::vbYesNo,
                                             Tr("Vx EFT") + " - " + Tr("Request"));
            // The question comes before DrvConfirm, so a "No" leaves an unconfirmed transaction
            // that the caller aborts.
            if (answer != forms::vbYes) {
                x.ErrorDescription = "Transaction Cancelled";
                return false;
            }
            if (!run.DrvConfirm()) return false;
            ++run.intRctNo;
            if (!run.DrvPrintData()) return false;
        }
        m_blnProcessed = true;
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "EndProcessesing", 0);
        DrovanStep("-----End EndProcessesing Err.des=" + e.Description());
        return false;
    }
}

// Stores the load through the prepared insert command. A missing command is raised as error 91
// and, like a failed insert, ends as a message and false.
bool frmSADrovanPopUP::InsertLoadGCDtls() {
    try {
        if (!gcmdInsertCorvaneTrans) vb::Raise(91, "InsertLoadGCDtls", "Object variable or With block variable not set");
        ado::Command& insert = *gcmdInsertCorvaneTrans;
        clsSADrovanExch& x = Shared();
        auto set = [&insert](const char* name, vb::Variant value) {
            insert.Parameters()->Item(vb::Variant(name))->SetValue(std::move(value));
        };
        set("CorvaneTransNo", vb::Variant(lngDrvTransHandle));
        set("RMSTransactionNo", vb::Variant(std::int16_t{0}));
        set("RctData", vb::Variant(x.strDrvTransKey));
        set("ProFlag", vb::Variant(std::int16_t{0}));
        set("RegisterID", CorvaneRegisterID());
        insert.Execute();
        DrovanStep("---------------------- Inside InsertLoadGCDtls Saved Loaded GC For Drv Trans No. : " +
                   std::to_string(lngDrvTransHandle));
        // Reached once Execute has returned, so a failed insert leaves the status at Processing
        // for AbortRun to change.
        x.ErrorDescription = drovan::kCompleted;
        x.drvTransStatus = clsSADrovanExch::Completed;
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "InsertLoadGCDtls", 0);
        return false;
    }
}

} // namespace vx::eft
