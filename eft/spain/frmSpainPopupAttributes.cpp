// frmSpainPopupAttributes.cpp - the attributes the Spanish popup gives the
// plug-in between BeginTransaction and PerformTransaction, by mode. Each
// write is followed by the control's verdict: a refusal ("RQST_FAILURE")
// shows the attribute's message and ends the setter; any other outcome goes
// on. Card data are traced by attribute name only.
#include <functional>
#include <vector>

#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/session/clsDCCRecord.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/spain/frmSpainPopup.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

void Trace(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

// One attribute of a setter's list: its name, value, trace line (given the
// value written; none when empty) and refusal message. Only the traces that
// read the value back from the plug-in change its ResultCode before the test.
struct Attribute {
    const char* name;
    std::function<vb::Variant()> value;
    std::function<std::string(const vb::Variant&)> trace;
    const char* refusal;
};

// Writes `list` in order, with the trace lines when `traced`; false when an
// attribute was refused (its message shown). Errors reach the caller.
bool WriteAll(const frmSpainPopup& popup, const std::vector<Attribute>& list, bool traced = true) {
    for (const Attribute& a : list) {
        const vb::Variant value = a.value();
        com::Let(popup.Plugin(), a.name, value);
        if (traced && a.trace) Trace(a.trace(value));
        if (popup.PluginResult() == "RQST_FAILURE") {
            msgResponse(a.refusal, 0);
            return false;
        }
    }
    return true;
}

vb::Variant Text(const std::string& s) { return vb::Variant(s); }

} // namespace

void frmSpainPopup::SetPlugINAttributesBasic() {
    try {
        const PlugInSettings& s = mudtPlugInSettings;
        auto readBack = [this](const char* prefix, const char* name) {
            return [this, prefix, name](const vb::Variant&) { return prefix + PluginText(name); };
        };
        auto written = [](const char* prefix) {
            return [prefix](const vb::Variant& v) { return prefix + vb::CStr(v); };
        };
        const std::vector<Attribute> list = {
            {"OperatorID", [&] { return Text(s.Operator_ID); }, readBack(".OperatorID = ", "OperatorID"),
             "Invalid Operator ID"},
            {"StoreID", [&] { return Text(s.Store_ID); }, readBack(".StoreID = ", "StoreID"), "Invalid Store ID"},
            {"EnterpriseCode", [&] { return Text(s.EnterpriseCode); }, nullptr, "Invalid Enterprise Code"},
            {"AutoCommit", [&] { return Text(s.AutoCommit); },
             [this](const vb::Variant&) {
                 return std::string(".AutoCommit = ") + (vb::CBool(com::Get(Plugin(), "AutoCommit")) ? "True" : "False");
             },
             "Invalid Auto Commit Value"},
            {"Currency", [] { return Text("EUR"); }, written(".Currency = "),
             "Invalid Currency Code"},
            {"Installment", [] { return vb::Variant(std::int16_t{0}); }, written(".Installment = "),
             "Invalid Number of Installment's"},
            {"LocalFloor", [] { return Text(gLocalSettings.gstrVivoredLocalFloor); },
             written(".LocalFloor = "), "Invalid Local Floor Amount"},
            {"TotalFloor", [] { return Text(gLocalSettings.gstrVivoredTotalFloor); },
             written(".TotalFloor = "), "Invalid Total Floor Amount"},
            {"TrainingMode", [&] { return vb::Variant(vb::CBool(vb::Variant(s.TrainingMode))); },
             [](const vb::Variant& v) { return std::string(".TrainingMode = ") + (vb::CBool(v) ? "True" : "False"); },
             "Invalid Value of Training/Live Mode"},
            {"TransactionType", [this] { return Text(mstrTransactionType); },
             written(".TransactionType = "), "Invalid Transaction Type"},
            {"AmountTransaction",
             [this] { return Text(GetAmountWithoutSeparator(mcurAmount < vb::Currency() ? -mcurAmount : mcurAmount)); },
             written(".AmountTransaction = "), "Invalid Amount"},
        };
        if (!WriteAll(*this, list)) return;
        Trace("--------------------------- Function SetPlugINAttributesBasic is over------------------");
    } catch (const vb::VbError& e) {
        Trace("Error occured in function SetPlugINAttributesBasic");
        if (gobjLog) gobjLog->CloseFile();
        msgError(e, "", 0);
    }
}

