// frmSpainPopupEntry.cpp - the Spanish popup's entries (Automatic,
// PreRecorded), their wait and hand-over, and the start of one plug-in
// transaction with the choice of its type.
#include "eft/data/PreparedCommands.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/session/clsDCCRecord.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/OutRecord.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/shared/clsTranslate.h"
#include "eft/spain/frmSpainPopup.h"
#include "platform/ado/Command.h"
#include "platform/ado/Recordset.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/Date.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// A missing session log only drops the line, so callers trace without testing gobjLog first.
void Trace(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

// The names handed to the caller's record in this order. Result is left out because each entry
// writes it itself: Automatic a fixed "5", PreRecorded the shared record's value.
constexpr const char* kOutFields[] = {"TerminateLoop", "InvoiceErrorLine", "InvoiceErrorField", "Pan",
                                      "Expiry",        "Issue",            "Start",             "DateTime",
                                      "Merchant",      "TerminalID",       "Scheme",            "FloorLimit",
                                      "EFTSequence",   "AuthorisationCode", "Referral",         "Message"};

// Any name without a branch of its own falls through to Message, so a name added to kOutFields
// needs a branch here too, or the caller would get the message text under that name.
std::string OutField(const OutRecord& r, std::string_view name) {
    if (name == "Result") return r.Result;
    if (name == "TerminateLoop") return r.TerminateLoop;
    if (name == "InvoiceErrorLine") return r.InvoiceErrorLine;
    if (name == "InvoiceErrorField") return r.InvoiceErrorField;
    if (name == "Pan") return r.Pan;
    if (name == "Expiry") return r.Expiry;
    if (name == "Issue") return r.Issue;
    if (name == "Start") return r.Start;
    if (name == "DateTime") return r.DateTime;
    if (name == "Merchant") return r.Merchant;
    if (name == "TerminalID") return r.TerminalID;
    if (name == "Scheme") return r.Scheme;
    if (name == "FloorLimit") return r.FloorLimit;
    if (name == "EFTSequence") return r.EFTSequence;
    if (name == "AuthorisationCode") return r.AuthorisationCode;
    if (name == "Referral") return r.Referral;
    return r.Message;
}

} // namespace

// The working record is shared and outlives a tender, so without this the values of one tender
// would be handed over with the next. The four fields set to "0" hold numbers as text and must not
// be handed over empty.
void frmSpainPopup::ResetWorkingRecord() {
    OutRecord& r = WorkingOutRecord();
    for (std::string* field : {&r.AuthorisationCode, &r.DateTime, &r.EFTSequence, &r.Expiry, &r.Issue, &r.Merchant,
                               &r.Message, &r.Pan, &r.Referral, &r.Result, &r.Scheme, &r.Start, &r.TerminalID})
        field->clear();
    r.FloorLimit = "0";
    r.InvoiceErrorField = "0";
    r.InvoiceErrorLine = "0";
    r.TerminateLoop = "0";
}

// The wait looks at a flag, not at an event, so a completion that arrives before this call still
// counts. For that reason the entries clear gblnTransactionDone before they show the dialog or
// start the plug-in, and not after.
void frmSpainPopup::WaitForTransactionDone() {
    forms::ThreadQueue::Current().PumpUntil([] { return gblnTransactionDone; }, "the Spanish popup's transaction");
}

