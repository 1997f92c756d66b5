// frmAUSPopupResult.cpp - the Australian popup's end of a transaction: the
// control's result into the popup's record, the reference counter's rollback
// after a failure, the result line (".out"), the transaction record (".in")
// in the data directory and the copy into the shared result record.
//
// The ".in" record keeps its layout for the program outside the system that
// reads it, but carries the card number masked, as does the result line: no
// file keeps the full card once the sale has ended. A record of a tender
// that was not approved is removed once the entry has taken the result.
// Both are written as the UK exchange files are: owner-only, or to the
// exchange sharing group.
//
// The acceptance of the answer. The client writes its result as the Boolean
// Success, "1" for an approval; the control reads any text that does not
// begin with "0" as TRUE ("FALSE", "+0" and an empty element too), so the
// popup judges the text as it came (the control's ReceivedText), with the
// reference the request carried, the amounts asked and the card and
// authorisation code the sale and its slip need.
#include "eft/aus/frmAUSPopup.h"
#include "eft/aus/AUSTrace.h"
#include "eft/aus/AUSKeptApprovals.h"

#include <cstdlib>
#include <optional>

#include "eft/data/KeptApprovals.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/shared/clsTranslate.h"
#include "eft/shared/ExchangeFiles.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Format.h"
#include "platform/vb/Interaction.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// The card number for the trace: from the 4th character on up to eleven
// characters become "X", so only the first three and the last ones show.
std::string MaskedPan(const std::string& pan) {
    if (vb::Trim(pan).empty() || pan.size() <= 3) return pan;
    std::string masked = pan;
    const std::size_t count = std::min<std::size_t>(11, pan.size() - 3);
    masked.replace(3, count, std::string(count, 'X'));
    return masked;
}

std::string Amount(vb::Currency value) {
    if (value < vb::Currency()) value = vb::Currency() - value;
    return vb::Format(vb::Variant(value), "########.00");
}

// The client program as the cashier's box names it.
constexpr const char* kAUSPeer = "EFTPOS client";
// The tails of the box when the client may have charged the card: the
// client takes no reversal from the till.
constexpr const char* kAUSRefundByHand = "The card terminal cannot reverse it from the till: refund the customer.";
constexpr const char* kAUSCheckTerminal =
    "No card payment is taken. If the card terminal shows it approved, refund the customer.";

// A received amount in cents; none when it is no whole number.
std::optional<vb::Currency> Cents(const std::string& text) {
    long long cents = 0;
    if (!ReadWholeNumber(text, cents)) return std::nullopt;
    return vb::Currency::FromRaw(static_cast<std::int64_t>(cents) * 100);
}

std::string ResultLine(const OutRecord& r) {
    const std::string* fields[] = {&r.Result, &r.TerminateLoop, &r.InvoiceErrorLine, &r.InvoiceErrorField,
                                   &r.Pan,    &r.Expiry,        &r.Issue,            &r.Start,
                                   &r.DateTime, &r.Merchant,    &r.TerminalID,       &r.Scheme,
                                   &r.FloorLimit, &r.EFTSequence, &r.AuthorisationCode, &r.Referral,
                                   &r.Message};
    std::string line;
    for (const std::string* f : fields) {
        if (!line.empty() || f != fields[0]) line += ",";
        line += f == &r.Pan ? MaskedCardText(*f) : *f;
    }
    return line;
}

} // namespace

std::string frmAUSPopup::TransactionFileBase() {
    return AUSFileBase(static_cast<std::int32_t>(gCardAuth.TillID));
}

ApprovalAnswer frmAUSPopup::ReadAnswer() const {
    const vb::ObjectRef control = VxQuillet.ComObject();
    auto received = [&control](const char* name) -> std::optional<std::string> {
        const vb::Variant value = com::Get(control, "ReceivedText", vb::Variant(std::string(name)));
        if (vb::IsEmpty(value)) return std::nullopt;
        return vb::CStr(value);
    };
    auto text = [&control](const char* name) { return vb::CStr(com::Get(control, name)); };
    ApprovalAnswer a;
    a.peer = kAUSPeer;
    a.result = received("Success").value_or("");
    a.text = text("ResponseText");
    a.form = ResultForm::Text;
    a.approving = {"1"};
    a.referenceCarried = true;
    a.sentReference = mstrSentTxnRef;
    a.answeredReference = text("TxnRef");
    // The request asks the purchase (its absolute value) and the cash-out;
    // the answer may carry either.
    const vb::Currency purchase = gcurrAmount < vb::Currency() ? vb::Currency() - gcurrAmount : gcurrAmount;
    a.askedAmount = purchase + gcurrCash;
    const auto approvedPurchase = received("AmtPurchase");
    const auto approvedCash = received("AmtCash");
    if (approvedPurchase || approvedCash) {
        a.amountCarried = true;
        a.approvedAmountText = approvedPurchase.value_or("") + (approvedCash ? " and cash " + *approvedCash : "");
        const auto p = approvedPurchase ? Cents(*approvedPurchase) : std::optional<vb::Currency>(purchase);
        const auto c = approvedCash ? Cents(*approvedCash) : std::optional<vb::Currency>(gcurrCash);
        if (p && c) a.approvedAmount = *p + *c;
    }
    a.needed = {{"card number", text("Pan")}, {"authorisation code", text("AuthCode")}};
    return a;
}

