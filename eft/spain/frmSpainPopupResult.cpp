// frmSpainPopupResult.cpp - the end of a plug-in transaction on the Spanish
// popup (the property dump, the result labels, the approval, the sale's
// record, the receipts, the save and EndTransaction), the swipe countdown of
// tmrWait and the printing of the plug-in's receipt texts.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "eft/session/CardAuth.h"
#include "eft/session/PopupShared.h"
#include "eft/session/clsDCCRecord.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/ApprovalRule.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/shared/clsTranslate.h"
#include "eft/spain/SpainKeptApprovals.h"
#include "eft/spain/frmSpainPopup.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Date.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// The text the plug-in gives for a property that has no value. It is compared exactly, so it must
// not be translated or reworded.
constexpr const char* kNoValue = "NO DISPONIBLE";
constexpr const char* kReportReject = "TRANS_TYPE_REPORT_REJECT";

void Trace(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

std::string Tr(const std::string& text) { return gobjTranslate ? gobjTranslate->TranslateString(text) : text; }

// The translation of a text that ends in blanks, the blanks kept: the table
// gives its texts without trailing blanks, and the countdown's label is
// joined without blanks of its own.
std::string TrKeepingBlanks(const std::string& text) {
    // "Time Left: " is looked up as "Time Left:" and its one trailing blank is added to the
    // result.
    const std::string core = vb::RTrim(text);
    return Tr(core) + text.substr(core.size());
}

// An empty text counts as available; the marker alone does not.
bool Available(const std::string& value) { return value != kNoValue; }

// The till's date as DDMMYYYY.
std::string Today() {
    const vb::DateParts d = vb::SplitDate(vb::Today());
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%04d", d.day, d.month, d.year);
    return text;
}

// The customer's amount (digits, two decimals, no separator) with its symbol.
std::string CustomerAmount(const std::string& symbol, const std::string& amount) {
    // With the symbol "$", "12345" gives "$123,45" and "45" gives "$0,45". The decimal comma is
    // fixed and does not follow the system's settings.
    const std::int32_t n = vb::Len(amount);
    if (n > 2) return symbol + vb::Left(amount, n - 2) + "," + vb::Right(amount, 2);
    return symbol + "0," + amount;
}

// The properties of the dump, in order; the card's are named only.
constexpr const char* kDumpProperties[] = {
    "AmountCashBack", "AmountCustomer", "AmountPaid", "AmountTip", "AmountTransaction", "ApprovalCode",
    "ApprovalType", "AutoCommit", "BIDPos", "BIDSession", "BIDStore", "BIDTransaction", "CardExpiration",
    "CardNumber", "CompletionCode", "CompletionDescription", "ConversionRate", "Currency",
    "CustomerCurrencyAlfaCode", "CustomerCurrencyDesc", "CustomerCurrencyNumeCode", "CustomerCurrencySymbol",
    "Date", "EnterpriseCode", "EPSReferenceNumber", "HostProcessor", "LocalFloor", "MagStrip1", "MagStrip2",
    "OperatorID", "OriginalAmount", "OriginalDate", "OriginalEPSReferenceNumber", "OriginalPosID",
    "OriginalStoreID", "PINBlock", "PosID", "ReadingType", "ResultCode", "State", "StoreID", "TenderType",
    "TenderVariety", "Ticket", "TicketNumber", "TransactionType"};

// Decides which values LogPluginProperties leaves out of the log. A property holding card data
// that is added to the dump must be added here as well, or its value is written.
bool IsCardProperty(std::string_view name) {
    return name == "CardNumber" || name == "CardExpiration" || name == "MagStrip1" || name == "MagStrip2" ||
           name == "PINBlock";
}

// An amount property (cents, digits only) as money; none when it is not one.
std::optional<vb::Currency> Cents(const std::string& text) {
    long long cents = 0;
    // A sign is refused before the conversion, so an amount is digits only. No value is returned
    // for empty or unreadable text, which keeps it apart from a real amount of zero.
    if (text.empty() || text[0] == '+' || text[0] == '-' || !ReadWholeNumber(text, cents)) return std::nullopt;
    // Currency counts in ten-thousandths, so a cent is 100 raw units: "1234" becomes 123400 raw,
    // which is 12.34.
    return vb::Currency::FromRaw(cents * 100);
}

// Drops the sign, so that a negative tender compares with the plug-in's unsigned amount.
vb::Currency Magnitude(vb::Currency amount) { return amount < vb::Currency() ? -amount : amount; }

// The plug-in's refusal of a void whose original is voided already.
constexpr const char* kVoidedAlready = "534";

// What the cashier's box says when the host's approval was refused here and
// could not be voided at once.
constexpr const char* kRefusedKeptForVoid =
    "The approval could not be voided now; it will be voided at the next start. No card payment is taken.";

} // namespace

