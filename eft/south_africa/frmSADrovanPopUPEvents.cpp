// frmSADrovanPopUPEvents.cpp - what happens on the South-African screen
// itself: the state view, OK and Cancel/Close, the two timers, the budget
// period list, the result view, the result record with the sale's
// account-history entry, and the card number handed back.
#include "eft/south_africa/frmSADrovanPopUP.h"

#include "eft/data/clsAccountHistories.h"
#include "eft/data/clsAccountHistory.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/session/modSessionChecks.h"
#include "eft/session/modSessionHooks.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsTranslate.h"
#include "eft/south_africa/DrovanShared.h"
#include "eft/us/frmUSKeyboardMSR.h"
#include "platform/ado/Recordset.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using drovan::DrovanStep;

// Handles what happens while the screen is shown, with m_State choosing the visible frame and the
// shared exchange's drvTransStatus telling when the run is over. tmrSend_Timer starts the
// transaction once, cmdok_Click completes it and starts tmrWait, and tmrWait_Timer polls until the
// status is Completed or Aborted. DisplayResult then fills the result frame and the working
// record, and for an approved sale Save_Result adds the history entry. The status has to be set
// before DisplayResult is called, because it decides between result and error from it.
constexpr int kEnter = 13;
constexpr int kPeriodColumnWidth = 1250;

// Without a translator the text is shown as it is.
std::string Tr(const std::string& text) { return gobjTranslate ? gobjTranslate->TranslateString(text) : text; }

std::string Money(vb::Currency amount) { return vb::FormatCurrency(vb::Variant(amount)); }

std::int32_t SessionNumber(const char* path) { return vb::CLng(com::GetPath(gobjSession, path)); }

} // namespace

// Lets the form see keys before its controls do; Form_KeyDown depends on it.
void frmSADrovanPopUP::Form_Load() { KeyPreview(true); }

void frmSADrovanPopUP::Form_Resize() { StateView(); }

void frmSADrovanPopUP::Form_KeyDown(int& KeyCode, int /*Shift*/) {
    // Enter works as Tab and moves the focus to the next control.
    if (KeyCode == kEnter) forms::SendKeys("{Tab}");
}

void frmSADrovanPopUP::StateView() {
    try {
        // All frames share one place on the form, so all are hidden before the one for the state
        // is shown.
        for (forms::Frame* frame : {&fraAuthorising, &fraBudgetPeriod, &fraGratuity, &fraComplete, &fraTimeOut})
            frame->Visible(false);
        switch (m_State) {
            case Swipe:
            case Manual:
                cmdok.Enabled(false);
                cmdCancel.Enabled(false);
                Label1.Caption(Tr(m_State == Swipe ? "Swipe Card..." : "Switching to manual..."));
                fraAuthorising.Visible(true);
                break;
            case authorising:
                cmdok.Enabled(false);
                cmdCancel.Enabled(false);
                Label1.Caption(Tr("Processing please wait..."));
                fraAuthorising.Visible(true);
                break;
            case Finalising:
                fraComplete.Visible(true);
                // The two settings are read differently: gratuity shows only for exactly 1,
                // cashback for any value but 0.
                if (gConfiguration.EnableGratuity != 1) {
                    lblGratuity.Visible(false);
                    lblGratuityC.Visible(false);
                }
                if (gConfiguration.EnableCashBack == 0) {
                    lblCashBack.Visible(false);
                    lblCashBackC.Visible(false);
                }
                // OK is still disabled when the result follows an authorising state, and is then
                // removed from view.
                if (!cmdok.Enabled()) cmdok.Visible(false);
                break;
            case BudgetPeriod:
                FillBudgetPeriodGrid();
                fraBudgetPeriod.Visible(true);
                cmdok.Enabled(true);
                // A control on a form that is not yet visible cannot take the focus.
                if (Visible()) grdBudgetPeriod.SetFocus();
                // Row 1 is the first period under the header and column 2 the only visible column.
                // The move to OK that GotFocus posts runs later, so the first period is already
                // selected when the cell is validated.
                grdBudgetPeriod.Row(1);
                grdBudgetPeriod.Col(2);
                break;
            default: break;
        }
    } catch (const vb::VbError& e) {
        msgResponse(e.Description(), 0);
    }
}

void frmSADrovanPopUP::cmdok_Click() {
    try {
        // Must come before m_State is overwritten, as the chosen period counts only when the
        // period list was on show.
        if (m_State == BudgetPeriod) Shared().intBudgetPeriod = m_intBudgetPeriod;
        m_State = authorising;
        StateView();
        if (!EndProcessesing()) AbortRun();
        // Started after success and failure alike: the poll finds the final status and shows the
        // result in both cases.
        tmrWait.Enabled(true);
    } catch (const vb::VbError& e) {
        msgResponse(e.Description(), 0);
    }
}

