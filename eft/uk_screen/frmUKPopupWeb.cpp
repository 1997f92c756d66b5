// frmUKPopupWeb.cpp - the customer-not-present road of the card terminal
// mode (12): the keyed card handed to the exchange object, the card request
// and the confirmation posted to the terminal's web service through Inet1,
// the answer collected by Inet1's state-change event, the poll and countdown
// of tmrPellam, and the screens of the two answers.
//
// Model. One countdown (gintWaitTicks against gintTimeOut, a tick every
// 4000 ms, or every "Pellam_WebTimerValue" milliseconds of the add-in key
// when that holds a whole number above 0) covers both the card answer and
// its confirmation's; the answer text is stored in the exchange object only
// when it is complete, so a tick between two chunks finds none yet. The
// service gets the card number, security code, address and refund password,
// so a request goes out only to
// an "https://" address, whose certificate chain, dates and host name the
// transfer control verifies; any other address posts nothing and is logged,
// and the countdown then ends the sale as for a service that cannot be
// reached. No request body is ever logged. An accepted confirmation is kept
// among the till's approvals under its two identifiers until the host holds
// the sale (PendingApproval.h). A countdown limit below 1 counts
// as 1, so the first tick ends the wait.
#include <cmath>

#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/TimerSettings.h"
#include "eft/uk_link/PendingApproval.h"
#include "eft/uk_screen/clsPellamExch.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Form.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

constexpr const char* kNotResponding = "EFT Not Responding";

constexpr std::int32_t kWebTickMs = 4000;

// The countdown's length in ticks.
std::int32_t WebCountdownLimit() { return gintTimeOut < 1 ? 1 : gintTimeOut; }

std::string ExchText(const char* name) { return vb::CStr(com::Get(gobjPellamExch, name)); }

// A setting read as a number; a text that is none raises 13.
double Number(const std::string& text) { return vb::CDbl(vb::Variant(text)); }

bool Blank(const std::string& text) { return vb::Trim(text).empty(); }

// A check-result code that says the check failed: not blank and not 0.
bool CheckFailed(const std::string& code) { return !Blank(code) && Number(code) != 0; }

} // namespace

void frmUKPopup::PassPellamCNPValues() {
    std::int32_t step = 1;
    try {
        const auto let = [](const char* name, const vb::Variant& value) { com::Let(gobjPellamExch, name, value); };
        if (eft::gcurrAmount >= vb::Currency()) {
            let("strTxnType", vb::Variant(std::string("01")));
            gintTransactionKind = 1;
        } else {
            let("strTxnType", vb::Variant(std::string("02")));
            gintTransactionKind = 2;
        }
        step = 2;
        let("strPANNo", vb::Variant(txtPAN.Text()));
        let("strCSC", vb::Variant(txtVerify.Text()));
        let("strAVS", vb::Variant(txtHouseNo.Text() + ";" + txtCityPin.Text()));
        let("strExpiryDate", vb::Variant(txtExpiry.Text()));
        let("strIssue", vb::Variant(txtIssue.Text()));
        let("strStartDate", vb::Variant(txtStart.Text()));
        step = 3;
        const vb::Currency amount = eft::gcurrAmount;
        let("curTxnValue", vb::Variant(amount < vb::Currency() ? -amount : amount));
        step = 4;
        let("strReference", vb::Variant(std::string("Test")));
        let("strFRecord", vb::Variant(std::string("N")));
        let("strCNP", vb::Variant(std::string("Y")));
        let("strUnattended", vb::Variant(std::string("N")));
        step = 5;
        if (gstrECommValue == "True") {
            let("strECom", vb::Variant(std::string("Y")));
        } else if (gstrECommValue == "False") {
            let("strECom", vb::Variant(std::string("N")));
        } else {
            vb::Raise(13, "frmUKPopup", "EComm option \"" + gstrECommValue + "\" is neither True nor False");
        }
        step = 6;
        let("strAuthService", vb::Variant(std::string("Y")));
        let("strSubmissionService", vb::Variant(std::string("Y")));
        step = 7;
        if (Number(gLocalSettings.gstrXMLVersion) == 1) {
            let("strOnline", vb::Variant(std::string("Y")));
            let("strOffline", vb::Variant(std::string("N")));
        }
        step = 8;
        m_State = authorising;
        Trace("---------------- In  Pass Pellam CNP Values ---------");
    } catch (const vb::VbError& e) {
        msgError(e, "PassPellamCNPValues in UKPopUp", step);
    }
}