void frmAUSPopup::VxQuillet_TransactionEvent() {
    const vb::ObjectRef control = VxQuillet.ComObject();
    if (mblnAnswered) {
        // The wait ended without it (its bound ran out): the tender has
        // failed, so an approval now can only be given back by hand.
        try {
            const ApprovalAnswer late = ReadAnswer();
            const ApprovalVerdict verdict = JudgeApproval(late);
            AUSTrace("---------------------- Inside VxQuillet_TransactionEvent  answer after the wait, code \"" +
                     late.result + "\" text \"" + late.text + "\" ---------------");
            if (verdict.peerApproved) {
                msgResponse("The " + std::string(kAUSPeer) +
                                " approved the payment after the till stopped waiting for it (text \"" + late.text +
                                "\"). " + kAUSRefundByHand,
                            0);
            }
            if (control) com::Call(control, "DoReset");
        } catch (const vb::VbError& e) {
            AUSReportFault(e, "VxQuillet_TransactionEvent",
                           "---------------------- Inside VxQuillet_TransactionEvent Error ---------------");
        }
        return;
    }
    mblnAnswered = true;
    tmrWait.Enabled(false);
    auto text = [&control](const char* name) { return vb::CStr(com::Get(control, name)); };
    auto flag = [&control](const char* name) { return vb::CBool(com::Get(control, name)); };
    auto guarded = [](const char* what, const std::function<void()>& step) {
        // A failing step is reported and passed over: the transaction must
        // still end, or the entry's wait would never return.
        try {
            step();
        } catch (const vb::VbError& e) {
            AUSReportFault(e, "VxQuillet_TransactionEvent", what);
        }
    };
    guarded("---------------------- Inside VxQuillet_TransactionEvent Error ---------------", [&] {
        AUSStep("VxQuillet_TransactionEvent", "1");
        Caption(gobjTranslate ? gobjTranslate->TranslateString("Vx EFT") : "Vx EFT");
        AUSStep("VxQuillet_TransactionEvent", "2");
        // The control's own Success reads "FALSE" as TRUE; the rule reads
        // the answer as it came.
        m_DidItWork = false;
        mRefusedAnswer = ReadAnswer();
        mRefusedVerdict = JudgeApproval(mRefusedAnswer);
        m_DidItWork = mRefusedVerdict.accepted;
        if (!m_DidItWork) {
            mblnRefused = true;
            mstrRefusedTail = mRefusedVerdict.peerApproved ? kAUSRefundByHand
                              : flag("Success")         ? kAUSCheckTerminal
                                                        : kRefusedNotCharged;
        }
    });
    guarded("---------------------- Inside VxQuillet_TransactionEvent Error ---------------", [&] {
        AUSStep("VxQuillet_TransactionEvent", "3");
        // Only an answer that names the request sent rolls the counter back:
        // another reference (or none) is the client's, not the till's.
        if (!m_DidItWork && vb::Trim(text("TxnRef")) == vb::Trim(mstrSentTxnRef)) {
            const std::int32_t sent = vb::CLng(vb::Variant(text("TxnRef")));
            vb::SaveSetting("VxEFT_Australia", "Data", "TxnRef", std::to_string(sent - 1));
        }
    });
    if (!mobjOutRecord) mobjOutRecord = vb::MakeObject<OutRecord>();
    OutRecord& r = *mobjOutRecord;
    guarded("---------------------- Inside VxQuillet_TransactionEvent Error ---------------", [&] {
        AUSStep("VxQuillet_TransactionEvent", "4");
        r.Result = m_DidItWork ? "0" : "1";
        r.TerminateLoop = "1";
        r.InvoiceErrorLine = "0";
        r.InvoiceErrorField = "0";
        r.Pan = text("Pan");
        r.Expiry = text("DateExpiry");
        r.Issue.clear();
        r.Start.clear();
        r.DateTime = text("Date") + text("Time");
        r.Merchant = text("Caid");
        r.TerminalID = text("Catid");
        r.Scheme = text("CardType");
        r.FloorLimit.clear();
        r.EFTSequence = text("TxnRef");
        r.AuthorisationCode = text("AuthCode");
        r.Referral.clear();
        r.Message = text("ResponseText");
    });
    const bool charged = m_DidItWork || (mblnRefused && mRefusedVerdict.peerApproved);
    if (charged && gLocalSettings.gintProgramActivateValue == kAustralianMode) {
        // Kept before anything else: a till stopped from here on finds it
        // at its next start unless the sale gets posted. A refused one is
        // kept until the cashier has been told to give the money back.
        guarded("---------------------- Inside VxQuillet_TransactionEvent Error ---------------", [&] {
            KeepAUSApproval(r, gcurrAmount + gcurrCash, gCardAuth.TillID);
            mblnRefusedKept = !m_DidItWork;
        });
    }
    guarded("---------------------- Inside VxQuillet_TransactionEvent Error ---------------", [&] {
        AUSStep("VxQuillet_TransactionEvent", "5");
        auto tf = [](bool v) { return std::string(v ? "True" : "False"); };
        AUSTrace("PAN = " + MaskedPan(r.Pan));
        AUSTrace("DateTime = " + r.DateTime);
        AUSTrace("Merchant = " + r.Merchant);
        AUSTrace("TerminalID = " + r.TerminalID);
        AUSTrace("EFTSequence = " + r.EFTSequence);
        AUSTrace("AuthorisationCode = " + r.AuthorisationCode);
        AUSTrace("Message = " + r.Message);
        AUSTrace("ResponseCode = " + text("ResponseCode"));
        AUSTrace("Success = " + tf(flag("Success")));
        AUSTrace("ConfigLocked = " + tf(flag("ConfigLocked")));
        AUSTrace("QvlReservedBool1 = " + tf(flag("QvlReservedBool1")));
        AUSTrace("Installed = " + tf(flag("Installed")));
        AUSTrace("LastTxnSuccess = " + tf(flag("LastTxnSuccess")));
        AUSTrace("Version = " + text("VersionMajor") + "." + text("VersionMinor") + "." + text("VersionRevision"));
        AUSTrace("Ready = " + tf(flag("Ready")));
    });
    AUSStep("VxQuillet_TransactionEvent", "6");
    AUSStep("VxQuillet_TransactionEvent", "7");
    try {
        WriteExchangeFileDirect(TransactionFileBase() + ".out", ResultLine(r), ExchangeShareGroup());
    } catch (const vb::VbError&) {
        m_State = Complete;
    }
    AUSTrace("---------------------- Inside VxQuillet_TransactionEvent Before Assign,  m_finished = " +
          std::string(m_finished ? "True" : "False") + " ---------------");
    m_finished = true;
    AUSTrace("---------------------- Inside VxQuillet_TransactionEvent After Assign, m_finished = " +
          std::string(m_finished ? "True" : "False") + " ---------------");
    AUSStep("VxQuillet_TransactionEvent", "9");
    Vx_EFT_Request(r);
    guarded("---------------------- Inside VxQuillet_TransactionEvent Error ---------------", [&] {
        AUSStep("VxQuillet_TransactionEvent", "10");
        for (forms::TextBox* box : {&txtVerificationNumber, &txtPAN, &txtExpiry, &txtIssue, &txtStart})
            box->Text("");
        lblinfo5.Caption("");
        fraManual.Visible(false);
        AUSStep("VxQuillet_TransactionEvent", "11");
        Hide();
        AUSStep("VxQuillet_TransactionEvent", "12");
        if (control) com::Call(control, "DoReset");
    });
}