void frmSADrovanPopUP::cmdCancel_Click() {
    clsSADrovanExch& x = Shared();
    // Only a sale still being processed is aborted at the agent; a gift-card balance or load is
    // just closed. After tmrWait_Timer has seen Completed or Aborted, the same button only unloads
    // the form, which ends the modal display.
    if (!gflagGiftCardBalance && !gflagGiftCardLoad && x.drvTransStatus == clsSADrovanExch::Processing) {
        x.Status = clsSADrovanExch::Cancel;
        x.drvTransStatus = clsSADrovanExch::Aborted;
        if (m_objDrovanExch) AbortAgentTransaction();
    }
    forms::Unload(*this);
}

void frmSADrovanPopUP::tmrSend_Timer() {
    // Stopped before the work begins, so that a further tick cannot start a second transaction
    // while this one is being started.
    tmrSend.Enabled(false);
    tmrSend.Interval(0);
    if (!StartProcessing()) {
        m_blnProcessed = false;
        if (m_objDrovanExch) ReportLostAgent(m_objDrovanExch->TransRC());
        // Called directly, because tmrWait is not started on this path and no poll would show the
        // failure.
        DisplayResult();
    }
}

void frmSADrovanPopUP::tmrWait_Timer() {
    clsSADrovanExch& x = Shared();
    switch (x.drvTransStatus) {
        case clsSADrovanExch::Completed:
            // DisplayResult tests Status, not drvTransStatus, so a completed run has to be marked
            // here first.
            x.Status = clsSADrovanExch::Sucess;
            tmrWait.Enabled(false);
            DisplayResult();
            break;
        case clsSADrovanExch::Aborted:
            tmrWait.Enabled(false);
            // Status is left as the cancelling or failing step set it, so the result appears as an
            // error.
            DisplayResult();
            break;
        default: break;
    }
}

void frmSADrovanPopUP::DisplayResult() {
    DrovanStep("---------------------- Inside DisplayResult ----------");
    clsSADrovanExch& x = Shared();
    if (gflagGiftCardBalance) {
        lblAmountC.Caption(Tr("Card Balance"));
        lblAmount.Caption(vb::CStr(vb::Variant(gdblGiftCardBalance)));
    } else if (m_curOrgAmount != vb::Currency()) {
        lblAmount.Caption(Money(m_curOrgAmount));
    }
    if (m_curOrgCash > vb::Currency()) lblCashBack.Caption(Money(m_curOrgCash));
    if (m_curOrgGratuity > vb::Currency()) lblGratuity.Caption(Money(m_curOrgGratuity));
    const bool approved = x.Status == clsSADrovanExch::Sucess;
    if (!approved) {
        lblApprovalCodeC.Caption("Error Code ");
        lblApprovalCode.Caption(std::to_string(x.ErrorCode));
        lblResultDescriptionC.Caption("Error Description ");
    } else {
        lblApprovalCode.Caption(x.ResultCode);
    }
    lblResultDescription.Caption(x.ErrorDescription);
    lblAVSCaption.Caption("Transaction Key");
    lblAVSDescription.Caption(x.strDrvTransKey);
    lblCVVDescription.Caption(x.CVVResultDescription());
    lblCVVCaption.Visible(false);
    lblCVVDescription.Visible(false);
    // Filled from the captions, so the record carries what the operator sees; this must stay after
    // the captions are set. InvoiceErrorField thereby takes the transaction key.
    OutRecord& record = WorkingOutRecord();
    record.AuthorisationCode = lblApprovalCode.Caption();
    record.cAmount(vb::CStr(vb::Variant(m_curOrgAmount)));
    record.cCash(vb::CStr(vb::Variant(m_curOrgCash)));
    record.InvoiceErrorField = lblAVSDescription.Caption();
    record.Message = lblResultDescription.Caption();
    // Tells Entry that there is a result to hand over, for refused runs as well as approved ones.
    gblnResultReady = true;
    m_State = Finalising;
    StateView();
    cmdCancel.Caption("&Close");
    // The swipe and authorising states disabled this button; without enabling it the operator
    // could not close the screen.
    cmdCancel.Enabled(true);
    // Leaves before gblnSuccess is set, so it keeps the False from the start of the run and no
    // history is written.
    if (!approved) {
        cmdok.Visible(false);
        lblAVSCaption.Visible(false);
        lblAVSDescription.Visible(false);
        return;
    }
    // A balance enquiry is not a sale and gets no account-history entry.
    if (!gflagGiftCardBalance) Save_Result();
    gblnSuccess = true;
    if (cmdCancel.Enabled() && Visible()) cmdCancel.SetFocus();
}