// The plug-in's answer to this transaction as the approval rule reads it.
// The host approves with "000" or "020" (ApprovalType "ON_LINE"); the plug-in
// itself with "500" (an approval or a registration made locally, "OFF_LINE"),
// so a host's refusal numbered 500 is no approval. The amount paid (with a
// tip the host added) must be the tender's with its cash-back; a purchase or
// refund must carry its approval code (slip and void) and its operation
// number (the void names it); the report of a refused conversion stands on
// the original sale's.
ApprovalAnswer frmSpainPopup::PluginAnswer(const std::string& type) const {
    // Turns the no-value marker into an empty text. Otherwise a missing approval code would look
    // like a code that is present.
    auto value = [this](const char* name) {
        const std::string v = PluginText(name);
        return Available(v) ? v : std::string();
    };
    ApprovalAnswer a;
    a.peer = "card host";
    a.result = PluginText("CompletionCode");
    a.text = PluginText("CompletionDescription");
    a.form = ResultForm::Text;
    // Any other ApprovalType, a missing one included, is judged by the host's codes.
    if (PluginText("ApprovalType") == "OFF_LINE") {
        a.approving = {"500"};
    } else {
        a.approving = {"000", "020"};
    }
    // Returns before the amounts are filled in, so for this report only the completion code and
    // the original's two numbers are put up for judgement.
    if (type == kReportReject) {
        a.needed = {{"approval code", value("OriginalApprovalCode")},
                    {"operation number", value("OriginalEPSReferenceNumber")}};
        return a;
    }
    // A tender of 50.00 with a cash-back of 20.00 asks for 70.00.
    a.askedAmount = Magnitude(mcurAmount) + Magnitude(mcurCashBack);
    a.amountCarried = true;
    const std::string paid = value("AmountPaid");
    const std::string tip = value("AmountTip");
    a.approvedAmountText = paid;
    const std::optional<vb::Currency> paidAmount = Cents(paid);
    // A missing tip counts as zero, while one that is present but unreadable has no value.
    std::optional<vb::Currency> tipAmount = tip.empty() ? std::optional<vb::Currency>(vb::Currency()) : Cents(tip);
    if (tipAmount && *tipAmount != vb::Currency()) a.approvedAmountText += " and the tip " + tip;
    // Set only when both parts could be read. Paid "5000" with tip "250" gives 52.50, described in
    // the text as "5000 and the tip 250".
    if (paidAmount && tipAmount) a.approvedAmount = *paidAmount + *tipAmount;
    // Voids are not asked for an approval code or operation number, so they are judged without
    // them.
    if (type == "TRANS_TYPE_PURCHASE" || type == "TRANS_TYPE_REFUND") {
        a.needed = {{"approval code", value("ApprovalCode")}, {"operation number", value("EPSReferenceNumber")}};
    }
    return a;
}