void frmUKPopup::SendPellamxml(std::int32_t intTxn) {
    std::int32_t step = 1;
    try {
        std::string xml;
        if (intTxn == CardTxn) xml = ExchText("strCardTxn");
        if (intTxn == ConfTxn) xml = ExchText("strConfTxn");
        step = 2;
        Inet1->Cancel();
        // The countdown bounds the wait for an answer, not the control.
        Inet1->SetRequestTimeout(0);
        step = 3;
        const std::string body = "xmlStream=" + xml;
        step = 4;
        const double version = Number(gLocalSettings.gstrXMLVersion);
        if (version == 0 || version == 1) {
            const bool v2 = version == 1;
            Trace(std::string("---------------- In  SendPellamxml Using XML Version ") + (v2 ? "2" : "1") +
                  "  ----------------");
            std::string url;
            std::string headerText;
            step = 5;
            if (intTxn == CardTxn && !mblnCardTxnSent) {
                Trace(std::string("---------------- In  SendPellamxml ") + (v2 ? "3" : "1") + " ----------------");
                url = PellamServiceUrl(false);
                headerText = PellamHeaderText(body.size(), false);
            }
            step = 6;
            if (intTxn == ConfTxn && !mblnConfTxnSent) {
                Trace(std::string("---------------- In  SendPellamxml ") + (v2 ? "4" : "2") + " ----------------");
                url = PellamServiceUrl(true);
                headerText = PellamHeaderText(body.size(), true);
            }
            if (!headerText.empty()) {
                if (PellamSecureAddress(url)) {
                    Inet1->Execute(url, "POST", body, headerText);
                } else {
                    Trace("---------------- In  SendPellamxml not sent: the service address is not https: " + url);
                }
            }
        }
        step = 7;
        tmrPellam.Interval(TimerSetting("Pellam_WebTimerValue", kWebTickMs));
        tmrPellam.Enabled(true);
    } catch (const vb::VbError& e) {
        msgError(e, "SendPellamxml in UKPopUp", step);
    }
}

void frmUKPopup::Inet1_StateChanged(std::int16_t State) {
    if (State != net::icResponseCompleted) return;
    try {
        std::string text;
        for (std::string chunk = Inet1->GetChunk(1024, net::icString); !chunk.empty();
             chunk = Inet1->GetChunk(1024, net::icString)) {
            text += chunk;
            forms::DoEvents();
        }
        if (!gobjPellamExch) return;
        const std::int16_t txn = vb::CInt(com::Get(gobjPellamExch, "intTxnNo"));
        if (txn == 1) com::Let(gobjPellamExch, "strCardTxnRsp", vb::Variant(text));
        if (txn == 2) com::Let(gobjPellamExch, "strConfTxnRsp", vb::Variant(text));
    } catch (const vb::VbError& e) {
        msgError(e, "Inet1_StateChanged in UKPopUp", 1);
    }
}

void frmUKPopup::tmrPellam_Timer() {
    std::int32_t step = 1;
    try {
        ++gintWaitTicks;
        const std::int32_t limit = WebCountdownLimit();
        step = 2;
        // Halves go to the even neighbour, as the original's rounding did.
        const double percentage = std::nearbyint(static_cast<double>(gintWaitTicks) * 100.0 / limit);
        prbProgress.Min(0);
        prbProgress.Max(100);
        step = 3;
        if (percentage >= 100) {
            eft::gblnSuccess = false;
            m_State = Complete;
            Form_Resize();
            cmdCancel.Enabled(true);
            cmdok.Enabled(false);
            lblinfo[7].Caption(kNotResponding);
            tmrPellam.Enabled(false);
            return;
        }
        step = 4;
        prbProgress.Value(percentage);
        const std::int16_t txn = vb::CInt(com::Get(gobjPellamExch, "intTxnNo"));
        com::Call(gobjPellamExch, "ReadWebResp", vb::Variant(std::int32_t{txn == 1 ? CardTxnResp : ConfTxnResp}));
        step = 5;
        if (vb::CBool(com::Get(gobjPellamExch, "GotAnswer"))) {
            tmrPellam.Enabled(false);
            if (txn == 1) {
                DisplayCCTxnResult();
            } else {
                DisplayConfTxnResult();
            }
        } else {
            step = 6;
            const std::int32_t left = limit - gintWaitTicks;
            // The translation's profile reader drops a trailing blank, so
            // the blank after "Time Left:" is added here.
            lblinfo[10].Caption(Tr("Time Left:") + " " + std::to_string(left / 60) + ":" + std::to_string(left % 60) +
                                Tr("Minute(s)"));
        }
        step = 7;
        prbProgress.Value(percentage == 0 ? 1 : percentage);
    } catch (const vb::VbError& e) {
        msgError(e, "tmrPellam_Timer in UKPopUp", step);
    }
}