bool frmSADrovanPopUP::Save_Result() {
    try {
        DrovanStep("----------------------inside Save_Result");
        clsSADrovanExch& x = Shared();
        OutRecord& record = WorkingOutRecord();
        record.TerminalID = vb::CStr(com::GetPath(gobjSession, "Register.ID"));
        record.DateTime = vb::CStr(vb::Variant(vb::Now()));
        record.Scheme = m_objTrackData->CardScheme();
        record.Pan = x.strDrvPanNo;
        record.Expiry = m_objTrackData->ExpiryMonth + m_objTrackData->ExpiryDate;
        // Replaces the value DisplayResult took from the approval label, which shows the result
        // code.
        record.AuthorisationCode = vb::Trim(x.AuthorisationCode);
        record.Result = x.ResultCode;
        x.ExpiryDate = record.Expiry;
        // Pads the month to two digits: month "5" becomes "05", and with an expiry text of "526"
        // the exchange gets "05" + "26" = "0526". The record's own Expiry stays "526".
        if (x.ExpiryMonth.size() < 2) x.ExpiryMonth = "0" + x.ExpiryMonth;
        x.ExpiryDate = x.ExpiryMonth + vb::Right(x.ExpiryDate, 2);

        // The account-history entry of the sale.
        double customerNumber2 = 0;
        // The load flag is tested first, so a gift-card load is stored with 1 even if the card
        // type or voucher test would give 2; other sales get 0.
        if (gflagGiftCardLoad) {
            customerNumber2 = 1;
        } else if (forms::DefaultInstance<frmUSKeyboardMSR>().CardType() || x.intTenderType == drovan::FT_VOUCHER) {
            customerNumber2 = 2;
        }
        DrovanStep("---------------------- CustomerNo2C = " + vb::CStr(vb::Variant(customerNumber2)));
        const std::int32_t cashierId = SessionNumber("Cashier.ID");
        // A sale without a customer gives an Empty value, which converts to 0.
        const std::int32_t customerId = vb::CLng(CustomerField("ID"));
        const std::int32_t transactionNumber = SessionNumber("Transaction.TransactionNumber");
        const vb::Date now = vb::Now();
        // Add codes the card number, street and postcode itself: they go in
        // plain so that each is stored coded once.
        AccountHistories()->Add(cashierId, customerId, transactionNumber,
                                vb::CLng(vb::Variant(m_selTransactionType)), now, x.AccountNumber, record.Expiry,
                                m_curOrgAmount, m_curOrgGratuity, m_curOrgCash, x.Street, x.Zip,
                                vb::Trim(x.strDrvTransKey), x.AVSResultCode(), x.CVVResultCode(), x.ResultCode,
                                x.ReferenceNumber, x.strDrvTransKey, x.m_strWorkStation, std::string(),
                                static_cast<double>(x.intBudgetPeriod), customerNumber2, 0, 0, 0, 0, std::string());
        // Reached only when Add did not raise, so a failed entry leaves the earlier
        // gobjAccountHistory in place.
        gobjAccountHistory = vb::MakeObject<clsAccountHistory>();
        gobjAccountHistory->SaveToDB = true;
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

void frmSADrovanPopUP::FillBudgetPeriodGrid() {
    try {
        vb::Ref<ado::Recordset> rs = gobjDatabase->GetRecordset(gobjSQL->GetBudgetPeriodForLst());
        const int count = rs ? static_cast<int>(rs->RecordCount()) : 0;
        grdBudgetPeriod.Cols(3);
        grdBudgetPeriod.FixedCols(0);
        // One row more than there are periods, for the header: 4 periods give 5 rows. With none, 2
        // rows remain, because StateView selects row 1 and needs it to exist.
        grdBudgetPeriod.Rows(count > 0 ? count + 1 : 2);
        grdBudgetPeriod.FixedRows(1);
        const char* const headers[] = {"EFTType", "BGID", "BudgetPeriod"};
        // The headers are also the recordset's field names in the loop below, so they must match
        // the query's columns.
        for (int col = 0; col < 3; ++col) grdBudgetPeriod.TextMatrix(0, col, headers[col]);
        // Blanks the first row, so that with no periods the selected cell is empty and the budget
        // period becomes 0.
        for (int col = 0; col < 3; ++col) grdBudgetPeriod.TextMatrix(1, col, "");
        int row = 1;
        while (rs && !rs->EOF()) {
            for (int col = 0; col < 3; ++col)
                grdBudgetPeriod.TextMatrix(row, col, vb::CStr(rs->Field(vb::Variant(headers[col]))));
            ++row;
            rs->MoveNext();
        }
        // The first two columns hold values the operator does not need; the selection in StateView
        // relies on column 2 staying visible.
        grdBudgetPeriod.ColHidden(0, true);
        grdBudgetPeriod.ColHidden(1, true);
        grdBudgetPeriod.ColWidth(2, kPeriodColumnWidth);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

std::string frmSADrovanPopUP::TrimPanNumber() {
    std::string result;
    try {
        const std::string pan = WorkingOutRecord().Pan;
        const auto length = static_cast<std::int32_t>(pan.size());
        for (std::int32_t i = 1; i <= length; ++i) {
            // Tries ever longer tails until one is numeric. For "1234" followed by two spaces the
            // length is 6; the tail "4" plus two spaces is the first to pass, at i = 3, and Left
            // keeps 6 - 2 = 4 characters, "1234". An empty Pan skips the loop and gives "".
            if (vb::IsNumeric(vb::Variant(vb::Right(pan, i)))) return vb::Left(pan, length - (i - 1));
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    return result;
}

} // namespace vx::eft