void frmSpainPopup::LogPluginProperties() {
    Trace("-----------------------Properties of Plugin.ocx after the TransactionComplete "
          "Event----------------------------");
    for (const char* name : kDumpProperties) {
        const vb::Variant value = com::Get(Plugin(), name);
        std::string line = std::string(name) + " " + " =  ";
        // The flag is written as the fixed words True or False, whatever form the plug-in returns
        // it in. For a card property the line ends after the equals sign.
        if (std::string_view(name) == "AutoCommit") line += vb::CBool(value) ? "True" : "False";
        else if (!IsCardProperty(name)) line += vb::CStr(value);
        Trace(line);
    }
    Trace("******-------------------Properties of Plugin.ocx after the TransactionComplete Event  "
          "Over--------------******");
}

// Works in three stages: it shows and judges the plug-in's answer and fills the sale's record, it
// saves the transaction values, and it then either cancels or ends the transaction in the plug-in.
// The verdict reached in the first stage decides the last.
void frmSpainPopup::Plugin1_TransactionComplete() {
    ApprovalAnswer answer;
    ApprovalVerdict verdict;
    // Stays false when the request itself failed, so that case goes to EndTransaction and no
    // refused approval is reported.
    bool refused = false;
    try {
        // Logged before anything acts on the answer, so the values are on record even if a later
        // step raises an error.
        LogPluginProperties();
        Trace("--------------------------Inside the TransactionComplete Event--------------------------");
        Trace(" Will Enter - Select Case .ResultCode");
        const std::string resultCode = PluginResult();
        // Success here means only that the request was carried out. Whether the payment was
        // approved is judged below from the completion code, the amount and the needed numbers.
        if (resultCode == "RQST_SUCCESS") {
            Trace("Inside - Case RQST_SUCCESS");
            auto show = [this](forms::Label& label, const char* property) {
                const std::string v = PluginText(property);
                // A property without a value leaves the label's present caption untouched.
                if (Available(v)) label.Caption(v);
            };
            auto showAmount = [this](forms::Label& label, const char* property) {
                const std::string v = PluginText(property);
                if (Available(v)) label.Caption(GetAmountWithSeparator(v));
            };
            show(lblTenderType, "TenderType");
            show(lblTenderVariety, "TenderVariety");
            const std::string type = PluginText("TransactionType");
            const bool reportReject = type == kReportReject;
            if (reportReject) {
                Trace("Condition If .TransactionType = TRANS_TYPE_REPORT_REJECT Then is True");
                Trace("Calling function - GetAmountWithSeparator(.OriginalAmount)");
                // The report concerns the earlier sale, so the amount shown is the original's and
                // not this request's AmountPaid.
                showAmount(lblAmount, "OriginalAmount");
            } else {
                Trace("Calling function - GetAmountWithSeparator(.AmountPaid)");
                showAmount(lblAmount, "AmountPaid");
            }
            showAmount(lblCashBack, "AmountCashBack");
            Trace("Calling function - GetAmountWithSeparator(.AmountTip)");
            showAmount(lblGratuity, "AmountTip");
            show(lblApprovalType, "ApprovalType");
            show(lblBIDStore, "BIDStore");
            show(lblBIDPOS, "BIDPos");
            show(lblBIDSession, "BIDSession");
            show(lblBIDTransaction, "BIDTransaction");

            Trace(" Will Enter - Select Case .CompletionCode");
            const std::string code = PluginText("CompletionCode");
            answer = PluginAnswer(type);
            verdict = JudgeApproval(answer);
            // Kept beyond this block, because the void or the report of a refusal comes only after
            // the values are saved.
            refused = !verdict.accepted;
            if (verdict.accepted) {
                Trace(" Inside Case - Select Case .CompletionCode");
                Trace(" CompletionCode = " + code);
                show(lblApprovalCode, reportReject ? "OriginalApprovalCode" : "ApprovalCode");
                // The record is created on first need and otherwise reused, so a field not
                // assigned below keeps what it held. The conversion report relies on this: it sets
                // neither Field1 nor Field2.
                if (!gobjDCCRecord) gobjDCCRecord = vb::MakeObject<clsDCCRecord>();
                clsDCCRecord& dcc = *gobjDCCRecord;
                auto customerCode = [this] {
                    const std::string v = PluginText("CustomerCurrencyNumeCode");
                    return Available(v) ? v : std::string("0");
                };
                if (reportReject) {
                    m_DidItWork = true;
                    m_State = Finalising;
                    mstrTicket = PluginText("Ticket");
                    mstrVoucher = PluginText("Voucher");
                    PrintTickets();
                    dcc.Amount = PluginText("OriginalAmount");
                    dcc.ApprovalCode = PluginText("OriginalApprovalCode");
                    dcc.TxnDate = PluginText("OriginalDate");
                    dcc.EPSReferenceNumber = PluginText("OriginalEPSReferenceNumber");
                    dcc.POS_ID = PluginText("OriginalPosID");
                    dcc.Store_ID = PluginText("OriginalStoreID");
                    dcc.CustCurrNumericCode = customerCode();
                    dcc.ConversionRate = "0";
                } else {
                    // For a typed card the record takes the number and expiry; for any other
                    // reading type it takes the two raw tracks.
                    const bool manual = PluginText("ReadingType") == "READ_TYPE_MANUAL";
                    const std::string field1 = manual ? txtPAN.Text() : txtRawTrack1.Text();
                    const std::string field2 = manual ? txtExpiry.Text() : txtRawTrack2.Text();
                    const std::string numeCode = PluginText("CustomerCurrencyNumeCode");
                    // Decides whether the transaction ends now or waits in the Dcc state. A
                    // purchase without a customer currency code is ordinary; one with a code is
                    // not. The two void types here are ordinary whatever the code, and so is a
                    // refund that already carries a conversion rate.
                    const bool ordinary = !Available(numeCode) || type == "TRANS_TYPE_VOID" ||
                                          type == "TRANS_TYPE_VOID_REFUND" ||
                                          (type == "TRANS_TYPE_REFUND" && Available(PluginText("ConversionRate")));
                    // Must run before KeepSpainApproval, which is handed this record and needs its
                    // amount, approval code and operation number.
                    auto common = [&] {
                        dcc.Field1 = field1;
                        dcc.Field2 = field2;
                        dcc.Amount = PluginText("AmountPaid");
                        dcc.ApprovalCode = PluginText("ApprovalCode");
                        dcc.TxnDate = Today();
                        dcc.EPSReferenceNumber = PluginText("EPSReferenceNumber");
                        dcc.POS_ID = PluginText("PosID");
                        dcc.Store_ID = PluginText("StoreID");
                    };
                    // A purchase or refund approved here is kept until the
                    // host posts its sale; a void has nothing to undo.
                    const bool keep = type == "TRANS_TYPE_PURCHASE" || type == "TRANS_TYPE_REFUND";
                    // For a typed card field2 is the expiry and not a track, so an empty text
                    // stands in its place.
                    const std::vector<std::string> cards = {field1, manual ? std::string() : txtRawTrack2.Text(),
                                                            txtRField1.Text()};
                    if (ordinary) {
                        m_DidItWork = true;
                        m_State = Finalising;
                        mstrTicket = PluginText("Ticket");
                        mstrVoucher = PluginText("Voucher");
                        common();
                        // Kept before printing and before the remaining fields are read, so an
                        // error in those steps finds the approval already kept.
                        if (keep) KeepSpainApproval(dcc, mcurAmount, cards);
                        // PrintTickets shows its own errors and returns false, so a printer
                        // failure does not stop the record from being completed.
                        PrintTickets();
                        dcc.CustCurrNumericCode = customerCode();
                        const std::string rate = PluginText("ConversionRate");
                        dcc.ConversionRate = Available(rate) ? GetConversionRate(rate) : std::string("0");
                    } else {
                        // Nothing is printed in this branch. The texts wait in mstrTicket and
                        // mstrVoucher until OK is pressed in the Dcc state, where cmdok_Click
                        // prints them and moves to postdcc.
                        m_State = Dcc;
                        m_DidItWork = true;
                        Trace("m_DidItWork = True");
                        mstrTicket = PluginText("Ticket");
                        mstrVoucher = PluginText("Voucher");
                        common();
                        if (keep) KeepSpainApproval(dcc, mcurAmount, cards);
                        dcc.CustCurrNumericCode = PluginText("CustomerCurrencyNumeCode");
                        Trace("Before displaying lblConversionRate.Caption");
                        const std::string rate = PluginText("ConversionRate");
                        if (Available(rate)) {
                            Trace("Calling Function GetConversionRate(.ConversionRate)");
                            lblConversionRate.Caption(GetConversionRate(rate));
                        } else {
                            lblConversionRate.Caption("0");
                        }
                        // The record takes the rate from the label, so the rate saved is the one
                        // the operator saw, "0" when there was none.
                        dcc.ConversionRate = lblConversionRate.Caption();
                        Trace("Before displaying lblCustCurrAmount.Caption");
                        const std::string amount = PluginText("AmountCustomer");
                        const std::string symbol = PluginText("CustomerCurrencySymbol");
                        // The amount is shown only together with its symbol; if either is missing
                        // the caption stays as it was.
                        if (Available(amount) && Available(symbol)) {
                            lblCustCurrAmount.Caption(CustomerAmount(symbol, amount));
                        }
                        Trace("lblCustCurrAmount.Caption displayed successfully");
                        Trace("Before displaying lblCustCurrAlphaNumCode.Caption");
                        const std::string alpha = PluginText("CustomerCurrencyAlfaCode");
                        if (Available(alpha)) lblCustCurrAlphaNumCode.Caption(alpha);
                        Trace("lblCustCurrAlphaNumCode.Caption displayed successfully");
                    }
                }
            } else {
                // The state is left at authorising here and becomes Finalising at the end, so a
                // refusal too is closed with OK.
                m_DidItWork = false;
            }
            Trace(" Finished - Select Case .CompletionCode");
            // Shown for approvals and refusals alike, with the plug-in's own code and text.
            lblCompletionCodeDesc.Caption(PluginText("CompletionCode") + "  " + PluginText("CompletionDescription"));
        } else if (resultCode == "RQST_FAILURE") {
            Trace(" Case RQST_FAILURE");
            lblCompletionCodeDesc.Caption(
                "ERROR Detected. Some Information Provided might be invalid.  Please Click Close, revalidate and "
                "ReTender.");
            msgResponse("The Credit Card Transaction Could Not Be Completed Successfully.\r\nPlease check Credit Card "
                        "Information Provided",
                        0);
        }
        Trace("Before Saving Record");
        // Runs for every outcome, and before the transaction is cancelled or ended in the plug-in.
        // A failed save is reported but does not stop that last step, which must not be left out.
        if (!SaveTransactionValues()) msgResponse("Error saving transaction values for ZIVA/ZOV", 0);
        // Read before the plug-in is called again, since both branches below still depend on it.
        const std::string type = PluginText("TransactionType");
        // Applies when the card host said yes but the answer was not accepted, for example a "000"
        // whose amount differs from the one asked. When the host itself said no there is nothing
        // to void, and the other branch ends the transaction.
        if (refused && verdict.peerApproved && (type == "TRANS_TYPE_PURCHASE" || type == "TRANS_TYPE_REFUND")) {
            // The host's approval that is not taken is voided at once, by the
            // plug-in's own void of an abandoned operation; one it cannot
            // void now is kept for the void at the next start. (A refused
            // conversion's report leaves the sale's own approval kept.)
            clsDCCRecord original;
            // The details are copied before CancelTransaction, because they are needed afterwards
            // if the cancel fails. A separate record is used, so gobjDCCRecord is not changed by
            // an approval that was not taken.
            original.EPSReferenceNumber = PluginText("EPSReferenceNumber");
            original.Store_ID = PluginText("StoreID");
            original.POS_ID = PluginText("PosID");
            original.TxnDate = Today();
            original.ApprovalCode = PluginText("ApprovalCode");
            // Without this the marker text itself would be kept as the approval code.
            if (!Available(original.ApprovalCode)) original.ApprovalCode.clear();
            Trace("Refused approval: cancelling the transaction with its void");
            com::Call(Plugin(), "CancelTransaction");
            // PluginResult now speaks of the cancel and no longer of the payment, whose own result
            // was taken into resultCode earlier.
            if (PluginResult() == "RQST_SUCCESS") {
                ReportRefusedApproval(answer, verdict, kRefusedReversed);
            } else {
                // Without this entry the host's approval would stand with nothing left here to
                // void it by.
                KeepSpainApproval(original, mcurAmount, {txtPAN.Text(), txtRawTrack2.Text(), txtRField1.Text()});
                ReportRefusedApproval(answer, verdict, kRefusedKeptForVoid);
            }
        } else {
            // Approved transactions, host refusals, failed requests and voids all end here.
            com::Call(Plugin(), "EndTransaction");
            // A void whose original the plug-in has voided already (its own
            // void of an operation left in flight) has nothing left to tell.
            const bool voidedAlready = answer.result == kVoidedAlready &&
                                       (type == "TRANS_TYPE_VOID" || type == "TRANS_TYPE_VOID_PURCHASE" ||
                                        type == "TRANS_TYPE_VOID_REFUND");
            // Only logged: the original is void as wanted, so the cashier gets no refusal message.
            // m_DidItWork remains false all the same.
            if (refused && voidedAlready) {
                Trace(" ***** The original of this void is voided already (" + answer.result + " " + answer.text + ")");
            } else if (refused) {
                ReportRefusedApproval(answer, verdict, kRefusedNotCharged);
            }
            // This reads the result of EndTransaction, not that of the payment.
            if (PluginResult() == "RQST_FAILURE") {
                msgResponse("Unable to End the Transaction Successfully", 0);
                return;
            }
        }
        Trace("*****-------------------TransactionComplete Event is over--------------------*****");
        // Reached still in authorising after a refusal or a failed request. Finalising lets the
        // next OK close the popup, while an offered conversion keeps its Dcc state.
        if (m_State == authorising) m_State = Finalising;
        Form_Resize();
    } catch (const vb::VbError& e) {
        if (gobjLog) Trace("######-------------------Error occurred in TransactionComplete Event--------------------######");
        msgError(e, "", 0);
    }
}