void frmUKPopup::DisplayCCTxnResult() {
    std::int32_t step = 1;
    try {
        Trace("------------ DisplayCCTxnResult     -------------");
        mstrWebApprovalReference = WebApprovalReference(ExchText("strResultID"), ExchText("strTransactionID"));
        step = 2;
        lblinfo[0].Caption(ExchText("strSchemeName"));
        step = 3;
        const std::string message = ExchText("strAuthMessage");
        lblinfo[7].Caption(Tr(Blank(message) ? ExchText("strInternalError") : message));
        step = 4;
        const std::string result = ExchText("strTransactionResult");
        if (result == "ACCEPTED") {
            m_State = Finalising;
            Form_Resize();
            com::Call(gobjPellamExch, "CreateRequest", vb::Variant(std::int32_t{ConfTxn}));
            if (!mblnConfTxnSent && !Inet1->StillExecuting()) {
                SendPellamxml(ConfTxn);
                mblnConfTxnSent = true;
            }
            tmrPellam.Enabled(true);
        } else if (result == "REFERRED") {
            step = 5;
            m_State = Referral;
            Form_Resize();
        } else {
            step = 6;
            eft::gblnSuccess = false;
            m_State = Complete;
            Form_Resize();
            cmdCancel.Enabled(true);
            cmdok.Enabled(false);
            const std::string error = ExchText("strErrorMsg");
            lblinfo[7].Caption(Blank(error) ? std::string(kNotResponding) : Tr(error));
            Disconnect_All();
        }
        step = 7;
        Trace("---------------- In  DisplayCCTxnResult");
    } catch (const vb::VbError& e) {
        msgError(e, "DisplayCCTxnResult in UKPopUp", step);
    }
}

void frmUKPopup::DisplayConfTxnResult() {
    std::int32_t step = 1;
    try {
        Trace("------------ DisplayConfTxnResult -------------");
        eft::m_finished = true;
        step = 2;
        OutRecord& record = WorkingOutRecord();
        eft::gblnSuccess = record.Result == "ACCEPTED";
        step = 3;
        lblinfo[5].Visible(true);
        lblinfo[7].Caption(record.Message);
        if (eft::gblnSuccess) {
            step = 4;
            // Kept before anything else: a till stopped from here on
            // rejects it at its next start unless the host holds the sale.
            KeepPendingApproval(mstrWebApprovalReference);
            lblinfo[5].Caption(record.Scheme);
            const bool customerCopy = ReadsTrue(gstrCCSCNPValue);
            if (!gflagPOS2009) {
                Print_Pellam_Rct("M");
                if (customerCopy) Print_Pellam_Rct("C");
            } else {
                Print_Pellam_RctPOS2009("M");
                if (customerCopy) Print_Pellam_RctPOS2009("C");
            }
            lblinfo[8].Caption(Tr(ExchText("strAuthCode")));
            m_State = Complete;
            Form_Resize();
        } else {
            step = 5;
            m_State = Complete;
            Form_Resize();
            cmdCancel.Enabled(true);
            cmdok.Enabled(false);
            if (ExchText("strTxnType") == "01") {
                lblinfo[0].Caption("Process Result");
                lblinfo[5].Caption("");
                const std::pair<const char*, const char*> checks[] = {
                    {"strPCResult", "Postal code is bad or missing"},
                    {"strAVSResult", "Address is bad or missing"},
                    {"strCvcResult", "CV2 is bad or missing"},
                };
                for (const auto& [field, text] : checks) {
                    if (CheckFailed(ExchText(field))) lblinfo[5].Caption(text);
                }
            }
            step = 6;
            const std::string internalError = ExchText("strInternalError");
            if (!Blank(internalError)) {
                lblinfo[5].Caption(Tr(internalError));
            } else if (!Blank(mstrWebResultText)) {
                lblinfo[5].Caption(mstrWebResultText);
            } else if (Blank(lblinfo[5].Caption())) {
                lblinfo[5].Caption(kNotResponding);
            }
            if (Blank(lblinfo[5].Caption())) lblinfo[5].Caption(Tr(record.Message));
            Disconnect_All();
        }
        step = 7;
        Trace("---------------- In  Display CONF TxnResult");
    } catch (const vb::VbError& e) {
        msgError(e, "DisplayConfTxnResult in UKPopUp", step);
    }
}

} // namespace vx::eft