void frmAUSPopup::tmrWait_Timer() {
    if (mblnAnswered || m_finished) {
        tmrWait.Enabled(false);
        return;
    }
    // The till's DeviceTimeOut in ticks; the control's own Timeout when the
    // till sets none.
    std::int32_t limit = gintTimeOut;
    if (limit < 1) {
        try {
            limit = vb::CLng(com::Get(Control(), "Timeout"));
        } catch (const vb::VbError&) {
            limit = 0;
        }
        if (limit < 1) limit = 45;
    }
    if (++mlngWaitTicks >= limit) WaitTimedOut();
}

void frmAUSPopup::WaitTimedOut() {
    tmrWait.Enabled(false);
    mblnAnswered = true;
    const std::string seconds = std::to_string(mlngWaitTicks);
    AUSTrace("---------------------- Inside tmrWait_Timer  no answer to the request " + mstrSentTxnRef + " after " +
             seconds + " ticks: not approved ---------------");
    mstrTimedOut = "The " + std::string(kAUSPeer) + " did not answer the card payment (reference \"" + mstrSentTxnRef +
                   "\") in time. " + kAUSCheckTerminal;
    m_DidItWork = false;
    if (!mobjOutRecord) mobjOutRecord = vb::MakeObject<OutRecord>();
    OutRecord& r = *mobjOutRecord;
    r.Result = "1";
    r.TerminateLoop = "1";
    r.Message = "EFT Not Responding";
    OutRecord& shared = WorkingOutRecord();
    shared.Result = "1";
    shared.TerminateLoop = "1";
    shared.Pan.clear();
    shared.Expiry.clear();
    shared.AuthorisationCode.clear();
    shared.Message.clear();
    m_finished = true;
    try {
        // The control's request ends here, so the next tender can start one.
        if (const vb::ObjectRef& control = VxQuillet.ComObject()) com::Call(control, "DoReset");
        Hide();
    } catch (const vb::VbError& e) {
        AUSReportFault(e, "tmrWait_Timer", "---------------------- Inside tmrWait_Timer  Error ---------------");
    }
}