void frmSpainPopup::tmrWait_Timer() {
    try {
        // The count stops at the largest 16-bit value, the most that timeOut can hold too, so a
        // popup left open does not run past it.
        if (gintTimeElapsed < 32767) ++gintTimeElapsed;
        const std::int16_t timeOut = gCardAuth.TimeOut;
        prbProgress.Min(0);
        prbProgress.Max(100);
        Trace("Inside progresbar. Value = " + vb::CStr(vb::Variant(prbProgress.Value())));
        // Without a time-out there is nothing to count down: the operator
        // ends the wait with Cancel or Manual.
        if (timeOut <= 0) return;
        // The cast avoids integer division, which would give 0 until the time is up. With a
        // time-out of 60, 15 ticks give 25 percent and 1 tick gives 1.
        double percent = std::floor(static_cast<double>(gintTimeElapsed) / timeOut * 100);
        // The time-out acts above 100, not at it. With timeOut 60 the 61st tick gives 101 and
        // acts; with 200 the 201st still rounds down to 100 and the 202nd acts.
        if (percent > 100) {
            percent = 100;
            // Once track 2 holds data the time-out no longer intervenes, and the bar just stays
            // full.
            if (vb::Trim(txtRawTrack2.Text()).empty()) {
                m_State = Swipe;
                // Uses the Swipe case of OK, which switches to manual entry if that is allowed and
                // otherwise returns without any change.
                cmdok_Click();
                return;
            }
        }
        prbProgress.Value(percent);
        // With a time-out of 90 and 15 ticks gone, 75 remain: 1 minute and 15 seconds, shown as
        // 1:15.
        const int remaining = timeOut - gintTimeElapsed;
        const int minutes = static_cast<int>(std::floor(remaining / 60.0));
        const int seconds = remaining - minutes * 60;
        lblTimeLeft.Caption(TrKeepingBlanks("Time Left: ") + std::to_string(minutes) + ":" + std::to_string(seconds) +
                            Tr("Minute(s)"));
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// --- Receipts ------------------------------------------------------------------------

bool frmSpainPopup::PrintTickets() {
    // Tells msgError how far printing got: 1 is the printer check, 2 and 3 are the texts, 4 is the
    // storing for a reprint. An empty text does not advance it, so a voucher without a ticket
    // prints under step 2.
    std::int32_t step = 1;
    try {
        // With printing switched off or no printer set, the texts are neither printed nor emptied.
        if (!vb::CBool(vb::Variant(gstrPCRValue)) || gCardAuth.PrinterType == NoPrinter) return false;
        step = 2;
        for (const std::string* text : {&mstrTicket, &mstrVoucher}) {
            if (text->empty()) continue;
            if (gCardAuth.PrinterType == DefaultPrinter || gCardAuth.PrinterType == NamedPrinter) {
                WindowsPrinter().Print(" " + *text);
            } else if (gCardAuth.PrinterType == OPOSPrinter) {
                const std::int32_t answer = OPOSPOSPrinter1.PrintNormal(2, *text);
                // The driver reports a refusal as a return code. Raising it as an error leads to
                // the handler below, so the receipt does not pass as printed.
                if (answer != 0) vb::Raise(5, "OPOSPOSPrinter1", "The receipt printer refused the text (" +
                                                                     std::to_string(answer) + ")");
                // Called inside the loop, so ticket and voucher each get their own feed and cut.
                FinishReceipt();
            }
            ++step;
        }
        step = 4;
        // Reached only when no text failed. After an error both waiting texts stay in place, and
        // the reprint button still has the receipts printed before them.
        mstrLastTicket = mstrTicket;
        mstrLastVoucher = mstrVoucher;
        // Emptied so that a later call does not print the same receipts again.
        mstrTicket.clear();
        mstrVoucher.clear();
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", step);
        return false;
    }
}

void frmSpainPopup::FinishReceipt() {
    // These blank lines come from the settings; the feed up to the cutter follows separately
    // below.
    for (int i = 0; i < gCardAuth.PrinterAdvanceLines; ++i) PrintLine(" ");
    // Stays 0 when the printer cannot tell its distance to the cutter, and the feed loop is then
    // skipped.
    std::int32_t lines = 0;
    try {
        lines = OPOSPOSPrinter1.RecLinesToPaperCut();
    } catch (const vb::VbError&) {
        // A feed that cannot be read is skipped, as every step here.
    }
    // Each feed has its own handler, so one refused line does not prevent the rest.
    for (std::int32_t i = 0; i < lines; ++i) {
        try {
            OPOSPOSPrinter1.PrintNormal(2, "\r\n");
        } catch (const vb::VbError&) {
        }
    }
    try {
        // The cut is tried only on a printer that reports a cutter; CutPaper takes a percentage,
        // so 100 asks for a full cut. An error is swallowed because the text is already on paper:
        // passing it on would make PrintTickets treat the receipt as unprinted.
        if (OPOSPOSPrinter1.CapRecPapercut()) OPOSPOSPrinter1.CutPaper(100);
    } catch (const vb::VbError&) {
    }
}

void frmSpainPopup::PrintLine(const std::string& strText) {
    try {
        // The line end is added here, so callers pass the bare text. The driver's return code is
        // not looked at, unlike in PrintTickets, since these lines only move the paper.
        OPOSPOSPrinter1.PrintNormal(2, strText + "\r\n");
    } catch (const vb::VbError&) {
        // A line the printer refuses is skipped.
    }
}

} // namespace vx::eft