// This entry does not call Start_Processing. It picks the opening state from the recall kind and
// the amount's sign, fills the boxes, and leaves the start to the handlers that run while the
// dialog is up.
bool frmSpainPopup::Automatic(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash) {
    bool result = false;
    try {
        Trace("---------------------- Inside Automatic function in popup form ---------------");
        mblnVoidRefund = false;
        // A fresh record keeps a report reject in this tender from sending the previous tender's
        // amount, approval code and ticket, since SetPlugINAttributesReportReject reads them from
        // here.
        gobjDCCRecord = vb::MakeObject<clsDCCRecord>();
        mblnVoid = false;
        gintTimeElapsed = 0;
        prbProgress.Value(0);
        // The sign is kept in mcurAmount because GetTransactionTypeCode chooses by it;
        // SetPlugINAttributesBasic removes it only when writing the amount.
        mcurAmount = cAmount;
        mcurCashBack = cCash;
        if (gintActivePrinterType == OPOSPrinter) {
            ResetPrinter();
            if (!SetOPOSProperties()) {
                msgResponse("Error Initialising Printer", 0);
                ResetPrinter();
                return false;
            }
        }
        Caption(gobjTranslate ? gobjTranslate->TranslateString("Vx EFT") : "Vx EFT");
        m_State = Swipe;
        gblnTransactionDone = false;
        m_DidItWork = false;
        gCardReadState = NotStarted;
        mblnManualEntry = false;
        ResetWorkingRecord();
        ClearInputs();
        // Set again so that both flags are False whatever ClearInputs did. A True left in
        // gblnTransactionDone would end the wait before the operator had done anything.
        m_DidItWork = false;
        gblnTransactionDone = false;
        // This is only the default for a plain purchase; a recall of kind 1 or 3, or a negative
        // amount, replaces the state below.
        m_State = vb::CBool(vb::Variant(gstrMotsValue)) ? Manual : Swipe;

        // A reference, not a copy: the 999 assigned further down changes the shared setting, which
        // GetTransactionTypeCode and Start_Processing read later.
        std::int32_t& recall = gLocalSettings.gintRecallType;
        if (recall != 0) {
            mblnVoidRefund = true;
            if (recall == 3) m_State = Void;
            else if (recall == 1) m_State = Refund;
            // The recall ID is text and must be numeric. A conversion error goes to the catch,
            // which shows the error box and answers False before the dialog is shown.
            gcmdGetDCCRecord->Parameters()->Item(vb::Variant("TransactionNo"))
                ->SetValue(vb::Variant(vb::CLng(vb::Variant(gLocalSettings.gstrRecallID))));
            vb::Ref<ado::Recordset> rows = gcmdGetDCCRecord->Execute();
            // With no record set or no row the original-operation boxes stay as ClearInputs left
            // them, and the dialog still opens.
            if (rows) {
                if (!rows->EOF()) {
                    rows->MoveFirst();
                    Trace("----------------------Assigning database values to various text boxes ---------------");
                    auto field = [&rows](const char* name) { return vb::CStr(rows->Field(vb::Variant(name))); };
                    txtOriginalTicketNo.Text(field("EPSReferenceNumber"));
                    txtOriginalApprovalCode.Text(field("ApprovalCode"));
                    // The box holds the amount with its separator because OriginalAttributes reads
                    // it back with CCur before reducing it to digits for the plug-in.
                    txtOriginalAmount.Text(GetAmountWithSeparator(field("Amount")));
                    txtOriginalConversionRate.Text(GetConversionRateN(field("ConvRate")));
                    txtOriginalPOSID.Text(field("PosID"));
                    txtOriginalStoreID.Text(field("StoreID"));
                    // The text has eight digits and no separators: positions 1-2 are the day, 3-4
                    // the month and 5-8 the year, with Mid counting from 1. The plug-in gets this
                    // text unchanged through the text box; the picker needs a real date.
                    const std::string date = field("TxnDate");
                    txtOriginalTransactionDate.Text(date);
                    // Day first, whatever the locale: DD/MM/YYYY.
                    dtpOriginalTransactionDate.Value(
                        vb::MakeDate(vb::CInt(vb::Variant(vb::Mid(date, 5, 4))), vb::CInt(vb::Variant(vb::Mid(date, 3, 2))),
                                     vb::CInt(vb::Variant(vb::Left(date, 2))))
                            .Serial());
                    // The row keeps both card fields encoded. SetPlugINAttributesRefund sends the
                    // boxes by gCardReadState: as CardNumber and CardExpiration while it is
                    // NotStarted, as set above, or as MagStrip1 and MagStrip2 once it is DataRead.
                    txtRField1.Text(gobjEncrypt->DeCode(field("Field1")));
                    txtRField2.Text(gobjEncrypt->DeCode(field("Field2")));
                    // An empty code and "0" both mean no customer currency, so the box is left
                    // empty instead of showing a zero.
                    const std::string code = field("CustCurrNumericCode");
                    txtOriginalCustCurrNumericCode.Text(code.empty() || code == "0" ? std::string() : code);
                    Trace("*****-----------------FinishedAssigning database values to various text boxes ---------*****");
                }
                rows->Close();
            }
        } else if (mcurAmount < vb::Currency()) {
            mblnVoidRefund = true;
            m_State = Refund;
            txtOriginalConversionRate.Enabled(false);
            txtOriginalCustCurrNumericCode.Enabled(false);
            // Marks a refund that has no recalled row. For example, -12.50 with recall 0 opens in
            // Refund, and 999 then yields TRANS_TYPE_REFUND and the refund attributes, as recall 1
            // would.
            recall = 999;
        }

        // The layout follows m_State, so it runs once the state is final and before Show, which
        // blocks while the dialog is modal.
        Form_Resize();
        if (gCardAuth.PopupModal) Show(forms::vbModal);
        if (gCardAuth.Synchronous) {
            WaitForTransactionDone();
            Trace("---------------------- Inside loop where values are assigned to the outrecord ---------------");
            // The parameter OutRecord hides the type of the same name; the class keyword reaches
            // the type.
            const class OutRecord& w = WorkingOutRecord();
            // The "5" is the same for approval and refusal; the caller tells them apart by the
            // returned m_DidItWork.
            com::Let(OutRecord, "Result", vb::Variant(std::string("5")));
            for (const char* name : kOutFields) {
                const std::string value = OutField(w, name);
                // An empty Pan leaves the caller's own Pan in place, while the other fields are
                // overwritten even when empty.
                if (std::string_view(name) == "Pan" && value.empty()) continue;
                com::Let(OutRecord, name, vb::Variant(value));
            }
            Trace("*****---------------- Finished assigning values to the outrecord ----------*****");
            result = m_DidItWork;
        }
        if (gintActivePrinterType == OPOSPrinter) ResetPrinter();
        Trace("*****----------------- Automatic function in popup form over ----------*****");
        return result;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

bool frmSpainPopup::PreRecorded(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash) {
    try {
        mblnVoidRefund = false;
        gobjDCCRecord = vb::MakeObject<clsDCCRecord>();
        mstrTransactionType = "TRANS_TYPE_VOID";
        // With recall 0 this flag makes GetTransactionTypeCode answer a void when Start_Processing
        // works the type out again: -20 gives TRANS_TYPE_VOID and 20 gives TRANS_TYPE_VOID_REFUND.
        mblnVoid = true;
        if (gintActivePrinterType == OPOSPrinter && !SetOPOSProperties()) {
            msgResponse("Error Initialising Printer", 0);
            ResetPrinter();
            return false;
        }
        if (gobjTranslate) gobjTranslate->Translate(*this);
        m_State = Swipe;
        gblnTransactionDone = false;
        ResetWorkingRecord();
        ClearInputs();
        m_DidItWork = false;
        gblnTransactionDone = false;
        mcurAmount = cAmount;
        mcurCashBack = cCash;
        // The caller's record is input first and output later, so it must be read before the
        // hand-over below overwrites it.
        auto in = [&OutRecord](const char* name) { return vb::CStr(com::Get(OutRecord, name)); };
        txtOriginalAmount.Text(GetAmountWithSeparator(GetAmountWithoutSeparator(cAmount)));
        // Some names carry other data: EFTSequence holds the original ticket number, TerminalID
        // the POS ID and Issue the store ID.
        txtOriginalApprovalCode.Text(in("AuthorisationCode"));
        txtOriginalTicketNo.Text(in("EFTSequence"));
        txtOriginalPOSID.Text(in("TerminalID"));
        txtOriginalStoreID.Text(in("Issue"));
        txtOriginalTransactionDate.Text(in("DateTime"));
        m_State = authorising;
        txtExpiry.Text(in("Expiry"));
        Form_Resize();
        // Started before Show, since a modal Show would hold up the start until the dialog closed.
        // The answer is not needed: a refusal has already put the popup in Finalising, where the
        // operator closes it.
        Start_Processing(false);
        if (gCardAuth.PopupModal) Show(forms::vbModal);
        bool result = false;
        if (gCardAuth.Synchronous) {
            WaitForTransactionDone();
            const class OutRecord& w = WorkingOutRecord();
            com::Let(OutRecord, "Result", vb::Variant(w.Result));
            for (const char* name : kOutFields) com::Let(OutRecord, name, vb::Variant(OutField(w, name)));
            result = m_DidItWork;
        }
        if (gintActivePrinterType == OPOSPrinter) ResetPrinter();
        return result;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

// The recall kind decides first, then mblnVoid, then the sign. With recall 0 and no void, 15 is a
// purchase and -15 a refund.
std::string frmSpainPopup::GetTransactionTypeCode(bool blnReportReject) {
    try {
        if (blnReportReject) return "TRANS_TYPE_REPORT_REJECT";
        const bool negative = mcurAmount < vb::Currency();
        switch (gLocalSettings.gintRecallType) {
            case 1:
            case 999: return "TRANS_TYPE_REFUND";
            case 3:
                // A side effect: after this, mblnVoid marks the tender as a void beyond the type
                // returned here.
                mblnVoid = true;
                return negative ? "TRANS_TYPE_VOID" : "TRANS_TYPE_VOID_REFUND";
            case 0:
                if (mblnVoid) return negative ? "TRANS_TYPE_VOID" : "TRANS_TYPE_VOID_REFUND";
                return negative ? "TRANS_TYPE_REFUND" : "TRANS_TYPE_PURCHASE";
            default: return "";
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return "";
    }
}

// Pass `begun` as True only after BeginTransaction was accepted, so EndTransaction is not called
// without an open operation.
void frmSpainPopup::EndRefusedStart(bool begun) {
    // No completion follows a refused start: end the operation the plug-in
    // began and let the operator close the popup with "&Close".
    if (begun) com::Call(Plugin(), "EndTransaction");
    m_DidItWork = false;
    m_State = Finalising;
    Form_Resize();
}

bool frmSpainPopup::Start_Processing(bool blnReportReject) {
    try {
        Trace("-------------------------------Inside Start_Processing function------------------------");
        // Must come before the attributes, because SetPlugINAttributesBasic writes
        // mstrTransactionType and the choice of setter below depends on it.
        mstrTransactionType = GetTransactionTypeCode(blnReportReject);
        const vb::ObjectRef& plugin = Plugin();
        com::Let(plugin, "PosID", vb::Variant(mudtPlugInSettings.POS_ID));
        Trace(".POSID " + PluginText("PosID"));
        if (PluginResult() == "RQST_FAILURE") {
            msgResponse("You are using an Invalid POS ID", 0);
            EndRefusedStart(false);
            return false;
        }
        com::Call(plugin, "BeginTransaction");
        Trace(".BeginTransaction ");
        if (PluginResult() == "RQST_FAILURE") {
            msgResponse("The Plug-in is not prepared to treat a new Credit transaction.", 0);
            EndRefusedStart(false);
            return false;
        }
        SetPlugINAttributesBasic();
        const std::int32_t recall = gLocalSettings.gintRecallType;
        // The type is tested before the recall kind, so a report reject gets its own attributes
        // even while the recall setting still holds 1, 3 or 999.
        if (mstrTransactionType == "TRANS_TYPE_PURCHASE") SetPlugINAttributesPurchase();
        else if (mstrTransactionType == "TRANS_TYPE_REPORT_REJECT") SetPlugINAttributesReportReject();
        else if (recall == 1 || recall == 999) SetPlugINAttributesRefund();
        else if (recall == 3 || mblnVoid) SetPlugINAttributesVoid();

        if (mstrTransactionType == "TRANS_TYPE_PURCHASE") {
            // A zero cash-back is written as well, so a purchase always states the amount
            // explicitly; only a nonzero one is traced.
            const bool some = mcurCashBack != vb::Currency();
            if (some) {
                std::string cash = GetAmountWithoutSeparator(mcurCashBack);
                // Currency keeps four decimals, so a nonzero amount below one cent can still come
                // out as all zeros; it is sent as a single 0.
                if (cash == "000") cash = "0";
                com::Let(plugin, "AmountCashBack", vb::Variant(cash));
            } else {
                com::Let(plugin, "AmountCashBack", vb::Variant(std::int32_t{0}));
            }
            if (PluginResult() == "RQST_FAILURE") {
                msgResponse("Invalid CashBackAmount", 0);
                EndRefusedStart(true);
                return false;
            }
            // Read back only after the verdict was tested, because reading a property changes the
            // ResultCode.
            if (some) Trace(".AmountCashBack" + PluginText("AmountCashBack"));
        }
        // This only sets the transaction going. The outcome arrives through
        // Plugin1_TransactionComplete, so True says nothing about approval.
        com::Call(plugin, "PerformTransaction");
        Trace(std::string(20, ' ') + "In Start_Processing" + std::string(24, ' '));
        Trace(".PerformTransaction");
        Trace("******---------------------Start_Processing function is over--------------------------********");
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        Trace("######-------------------Error Occurred in Start processing function-----------------------########");
        return false;
    }
}

} // namespace vx::eft