void frmAUSPopup::ReportEndOfWait() {
    if (!mstrTimedOut.empty()) {
        const std::string text = std::move(mstrTimedOut);
        mstrTimedOut.clear();
        msgResponse(text, 0);
    }
    if (!mblnRefused) return;
    mblnRefused = false;
    ReportRefusedApproval(mRefusedAnswer, mRefusedVerdict, mstrRefusedTail);
    if (mblnRefusedKept && mobjOutRecord) {
        // The cashier has been told to give it back.
        mblnRefusedKept = false;
        try {
            DropAUSApproval(*mobjOutRecord, gCardAuth.TillID);
        } catch (const vb::VbError& e) {
            AUSReportFault(e, "ReportEndOfWait",
                           "---------------------- Inside ReportEndOfWait  Error ---------------");
        }
    }
}

void frmAUSPopup::Vx_EFT_Request(OutRecord& objOutRecord) {
    std::string base;
    try {
        AUSStep("Vx_EFT_Request", "1");
        if (gcurrAmount < vb::Currency()) {
            gintTransactionKind = 2;
        } else if (gcurrCash == vb::Currency()) {
            gintTransactionKind = 1;
        } else if (gcurrAmount == vb::Currency()) {
            gintTransactionKind = 4;
            gcurrAmount = gcurrCash;
            gcurrCash = vb::Currency();
        } else {
            gintTransactionKind = 5;
        }
        AUSStep("Vx_EFT_Request", "2");
        base = TransactionFileBase();
    } catch (const vb::VbError& e) {
        AUSReportFault(e, "", "---------------------- Vx _EFT_Request Error ---------------");
        return;
    }
    AUSStep("Vx_EFT_Request", "3");
    for (const char* ext : {".in", ".out", ".cnf"}) DeleteExchangeFile(base + ext);
    AUSStep("Vx_EFT_Request", "4");
    std::string line = "T,001," + vb::Format(vb::Variant(static_cast<std::int32_t>(gintTransactionKind)), "00") + "," +
                       (gCardAuth.CardHolderPresent ? "0000" : "0008") + ",," + MaskedCardText(objOutRecord.Pan) +
                       ",," +
                       objOutRecord.Expiry + "," + objOutRecord.Issue + "," + objOutRecord.Start + "," +
                       Amount(gcurrAmount) + "," + Amount(gcurrCash) + ",";
    line += std::string(10, ',');
    AUSStep("Vx_EFT_Request", "5");
    // The card always comes from the result record: the reader's track box is
    // never filled, so copying it would hand back an empty card.
    OutRecord& shared = WorkingOutRecord();
    shared.Result = objOutRecord.Result;
    shared.TerminateLoop = "1";
    shared.InvoiceErrorLine = "0";
    shared.InvoiceErrorField = "0";
    shared.Pan = objOutRecord.Pan;
    shared.Expiry = objOutRecord.Expiry;
    shared.Issue.clear();
    shared.Start.clear();
    shared.AuthorisationCode = objOutRecord.AuthorisationCode;
    shared.Message = objOutRecord.Merchant;
    AUSStep("Vx_EFT_Request", "6");
    try {
        WriteExchangeFileDirect(base + ".in", line, ExchangeShareGroup());
    } catch (const vb::VbError& e) {
        AUSReportFault(e, "Vx_EFT_Request", "---------------------- Vx _EFT_Request Error ---------------");
    }
    AUSStep("Vx_EFT_Request", "11");
}

} // namespace vx::eft