namespace {

// The card attributes by read state: a swipe's tracks or a keyed card.
std::vector<Attribute> CardAttributes(const forms::TextBox& track1, const forms::TextBox& track2,
                                      const forms::TextBox& pan, const forms::TextBox& expiry) {
    auto box = [](const forms::TextBox& b) { return [&b] { return Text(b.Text()); }; };
    auto line = [](const char* text) { return [text](const vb::Variant&) { return std::string(text); }; };
    if (gCardReadState == DataRead) {
        return {{"ReadingType", [] { return Text("READ_TYPE_ELECTRONIC"); }, [](const vb::Variant& v) { return ".ReadingType" + vb::CStr(v); },
                 "Invalid Value of Reading Type"},
                {"MagStrip1", box(track1), line(".MagStrip1 "), "Invalid Magnetic Track 1 Data"},
                {"MagStrip2", box(track2), line(".MagStrip2 "), "Invalid Magnetic Track 2 Data"}};
    }
    if (gCardReadState == NotStarted) {
        return {{"ReadingType", [] { return Text("READ_TYPE_MANUAL"); }, [](const vb::Variant& v) { return ".ReadingType" + vb::CStr(v); },
                 "Invalid Value of Reading Type"},
                {"CardNumber", box(pan), line(".CardNumber"), "Invalid Credit Card Number"},
                {"CardExpiration", box(expiry), line(".CardExpiration"), "Invalid Expiry Date"}};
    }
    return {};
}

} // namespace

void frmSpainPopup::SetPlugINAttributesPurchase() {
    try {
        Trace("--------------------------- Inside Function SetPlugINAttributesPurchase ------------------");
        if (!WriteAll(*this, CardAttributes(txtRawTrack1, txtRawTrack2, txtPAN, txtExpiry))) return;
        Trace("*****---------------------- Function SetPlugINAttributesPurchase is Over -------------*****");
    } catch (const vb::VbError& e) {
        Trace("Error occured in function SetPlugINAttributesPurchase");
        if (gobjLog) gobjLog->CloseFile();
        msgError(e, "", 0);
    }
}

namespace {

// The original operation of a refund (with the customer currency code) or of
// a void and report reject (no code). The amount goes without its sign: the
// plug-in takes digits only, and a void of a purchase is served with minus
// its amount (the sign chooses the void's kind, not its original).
std::vector<Attribute> OriginalAttributes(frmSpainPopup& p, bool refund) {
    auto box = [](const forms::TextBox& b) { return [&b] { return Text(b.Text()); }; };
    std::vector<Attribute> list;
    list.push_back({"OriginalAmount",
                    [&p] {
                        vb::Currency amount = vb::CCur(vb::Variant(p.txtOriginalAmount.Text()));
                        if (amount < vb::Currency()) amount = -amount;
                        return Text(p.GetAmountWithoutSeparator(amount));
                    },
                    nullptr, "Invalid Original Amount"});
    if (refund) {
        list.push_back({"CustomerCurrencyNumeCode", box(p.txtOriginalCustCurrNumericCode), nullptr,
                        "Invalid Customer Currency Numeric Code"});
    }
    list.push_back({"OriginalApprovalCode", box(p.txtOriginalApprovalCode), nullptr,
                    "Please Enter a Valid Approval Code of the Original Refund Transaction"});
    list.push_back({"OriginalDate", box(p.txtOriginalTransactionDate), nullptr, "Invalid Original Transaction Date"});
    list.push_back({"OriginalEPSReferenceNumber", box(p.txtOriginalTicketNo), nullptr,
                    "Invalid Original EPS Refrence Number"});
    list.push_back({"OriginalPosID", box(p.txtOriginalPOSID), nullptr, "Invalid Original POS ID"});
    list.push_back({"OriginalStoreID", box(p.txtOriginalStoreID), nullptr, "Invalid Original Store ID"});
    if (p.txtOriginalConversionRate.Text() != "0") {
        list.push_back({"ConversionRate", box(p.txtOriginalConversionRate), nullptr,
                        "Please Enter a Valid Conversion Rate"});
    }
    return list;
}

} // namespace

void frmSpainPopup::SetPlugINAttributesRefund() {
    try {
        if (!WriteAll(*this, OriginalAttributes(*this, true))) return;
        WriteAll(*this, CardAttributes(txtRField1, txtRField2, txtRField1, txtRField2), false);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmSpainPopup::SetPlugINAttributesVoid() {
    try {
        WriteAll(*this, OriginalAttributes(*this, false));
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmSpainPopup::SetPlugINAttributesReportReject() {
    try {
        const clsDCCRecord empty;
        const clsDCCRecord& r = gobjDCCRecord ? *gobjDCCRecord : empty;
        txtOriginalAmount.Text(GetAmountWithSeparator(r.Amount));
        txtOriginalApprovalCode.Text(r.ApprovalCode);
        txtOriginalTicketNo.Text(r.EPSReferenceNumber);
        txtOriginalPOSID.Text(r.POS_ID);
        txtOriginalStoreID.Text(r.Store_ID);
        txtOriginalTransactionDate.Text(r.TxnDate);
        WriteAll(*this, OriginalAttributes(*this, false));
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

} // namespace vx::eft
